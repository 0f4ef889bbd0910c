#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "resource/groundcover_data.h"

class GroundcoverRegistry;
using GroundcoverCollectionList = GroundcoverRegistry;

// The "Groundcover" job: walks the node trees of the loaded collections, culls nodes, patches
// and instances against the camera and expands every surviving instance into the four corners
// of a quad in the vertex span the renderer has locked, one batch per patch.

constexpr uint32_t GroundcoverMaxQuads = 20000;
constexpr float GroundcoverDistanceScale = 125.0f;
constexpr bool GroundcoverLayerEnabled[GroundcoverCollection::kMaxLayers] = {true, true, true};
// 1 / (1 - 0.8) in single precision: the fade starts at d^2 / r^2 = 0.8.
constexpr float kGroundcoverFadeFactor = 5.0000005f;
constexpr uint32_t kGroundcoverSlots = 64;
constexpr uint32_t kGroundcoverMaxBatches = 256;
// A quad is four 44-byte corners: 176 bytes, eleven 16-byte units.
constexpr uint32_t kGroundcoverUnitsPerQuad = 11;
// The G-buffer view slots the batches go to: ordinary patches and decal patches.
constexpr uint8_t kGroundcoverViewSlot = 2;
constexpr uint8_t kGroundcoverDecalViewSlot = 3;
constexpr uint8_t kGroundcoverTechnique = 13;      // "GBuffer"
constexpr uint8_t kGroundcoverDecalTechnique = 22; // "Decal_GBuffer,GBuffer,Default"

// One corner as the groundcover materials' vertex layout has it; the four corners of a quad
// differ only in the corner coordinate.
struct GroundcoverVertex
{
    float position[3];
    float orientation[3];
    float size[2]; // each size x fade / 127
    float variation;
    uint32_t colour;
    uint16_t corner[2]; // half floats: (0, 0), (1, 0), (1, 1), (0, 1)
};
static_assert(sizeof(GroundcoverVertex) == 44 && offsetof(GroundcoverVertex, orientation) == 12 &&
              offsetof(GroundcoverVertex, size) == 24 && offsetof(GroundcoverVertex, variation) == 32 &&
              offsetof(GroundcoverVertex, colour) == 36 && offsetof(GroundcoverVertex, corner) == 40);

// The locked vertex span and the counter the job claims 16-byte units of it with.
struct GroundcoverVertexWriter
{
    uint8_t* base = nullptr;
    uint32_t* counter = nullptr;
    uint32_t capacity = 0; // units

    // The byte offset of the claimed units, or -1 when they pass the capacity (the claim is not
    // given back).
    int64_t Allocate(uint32_t units) const;
};

struct GroundcoverBatch
{
    uint32_t byteOffset;
    const GroundcoverMaterialRecord* materialRecord;
    uint16_t vertexCount; // 4 per quad
    uint8_t viewSlot;
    uint8_t technique;
    uint8_t sizeShift;
};

struct GroundcoverStatistics
{
    uint32_t batches = 0;
    uint32_t insidePatches = 0;
    uint32_t quads = 0;
    uint32_t instancesTested = 0;
};

struct GroundcoverJobOutput
{
    GroundcoverBatch batches[kGroundcoverMaxBatches];
    uint32_t batchCount = 0;
    GroundcoverStatistics statistics;

    void Clear();
};

// The job's user data, handed over whole at the launch.
struct GroundcoverJobParameters
{
    const GroundcoverCollection* collections[kGroundcoverSlots] = {};
    uint32_t collectionCount = 0;
    KoMathVPU::Matrix44 viewProjection = {};
    KoMathVPU::Vector4 cameraPosition = {};
    KoMathVPU::Vector4 cameraForward = {};
    // x coefficients, y coefficients, z coefficients and distances of four planes; a point is
    // outside plane i when x_i p.x + y_i p.y + z_i p.z - d_i is positive.
    KoMathVPU::Vector4 planes[4] = {};
    uint8_t viewSlot = kGroundcoverViewSlot;
    uint8_t decalViewSlot = kGroundcoverDecalViewSlot;
    GroundcoverJobOutput* output = nullptr;
    GroundcoverVertexWriter writer;

    // Each non-empty slot's collection address, in slot order; empty slots give 0.
    void SetCollections(const GroundcoverCollectionList& list);
};

// True when the clip-space box (centre C, half axes Ax, Ay, Az) lies wholly below -w or above
// +w on one axis, or wholly behind the eye. Strict.
bool IsClipBoxOutside(const KoMathVPU::Vector4& ax, const KoMathVPU::Vector4& ay,
                      const KoMathVPU::Vector4& az, const KoMathVPU::Vector4& centre);

// Where an instance lies in its patch's box, and how far it is drawn.
KoMathVPU::Vector4 GroundcoverInstancePosition(const GroundcoverPatch& patch,
                                               const GroundcoverInstance& instance);
float GroundcoverInstanceRadius(const GroundcoverInstance& instance, uint8_t sizeShift);

// The job's working context, placed in a borrowed scratch buffer.
struct GroundcoverCuller
{
    GroundcoverStatistics counters;

    void Run(const GroundcoverJobParameters& parameters);
    // Depth counts from the root; a tree deeper than the load check allows is not followed.
    void TraverseNode(const GroundcoverCollection& collection, const GroundcoverLayerEntry& layer,
                      uint32_t index, const GroundcoverJobParameters& parameters, uint32_t depth = 0);
    void ProcessPatch(const GroundcoverCollection& collection, const GroundcoverPatch& patch,
                      const GroundcoverJobParameters& parameters);
};

// The job entry: argument word 1 is the GroundcoverJobParameters.
void GroundcoverJob(uintptr_t, uintptr_t parameters, uintptr_t, uintptr_t);
