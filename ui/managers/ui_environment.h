#pragma once
// What the UI managers read of the modules around them each frame. The block fills it from the
// system, graphics and game-logic modules; tests fill it themselves.
#include <cstdint>

#include "resource/loader/resource_handle.h"

#include "ui/managers/ui_sound_request_manager.h"

struct GameClock;
class ModuleCommandBuffer;
namespace KoMathVPU
{
struct Matrix44;
}

struct UIEnvironment
{
    const GameClock* gameClock = nullptr;
    // The game configuration's screen size.
    uint32_t screenWidth = 1280;
    uint32_t screenHeight = 720;
    // The language setting matched against the configuration's language table (0 none).
    uint32_t languageSetting = 0;
    uint8_t lowDefinition = 0;
    uint8_t clockPaused = 0;
    // The graphics module's elapsed game time in microseconds, and the camera module's active
    // camera (rows 0 to 2 its orientation; null while there is none).
    uint64_t graphicsElapsedUs = 0;
    const KoMathVPU::Matrix44* activeCamera = nullptr;
    // The game-logic module's state; 11 is running.
    uint32_t gameLogicState = 0;
    // The UI module's inbox.
    ModuleCommandBuffer* uiInbox = nullptr;
    // The UI module's video state word, finished flag and current requester.
    const uint32_t* videoState = nullptr;
    const uint8_t* videoFinished = nullptr;
    const void* const* videoRequester = nullptr;
    // The audio and peripherals modules' inboxes, the UI module's voices, whether the simulation
    // clock runs, the language of the localised bundles and the game data's colour-cube list.
    ModuleCommandBuffer* audioInbox = nullptr;
    ModuleCommandBuffer* peripheralsInbox = nullptr;
    UIVoiceTable voices;
    uint8_t simulationClockRunning = 0;
    // The simulation clock (null: the game clock stands in).
    const GameClock* simulationClock = nullptr;
    uint32_t language = 0;
    DovResource::THandle colourCubeList;
    // The local time as a 64-bit file time; null reads the system's clock.
    uint64_t (*fileTime)() = nullptr;

    static constexpr uint32_t kGameLogicRunning = 11;
    // Layouts and element instances update while the clock is paused or the game logic is not
    // running.
    bool LayoutsUpdate() const { return clockPaused != 0 || gameLogicState != kGameLogicRunning; }
};
