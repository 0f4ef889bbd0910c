#pragma once
// The game-logic test world: a module with its state and inbox published, settable competitors
// (type, side, player, car, position, speed), a settable running challenge, recording inboxes for
// the system and race-car modules, an injectable simulation clock, and a loop-back network with
// an offline/host/client switch whose outgoing messages can be read back or delivered to the
// module as if another machine had sent them. The directory's slots are put back afterwards.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/modules/manager_call_log.h"
#include "app/modules/module_directory.h"
#include "gamelogic/game_logic_messages.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/game_logic_module_ui.h"
#include "network/network_module.h"
#include "player/player_module.h"
#include "player/system_module.h"
#include "racecar/race_car_module.h"
#include "player/player_test_support.h"
#include "ui/managers/ui_sound_requests_test_support.h"
#include "network/online_state_seam.h"

namespace mode_test
{
using Strings = std::vector<std::string>;

enum class Session
{
    kOffline,
    kHost,
    kClient,
};

class GameLogicWorld : public ::testing::Test
{
protected:
    // The host's player index in an online game; the local player is 0 on the host, 1 on a client.
    static constexpr int32_t kHostPlayer = 0;
    static constexpr int32_t kClientPlayer = 1;

    void SetUp() override
    {
        ModuleDirectory& d = GetModuleDirectory();
        m_saved = {d.GetHandleSlot(HandleSlot::GameLogic), d.GetInboxSlot(InboxSlot::GameLogic),
                   d.GetInboxSlot(InboxSlot::NetworkHandle), d.GetInboxSlot(InboxSlot::NetworkInput),
                   d.GetHandleSlot(HandleSlot::System), d.GetInboxSlot(InboxSlot::System),
                   d.GetHandleSlot(HandleSlot::RaceCar), d.GetInboxSlot(InboxSlot::Traffic),
                   d.GetInboxSlot(InboxSlot::World), d.GetHandleSlot(HandleSlot::Player)};
        ManagerCallLog::Clear();
        ManagerCallLog::Enable(true);
        module = std::make_unique<GameLogicModule>();
        uiSounds = std::make_unique<UISoundTestRequests>(*GetUISoundRequestManager(module->uiManagers));
        // A new, empty profile, as after a first start without a profile file.
        module->saveGame.StartFreshProfile();
        state = GameLogicModuleState(module.get());
        inbox = std::make_unique<GameLogicInbox>();
        networkInput->Construct();
        systemInbox->Construct();
        traffic->Construct();
        world->Construct();
        players->Construct();
        system->GetSimClock()->step = 1.0f / 60.0f;
        system->GetSimClock()->scale = 1.0f;
        system->GetSimClock()->running = 1;
        d.SetHandleSlot(HandleSlot::GameLogic, &state);
        d.SetInboxSlot(InboxSlot::GameLogic, inbox.get());
        d.SetInboxSlot(InboxSlot::NetworkHandle, &networkState);
        d.SetInboxSlot(InboxSlot::NetworkInput, networkInput.get());
        d.SetHandleSlot(HandleSlot::System, &systemHandle);
        d.SetInboxSlot(InboxSlot::System, systemInbox.get());
        d.SetHandleSlot(HandleSlot::RaceCar, &raceCarsHandle);
        d.SetInboxSlot(InboxSlot::Traffic, traffic.get());
        d.SetInboxSlot(InboxSlot::World, world.get());
        d.SetHandleSlot(HandleSlot::Player, &playersHandle);
        SetSession(Session::kOffline);
    }
    void TearDown() override
    {
        uiSounds.reset();
        module.reset();
        ModuleDirectory& d = GetModuleDirectory();
        d.SetHandleSlot(HandleSlot::GameLogic, m_saved[0]);
        d.SetInboxSlot(InboxSlot::GameLogic, m_saved[1]);
        d.SetInboxSlot(InboxSlot::NetworkHandle, m_saved[2]);
        d.SetInboxSlot(InboxSlot::NetworkInput, m_saved[3]);
        d.SetHandleSlot(HandleSlot::System, m_saved[4]);
        d.SetInboxSlot(InboxSlot::System, m_saved[5]);
        d.SetHandleSlot(HandleSlot::RaceCar, m_saved[6]);
        d.SetInboxSlot(InboxSlot::Traffic, m_saved[7]);
        d.SetInboxSlot(InboxSlot::World, m_saved[8]);
        d.SetHandleSlot(HandleSlot::Player, m_saved[9]);
        ManagerCallLog::Enable(false);
        ManagerCallLog::Clear();
    }

    // --- The network ---
    void SetSession(Session s)
    {
        OnlineStateSeam::Game(*network).hasCurrentGame = s == Session::kOffline ? 0 : 1;
        OnlineStateSeam::Game(*network).hostsCurrentGame = s == Session::kHost ? 1 : 0;
        network->GetPlayerSlots().hostPlayerIndex = s == Session::kOffline ? -1 : kHostPlayer;
        OnlineStateSeam::Game(*network).currentGameState = s == Session::kOffline ? 0 : NetworkModule::kInGameState;
    }
    // The messages this machine sent, in order.
    std::vector<NetworkMessage*> Sent() const
    {
        std::vector<NetworkMessage*> out;
        for (int32_t i = 0; i < networkInput->outgoingMessages.GetCount(); ++i)
            out.push_back(static_cast<NetworkMessage*>(networkInput->outgoingMessages.GetEntry(i).data));
        return out;
    }
    std::vector<uint32_t> SentIds() const
    {
        std::vector<uint32_t> ids;
        for (const NetworkMessage* m : Sent())
            ids.push_back(m->GetMessageId());
        return ids;
    }
    void ClearSent() { networkInput->outgoingMessages.list.Reset(); }
    // The message as another machine's player sent it: received, from that player, to the mode
    // manager.
    template <class Message> Message Deliver(Message message, int32_t fromPlayer)
    {
        message.flags = NetworkMessage::kReceived;
        message.peerSlot = uint32_t(fromPlayer);
        message.handled = 0;
        module->modes.HandleMessage(message);
        return message;
    }

