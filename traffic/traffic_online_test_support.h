#pragma once
// The traffic module in an online game: synced network time, the network module with its player
// slots (ids are game player indexes with slot numbers), the players module, the network input and
// the vehicle world's inbox, for the network and physical traffic tests.
#include <memory>
#include <vector>

#include "network/game_player_slots.h"
#include "player/player_module.h"
#include "player/player_test_support.h"
#include "player/system/network_time_sync.h"
#include "traffic/traffic_net_sync.h"
#include "traffic/traffic_test_support.h"
#include "vehicle/traffic_commands.h"
#include "vehicle/vehicle_world_module.h"
#include "network/online_state_seam.h"

namespace traffic_test
{
class TrafficOnlineFixture : public TrafficModuleFixture
{
protected:
    void SetUp() override
    {
        TrafficModuleFixture::SetUp();
        ModuleDirectory& d = GetModuleDirectory();
        d.SetInboxSlot(InboxSlot::NetworkInput, input.get());
        d.SetInboxSlot(InboxSlot::VehicleWorld, world.get());
        d.SetHandleSlot(HandleSlot::Player, &playersHandle);
        system->timeSync.state = NetworkTimeSync::kSynced;
        OnlineStateSeam::Game(*network).hasCurrentGame = 1;
        input->Construct();
        S().netSync.SetEpoch(1000000);
    }
    // A player of the game: its id (game player index) and slot number, present in the players
    // module with its competitor, which drives the race car.
    void Player(int32_t id, uint32_t slotNumber, int32_t competitor = -1, int32_t car = -1)
    {
        auto player = std::make_unique<GamePlayer>();
        player->id = uint64_t(100 + id);
        player->slotNumber = slotNumber;
        player->local = true; // joins with the index below at once
        SeatAs(id);
        network->GetPlayerSlots().AddPlayer(player.get());
        SeatAs(localId);
        gamePlayers.push_back(std::move(player));
        player_test::OccupySlots(*players, {uint32_t(id)}, competitor);
        if (competitor >= 0)
        {
            Competitor& c = logic->competitors.records[competitor];
            c.active = 1;
            c.player = id;
            c.car = car;
            c.type = id == localId ? kCompetitorLocalPlayer : kCompetitorRemotePlayer;
        }
    }
    void Local(int32_t id)
    {
        localId = id;
        SeatAs(id);
    }
    // The players module's answer for this machine's player.
    void SeatAs(int32_t id)
    {
        static int32_t seated;
        seated = id;
        network->GetPlayerSlots().localPlayerIndex = [] { return seated; };
    }
    template <class T> std::vector<const T*> WorldCommands(uint32_t kind) const
    {
        std::vector<const T*> out;
        for (int32_t i = 0; i < world->GetCount(); ++i)
            if (*static_cast<const uint32_t*>(world->GetEntry(i).data) == kind)
                out.push_back(static_cast<const T*>(world->GetEntry(i).data));
        return out;
    }
    std::vector<uint32_t> WorldKinds() const
    {
        std::vector<uint32_t> out;
        for (int32_t i = 0; i < world->GetCount(); ++i)
            out.push_back(*static_cast<const uint32_t*>(world->GetEntry(i).data));
        return out;
    }
    template <class T> std::vector<const T*> Sent() const
    {
        std::vector<const T*> out;
        const RecordList& list = input->outgoingMessages.list;
        for (int32_t i = 0; i < list.count; ++i)
            if (auto* m = dynamic_cast<const T*>(static_cast<const NetworkMessage*>(list.entries[i].data)))
                out.push_back(m);
        return out;
    }
    // An active driven vehicle at a place, facing +z.
    void Vehicle(uint32_t i, const KoMathVPU::Vector4& position)
    {
        TrafficVehicle& v = S().vehicles[i];
        v.Reset();
        v.flags = TrafficVehicle::kInUse | TrafficVehicle::kDriven;
        v.model = 0;
        S().alive.Set(i);
        KoMathVPU::Matrix44& m = S().worldMatrices[i];
        m.rows[0] = {1.0f, 0.0f, 0.0f, 0.0f};
        m.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
        m.rows[2] = {0.0f, 0.0f, 1.0f, 0.0f};
        m.rows[3] = position;
    }

    int32_t localId = 0;
    std::unique_ptr<NetworkModuleInput> input = std::make_unique<NetworkModuleInput>();
    std::unique_ptr<ModuleCommandBufferStorage<64, 16384>> world =
        std::make_unique<ModuleCommandBufferStorage<64, 16384>>();
    std::unique_ptr<VX::Player::PlayerModule> players = std::make_unique<VX::Player::PlayerModule>();
    ModuleHandle playersHandle{players.get()};
    std::vector<std::unique_ptr<GamePlayer>> gamePlayers;
};
} // namespace traffic_test
