#pragma once
// What the layouts and their elements read of the modules around them: the game logic's binding
// context and state, the UI managers' binding tree, watch table and draw list, the clocks and the
// cameras. The UI managers fill it every frame; tests fill it themselves.
#include <cstdint>

#include "core/math/vector.h"

struct GameClock;
class LanguageManager;
class UIRoadMapData;
struct RenderCamera;
struct UIAllocationPoolRecord;
namespace DovBinding
{
class BindingManager;
class BindingTree;
} // namespace DovBinding
namespace DovUIAnimation
{
class BoundValueWatcher;
struct AnimationGroupSet;
} // namespace DovUIAnimation

namespace UILayouts
{
constexpr uint32_t kNoElement = 0x7fffffff;
// Every test of an id takes 0x7fffffff and negative values for none.
inline bool IsElementId(uint32_t id) { return int32_t(id) >= 0 && id != kNoElement; }

// What the UI runtime reports of the object it draws for a render item: two opposite corners of
// its drawn rectangle and, for a text with a marker word, the marker's offset inside the text and
// its extent.
struct DrawnObjectInfo
{
    KoMathVPU::Vector4 cornerA{0, 0, 0, 0};
    KoMathVPU::Vector4 cornerB{0, 0, 0, 0};
    KoMathVPU::Vector4 markerOffset{0, 0, 0, 0};
    KoMathVPU::Vector4 markerExtent{0, 0, 0, 0};
};

// What the maps follow: the local player's race car (-1 none), the local competitor's heading in
// degrees, and the race cars' position query.
struct MapCarServices
{
    int32_t localRaceCar = -1;
    float headingDegrees = 0.0f;
    bool (*carPosition)(void* owner, int32_t index, KoMathVPU::Vector4& out) = nullptr;
    void* owner = nullptr;
};

struct LayoutServices
{
    static constexpr uint32_t kGameLogicRunning = 11;

    // The game logic's binding context and lifecycle state.
    const DovBinding::BindingManager* bindings = nullptr;
    uint32_t gameLogicState = 0;
    // The UI managers' binding tree, watch table and the draw list (the UI parameter set).
    DovBinding::BindingTree* tree = nullptr;
    DovUIAnimation::BoundValueWatcher* watcher = nullptr;
    DovUIAnimation::AnimationGroupSet* drawList = nullptr;
    // The graphics module's elapsed game time in microseconds (it stands still while its clock
    // is paused), and the system game clock.
    uint64_t graphicsElapsedUs = 0;
    uint8_t graphicsClockPaused = 0;
    const GameClock* gameClock = nullptr;
    // The camera module's active camera (rows 0 to 2 its orientation), and the UI camera
    // manager's default and blended cameras with whether a camera is selected.
    const KoMathVPU::Matrix44* activeCamera = nullptr;
    const KoMathVPU::Matrix44* uiDefaultCamera = nullptr;
    const KoMathVPU::Matrix44* uiBlendedCamera = nullptr;
    uint8_t uiCameraSelected = 0;
    // The UI colour palette: a palette colour by the CRC-32 of its name (0xFFFF00FF unknown).
    uint32_t (*findColour)(void* palette, uint32_t nameCrc) = nullptr;
    void* palette = nullptr;
    // The string table the texts come from (its string heap gives the text buffers) and the
    // frame's word the text drawing reads.
    LanguageManager* strings = nullptr;
    uint32_t frameWord = 0;
    // The UI runtime's drawn object of an item, by the item's table index; false when none.
    bool (*findDrawnObject)(void* objects, uint32_t itemIndex, DrawnObjectInfo& out) = nullptr;
    void* drawnObjects = nullptr;
    // The map elements' inputs: the road map, the local car and the UI camera manager's blended
    // camera while a camera is selected (else null).
    const UIRoadMapData* roadMap = nullptr;
    const MapCarServices* cars = nullptr;
    const RenderCamera* uiActiveCamera = nullptr;
    // The UI configuration's font style resolution: the resolved style's first colour; false
    // when the style does not resolve.
    bool (*fontStyleColour)(void* config, const uint8_t* styleRecord, uint32_t& firstColour) = nullptr;
    void* fontStyles = nullptr;
};

// The drawn object of the item; false without a lookup or an object.
bool FindDrawnObject(const LayoutServices* services, uint32_t itemIndex, DrawnObjectInfo& out);

inline const DovBinding::BindingManager* Context(const LayoutServices* s) { return s != nullptr ? s->bindings : nullptr; }
inline DovBinding::BindingTree* Tree(const LayoutServices* s) { return s != nullptr ? s->tree : nullptr; }

// The time the animation players advance by, in microseconds: the graphics module's elapsed
// time while the game logic runs, else the game clock's step times its scale.
uint64_t LayoutTimeValue(const LayoutServices& services);

// The palette colour of a name, 0xFFFF00FF when there is no palette or no such name.
uint32_t FindPaletteColour(const LayoutServices* services, const char* name);
} // namespace UILayouts
