#include "online/client/tdf/tdf_registration.h"

#include "core/memory/allocator.h"
#include "online/client/tdf/tdf_test_support.h"
#include "online/client/tdf/tdf_enum_map.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
using namespace Fenra;

Tdf* CreateA(MemoryGroup)
{
    return nullptr;
}
Tdf* CreateB(MemoryGroup)
{
    return nullptr;
}

TEST(TdfRegistration, ARecordIsFoundUntilItIsDestroyed)
{
    const uint32_t before = getRegisteredTdfCount();
    {
        TdfRegistration record("Fenra::Test::Alpha", &CreateA, 0x1000001u);
        EXPECT_TRUE(record.IsInRegistry());
        EXPECT_EQ(findCreateFunction(0x1000001u), &CreateA);
        EXPECT_STREQ(findRegisteredClassName(0x1000001u), "Fenra::Test::Alpha");
        EXPECT_EQ(getRegisteredTdfCount(), before + 1);
    }
    EXPECT_EQ(findCreateFunction(0x1000001u), nullptr);
    EXPECT_EQ(findRegisteredClassName(0x1000001u), nullptr);
    EXPECT_EQ(getRegisteredTdfCount(), before);
}

TEST(TdfRegistration, TheFirstClassKeepsItsIdAndALaterRecordCannotTakeItAway)
{
    TdfRegistration first("Fenra::Test::Alpha", &CreateA, 0x1000002u);
    {
        TdfRegistration same("Fenra::Test::Alpha", &CreateA, 0x1000002u);
        TdfRegistration clash("Fenra::Test::Beta", &CreateB, 0x1000002u);
        EXPECT_FALSE(same.IsInRegistry());
        EXPECT_FALSE(clash.IsInRegistry());
        EXPECT_EQ(findCreateFunction(0x1000002u), &CreateA);
    }
    // The two records that never got in are gone; the first class is still registered.
    EXPECT_EQ(findCreateFunction(0x1000002u), &CreateA);
    EXPECT_STREQ(findRegisteredClassName(0x1000002u), "Fenra::Test::Alpha");
}

TEST(TdfRegistration, IdsSharingABucketStayApart)
{
    // 31 buckets: these three ids fall into one.
    TdfRegistration a("A", &CreateA, 5u);
    TdfRegistration b("B", &CreateB, 5u + 31u);
    {
        TdfRegistration c("C", &CreateA, 5u + 62u);
        EXPECT_STREQ(findRegisteredClassName(5u + 31u), "B");
    }
    EXPECT_STREQ(findRegisteredClassName(5u), "A");
    EXPECT_STREQ(findRegisteredClassName(5u + 31u), "B");
    EXPECT_EQ(findRegisteredClassName(5u + 62u), nullptr);
}

TEST(TdfRegistration, ALongClassNameKeepsItsFirst63Characters)
{
    const std::string name(80, 'n');
    TdfRegistration record(name.c_str(), &CreateA, 0x1000003u);
    EXPECT_EQ(std::string(record.GetFullClassName()), name.substr(0, 63));
    TdfRegistration unnamed(nullptr, &CreateA, 0x1000004u);
    EXPECT_STREQ(unnamed.GetFullClassName(), "");
}

TEST(TdfEnumMap, LooksUpByValueAndByNameIgnoringCase)
{
    static constexpr TdfEnumMap::Entry entries[] = {{"FIRST", 0}, {"SECOND", 7}, {"AGAIN", 7}};
    constexpr TdfEnumMap map(entries, 3);

    const char* name = nullptr;
    EXPECT_TRUE(map.findByValue(7, &name));
    EXPECT_STREQ(name, "SECOND"); // the first pair with the value
    EXPECT_FALSE(map.findByValue(3, &name));
    EXPECT_STREQ(name, "UNKNOWN");
    EXPECT_FALSE(map.findByValue(3, nullptr));

    int32_t value = -1;
    EXPECT_TRUE(map.findByName("second", &value));
    EXPECT_EQ(value, 7);
    value = -1;
    EXPECT_FALSE(map.findByName("SECONDS", &value));
    EXPECT_FALSE(map.findByName(nullptr, &value));
    EXPECT_EQ(value, -1);

    EXPECT_TRUE(map.exists(0));
    EXPECT_FALSE(map.exists(-1));
}

