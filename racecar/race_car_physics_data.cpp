/*
 * Turns a loaded vehicle resource into physics data that a car can point at, checking the records
 * it names against the bounds of the data. ReadVehiclePhysicsData copies the physics bytes into a
 * block, while ResolveVehiclePhysicsData works in the resource itself; both read the head, apply
 * the fix-up list and end in CheckVehiclePhysicsData. The order matters, because the checks follow
 * references as addresses and these are still offsets until ApplyFixUps has run. The result points
 * into the checked bytes, so they must stay in place for as long as it is used.
 */
#include "racecar/race_car_physics_data.h"

#include "collision/hulls/convex_hull.h"
#include "collision/hulls/convex_hull_validation.h"
#include "physics/physics_definition.h"
#include "physics/physics_object.h"
#include "racecar/race_car_module.h"
#include "vehicle/tyre_model.h"
#include "vehicle/vehicle_attributes.h"
#include "vehicle/vehicle_data_record.h"

#include <cstring>

namespace
{
// Counts above these are not a car: they only bound the index sums and the loops below.
constexpr uint32_t kMaxModelParts = 16;
constexpr uint32_t kMaxPartListEntries = 256;
constexpr uint32_t kMaxSuspensionDescriptors = 64;
constexpr uint32_t kMaxJointDefinitions = uint32_t(PhysicsObject::kMaxJoints);
constexpr uint32_t kChassisInfoWords = 18;
constexpr uint32_t kGearRecordsRead = 8;
constexpr uint32_t kShapeWordsRead = uint32_t(PhysicsObject::kMaxShapes) - 4;

// The loaded resource, and what lies whole inside it.
class PhysicsBytes
{
public:
    PhysicsBytes(const uint8_t* resource, uint32_t bytes)
        : m_begin(uintptr_t(resource)), m_end(uintptr_t(resource) + bytes)
    {
    }
    // `count` records of `size` bytes at `address`, aligned to `align`; an empty run at a null
    // address is also fine.
    bool Holds(uintptr_t address, uint64_t size, uint64_t count, uintptr_t align) const
    {
        // A null address passes only for an empty run, so a required record, with a count of 1,
        // can't be null.
        if (address == 0)
            return count == 0;
        // An address equal to m_end is let through, but only an empty run fits there. An empty run
        // at a non-null address must still be inside and aligned.
        if (address < m_begin || address > m_end || address % align != 0)
            return false;
        // Comparing with the bytes left, instead of adding the length to the address, keeps a huge
        // count from wrapping round. The product is 64 bits wide for the same reason.
        return size * count <= uint64_t(m_end - address);
    }
    template <class T> bool HoldsRecords(const T* p, uint64_t count) const
    {
        return Holds(uintptr_t(p), sizeof(T), count, alignof(T));
    }
    // A reference that may be null, else one whole record.
    template <class T> bool HoldsOptional(const T* p) const { return p == nullptr || HoldsRecords(p, 1); }
    uintptr_t Begin() const { return m_begin; }
    // The bytes from an address inside the resource to its end.
    size_t BytesFrom(uintptr_t address) const { return address < m_end ? size_t(m_end - address) : 0; }

private:
    uintptr_t m_begin;
    uintptr_t m_end;
};

// The definition itself must already be known to lie in the data. Each count is tested against its
// limit before its array is walked, and mainBody must index one of the bodies, so at least one
// body is required.
bool CheckDefinition(const PhysicsBytes& bytes, const PhysicsDefinition& d)
{
    if (d.bodyCount == 0 || d.bodyCount > uint32_t(PhysicsObject::kMaxBodies) || d.mainBody >= d.bodyCount ||
        !bytes.HoldsRecords(d.bodies, d.bodyCount))
        return false;
    for (uint32_t i = 0; i < d.bodyCount; ++i)
    {
        const PhysicsBodyDefinition& body = d.bodies[i];
        // Every hull is checked whole before the physics reads it.
        const PhysicsShapeDefinitionList& hulls = body.hulls;
        if (hulls.count > uint32_t(PhysicsObject::kMaxShapes) ||
            !bytes.HoldsRecords(hulls.entries, hulls.count))
            return false;
        for (uint32_t k = 0; k < hulls.count; ++k)
        {
            const ko::collision::ConvexHull* hull = hulls.entries[k].hull;
            // The fixed part of the hull has to fit before ValidateHullRecord may look at it. That
            // call also gets the bytes left up to the end of the data, as its limit for the whole
            // record.
            if (hull == nullptr || !bytes.HoldsRecords(hull, 1) ||
                ko::collision::ValidateHullRecord(hull, bytes.BytesFrom(uintptr_t(hull))) !=
                    ko::collision::HullRecordStatus::Valid)
                return false;
        }
        for (const PhysicsShapeDefinitionList* list :
             {&body.boxes, &body.spheres, &body.cylinders, &body.capsules})
        {
            if (list->count > uint32_t(PhysicsObject::kMaxShapes) ||
                !bytes.HoldsRecords(list->entries, list->count))
                return false;
            // Entries of the other four shape kinds are accepted only without a hull, since hulls
            // are validated in the hull list alone.
            for (uint32_t k = 0; k < list->count; ++k)
                if (list->entries[k].hull != nullptr)
                    return false;
        }
    }
    for (const PhysicsJointDefinitionList& list : d.joints)
        if (list.count > kMaxJointDefinitions || !bytes.HoldsRecords(list.entries, list.count))
            return false;
    return true;
}

// The model is found by adding an offset to the table's address. The pointer is formed first but
// not read until the sum is known not to have wrapped and the record is known to fit.
bool CheckModel(const PhysicsBytes& bytes, uintptr_t table, uint32_t offset)
{
    const auto* model = reinterpret_cast<const PhysicsModelRecord*>(table + offset);
    if (table == 0 || uint64_t(table) + offset < table || !bytes.HoldsRecords(model, 1))
        return false;
    const PhysicsModelPart* parts = model->parts.Get();
    if (model->partCount == 0 || model->partCount > kMaxModelParts ||
        !bytes.HoldsRecords(parts, model->partCount))
        return false;
    for (uint32_t i = 0; i < model->partCount; ++i)
    {
        // All the lists have their counts limited, but only list 0 has its entries checked against
        // the data.
        for (const PhysicsModelShapeList& list : parts[i].lists)
            if (list.count > kMaxPartListEntries)
                return false;
        // The attachments are the one list whose entries are read.
        const auto* attachments =
            reinterpret_cast<const PhysicsModelAttachment*>(parts[i].lists[0].entries.Get());
        if (!bytes.HoldsRecords(attachments, parts[i].lists[0].count))
            return false;
    }
    const uint32_t* chassisInfo = model->chassisInfo.Get();
    // Unlike many references here, this one is required: a model without its chassis words is
    // refused.
    return chassisInfo != nullptr && bytes.HoldsRecords(chassisInfo, kChassisInfoWords);
}

// The whole suspension record is optional, and so is each curve block in it. A block that is
// present must hold its full kCurveBlockFloats values.
bool CheckSuspension(const PhysicsBytes& bytes, const SuspensionAttributes* s)
{
    if (s == nullptr)
        return true;
    if (!bytes.HoldsRecords(s, 1))
        return false;
    for (const float* block : s->curveBlocks)
        if (block != nullptr && !bytes.HoldsRecords(block, SuspensionAttributes::kCurveBlockFloats))
            return false;
    return true;
}

// Every curve block lies whole in the data; the set-up reads them all or none.
bool CheckTyreCurves(const PhysicsBytes& bytes, const TyreCurveData* curves)
{
    if (curves == nullptr)
        return true;
    if (!bytes.HoldsRecords(curves, 1))
        return false;
    // Set A and set B blocks lie one after the other in a single array, so one loop covers both.
    // Each index has its own size in kBlockBytes, and a null block fails unless that size is zero.
    for (uint32_t i = 0; i < TyreCurveData::kSetABlocks + TyreCurveData::kSetBBlocks; ++i)
        if (!bytes.HoldsRecords(curves->blocks[i], TyreCurveData::kBlockBytes[i]))
            return false;
    return true;
}

// The engine sound records of a streamed vehicle record, by their stored layout (the vehicle's
// engine sound code holds the same layout and asserts it): the engine's sound tuning, its sound
// record, the record's two listening positions, mix and behaviour records and the definition it
// reads fields by, and the record whose integer feeds the first distortion voice.
namespace engine_sound_layout
{
// Names ending in Bytes are record sizes, except the two that start with kRecordDefinition and
// kRecordInstance, which are offsets of words holding a length. The rest are byte offsets of
// words. The last word of the sound record is at 32, and 32 + 4 gives its size of 36.
constexpr uint64_t kTuningBytes = 288;
constexpr uint32_t kTuningSoundRecord = 0;
constexpr uint32_t kTuningDistortionSetting = 16;
constexpr uint64_t kRecordBytes = 36;
constexpr uint32_t kRecordDefinition = 0;
constexpr uint32_t kRecordDefinitionBytes = 4;
constexpr uint32_t kRecordInstance = 12;
constexpr uint32_t kRecordInstanceBytes = 16;
constexpr uint32_t kRecordSets = 20;
constexpr uint32_t kRecordMix = 28;
constexpr uint32_t kRecordBehaviour = 32;
constexpr uint64_t kSetBytes = 20;
constexpr uint64_t kMixBytes = 8;
constexpr uint64_t kBehaviourBytes = 12;
} // namespace engine_sound_layout

// Reads a word at a byte offset without needing a type for the record. The caller must have
// checked that the record holds it.
uint32_t LayoutWord(uintptr_t at, uint32_t offset)
{
    uint32_t word;
    std::memcpy(&word, reinterpret_cast<const void*>(at + offset), sizeof word);
    return word;
}

// Works from the outside in: the tuning block is checked before its words are read, and the sound
// record before its own. A missing tuning block or sound record is accepted.
bool CheckEngineSound(const PhysicsBytes& bytes, const EngineSoundConfiguration* sound)
{
    using namespace engine_sound_layout;
    const uintptr_t tuning = reinterpret_cast<uintptr_t>(sound);
    if (tuning == 0)
        return true;
    if (!bytes.Holds(tuning, kTuningBytes, 1, 16))
        return false;
    const uint32_t setting = LayoutWord(tuning, kTuningDistortionSetting);
    if (setting != 0 && !bytes.Holds(setting, 4, 1, 4))
        return false;
    const uintptr_t record = LayoutWord(tuning, kTuningSoundRecord);
    if (record == 0)
        return true;
    if (!bytes.Holds(record, kRecordBytes, 1, 4))
        return false;
    // These four references are optional and differ only in size, so a table drives one loop. The
    // two listening positions sit in neighbouring words, at 20 and 24.
    const struct
    {
        uint32_t offset;
        uint64_t bytes;
    } parts[] = {{kRecordSets, kSetBytes}, {kRecordSets + 4, kSetBytes}, {kRecordMix, kMixBytes}, {kRecordBehaviour, kBehaviourBytes}};
    for (const auto& part : parts)
    {
        const uint32_t at = LayoutWord(record, part.offset);
        if (at != 0 && !bytes.Holds(at, part.bytes, 1, 4))
            return false;
    }
    // The definition and the instance are byte runs whose lengths are stored beside them, hence a
    // size of 1 with the length as the count. A null address is accepted only with a length of
    // zero.
    return bytes.Holds(LayoutWord(record, kRecordDefinition), 1, LayoutWord(record, kRecordDefinitionBytes), 1) &&
           bytes.Holds(LayoutWord(record, kRecordInstance), 1, LayoutWord(record, kRecordInstanceBytes), 1);
}

// Most blocks may be absent, but one that is present has to fit whole. Blocks with references of
// their own are checked before those references are followed.
bool CheckAttributes(const PhysicsBytes& bytes, const VehicleAttributes* a)
{
    if (a == nullptr)
        return true;
    if (!bytes.HoldsRecords(a, 1))
        return false;
    // Blocks without a layout of their own here are not taken from a streamed record.
    if (a->responseExtra != nullptr || a->optional != nullptr)
        return false;
    if (!bytes.HoldsOptional(a->steeringResponse) || !bytes.HoldsOptional(a->sensitivity) ||
        !bytes.HoldsOptional(a->steering) || !bytes.HoldsOptional(a->aero) ||
        !bytes.HoldsOptional(a->wheelspin) || !bytes.HoldsOptional(a->handbrake) ||
        !bytes.HoldsOptional(a->throttleResponse) || !CheckSuspension(bytes, a->frontSuspension) ||
        !CheckSuspension(bytes, a->rearSuspension))
        return false;
    if (!bytes.HoldsOptional(a->engine) || (a->engine != nullptr && !CheckEngineSound(bytes, a->engine->sound)))
        return false;
    if (a->gearbox != nullptr)
    {
        if (!bytes.HoldsRecords(a->gearbox, 1))
            return false;
        const int32_t count = a->gearbox->gearCount;
        // Limits the check to the gear records that are read: a gearCount of 6 gives 6, 12 gives 8
        // and -1 gives 0. Zero and below are handled before the cast, which would turn a negative
        // count into a huge one.
        const uint32_t read = count <= 0                           ? 0
                              : uint32_t(count) < kGearRecordsRead ? uint32_t(count)
                                                                   : kGearRecordsRead;
        if (a->gearbox->gears != nullptr && !bytes.HoldsRecords(a->gearbox->gears, read))
            return false;
    }
    // The short-circuit order matters: the tyre record must fit before its contact, grip and
    // curves references are read.
    if (a->tyre != nullptr &&
        (!bytes.HoldsRecords(a->tyre, 1) || !bytes.HoldsOptional(a->tyre->contact) ||
         !bytes.HoldsOptional(a->tyre->grip) || !CheckTyreCurves(bytes, a->tyre->curves)))
        return false;
    return a->wheelEmitters == nullptr ||
           bytes.HoldsRecords(a->wheelEmitters, 4 * VehicleAttributes::kWheelEmitterWords);
}

// The descriptor list is an array of references, so it takes two steps: first the array has to
// fit, then each descriptor it names. Null descriptors are allowed.
bool CheckDataRecord(const PhysicsBytes& bytes, const VehicleDataRecord& record)
{
    const SuspensionJointList& joints = record.joints;
    const Ptr32<const SuspensionJointDescriptor>* list = joints.descriptors.Get();
    if (joints.count > kMaxSuspensionDescriptors || !bytes.HoldsRecords(list, joints.count))
        return false;
    for (uint32_t i = 0; i < joints.count; ++i)
        if (!bytes.HoldsOptional(list[i].Get()))
            return false;
    const uint32_t* words = record.shapeWords.Get();
    if (words != nullptr && !bytes.HoldsRecords(words, kShapeWordsRead))
        return false;
    return CheckAttributes(bytes, record.attributes.Get());
}
} // namespace

