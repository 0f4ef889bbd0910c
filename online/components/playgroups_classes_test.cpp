/*
 * Tests two start-up classes on their own: their registration, their create functions, the tags
 * they visit and their copies, and the name table of the census enumeration. Each test sets up the
 * registry or the allocator it needs, so none depends on another having run first.
 */
#include "online/components/playgroups_classes.h"

#include "core/memory/allocator.h"
#include "online/client/core/fenra_hub.h"
#include "online/client/tdf/tdf_registration.h"
#include "online/client/tdf/tdf_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
using namespace Fenra;
using namespace Fenra::Playgroups;

using Fenra::Testing::CountingAllocator;

TEST(PlaygroupsStartupClasses, BothClassesAreRegisteredOnceUnderTheirIds)
{
    RegisterPlaygroupsStartupClasses();
    // Counted after the first call, since registration lasts until the process exits and another
    // test may have come first.
    const uint32_t count = getRegisteredTdfCount();
    RegisterPlaygroupsStartupClasses();
    EXPECT_EQ(getRegisteredTdfCount(), count);

    EXPECT_EQ(findCreateFunction(0x6F8E65A9u), &PlaygroupMemberInfo::createTdf);
    EXPECT_EQ(findCreateFunction(0xEB344310u), &PlaygroupCensusData::createTdf);
    EXPECT_STREQ(findRegisteredClassName(0x6F8E65A9u), "Fenra::Playgroups::PlaygroupMemberInfo");
    EXPECT_STREQ(findRegisteredClassName(0xEB344310u), "Fenra::Playgroups::PlaygroupCensusData");
}

TEST(PlaygroupsStartupClasses, CreateFunctionsBuildTheClassInTheGivenGroup)
{
    CountingAllocator allocator;
    // Serves group 1, yet the loop below creates in 0x81 and expects the count to rise: both
    // numbers reach this allocator, while the object still reports 0x81.
    FenraHub::setAllocator(1, &allocator);

    struct Case
    {
        TdfCreateFunction create;
        uint32_t id;
        const char* fullName;
    };
    const Case cases[] = {
        {&PlaygroupMemberInfo::createTdf, 0x6F8E65A9u, "Fenra::Playgroups::PlaygroupMemberInfo"},
        {&PlaygroupCensusData::createTdf, 0xEB344310u, "Fenra::Playgroups::PlaygroupCensusData"},
    };
    for (const Case& c : cases)
    {
        Tdf* object = c.create(0x81);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->getMemoryGroup(), 0x81);
        EXPECT_EQ(object->getTdfId(), c.id);
        EXPECT_TRUE(object->isRegisteredTdf());
        EXPECT_STREQ(object->getFullClassName(), c.fullName);
        EXPECT_EQ(allocator.liveCount(), 1u);
        delete object;
        EXPECT_EQ(allocator.liveCount(), 0u);
    }

    auto* census = static_cast<PlaygroupCensusData*>(PlaygroupCensusData::createTdf(1));
    ASSERT_NE(census, nullptr);
    EXPECT_EQ(census->getCensusValue1(), 0u);
    EXPECT_EQ(census->getCensusValue2(), 0u);
    delete census;

    // The hub must let go of the local allocator before it goes out of scope. With no allocator
    // for the group, createTdf returns null.
    FenraHub::setAllocator(1, nullptr);
    EXPECT_EQ(PlaygroupMemberInfo::createTdf(1), nullptr);
}

TEST(PlaygroupsStartupClasses, TheMembersAreVisitedByTheirTagsAndCloned)
{
    CountingAllocator allocator;
    Fenra::Testing::ScopedMemoryGroups groups(&allocator);

    PlaygroupMemberInfo info(1);
    info.setMemberData(0xDEADBEEFu);
    info.setPermissions(0x1Bu);
    info.setSlotId(uint8_t(6));
    Fenra::Testing::MemberRecorder recorder;
    recorder.visit(info, info);
    // The recorder shows defaults for the plain members, hence 0 although 0xDEADBEEF and 6 were
    // set, but the current bits for the bitfield: 0x1B is 27.
    const std::vector<std::string> members = {"uint32 AB4A6D00 0", "bitfield C25CAD00 27", "uint8 CE990000 0"};
    EXPECT_EQ(recorder.seen, members);

    // The copy must carry the values that were set, which the recorded text does not show for the
    // plain members.
    Tdf* copy = info.clone(0x81);
    ASSERT_NE(copy, nullptr);
    auto* member = static_cast<PlaygroupMemberInfo*>(copy);
    EXPECT_EQ(member->getMemberData(), 0xDEADBEEFu);
    EXPECT_EQ(member->getPermissions().getBits(), 0x1Bu);
    EXPECT_TRUE(member->getPermissions().getFlag0());
    EXPECT_FALSE(member->getPermissions().getFlag2());
    EXPECT_TRUE(member->getPermissions().getFlag4());
    EXPECT_EQ(member->getSlotId(), 6);
    delete copy;

    PlaygroupCensusData census(1);
    census.setCensusValue1(3u);
    census.setCensusValue2(4u);
    Fenra::Testing::MemberRecorder second;
    second.visit(census, census);
    EXPECT_EQ(second.seen, (std::vector<std::string>{"uint32 C27B8000 0", "uint32 C29C2E00 0"}));
    Tdf* censusCopy = census.clone(1);
    ASSERT_NE(censusCopy, nullptr);
    EXPECT_EQ(static_cast<PlaygroupCensusData*>(censusCopy)->getCensusValue2(), 4u);
    delete censusCopy;
    // info and census are still alive here, so a count of zero also shows that these locals hold
    // nothing from the allocator.
    EXPECT_EQ(allocator.liveCount(), 0u);
}

TEST(PlaygroupsStartupClasses, TheCensusDataTypeNames)
{
    const TdfEnumMap& map = GetPlaygroupCensusDataTypeEnumMap();
    ASSERT_EQ(map.getCount(), 2u);
    EXPECT_STREQ(map.getEntries()[0].name, "PG_NUM_OF_PLAYGROUPS");
    EXPECT_EQ(map.getEntries()[0].value, PG_NUM_OF_PLAYGROUPS);
    EXPECT_STREQ(map.getEntries()[1].name, "GM_NUM_OF_PLAYERS_IN_GROUP");
    EXPECT_EQ(map.getEntries()[1].value, GM_NUM_OF_PLAYERS_IN_GROUP);
    // Pins the number itself; the value checks above compare with the same constants and would
    // follow a renumbering.
    EXPECT_EQ(int(GM_NUM_OF_PLAYERS_IN_GROUP), 1);
}
} // namespace
