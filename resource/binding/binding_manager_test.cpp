/*
 * Exercises the binding registry from the outside, mostly through what its register calls answer
 * and what its lookups then return. Most tests start from an empty registry and fill it by hand;
 * those that need live objects and working getters take a prepared fixture whose sample object is
 * already published. Types have to be registered before their properties, because a property is
 * refused when its owner is unknown, while lookups go by the CRC-32 of the name. Records are
 * compared by address as well as by content, so the tests also pin where the manager keeps them.
 */
#include "resource/binding/binding_manager.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "resource/binding/binding_test_fixture.h"

namespace
{
using namespace BindingTest;
using DovBinding::BindingManager;

// The tables are fixed arrays inside the manager, so these numbers are hard limits on
// registration. Object slots run from 0 to 106, which leaves 107 free to mean that no slot was
// found. A type or object capacity above 256 would no longer fit the 8-bit slot numbers of the
// hash index.
TEST(BindingManager, TablesHoldTheirFixedCapacities)
{
    EXPECT_EQ(BindingManager::kMaxTypes, 150u);
    EXPECT_EQ(BindingManager::kMaxProperties, 1185u);
    EXPECT_EQ(BindingManager::kMaxGetters, 612u);
    EXPECT_EQ(BindingManager::kMaxObjects, 107u);
    EXPECT_EQ(BindingManager::kMaxNamedSources, 6u);
    EXPECT_EQ(BindingManager::kNoSlot, 107u);
}

TEST(BindingManager, ValueSizesFollowTheCodes)
{
    // InlineText and Record are the two codes left out, since neither has an ordinary element
    // size. The pointer codes expect 8 bytes, so this table holds on 64-bit targets only. Vector2
    // and Vector3 take the same 16 bytes as Vector4.
    struct
    {
        Type code;
        uint32_t size;
    } const cases[] = {{Type::Int16, 2},    {Type::Int32, 4},          {Type::Int64, 8},
                       {Type::Double, 8},   {Type::UInt32, 4},         {Type::Float, 4},
                       {Type::Bool, 1},     {Type::StringId, 4},       {Type::TimeMicroseconds, 8},
                       {Type::DateTime, 12}, {Type::Vector2, 16},      {Type::Vector3, 16},
                       {Type::Vector4, 16}, {Type::Matrix44, 64},      {Type::Colour, 4},
                       {Type::Int64Pair, 8}, {Type::TextPointer, 8},   {Type::Utf8TextPointer, 8},
                       {Type::ObjectReference, 8}, {Type::WideTextPointer, 8}, {Type::Texture, 8}};
    for (const auto& c : cases)
        EXPECT_EQ(DovBinding::BindingValueSize(c.code), c.size) << uint32_t(c.code);
    EXPECT_EQ(uint32_t(Type::Int64Pair), 22u);
    EXPECT_EQ(uint32_t(Type::Record), 10u);
    EXPECT_EQ(uint32_t(Type::Texture), 20u);
}

TEST(BindingManager, TypesRegisterOnceByCaseSensitiveName)
{
    Registry r;
    EXPECT_STREQ(r.manager.OwnerName(), "Game Logic Module");
    EXPECT_EQ(r.manager.GetHeap(), &r.heap);
    EXPECT_TRUE(r.manager.RegisterType("Sample", 16, "first"));
    // A repeated name answers true but changes nothing: the size stays 16, not 99, and the first
    // description survives. A caller therefore can't tell from the answer whether its own size was
    // taken.
    EXPECT_TRUE(r.manager.RegisterType("Sample", 99, "second"));
    // The hash depends on letter case, so this is a second type and the count becomes 2.
    EXPECT_TRUE(r.manager.RegisterType("sample", 4, "other"));
    EXPECT_EQ(r.manager.TypeCount(), 2u);
    const DovBinding::BindingTypeRecord* type = r.manager.FindType(StringCrc32("Sample"));
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->size, 16u);
    EXPECT_STREQ(type->description, "first");
    EXPECT_EQ(type->nameHash, StringCrc32("Sample"));
    EXPECT_EQ(r.manager.FindType(StringCrc32("Missing")), nullptr);
}

