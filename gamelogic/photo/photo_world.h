#pragma once
// What the photo requests read of the rest of the game: the online login and service, the
// feature switches the UI fetched, the lent image memory, the render camera, the race cars, the
// scene's query lists and answers, the local competitor's side, road and game mode, the
// pictures folders, and the calls into the photo mode's view models. Each is one link of a table
// that reads the running modules by default; tests put their own answers in its place. Commands
// go straight into the modules' inboxes.
#include <cstdint>

#include "core/math/vector.h"

namespace VX::Scene
{
class SceneQueryBuffer;
class SceneOutput;
} // namespace VX::Scene
struct GameLogicModuleData;
class FixedString;

namespace PhotoWorld
{
// The online feature switches as the UI's page runner fetched them.
struct FeatureSwitches
{
    // The fetch's state: 0 idle, 4 done; anything else is still going or failed.
    uint32_t fetchState = 0;
    // "postPhotos" inside "allow", and "serverActive".
    bool postPhotos = false;
    bool serverActive = false;
    // The page runner's rivalry service is active: the second of the two sharing notices.
    bool rivalryServiceActive = false;
};

// A race car as the visibility probes see it.
struct Car
{
    bool activeWithModel = false;
    KoMathVPU::Vector4 position{};
    float radius = 0.0f;
    uint32_t vehicleId = 0;
};

struct Links
{
    bool (*isLoggedIn)() = nullptr;
    // The login session key; empty when none.
    const char* (*sessionKey)() = nullptr;
    // The web service's address for photos into out; false when it is unknown or does not fit.
    bool (*photoServiceUrl)(char* out, uint32_t capacity) = nullptr;
    FeatureSwitches (*featureSwitches)(const GameLogicModuleData* module) = nullptr;
    // The block the page runner lends through the photo-memory arbitration; false when it has
    // none.
    bool (*lentImageMemory)(const GameLogicModuleData* module, uint8_t*& base, uint32_t& size) = nullptr;
    // The render camera's frustum planes (as the renderer builds them) and its position.
    bool (*renderCamera)(KoMathVPU::Vector4 planes[8], KoMathVPU::Vector4& position) = nullptr;
    Car (*car)(int32_t car) = nullptr;
    VX::Scene::SceneQueryBuffer* (*sceneQueries)() = nullptr;
    const VX::Scene::SceneOutput* (*sceneResults)() = nullptr;
    // The current road's id of the local competitor, 0 when it is on none.
    uint32_t (*localRoad)(const GameLogicModuleData* module) = nullptr;
    // The loaded event's game-mode identifier, 0 when no event is loaded.
    uint32_t (*modeIdentifier)(const GameLogicModuleData* module) = nullptr;
    // The photo folder of kind 0 (Lumivista photos) or 1 (snapshots), with its separator.
    bool (*photoFolder)(uint32_t kind, FixedString& out) = nullptr;
    // The photo mode's effect settings back to their defaults.
    void (*resetPhotoEffects)(GameLogicModuleData* module) = nullptr;
    // The rivalry feature's check of a Lumivista photo's subjects.
    void (*checkRivalryPhoto)(const uint32_t* vehicleIds, const int32_t* competitors, uint32_t count) = nullptr;
};

Links& GetLinks();
Links DefaultLinks();
void ResetLinks();
} // namespace PhotoWorld
