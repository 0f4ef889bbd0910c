#include "app/application/race_car_links.h"

#include "app/modules/module_directory.h"
#include "racecar/race_car_links.h"
#include "vehicle/vehicle_world_module.h"

#include <gtest/gtest.h>

#include <memory>

namespace race_car_links_test
{
// The vehicle world's inbox as the directory publishes it, put back as it was afterwards.
class PublishedVehicleWorldInbox
{
public:
    PublishedVehicleWorldInbox() : m_previous(GetModuleDirectory().GetInboxSlot(InboxSlot::VehicleWorld))
    {
        inbox->Construct();
        GetModuleDirectory().SetInboxSlot(InboxSlot::VehicleWorld, inbox.get());
    }
    ~PublishedVehicleWorldInbox() { GetModuleDirectory().SetInboxSlot(InboxSlot::VehicleWorld, m_previous); }

    std::unique_ptr<VehicleWorldInbox> inbox = std::make_unique<VehicleWorldInbox>();

private:
    void* m_previous;
};

TEST(RaceCarWorldLinksTest, APlacementFillsTheCarsSlotForTheVehicleWorldsNextStep)
{
    PublishedVehicleWorldInbox published;
    RaceCarLinks links;
    InstallRaceCarLinks(links, nullptr);
    ASSERT_NE(links.fillPlacementSlot, nullptr);
    KoMathVPU::Matrix44 pose = {};
    pose.rows[0] = {0.0f, 0.0f, -1.0f, 0.0f};
    pose.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
    pose.rows[2] = {1.0f, 0.0f, 0.0f, 0.0f};
    pose.rows[3] = {5.0f, 2.0f, -7.0f, 1.0f};
    links.fillPlacementSlot(3, pose, {4.0f, 0.0f, 0.5f, 0.0f}, 1, 0);
    const RaceCarRequestEntry& e = published.inbox->raceCarRequests[3];
    EXPECT_EQ(e.recreate, 1u);
    EXPECT_EQ(e.request.transform.rows[3].x, 5.0f);
    EXPECT_EQ(e.request.transform.rows[3].z, -7.0f);
    EXPECT_EQ(e.request.transform.rows[0].z, -1.0f);
    EXPECT_EQ(e.request.linearVelocity.x, 4.0f);
    EXPECT_EQ(e.request.linearVelocity.z, 0.5f);
    EXPECT_EQ(e.request.angularVelocity.x, 0.0f);
    EXPECT_EQ(e.request.flags[0], 1u) << "moving";
    EXPECT_EQ(e.request.flags[1], 0u);
    EXPECT_EQ(published.inbox->flags & ModuleCommandBuffer::kPosting, 0u) << "not left busy";
    // A caller that holds the inbox (the recovery pass) still holds it afterwards.
    published.inbox->flags = uint8_t(published.inbox->flags | ModuleCommandBuffer::kPosting);
    links.fillPlacementSlot(5, pose, {}, 1, 0);
    EXPECT_NE(published.inbox->flags & ModuleCommandBuffer::kPosting, 0u);
    EXPECT_EQ(published.inbox->raceCarRequests[5].recreate, 1u);
    published.inbox->flags = uint8_t(published.inbox->flags & ~ModuleCommandBuffer::kPosting);
    published.inbox->raceCarRequests[5].recreate = 0;
    // Cars outside 0..7 and the other slots are left alone.
    links.fillPlacementSlot(-1, pose, {}, 0, 1);
    links.fillPlacementSlot(8, pose, {}, 0, 1);
    for (int32_t car = 0; car < VehicleWorldInbox::kRaceCars; ++car)
        if (car != 3)
            EXPECT_EQ(published.inbox->raceCarRequests[car].recreate, 0u) << car;
}

TEST(RaceCarWorldLinksTest, WithoutAWorldNoCarStandsInAZone)
{
    void* previous = GetModuleDirectory().GetHandleSlot(HandleSlot::World);
    GetModuleDirectory().SetHandleSlot(HandleSlot::World, nullptr);
    RaceCarLinks links;
    InstallRaceCarLinks(links, nullptr);
    ASSERT_NE(links.getWorldZoneFlag, nullptr);
    int32_t hint = 4;
    EXPECT_EQ(links.getWorldZoneFlag({0.0f, 0.0f, 0.0f, 1.0f}, hint), 0u);
    GetModuleDirectory().SetHandleSlot(HandleSlot::World, previous);
}
} // namespace race_car_links_test
