#include "network/services/stats_service.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "network/game_report_commands.h"
#include "online/client/core/fenra_hub.h"
#include "online/client/core/hub_test_support.h"
#include "online/client/tdf/tdf_test_support.h"
#include "online/components/gamereporting/gamereporting_component.h"

// The stats service around the online hub: what it gives every local user when the hub comes,
// and that it answers without the hub once the hub has gone.
namespace
{
using namespace Fenra;
using namespace Fenra::Testing;

std::vector<std::vector<uint32_t>> Results(const ModuleCommandBuffer& buffer)
{
    std::vector<std::vector<uint32_t>> out;
    for (int32_t i = 0; i < buffer.GetCount(); ++i)
    {
        const RecordEntry& e = buffer.GetEntry(i);
        std::vector<uint32_t> words(e.size / 4);
        std::memcpy(words.data(), e.data, words.size() * 4);
        out.push_back(words);
    }
    return out;
}

TEST(StatsService, EveryUserGetsTheReportingComponentsAndAGoneHubIsNotTouched)
{
    CountingAllocator allocator;
    EmptyMemoryGroups groups;
    ScopedNetConn netConn;
    ASSERT_TRUE(netConn.started());
    FenraHub::InitParameters parameters = TestHubParameters();
    parameters.userCount = 2;
    FenraHub* hub = nullptr;
    ASSERT_EQ(FenraHub::initialize(&hub, parameters, &allocator, nullptr, nullptr), 0u);
    StatsService stats;
    OnlineService& service = stats;
    EXPECT_STREQ(service.GetName(), "Stats Service");
    service.OnHubCreated(hub, nullptr, nullptr);
    for (uint32_t user = 0; user < 2; ++user)
    {
        ComponentManager* manager = hub->getComponentManager(user);
        ASSERT_NE(manager->getVantixComponent(), nullptr) << user;
        auto* reports = static_cast<GameReportingComponent*>(manager->getGameReportingComponent());
        ASSERT_NE(reports, nullptr) << user;
        EXPECT_TRUE(reports->getResultNotificationHandler().isEmpty()) << user;
    }
    // Nobody is logged in: a single-player report ends at once with 1, the others the same
    // without a local user.
    ShortEventReportCommand single;
    single.header.requestId = 41;
    single.subkind = 8;
    ProfileBestValuesRequest lookup{};
    lookup.header = OnlineRequestHeader{kBestScoresLookup, 0, 42};
    service.HandleRequest(&single, sizeof single);
    service.HandleRequest(&lookup, sizeof lookup);
    EXPECT_EQ(Results(stats.pending.GetResults()),
              (std::vector<std::vector<uint32_t>>{{41, 1, 0xFFFFFFFFu}, {42, 1, 0xFFFFFFFFu}}));
    EXPECT_EQ(stats.GetJobCount(), 0u);

    service.OnHubDestroyed(hub, nullptr);
    FenraHub::destroy(hub);
    // The hub is gone: the service answers without it.
    stats.pending.GetResults().list.Reset();
    single.header.requestId = 43;
    service.HandleRequest(&single, sizeof single);
    EXPECT_EQ(Results(stats.pending.GetResults()), (std::vector<std::vector<uint32_t>>{{43, 1, 0xFFFFFFFFu}}));
    EXPECT_TRUE(stats.Shutdown());
    EXPECT_EQ(allocator.liveCount(), 0u);
}
} // namespace