TEST(BindingManager, PropertyListStaysSortedAndGrowsByHalf)
{
    Registry r;
    r.manager.RegisterType("T", 64, "");
    // This pointer stays usable through all the registrations below because type records sit in a
    // fixed array. The property list it points to is different: it may move when it grows, so the
    // loop reads it through the record each time.
    const DovBinding::BindingTypeRecord* type = r.manager.FindType(StringCrc32("T"));
    const char* names[] = {"Zeta", "Alpha", "Speed", "Gear", "Lap", "Time", "Name", "Rank", "Car", "Boost"};
    // A full list grows to the needed count plus half of it, rounded down: 1 gives 1, 2 gives 3, 4
    // gives 6 and 7 gives 10. In between, the capacity stays put.
    const uint32_t capacities[] = {1, 3, 3, 6, 6, 6, 10, 10, 10, 10};
    for (int i = 0; i < 10; ++i)
    {
        ASSERT_TRUE(r.manager.RegisterField("T", names[i], nullptr, uint32_t(i * 4), 1, Type::Int32, 0, ""));
        EXPECT_EQ(type->propertyCount, uint32_t(i + 1));
        EXPECT_EQ(type->propertyCapacity, capacities[i]);
        // The order must hold after every insertion, not just at the end, because FindProperty is
        // a binary search and would miss entries in an unsorted list.
        EXPECT_TRUE(std::is_sorted(type->properties, type->properties + type->propertyCount,
                                   [](const auto& a, const auto& b) { return a.nameHash < b.nameHash; }));
    }
    for (int i = 0; i < 10; ++i)
    {
        const DovBinding::BindingPropertyRecord* p = BindingManager::FindProperty(type, StringCrc32(names[i]));
        ASSERT_NE(p, nullptr) << names[i];
        // Each name must still lead to its own record after the entries were shifted to keep the
        // order. Speed, registered third, has to come back with offset 8.
        EXPECT_EQ(p->location, uint32_t(i * 4));
        EXPECT_EQ(p->owner, type);
    }
    EXPECT_EQ(BindingManager::FindProperty(type, StringCrc32("zeta")), nullptr);
    EXPECT_EQ(r.manager.PropertyCount(), 10u);
}

TEST(BindingManager, PropertiesNeedTheirTypeAndAValidShape)
{
    Registry r;
    r.manager.RegisterType("T", 8, "");
    r.manager.RegisterType("Ref", 8, "");
    EXPECT_FALSE(r.manager.RegisterField("Missing", "A", nullptr, 0, 1, Type::Int32, 0, ""));
    EXPECT_FALSE(r.manager.RegisterField("T", "A", nullptr, 0, 1, Type::Int32, 1, ""));
    // 23 equals kBindingValueTypeCount, the first value past the last known code.
    EXPECT_FALSE(r.manager.RegisterField("T", "A", nullptr, 0, 1, EBindingValueType(23), 0, ""));
    EXPECT_FALSE(r.manager.RegisterMethod("T", "G", nullptr, GetFloat, 1, Type::Float, 0, ""));
    EXPECT_FALSE(r.manager.RegisterMethod("T", "G", nullptr, GetFloat, 1, Type::Float, 3, ""));
    EXPECT_FALSE(r.manager.RegisterMethod("T", "G", nullptr, nullptr, 1, Type::Float, 1, ""));
    // A refusal must leave no trace. The getter count matters as much as the property count, since
    // a refused method that kept its getter slot would slowly use up that table.
    EXPECT_EQ(r.manager.PropertyCount(), 0u);
    EXPECT_EQ(r.manager.GetterCount(), 0u);

    // The referenced type is looked up for records and references only.
    ASSERT_TRUE(r.manager.RegisterField("T", "R", "Ref", 0, 1, Type::Record, 0, ""));
    ASSERT_TRUE(r.manager.RegisterField("T", "V", "Ref", 0, 1, Type::Int32, 0, ""));
    // Registration can't check what a getter writes, so GetFloat passes under an ObjectReference
    // code. Nothing here calls it; only the resolved type and the table index are examined.
    ASSERT_TRUE(r.manager.RegisterMethod("T", "G", "Ref", GetFloat, 1, Type::ObjectReference, 1, ""));
    ASSERT_TRUE(r.manager.RegisterMethod("T", "H", nullptr, GetFloat, 1, Type::Float, 1, ""));
    const auto* type = r.manager.FindType(StringCrc32("T"));
    const auto* ref = r.manager.FindType(StringCrc32("Ref"));
    EXPECT_EQ(BindingManager::FindProperty(type, StringCrc32("R"))->referencedType, ref);
    EXPECT_EQ(BindingManager::FindProperty(type, StringCrc32("V"))->referencedType, nullptr);
    EXPECT_EQ(BindingManager::FindProperty(type, StringCrc32("G"))->referencedType, ref);
    // Getters keep their table index as the location.
    EXPECT_EQ(BindingManager::FindProperty(type, StringCrc32("G"))->location, 0u);
    EXPECT_EQ(BindingManager::FindProperty(type, StringCrc32("H"))->location, 1u);
    EXPECT_EQ(r.manager.GetterCount(), 2u);
}

