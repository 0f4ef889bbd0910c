#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "render/packets/render_packet_buffer.h"
#include "render/packets/shader_constant_registry.h"
#include "render/resources/record_utilities.h"
#include "render/resources/render_records.h"

// Drawing in three stages over the packet buffers: writers put object packets (a renderable,
// its slots and techniques, the constants and samplers changed since the writer's last packet)
// into object lists, or pass packets straight into a view slot; conversion expands object packets
// into culled, keyed pass packets per view slot; execution walks a sorted list and draws it with
// state changes only where the previous packet differs. Sizes are 16-byte units; every address
// inside a packet is a 32-bit frame or bundle address.

class ImmediatePrimitiveBuilder;
struct InstanceBatcher;

constexpr uint32_t kPassPacketFreeUnits = 64;     // a pass packet's record: 1,024 bytes
constexpr uint32_t kContextPacketFreeUnits = 256; // a packet with a caller context: 4,096 bytes
constexpr uint8_t kNoSlot = 255;
constexpr uint8_t kPacketKindNormal = 1;
constexpr uint8_t kPacketKindSorted = 2;

enum PassFlagBits : uint8_t
{
    kPassTransparentList = 1,
    kPassShadowOptional = 2,
    kPassInstanced = 4,
    kPassIgnoresAlternateSlot = 32,
};

struct DrawPacketHeader
{
    uint32_t unitsMinusOne; // low 24 bits; a pass packet's kind in the top byte
    uint32_t key;
    uint32_t record; // the renderable (object packet) or the primitive (pass packet)
    uint32_t body;
};
static_assert(sizeof(DrawPacketHeader) == 16);

struct ObjectPacketBody
{
    uint8_t depthSorted;
    uint8_t shadowSlot;
    uint8_t shadowTechnique;
    uint8_t drawParameter;
    uint8_t primitiveSkipMask;
    uint8_t alternateSlot;
    uint8_t secondSlot;
    uint8_t secondTechnique;
    uint8_t constantUnits;
    uint8_t constantCount;
    uint8_t samplerUnits;
    uint8_t samplerCount;
    uint32_t lastPrimitive;
};
static_assert(sizeof(ObjectPacketBody) == 16);

// A written packet: its address and its size in bytes; 0 and 0 when it could not be written.
struct DrawPacketRef
{
    uint32_t packet;
    uint32_t size;
};

// The writer's view of constant state: both sets reserve into the writer's command buffer.
// Object lists are converted in chunks of this many entries, each chunk by a job of its own.
constexpr uint32_t kObjectListChunkEntries = 256;

struct RenderContext
{
    ShaderConstantSet constants;
    SamplerBindingSet samplers;
    // The object list the last packet was written for (null: none since the frame began).
    const RenderPacketBuffer* lastList = nullptr;

    void Initialize(RenderCommandBuffer* commands);
    // Whether the next packet, for `list`, starts a stream its converter reads apart from the
    // packets before it: the first for another list than the last one's, or the first of a
    // conversion chunk. Such a packet carries every constant and sampler (the markAllChanged of
    // WriteDrawPacket), since its converter never saw the changes the earlier packets carried.
    bool StartsStream(const RenderPacketBuffer& list)
    {
        const bool starts = &list != lastList || list.entryCount % kObjectListChunkEntries == 0;
        lastList = &list;
        return starts;
    }
    // The object packet at the command buffer's cursor; the caller pushes it with key 0 to an
    // object list. Nothing is written when the command buffer has no room.
    DrawPacketRef WriteDrawPacket(const Renderable* renderable, RenderCommandBuffer* writer,
                                  bool markAllChanged, uint8_t mainSlot, uint8_t alternateSlot,
                                  uint8_t flaggedSlot, uint8_t cullFlag, uint8_t technique,
                                  uint8_t depthSorted, uint8_t shadowSlot, uint8_t shadowTechnique,
                                  uint8_t drawParameter, uint8_t primitiveSkipMask, uint8_t secondSlot,
                                  uint8_t secondTechnique);
};

// The pass of `technique` in the primitive's shader, or null (not drawn by it).
const ShaderPass* PassForTechnique(const Material* material, uint32_t technique,
                                   uint8_t* passIndex = nullptr);

// Writes a pass packet: the body takes, in the pass's order, the pointers of the given tables.
// Opens a record of `freeUnits` first and closes it afterwards.
DrawPacketRef WritePassPacket(RenderCommandBuffer& commands, const RenderPrimitive* primitive,
                              const ShaderPass* pass, uint8_t technique, uint8_t kind, uint8_t drawParameter,
                              const uint32_t* constants, const uint32_t* samplers, uint32_t freeUnits);

// The submitter of one view: its list set, its processor or render context, its geometry source
// (the immediate builder), and the constant and sampler tables its pass packets read.
struct RenderView
{
    void* listSet;
    void* processor;
    uintptr_t words[3];

