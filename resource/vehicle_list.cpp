/*
 * Gathers loaded vehicle, character and wheel lists into sets that hold the handles and an index
 * of (list, entry) pairs, and describes vehicle and manufacturer entries to the binding manager.
 * The three AddList methods read a count from the loaded data and share ListAppend, which does the
 * duplicate and capacity checks. Vehicle lookups go through SearchRange, which yields one run of
 * records from the list named by the first index entry. Release empties a set so that it can be
 * filled again.
 */
#include "resource/vehicle_list.h"

#include <cstring>

#include "resource/binding/binding_manager.h"

namespace
{
// Two handles name one resource when their entries' first two words (the id) agree.
bool ListSameResource(const DovResource::THandle& a, const DovResource::THandle& b)
{
    // Both entries are tested before either id is read, so an empty handle matches nothing, not
    // even another empty one.
    return a.entry && b.entry && a.entry->id.low == b.entry->id.low && a.entry->id.high == b.entry->id.high;
}

// Holds the list of `entries` entries and indexes each; a list already held is skipped, one
// that does not fit (32 handles, `capacity` index entries) refused.
template <typename Entry>
bool ListAppend(DovResource::THandle* lists, uint32_t& listCount, Entry* index, uint32_t capacity,
                uint32_t& indexCount, const DovResource::THandle& handle, uint32_t entries)
{
    // Runs before the capacity test, so adding a held list again succeeds even when the set is
    // full.
    for (uint32_t i = 0; i < listCount; ++i)
        if (ListSameResource(lists[i], handle))
            return true;
    // Both limits are tested before anything is written, so a refusal leaves the set unchanged.
    // Subtracting avoids a wrap: with 90 entries held, 90 + 0xFFFFFFFF would come to 89 and seem
    // to fit. indexCount never exceeds capacity, so the difference cannot wrap either.
    if (listCount >= VehicleListSet::kMaxLists || entries > capacity - indexCount)
        return false;
    const uint32_t number = listCount;
    lists[listCount++] = handle;
    // Lists of 3 and 2 entries give the pairs (0,0), (0,1), (0,2), (1,0), (1,1). A list without
    // entries takes a handle place but no index entry.
    for (uint32_t i = 0; i < entries; ++i)
    {
        index[indexCount].list = number;
        index[indexCount++].entry = i;
    }
    return true;
}
} // namespace

// ListAppend tests against VehicleListSet::kMaxLists whichever set calls it, so a smaller limit in
// CharacterListSet would let handles be written past its own.
static_assert(CharacterListSet::kMaxLists == VehicleListSet::kMaxLists &&
              CharacterListSet::kMaxIndexEntries == VehicleListSet::kMaxIndexEntries);

VehicleListSet::VehicleListSet()
{
    ClearIndex();
}

// Resets the index and both counts but leaves the handles in m_lists, which Release clears itself.
void VehicleListSet::ClearIndex()
{
    for (ListIndexEntry& e : m_index)
        e = {0xFFFFFFFFu, 0xFFFFFFFFu};
    m_indexCount = 0;
    m_listCount = 0;
}

bool VehicleListSet::AddList(const DovResource::THandle& handle)
{
    const auto* list = reinterpret_cast<const VehicleList*>(handle.GetData());
    return list != nullptr && ListAppend(m_lists, m_listCount, m_index, kMaxIndexEntries, m_indexCount,
                                         handle, list->vehicleCount);
}

// Keeps a pointer into the list's data and not the handle, so the list must stay loaded while the
// manufacturers are in use. A handle without data leaves the earlier manufacturers in place.
void VehicleListSet::SetManufacturers(const DovResource::THandle& handle)
{
    const auto* list = reinterpret_cast<const VehicleList*>(handle.GetData());
    if (list == nullptr)
        return;
    m_manufacturers = list->manufacturers.Get();
    // A count that does not fit the signed field is no list the loader passed.
    m_manufacturerCount = list->manufacturerCount <= 0x7FFFFFFFu ? int32_t(list->manufacturerCount) : -1;
}

void VehicleListSet::Release()
{
    for (DovResource::THandle& h : m_lists)
        h = DovResource::THandle{};
    m_manufacturers = nullptr;
    m_manufacturerCount = -1;
    // Index entries of released lists would name handles that are gone.
    ClearIndex();
}