// The blocks are static, so their addresses stay valid for the whole run and loaded data may point
// into them. An index outside 0 to kCars - 1 gets block 0, which is also car 0's.
RaceCarPhysicsBlock& GetRaceCarPhysicsBlock(int32_t car)
{
    static RaceCarPhysicsBlock blocks[RaceCarModule::kCars];
    return blocks[car >= 0 && car < RaceCarModule::kCars ? car : 0];
}

namespace
{
// The head of `bytes` bytes of resource: false unless it names a data record and physics bytes
// that fit the resource, with a fix-up list inside them.
bool ReadPhysicsHead(const uint8_t* resource, uint32_t bytes, VehiclePhysicsHead& head)
{
    if (resource == nullptr || bytes < kVehiclePhysicsHeadAt + sizeof(VehiclePhysicsHead))
        return false;
    // The head is copied out, so the caller's copy keeps the stored offsets even after the fix-ups
    // have changed the bytes.
    std::memcpy(&head, resource + kVehiclePhysicsHeadAt, sizeof head);
    const uint32_t size = head.physicsBytes;
    // The list offset is compared with the size before it is subtracted, as the unsigned
    // difference would wrap otherwise. With size 1000 and a list at 960, at most (1000 - 960) / 4
    // = 10 entries fit.
    return head.dataRecordOffset != 0 && size <= bytes &&
           size >= kVehiclePhysicsHeadAt + sizeof(VehiclePhysicsHead) && head.fixUpList % 4 == 0 &&
           head.fixUpList <= size && head.fixUpCount <= (size - head.fixUpList) / 4;
}

// Turns the offsets the fix-up list names into addresses at `base`: every reference must be a word
// inside the physics bytes holding an offset inside them, or none is changed.
bool ApplyFixUps(uint8_t* base, const VehiclePhysicsHead& head)
{
    const uint32_t size = head.physicsBytes;
    // References are stored as 32-bit words, so an address in the data has to fit in one.
    if (!platform::FitsPtr32(base + size))
        return false;
    // The first pass only tests the entries, and the second tests them again and writes. A bad
    // entry late in the list is therefore found before earlier words have been touched.
    for (uint32_t pass = 0; pass < 2; ++pass)
        for (uint32_t i = 0; i < head.fixUpCount; ++i)
        {
            uint32_t at;
            std::memcpy(&at, base + head.fixUpList + 4 * i, sizeof at);
            uint32_t value;
            // ReadPhysicsHead has made sure that size covers at least the head, so size - 4 can't
            // wrap below zero.
            if (at % 4 != 0 || at > size - 4)
                return false;
            std::memcpy(&value, base + at, sizeof value);
            if (value >= size)
                return false;
            if (pass == 1)
            {
                // With base at 0x10000000, a word holding 0x200 becomes 0x10000200. A listed
                // offset of 0 becomes base itself and not null, so a reference meant to stay null
                // can't be on the list.
                value += uint32_t(uintptr_t(base));
                std::memcpy(base + at, &value, sizeof value);
            }
        }
    return true;
}
} // namespace

