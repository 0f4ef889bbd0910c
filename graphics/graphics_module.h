#pragma once
#include <cstdint>

#include "app/modules/module_command_buffer.h"
#include "app/modules/module_stand_in.h"
#include "graphics/environment_state.h"

class ConfigFile;
class RenderInterfaceModule;
struct FrameViewBlock;

// The ids the collation found visible this frame, handed to the traffic module.
struct RenderList
{
    static constexpr uint32_t kCapacity = 128;
    uint32_t ids[kCapacity];
    uint32_t count;
};

// The graphics module's copy of the game clock: while frozen the module reads the snapshot
// instead of the live clock, so every reader of one sub-step sees the same time.
struct GraphicsClockSnapshot
{
    uint8_t frozen = 0;
    uint64_t current = 0;
    uint64_t previous = 0;
};

// Least version of the graphics module: its lifecycle and the calls of the render step.
class GraphicsModule : public ModuleStandIn
{
public:
    GraphicsModule() : ModuleStandIn("Graphics", 7) {}

    void Initialise();
    bool Prepare() { return StandInPrepare(); }
    void Update() { Log("Update"); }
    bool Shutdown() { return StandInShutdown(); }
    void Release() { Log("Release"); }

    void ResetDevice() { Log("ResetDevice"); }
    bool ApplyDisplaySettings(const ConfigFile& settings);
    // On: the current time becomes the previous one and the System game clock is read; in
    // every case frozen follows `on`.
    void SetClockSnapshot(bool on);
    // True only on a frame's last update sub-step, the one whose results are drawn.
    bool IsClockPaused() const { return clockSnapshot.frozen != 0; }
    float GetGameTimeOfDay() const { return timeOfDay; }
    EnvironmentState* GetEnvironmentState() { return &environment; }
    float GetEnvironmentValue() const { return environment.environmentValue; }

    void RenderFirst(uint8_t option) { Log("RenderFirst", option); }
    void RenderSecond() { Log("RenderSecond"); }
    void SetUpViews(FrameViewBlock* view) { Log("SetUpViews", view != nullptr); }
    // Every frame, running or not.
    void TakeFrameView(FrameViewBlock* view) { Log("TakeFrameView", view != nullptr); }
    void RenderPassesFirst() { Log("RenderPassesFirst"); }
    void RenderPassesSecond() { Log("RenderPassesSecond"); }
    void AfterCollate() { Log("AfterCollate"); }
    void Present(bool deviceUsable, RenderInterfaceModule* renderInterface, FrameViewBlock* view);
    void EndFrame() { Log("EndFrame"); }

    // The renderer record; the module's second word, published for the graphics layer.
    void* renderer = nullptr;
    GraphicsClockSnapshot clockSnapshot;
    float timeOfDay = 43200.0f;
    EnvironmentState environment;
    int32_t displayWidth = 0;
    int32_t displayHeight = 0;

private:
    uint32_t m_rendererRecord[4] = {};
};

using GraphicsInbox = ModuleCommandBufferStorage<16, 2048>;

void BeginGraphicsFrame(bool deviceUsable);
void CollateRenderLists(RenderInterfaceModule* renderInterface, FrameViewBlock* view, RenderList* out);

// The graphics layer's pointer to the graphics module's renderer.
void SetGraphicsLayerPointer(void* renderer);
void* GetGraphicsLayerPointer();
