/*
 * Turns submitted objects into sorted draw packets and later plays those packets into the graphics
 * device. RenderContext writes an object packet holding the constants and samplers changed since
 * the last one; RenderPacketProcessor applies these to its own tables, culls the primitives and
 * writes one pass packet per primitive and target slot, with a sort key in the slot's list. The
 * RenderView methods skip conversion and write pass packets directly. Drawing walks a list and
 * sends state only where material, pass, geometry or values differ from the draw before. Addresses
 * travel as 32-bit words, so the records must lie in the low 4 GiB.
 */
#include "render/packets/draw_packets.h"
#include "render/packets/view_records.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/text/crc.h"
#include "render/device/device.h"
#include "render/device/device_constants.h"
#include "render/device/device_state.h"
#include "render/device/graphics_state_cache.h"
#include "render/device/primitive_types.h"
#include "render/device/render_maths.h"
#include "render/device/state_blocks.h"
#include "render/device_layer.h"
#include "render/packets/clip_culling.h"
#include "render/packets/instancing.h"
#include "render/resources/shader_passes.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
// Depth scales; only the first lane of each is read.
alignas(16) constexpr float kDepthScaleSorted[4] = {63.0f, 63.0f, 63.0f, 63.0f};
alignas(16) constexpr float kDepthScaleLayered[4] = {15.0f, 15.0f, 15.0f, 15.0f};
alignas(16) constexpr float kDepthScaleShadow[4] = {4095.0f, 4095.0f, 4095.0f, 4095.0f};

// Converts to an integer in 0 to limit. The negated test sends NaN to 0 along with negatives, and
// the clamp comes before the cast because converting an out-of-range double to uint32_t is
// undefined.
uint32_t Truncated(double value, uint32_t limit)
{
    if (!(value > 0.0))
        return 0;
    if (value >= double(limit))
        return limit;
    return uint32_t(value);
}

// Widens a stored 32-bit address to a pointer; 0 becomes null, which the callers test for.
template <typename T> const T* Address(uint32_t a)
{
    return reinterpret_cast<const T*>(uintptr_t(a));
}

const uint8_t* PassIds(const ShaderPass* pass, uint32_t side)
{
    return Address<uint8_t>(pass->ids[side]);
}

// Pointers of the body, in the pass's order.
uint32_t BodyPointerCount(const ShaderPass* pass)
{
    // Counts are indexed by 3 * side + group, with side 0 for vertex and 1 for pixel. Groups 0 and
    // 3 are left out: those are the material's own constants, looked up when the pass is applied
    // and not carried in the packet.
    return uint32_t(pass->groupCounts[1]) + pass->groupCounts[4] + pass->groupCounts[2] +
           pass->groupCounts[5] + pass->drawSamplerCount + pass->materialSamplerCount;
}

// Writes the body in the order vertex draw, pixel draw, vertex material, pixel material, draw
// samplers, material samplers. ApplyPass cuts the body up by the same counts in the same order, so
// a change here needs the same change there and in BodyPointerCount.
void FillBody(uint32_t* out, const ShaderPass* pass, const uint32_t* constants, const uint32_t* samplers)
{
    uint32_t n = 0;
    auto constantsOf = [&](uint32_t side, uint32_t group)
    {
        const uint8_t* ids = PassIds(pass, side);
        // The id array starts with group 1, and group 2 follows after group 1's stored length,
        // which is kept apart from its count. With a length of 4 and a count of 3, group 2 still
        // starts at id 4.
        const uint32_t start = group == 1 ? 0 : pass->groupLengths[3 * side + 1];
        for (uint32_t i = 0; i < pass->groupCounts[3 * side + group]; ++i)
        {
            const uint8_t id = ids != nullptr ? ids[start + i] : 0;
            // An id outside the table still takes its place as a zero pointer, so the pointers
            // after it keep their positions; the upload skips zero addresses.
            out[n++] = id < kShaderConstantIds ? constants[id] : 0;
        }
    };
    constantsOf(0, 1);
    constantsOf(1, 1);
    constantsOf(0, 2);
    constantsOf(1, 2);
    const uint8_t* ids = Address<uint8_t>(pass->samplerIds);
    for (uint32_t i = 0; i < pass->drawSamplerCount; ++i)
    {
        const uint8_t id = ids != nullptr ? ids[i] : 0;
        out[n++] = id < kSamplerIds ? samplers[id] : 0;
    }
    for (uint32_t i = 0; i < pass->materialSamplerCount; ++i)
    {
        const uint8_t id = ids != nullptr ? ids[pass->materialStart + i] : 0;
        out[n++] = id < kSamplerIds ? samplers[id] : 0;
    }
}

// Follows a list's blocks (or its array) from entry `first`.
template <typename Visit>
void WalkList(const RenderPacketBuffer& list, uint32_t first, uint32_t end, Visit visit)
{
    if (list.array != 0)
    {
        const RenderPacketEntry* entries = PacketBlockEntries(list.array);
        for (uint32_t i = first; i < end; ++i)
            visit(entries[i]);
        return;
    }
    // The index runs over the entries of skipped blocks too, since blocks may be partly filled and
    // a position cannot be computed from the block size alone.
    uint32_t index = 0;
    for (uint32_t block = list.head; block != 0 && index < end;)
    {
        // The open tail block's count is written when the block is finished; until then the
        // list itself holds it.
        const uint32_t stored = block == list.tail && list.writeBlock == block
                                    ? list.countInBlock
                                    : PacketBlockWord(block, kPacketBlockCountOffset);
        const uint32_t count = std::min(stored, kPacketBlockEntries);
        for (uint32_t i = 0; i < count && index < end; ++i, ++index)
            if (index >= first)
                visit(PacketBlockEntries(block)[i]);
        // The tail ends the walk before its next link is read.
        if (block == list.tail)
            break;
        block = PacketBlockWord(block, kPacketBlockNextOffset);
    }
}
} // namespace

uint32_t ListEntryCount(const RenderPacketBuffer& list)
{
    return list.entryCount;
}

