#include "network/services/simple_services.h"

#include "online/client/core/fenra_hub.h"
#include "online/client/core/hub_test_support.h"
#include "online/client/tdf/tdf_test_support.h"

#include <gtest/gtest.h>

// When the online hub is made, the statistics, locker and association list services give every local user the
// components they send through.
namespace
{
using namespace Fenra;
using namespace Fenra::Testing;

TEST(SessionServicesAtHubCreation, TheStatsLockerAndAssociationServicesAddTheirComponentsToEveryUser)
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
    LockerService locker;
    AssociationListService lists;
    for (uint32_t user = 0; user < 2; ++user)
    {
        EXPECT_EQ(hub->getComponentManager(user)->getVantixComponent(), nullptr);
        EXPECT_EQ(hub->getComponentManager(user)->getLockerComponent(), nullptr);
        EXPECT_EQ(hub->getComponentManager(user)->getComponent(25), nullptr);
    }
    OnlineService& statsService = stats;
    OnlineService& lockerService = locker;
    statsService.OnHubCreated(hub, nullptr, nullptr);
    lockerService.OnHubCreated(hub, nullptr, nullptr);
    static_cast<OnlineService&>(lists).OnHubCreated(hub, nullptr, nullptr);
    for (uint32_t user = 0; user < 2; ++user)
    {
        ComponentManager* manager = hub->getComponentManager(user);
        ASSERT_NE(manager->getVantixComponent(), nullptr) << user;
        EXPECT_STREQ(manager->getVantixComponent()->getComponentName(), "VantixComponent");
        ASSERT_NE(manager->getLockerComponent(), nullptr) << user;
        EXPECT_STREQ(manager->getLockerComponent()->getComponentName(), "LockerComponent");
        ASSERT_NE(manager->getGpsContentControllerComponent(), nullptr) << user;
        EXPECT_STREQ(manager->getGpsContentControllerComponent()->getComponentName(),
                     "GpsContentControllerComponent");
        ASSERT_NE(manager->getComponent(25), nullptr) << user;
        EXPECT_STREQ(manager->getComponent(25)->getComponentName(), "AssociationListsComponent");
    }
    // A second hub creation of the same hub adds nothing.
    const uint32_t held = hub->getComponentManager(0)->getComponentCount();
    statsService.OnHubCreated(hub, nullptr, nullptr);
    lockerService.OnHubCreated(hub, nullptr, nullptr);
    static_cast<OnlineService&>(lists).OnHubCreated(hub, nullptr, nullptr);
    EXPECT_EQ(hub->getComponentManager(0)->getComponentCount(), held);
    // The locker's kept content record goes with the hub.
    lockerService.OnHubDestroyed(hub, nullptr);
    FenraHub::destroy(hub);
    EXPECT_EQ(allocator.liveCount(), 0u);
}
} // namespace
