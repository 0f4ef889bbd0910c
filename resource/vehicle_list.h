#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/ptr32.h"
#include "resource/loader/resource_handle.h"

// The car catalogue: vehicle lists (vehicles sorted by id, and their manufacturers), and the
// sets of loaded vehicle and character lists that the race-car and character modules keep.
// The loader checks each list's references and counts (see world_payload_types).

struct VehicleListEntry // 96 bytes
{
    uint32_t id; // the sort key, compared signed
    uint32_t name;
    uint32_t description;
    uint32_t tagline;
    uint32_t shortName;
    uint32_t manufacturer;
    uint32_t driveTrain;
    uint32_t engineType;
    uint32_t image;
    uint32_t nameImage;
    float topSpeed; // real world, MPH
    float gameTopSpeed;
    uint32_t unused48;
    float acceleration;
    int32_t numberProduced;
    int32_t price;
    int32_t power;
    int32_t powerRpm;
    int32_t year;
    int32_t weight;
    uint8_t flags[8]; // bit 0 of byte 0: a police car
    int16_t tier;
    uint16_t unused90;
    uint32_t carSelectSound;
};
static_assert(sizeof(VehicleListEntry) == 96);
static_assert(offsetof(VehicleListEntry, gameTopSpeed) == 44);
static_assert(offsetof(VehicleListEntry, acceleration) == 52);
static_assert(offsetof(VehicleListEntry, tier) == 88);
static_assert(offsetof(VehicleListEntry, carSelectSound) == 92);

struct ManufacturerListEntry // 16 bytes
{
    uint32_t id;
    uint32_t name;
    uint32_t unused8;
    uint32_t image;
};
static_assert(sizeof(ManufacturerListEntry) == 16);

struct VehicleList // the payload header, 32 bytes
{
    uint32_t unused0;
    uint32_t vehicleCount;
    uint32_t manufacturerCount;
    Ptr32<VehicleListEntry> vehicles;
    Ptr32<ManufacturerListEntry> manufacturers;
    uint32_t unused20[3];
};
static_assert(sizeof(VehicleList) == 32);

struct CharacterList // the payload header, 12 bytes
{
    Ptr32<uint8_t> entries; // fixed only when there are entries
    uint32_t unused4;
    uint32_t count;
};
static_assert(sizeof(CharacterList) == 12);

// The set's manufacturers: none while the count is -1.
struct ManufacturerList
{
    const ManufacturerListEntry* entries;
    int32_t count;

    const ManufacturerListEntry* FindEntry(uint32_t id) const;
    int32_t FindIndex(uint32_t id) const;
    bool Contains(uint32_t id) const { return FindEntry(id) != nullptr; }
    // The caller passes an index below the count.
    const ManufacturerListEntry* GetEntry(int32_t index) const { return entries + index; }
};

struct ListIndexEntry
{
    uint32_t list;
    uint32_t entry;
};

class VehicleListSet
{
public:
    static constexpr uint32_t kMaxLists = 32;
    static constexpr uint32_t kMaxIndexEntries = 1024;

    VehicleListSet();

    // Holds the list and indexes each of its vehicles; nothing for a list already held. False
    // (and nothing held) for an empty handle or when the handles or index entries would run out.
    bool AddList(const DovResource::THandle& handle);
    // The list's manufacturers become the set's.
    void SetManufacturers(const DovResource::THandle& handle);
    // Lets every list go; the set starts again empty.
    void Release();

    // Binary search of the first list's vehicles from the first index entry on.
    const VehicleListEntry* FindVehicle(uint32_t id) const;
    // Counted from the first indexed vehicle; -1 when none.
    int32_t FindVehicleIndex(uint32_t id) const;
    // The searched vehicle at an index as FindVehicleIndex counts it; null outside them.
    const VehicleListEntry* VehicleAt(int32_t index) const;

    ManufacturerList Manufacturers() const { return {m_manufacturers, m_manufacturerCount}; }

    uint32_t IndexEntryCount() const { return m_indexCount; }
    uint32_t ListCount() const { return m_listCount; }
    const ListIndexEntry& IndexEntry(uint32_t i) const { return m_index[i]; }

private:
    // The searched vehicles: begin and length.
    const VehicleListEntry* SearchRange(uint32_t* length) const;
    void ClearIndex();

    DovResource::THandle m_lists[kMaxLists];
    ListIndexEntry m_index[kMaxIndexEntries];
    const ManufacturerListEntry* m_manufacturers = nullptr;
    int32_t m_manufacturerCount = -1;
    uint32_t m_indexCount = 0;
    uint32_t m_listCount = 0;
};

class CharacterListSet
{
public:
    static constexpr uint32_t kMaxLists = 32;
    static constexpr uint32_t kMaxIndexEntries = 1024;

    // As the vehicle set: a list already held is skipped, one that does not fit refused.
    bool AddList(const DovResource::THandle& handle);
    void Release();

    uint32_t IndexEntryCount() const { return m_indexCount; }
    uint32_t ListCount() const { return m_listCount; }
    const ListIndexEntry& IndexEntry(uint32_t i) const { return m_index[i]; }
    // The null handle for a list number out of range.
    DovResource::THandle ListHandle(uint32_t list) const
    {
        return list < kMaxLists ? m_lists[list] : DovResource::THandle{};
    }

private:
    DovResource::THandle m_lists[kMaxLists];
    ListIndexEntry m_index[kMaxIndexEntries] = {};
    uint32_t m_indexCount = 0;
    uint32_t m_listCount = 0;
};

struct WheelListIndexEntry
{
    uint8_t flag;
    uint32_t list;
    uint32_t entry;
};

// The loaded wheel lists (a wheel list's count is its payload's first word). Nothing in the game
// keeps one yet.
class WheelListSet
{
public:
    static constexpr uint32_t kMaxLists = 32;
    static constexpr uint32_t kMaxIndexEntries = 256;

    WheelListSet();

    // As the vehicle set: a list already held is skipped, one that does not fit refused.
    bool AddList(const DovResource::THandle& handle);

    uint32_t IndexEntryCount() const { return m_indexCount; }
    uint32_t ListCount() const { return m_listCount; }
    const WheelListIndexEntry& IndexEntry(uint32_t i) const { return m_index[i]; }

private:
    DovResource::THandle m_lists[kMaxLists];
    WheelListIndexEntry m_index[kMaxIndexEntries];
    uint32_t m_indexCount = 0;
    uint32_t m_listCount = 0;
};

namespace DovBinding
{
class BindingManager;
}

// Publishes VehicleListEntry (96 bytes, 19 fields) and ManufacturerListEntry (16 bytes, 3
// fields) to the binding manager, once per process: the race cars and the view models both ask.
// True when this call registered them.
bool RegisterVehicleListBindings(DovBinding::BindingManager& manager);
// Forgets that the registration happened, for a manager made afresh.
void ResetVehicleListBindingsRegistered();