// Costs a walk over the blocks up to the index unless the list has an array, so a loop over a
// whole list is better served by WalkList. An index past the end gives null.
const RenderPacketEntry* ListEntry(const RenderPacketBuffer& list, uint32_t index)
{
    const RenderPacketEntry* found = nullptr;
    if (index < list.entryCount)
        WalkList(list, index, index + 1, [&](const RenderPacketEntry& e) { found = &e; });
    return found;
}

// Bits from the top: 6 of depth at 41, 25 of the sort word at 16, 16 of hash. Depth 0.5 scales to
// 31.5 and is stored as 31; depths of 1 and more share 63.
uint64_t DepthSortedKey(float depth, uint32_t sortWord, uint32_t hash)
{
    const uint64_t b = Truncated(double(depth * kDepthScaleSorted[0]), 63);
    return ((b << 25) | (sortWord & 0x1FFFFFFu)) << 16 | (hash & 0xFFFF);
}

// The layer takes bits 45-47 and outranks the 4-bit depth at 41-44, followed by sort word and hash
// as in DepthSortedKey. Depth is squared, so 0.5 gives 0.25 * 15 = 3.75, stored as 3, or as 12
// when farFirst inverts it.
uint64_t LayeredKey(float depth, uint8_t layer, bool farFirst, uint32_t sortWord, uint32_t hash)
{
    const float scaled = depth * depth * kDepthScaleLayered[0];
    double b = !(scaled > 0.0f) ? 0.0 : std::trunc(double(scaled));
    // The inversion comes before the clamp: a depth of 2 gives 15 - 60 = -45, which Truncated
    // turns into 0, the same end as depth 1.
    if (farFirst)
        b = 15.0 - b;
    const uint64_t depthField = Truncated(b, 15);
    return ((((uint64_t(layer & 7) << 4) | depthField) << 25) | (sortWord & 0x1FFFFFFu)) << 16 |
           (hash & 0xFFFF);
}

uint64_t ShadowKey(float depth, uint32_t sortWord, uint32_t hash)
{
    const uint64_t b = Truncated(double(depth * kDepthScaleShadow[0]), 4095);
    return ((b << 28) | sortWord) << 16 | (hash & 0xFFFF);
}

// Folds the 32-bit sort value into the 16 bits the keys hold: 0x12345678 gives 0x1234 ^ 0x5678 =
// 0x444C. Different materials can share a hash, so it groups draws but identifies nothing.
uint32_t MaterialKeyHash(const Material* material)
{
    return (material->sortValue >> 16) ^ (material->sortValue & 0xFFFF);
}

// Gives null for a missing material or shader, a technique out of range, or one the shader does
// not draw; callers take that as nothing to draw. passIndex is left untouched in those cases, so
// it is valid only alongside a non-null result.
const ShaderPass* PassForTechnique(const Material* material, uint32_t technique, uint8_t* passIndex)
{
    const Shader* shader = material != nullptr ? material->shader.Get() : nullptr;
    if (shader == nullptr || technique >= kShaderTechniques)
        return nullptr;
    const uint8_t index = shader->techniquePass[technique];
    if (index == kTechniqueNotDrawn || index >= shader->passCount || shader->passes == 0)
        return nullptr;
    if (passIndex != nullptr)
        *passIndex = index;
    // The pass table is itself an array of 32-bit addresses, hence the two steps.
    return Address<ShaderPass>(Address<uint32_t>(shader->passes)[index]);
}

// ---- writing ------------------------------------------------------------------------------------

void RenderContext::Initialize(RenderCommandBuffer* commands)
{
    constants.Clear();
    samplers.Clear();
    lastList = nullptr;
    constants.commands = commands;
    samplers.commands = commands;
}

// Packs one renderable with its slots and techniques and the values changed in this context. The
// layout in 16-byte units is header, body, constant list, sampler list; null arguments or a full
// buffer give {0, 0}. ConvertObjectPacket reads the same layout back.
DrawPacketRef RenderContext::WriteDrawPacket(const Renderable* renderable, RenderCommandBuffer* writer,
                                             bool markAllChanged, uint8_t mainSlot, uint8_t alternateSlot,
                                             uint8_t flaggedSlot, uint8_t cullFlag, uint8_t technique,
                                             uint8_t depthSorted, uint8_t shadowSlot, uint8_t shadowTechnique,
                                             uint8_t drawParameter, uint8_t primitiveSkipMask,
                                             uint8_t secondSlot, uint8_t secondTechnique)
{
    if (renderable == nullptr || writer == nullptr)
        return {0, 0};
    // Makes the packet carry the full tables, so a reader need not have seen the earlier packets.
    if (markAllChanged)
    {
        constants.MarkAllChanged();
        samplers.MarkAllChanged();
    }
    // After an overflow the changed ids are no longer known one by one, so room is reserved for
    // every registered id.
    const uint32_t constantCount =
        constants.overflowed ? GetShaderConstantRegistry().Count() : constants.changedCount;
    const uint32_t samplerCount = samplers.overflowed ? GetSamplerRegistry().Count() : samplers.changedCount;
    const uint32_t constantUnits = ChangedListUnits(constantCount);
    const uint32_t samplerUnits = ChangedListUnits(samplerCount);
    const uint32_t units = 2 + constantUnits + samplerUnits;
    uint8_t* at = writer->Reserve(units);
    if (at == nullptr)
        return {0, 0};
    auto* header = reinterpret_cast<DrawPacketHeader*>(at);
    auto* body = reinterpret_cast<ObjectPacketBody*>(at + 16);
    header->unitsMinusOne = units - 1;
    header->key =
        uint32_t(mainSlot) << 24 | uint32_t(flaggedSlot) << 16 | uint32_t(technique) << 8 | cullFlag;
    header->record = uint32_t(uintptr_t(renderable));
    // The packet is written at one address and read at another, stagingDelta apart; the stored
    // body address is the reader's.
    header->body = uint32_t(uintptr_t(body)) + writer->stagingDelta;
    *body = ObjectPacketBody{depthSorted,
                             shadowSlot,
                             shadowTechnique,
                             drawParameter,
                             primitiveSkipMask,
                             alternateSlot,
                             secondSlot,
                             secondTechnique,
                             uint8_t(constantUnits),
                             0,
                             uint8_t(samplerUnits),
                             0,
                             renderable->lastPrimitive};
    uint8_t* lists = at + 32;
    // Each list starts on a unit boundary, the samplers right after the units reserved for the
    // constants, which is how the reader finds them from constantUnits.
    constants.WriteChangedList(lists, &body->constantCount);
    samplers.WriteChangedList(lists + 16 * constantUnits, &body->samplerCount);
    writer->packetStart = uint32_t(uintptr_t(at));
    return {uint32_t(uintptr_t(at)), units * 16};
}

