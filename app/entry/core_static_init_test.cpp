#include "app/entry/core_static_init.h"

#include "online/client/tdf/tdf_registration.h"
#include "online/components/playgroups_classes.h"
#include "online/gamemanager/messages/replicated_game_records.h"

#include <gtest/gtest.h>

namespace
{
TEST(CoreStaticInitializers, TheOnlineRecordsAreRegisteredByTheirIds)
{
    RunCoreStaticInitializers();
    const struct
    {
        uint32_t id;
        Fenra::TdfCreateFunction create;
        const char* name;
    } cases[] = {
        {0x3C1FCCF0u, &Fenra::GameManager::ReplicatedGameData::createTdf, "Fenra::GameManager::ReplicatedGameData"},
        {0xC86D3EA7u, &Fenra::GameManager::ReplicatedGamePlayer::createTdf,
         "Fenra::GameManager::ReplicatedGamePlayer"},
        {0x6F8E65A9u, &Fenra::Playgroups::PlaygroupMemberInfo::createTdf, "Fenra::Playgroups::PlaygroupMemberInfo"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Fenra::findCreateFunction(c.id), c.create) << c.name;
        EXPECT_STREQ(Fenra::findRegisteredClassName(c.id), c.name);
    }
}
} // namespace
