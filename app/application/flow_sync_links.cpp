#include "app/application/flow_sync_links.h"

#include <algorithm>

#include "app/application/flow_online_links.h"
#include "flow/behaviours/flow_services.h"
#include "flow/behaviours/profile_behaviours.h"
#include "gamelogic/game_logic_module.h"
#include "network/network_module.h"
#include "network/services/login_service.h"
#include "ui/managers/ui_managers.h"

namespace
{

// The most records one read takes from the profile.
constexpr uint32_t kMaxPendingRecords = 32;

SaveGameInterface& Profile()
{
    return FlowLinksModule()->saveGame.profile;
}

// An event's challenge as the flow holds it: the challenge number (the event id), 0 for none.
ChallengeInstance Challenge(uint32_t challenge)
{
    return challenge != 0 ? FlowLinksModule()->challenges.GetChallengeInstance(int32_t(challenge))
                          : ChallengeInstance();
}

VastrelReference& ModeOf(VastrelReference& out, uint32_t challenge)
{
    return FlowLinksModule()->modes.GetGameModeDefinitionOf(out, Challenge(challenge).record);
}

// At most `capacity` - 1 bytes of the text (stopping at its end or after `limit` bytes), always
// terminated; nothing without room.
void CopyText(const char* text, uint32_t limit, char* out, uint32_t capacity)
{
    if (out == nullptr || capacity == 0)
        return;
    uint32_t n = 0;
    while (text != nullptr && n + 1 < capacity && n < limit && text[n] != 0)
    {
        out[n] = text[n];
        ++n;
    }
    out[n] = 0;
}

uint32_t PendingRecords(FlowSyncRecord* out, uint32_t capacity)
{
    if (out == nullptr)
        return 0;
    int32_t events[kMaxPendingRecords] = {};
    bool sides[kMaxPendingRecords] = {};
    const uint32_t count = Profile().GetSyncStates(events, sides, std::min(capacity, kMaxPendingRecords));
    for (uint32_t i = 0; i < count; ++i)
    {
        out[i] = FlowSyncRecord{};
        out[i].eventId = uint32_t(events[i]);
        out[i].cop = sides[i] ? 1 : 0;
    }
    return count;
}

bool EventResult(uint32_t eventId, bool, uint64_t& result, uint32_t& value, uint32_t& flags)
{
    int64_t time = 0;
    int32_t vehicle = 0;
    if (!Profile().ReadEventResult(int32_t(eventId), &time, &vehicle, nullptr, nullptr, nullptr))
        return false;
    result = uint64_t(time);
    value = uint32_t(vehicle);
    // The event's row keeps no flags of its own.
    flags = 0;
    return true;
}

void BoardKey(uint32_t challenge, bool cop, char* out, uint32_t capacity)
{
    // The offline board's text of the event's game mode for that side.
    VastrelReference mode;
    const char* text = GameModeDefinitionFields::GetSpeedwallType(ModeOf(mode, challenge), false, cop);
    CopyText(text, capacity, out, capacity);
}

uint32_t ModeDefinition(uint32_t challenge)
{
    VastrelReference mode;
    const VastrelInstance* definition = ModeOf(mode, challenge).container.Get();
    return definition != nullptr ? definition->GetModeId() : 0;
}

const char* PlatformName()
{
    const UIManagers* ui = FlowLinksModule()->uiManagers;
    return ui != nullptr ? ui->config.Platform : nullptr;
}

void LocalPersona(char* out, uint32_t capacity)
{
    const NetworkModuleState* network = FlowServices::Network();
    const char* name = network != nullptr
                           ? network->GetLocalPersonaName(FlowLinksModule()->localPlayer.localPlayerIndex)
                           : nullptr;
    // The network module's name is not terminated when it fills its bytes.
    CopyText(name, LoginService::kPersonaNameBytes, out, capacity);
}
} // namespace

void InstallFlowSyncLinks(FlowOnlineLinks& links, GameLogicModule* module)
{
    // The caller has emptied the table; a null module leaves these entries so.
    if (module == nullptr)
        return;

    links.isProfileSynced = [] { return FlowLinksModule()->profileSynced != 0; };
    links.setProfileSynced = [] { FlowLinksModule()->profileSynced = 1; };

    // The profile's records not yet on the service, their results and their marks.
    links.getPendingSyncRecords = PendingRecords;
    links.readEventResult = EventResult;
    links.writeSyncState = [](uint32_t eventId, bool cop, bool synced)
    { Profile().WriteSyncState(int32_t(eventId), cop, synced); };
    // A record without a challenge that is a road's time (the road-rules section holds a car for
    // one side at least) is the rivalry's own record.
    links.isRivalryEvent = [](uint32_t eventId)
    {
        return Profile().GetRoadRulesRecord(int32_t(eventId), false, nullptr, nullptr) ||
               Profile().GetRoadRulesRecord(int32_t(eventId), true, nullptr, nullptr);
    };

    // The events' challenges, known by their numbers.
    links.findEventChallenge = [](uint32_t eventId) { return Challenge(eventId).IsEmpty() ? 0u : eventId; };
    links.getChallengeModeDefinition = ModeDefinition;
    links.getSyncBoardKey = BoardKey;
    links.getSyncBoardId = [](uint32_t challenge, bool cop)
    { return ChallengeInstanceFields::GetBoardId(Challenge(challenge), cop); };
    links.getEventFirstVehicle = [](uint32_t challenge)
    {
        const ChallengeInstance instance = Challenge(challenge);
        return instance.IsEmpty() ? 0u : instance.record->GetVehicleEntry(0);
    };
    links.fillProgressInfo = [](uint8_t* block, bool cop)
    {
        if (block != nullptr)
            FlowLinksModule()->progression.FillProgressInfo(*reinterpret_cast<ProgressRecord*>(block), cop);
    };

    // The local player.
    links.getLocalPersona = LocalPersona;
    links.getLocalControllerIndex = [] { return FlowLinksModule()->localPlayer.GetControllerIndex(); };
    links.getPlatformName = PlatformName;
}