    void Initialize(void* set, void* packetProcessor, uintptr_t a, uintptr_t b, uintptr_t c)
    {
        listSet = set;
        processor = packetProcessor;
        words[0] = a;
        words[1] = b;
        words[2] = c;
    }
    RenderListSet* ListSet() const { return static_cast<RenderListSet*>(listSet); }
    ImmediatePrimitiveBuilder* Builder() const
    {
        return reinterpret_cast<ImmediatePrimitiveBuilder*>(words[0]);
    }
    const uint32_t* ConstantTable() const { return reinterpret_cast<const uint32_t*>(words[1]); }
    const uint32_t* SamplerTable() const { return reinterpret_cast<const uint32_t*>(words[2]); }

    // True also when the technique does not draw the primitive (nothing is written then); false
    // only when the packet had to be dropped for want of memory or the slot does not exist.
    bool SubmitPrimitive(const RenderPrimitive* primitive, uint32_t slot, uint32_t technique);
    // The same with the body pointers of the caller's context, whose change lists are cleared.
    bool SubmitPrimitiveWithContext(RenderContext* context, const RenderPrimitive* primitive, uint32_t slot,
                                    uint32_t technique);
    // A replicated mesh's first `instances` copies, each placed by the instancing constants of
    // the caller's context (a pass that reads no instancing constants draws the whole mesh).
    bool SubmitInstancesWithContext(RenderContext* context, const RenderPrimitive* primitive, uint32_t slot,
                                    uint32_t technique, uint8_t instances);
    // With the render context the view record holds in its processor word.
    bool SubmitPrimitiveWithContext(const RenderPrimitive* primitive, uint32_t slot, uint32_t technique);
};

struct RenderPacketProcessor
{
    static constexpr uint32_t kScratchHalfBytes = 4096;

    // Optional, 16-byte aligned, two halves in size: object packets are copied into two
    // alternating halves of it before conversion, and drawing copies the records it reads into
    // the caches laid over it (RenderDrawScratch).
    uint8_t* scratch = nullptr;
    uint32_t slotBase = 0;
    uint8_t shadowsEnabled = 0;
    uint8_t admitShadowOptional = 0;
    float shadowDistance = 0.0f;
    uint32_t constants[kShaderConstantIds] = {};
    uint32_t samplers[kSamplerIds] = {};
    const Material* lastMaterial = nullptr;
    int32_t lastPass = -1;
    InstanceBatcher* batcher = nullptr;
    uint32_t instancingMinimumIndices = 0;

    void ClearTables();
    void ConvertObjectPacket(const uint8_t* packet, RenderListSet& views);
    void ConvertObjectList(const RenderPacketBuffer& list, uint32_t first, int32_t count,
                           RenderListSet& views);
    // The index to continue from, or -1 when the list is finished.
    int32_t DrawList(const RenderPacketBuffer& list, uint32_t first, uint32_t count);
    // For lists without non-indexed primitives.
    int32_t DrawListIndexed(const RenderPacketBuffer& list, uint32_t first, uint32_t count);
    void ApplyPass(const Material* material, const Shader* shader, const ShaderPass* pass, uint8_t passIndex,
                   const uint32_t* body);
    // Device result of the draw, or a failure when nothing could be drawn.
    int32_t DrawPrimitiveImmediately(const RenderPrimitive* primitive, uint8_t technique,
                                     RenderCommandBuffer& commands);

private:
    int32_t Draw(const RenderPacketBuffer& list, uint32_t first, uint32_t count, bool indexedOnly);
    // The record a material the pass is given stands for: its source when it is a scratch copy.
    const Material* SourceOf(const Material* material) const;
    void DrawEntry(const RenderPacketEntry& entry, bool indexedOnly);
};

// The caches drawing lays over a processor's scratch area: 8 materials and 4 shaders, a slot
// picked by the record's address (MaterialCacheSlot, ShaderCacheSlot) and refilled only when its
// remembered source differs; the primitive of the entry being drawn. Emptied at every list's start,
// so nothing stays cached across a change to the records.
struct RenderDrawScratch
{
    static constexpr uint32_t kMaterialSlots = 8;
    static constexpr uint32_t kShaderSlots = 4;
    static constexpr uint32_t kShaderBytes = 1024;

    MaterialScratch materials[kMaterialSlots];
    const Shader* shaderSources[kShaderSlots];
    alignas(16) uint8_t shaders[kShaderSlots][kShaderBytes];
    alignas(16) uint8_t primitive[RenderPrimitive::Size(255)];
};
static_assert(sizeof(RenderDrawScratch) <= 2 * RenderPacketProcessor::kScratchHalfBytes);

// The entry count of a list and entry i of it, whether it is a block chain or a reserved array.
uint32_t ListEntryCount(const RenderPacketBuffer& list);
const RenderPacketEntry* ListEntry(const RenderPacketBuffer& list, uint32_t index);

// Binds the primitive's index buffer and streams unless it is the one bound last.
void BindPrimitiveGeometry(const RenderPrimitive* primitive);

// Keys of conversion, exposed for the key-layout tables.
uint64_t DepthSortedKey(float depth, uint32_t sortWord, uint32_t hash);
uint64_t LayeredKey(float depth, uint8_t layer, bool farFirst, uint32_t sortWord, uint32_t hash);
uint64_t ShadowKey(float depth, uint32_t sortWord, uint32_t hash);
uint32_t MaterialKeyHash(const Material* material);
