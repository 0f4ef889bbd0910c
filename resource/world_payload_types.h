#pragma once
#include <cstdint>

#include "resource/resource_type.h"
#include "resource/zone_resources.h"

// The handlers of the world's and the game data's payloads (zones, triggers, AI and camera data,
// sounds, characters). Every reference is checked before it is followed: it must
// lie whole in the payload, aligned for what it points at, with a count that is not negative, and
// arrays holding references must not overlap the header or each other. A payload that fails is
// left as it arrived and its load fails, so no handle to it is ever given out.
//
// Checks run on either form: offsets (base 0) before the fix-up, addresses (base = where the
// payload lies, or lay before a move) after it.
constexpr uint32_t AIDataTypeId = 0x200;
constexpr uint32_t TriggerDataTypeId = 0x202;
constexpr uint32_t VehicleSoundTypeId = 0x207;
constexpr uint32_t CharacterSpecTypeId = 0x209;
constexpr uint32_t CharacterListTypeId = 0x20A;
constexpr uint32_t CameraTakeTypeId = 0x20D;
constexpr uint32_t CameraTakeListTypeId = 0x20E;
constexpr uint32_t ControlMeshTypeId = 0x210;
constexpr uint32_t CutsceneDataTypeId = 0x211;
constexpr uint32_t CutsceneListTypeId = 0x212;
constexpr uint32_t RoadNetworkDataTypeId = 0x203;
constexpr uint32_t RoadMapDataTypeId = 0x208;
constexpr uint32_t ReverbRoadDataTypeId = 0x20C;
constexpr uint32_t TrafficLaneDataTypeId = 0x701;
constexpr uint32_t VehicleGraphicsSpecTypeId = 0x106;
constexpr uint32_t VehicleListTypeId = 261;
constexpr uint32_t WheelListTypeId = 265;
constexpr uint32_t HSMDataTypeId = 0x501;

namespace WorldPayload
{
enum class Format : uint8_t
{
    ZoneHeader,
    DynamicInstanceList,
    LightInstanceList,
    WorldObject,
    GroundcoverCollection,
    GroundcoverInstances,
    SurfaceSounds,
    TriggerData,
    AIData,
    VehicleSound,
    CharacterList,
    CharacterSpec,
    CameraTake,
    CameraTakeList,
    CutsceneData,
    ControlMesh,
    RoadMapData,
    RoadNetworkData,
    ReverbRoadData,
    CutsceneList,
    VehicleList,
    WheelList,
    TrafficLaneData,
    VehicleGraphicsSpec,
    HSMData,
    Count,
};

bool Check(Format format, const uint8_t* payload, uint32_t size, uint32_t base);
// Adds delta to every reference of a payload that passed Check with `base`.
void Fix(Format format, uint8_t* payload, uint32_t size, uint32_t base, int32_t delta);
// Subtracts delta, walking records before their arrays; types whose un-fix does nothing are left.
void Unfix(Format format, uint8_t* payload, uint32_t size, uint32_t base, int32_t delta);
} // namespace WorldPayload

// The camera system's preparation of a take's data, run in place once per load right after
// the take's reference is fixed (not when a move fixes it again), with the bytes from the take
// to the end of its resource: the take is read within them and no further. None until the
// application installs the camera system's.
using CameraTakePreparation = void (*)(void* takeData, uint32_t available);
void SetCameraTakePreparation(CameraTakePreparation prepare);

class WorldPayloadResourceType : public ResourceType
{
public:
    WorldPayloadResourceType(WorldPayload::Format format, uint32_t typeId, uint8_t flags, const char* name,
                             uint32_t memoryCategory)
        : m_format(format)
    {
        SetInfo(typeId, flags, name, memoryCategory);
    }

    WorldPayload::Format GetFormat() const { return m_format; }

    // The unsized slots cannot check anything and leave the payload alone; the loader always
    // gives the size.
    void ResolvePointersWithin(const ResourceDeltas& deltas, void* record, uint32_t size) override;
    void UnresolvePointersWithin(const ResourceDeltas& deltas, void* record, uint32_t size) override;
    // The payload in address form is checked where it lies: false fails the load.
    bool FixUpWithin(void* record, uint32_t size) override;
    // Moves an address-form payload (also those whose un-fix does nothing), checked against the
    // place it came from.
    void RelocateWithin(const uint32_t oldBases[ko::core::MemoryKindCount],
                        const uint32_t newBases[ko::core::MemoryKindCount], uint32_t unused, void* record,
                        uint32_t kind, const uint32_t sizes[ko::core::MemoryKindCount]) override;

private:
    WorldPayload::Format m_format;
};

// Packs an instance record's flag bytes: bit 0 byte 76, 1 byte 80, 2 byte 78, 3 byte 79, 4 byte
// 77, 5 byte 81 (each set when non-zero), 6 the extra flag, 8 to 15 the value.
// A record that is not there gives only the value and the extra flag.
uint32_t BuildInstanceRenderFlags(uint32_t* out, uint8_t value, const DovResource::THandle& record,
                                  bool extraFlag);

// The vehicle and wheel lists, of the older handler family: the memory a payload needs comes from
// its header's counts (vehicles x 96 + manufacturers x 16 + 32, or wheels x 72 + 16, alignment
// 16, main memory only), and the references are checked as above.
class WorldListResourceType : public WrappedResourceType
{
public:
    explicit WorldListResourceType(uint32_t typeId, uint32_t memoryCategory)
        : m_typeId(typeId), m_memoryCategory(memoryCategory)
    {
    }

    uint32_t GetTypeId() const override { return m_typeId; }
    uint32_t GetMemoryCategory() const override { return m_memoryCategory; }
    // A header whose figures overflow asks for a size no allocator meets.
    void GetMemoryRequirements(ko::core::MemoryRequirements* out, const void* record) const override;
    void ResolveWithin(void* record, const ResourceDeltas& deltas, uint32_t size) override;
    void UnresolveWithin(void* record, const ResourceDeltas& deltas, uint32_t size) override;
    bool FixUpWithin(void* record, uint32_t size) override;
    // A moved list (one that passed its load check) gets its two references moved with it.
    void RelocateWithin(void* record, const uint32_t oldBases[ko::core::MemoryKindCount],
                        const uint32_t newBases[ko::core::MemoryKindCount], uint32_t unused, uint32_t kind,
                        const uint32_t sizes[ko::core::MemoryKindCount]) override;

    // The bytes the header asks for, in 64 bits: (vehicles x 6 + manufacturers + 2) x 16, or
    // wheels x 72 + 16.
    uint64_t RequiredBytes(const uint8_t* payload) const;

private:
    WorldPayload::Format Format() const
    {
        return m_typeId == VehicleListTypeId ? WorldPayload::Format::VehicleList
                                             : WorldPayload::Format::WheelList;
    }
    // The references check out and the header asks for no more than was delivered.
    bool Acceptable(const uint8_t* payload, uint32_t size, uint32_t base) const;

    uint32_t m_typeId;
    uint32_t m_memoryCategory;
};
