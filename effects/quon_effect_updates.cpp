// The per-frame turn of the simulation's inputs into effect instances: wheel contacts into
// surface effects, emitter records into emitter instances.
#include <cstring>

#include "effects/quon_context.h"

using namespace QuonRuntime;
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
// Compared with the low identity word of an effect's resource. While a running kEmitterTransform
// instance has either one, UpdateEmitters sets effectFlag.
constexpr uint32_t kFlaggedEffectA = 0x7700d;
constexpr uint32_t kFlaggedEffectB = 0x7701e;

// Record slot order, after IsEmitting.
enum MovingSlots : uint32_t
{
    kIsEmitting = 0,
    kTransform = 1,
    kVelocity = 2,
    kIntensity = 3,
    kVehicleParams = 4,
};
// An index means different things for different kinds: 1 is the transform of a moving emitter, the
// contact of a wheel and the parameters of a cone. Index 0 is IsEmitting for all of them.
enum WheelSlots : uint32_t
{
    kWheelContact = 1,
    kWheelVelocity = 2,
    kWheelTransform = 3,
    kWheelVehicleParams = 4,
};
constexpr uint32_t kConeParams = 1;
// Surface records keep a single reference and never pass through FindSlots, so index 0 does not
// clash with kIsEmitting.
constexpr uint32_t kWheelContactListSlot = 0;

// A null address writes nothing, so callers can pass on a slot lookup without checking it.
void Write(uint8_t* slot, const void* value, uint32_t size)
{
    if (slot != nullptr)
        std::memcpy(slot, value, size);
}

struct EmitterSlots
{
    uint32_t references[QuonInstanceRecord::kSlotReferences];
};

// Laid out to be copied whole: five vectors are the 80 bytes of WheelContact, three are the 48 of
// VehicleParams.
struct WheelValues
{
    Vector4 contact[5];
    Vector4 vehicleParams[3];
};

WheelValues WheelValuesOf(const EffectEmitterRecord& r)
{
    WheelValues v;
    for (int i = 0; i < 5; ++i)
        v.contact[i] = r.body.wheel.contact[i];
    // The contact's fourth vector carries the velocity's w in place of its own.
    v.contact[3].w = r.body.wheel.velocity.w;
    const Vector4& n = r.body.wheel.contact[3];
    const Vector4& p = r.body.wheel.contact[0];
    // The contact plane, with normal n and passing through the contact point p. For n = (0, 1, 0)
    // and p = (2, 5, 1) it is (0, 1, 0, -5), and a point at height 7 then gives 7 - 5 = 2.
    v.vehicleParams[0] = {n.x, n.y, n.z, -(n.x * p.x + n.y * p.y + n.z * p.z)};
    v.vehicleParams[1] = {1, 1, 1, 1};
    const Matrix44& t = r.body.wheel.transform;
    // Gathers the w of the transform's four rows into one vector.
    v.vehicleParams[2] = {t.rows[0].w, t.rows[1].w, t.rows[2].w, t.rows[3].w};
    return v;
}

bool ConeValues(const QuonContext& context, const EffectEmitterRecord& r, Vector4 out[2])
{
    // The matrix lookup is optional. Without one, or when it finds no matrix for the entity, the
    // cone has no values.
    const Matrix44* m = context.entityMatrix != nullptr
                            ? context.entityMatrix(context.entityContext, r.body.cone.entityId)
                            : nullptr;
    if (m == nullptr)
        return false;
    const Vector4& p = r.body.cone.localPosition;
    // The local position is taken as a row vector, with the translation in row 3. With unrotated
    // axes and a translation of (10, 0, 0), (1, 2, 3) becomes (11, 2, 3, 1). The direction below
    // is passed on as it is, without rotation.
    out[0] = {p.x * m->rows[0].x + p.y * m->rows[1].x + p.z * m->rows[2].x + m->rows[3].x,
              p.x * m->rows[0].y + p.y * m->rows[1].y + p.z * m->rows[2].y + m->rows[3].y,
              p.x * m->rows[0].z + p.y * m->rows[1].z + p.z * m->rows[2].z + m->rows[3].z, 1.0f};
    out[1] = r.body.cone.direction;
    return true;
}

