/*
 * Runs the session's services against a real hub built on a counting allocator. The first test
 * calls the hub-creation hook of three services twice, to show that each user gets the components
 * once and that the second call adds none. The second follows queued telemetry events into the
 * uploader by measuring how much free buffer space each send takes. Both tests tear the hub down
 * before they read the allocator's live count, so a leaked component or API would show there.
 */
#include "network/services/simple_services.h"

#include "netsdk/base/net_lib.h"
#include "netsdk/misc/telemetry_api.h"
#include "network/telemetry_event.h"
#include "online/client/core/fenra_hub.h"
#include "online/client/core/hub_test_support.h"
#include "online/client/tdf/tdf_test_support.h"
#include "online/components/telemetry/telemetry_api.h"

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
    // Two users, so that a service which served only user 0 would fail the loops below.
    parameters.userCount = 2;
    FenraHub* hub = nullptr;
    ASSERT_EQ(FenraHub::initialize(&hub, parameters, &allocator, nullptr, nullptr), 0u);
    StatsService stats;
    LockerService locker;
    AssociationListService lists;
    for (uint32_t user = 0; user < 2; ++user)
    {
        // Hub initialization alone must leave these empty; otherwise the checks after the hooks
        // would prove nothing about the services.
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

// The telemetry service makes the hub's telemetry API with the game's parameters, hands it every
// queued event of a frame, and after the hub has gone hands nothing to the uploader the hub freed.
TEST(TelemetryServiceEvents, EveryQueuedEventReachesTheUploaderWhileTheHubLasts)
{
    CountingAllocator allocator;
    EmptyMemoryGroups groups;
    ScopedNetConn netConn;
    ASSERT_TRUE(netConn.started());
    TelemetryEventQueue queue;
    for (uint32_t i = 0; i < 3; ++i)
    {
        // The third code grows with i, giving END0, END1 and END2, so the three events differ
        // while keeping the same shape.
        ASSERT_EQ(TelemetryEventInit(&queue.events[i], 0x52414345u, 0x4C415053u, 0x454E4430u + i), 0); // "RACE" "LAPS" "END0"
        // Each event carries one integer under the same name, so all three take equal room in the
        // buffer; the 4 * one check below relies on that.
        ASSERT_EQ(TelemetryEventSetInt(&queue.events[i], "LAPS", int32_t(7 + i)), 0);
    }
    TelemetryService telemetry;
    EXPECT_FALSE(telemetry.IsEnabled()) << "off until the player's share-usage answer";
    telemetry.SendEvents(queue); // no hub: nothing to hand them to

    FenraHub* hub = nullptr;
    ASSERT_EQ(FenraHub::initialize(&hub, TestHubParameters(), &allocator, nullptr, nullptr), 0u);
    static_cast<OnlineService&>(telemetry).OnHubCreated(hub, nullptr, nullptr);
    // The service keeps its API pointer private, so the test finds the same API through the hub by
    // its id.
    auto* api = static_cast<TelemetryAPI*>(hub->getApi(TelemetryAPI::kApiId));
    ASSERT_NE(api, nullptr);
    TelemetryApiRef* uploader = api->getUploader();
    ASSERT_NE(uploader, nullptr);
    EXPECT_EQ(TelemetryApiStatus(uploader, NetSelector("maxe"), nullptr, 0), 64) << "capacity 0 is 64";
    const int32_t empty = TelemetryApiRawSpace(uploader);
    EXPECT_EQ(empty, 20480 - 12) << "a game-event buffer of 20,480 bytes";

    // The events are already filled in; count alone decides how many SendEvents reads from the
    // front of the queue.
    queue.count = 1;
    telemetry.SendEvents(queue);
    // The drop in free space is the stored size of one event, used as the unit for the later
    // checks.
    const int32_t one = empty - TelemetryApiRawSpace(uploader);
    EXPECT_GT(one, 0);
    queue.count = 0;
    telemetry.SendEvents(queue);
    EXPECT_EQ(empty - TelemetryApiRawSpace(uploader), one) << "an empty frame adds nothing";
    queue.count = 3;
    telemetry.SendEvents(queue);
    // Sends of 1, 0 and 3 events add up to 4, and the first event is counted twice because the
    // queue still holds it.
    EXPECT_EQ(empty - TelemetryApiRawSpace(uploader), 4 * one) << "all three of the frame";

    // The hook comes before the destroy, so the service drops its API and uploader pointers while
    // they still point at live objects.
    static_cast<OnlineService&>(telemetry).OnHubDestroyed(hub, nullptr);
    FenraHub::destroy(hub);
    // The count is still 3 here, so an uploader pointer that had been kept would be used after its
    // memory was freed.
    telemetry.SendEvents(queue); // the uploader went with the hub
    EXPECT_EQ(allocator.liveCount(), 0u);
}
} // namespace
