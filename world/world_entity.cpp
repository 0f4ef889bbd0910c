/*
 * Runs one world entity's record: its components, transform, keyed vectors and render ids.
 * Components sit packed at the front of an array, and bit i of activeComponents says whether slot
 * i runs, so every removal must move the array and the bits together. Controllers are started and
 * stopped through ActivateComponent and DeactivateComponent, UpdateComponents steps the active
 * ones, and triggers and contacts can start more. The last methods hand the entity's state to
 * drawing, as a render list instance and as shader constants. Full tables and unknown keys are
 * ignored or reported by the return value.
 */
#include "world/world_entity.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "effects/render_interface_lists.h"
#include "render/packets/shader_constant_registry.h"
#include "world/world_maths.h"

// Steps the active components in slot order and returns true when at least one reported a change.
// The mask is read again for each slot, so a component switched off by an earlier one's Update is
// skipped in the same step.
bool WorldEntity::UpdateComponents(WorldEntity& entity, float stepSeconds)
{
    if (entity.activeComponents == 0 || entity.componentCount == 0)
        return false;
    const uint32_t count = entity.componentCount < kMaxComponents ? entity.componentCount : kMaxComponents;
    bool changed = false;
    for (uint32_t i = 0; i < count; ++i)
    {
        if (((entity.activeComponents >> i) & 1u) == 0 || entity.components[i] == nullptr)
            continue;
        // Update stands on the left of the || so that it still runs once changed is true; the
        // other way round, the first change would keep later components from being stepped.
        changed = entity.components[i]->Update(stepSeconds) || changed;
    }
    return changed;
}

// Gives the entity's transform with its origin moved by the model offset, which is in the entity's
// own axes; without an offset it is a plain copy. The basis rows stay as they are. With identity
// axes, an origin of (10, 0, 0) and an offset of (0, 2, 0), the result's origin is (10, 2, 0).
void WorldEntity::GetTransformWithModelOffset(KoMathVPU::Matrix44& out, const WorldEntity& entity)
{
    out = entity.transform;
    if (entity.modelOffset == nullptr)
        return;
    const KoMathVPU::Vector4& o = *entity.modelOffset;
    const KoMathVPU::Vector4* r = entity.transform.rows;
    out.rows[3].x = r[0].x * o.x + r[1].x * o.y + r[2].x * o.z + r[3].x;
    out.rows[3].y = r[0].y * o.x + r[1].y * o.y + r[2].y * o.z + r[3].y;
    out.rows[3].z = r[0].z * o.x + r[1].z * o.y + r[2].z * o.z + r[3].z;
    out.rows[3].w = r[0].w * o.x + r[1].w * o.y + r[2].w * o.z + r[3].w;
}

// Refreshes object.count from the chosen resource and returns a pointer to that field, so the
// result lives only as long as the object. No data, or a zero address, gives a count of 0.
uint32_t* VehicleJobResource::SelectCount(VehicleJobResource& object)
{
    const uint32_t* source = nullptr;
    if (object.useSecond != 0)
    {
        source = reinterpret_cast<const uint32_t*>(object.second.GetData());
    }
    else if (const uint8_t* data = object.first.GetData(); data != nullptr)
    {
        // The first resource holds a 32-bit address of the block at its start, while the second
        // resource's data is the block itself; hence the extra step here.
        uint32_t address = 0;
        std::memcpy(&address, data, sizeof address);
        source = reinterpret_cast<const uint32_t*>(uintptr_t(address));
    }
    // The count is the block's third word, at byte 8.
    object.count = source != nullptr ? source[2] : 0;
    return &object.count;
}

// --- Record -------------------------------------------------------------------------------------

void WorldEntity::Initialise(uint32_t entityId)
{
    *this = WorldEntity{};
    id = entityId;
    kind = kKind;
}

// Returns the record to its initial state under the same id. Component pointers are only cleared
// here, not given back to a heap, so their owner must release them first.
void WorldEntity::Release()
{
    // Children go before the reset, which would wipe the list needed to find them. Sets are taken
    // from the end, and the loop relies on each DetachChildren call lowering attachmentSetCount.
    while (attachmentSetCount > 0)
        DetachChildren(attachmentSets[attachmentSetCount - 1]->controller);
    Initialise(id);
}

// World-space sphere with the centre in xyz and the radius in w. The longest axis scales the
// radius so that uneven scaling stays covered: axis lengths 1, 2 and 1 with a radius of 3 give 6.
KoMathVPU::Vector4 WorldEntity::GetBoundingSphere() const
{
    auto length = [](const KoMathVPU::Vector4& r) { return std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z); };
    const float axis =
        std::max({length(transform.rows[0]), length(transform.rows[1]), length(transform.rows[2])});
    const KoMathVPU::Vector4& p = transform.rows[3];
    return KoMathVPU::Vector4{p.x, p.y, p.z, axis * radius};
}

// --- Components ---------------------------------------------------------------------------------

