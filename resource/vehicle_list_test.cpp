/*
 * Builds vehicle, character and wheel lists by hand in one block of low memory and checks how the
 * three list sets index, search, refuse and release them. MakeList and MakeCounted append an entry
 * and its payload at a running offset and return a handle to that entry, whose id is how a set
 * recognises a list it already holds. The last test stands apart from the block: it checks the
 * binding registration, which is remembered for the whole process, so it resets that state before
 * and after itself.
 */
#include "resource/vehicle_list.h"

#include "platform/virtual_memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace
{
// Vehicle lists in low memory, each behind an entry of its own with the id the set compares.
class VehicleListTest : public ::testing::Test
{
protected:
    // The helpers advance through the block without a bounds check, so it must outsize the largest
    // test. That is AddListRefusesWhatDoesNotFit: 1049 vehicles of 96 bytes plus 33 one-vehicle
    // lists and their headers, about 107 KB.
    static constexpr size_t BlockSize = 1 << 20;

    void SetUp() override
    {
        // When this fails, the fatal assertion leaves SetUp and GoogleTest skips the test body, so
        // no helper writes through a null block.
        block_ = static_cast<uint8_t*>(platform::AllocateLow(BlockSize));
        ASSERT_NE(block_, nullptr);
        // Fields the helpers leave unwritten, such as a vehicle's name or a character list's
        // entries pointer, therefore read as zero.
        std::memset(block_, 0, BlockSize);
    }
    // The sets are locals of the test bodies, so they are destroyed before the memory their
    // handles and record pointers refer to goes away.
    void TearDown() override { platform::Release(block_, BlockSize); }

    // A list of vehicles with these ids and manufacturers with these ids; its entry has id `low`.
    DovResource::THandle MakeList(uint32_t low, const std::vector<int32_t>& ids,
                                  const std::vector<uint32_t>& makers = {})
    {
        // The entry is constructed in place and its destructor is never run. Each step of used_ is
        // a multiple of 16, which keeps entries and records aligned within the block.
        auto* entry = new (block_ + used_) ResourceEntry();
        used_ += 64;
        entry->id.low = low;
        entry->id.high = 0x105;
        auto* list = reinterpret_cast<VehicleList*>(block_ + used_);
        // The payload address is kept in 32 bits, so the cast loses nothing only because the block
        // came from AllocateLow.
        entry->data[MAIN] = uint32_t(reinterpret_cast<uintptr_t>(list));
        used_ += 32;
        list->vehicleCount = uint32_t(ids.size());
        list->manufacturerCount = uint32_t(makers.size());
        // Header, vehicles and manufacturers lie back to back: three vehicles and no makers take
        // 64 + 32 + 288 = 384 bytes. With no makers the manufacturer pointer is still set, to the
        // end of the vehicles, and only the count says there are none.
        auto* vehicles = reinterpret_cast<VehicleListEntry*>(block_ + used_);
        used_ += uint32_t(ids.size()) * 96;
        auto* manufacturers = reinterpret_cast<ManufacturerListEntry*>(block_ + used_);
        used_ += uint32_t(makers.size()) * 16;
        list->vehicles.Set(vehicles);
        list->manufacturers.Set(manufacturers);
        // The ids go in exactly as given. A test that searches the list must pass them in
        // ascending signed order, since the set's search is binary.
        for (size_t i = 0; i < ids.size(); ++i)
            vehicles[i].id = uint32_t(ids[i]);
        for (size_t i = 0; i < makers.size(); ++i)
            manufacturers[i].id = makers[i];
        DovResource::THandle h;
        h.entry.Set(entry);
        return h;
    }
    // A 16-byte payload holding only its count, at `countOffset`; its entry has id `low`.
    DovResource::THandle MakeCounted(uint32_t low, uint32_t count, uint32_t countOffset)
    {
        auto* entry = new (block_ + used_) ResourceEntry();
        used_ += 64;
        entry->id.low = low;
        entry->data[MAIN] = uint32_t(reinterpret_cast<uintptr_t>(block_ + used_));
        // The caller chooses the offset because the count sits at byte 8 of a character list and
        // at byte 0 of a wheel list. No records follow it, so a large count here describes entries
        // that do not exist.
        std::memcpy(block_ + used_ + countOffset, &count, sizeof count);
        used_ += 16;
        DovResource::THandle h;
        h.entry.Set(entry);
        return h;
    }
    // Gives the address of the first record, so that the tests can compare returned pointers and
    // not just ids.
    const VehicleListEntry* Vehicles(const DovResource::THandle& h)
    {
        return reinterpret_cast<const VehicleList*>(h.GetData())->vehicles.Get();
    }

    uint8_t* block_ = nullptr;
    uint32_t used_ = 0;
};

TEST_F(VehicleListTest, FindVehicleIsASignedLowerBoundSearch)
{
    auto set = std::make_unique<VehicleListSet>();
    // Stored unsigned, -50 is 0xFFFFFFCE and would sort after 900, so the negative ids are found
    // only if the comparison is signed. The repeated 7 at indexes 3 and 4 shows which of two equal
    // ids is returned.
    const DovResource::THandle list = MakeList(1, {-50, -3, 0, 7, 7, 12, 900});
    ASSERT_TRUE(set->AddList(list));
    const VehicleListEntry* v = Vehicles(list);
    struct Case
    {
        int32_t id;
        int32_t index; // -1: not found
    };
    // The misses cover both ends (-51, 901) and two gaps (-1, 5). The lower bound of 5 is index 3,
    // whose id is 7, so the search must still compare ids before it reports a hit.
    for (const Case c : {Case{-50, 0}, Case{-3, 1}, Case{0, 2}, Case{7, 3}, Case{12, 5}, Case{900, 6},
                         Case{-51, -1}, Case{5, -1}, Case{901, -1}, Case{-1, -1}})
    {
        EXPECT_EQ(set->FindVehicle(uint32_t(c.id)), c.index < 0 ? nullptr : v + c.index) << c.id;
        EXPECT_EQ(set->FindVehicleIndex(uint32_t(c.id)), c.index) << c.id;
        if (c.index >= 0)
        {
            EXPECT_EQ(set->VehicleAt(c.index), v + c.index) << c.id;
        }
    }
    // FindVehicleIndex answers -1 for a miss, so passing its result straight to VehicleAt must
    // give null and not the record before the first.
    EXPECT_EQ(set->VehicleAt(-1), nullptr);
    EXPECT_EQ(set->VehicleAt(7), nullptr) << "past the searched vehicles";
    VehicleListSet empty;
    EXPECT_EQ(empty.FindVehicle(7), nullptr);
    EXPECT_EQ(empty.FindVehicleIndex(7), -1);
    EXPECT_EQ(empty.VehicleAt(0), nullptr);
}

TEST_F(VehicleListTest, AddListIndexesEachListOnceAndTheSearchStaysInTheFirst)
{
    auto set = std::make_unique<VehicleListSet>();
    const DovResource::THandle first = MakeList(1, {1, 2, 3});
    ASSERT_TRUE(set->AddList(first));
    // The same resource through another handle is held already.
    DovResource::THandle again = first;
    again.offset = 0;
    ASSERT_TRUE(set->AddList(again));
    EXPECT_EQ(set->ListCount(), 1u);
    EXPECT_EQ(set->IndexEntryCount(), 3u);
    const DovResource::THandle second = MakeList(2, {4, 5});
    ASSERT_TRUE(set->AddList(second));
    EXPECT_EQ(set->ListCount(), 2u);
    ASSERT_EQ(set->IndexEntryCount(), 5u);
    // List numbers count from 0 in the order the lists were added. Index entries 0 to 2 belong to
    // list 0, and entries 3 and 4 are vehicles 0 and 1 of list 1.
    EXPECT_EQ(set->IndexEntry(3).list, 1u);
    EXPECT_EQ(set->IndexEntry(4).entry, 1u);
    // Five index entries, but only the first list's three vehicles are searched: 4 and 5 lie
    // in the second list and are not read from past the first's records.
    EXPECT_NE(set->FindVehicle(3), nullptr);
    EXPECT_EQ(set->FindVehicle(4), nullptr);
    EXPECT_EQ(set->FindVehicle(5), nullptr);
    EXPECT_FALSE(set->AddList(DovResource::THandle{}));

    set->Release();
    EXPECT_EQ(set->ListCount(), 0u);
    EXPECT_EQ(set->IndexEntryCount(), 0u);
    EXPECT_EQ(set->FindVehicle(1), nullptr);
    // After Release the second list becomes the first one held, so id 5, which could not be found
    // a moment ago, is now within the searched vehicles.
    ASSERT_TRUE(set->AddList(second));
    EXPECT_NE(set->FindVehicle(5), nullptr);
}

TEST_F(VehicleListTest, AddListRefusesWhatDoesNotFit)
{
    auto set = std::make_unique<VehicleListSet>();
    std::vector<int32_t> many(1000);
    for (size_t i = 0; i < many.size(); ++i)
        many[i] = int32_t(i);
    ASSERT_TRUE(set->AddList(MakeList(1, many)));
    EXPECT_FALSE(set->AddList(MakeList(2, std::vector<int32_t>(25, 5000)))) << "1025 index entries";
    // A refused list leaves both counts as they were. The 24 vehicles added next therefore still
    // fit, filling the index exactly: 1000 + 24 = 1024.
    EXPECT_EQ(set->IndexEntryCount(), 1000u);
    EXPECT_EQ(set->ListCount(), 1u);
    ASSERT_TRUE(set->AddList(MakeList(3, std::vector<int32_t>(24, 5000))));
    EXPECT_EQ(set->IndexEntryCount(), 1024u);

    auto lists = std::make_unique<VehicleListSet>();
    // Each list needs an id of its own, or it would be skipped as already held. With one vehicle
    // apiece they use just 32 index entries, so the refusal that follows comes from the list limit
    // alone.
    for (uint32_t i = 0; i < 32; ++i)
        ASSERT_TRUE(lists->AddList(MakeList(100 + i, {1})));
    EXPECT_FALSE(lists->AddList(MakeList(200, {1}))) << "a 33rd list";
    EXPECT_EQ(lists->ListCount(), 32u);
}

TEST_F(VehicleListTest, ManufacturerLookups)
{
    auto set = std::make_unique<VehicleListSet>();
    EXPECT_EQ(set->Manufacturers().count, -1);
    EXPECT_EQ(set->Manufacturers().FindEntry(3), nullptr);
    EXPECT_EQ(set->Manufacturers().FindIndex(3), -1);
    EXPECT_FALSE(set->Manufacturers().Contains(3));
    // The ids are neither sorted nor unique, so a manufacturer lookup cannot use the vehicles'
    // binary search. Looking for 3 must stop at index 1, the earlier of the two matches.
    const DovResource::THandle list = MakeList(1, {1}, {8, 3, 3});
    // No AddList call comes first: the manufacturers are set independently of the held lists, yet
    // Release below clears them too.
    set->SetManufacturers(list);
    const ManufacturerList makers = set->Manufacturers();
    const auto* records = reinterpret_cast<const VehicleList*>(list.GetData())->manufacturers.Get();
    EXPECT_EQ(makers.count, 3);
    EXPECT_EQ(makers.FindEntry(3), records + 1) << "the first of equal ids";
    EXPECT_EQ(makers.FindIndex(8), 0);
    EXPECT_EQ(makers.FindIndex(9), -1);
    EXPECT_TRUE(makers.Contains(3));
    EXPECT_EQ(makers.GetEntry(2), records + 2);
    set->Release();
    EXPECT_EQ(set->Manufacturers().count, -1);
    EXPECT_EQ(set->Manufacturers().FindEntry(3), nullptr);
}

TEST_F(VehicleListTest, CharacterListsAreHeldOnceAndMustFit)
{
    auto makeCharacters = [&](uint32_t low, uint32_t count) { return MakeCounted(low, count, 8); };
    auto set = std::make_unique<CharacterListSet>();
    const DovResource::THandle list = makeCharacters(1, 3);
    ASSERT_TRUE(set->AddList(list));
    ASSERT_TRUE(set->AddList(list));
    EXPECT_EQ(set->ListCount(), 1u);
    EXPECT_EQ(set->IndexEntryCount(), 3u);
    // An empty list is accepted and uses up list number 1 without adding index entries. The next
    // list is therefore number 2, and its two characters are index entries 3 and 4.
    ASSERT_TRUE(set->AddList(makeCharacters(2, 0)));
    ASSERT_TRUE(set->AddList(makeCharacters(3, 2)));
    EXPECT_EQ(set->IndexEntry(4).list, 2u);
    EXPECT_EQ(set->IndexEntry(4).entry, 1u);
    // 5 + 1020 = 1025 entries, one more than the index holds.
    EXPECT_FALSE(set->AddList(makeCharacters(4, 1020)));
    EXPECT_EQ(set->IndexEntryCount(), 5u);
    set->Release();
    EXPECT_EQ(set->ListCount(), 0u);
}

TEST_F(VehicleListTest, WheelListsIndexTheirWheelsAndMustFit)
{
    auto makeWheels = [&](uint32_t low, uint32_t count) { return MakeCounted(low, count, 0); };
    auto set = std::make_unique<WheelListSet>();
    // Before any list is added, unused index entries already hold a zero flag and all-ones list
    // and entry numbers, so they cannot be mistaken for wheel 0 of list 0.
    EXPECT_EQ(set->IndexEntry(0).flag, 0u);
    EXPECT_EQ(set->IndexEntry(255).list, 0xFFFFFFFFu);
    EXPECT_EQ(set->IndexEntry(255).entry, 0xFFFFFFFFu);
    const DovResource::THandle list = makeWheels(1, 4);
    ASSERT_TRUE(set->AddList(list));
    ASSERT_TRUE(set->AddList(list));
    EXPECT_EQ(set->ListCount(), 1u);
    ASSERT_TRUE(set->AddList(makeWheels(2, 250)));
    EXPECT_EQ(set->IndexEntryCount(), 254u);
    // The first list fills index entries 0 to 3, so entry 253 is wheel 253 - 4 = 249 of list 1,
    // the last wheel added.
    EXPECT_EQ(set->IndexEntry(253).list, 1u);
    EXPECT_EQ(set->IndexEntry(253).entry, 249u);
    EXPECT_EQ(set->IndexEntry(253).flag, 0u);
    EXPECT_FALSE(set->AddList(makeWheels(3, 3))) << "257 index entries";
    EXPECT_EQ(set->IndexEntryCount(), 254u);
    EXPECT_TRUE(set->AddList(makeWheels(4, 2)));
    EXPECT_EQ(set->IndexEntryCount(), 256u);
    EXPECT_FALSE(set->AddList(DovResource::THandle{}));
}
} // namespace