// Writes one self-contained draw: a header unit and the pointers the pass needs, picked from the
// tables now. Later changes to the tables do not alter the packet, though the pointed-to values
// must live until it is drawn.
DrawPacketRef WritePassPacket(RenderCommandBuffer& commands, const RenderPrimitive* primitive,
                              const ShaderPass* pass, uint8_t technique, uint8_t kind, uint8_t drawParameter,
                              const uint32_t* constants, const uint32_t* samplers, uint32_t freeUnits)
{
    const uint32_t pointers = BodyPointerCount(pass);
    // Rounds up to whole units: 5 pointers take 20 bytes, so 2 units, and the packet 3 units or 48
    // bytes.
    const uint32_t bodyUnits = (pointers * 4 + 15) / 16;
    const uint32_t units = 1 + bodyUnits;
    // The size test comes first, so a packet that is too large opens no record. Once OpenRecord
    // succeeds, both ways out below have to close it.
    if (units > freeUnits || !commands.OpenRecord(freeUnits))
        return {0, 0};
    uint8_t* at = commands.Reserve(units);
    if (at == nullptr)
    {
        commands.CloseRecord();
        return {0, 0};
    }
    auto* header = reinterpret_cast<DrawPacketHeader*>(at);
    // The kind shares the word with the size, in the top byte, which is why readers mask with
    // 0xFFFFFF before adding one.
    header->unitsMinusOne = uint32_t(kind) << 24 | (units - 1);
    header->key = uint32_t(technique) | uint32_t(drawParameter) << 8;
    header->record = uint32_t(uintptr_t(primitive));
    header->body = pointers == 0 ? 0 : uint32_t(uintptr_t(at + 16)) + commands.stagingDelta;
    if (pointers != 0)
    {
        // Clears the padding after the last pointer as well; with 5 pointers that is 12 bytes.
        std::memset(at + 16, 0, bodyUnits * 16);
        FillBody(reinterpret_cast<uint32_t*>(at + 16), pass, constants, samplers);
    }
    commands.packetStart = uint32_t(uintptr_t(at));
    const uint32_t address = uint32_t(uintptr_t(at));
    commands.CloseRecord();
    return {address, units * 16};
}

namespace
{
// Shared by the direct submission methods. The packet takes its pointers from the given tables,
// and the list entry gets key 0, so these entries carry no depth or material order.
bool Submit(RenderView& view, const RenderPrimitive* primitive, uint32_t slot, uint32_t technique,
            const uint32_t* constants, const uint32_t* samplers, uint32_t freeUnits, uint8_t drawParameter = 0)
{
    const ShaderPass* pass =
        primitive != nullptr ? PassForTechnique(primitive->material.Get(), technique) : nullptr;
    // A primitive without a pass for this technique counts as success, with nothing written; false
    // is kept for a bad slot, missing tables or lack of room.
    if (pass == nullptr)
        return true;
    RenderListSet* set = view.ListSet();
    if (set == nullptr || slot >= set->slotCount || constants == nullptr || samplers == nullptr)
        return false;
    set->MarkUsed(slot);
    const DrawPacketRef ref = WritePassPacket(set->commands, primitive, pass, uint8_t(technique),
                                              kPacketKindNormal, drawParameter, constants, samplers, freeUnits);
    if (ref.packet == 0)
        return false;
    return set->buffers[slot].Push(0, 0, ref.packet, ref.size) != 0;
}

// Empties the change lists but leaves the values in the tables. A pass packet carries its values
// itself, and a later object packet then counts only changes made after this point.
void ClearChangeLists(RenderContext& context)
{
    context.constants.changedCount = 0;
    context.constants.overflowed = 0;
    context.samplers.changedCount = 0;
    context.samplers.overflowed = 0;
}
} // namespace

bool RenderView::SubmitPrimitive(const RenderPrimitive* primitive, uint32_t slot, uint32_t technique)
{
    return Submit(*this, primitive, slot, technique, ConstantTable(), SamplerTable(), kPassPacketFreeUnits);
}

// The change lists are cleared even when the submission fails, so a caller that retries still has
// the values but not the record of what changed.
bool RenderView::SubmitPrimitiveWithContext(RenderContext* context, const RenderPrimitive* primitive,
                                            uint32_t slot, uint32_t technique)
{
    if (context == nullptr)
        return false;
    const bool result = Submit(*this, primitive, slot, technique, context->constants.values,
                               context->samplers.values, kContextPacketFreeUnits);
    ClearChangeLists(*context);
    return result;
}

// The instance count travels as the draw parameter, which DrawPrimitiveRecord hands to
// DrawReplicated for an instanced pass.
bool RenderView::SubmitInstancesWithContext(RenderContext* context, const RenderPrimitive* primitive,
                                            uint32_t slot, uint32_t technique, uint8_t instances)
{
    if (context == nullptr)
        return false;
    const bool result = Submit(*this, primitive, slot, technique, context->constants.values,
                               context->samplers.values, kContextPacketFreeUnits, instances);
    ClearChangeLists(*context);
    return result;
}

bool RenderView::SubmitPrimitiveWithContext(const RenderPrimitive* primitive, uint32_t slot,
                                            uint32_t technique)
{
    // Null, and so refused, when the record holds the frame's packet processor instead.
    return SubmitPrimitiveWithContext(ViewRenderContext(*this), primitive, slot, technique);
}

// ---- conversion ---------------------------------------------------------------------------------

void RenderPacketProcessor::ClearTables()
{
    std::memset(constants, 0, sizeof constants);
    std::memset(samplers, 0, sizeof samplers);
}