// Leaves the resource unchanged, so it can be read again into another block. The result points
// into block, whose former contents are overwritten as soon as the head is accepted, even if a
// later check fails.
bool ReadVehiclePhysicsData(const uint8_t* resource, uint32_t bytes, RaceCarPhysicsBlock& block,
                            RaceCarVehicleData* out)
{
    *out = RaceCarVehicleData{};
    VehiclePhysicsHead head;
    if (!ReadPhysicsHead(resource, bytes, head) || head.physicsBytes > RaceCarPhysicsBlock::kBytes)
        return false;
    const uint32_t size = head.physicsBytes;
    uint8_t* base = block.bytes;
    std::memcpy(base, resource, size);
    // Clears what a larger set of data may have left in the rest of the block.
    std::memset(base + size, 0, RaceCarPhysicsBlock::kBytes - size);
    if (!ApplyFixUps(base, head))
        return false;
    return CheckVehiclePhysicsData(base, size, out);
}

// Works in place and needs no block, so the resource has to be writable and must stay loaded while
// the result is in use.
bool ResolveVehiclePhysicsData(uint8_t* resource, uint32_t bytes, RaceCarVehicleData* out)
{
    *out = RaceCarVehicleData{};
    VehiclePhysicsHead head;
    if (!ReadPhysicsHead(resource, bytes, head) || !ApplyFixUps(resource, head))
        return false;
    // Resolved once: the list is spent (the head's own references now hold addresses).
    const uint32_t spent = 0;
    // With the count at zero, a later call adds base to no word. Otherwise it would meet addresses
    // where it expects offsets.
    std::memcpy(resource + kVehiclePhysicsHeadAt + offsetof(VehiclePhysicsHead, fixUpCount), &spent,
                sizeof spent);
    return CheckVehiclePhysicsData(resource, head.physicsBytes, out);
}