class RunTimeRegistration : public ::testing::Test
{
protected:
    Fenra::Testing::CountingAllocator allocator;
    Fenra::Testing::ScopedMemoryGroups groups{&allocator};
};

TEST_F(RunTimeRegistration, AnOwnedRecordIsMadeInGroupOneAndFreedWhenUnregistered)
{
    const uint32_t before = getRegisteredTdfCount();
    EXPECT_TRUE(registerTdf("Fenra::Test::Report", &CreateA, 0x2000001u));
    ASSERT_EQ(allocator.requests.size(), 1u);
    EXPECT_EQ(allocator.requests[0].size, uint32_t(sizeof(TdfRegistration)));
    EXPECT_EQ(allocator.requests[0].flags, 1u);
    EXPECT_EQ(findCreateFunction(0x2000001u), &CreateA);
    EXPECT_EQ(getRegisteredTdfCount(), before + 1);

    // Again under the same name: success, nothing new. Under another: false, the first stays.
    EXPECT_TRUE(registerTdf("Fenra::Test::Report", &CreateB, 0x2000001u));
    EXPECT_FALSE(registerTdf("Fenra::Test::Other", &CreateB, 0x2000001u));
    EXPECT_EQ(allocator.allocations, 1u);
    EXPECT_EQ(findCreateFunction(0x2000001u), &CreateA);

    unregisterTdf(0x2000001u);
    EXPECT_EQ(findCreateFunction(0x2000001u), nullptr);
    EXPECT_EQ(allocator.liveCount(), 0u);
    EXPECT_EQ(getRegisteredTdfCount(), before);
    unregisterTdf(0x2000001u); // nothing left: harmless
}

TEST_F(RunTimeRegistration, ALongNameIsComparedAsItIsStored)
{
    const std::string name(70, 'q');
    EXPECT_TRUE(registerTdf(name.c_str(), &CreateA, 0x2000002u));
    EXPECT_EQ(std::string(findRegisteredClassName(0x2000002u)), name.substr(0, 63));
    EXPECT_TRUE(registerTdf(name.c_str(), &CreateA, 0x2000002u));
    unregisterTdf(0x2000002u);
}

TEST_F(RunTimeRegistration, ARefusedAllocationIsTheOnlyFailureOfAFreeId)
{
    allocator.refuse = true;
    EXPECT_FALSE(registerTdf("Fenra::Test::Report", &CreateA, 0x2000003u));
    EXPECT_EQ(findCreateFunction(0x2000003u), nullptr);
}

TEST_F(RunTimeRegistration, UnregisteringAStaticRecordLeavesItsDestructorNothingToUndo)
{
    {
        TdfRegistration record("Fenra::Test::Static", &CreateA, 0x2000004u);
        unregisterTdf(0x2000004u);
        EXPECT_FALSE(record.IsInRegistry());
        EXPECT_EQ(findCreateFunction(0x2000004u), nullptr);
        // A run-time class may take the id now; the static record's end must not remove it.
        EXPECT_TRUE(registerTdf("Fenra::Test::Dynamic", &CreateB, 0x2000004u));
    }
    EXPECT_EQ(findCreateFunction(0x2000004u), &CreateB);
    unregisterTdf(0x2000004u);
    EXPECT_EQ(allocator.liveCount(), 0u);
}

TEST_F(RunTimeRegistration, ClearingTheRegistryFreesOwnedRecordsAndForgetsStaticOnes)
{
    TdfRegistration stays("Fenra::Test::Static", &CreateA, 0x2000005u);
    ASSERT_TRUE(registerTdf("Fenra::Test::One", &CreateB, 0x2000006u));
    ASSERT_TRUE(registerTdf("Fenra::Test::Two", &CreateB, 0x2000006u + 31u)); // same bucket
    clearRegistry();
    EXPECT_EQ(getRegisteredTdfCount(), 0u);
    EXPECT_EQ(allocator.liveCount(), 0u);
    EXPECT_FALSE(stays.IsInRegistry());
    EXPECT_EQ(findCreateFunction(0x2000005u), nullptr);
    EXPECT_EQ(findCreateFunction(0x2000006u + 31u), nullptr);
}
} // namespace