// Applies one object packet's changes, then writes packets for the primitives that survive
// culling: one for the main, alternate or flagged slot, and optionally one for the second slot and
// one for the shadow slot. Packets must arrive in the order they were written, since each builds
// on the tables left by the previous ones. A failed write skips the rest of that primitive but not
// its neighbours.
void RenderPacketProcessor::ConvertObjectPacket(const uint8_t* packet, RenderListSet& views)
{
    const auto* header = reinterpret_cast<const DrawPacketHeader*>(packet);
    // The body is found by offset and not through header->body, so a packet copied elsewhere
    // converts the same way.
    const auto* body = reinterpret_cast<const ObjectPacketBody*>(packet + 16);
    const auto* renderable = Address<Renderable>(header->record);
    if (renderable == nullptr)
        return;
    const uint32_t units = (header->unitsMinusOne & 0xFFFFFF) + 1;
    const uint32_t mainSlot = (header->key >> 24) + slotBase;
    const uint32_t flaggedSlot = ((header->key >> 16) & 0xFF) + slotBase;
    const uint8_t technique = uint8_t(header->key >> 8);
    bool cull = (header->key & 0xFF) != 0;
    const uint32_t alternateSlot = body->alternateSlot < kNoSlot ? body->alternateSlot + slotBase : kNoSlot;

    // Change lists: only what lies inside the packet is read.
    const uint8_t* lists = packet + 32;
    auto apply = [&](const uint8_t* list, uint32_t count, uint32_t* table, uint32_t tableSize)
    {
        // The ids are one byte each, padded to a multiple of four, followed by the pointers: with
        // 5 ids the pointers start at byte 8.
        const auto* pointers = reinterpret_cast<const uint32_t*>(list + ((count + 3) & ~3u));
        for (uint32_t i = 0; i < count; ++i)
            if (list[i] < tableSize)
                table[list[i]] = pointers[i];
    };
    // If the sizes do not fit the packet, both lists are ignored and the object is converted with
    // the values already in the tables.
    if (2u + body->constantUnits + body->samplerUnits <= units &&
        ChangedListUnits(body->constantCount) <= body->constantUnits &&
        ChangedListUnits(body->samplerCount) <= body->samplerUnits)
    {
        apply(lists, body->constantCount, constants, kShaderConstantIds);
        apply(lists + 16 * body->constantUnits, body->samplerCount, samplers, kSamplerIds);
    }

    const auto* world = Address<Matrix44>(constants[kConstantWorld]);
    const auto* viewProjection = Address<Matrix44>(constants[kConstantViewProjection]);
    // A missing world matrix acts as identity, and with no view projection either the boxes are
    // taken as clip-space boxes directly.
    Matrix44 worldViewProj;
    if (world != nullptr && viewProjection != nullptr)
        MultiplyMatrix(worldViewProj, *world, *viewProjection);
    else if (viewProjection != nullptr)
        worldViewProj = *viewProjection;
    else
        IdentityMatrix(worldViewProj);

    // When the bounding cube of the whole object lies inside all planes, no primitive within it
    // can be outside, so the tests per primitive are dropped. One cube test replaces at least
    // three box tests.
    if (cull && renderable->primitiveCount >= 3)
    {
        Matrix44 cube;
        CubeToClipBox(renderable->boundingCube, worldViewProj, cube);
        if (!ClipBoxNotInside(cube))
            cull = false;
    }

    RenderCommandBuffer& commands = views.commands;
    for (uint32_t p = 0; p < renderable->primitiveCount; ++p)
    {
        const RenderPrimitive* primitive = renderable->Primitive(p);
        if (primitive == nullptr || (body->primitiveSkipMask & primitive->skipMask) != 0)
            continue;
        Matrix44 box;
        // Needed even with culling off, because the centre gives the depth for the sort keys and
        // for the shadow distance.
        TransformCompactBox(primitive, worldViewProj, box);
        if (cull && ClipBoxOutside(box))
            continue;
        const Material* material = primitive->material.Get();
        const ShaderPass* pass = PassForTechnique(material, technique);
        if (pass == nullptr)
            continue;
        // The transparent flag wins over the alternate slot, and the alternate slot over the main
        // one unless the pass ignores it.
        const uint32_t slot = (pass->flags & kPassTransparentList) ? flaggedSlot
                              : alternateSlot < kNoSlot && !(pass->flags & kPassIgnoresAlternateSlot)
                                  ? alternateSlot
                                  : mainSlot;
        if (slot >= views.slotCount)
            continue;
        views.MarkUsed(slot);
        const DrawPacketRef ref = WritePassPacket(
            commands, primitive, pass, technique, body->depthSorted ? kPacketKindSorted : kPacketKindNormal,
            body->drawParameter, constants, samplers, kPassPacketFreeUnits);
        if (ref.packet == 0)
            continue;
        const Vector4& centre = box.rows[3];
        // Limiting w to at least 1 keeps centres near or behind the eye from dividing by zero or
        // flipping sign. z = 10 and w = 20 give 0.5; z = 0.1 and w = 0.25 give 0.1, not 0.4.
        const float depth = centre.z / std::max(centre.w, 1.0f);
        const uint32_t hash = MaterialKeyHash(material);
        // In the layered form transparent passes are ordered far to near, so that blending goes
        // over what lies behind; the others go near to far.
        const uint64_t key = body->depthSorted
                                 ? DepthSortedKey(depth, pass->sortWord, hash)
                                 : LayeredKey(depth, pass->layer, (pass->flags & kPassTransparentList) != 0,
                                              pass->sortWord, hash);
        views.buffers[slot].Push(uint32_t(key), uint32_t(key >> 32), ref.packet, ref.size);

        // The second packet reuses the main key, including the main pass's sort word, so both
        // slots order this primitive alike.
        if (body->secondSlot < kNoSlot)
        {
            const ShaderPass* second = PassForTechnique(material, body->secondTechnique);
            const uint32_t secondSlot = body->secondSlot + slotBase;
            if (second != nullptr && secondSlot < views.slotCount)
            {
                views.MarkUsed(secondSlot);
                const DrawPacketRef s =
                    WritePassPacket(commands, primitive, second, body->secondTechnique, kPacketKindNormal,
                                    body->drawParameter, constants, samplers, kPassPacketFreeUnits);
                if (s.packet != 0)
                    views.buffers[secondSlot].Push(uint32_t(key), uint32_t(key >> 32), s.packet, s.size);
            }
        }

        // Reached only by primitives that passed the culling and got a main packet, so a culled
        // primitive writes no shadow packet.
        if (shadowsEnabled && body->shadowSlot <= 254 && !(pass->flags & kPassTransparentList))
        {
            const ShaderPass* shadow = PassForTechnique(material, body->shadowTechnique);
            const uint32_t shadowSlot = body->shadowSlot + slotBase;
            if (shadow == nullptr || shadowSlot >= views.slotCount)
                continue;
            Vector4 extents;
            CompactBoxExtents(reinterpret_cast<const uint8_t*>(primitive->compactBox), extents);
            // The largest half extent of the untransformed box. With shadowDistance 100, a centre
            // at w = 110 and a radius of 15 pass since 95 <= 100; the negated test below also
            // rejects NaN.
            const float radius = std::max(extents.x, std::max(extents.y, extents.z));
            if (!(shadowDistance >= centre.w - radius))
                continue;
            if ((shadow->flags & kPassShadowOptional) && !admitShadowOptional)
                continue;
            views.MarkUsed(shadowSlot);
            const DrawPacketRef s =
                WritePassPacket(commands, primitive, shadow, body->shadowTechnique, kPacketKindSorted,
                                body->drawParameter, constants, samplers, kPassPacketFreeUnits);
            if (s.packet != 0)
            {
                const uint64_t shadowKey = ShadowKey(depth, shadow->sortWord, hash);
                views.buffers[shadowSlot].Push(uint32_t(shadowKey), uint32_t(shadowKey >> 32), s.packet,
                                               s.size);
            }
        }
    }
}

