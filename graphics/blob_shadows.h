#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct FogParameters;
struct Material;
struct RenderView;

// One soft shadow under a vehicle: four vectors.
struct alignas(16) BlobShadowRecord
{
    KoMathVPU::Vector4 centre;     // ground point plus the lift
    KoMathVPU::Vector4 lengthAxis; // forward on the ground, unscaled
    KoMathVPU::Vector4 widthAxis;  // xyz: side x width; w: the height value h
    KoMathVPU::Vector4 stations;   // s0, s1 the ends, s2, s3 the inner stations
};
static_assert(sizeof(BlobShadowRecord) == 64);

// The frame's blobs; the frame begin empties it.
struct BlobShadowList
{
    static constexpr uint32_t kCapacity = 72;

    uint32_t count = 0;
    BlobShadowRecord records[kCapacity] = {};
    // Set once the late resources (the blob material) are in.
    uint8_t enabled = 0;
    const Material* material = nullptr;
};

// The program's blob constants.
struct BlobShadowConstants
{
    KoMathVPU::Vector4 lift;        // (0, 0.03, 0, 0)
    KoMathVPU::Vector4 heightLimit; // 1.25 in all lanes
    KoMathVPU::Vector4 growth;      // 0.4 in all lanes
};
const BlobShadowConstants& GetBlobShadowConstants();

// The v coordinates of the strip's four vertex pairs.
constexpr float kBlobShadowV[4] = {0.0f, 0.1875f, 0.8125f, 1.0f};

// How the blobs are drawn: technique 0, positions and texture coordinates as four floats.
constexpr uint32_t kBlobShadowTechnique = 0;
constexpr uint32_t kBlobPositionSemantic = 1;
constexpr uint32_t kBlobTexcoordSemantic = 6;
