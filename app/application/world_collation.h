#pragma once
#include <cstdint>
#include <memory>

#include "graphics/collation_support.h"
#include "graphics/render_list_collation.h"
#include "racecar/car_frame_lighting.h"
#include "world/chevron_set.h"
#include "world/world_drawing.h"

struct CarLampFrame;
class CharacterModule;
class DynamicLightList;
class GraphicsModule;
class RaceCarModule;
class RenderInterfaceState;
class TrafficModule;
class WorldModule;

// What the collation's world entries reach in the game: the world module's drawing entry points
// for every view, the graphics module's dynamic-light list (views 0 main, 1 mirror, 2 second
// view, 3 + f cube face f) and the render interface's render list of the same view.
class QuonContext;

struct WorldCollationLinks
{
    WorldCollationLinks();
    ~WorldCollationLinks();

    WorldModule* world = nullptr;
    GraphicsModule* graphics = nullptr;
    RenderInterfaceState* renderInterface = nullptr;
    // The effects runtime whose particle lights join the main view's lights (null: none).
    QuonContext* particleEffects = nullptr;
    RaceCarModule* raceCars = nullptr;
    TrafficModule* traffic = nullptr;
    CharacterModule* characters = nullptr;
    // The ids of one submission, in batches of the world's visible-list size.
    WorldVisibleList visible{};
    // The camera's flag, set while it pulls the detail distances 20 units in (null: never).
    const uint8_t* cameraOffset = nullptr;
    // What the detail-level step leaves for the views' car draws: the mirror's and the
    // cascades' levels (the main view's are the graphics module's own) and the light value at
    // each visible race car of the main view.
    DetailLevelSlots mirrorCarDetailLevels;
    DetailLevelSlots cascadeCarDetailLevels[3];
    float carLightValues[kDetailSlots] = {};
    uint32_t carLightCount = 0;
    // The race cars' lamps into a view of the light list, between the view's begin and end
    // (empty: the cars add none).
    void (*raceCarLamps)(WorldCollationLinks& links, DynamicLightList& list, uint32_t lightView,
                         const CollationView& view) = nullptr;
    // The race cars' lamp tables of the frame (made when the lamp entries are installed).
    std::unique_ptr<CarLampFrame> carLamps;
    // The race cars' lighting set-ups and key-light arrays of the frame, and their fog.
    std::unique_ptr<CarFrameLighting> carLighting;
};

// The world entries of the collation's submitters; the other entries are left as they are.
void InstallWorldSubmitters(CollationSubmitters& submitters, WorldCollationLinks& links);

// The graphics module's own entries: the groundcover and render-interface submissions, the
// per-view detail levels, light values and entity requests, and whether the car-select screen
// shows. Shares the world's context.
void InstallGraphicsSubmitters(CollationSubmitters& submitters, WorldCollationLinks& links);

// The world's draw pass for one view's submission: packets into the submission's object list,
// the five slots (none as 255), the technique pair and the fixed-level flag, distances from the
// view's camera.
WorldDrawPass WorldPassFor(const CollationView& view, const WorldSubmission& submission);

// Calls `draw` for each batch of up to 1,024 ids of `ids`, copied into `visible`.
template <typename F>
void ForEachVisibleBatch(WorldVisibleList& visible, const uint32_t* ids, uint32_t count, F&& draw)
{
    for (uint32_t first = 0; first < count; first += WorldVisibleList::kCapacity)
    {
        const uint32_t n =
            count - first < WorldVisibleList::kCapacity ? count - first : WorldVisibleList::kCapacity;
        for (uint32_t i = 0; i < n; ++i)
        {
            visible.pairs[i][0] = uint16_t(ids[first + i]);
            visible.pairs[i][1] = 0;
        }
        visible.count = n;
        draw(visible);
    }
}