// Converts entries from first on, count of them or, for a negative count, all that remain. The
// entries go through one processor in list order, as the carried-over tables require.
void RenderPacketProcessor::ConvertObjectList(const RenderPacketBuffer& list, uint32_t first, int32_t count,
                                              RenderListSet& views)
{
    const uint32_t total = list.entryCount;
    // The sum is made in 64 bits, so a large first plus count cannot wrap round to a small end.
    const uint32_t end =
        count < 0 ? total : uint32_t(std::min<uint64_t>(total, uint64_t(first) + uint32_t(count)));
    uint32_t half = 0;
    WalkList(list, first, end,
             [&](const RenderPacketEntry& entry)
             {
                 const uint8_t* packet = Address<uint8_t>(entry.packet);
                 if (packet == nullptr)
                     return;
                 // The top byte of the size word is the packet kind and must be masked off before
                 // the size is used for a copy.
                 const uint32_t bytes =
                     ((reinterpret_cast<const DrawPacketHeader*>(packet)->unitsMinusOne & 0xFFFFFF) + 1) * 16;
                 if (scratch != nullptr && bytes <= kScratchHalfBytes)
                 {
                     // Converted from local memory; a packet larger than a half is read where it lies.
                     uint8_t* copy = scratch + half * kScratchHalfBytes;
                     std::memcpy(copy, packet, bytes);
                     // The two halves take turns, so a copy stays intact until the packet after
                     // next.
                     half ^= 1;
                     packet = copy;
                 }
                 ConvertObjectPacket(packet, views);
             });
}

// ---- execution ----------------------------------------------------------------------------------