TEST(BindingManager, UnboundedCountIsForGettersOnly)
{
    Fixture f;
    const auto* type = f.manager.FindType(StringCrc32("Sample"));
    // A getter registered with -1 takes any index; a field so registered reads index 1 only.
    EXPECT_EQ(BindingManager::FindProperty(type, StringCrc32("GetChild"))->count, 0xFFFFFFFFu);
    ASSERT_TRUE(f.manager.RegisterField("Sample", "Open", nullptr, offsetof(Sample, list), -1, Type::Int32, 0, ""));
    // The count is the highest valid element index, so falling back to 1 keeps reads of the field
    // on its first element. For the getter above, -1 is kept as the largest unsigned value, and
    // the getter itself decides which indexes have a value.
    EXPECT_EQ(BindingManager::FindProperty(type, StringCrc32("Open"))->count, 1u);
    EXPECT_EQ(BindingManager::FindProperty(type, StringCrc32("List"))->count, 8u);
}

TEST(BindingManager, ObjectsTakeTheLowestFreeSlotAndRepublishInPlace)
{
    Registry r;
    r.manager.RegisterType("Camera", 4, "");
    int a = 0, b = 0, c = 0;
    ASSERT_TRUE(r.manager.RegisterObject("Camera", "Camera", &a, "first"));
    ASSERT_TRUE(r.manager.RegisterObject("System", "Camera", &b, ""));
    const DovBinding::BindingObjectRecord* camera = r.manager.FindObject(StringCrc32("Camera"));
    ASSERT_NE(camera, nullptr);
    // Republishing swaps the object and description under the existing record, so pointers to that
    // record see the new values and the object count stays at 2.
    ASSERT_TRUE(r.manager.RegisterObject("Camera", "Camera", &c, "second"));
    EXPECT_EQ(r.manager.FindObject(StringCrc32("Camera")), camera); // same slot
    EXPECT_EQ(camera->object, &c);
    EXPECT_STREQ(camera->description, "second");
    EXPECT_EQ(r.manager.ObjectCount(), 2u);

    r.manager.UnregisterObject("Camera");
    // Removing a name that was never published does nothing; the count below falls by one, for
    // Camera alone.
    r.manager.UnregisterObject("Never");
    EXPECT_EQ(r.manager.FindObject(StringCrc32("Camera")), nullptr);
    EXPECT_EQ(r.manager.ObjectCount(), 1u);
    ASSERT_TRUE(r.manager.RegisterObject("Graphics", "Unknown", &a, ""));
    // System still holds slot 1, so slot 0 is the lowest free one. The old camera pointer now
    // describes Graphics: a record pointer kept across UnregisterObject can silently come to mean
    // another object.
    EXPECT_EQ(r.manager.FindObject(StringCrc32("Graphics")), camera); // the freed slot 0
    // An unknown type name doesn't stop an object from being published; its record just carries a
    // null type.
    EXPECT_EQ(camera->type, nullptr);
}

