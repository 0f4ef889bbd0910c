// Traffic proxies woken by contact, and the placement a create gives a proxy that touched nothing.
#include "vehicle/physics_vehicle_slots.h"

#include "physics/rigid_body.h"
#include "vehicle/physics_object_classes.h"
#include "vehicle/vehicle_world_test_support.h"

#include <cstdlib>
#include <cstring>

namespace traffic_proxies_test
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;
namespace Commands = VehicleWorldCommands;

constexpr Matrix44 kIdentity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

class TrafficProxiesTest : public VehicleWorldTest
{
protected:
    static constexpr uint32_t kContactArenaBytes = 1 << 20;

    void SetUp() override
    {
        VehicleWorldTest::SetUp();
        ASSERT_TRUE(module->simWorld.BuildPools(&worldArena));
        m_contactMemory = std::aligned_alloc(128, kContactArenaBytes);
        contactArena.Init(m_contactMemory, kContactArenaBytes);
        module->contactLists.Init(nullptr, &module->simWorld, nullptr);
        ASSERT_TRUE(module->contactLists.Allocate(&contactArena));
    }
    void TearDown() override
    {
        VehicleWorldTest::TearDown();
        std::free(m_contactMemory);
    }

    PhysicsVehicleSlots& Slots() { return module->simWorld.trafficSlots; }
    template <class T> void Post(const T& command)
    {
        void* memory = inbox->AllocateVehicleWorldCommand(sizeof(T));
        ASSERT_NE(memory, nullptr);
        std::memcpy(memory, &command, sizeof(T));
    }
    Commands::VehicleCreateCommand Create(int32_t key, int32_t handle, uint32_t simulate, uint8_t local)
    {
        Commands::VehicleCreateCommand c;
        c.key = key;
        c.handle = handle;
        c.transform = kIdentity;
        c.simulate = simulate;
        c.hold = local;
        c.modelNumber = 40;
        return c;
    }
    void Update()
    {
        Slots().HandleTrafficCommands(*inbox, 0, nullptr, 0);
        inbox->Clear();
    }
    TrafficVehicleSlot& SlotOf(int32_t handle) { return Slots().slots[Slots().SlotOfHandle(handle)]; }
    // A contact of entry a with entry b (the other side's entity id given) in the vehicle table.
    void Touch(int32_t a, int32_t b, uint32_t otherEntityId)
    {
        VehicleContactRecord* r = module->contactLists.vehicleTable.AddPair(uint32_t(a), uint32_t(b));
        ASSERT_NE(r, nullptr);
        r->ownEntry = uint32_t(a);
        r->otherEntry = uint32_t(b);
        r->otherEntityId = otherEntityId;
    }
    void NoContacts() { module->contactLists.vehicleTable.Clear(); }
    // A chassis body for the slot's vehicle, so that placing it can be seen in its velocities
    // (the pose of the parts needs a physics model).
    void GiveBody(TrafficVehicleSlot& slot, RigidBody& body)
    {
        body.Reset();
        body.position = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
        slot.vehicle->AddBody(&body);
        slot.vehicle->mainBodyIndex = slot.vehicle->bodyCount - 1;
        slot.vehicle->chassisBody = &body;
    }

    LinearArena contactArena;

private:
    void* m_contactMemory = nullptr;
};

TEST_F(TrafficProxiesTest, AProxyThatTouchedNothingIsPlacedByItsNextCreateOnly)
{
    Post(Create(1000, 12, 0, 1));
    Update();
    TrafficVehicleSlot& slot = SlotOf(12);
    ASSERT_NE(slot.vehicle, nullptr);
    EXPECT_EQ(slot.noContact, 0) << "a new proxy starts where it was made";
    RigidBody body;
    GiveBody(slot, body);

    Commands::VehicleCreateCommand moved = Create(1000, 12, 0, 1);
    moved.transform.rows[3] = Vector4{31.5f, -2.25f, 407.0f, 1.0f};
    moved.linearVelocity = Vector4{3.0f, 0.5f, -11.0f, 0.0f};
    moved.angularVelocity = Vector4{0.0f, 0.75f, 0.0f, 0.0f};
    // Before any update of the contacts the proxy is not placed.
    Post(moved);
    Update();
    EXPECT_EQ(body.linearVelocity.z, 0.0f);

    module->WakeTrafficProxies();
    EXPECT_EQ(slot.noContact, 1);
    EXPECT_EQ(slot.vehicle->parked, 1) << "still a proxy";
    Post(moved);
    Update();
    EXPECT_EQ(slot.noContact, 0);
    EXPECT_EQ(body.angularVelocity.y, 0.75f);
    EXPECT_EQ(body.linearVelocity.x, 3.0f);
    EXPECT_EQ(body.linearVelocity.y, 0.5f);
    EXPECT_EQ(body.linearVelocity.z, -11.0f);
    EXPECT_EQ(slot.vehicle->parked, 1) << "mode 0 keeps it a proxy";
    EXPECT_EQ(slot.hold, 1);

    // Placed once per mark: a second create without a contact update leaves it.
    moved.linearVelocity.x = -80.0f;
    Post(moved);
    Update();
    EXPECT_EQ(body.linearVelocity.x, 3.0f);

    // A body that simulates (mode 1) is never placed, mark or not.
    Post(Create(1000, 12, 1, 1));
    Update();
    EXPECT_EQ(slot.vehicle->parked, 0);
    slot.noContact = 1;
    Post(moved);
    Update();
    EXPECT_EQ(body.linearVelocity.x, 3.0f);
}