namespace
{
// The last uploaded address is kept per id and side in the constant registry, not in the
// processor, so it outlives a single Draw call.
struct UploadCache
{
    static uint32_t& Last(uint8_t id, uint32_t side)
    {
        ShaderConstantEntryInfo& e = GetShaderConstantRegistry().Entry(id);
        return side == 0 ? e.vertexUpload : e.pixelUpload;
    }
};

// The descriptor holds the first register in its low byte and the register count in its top byte:
// 0x04000010 means 4 registers from 16. A register is four floats, hence the 16 bytes per register
// in UploadConstant's comparison.
void UploadRegisters(uint32_t side, uint32_t descriptor, const float* value)
{
    platform::GraphicsDevice* device = GetGraphicsDevice();
    const uint32_t first = descriptor & 0xFF;
    const uint32_t count = descriptor >> 24;
    if (device == nullptr || value == nullptr || count == 0)
        return;
    if (side == 0)
        device->SetVertexShaderConstantF(first, value, count);
    else
        device->SetPixelShaderConstantF(first, value, count);
}

// The cached form skips an upload of the address last uploaded for the id, or of values equal to
// it register by register; it records the address either way.
void UploadConstant(uint32_t side, uint8_t id, uint32_t descriptor, uint32_t address, bool force)
{
    if (address == 0 || id >= kShaderConstantIds)
        return;
    uint32_t& last = UploadCache::Last(id, side);
    const uint32_t count = descriptor >> 24;
    // The previous values are read again through their old address, so that memory has to stay
    // readable while it is remembered. An equal address is taken as equal values without looking,
    // so values must not be rewritten in place between draws.
    const bool same =
        last == address || (last != 0 && std::memcmp(Address<uint8_t>(last), Address<uint8_t>(address),
                                                     size_t(count) * 16) == 0);
    if (force || !same)
        UploadRegisters(side, descriptor, Address<float>(address));
    last = address;
}

// Group 2 (per-draw) or 3 (per-material) constants of one side from the body.
void UploadBodyGroup(const ShaderPass* pass, uint32_t side, uint32_t group, const uint32_t* pointers,
                     bool force)
{
    const uint8_t* ids = PassIds(pass, side);
    const uint32_t* registers = Address<uint32_t>(pass->registers[side]);
    if (ids == nullptr || registers == nullptr)
        return;
    // The group argument counts from zero, so 1 selects the per-draw and 2 the per-material group.
    // The register array also holds group 0 in front, while the id array does not: lengths of 3, 2
    // and 4 put group 2 at id 2 but at register entry 5.
    const uint8_t* lengths = pass->groupLengths + 3 * side;
    const uint32_t idStart = group == 1 ? 0 : lengths[1];
    const uint32_t registerStart = group == 1 ? lengths[0] : lengths[0] + lengths[1];
    // A packet without a body passes null pointers; each address is then 0 and nothing is
    // uploaded.
    for (uint32_t i = 0; i < pass->groupCounts[3 * side + group]; ++i)
        UploadConstant(side, ids[idStart + i], registers[registerStart + i],
                       pointers != nullptr ? pointers[i] : 0, force);
}

// The material's own constants: by name hash in the material's list (same position first), else in
// the shader's default block of that side.
void UploadMaterialConstants(const Material* material, const Shader* shader, const ShaderPass* pass,
                             uint32_t side)
{
    const uint8_t* entries = Address<uint8_t>(pass->entries[side]);
    const uint32_t* registers = Address<uint32_t>(pass->registers[side]);
    if (entries == nullptr || registers == nullptr)
        return;
    // Lists 0 and 1 run in parallel: a name hash and, at the same index, the address of its value.
    const uint32_t* hashes =
        material->constantCount != 0 ? Address<uint32_t>(material->constantLists[0]) : nullptr;
    const uint32_t* values =
        material->constantCount != 0 ? Address<uint32_t>(material->constantLists[1]) : nullptr;
    const ShaderConstantBlock& defaults = shader->constantBlocks[side];
    for (uint32_t i = 0; i < pass->groupCounts[3 * side]; ++i)
    {
        const char* name = ShaderNameAt(shader, entries[i]);
        if (name == nullptr)
            continue;
        const uint32_t hash = StringCrc32(name);
        uint32_t value = 0;
        if (hashes != nullptr && values != nullptr)
        {
            // When the material lists its constants in the pass's order this one comparison is
            // enough; the search over the list is the fallback.
            if (i < material->constantCount && hashes[i] == hash)
                value = values[i];
            else
                for (uint32_t j = 0; j < material->constantCount && value == 0; ++j)
                    if (hashes[j] == hash)
                        value = values[j];
        }
        if (value == 0 && defaults.count != 0 && defaults.lists[0] != 0 && defaults.array != 0)
            for (uint32_t j = 0; j < defaults.count && value == 0; ++j)
                if (Address<uint32_t>(defaults.lists[0])[j] == hash)
                    value = Address<uint32_t>(defaults.array)[j];
        // A name found in neither place leaves the registers as they are. These uploads bypass the
        // cache, so ApplyPass calls this function only for a new material or a newly bound shader.
        if (value != 0)
            UploadRegisters(side, registers[i], Address<float>(value));
    }
}

// A group of {texture, sampler state} slots bound to the stages of one of the shader's sampler
// blocks.
void BindSamplerGroup(const ShaderSamplerBlock& block, const ShaderPass* pass, const uint32_t* pointers,
                      uint32_t count)
{
    const uint8_t* stages = Address<uint8_t>(block.lists[0]);
    if (stages == nullptr || pointers == nullptr)
        return;
    // Bounded by the block's count as well, since the stages array belongs to the block and the
    // pointers to the pass.
    for (uint32_t i = 0; i < count && i < block.count; ++i)
    {
        const uint32_t* slot = Address<uint32_t>(pointers[i]);
        if (slot == nullptr)
            continue;
        // The mask covers 16 stages and stage & 15 picks the bit, so stage 17 tests bit 1.
        const uint8_t stage = stages[i];
        SetTextureAndSampler(Address<SamplerState>(slot[1]), Address<KoRaster>(slot[0]), stage,
                             uint8_t(((1u << (stage & 15)) & pass->stageFlagMask) != 0));
    }
}

// Matches the pass's texture ids with the material's keys, trying the same position before
// searching. Only the low 16 bits of a key are compared, so anything above them does not affect
// the match.
void BindMaterialTextures(const Material* material, const ShaderPass* pass)
{
    const uint8_t* ids = Address<uint8_t>(pass->samplerIds);
    const uint8_t* stages = Address<uint8_t>(pass->textureStages);
    if (ids == nullptr || stages == nullptr || material->textureCount == 0)
        return;
    const uint32_t* keys = Address<uint32_t>(material->textureLists[0]);
    const uint32_t* rasters = Address<uint32_t>(material->textureLists[1]);
    const uint32_t* samplers = Address<uint32_t>(material->textureLists[2]);
    if (keys == nullptr || rasters == nullptr || samplers == nullptr)
        return;
    for (uint32_t i = 0; i < pass->textureCount; ++i)
    {
        const uint16_t key = ids[pass->textureStart + i];
        int32_t found = -1;
        if (i < material->textureCount && uint16_t(keys[i]) == key)
            found = int32_t(i);
        for (uint32_t j = 0; j < material->textureCount && found < 0; ++j)
            if (uint16_t(keys[j]) == key)
                found = int32_t(j);
        if (found < 0)
            continue; // the stage keeps what it has
        const uint8_t stage = stages[i];
        SetTextureAndSampler(Address<SamplerState>(samplers[found]), Address<KoRaster>(rasters[found]), stage,
                             uint8_t(((1u << (stage & 15)) & pass->stageFlagMask) != 0));
    }
}
} // namespace

