#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/ptr32.h"
#include "resource/loader/resource_handle.h"

// The world's groundcover as it is loaded: a collection of up to three layers, each a tree of
// nodes with boxes; nodes hold patches, and a patch names a run of quantized instances in a
// separate instances resource. Little-endian; the addresses are 32-bit fields of loaded data.

struct GroundcoverPatch;
struct GroundcoverInstance;

// The deepest node tree a collection may hold. The collection's load check refuses a deeper one
// (and any tree whose child links revisit a node), and the culling never recurses further.
constexpr uint32_t kGroundcoverMaxTreeDepth = 32;
// A patch's instances are expanded into a staging area and drawn with an index pattern of this
// many quads.
constexpr uint32_t kGroundcoverPatchInstances = 128;

struct GroundcoverNode
{
    static constexpr uint32_t kMaxChildren = 4;

    uint32_t children[kMaxChildren]; // indexes into the same node array
    uint32_t childCount;
    Ptr32<const GroundcoverPatch> patches;
    uint32_t patchCount;
    uint8_t unused28[36];
    float boxMin[4];
    float boxMax[4];
};
static_assert(sizeof(GroundcoverNode) == 96 && offsetof(GroundcoverNode, childCount) == 0x10 &&
              offsetof(GroundcoverNode, patches) == 0x14 && offsetof(GroundcoverNode, patchCount) == 0x18 &&
              offsetof(GroundcoverNode, boxMin) == 0x40 && offsetof(GroundcoverNode, boxMax) == 0x50);

struct GroundcoverPatch
{
    static constexpr uint8_t kDecal = 2;

    float instanceMin[4];
    float instanceMax[4];
    uint8_t flags;
    uint8_t unused21[3];
    uint32_t materialIndex;
    uint8_t unused28[8];
    uint8_t sizeShift; // instance sizes are in units of 2^shift / 127
    uint8_t unused31[3];
    uint32_t instanceCount;
    uint16_t blockIndex;    // entry of the collection's instance block table
    uint16_t firstInstance; // in that block
    float maxInstanceSize;  // world units
};
static_assert(sizeof(GroundcoverPatch) == 64 && offsetof(GroundcoverPatch, flags) == 0x20 &&
              offsetof(GroundcoverPatch, materialIndex) == 0x24 &&
              offsetof(GroundcoverPatch, sizeShift) == 0x30 &&
              offsetof(GroundcoverPatch, instanceCount) == 0x34 &&
              offsetof(GroundcoverPatch, blockIndex) == 0x38 &&
              offsetof(GroundcoverPatch, firstInstance) == 0x3A &&
              offsetof(GroundcoverPatch, maxInstanceSize) == 0x3C);

struct GroundcoverMaterialRecord
{
    DovResource::THandle material;
    uint8_t unused8[8];
    float textureRegions[16][4]; // loaded as they stand into GroundcoverTextureRegions
};
static_assert(sizeof(GroundcoverMaterialRecord) == 272 &&
              offsetof(GroundcoverMaterialRecord, textureRegions) == 16);

struct GroundcoverInstance
{
    uint16_t position[3]; // 0 the patch box's minimum, 65535 its maximum
    int8_t size1;
    int8_t size2;
    int8_t orientation[3]; // value / 127
    int8_t variation;      // value / 127
    uint32_t colour;
};
static_assert(sizeof(GroundcoverInstance) == 16 && offsetof(GroundcoverInstance, size1) == 6 &&
              offsetof(GroundcoverInstance, orientation) == 8 &&
              offsetof(GroundcoverInstance, variation) == 11 && offsetof(GroundcoverInstance, colour) == 12);

struct GroundcoverLayerEntry
{
    Ptr32<const GroundcoverNode> nodes; // node 0 is the root; 0 for none
    uint32_t nodeCount;
    uint32_t total; // added to the world registry's layer total
};
static_assert(sizeof(GroundcoverLayerEntry) == 12);

struct GroundcoverCollection
{
    static constexpr uint32_t kVersion = 3;
    static constexpr uint32_t kMaxLayers = 3;

    uint32_t version;
    GroundcoverLayerEntry layers[kMaxLayers];
    uint32_t layerCount;
    uint32_t total; // added to the world registry's collection total
    Ptr32<const GroundcoverMaterialRecord> materials;
    uint32_t word52; // cleared with the layer count when the collection loads empty
    uint32_t word56;
    // One entry per instances resource: the address of its records once it is loaded.
    Ptr32<const Ptr32<const GroundcoverInstance>> instanceBlocks;
};
static_assert(sizeof(GroundcoverCollection) == 64 && offsetof(GroundcoverCollection, layers) == 4 &&
              offsetof(GroundcoverCollection, layerCount) == 0x28 &&
              offsetof(GroundcoverCollection, total) == 0x2C &&
              offsetof(GroundcoverCollection, materials) == 0x30 &&
              offsetof(GroundcoverCollection, word52) == 0x34 &&
              offsetof(GroundcoverCollection, instanceBlocks) == 0x3C);