bool WorldEntity::AddComponent(EntityController* component)
{
    // A component added here starts inactive, because the bits at and above componentCount are
    // kept clear.
    if (component == nullptr || componentCount >= kMaxComponents)
        return false;
    components[componentCount++] = component;
    return true;
}

int32_t WorldEntity::FindComponent(const EntityController* component) const
{
    for (uint32_t i = 0; i < componentCount && i < kMaxComponents; ++i)
        if (components[i] == component)
            return int32_t(i);
    return -1;
}

EntityController* WorldEntity::FindComponentByType(uint32_t typeWord) const
{
    for (uint32_t i = 0; i < componentCount && i < kMaxComponents; ++i)
        if (components[i] != nullptr && components[i]->typeId == typeWord)
            return components[i];
    return nullptr;
}

// Takes the component out of the list and closes the gap, keeping the order of the rest. It
// neither stops nor frees the component; a caller that needs Stop must deactivate it first, while
// its index is still valid.
void WorldEntity::RemoveComponentAt(uint32_t index)
{
    if (index >= componentCount || index >= kMaxComponents)
        return;
    for (uint32_t i = index + 1; i < componentCount; ++i)
        components[i - 1] = components[i];
    components[--componentCount] = nullptr;
    // The bits above the removed one follow their components down.
    const uint64_t below = activeComponents & ((uint64_t(1) << index) - 1);
    // Example: removing index 1 from mask 1011 gives below = 0001 and above = 0100, so the mask
    // becomes 0101 and the component that was in slot 3 is still active in slot 2.
    const uint64_t above = (activeComponents >> (index + 1)) << index;
    activeComponents = below | above;
}

// Start is called only on the change from inactive to active, so activating a running component
// does nothing. The bit is set after Start returns.
void WorldEntity::ActivateComponent(uint32_t index)
{
    if (index >= componentCount || index >= kMaxComponents || components[index] == nullptr)
        return;
    const uint64_t bit = uint64_t(1) << index;
    if ((activeComponents & bit) == 0)
        components[index]->Start();
    activeComponents |= bit;
}

// The counterpart of ActivateComponent: Stop is called only for a component that was active, and
// the bit is cleared after it returns.
void WorldEntity::DeactivateComponent(uint32_t index)
{
    if (index >= componentCount || index >= kMaxComponents || components[index] == nullptr)
        return;
    const uint64_t bit = uint64_t(1) << index;
    if ((activeComponents & bit) != 0)
        components[index]->Stop();
    activeComponents &= ~bit;
}

void WorldEntity::ActivateAll()
{
    for (uint32_t i = 0; i < componentCount && i < kMaxComponents; ++i)
        ActivateComponent(i);
}

void WorldEntity::DeactivateAll()
{
    for (uint32_t i = 0; i < componentCount && i < kMaxComponents; ++i)
        DeactivateComponent(i);
}

// Acts on every component of the type, unlike FindComponentByType, which stops at the first.
void WorldEntity::ActivateByType(uint32_t typeWord)
{
    for (uint32_t i = 0; i < componentCount && i < kMaxComponents; ++i)
        if (components[i] != nullptr && components[i]->typeId == typeWord)
            ActivateComponent(i);
}

void WorldEntity::DeactivateByType(uint32_t typeWord)
{
    for (uint32_t i = 0; i < componentCount && i < kMaxComponents; ++i)
        if (components[i] != nullptr && components[i]->typeId == typeWord)
            DeactivateComponent(i);
}

void WorldEntity::ActivateByName(uint32_t typeWord)
{
    if (EntityController* c = FindComponentByType(typeWord); c != nullptr)
        ActivateByType(uint32_t(FindComponent(c)));
}

void WorldEntity::DeactivateByName(uint32_t typeWord)
{
    if (EntityController* c = FindComponentByType(typeWord); c != nullptr)
        DeactivateByType(uint32_t(FindComponent(c)));
}

// All components get OnTrigger before the first one is started, so the second pass sees startFlag
// as it stands after every trigger.
void WorldEntity::RefreshComponents()
{
    const uint32_t count = std::min(componentCount, kMaxComponents);
    for (uint32_t i = 0; i < count; ++i)
        if (components[i] != nullptr)
            components[i]->OnTrigger();
    for (uint32_t i = 0; i < count; ++i)
        if (components[i] != nullptr && components[i]->startFlag != 0)
            ActivateComponent(i);
}

void WorldEntity::OnContact(const KoMathVPU::Vector4& pointA, const KoMathVPU::Vector4& pointB,
                            const KoMathVPU::Vector4& normal, const KoMathVPU::Vector4& relativeVelocity,
                            uint32_t otherSide)
{
    // The controllers take the entity's own point and one contact vector: the closing speed
    // (kept in the w of the relative velocity) as the impact strength, then the normal.
    const KoMathVPU::Vector4 contact = {relativeVelocity.w, normal.x, normal.y, normal.z};
    (void)pointB;
    // As in RefreshComponents, every component, active or not, hears of the contact before those
    // with startOnContact are started. Only the low 16 bits of otherSide are passed on.
    const uint32_t count = std::min(componentCount, kMaxComponents);
    for (uint32_t i = 0; i < count; ++i)
        if (components[i] != nullptr)
            components[i]->OnContact(&pointA, 0, 0, &contact, uint16_t(otherSide));
    for (uint32_t i = 0; i < count; ++i)
        if (components[i] != nullptr && components[i]->startOnContact != 0)
            ActivateComponent(i);
}