// Brings the device to the state one draw needs. State that depends on material and pass is set
// only when either changed; the per-draw constants and samplers are applied for each packet. The
// body may be null when the pass takes no pointers.
void RenderPacketProcessor::ApplyPass(const Material* material, const Shader* shader, const ShaderPass* pass,
                                      uint8_t passIndex, const uint32_t* body)
{
    const uint32_t vertexDraw = pass->groupCounts[1];
    const uint32_t pixelDraw = pass->groupCounts[4];
    const uint32_t vertexMaterial = pass->groupCounts[2];
    const uint32_t pixelMaterial = pass->groupCounts[5];
    // The slices follow FillBody's order. With counts 2, 1, 3 and 0 and one draw sampler they
    // start at 0, 2, 3, 6, 6 and 7.
    const uint32_t* pVertexDraw = body;
    const uint32_t* pPixelDraw = body != nullptr ? body + vertexDraw : nullptr;
    const uint32_t* pVertexMaterial = body != nullptr ? body + vertexDraw + pixelDraw : nullptr;
    const uint32_t* pPixelMaterial = body != nullptr ? pVertexMaterial + vertexMaterial : nullptr;
    const uint32_t* pDrawSamplers = body != nullptr ? pPixelMaterial + pixelMaterial : nullptr;
    const uint32_t* pMaterialSamplers = body != nullptr ? pDrawSamplers + pass->drawSamplerCount : nullptr;

    // A scratch slot refilled by another material keeps its address: compare the sources.
    const Material* source = SourceOf(material);
    bool vertexBound = false, pixelBound = false;
    if (source != lastMaterial || int32_t(passIndex) != lastPass)
    {
        const bool materialChanged = source != lastMaterial;
        if (const MaterialState* state = pass->materialState.Get())
        {
            if (state->blend)
                ApplyBlendStateById(state->blend.Get(), state->ids[0]);
            if (state->depthStencil)
                ApplyDepthStencilStateById(state->depthStencil.Get(), state->ids[1]);
            if (state->rasterizer)
                ApplyRasterizerStateById(state->rasterizer.Get(), state->ids[2]);
        }
        // The vertex program goes first because its result decides the uploads: a newly bound
        // program forces its constants through the cache. The pixel side follows the same pattern
        // below.
        if (const VertexProgramState* programs = pass->vertexProgramState.Get())
        {
            vertexBound = SetVertexShaderCached(programs->vertexProgram.Get());
            SetVertexDescriptorCached(programs->descriptor.Get());
        }
        if (materialChanged || vertexBound)
            UploadMaterialConstants(material, shader, pass, 0);
        // The per-material values are uploaded whenever the material or the pass changes (the
        // cached upload drops repeats), so a new material never draws with the last one's values.
        UploadBodyGroup(pass, 0, 2, pVertexMaterial, vertexBound);
        pixelBound = SetPixelShaderCached(pass->pixelProgram.Get());
        UploadBodyGroup(pass, 1, 2, pPixelMaterial, pixelBound);
        if (materialChanged || pixelBound)
            UploadMaterialConstants(material, shader, pass, 1);
        BindMaterialTextures(material, pass);
        BindSamplerGroup(shader->samplerBlocks[2], pass, pMaterialSamplers, pass->materialSamplerCount);
        // Stores the source record, not the scratch copy, to match the comparison above.
        lastMaterial = source;
        lastPass = passIndex;
    }
    // Runs for each packet, even with material and pass unchanged, because these values belong to
    // the single draw. The cache still drops repeats unless the shader was bound just now.
    UploadBodyGroup(pass, 0, 1, pVertexDraw, vertexBound);
    UploadBodyGroup(pass, 1, 1, pPixelDraw, pixelBound);
    BindSamplerGroup(shader->samplerBlocks[1], pass, pDrawSamplers, pass->drawSamplerCount);
}

// Binds index buffer and vertex streams unless this primitive was the last one bound. The test
// compares addresses, so callers must pass the source record: a scratch copy sits at one fixed
// address and would look bound for each primitive.
void BindPrimitiveGeometry(const RenderPrimitive* primitive)
{
    GraphicsStateCache& cache = GetGraphicsStateCache();
    if (primitive == cache.currentGeometry)
        return;
    // Flag 2 marks primitives drawn without indices, so the index buffer already bound stays.
    if (!(primitive->flags & 2) && primitive->indexBuffer)
        BindIndexBuffer(primitive->indexBuffer.Get());
    SetStreamSourceDeferred(primitive->streams[0].Get(), 0, 0);
    if (primitive->streamCount == 2)
    {
        // The second stream's address is read as the 32-bit word directly after streams[0].
        const auto* words = reinterpret_cast<const uint32_t*>(&primitive->streams[0]);
        SetStreamSourceDeferred(reinterpret_cast<VertexBuffer*>(uintptr_t(words[1])), 1, 0);
    }
    cache.currentGeometry = primitive;
}

namespace
{
// Picks the draw call: instanced passes go to DrawReplicated first, whatever the other settings,
// then primitives with flag 2 are drawn without indices, and the rest use the index buffer.
// indexedOnly sends flag 2 primitives down the indexed path too.
int32_t DrawPrimitiveRecord(const RenderPrimitive* primitive, const ShaderPass* pass, uint32_t drawParameter,
                            bool indexedOnly)
{
    if (pass->flags & kPassInstanced)
        return DrawReplicated(const_cast<RenderPrimitive*>(primitive), drawParameter, primitive->copyCount);
    if (!indexedOnly && (primitive->flags & 2))
    {
        // The streams were only recorded by BindPrimitiveGeometry, so they have to be flushed
        // before the device is called directly.
        FlushStreamSources(0, 0);
        platform::GraphicsDevice* device = GetGraphicsDevice();
        return device != nullptr
                   ? device->DrawPrimitive(primitive->primitiveType, uint32_t(primitive->baseVertex),
                                           primitive->startIndex)
                   : kDeviceInvalidCall;
    }
    return DrawIndexedRange(primitive->primitiveType, primitive->baseVertex, primitive->minVertexIndex,
                            primitive->vertexCount, primitive->startIndex, primitive->primitiveCount);
}
} // namespace

namespace
{
// This is the same memory ConvertObjectList copies packets into. Converting overwrites the caches,
// so it must not happen in the middle of a Draw on the same processor.
RenderDrawScratch* DrawScratchOf(uint8_t* scratch)
{
    return reinterpret_cast<RenderDrawScratch*>(scratch);
}

// The material's cache slot, refilled when it held another record; its shader comes from the
// shader cache the same way (a shader too large for a slot is read where it lies).
const Material* CachedMaterial(RenderDrawScratch& caches, const Material* material)
{
    // The slot follows from the source address alone, so two materials that map to the same slot
    // evict each other.
    MaterialScratch& slot = caches.materials[MaterialCacheSlot(uint32_t(uintptr_t(material)))];
    if (slot.source == material)
        return &slot.copy;
    CopyMaterialToScratch(&slot, material);
    const Shader* shader = slot.shader;
    if (shader != nullptr)
    {
        const uint32_t index = ShaderCacheSlot(uint32_t(uintptr_t(shader)));
        Shader* copy = reinterpret_cast<Shader*>(caches.shaders[index]);
        if (caches.shaderSources[index] != shader)
        {
            // Cleared before copying, so a copy that fails leaves the slot marked empty and not as
            // holding the old shader.
            caches.shaderSources[index] = nullptr;
            copy = CopyShaderToScratch(caches.shaders[index], RenderDrawScratch::kShaderBytes, shader);
            if (copy != nullptr)
                caches.shaderSources[index] = shader;
        }
        // Points the copied material at the local shader, or at the original when that did not
        // fit; the source material is not modified.
        slot.copy.shader.SetRaw(uint32_t(uintptr_t(copy != nullptr ? copy : shader)));
    }
    return &slot.copy;
}
} // namespace