// Starts at the first index entry, which belongs to a later list when the first one added has no
// vehicles. With lists of 5 and 7 vehicles the index has 12 entries, but the range is the 5 of the
// first list. On every null answer the length is 0, so callers can rely on the length alone.
const VehicleListEntry* VehicleListSet::SearchRange(uint32_t* length) const
{
    *length = 0;
    if (m_indexCount == 0)
        return nullptr;
    const ListIndexEntry& first = m_index[0];
    if (first.list >= m_listCount)
        return nullptr;
    const auto* list = reinterpret_cast<const VehicleList*>(m_lists[first.list].GetData());
    if (list == nullptr || first.entry >= list->vehicleCount)
        return nullptr;
    // The range is as long as the index, but never past the first list's own vehicles.
    const uint32_t room = list->vehicleCount - first.entry;
    *length = m_indexCount < room ? m_indexCount : room;
    return list->vehicles.Get() + first.entry;
}

const VehicleListEntry* VehicleListSet::FindVehicle(uint32_t id) const
{
    uint32_t length = 0;
    const VehicleListEntry* records = SearchRange(&length);
    // Ids are compared as signed numbers, so the records must be sorted that way: 0xFFFFFFFF
    // counts as -1 and comes before 0. In another order the search can miss an id that is present.
    const int32_t key = int32_t(id);
    uint32_t begin = 0;
    uint32_t count = length;
    // Finds the first record not below key. For ids -3, 2, 7, 9, 12 and key 9: 7 is below, so
    // begin is 3 and count 2; 12 is not, so count is 1; 9 is not, so count is 0 and begin stays at
    // 3.
    while (count > 0)
    {
        const uint32_t half = count / 2;
        if (int32_t(records[begin + half].id) < key)
        {
            begin += half + 1;
            count -= half + 1;
        }
        else
            count = half;
    }
    // begin equals length when every id is smaller or the range is empty, so it is tested before
    // the record is read.
    return begin < length && records[begin].id == id ? records + begin : nullptr;
}

int32_t VehicleListSet::FindVehicleIndex(uint32_t id) const
{
    uint32_t length = 0;
    const VehicleListEntry* records = SearchRange(&length);
    const VehicleListEntry* found = FindVehicle(id);
    // FindVehicle searches the same range, so the difference of the two pointers is the position,
    // and VehicleAt takes that number back to the same record.
    return found != nullptr ? int32_t(found - records) : -1;
}

const VehicleListEntry* VehicleListSet::VehicleAt(int32_t index) const
{
    uint32_t length = 0;
    const VehicleListEntry* records = SearchRange(&length);
    return index >= 0 && uint32_t(index) < length ? records + index : nullptr;
}

int32_t ManufacturerList::FindIndex(uint32_t id) const
{
    // Entries need no order here, and the first match wins. Null entries or a negative count give
    // -1.
    for (int32_t i = 0; entries != nullptr && i < count; ++i)
        if (entries[i].id == id)
            return i;
    return -1;
}

const ManufacturerListEntry* ManufacturerList::FindEntry(uint32_t id) const
{
    const int32_t index = FindIndex(id);
    return index < 0 ? nullptr : entries + index;
}

bool CharacterListSet::AddList(const DovResource::THandle& handle)
{
    const auto* list = reinterpret_cast<const CharacterList*>(handle.GetData());
    return list != nullptr &&
           ListAppend(m_lists, m_listCount, m_index, kMaxIndexEntries, m_indexCount, handle, list->count);
}

// The index keeps its old values, but with m_indexCount at 0 the next AddList overwrites them from
// the start.
void CharacterListSet::Release()
{
    for (DovResource::THandle& h : m_lists)
        h = DovResource::THandle{};
    m_indexCount = 0;
    m_listCount = 0;
}

// ListAppend sets only list and entry, so whatever else an index entry holds keeps the value given
// here.
WheelListSet::WheelListSet()
{
    for (WheelListIndexEntry& e : m_index)
        e = {0, 0xFFFFFFFFu, 0xFFFFFFFFu};
}