    // --- Competitors ---
    Competitor& AddCompetitor(int32_t slot, ECompetitorType type, bool cop, int32_t player, int32_t car = -1)
    {
        Competitor& c = module->competitors.records[slot];
        c.active = 1;
        c.index = slot;
        c.type = type;
        c.isCop = cop ? 1 : 0;
        c.player = player;
        c.car = car;
        c.module = module.get();
        if (type == kCompetitorLocalPlayer)
            module->competitors.localIndex = slot;
        if (player >= 0)
            player_test::OccupySlots(*players, {uint32_t(player)});
        return c;
    }
    // The car moving at that speed in miles per hour along x, at the position.
    void SetCar(int32_t car, float speedMph, const KoMathVPU::Vector4& position = {})
    {
        RaceCarRecord& r = raceCars->cars[car];
        r.SetActive();
        r.hasModel = 1;
        r.velocity = KoMathVPU::Vector4{speedMph * 0.44704f, 0.0f, 0.0f, 0.0f};
        r.worldMatrix.rows[3] = position;
    }

    // --- The challenge ---
    // A challenge of that number running with the slots of the mask taking part, without data.
    void RunChallenge(int32_t number, uint32_t takingPart)
    {
        static const VastrelInstance record{};
        RunChallengeWithRecord(number, takingPart, &record);
    }
    void RunChallengeWithRecord(int32_t number, uint32_t takingPart, const VastrelInstance* record)
    {
        ChallengeManager& c = module->challenges;
        c.currentChallenge = {number, record};
        for (uint32_t s = 0; s < ActiveChallenge::kSlots; ++s)
            c.challenge.takingPart[s] = (takingPart >> s) & 1u;
    }
    // Every competitor taking part has finished the (empty) part tree.
    void FinishChallenge()
    {
        ChallengeManager& c = module->challenges;
        c.active = &c.challenge;
        for (Competitor& r : module->competitors.records)
        {
            r.participant.challenge = &c.challenge;
            r.participant.part = 0;
        }
    }

    // --- Recording inboxes ---
    // The system commands posted, as {id, first word}.
    std::vector<std::pair<uint32_t, uint32_t>> SystemCommands() const
    {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (int32_t i = 0; i < systemInbox->GetCount(); ++i)
        {
            const auto* bytes = static_cast<const uint8_t*>(systemInbox->GetEntry(i).data);
            ModuleCommandHeader head;
            std::memcpy(&head, bytes, sizeof head);
            uint32_t value = 0;
            if (systemInbox->GetEntry(i).size >= sizeof head + 4)
                std::memcpy(&value, bytes + sizeof head, 4);
            out.push_back({head.id, value});
        }
        return out;
    }
    static Strings Calls(const char* only = nullptr)
    {
        Strings out;
        for (uint32_t i = 0; i < ManagerCallLog::GetCount(); ++i)
        {
            const ManagerCallLog::Entry& e = ManagerCallLog::GetEntry(i);
            if (only == nullptr || std::string(e.operation) == only)
                out.push_back(std::string(e.manager) + "." + e.operation);
        }
        return out;
    }
    static Strings CallsOf(const char* manager)
    {
        Strings out;
        for (uint32_t i = 0; i < ManagerCallLog::GetCount(); ++i)
        {
            const ManagerCallLog::Entry& e = ManagerCallLog::GetEntry(i);
            if (std::string(e.manager) == manager)
                out.push_back(std::string(e.manager) + "." + e.operation);
        }
        return out;
    }

    // Every UI sound request ends and what was posted is forgotten.
    void ResetSounds()
    {
        uiSounds->EndAll();
        uiSounds->Forget();
    }

    ModeManager& modes() { return module->modes; }
    ChallengeGameMode& challengeMode() { return *module->modes.challengeMode; }

    std::unique_ptr<GameLogicModule> module;
    // The module's UI sound requests post here; the UI module's answers are the test's.
    std::unique_ptr<UISoundTestRequests> uiSounds;
    GameLogicModuleState state;
    std::unique_ptr<GameLogicInbox> inbox;
    std::unique_ptr<NetworkModule> network = std::make_unique<NetworkModule>();
    NetworkModuleState networkState{network.get()};
    std::unique_ptr<NetworkModuleInput> networkInput = std::make_unique<NetworkModuleInput>();
    std::unique_ptr<SystemModule> system = std::make_unique<SystemModule>();
    ModuleHandle systemHandle{system.get()};
    std::unique_ptr<SystemInbox> systemInbox = std::make_unique<SystemInbox>();
    std::unique_ptr<RaceCarModule> raceCars = std::make_unique<RaceCarModule>();
    ModuleHandle raceCarsHandle{raceCars.get()};
    std::unique_ptr<VX::Player::PlayerModule> players = std::make_unique<VX::Player::PlayerModule>();
    ModuleHandle playersHandle{players.get()};
    std::unique_ptr<ModuleCommandBufferStorage<64, 8192>> traffic =
        std::make_unique<ModuleCommandBufferStorage<64, 8192>>();
    std::unique_ptr<ModuleCommandBufferStorage<64, 8192>> world =
        std::make_unique<ModuleCommandBufferStorage<64, 8192>>();

private:
    std::vector<void*> m_saved;
};
} // namespace mode_test