// Maps a scratch copy back to the record it was made from, by comparing addresses with the cache
// slots. A material that is not a copy is returned unchanged.
const Material* RenderPacketProcessor::SourceOf(const Material* material) const
{
    if (scratch == nullptr || material == nullptr)
        return material;
    const RenderDrawScratch* caches = DrawScratchOf(scratch);
    for (const MaterialScratch& slot : caches->materials)
        if (material == &slot.copy)
            return slot.source;
    return material;
}

// Draws one pass packet: finds the pass again from the packet's technique, applies it with the
// packet's body and issues the draw. An entry with no header, material or pass is skipped
// silently.
void RenderPacketProcessor::DrawEntry(const RenderPacketEntry& entry, bool indexedOnly)
{
    const auto* header = Address<DrawPacketHeader>(entry.packet);
    if (header == nullptr)
        return;
    const auto* primitive = Address<RenderPrimitive>(header->record);
    const Material* material = primitive != nullptr ? primitive->material.Get() : nullptr;
    const RenderPrimitive* drawn = primitive;
    if (scratch != nullptr && material != nullptr)
    {
        // Drawn from local copies; the geometry-bound test and the instance batcher keep the
        // source primitive, the last-material test the source material.
        RenderDrawScratch& caches = *DrawScratchOf(scratch);
        material = CachedMaterial(caches, material);
        // The record's size depends on its stream count, so the copy takes in the stream addresses
        // at its end.
        const uint32_t bytes = RenderPrimitive::Size(primitive->streamCount);
        std::memcpy(caches.primitive, primitive, bytes);
        drawn = reinterpret_cast<const RenderPrimitive*>(caches.primitive);
    }
    uint8_t passIndex = 0;
    const ShaderPass* pass = PassForTechnique(material, header->key & 0xFF, &passIndex);
    if (pass == nullptr)
        return;
    ApplyPass(material, material->shader.Get(), pass, passIndex, Address<uint32_t>(header->body));
    BindPrimitiveGeometry(primitive);
    // The instance path gets the source record, as DrawReplicated is handed a non-const pointer
    // and the copy is overwritten by the next entry.
    if (pass->flags & kPassInstanced)
        drawn = primitive;
    DrawPrimitiveRecord(drawn, pass, (header->key >> 8) & 0xFF, indexedOnly);
}

// Draws up to count entries and returns the index to go on from, or -1 at the end of the list.
// With 100 entries, a call for 64 from 0 returns 64 and a call for 64 from there returns -1.
int32_t RenderPacketProcessor::Draw(const RenderPacketBuffer& list, uint32_t first, uint32_t count,
                                    bool indexedOnly)
{
    // Forgets the last material and pass so the first entry sets its full state; -1 equals no pass
    // index. The device may have been used for something else in between.
    lastMaterial = nullptr;
    lastPass = -1;
    if (scratch != nullptr)
    {
        RenderDrawScratch& caches = *DrawScratchOf(scratch);
        // Conversion shares the scratch memory and source records may have changed, so no cached
        // copy is carried over from an earlier call.
        for (MaterialScratch& slot : caches.materials)
            slot.source = nullptr;
        for (const Shader*& source : caches.shaderSources)
            source = nullptr;
    }
    ResetTextureStages();
    const uint32_t total = list.entryCount;
    if (first >= total)
        return -1;
    const uint32_t end = uint32_t(std::min<uint64_t>(total, uint64_t(first) + count));
    WalkList(list, first, end, [&](const RenderPacketEntry& entry) { DrawEntry(entry, indexedOnly); });
    return end < total ? int32_t(end) : -1;
}

int32_t RenderPacketProcessor::DrawList(const RenderPacketBuffer& list, uint32_t first, uint32_t count)
{
    return Draw(list, first, count, false);
}

int32_t RenderPacketProcessor::DrawListIndexed(const RenderPacketBuffer& list, uint32_t first, uint32_t count)
{
    return Draw(list, first, count, true);
}

// Draws a primitive at once from the processor's current tables, without a list. It still writes a
// pass packet, because ApplyPass reads its pointers from a packet body, so the command buffer
// needs room for one.
int32_t RenderPacketProcessor::DrawPrimitiveImmediately(const RenderPrimitive* primitive, uint8_t technique,
                                                        RenderCommandBuffer& commands)
{
    uint8_t passIndex = 0;
    const Material* material = primitive != nullptr ? primitive->material.Get() : nullptr;
    const ShaderPass* pass = PassForTechnique(material, technique, &passIndex);
    if (pass == nullptr)
        return kDeviceInvalidCall;
    const DrawPacketRef ref = WritePassPacket(commands, primitive, pass, technique, kPacketKindNormal, 0,
                                              constants, samplers, kPassPacketFreeUnits);
    if (ref.packet == 0)
        return kDeviceInvalidCall;
    const auto* header = Address<DrawPacketHeader>(ref.packet);
    // Compares with the material and pass left by the previous draw, since nothing is reset here;
    // state set on the device by other code in between would go unnoticed.
    ApplyPass(material, material->shader.Get(), pass, passIndex, Address<uint32_t>(header->body));
    BindPrimitiveGeometry(primitive);
    if (primitive->flags & 2)
    {
        FlushStreamSources(0, 0);
        platform::GraphicsDevice* device = GetGraphicsDevice();
        return device != nullptr
                   ? device->DrawPrimitive(primitive->primitiveType, uint32_t(primitive->baseVertex),
                                           primitive->startIndex)
                   : kDeviceInvalidCall;
    }
    return DrawIndexedRange(primitive->primitiveType, primitive->baseVertex, primitive->minVertexIndex,
                            primitive->vertexCount, primitive->startIndex, primitive->primitiveCount);
}
