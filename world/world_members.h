#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "resource/loader/resource_handle.h"
#include "world/model_library.h"

class WorldModule;

// The world module's members whose own code is still to come: each keeps the operations the
// module calls and answers as an empty world would. Tests steer the answers through the knobs.

// Chevron markers: loaded once, their collision refreshed while the world's resources stand.
struct ChevronSet
{
    bool Load() { return loadReady != 0; }
    void UpdateCollision(const ModelLibrary* models)
    {
        (void)models;
        ++collisionUpdates;
    }
    void AddRecord(const void* record)
    {
        (void)record;
        ++records;
    }
    void RemoveKind(int32_t kind)
    {
        lastRemovedKind = kind;
        records = 0;
    }
    void SetShaderVectors(const KoMathVPU::Vector4& a, const KoMathVPU::Vector4& b)
    {
        shaderVectors[0] = a;
        shaderVectors[1] = b;
    }

    int32_t state = 0;
    uint8_t loadReady = 1;
    uint32_t collisionUpdates = 0;
    uint32_t records = 0;
    int32_t lastRemovedKind = 0;
    KoMathVPU::Vector4 shaderVectors[2] = {};
};