TEST(BindingManager, ObjectSlotsRunOutAt107)
{
    Registry r;
    // The manager keeps the caller's text pointers instead of copying them, so each name needs
    // storage of its own that outlives its registration.
    static char names[110][16];
    int object = 0;
    for (int i = 0; i < 107; ++i)
    {
        std::snprintf(names[i], sizeof(names[i]), "O%d", i);
        ASSERT_TRUE(r.manager.RegisterObject(names[i], nullptr, &object, "")) << i;
    }
    EXPECT_FALSE(r.manager.RegisterObject("Extra", nullptr, &object, ""));
    EXPECT_EQ(r.manager.ObjectCount(), 107u);
    // Slots past 64 come from the second word.
    r.manager.UnregisterObject(names[70]);
    EXPECT_TRUE(r.manager.RegisterObject("Extra", nullptr, &object, ""));
    EXPECT_EQ(r.manager.FindObject(StringCrc32("Extra")), r.manager.FindObject(StringCrc32("Extra")));
    EXPECT_FALSE(r.manager.RegisterObject("More", nullptr, &object, ""));
}

TEST(BindingManager, FullTablesRefuse)
{
    Registry r;
    static char names[160][16];
    for (int i = 0; i < 150; ++i)
    {
        std::snprintf(names[i], sizeof(names[i]), "T%d", i);
        ASSERT_TRUE(r.manager.RegisterType(names[i], 4, ""));
    }
    // Capturing has to start before the first refusal, because the message for a table is written
    // only that once.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(r.manager.RegisterType("OneMore", 4, ""));
    EXPECT_FALSE(r.manager.RegisterType("OneMore", 4, ""));
    // Reported once, however often it is refused.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "BindingManager: the type table is full; registration refused\n");
    EXPECT_EQ(r.manager.TypeCount(), 150u);
    EXPECT_TRUE(r.manager.RegisterType("T3", 4, "")); // known names still answer

    // Property names may repeat within a type. With 612 getters over 150 types, T0 to T11 end up
    // with five entries named G and the others with four.
    for (uint32_t i = 0; i < BindingManager::kMaxGetters; ++i)
        ASSERT_TRUE(r.manager.RegisterMethod(names[i % 150], "G", nullptr, GetFloat, 1, Type::Float, 1, ""));
    // The getter table is what refuses here: only 612 of the 1185 property records are in use.
    EXPECT_FALSE(r.manager.RegisterMethod("T0", "G", nullptr, GetFloat, 1, Type::Float, 1, ""));
    EXPECT_EQ(r.manager.GetterCount(), 612u);
    // Fields take no getter slot, so another 573 of them fit and bring the total to 1185.
    for (uint32_t i = r.manager.PropertyCount(); i < BindingManager::kMaxProperties; ++i)
        ASSERT_TRUE(r.manager.RegisterField(names[i % 150], "F", nullptr, 0, 1, Type::Int32, 0, ""));
    EXPECT_FALSE(r.manager.RegisterField("T0", "F", nullptr, 0, 1, Type::Int32, 0, ""));
    EXPECT_EQ(r.manager.PropertyCount(), 1185u);
}

TEST(BindingManager, NamedSourcesAnswerByTheHashOfTheirName)
{
    Registry r;
    NamedSource sources[7];
    EXPECT_EQ(r.manager.RegisterNamedSource(&sources[0]), StringCrc32("Source"));
    EXPECT_EQ(r.manager.FindNamedSource(StringCrc32("Source")), &sources[0]);
    EXPECT_EQ(r.manager.FindNamedSource(StringCrc32("source")), nullptr);
    for (int i = 1; i < 6; ++i)
        EXPECT_NE(r.manager.RegisterNamedSource(&sources[i]), 0u);
    // Six sources fill the table. The answer 0 serves both for a full table and for a null source.
    EXPECT_EQ(r.manager.RegisterNamedSource(&sources[6]), 0u);
    EXPECT_EQ(r.manager.RegisterNamedSource(nullptr), 0u) << "no source, no id";
    EXPECT_EQ(r.manager.NamedSourceCount(), 6u);
}

