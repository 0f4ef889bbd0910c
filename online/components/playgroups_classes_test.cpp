#include "online/components/playgroups_classes.h"

#include "core/memory/allocator.h"
#include "online/client/core/fenra_hub.h"
#include "online/client/tdf/tdf_registration.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
using namespace Fenra;
using namespace Fenra::Playgroups;

class CountingAllocator : public IAllocator
{
public:
    using IAllocator::Allocate;
    void* Allocate(uint32_t size, const char* tag, uint32_t flags, uint32_t, uint32_t) override
    {
        return Allocate(size, tag, flags);
    }
    void* Allocate(uint32_t size, const char*, uint32_t) override
    {
        ++live;
        return std::malloc(size);
    }
    void Free(void* pointer, uint32_t) override
    {
        --live;
        std::free(pointer);
    }
    int live = 0;
};

TEST(PlaygroupsStartupClasses, BothClassesAreRegisteredOnceUnderTheirIds)
{
    RegisterPlaygroupsStartupClasses();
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
        EXPECT_EQ(allocator.live, 1);
        delete object;
        EXPECT_EQ(allocator.live, 0);
    }

    auto* census = static_cast<PlaygroupCensusData*>(PlaygroupCensusData::createTdf(1));
    ASSERT_NE(census, nullptr);
    EXPECT_EQ(census->getCensusValue1(), 0u);
    EXPECT_EQ(census->getCensusValue2(), 0u);
    delete census;

    FenraHub::setAllocator(1, nullptr);
    EXPECT_EQ(PlaygroupMemberInfo::createTdf(1), nullptr);
}

TEST(PlaygroupsStartupClasses, TheCensusDataTypeNames)
{
    const TdfEnumMap& map = GetPlaygroupCensusDataTypeEnumMap();
    ASSERT_EQ(map.getCount(), 2u);
    EXPECT_STREQ(map.getEntries()[0].name, "PG_NUM_OF_PLAYGROUPS");
    EXPECT_EQ(map.getEntries()[0].value, PG_NUM_OF_PLAYGROUPS);
    EXPECT_STREQ(map.getEntries()[1].name, "GM_NUM_OF_PLAYERS_IN_GROUP");
    EXPECT_EQ(map.getEntries()[1].value, GM_NUM_OF_PLAYERS_IN_GROUP);
    EXPECT_EQ(int(GM_NUM_OF_PLAYERS_IN_GROUP), 1);
}
} // namespace