#include "core/text/crc.h"
#include "resource/binding/binding_test_fixture.h"

TEST(VehicleListBindings, BothTypesWithTheirFieldsOncePerProcess)
{
    using Code = DovBinding::EBindingValueType;
    using DovBinding::BindingManager;
    // The offsets are plain numbers, so a field that moves in VehicleListEntry shows up here. The
    // manufacturer (20), gameTopSpeed (44) and flags (80) are not published, and so have no row.
    const struct
    {
        const char* name;
        uint32_t offset;
        Code code;
        const char* description;
    } vehicle[] = {
        {"ID", 0, Code(12), "Vehicle ID"},
        {"Name", 4, Code(12), "Vehicle Name"},
        {"Description", 8, Code(12), "Vehicle Description"},
        {"Tagline", 12, Code(12), "Vehicle Tagline"},
        {"ShortName", 16, Code(12), "Vehicle Short Name"},
        {"DriveTrain", 24, Code(12), "Vehicle DriveTrain"},
        {"EngineType", 28, Code(12), "Vehicle EngineType"},
        {"Image", 32, Code(12), "Vehicle Image"},
        {"NameImage", 36, Code(12), "Vehicle Name Image"},
        {"TopSpeed", 40, Code(5), "Real World Top Speed in MPH"},
        {"Acceleration", 52, Code(5), "0-60 Acceleration in MPH"},
        {"NumberProduced", 56, Code(1), "Number Produced"},
        {"Price", 60, Code(1), "Vehicle Price"},
        {"Power", 64, Code(1), "Vehicle Power"},
        {"PowerRPM", 68, Code(1), "Vehicle Power RPM"},
        {"Year", 72, Code(1), "Vehicle Year"},
        {"Weight", 76, Code(1), "Weight in KG"},
        {"Tier", 88, Code(0), "Vehicle Tier"},
        {"CarSelectSound", 92, Code(12), "Car Select Sound"},
    };
    const struct
    {
        const char* name;
        uint32_t offset;
        const char* description;
    } manufacturer[] = {
        {"ID", 0, "Manufacturer ID"}, {"Name", 4, "Manufacturer Name"}, {"Image", 12, "Manufacturer Image"}};

    // Another test in the same process may have registered the types already, and then the call
    // below would return false and leave this manager empty.
    ResetVehicleListBindingsRegistered();
    BindingTest::Registry registry;
    BindingManager& m = registry.manager;
    EXPECT_TRUE(RegisterVehicleListBindings(m));
    const DovBinding::BindingTypeRecord* v = m.FindType(StringCrc32("VehicleListEntry"));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->size, 96u);
    EXPECT_STREQ(v->description, "Vehicle List Information");
    // Together with the loop, which finds 19 different names, this count shows that no further
    // field is published.
    EXPECT_EQ(v->propertyCount, 19u);
    for (const auto& f : vehicle)
    {
        const DovBinding::BindingPropertyRecord* p = BindingManager::FindProperty(v, StringCrc32(f.name));
        ASSERT_NE(p, nullptr) << f.name;
        EXPECT_EQ(p->location, f.offset) << f.name;
        EXPECT_EQ(p->valueCode, f.code) << f.name;
        EXPECT_EQ(p->arity, 0u) << f.name;
        EXPECT_EQ(p->referencedType, nullptr) << f.name;
        EXPECT_STREQ(p->description, f.description);
    }
    const DovBinding::BindingTypeRecord* mt = m.FindType(StringCrc32("ManufacturerListEntry"));
    ASSERT_NE(mt, nullptr);
    EXPECT_EQ(mt->size, 16u);
    EXPECT_STREQ(mt->description, "Manufacturer Information");
    EXPECT_EQ(mt->propertyCount, 3u);
    for (const auto& f : manufacturer)
    {
        const DovBinding::BindingPropertyRecord* p = BindingManager::FindProperty(mt, StringCrc32(f.name));
        ASSERT_NE(p, nullptr) << f.name;
        EXPECT_EQ(p->location, f.offset);
        EXPECT_EQ(p->valueCode, Code::StringId);
        EXPECT_STREQ(p->description, f.description);
    }

    // Once per process: a second manager asking again gets nothing.
    BindingTest::Registry other;
    EXPECT_FALSE(RegisterVehicleListBindings(other.manager));
    EXPECT_EQ(other.manager.FindType(StringCrc32("VehicleListEntry")), nullptr);
    // The registered types belong to a registry that ends with this test, so the next caller in
    // the process must be able to register them again.
    ResetVehicleListBindingsRegistered();
}