// The slots of a kind in record order, or false for a kind without slots.
bool FindSlots(const QuonData& effect, uint8_t kind, EmitterSlots* out)
{
    // Kinds use different numbers of references, so the unused ones must read as no slot.
    for (uint32_t& s : out->references)
        s = kQuonNoSlot;
    uint32_t* s = out->references;
    // The last argument is the value's size in bytes. These sizes have to agree with those
    // WriteValues copies.
    s[kIsEmitting] = QuonContext::FindInstanceSlot(effect, "IsEmitting", 1);
    switch (kind)
    {
    case kEmitterTransform:
    case kEmitterVehicle:
        s[kTransform] = QuonContext::FindInstanceSlot(effect, "Transform", 64);
        s[kVelocity] = QuonContext::FindInstanceSlot(effect, "Velocity", 16);
        s[kIntensity] = QuonContext::FindInstanceSlot(effect, "Intensity", 4);
        if (kind == kEmitterVehicle)
            s[kVehicleParams] = QuonContext::FindInstanceSlot(effect, "VehicleParams", 48);
        return true;
    case kEmitterWheel:
        s[kWheelContact] = QuonContext::FindInstanceSlot(effect, "WheelContact", 80);
        s[kWheelVelocity] = QuonContext::FindInstanceSlot(effect, "Velocity", 16);
        s[kWheelTransform] = QuonContext::FindInstanceSlot(effect, "Transform", 64);
        s[kWheelVehicleParams] = QuonContext::FindInstanceSlot(effect, "VehicleParams", 48);
        return true;
    case kEmitterCone:
        s[kConeParams] = QuonContext::FindInstanceSlot(effect, "ConeParams", 32);
        return true;
    default:
        return false;
    }
}

// Writes a record's values into slots found by `slotAt`; false when a cone's entity is missing.
template <class SlotAt>
bool WriteValues(const QuonContext& context, const EffectEmitterRecord& r, const uint32_t* s,
                 uint8_t emitting, SlotAt slotAt)
{
    // The cases must match FindSlots, whose indices they use. `slotAt` decides the target: the
    // parameters of an instance being started, or the memory of a running one.
    switch (r.kind)
    {
    case kEmitterTransform:
    case kEmitterVehicle:
        Write(slotAt(s[kTransform]), &r.body.moving.transform, 64);
        Write(slotAt(s[kVelocity]), &r.body.moving.velocity, 16);
        Write(slotAt(s[kIntensity]), &r.body.moving.intensity, 4);
        Write(slotAt(s[kIsEmitting]), &emitting, 1);
        if (r.kind == kEmitterVehicle)
            Write(slotAt(s[kVehicleParams]), r.body.moving.vehicleParams, 48);
        return true;
    case kEmitterWheel:
    {
        const WheelValues v = WheelValuesOf(r);
        Write(slotAt(s[kWheelContact]), v.contact, 80);
        Write(slotAt(s[kWheelVelocity]), &r.body.wheel.velocity, 16);
        Write(slotAt(s[kWheelTransform]), &r.body.wheel.transform, 64);
        Write(slotAt(s[kIsEmitting]), &emitting, 1);
        Write(slotAt(s[kWheelVehicleParams]), v.vehicleParams, 48);
        return true;
    }
    case kEmitterCone:
    {
        Vector4 cone[2];
        // Returns before anything is written, so a running cone whose entity is gone keeps its
        // last values, IsEmitting included.
        if (!ConeValues(context, r, cone))
            return false;
        Write(slotAt(s[kConeParams]), cone, 32);
        Write(slotAt(s[kIsEmitting]), &emitting, 1);
        return true;
    }
    default:
        return false;
    }
}

QuonData EffectDataOf(const DovResource::THandle& handle)
{
    const uint8_t* bytes = handle.GetData();
    // The subtraction below is unsigned, so an offset beyond the size would wrap to a huge length.
    // A size of 960 with offset 16 leaves 944 bytes.
    if (bytes == nullptr || handle.offset > handle.entry->size[MAIN])
        return QuonData{};
    return QuonData{bytes, handle.entry->size[MAIN] - handle.offset};
}

QuonWheelContactList* ContactList(uint8_t* slot)
{
    return reinterpret_cast<QuonWheelContactList*>(slot);
}

// Without an entry this gives the same value a released record has as its identity.
uint32_t IdentityOf(const DovResource::THandle& handle)
{
    return handle.entry ? handle.entry->id.low : kQuonNoSlot;
}
} // namespace