bool WheelListSet::AddList(const DovResource::THandle& handle)
{
    const uint8_t* payload = handle.GetData();
    if (payload == nullptr)
        return false;
    // The payload starts with its wheel count, copied out as bytes so that its address needs no
    // particular alignment.
    uint32_t wheels = 0;
    std::memcpy(&wheels, payload, sizeof wheels);
    return ListAppend(m_lists, m_listCount, m_index, kMaxIndexEntries, m_indexCount, handle, wheels);
}

// --- Bindings -----------------------------------------------------------------------------------

namespace
{
// One flag for the whole program, not one for each manager.
bool g_vehicleListBindingsRegistered = false;

// code has to suit the member at offset, as the compiler does not compare the two: tier is bound
// as Int16, year as Int32.
struct BoundField
{
    const char* name;
    uint32_t offset;
    DovBinding::EBindingValueType code;
    const char* description;
};
} // namespace

bool RegisterVehicleListBindings(DovBinding::BindingManager& manager)
{
    // A second call registers nothing and returns false, even for a different manager, until
    // ResetVehicleListBindingsRegistered is called.
    if (g_vehicleListBindingsRegistered)
        return false;
    g_vehicleListBindingsRegistered = true;
    using Code = DovBinding::EBindingValueType;
    using V = VehicleListEntry;
    using M = ManufacturerListEntry;
    static const BoundField vehicleFields[] = {
        {"ID", offsetof(V, id), Code::StringId, "Vehicle ID"},
        {"Name", offsetof(V, name), Code::StringId, "Vehicle Name"},
        {"Description", offsetof(V, description), Code::StringId, "Vehicle Description"},
        {"Tagline", offsetof(V, tagline), Code::StringId, "Vehicle Tagline"},
        {"NameImage", offsetof(V, nameImage), Code::StringId, "Vehicle Name Image"},
        {"ShortName", offsetof(V, shortName), Code::StringId, "Vehicle Short Name"},
        {"Image", offsetof(V, image), Code::StringId, "Vehicle Image"},
        {"TopSpeed", offsetof(V, topSpeed), Code::Float, "Real World Top Speed in MPH"},
        {"Acceleration", offsetof(V, acceleration), Code::Float, "0-60 Acceleration in MPH"},
        {"Weight", offsetof(V, weight), Code::Int32, "Weight in KG"},
        {"NumberProduced", offsetof(V, numberProduced), Code::Int32, "Number Produced"},
        {"Price", offsetof(V, price), Code::Int32, "Vehicle Price"},
        {"Power", offsetof(V, power), Code::Int32, "Vehicle Power"},
        {"PowerRPM", offsetof(V, powerRpm), Code::Int32, "Vehicle Power RPM"},
        {"Year", offsetof(V, year), Code::Int32, "Vehicle Year"},
        {"Tier", offsetof(V, tier), Code::Int16, "Vehicle Tier"},
        {"DriveTrain", offsetof(V, driveTrain), Code::StringId, "Vehicle DriveTrain"},
        {"EngineType", offsetof(V, engineType), Code::StringId, "Vehicle EngineType"},
        {"CarSelectSound", offsetof(V, carSelectSound), Code::StringId, "Car Select Sound"},
    };
    static const BoundField manufacturerFields[] = {
        {"ID", offsetof(M, id), Code::StringId, "Manufacturer ID"},
        {"Name", offsetof(M, name), Code::StringId, "Manufacturer Name"},
        {"Image", offsetof(M, image), Code::StringId, "Manufacturer Image"},
    };
    // The fields refer to their type by this string, so the name here and the one in the loop
    // below must stay the same.
    manager.RegisterType("VehicleListEntry", sizeof(V), "Vehicle List Information");
    for (const BoundField& f : vehicleFields)
        manager.RegisterField("VehicleListEntry", f.name, nullptr, f.offset, 1, f.code, 0, f.description);
    manager.RegisterType("ManufacturerListEntry", sizeof(M), "Manufacturer Information");
    for (const BoundField& f : manufacturerFields)
        manager.RegisterField("ManufacturerListEntry", f.name, nullptr, f.offset, 1, f.code, 0,
                              f.description);
    return true;
}

// Clears only the flag; what a manager has already been given is not taken back.
void ResetVehicleListBindingsRegistered()
{
    g_vehicleListBindingsRegistered = false;
}