// Expects references that are already addresses. It fills out only after the last check has
// passed, so a false return leaves it in its default state.
bool CheckVehiclePhysicsData(const uint8_t* base, uint32_t size, RaceCarVehicleData* out)
{
    *out = RaceCarVehicleData{};
    VehiclePhysicsHead head;
    if (size < kVehiclePhysicsHeadAt + sizeof head)
        return false;
    // Reads the head again from the data, because definition and modelTable must now be taken as
    // addresses. dataRecordOffset is still used as an offset from base.
    std::memcpy(&head, base + kVehiclePhysicsHeadAt, sizeof head);
    const PhysicsBytes within(base, size);
    const auto* record = reinterpret_cast<const VehicleDataRecord*>(base + head.dataRecordOffset);
    const auto* definition = reinterpret_cast<const PhysicsDefinition*>(uintptr_t(head.definition));
    // The checks rely on their order: the data record must fit before its modelOffset is read, and
    // the definition before CheckDefinition walks it.
    if (head.dataRecordOffset == 0 || head.dataRecordOffset >= size || !within.HoldsRecords(record, 1) ||
        !within.HoldsRecords(definition, 1) || !CheckDefinition(within, *definition) ||
        !CheckModel(within, head.modelTable, record->modelOffset) || !CheckDataRecord(within, *record))
        return false;
    // The first word is the start address of the data and the second the data record's offset from
    // it, so their sum is the record's address. The cast keeps the low 32 bits, which is the full
    // address once ApplyFixUps has accepted the base.
    out->dataWords[0] = uint32_t(within.Begin());
    out->dataWords[1] = head.dataRecordOffset;
    out->physicsDefinition = definition;
    out->definitionIndex = head.definitionIndex;
    return true;
}