void QuonContext::UpdateSurfaceEffects(const QuonFrameInput& frame)
{
    // The lists are emptied even when the frame brings no contacts, so last frame's contacts do
    // not linger in effects that are still running.
    for (QuonInstanceRecord& r : surfaces)
        if (r.HasInstance())
            if (QuonWheelContactList* list = ContactList(InstanceSlot(r.block.address, r.slots[kWheelContactListSlot])))
                list->Clear();
    if (frame.wheelContacts == nullptr)
        return;
    const uint32_t count = frame.wheelContacts->count < WheelContactList::kCapacity
                               ? frame.wheelContacts->count
                               : WheelContactList::kCapacity;
    for (uint32_t c = 0; c < count; ++c)
    {
        const WheelContactEntry& contact = frame.wheelContacts->entries[c];
        const QuonData data = EffectDataOf(contact.effect);
        if (data.bytes == nullptr)
            continue;
        const uint32_t identity = IdentityOf(contact.effect);
        QuonInstanceRecord* record = nullptr;
        // Contacts with the same effect share one instance. Three contacts over two effects use
        // two records, one of whose lists gets two entries.
        for (QuonInstanceRecord& r : surfaces)
            if (r.HasInstance() && r.identity == identity)
            {
                record = &r;
                break;
            }
        if (record == nullptr)
        {
            // A new effect takes the first free record. When every record is taken, the contact is
            // dropped for this frame.
            for (QuonInstanceRecord& r : surfaces)
                if (!r.HasInstance())
                {
                    record = &r;
                    break;
                }
            if (record == nullptr)
                continue;
            const uint32_t reference =
                FindInstanceSlot(data, "WheelContactList", sizeof(QuonWheelContactList));
            // Checked before anything is built, since without an aligned list the instance would
            // have nowhere to put its contacts.
            if (reference == kQuonNoSlot || QuonInterfaceHandle::Offset(reference) % 16 != 0)
                continue;
            LinearArena arena;
            uint8_t* parameters = BeginInstance(data, &arena);
            QuonWheelContactList* fresh = ContactList(ParameterSlot(parameters, reference));
            if (fresh == nullptr)
                continue;
            // Sets the list's change bit in the block's second word and keeps the others: a mask
            // bit of 3 adds 0x8.
            WriteU32(parameters + 4, ReadU32(parameters + 4) | (1u << QuonInterfaceHandle::MaskBit(reference)));
            fresh->Reset();
            if (!FinishInstance(record, data, parameters, &arena, identity, "SurfaceFx", 0))
                continue;
            // Stored once the instance exists. The lookup below and the next frame's clearing both
            // find the list through it.
            record->slots[kWheelContactListSlot] = reference;
        }
        // New and already running instances meet here. The list is looked up in the instance's own
        // memory, as `fresh` pointed into the parameters.
        QuonWheelContactList* list = ContactList(InstanceSlot(record->block.address, record->slots[kWheelContactListSlot]));
        if (list == nullptr)
            continue;
        // The frame list's vectors: position, factor, velocity, direction, surface value.
        const Vector4* v = contact.vectors;
        // Add takes the direction before the velocity, so v[3] goes ahead of v[2].
        list->Add(v[0], v[1], v[3], v[2], v[4]);
    }
}

void QuonContext::UpdateEmitters(const QuonFrameInput& frame)
{
    // Cleared before the early return, so a frame without emitter records leaves it at 0.
    effectFlag = 0;
    if (frame.emitters == nullptr)
        return;
    // Record i drives emitter i; the index is the only link between them.
    for (uint32_t i = 0; i < kEmitterRecords; ++i)
    {
        const EffectEmitterRecord& r = frame.emitters[i];
        QuonInstanceRecord& q = emitters[i];
        if ((r.state & kEmitterAlive) == 0)
        {
            if (q.HasInstance())
                ReleaseInstance(&q);
            continue;
        }
        const uint8_t emitting = (r.state & kEmitterEmitting) != 0 ? 1 : 0;
        if (q.HasInstance())
        {
            // Only an instance that was already running ages, so one started in this frame does
            // not get this frame's delta.
            q.age += frame.delta;
            if (r.kind == kEmitterTransform &&
                (q.identity == kFlaggedEffectA || q.identity == kFlaggedEffectB))
                effectFlag = 1;
            uint8_t* instance = q.block.address;
            // The references in q.slots were found for the kind the record had at the start, so
            // the kind has to stay the same while the instance lives. The result is not needed, as
            // a failure leaves the old values standing.
            WriteValues(*this, r, q.slots, emitting,
                        [instance](uint32_t reference) { return InstanceSlot(instance, reference); });
            continue;
        }
        const QuonData data = EffectDataOf(r.effect);
        EmitterSlots found;
        if (data.bytes == nullptr || !FindSlots(data, r.kind, &found))
            continue;
        LinearArena arena;
        uint8_t* parameters = BeginInstance(data, &arena);
        if (parameters == nullptr)
            continue;
        // A new emitter starts out emitting whatever its record says, and takes over the record's
        // bit from the next update. A wheel follows its record from the start.
        const uint8_t created = r.kind == kEmitterWheel ? emitting : 1;
        // A cone without its entity is not started. The emitter stays empty, so the next frame
        // tries again.
        if (!WriteValues(*this, r, found.references, created,
                         [parameters](uint32_t reference) { return ParameterSlot(parameters, reference); }))
            continue;
        if (!FinishInstance(&q, data, parameters, &arena, IdentityOf(r.effect), nullptr, 0))
            continue;
        // Kept only after a successful start; later frames write through these without searching
        // the effect by name again.
        for (uint32_t k = 0; k < QuonInstanceRecord::kSlotReferences; ++k)
            q.slots[k] = found.references[k];
    }
}