TEST_F(TrafficProxiesTest, AContactWakesAProxyAndKeepsThePartnerUnlessTheOtherMachineOwnsIt)
{
    // Race car 2 on entry 30, driven by competitor 4; a remote traffic body and a local one.
    constexpr int32_t kCarEntry = 30;
    module->simWorld.raceCarSlots[2] = kCarEntry;
    CompetitorsManager& competitors = gameLogic->competitors;
    competitors.records[4].active = 1;
    competitors.records[4].car = 2;

    Post(Create(2001, 1, 0, 1));  // the proxy
    Post(Create(2002, 2, 1, 0));  // simulated by another machine
    Post(Create(2003, 3, 1, 1));  // simulated here
    Update();
    TrafficVehicleSlot& proxy = SlotOf(1);
    const int32_t proxyEntry = proxy.vehicle->entryIndex;
    const int32_t remoteEntry = SlotOf(2).vehicle->entryIndex;
    const int32_t localEntry = SlotOf(3).vehicle->entryIndex;
    ASSERT_GE(proxyEntry, 0);
    ASSERT_NE(proxyEntry, kCarEntry);
    ASSERT_NE(remoteEntry, kCarEntry);
    ASSERT_NE(localEntry, kCarEntry);

    const struct
    {
        const char* name;
        int32_t otherEntry;
        uint32_t otherId;
        ECompetitorType driver;
        bool wakes;
    } cases[] = {
        {"a remote player's race car", kCarEntry, 0x5E5, kCompetitorRemotePlayer, false},
        {"the local player's race car", kCarEntry, 0x5E5, kCompetitorLocalPlayer, true},
        {"an AI race car", kCarEntry, 0x5E5, kCompetitorAI, true},
        {"traffic simulated elsewhere", remoteEntry, 2002, kCompetitorLocalPlayer, false},
        {"traffic simulated here", localEntry, 2003, kCompetitorLocalPlayer, true},
        {"an entry of no vehicle", 44, 65535, kCompetitorLocalPlayer, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        competitors.records[4].type = c.driver;
        proxy.vehicle->SetParked(true);
        proxy.noContact = 1;
        proxy.contactPartner = -1;
        NoContacts();
        Touch(proxyEntry, c.otherEntry, c.otherId);
        module->WakeTrafficProxies();
        EXPECT_EQ(proxy.vehicle->parked, c.wakes ? 0 : 1);
        EXPECT_EQ(proxy.noContact, c.wakes ? 0 : 1) << "a contact that does not wake changes nothing";
        const int32_t partner = c.otherId == 65535 ? -1 : int32_t(c.otherId);
        EXPECT_EQ(proxy.contactPartner, c.wakes ? partner : -1);
    }

    // With two contacts the first that may wake it names the partner.
    competitors.records[4].type = kCompetitorRemotePlayer;
    proxy.vehicle->SetParked(true);
    proxy.contactPartner = -1;
    NoContacts();
    Touch(proxyEntry, kCarEntry, 0x5E5);
    Touch(proxyEntry, localEntry, 2003);
    module->WakeTrafficProxies();
    EXPECT_EQ(proxy.vehicle->parked, 0);
    EXPECT_EQ(proxy.contactPartner, 2003);

    // A woken body is no proxy: later updates leave its flags and partner, contacts or not.
    NoContacts();
    module->WakeTrafficProxies();
    EXPECT_EQ(proxy.noContact, 0);
    EXPECT_EQ(proxy.contactPartner, 2003);
    // And the simulated bodies are never marked.
    EXPECT_EQ(SlotOf(2).noContact, 0);
    EXPECT_EQ(SlotOf(3).noContact, 0);
}

TEST_F(TrafficProxiesTest, ASlotTakenAgainForgetsThePartnerAndMarkOfItsLastVehicle)
{
    Post(Create(3001, 7, 0, 1));
    Update();
    const int32_t index = Slots().SlotOfHandle(7);
    Slots().slots[index].contactPartner = 99;
    Slots().slots[index].noContact = 1;
    Commands::TrafficRemoveCommand remove;
    remove.handle = 7;
    Post(remove);
    Update();
    Post(Create(3002, 8, 0, 1));
    Update();
    ASSERT_EQ(Slots().SlotOfHandle(8), index);
    EXPECT_EQ(Slots().slots[index].contactPartner, -1);
    EXPECT_EQ(Slots().slots[index].noContact, 0);
}
} // namespace traffic_proxies_test
