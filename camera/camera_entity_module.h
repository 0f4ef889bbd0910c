#pragma once
#include <cstdint>

#include "app/modules/module_command_buffer.h"
#include "app/modules/module_stand_in.h"
#include "core/math/vector.h"

// What the render step hands the render interface of the main camera.
struct CameraViewRecord
{
    float viewMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float fieldOfView = 0.0f;
};

// Least version of the camera module's lifecycle and the two values the render step reads.
class CameraEntityModule : public ModuleStandIn
{
public:
    CameraEntityModule() : ModuleStandIn("CameraEntity", 2) {}

    void Initialise()
    {
        Log("Initialise");
        state = 0;
        renderValue = 0.0f;
    }
    bool Prepare() { return StandInPrepare(); }
    void Update() { Log("Update"); }
    void PostUpdate() { Log("PostUpdate"); }
    bool Shutdown() { return StandInShutdown(); }
    void Release() { Log("Release"); }

    float renderValue = 0.0f;
    CameraViewRecord viewRecord;
    // The current camera's place, which world streaming can follow; set by whoever drives it.
    KoMathVPU::Vector4 position = {0.0f, 0.0f, 0.0f, 1.0f};
    KoMathVPU::Vector4 direction = {0.0f, 0.0f, 1.0f, 0.0f};
    // The blend weight of the active player camera's pose; game logic slows the simulation to it.
    float activePoseBlendWeight = 1.0f;
};

// The camera module's published handle.
struct CameraEntityModuleState : ModuleHandle
{
    using ModuleHandle::ModuleHandle;
    CameraEntityModule* GetModule() const { return Module<CameraEntityModule>(); }
    const KoMathVPU::Vector4* GetCameraPosition() const { return module ? &GetModule()->position : nullptr; }
    const KoMathVPU::Vector4* GetCameraDirection() const { return module ? &GetModule()->direction : nullptr; }
};

using CameraEntityInbox = ModuleCommandBufferStorage<8, 4096>;
