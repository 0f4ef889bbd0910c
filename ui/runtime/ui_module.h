#pragma once
#include <cstdint>

#include "app/modules/module_command_buffer.h"
#include "app/modules/module_stand_in.h"
#include "core/math/vector.h"

// Least version of the UI module's lifecycle. It runs in state 3 and in state 5.
class UIModule : public ModuleStandIn
{
public:
    UIModule() : ModuleStandIn("UI", 3) { state = 1; }

    void Initialise()
    {
        Log("Initialise");
        state = 1;
        hasPagePostFx = 0;
    }
    bool IsRunning() const { return state == 3 || state == 5; }
    bool Prepare()
    {
        StandInPrepare();
        return IsRunning();
    }
    void PreUpdate() { Log("PreUpdate"); }
    void Update() { Log("Update"); }
    bool Shutdown() { return StandInShutdown(); }
    void Release() { Log("Release"); }

    static constexpr uint32_t kPagePostFxFloats = 13;
    static constexpr uint32_t kFirstUICamera = 21;
    static constexpr uint32_t kLastUICamera = 26;

    // The current page supplies its own post-processing.
    bool HasPagePostFx() const { return hasPagePostFx != 0; }
    // The page's post-processing parameters changed since they were last taken.
    bool HasPagePostFxChanged() const { return pagePostFxChanged != 0; }
    // The page's 13 post-processing floats; null while the page supplies none. Least version:
    // there is no page, so they are whatever was set here.
    const float* GetPagePostFx() const { return hasPagePostFx != 0 ? pagePostFx : nullptr; }
    // The view and projection of UI 3D scene `index` (21 to 26); false for any other index.
    // Least version: no scenes, so identity cameras.
    bool GetUICamera(uint32_t index, KoMathVPU::Matrix44& view, KoMathVPU::Matrix44& projection) const
    {
        if (index < kFirstUICamera || index > kLastUICamera)
            return false;
        const KoMathVPU::Matrix44 identity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
        view = identity;
        projection = identity;
        return true;
    }

    uint32_t hasPagePostFx = 0;
    uint8_t pagePostFxChanged = 0;
    float pagePostFx[kPagePostFxFloats] = {};
};

using UIInbox = ModuleCommandBufferStorage<128, 4096>;
