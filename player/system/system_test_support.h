#pragma once
// Test support: a system module published in the module directory with its inbox, beside a
// least network module (state and input) and a peripherals module; the slots are put back at
// the end of the scope.
#include <cstring>
#include <memory>

#include "app/modules/module_directory.h"
#include "network/network_module.h"
#include "player/peripherals/peripherals_module.h"
#include "player/system_module.h"
#include "network/online_state_seam.h"

namespace system_test_support
{
// No management files: the survey keeps its defaults.
inline HardwareSurveySource MissingMachine()
{
    HardwareSurveySource source;
    source.root = "/nonexistent-survey-root";
    return source;
}

class PublishedSystem
{
public:
    PublishedSystem()
    {
        ModuleDirectory& d = GetModuleDirectory();
        m_saved[0] = d.GetHandleSlot(HandleSlot::System);
        m_saved[1] = d.GetInboxSlot(InboxSlot::System);
        m_saved[2] = d.GetInboxSlot(InboxSlot::NetworkHandle);
        m_saved[3] = d.GetInboxSlot(InboxSlot::NetworkInput);
        m_saved[4] = d.GetHandleSlot(HandleSlot::Peripherals);
        input->Construct();
        inbox->Construct();
        d.SetHandleSlot(HandleSlot::System, &handle);
        d.SetInboxSlot(InboxSlot::System, inbox.get());
        d.SetInboxSlot(InboxSlot::NetworkHandle, &networkState);
        d.SetInboxSlot(InboxSlot::NetworkInput, input.get());
        d.SetHandleSlot(HandleSlot::Peripherals, &peripheralsHandle);
        system->Construct(nullptr, MissingMachine());
    }
    ~PublishedSystem()
    {
        ModuleDirectory& d = GetModuleDirectory();
        d.SetHandleSlot(HandleSlot::System, m_saved[0]);
        d.SetInboxSlot(InboxSlot::System, m_saved[1]);
        d.SetInboxSlot(InboxSlot::NetworkHandle, m_saved[2]);
        d.SetInboxSlot(InboxSlot::NetworkInput, m_saved[3]);
        d.SetHandleSlot(HandleSlot::Peripherals, m_saved[4]);
    }
    PublishedSystem(const PublishedSystem&) = delete;
    PublishedSystem& operator=(const PublishedSystem&) = delete;

    // An online game of the given players (game player indexes) with the host's index.
    void GoOnline(std::initializer_list<int32_t> indexes, int32_t host, int32_t local)
    {
        OnlineStateSeam::Game(*network).hasCurrentGame = 1;
        OnlineStateSeam::Game(*network).hostsCurrentGame = host == local ? 1 : 0;
        OnlineStateSeam::Game(*network).currentGameState = NetworkModule::kInGameState;
        // The players module's answer for this machine's player.
        static int32_t seated;
        seated = local;
        network->GetPlayerSlots().localPlayerIndex = [] { return seated; };
        network->GetPlayerSlots().hostPlayerIndex = host;
        uint32_t i = 0;
        for (int32_t index : indexes)
        {
            players[i].id = 100 + uint64_t(index);
            players[i].local = index == local;
            network->GetPlayerSlots().AddPlayer(&players[i]);
            network->GetPlayerSlots().answers[i] = {GamePlayerIndexAnswer::kAnswered, 0, uint32_t(index), 0};
            ++i;
        }
        // The slots adopt the answered indexes in their late update.
        RecordList none;
        network->GetPlayerSlots().LateUpdate(none, network->messageChannels);
    }

    template <class Command> void Post(const Command& command)
    {
        ASSERT_NE(inbox->PostCopy(&command, sizeof command), nullptr);
    }

    std::unique_ptr<SystemModule> system = std::make_unique<SystemModule>();
    ModuleHandle handle{system.get()};
    std::unique_ptr<SystemInbox> inbox = std::make_unique<SystemInbox>();
    std::unique_ptr<NetworkModule> network = MakeNetworkModuleWithChannels();
    NetworkModuleState networkState{network.get()};
    std::unique_ptr<NetworkModuleInput> input = std::make_unique<NetworkModuleInput>();
    PeripheralsModule peripherals;
    ModuleHandle peripheralsHandle{&peripherals};
    GamePlayer players[8];

private:
    void* m_saved[5] = {};
};
} // namespace system_test_support
