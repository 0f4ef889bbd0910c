#pragma once
#include <cstdint>

#include "app/modules/module_handle.h"
#include "app/modules/module_stand_in.h"

struct CameraViewRecord;

// The render interface's part of the frame view block.
struct RenderInterfaceFrame
{
    uint32_t frameIndex = 0;
    uint32_t flags = 0;
};

// Least version of the record in the render interface's inbox slot: the phases through which
// game code hands it wheel contacts, trails and render lists. Its first byte carries the busy
// bit the runner sets around the timing call and the hand-over.
class RenderInterfaceState
{
public:
    void OpenForSimulation() { Log("OpenForSimulation"); }
    void Close() { Log("Close"); }
    void OpenForRender() { Log("OpenForRender"); }
    void SetFrameTiming(uint64_t timeUs, float timeOfDay, const CameraViewRecord* camera, uint32_t gameValue);
    void CloseRender() { Log("CloseRender"); }
    // Clears the frame it was handed.
    void DetachFrame()
    {
        Log("DetachFrame");
        attachedWord = 0;
    }

    uint8_t flags = ModuleHandle::kValid;
    uint32_t attachedWord = 0;
    uint64_t lastTimeUs = 0;
    float lastTimeOfDay = 0.0f;
    const CameraViewRecord* lastCamera = nullptr;
    uint32_t lastGameValue = 0;

private:
    void Log(const char* operation, uint64_t argument = 0) const
    {
        ModuleCallLog::Record("RenderInterfaceState", operation, argument);
    }
};

// Least version of the render interface module's lifecycle and frame calls; it has no release.
class RenderInterfaceModule : public ModuleStandIn
{
public:
    RenderInterfaceModule() : ModuleStandIn("RenderInterface", 6) {}

    void Initialise() { Log("Initialise"); }
    bool Prepare() { return StandInPrepare(); }
    bool Shutdown() { return StandInShutdown(); }
    void BeginFrameInput(RenderInterfaceState* frameState, RenderInterfaceFrame* frame)
    {
        Log("BeginFrameInput", frameState != nullptr && frame != nullptr);
    }
    void RenderFrame(RenderInterfaceFrame* frame) { Log("RenderFrame", frame != nullptr); }
    void EndFrame(RenderInterfaceFrame* frame) { Log("EndFrame", frame != nullptr); }
    // The argument is the state's flags byte as the module found it.
    void TakeState(RenderInterfaceState* frameState) { Log("TakeState", frameState ? frameState->flags : 0); }
};