// --- Keyed vectors and render ids ---------------------------------------------------------------

void WorldEntity::SetTransform(const KoMathVPU::Matrix44& m)
{
    // Only xyz of each row is copied; the w values already in the entity's transform are kept.
    for (uint32_t r = 0; r < 4; ++r)
    {
        transform.rows[r].x = m.rows[r].x;
        transform.rows[r].y = m.rows[r].y;
        transform.rows[r].z = m.rows[r].z;
    }
}

// A missing key reads as all zeros, which a caller cannot tell from a stored zero vector.
KoMathVPU::Vector4 WorldEntity::GetKeyedVector(uint8_t vectorKey) const
{
    for (uint32_t i = 0; i < keyedVectorCount && i < kMaxKeyedVectors; ++i)
        if (vectorKeys[i] == vectorKey)
            return keyedVectors[i];
    return KoMathVPU::Vector4{0.0f, 0.0f, 0.0f, 0.0f};
}

// Overwrites the value when the key is present, so a key has one entry at most. A new key is
// dropped silently when the table is full, though known keys can still be updated.
void WorldEntity::SetKeyedVector(uint8_t vectorKey, const KoMathVPU::Vector4& value)
{
    for (uint32_t i = 0; i < keyedVectorCount && i < kMaxKeyedVectors; ++i)
        if (vectorKeys[i] == vectorKey)
        {
            keyedVectors[i] = value;
            return;
        }
    if (keyedVectorCount >= kMaxKeyedVectors)
        return;
    vectorKeys[keyedVectorCount] = vectorKey;
    keyedVectors[keyedVectorCount++] = value;
}

int32_t WorldEntity::FindRenderId(uint32_t renderId) const
{
    for (uint32_t i = 0; i < renderIdCount && i < kMaxRenderIds; ++i)
        if (renderIds[i] == renderId)
            return int32_t(i);
    return -1;
}

// Duplicates are not filtered, and an id that finds the table full is dropped.
void WorldEntity::AddRenderId(uint32_t renderId)
{
    if (renderIdCount < kMaxRenderIds)
        renderIds[renderIdCount++] = renderId;
}

// Removes the first match only and keeps the order of the others; an id added twice needs two
// removals.
void WorldEntity::RemoveRenderId(uint32_t renderId)
{
    const int32_t at = FindRenderId(renderId);
    if (at < 0)
        return;
    for (uint32_t i = uint32_t(at) + 1; i < renderIdCount; ++i)
        renderIds[i - 1] = renderIds[i];
    --renderIdCount;
}

void WorldEntity::AddToRenderList(RenderList& list) const
{
    const uint32_t count = renderIdCount < kMaxRenderIds ? renderIdCount : kMaxRenderIds;
    if (count == 0)
        return;
    // The instance carries only the low 16 bits of the entity id: 0x00012345 goes in as 0x2345.
    list.AddInstance(transform.rows, renderIds, count, uint16_t(id & 0xFFFFu));
}

// --- Shader constants ---------------------------------------------------------------------------

void WorldEntity::WriteKeyedVectors(ShaderConstantSet& set) const
{
    // The vector's key doubles as the shader constant's id. A constant that cannot be reserved is
    // skipped and the rest are still written.
    for (uint32_t i = 0; i < keyedVectorCount && i < kMaxKeyedVectors; ++i)
        if (uint8_t* slot = set.Reserve(vectorKeys[i]); slot != nullptr)
            std::memcpy(slot, &keyedVectors[i], sizeof keyedVectors[i]);
}

// The first component of the constant kind decides the result: if it has no output or the
// reservation fails, later ones are not tried.
void WorldEntity::WriteComponentConstant(ShaderConstantSet& set) const
{
    for (uint32_t i = 0; i < componentCount && i < kMaxComponents; ++i)
    {
        const EntityController* c = components[i];
        if (c == nullptr || c->outputKind != kConstantComponentKind)
            continue;
        if (c->output == nullptr)
            return;
        uint8_t* slot = set.Reserve(kComponentConstant);
        if (slot == nullptr)
            return;
        // A reservation unit is 16 bytes. The copy is cut to the smaller of the two sizes: 4 units
        // give 64 bytes of room, so an output of 96 bytes is copied as 8 quadwords.
        const uint32_t room = GetShaderConstantRegistry().ReservationUnits(kComponentConstant) * 16;
        const uint32_t bytes = room < c->outputBytes ? room : c->outputBytes;
        CopyQwords(reinterpret_cast<uint64_t*>(slot), static_cast<const uint64_t*>(c->output), bytes / 8);
        return;
    }
}