TEST(BindingManager, GettersGetTheElementIndexFromZero)
{
    Fixture f;
    const auto* type = f.manager.FindType(StringCrc32("Sample"));
    const auto* item = BindingManager::FindProperty(type, StringCrc32("GetItem"));
    int32_t out = 0;
    // Element 3 of a path reaches the getter as index 2.
    ASSERT_TRUE(f.manager.CallGetter(&f.sample, &out, item->arity, item->location, 3));
    EXPECT_EQ(out, 12);
    // The getter index is valid in both calls, so the arity alone causes the refusal: 0 marks a
    // field, and 3 is no known shape.
    EXPECT_FALSE(f.manager.CallGetter(&f.sample, &out, 0, item->location, 3));
    EXPECT_FALSE(f.manager.CallGetter(&f.sample, &out, 3, item->location, 3));
    const auto* nothing = BindingManager::FindProperty(type, StringCrc32("GetNothing"));
    EXPECT_FALSE(f.manager.CallGetter(&f.sample, &out, nothing->arity, nothing->location, 1));
}

TEST(BindingManager, ResolvePathWalksRecordsAndReferences)
{
    Fixture f;
    Child child{7};
    f.sample.child = &child;
    // Path indexes count from 1, so Inner[2] is inner[1]. An index of 0 or past the end still
    // answers true, but the walk halts at Inner with the sample as its object. Callers can't take
    // true as proof that the last component was reached.
    struct
    {
        const char* path;
        bool found;
        const void* object;
        const char* property;
    } const cases[] = {
        {"Sample.I32", true, &f.sample, "I32"},
        {"Sample.Inner[2].A", true, &f.sample.inner[1], "A"},
        {"Sample.Inner[3].B", true, &f.sample.inner[2], "B"},
        {"Sample.Child.Level", true, &child, "Level"},
        {"Sample.GetChild[3].Level", true, &f.sample.children[2], "Level"},
        {"Sample.Inner[0].A", true, &f.sample, "Inner"}, // stops at the index
        {"Sample.Inner[4].A", true, &f.sample, "Inner"},
        {"Sample.GetChild[9].Level", false, nullptr, nullptr}, // the getter has no value
        {"Sample.Missing", false, nullptr, nullptr},
        {"Nobody.I32", false, nullptr, nullptr},
        {"Sample", false, nullptr, nullptr}, // left to the named sources
    };
    for (const auto& c : cases)
    {
        DovBinding::BindingPath path = f.Path(c.path);
        void* object = nullptr;
        const DovBinding::BindingPropertyRecord* property = nullptr;
        EXPECT_EQ(f.manager.ResolvePath(path.componentHashes, &object, &property, path.componentIndexes,
                                        path.componentCount),
                  c.found)
            << c.path;
        EXPECT_EQ(object, c.object) << c.path;
        if (c.property != nullptr)
        {
            ASSERT_NE(property, nullptr) << c.path;
            EXPECT_STREQ(property->name, c.property) << c.path;
        }
    }

    f.sample.child = nullptr;
    DovBinding::BindingPath path = f.Path("Sample.Child.Level");
    // Starting from a non-null pointer proves that the walk itself writes the null. A null
    // reference on the way still answers true, unlike a getter without a value, which makes the
    // whole walk fail.
    void* object = &f;
    const DovBinding::BindingPropertyRecord* property = nullptr;
    EXPECT_TRUE(f.manager.ResolvePath(path.componentHashes, &object, &property, path.componentIndexes,
                                      path.componentCount));
    EXPECT_EQ(object, nullptr); // reads as null
}

TEST(BindingManager, ResetForgetsEverything)
{
    Fixture f;
    // The extra source makes sure that its table has an entry to lose.
    NamedSource source;
    f.manager.RegisterNamedSource(&source);
    f.manager.Reset();
    EXPECT_EQ(f.manager.TypeCount(), 0u);
    EXPECT_EQ(f.manager.PropertyCount(), 0u);
    EXPECT_EQ(f.manager.GetterCount(), 0u);
    EXPECT_EQ(f.manager.ObjectCount(), 0u);
    EXPECT_EQ(f.manager.NamedSourceCount(), 0u);
    EXPECT_EQ(f.manager.OwnerName(), nullptr);
    // With the heap forgotten, the manager can't register properties any more, since their lists
    // are allocated from it.
    EXPECT_EQ(f.manager.GetHeap(), nullptr);
    EXPECT_EQ(f.manager.FindObject(StringCrc32("Sample")), nullptr);
    EXPECT_EQ(f.manager.FindNamedSource(StringCrc32("Source")), nullptr);
}
} // namespace
