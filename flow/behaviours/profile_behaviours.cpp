/*
 * Loads the player's profile and pushes its settings to audio, songs, rumble and display, confirms
 * the profile choice, and sends offline results to the online boards. The sync is a stage machine
 * that runs as many stages per frame as it can and stops where an answer is due. It queries the
 * profile service, waits for the online statistics, then takes pending records in batches: look up
 * the best values, report what beats them, mark each record. One request object serves these steps
 * in turn, so a step must be done before the next one sends. Stage 10 is the normal end and stage
 * 11 the early one.
 */
#include "flow/behaviours/profile_behaviours.h"

#include <cstdio>
#include <cstring>

#include "app/modules/inbox_posting_mark.h"
#include "audio/audio_module.h"
#include "core/text/unique_id.h"
#include "flow/behaviours/flow_online_links.h"
#include "flow/behaviours/flow_services.h"
#include "flow/machine/flow_ids.h"
#include "network/network_module.h"
#include "network/service_url.h"
#include "player/system_module.h"

using namespace FlowServices;
using namespace FlowProfile;

namespace
{
using DovCore::UniqueId;
constexpr UniqueId kEnterNoProfile = UniqueId::FromString("ENTER_NO_PRF");
constexpr UniqueId kExitNoProfile = UniqueId::FromString("EXIT_NO_PRF");

// The request kinds of the sync.
constexpr uint32_t kQueryKind = 31;
constexpr uint32_t kBestValuesKind = 65;

const FlowOnlineLinks& ProfileLinks()
{
    return GetFlowOnlineLinks();
}

// A missing settings link reads as 0, which turns music off and suppresses rumble.
uint8_t SettingValue(uint32_t setting)
{
    return Ask(Links().getSetting, uint8_t(0), setting);
}

// Each bus level goes to the audio module as one mixer-parameter message.
void PostBusLevels(const uint32_t* buses, uint32_t count, float level)
{
    ModuleCommandBuffer* inbox = GetModuleDirectory().GetInbox(InboxSlot::Audio);
    if (inbox == nullptr)
        return;
    // One mark stays in scope for the whole loop, covering the messages of all the buses given.
    InboxPostingMark mark(&inbox->flags);
    for (uint32_t i = 0; i < count; ++i)
        AudioModule::PostSetMixerParameter(*inbox, buses[i], level);
}

bool LoggedInToServer()
{
    const NetworkModuleState* n = Network();
    return n != nullptr && n->IsLoggedInToServer();
}

void PostSystemValue(uint32_t command, uint32_t value)
{
    SystemValueCommand c{ModuleCommandHeader(command), value};
    Post(InboxSlot::System, c);
}

void PostSystemPlain(uint32_t command)
{
    Post(InboxSlot::System, SystemPlainCommand{ModuleCommandHeader(command)});
}

uint32_t Controller()
{
    return uint32_t(Ask(ProfileLinks().getLocalControllerIndex, 0));
}
} // namespace

namespace FlowProfile
{
// Writes to the settings table alone; nothing takes effect until ApplySettings reads the rows
// back, so this has to run first. The two UI flags take over the current configuration instead of
// a fixed default.
void WriteNewProfileDefaults()
{
    Tell(ProfileLinks().setSetting, uint32_t(kRumble), uint8_t(1));
    Tell(ProfileLinks().setSetting, uint32_t(kRumbleSecondSwitch), uint8_t(0));
    Tell(ProfileLinks().setSetting, uint32_t(kUIFlagA),
         uint8_t(Ask(ProfileLinks().getUIConfigFlag, false, 0u) ? 1 : 0));
    Tell(ProfileLinks().setSetting, uint32_t(kUIFlagB),
         uint8_t(Ask(ProfileLinks().getUIConfigFlag, false, 1u) ? 1 : 0));
    Tell(ProfileLinks().setProfileDateStatistic, "stat_i", "DATE");
}

void ApplySettings()
{
    // The volume rows count in tenths: 7 gives a level of 0.7. Music counts as on from 1 upwards.
    const uint8_t music = SettingValue(kMusicVolume);
    const uint32_t musicBus[] = {4};
    PostBusLevels(musicBus, 1, float(music) * 0.1f);
    Tell(ProfileLinks().setSongVolume, float(music) * 0.1f);
    Tell(ProfileLinks().setMusicOn, music > 0);
    const uint32_t effectBuses[] = {12, 2, 5};
    PostBusLevels(effectBuses, 3, float(SettingValue(kEffectsVolume)) * 0.1f);
    const uint32_t speechBus[] = {3};
    PostBusLevels(speechBus, 1, float(SettingValue(kSpeechVolume)) * 0.1f);

    const uint8_t track = SettingValue(kStartTrack);
    const uint32_t tracks = Ask(ProfileLinks().getSongCount, 0u);
    // The stored track is one-based and 0 means no choice. Track 9 with 5 songs is held to index
    // 4, and track 1 gives index 0. Testing for songs first keeps the count minus one from
    // wrapping round at zero.
    if (track != 0 && tracks > 0)
        Tell(ProfileLinks().setSongStartTrack,
             uint32_t(track) - 1 < tracks - 1 ? uint32_t(track) - 1 : tracks - 1, true);
    else
        Tell(ProfileLinks().setSongStartTrack, 0u, false);
    Tell(ProfileLinks().setSongShuffle, SettingValue(kShuffle) >= 1);
    Tell(ProfileLinks().setSongMode, uint32_t(SettingValue(kSongMode)));

    // The sense is inverted: a rumble setting of 0 suppresses, any other value lifts this reason.
    Tell(Links().setRumbleSuppressed, SettingValue(kRumble) == 0, kRumbleReason);
    Tell(ProfileLinks().setUIConfigFlag, 0u, SettingValue(kUIFlagA) != 0);
    const bool flagB = SettingValue(kUIFlagB) != 0;
    Tell(ProfileLinks().setUIConfigFlag, 1u, flagB);
    Tell(ProfileLinks().setGameLogicUIFlagB, flagB);
    // The conversion is called directly and not through Ask, so its link needs its own null test.
    if (ProfileLinks().brightnessFromSetting != nullptr)
        Tell(ProfileLinks().setPaletteBrightness,
             ProfileLinks().brightnessFromSetting(SettingValue(kBrightness)));
    // Only the exact value 1 turns it on; 2 reads as off, unlike the UI flags, where any non-zero
    // value counts.
    Tell(ProfileLinks().setRumbleSecondSwitch, SettingValue(kRumbleSecondSwitch) == 1);
}
} // namespace FlowProfile

// --- LOADPROFILE ---

uint32_t HSMBehaviourLoadProfile::IsReadyToEnter()
{
    // Returning 0 has the state asked again on a later update. The load is requested in the same
    // call that returns 1, so it goes out once.
    if (!Ask(ProfileLinks().isSaveGameReady, false))
        return 0;
    Tell(ProfileLinks().requestProfileLoad, kProfileBytes, kProfileLoadType);
    return 1;
}

uint32_t HSMBehaviourLoadProfile::ChooseExit()
{
    if (!Ask(ProfileLinks().isProfilePresent, false))
        return 0;
    // The exit mirrors the entry: coming in by ENTER_NO_PRF leaves by EXIT_NO_PRF, any other
    // entry, or no link, by EXIT.
    const bool noProfile = link != nullptr && link->entryId == kEnterNoProfile.Value();
    return ChooseExitId(noProfile ? kExitNoProfile.Value() : FlowIds::Exit.Value());
}

void HSMBehaviourLoadProfile::OnFinish()
{
    if (Ask(ProfileLinks().isProfileNew, false))
        WriteNewProfileDefaults();
    ApplySettings();
}

// --- SELECT_PROF ---

uint32_t HSMBehaviourSelectProfile::ChooseExit()
{
    return ChooseExitId(FlowIds::Success.Value());
}

void HSMBehaviourSelectProfile::OnFinish()
{
    PostSystemValue(kProfileSelectedCommand, 1);
}

// --- SYNCPROFILEW ---

void HSMBehaviourSyncProfileWithWeb::OnFirstEnter()
{
    stage = 0;
    request.Reset();
    // Taken once at entry: it decides whether the web query is skipped and, at the end, whether
    // the profile still has to be marked synced.
    wasSynced = Ask(ProfileLinks().isProfileSynced, false) ? 1 : 0;
    count = 0;
    index = -1;
    sent = 0;
    best = {};
}

// Sends the query and moves to stage 3, or to stage 11 when there is no network or the address
// cannot be built in full.
void HSMBehaviourSyncProfileWithWeb::SendQuery()
{
    ServiceUrl url;
    char persona[20] = {};
    Tell(ProfileLinks().getLocalPersona, static_cast<char*>(persona), uint32_t(sizeof persona));
    persona[sizeof persona - 1] = 0;
    const NetworkModuleState* n = Network();
    const char* platform = Ask(ProfileLinks().getPlatformName, static_cast<const char*>(nullptr));
    // The session key goes only into an address over TLS, and the address is never logged.
    if (n == nullptr || !url.Build(kProfileServiceKind) ||
        !url.AppendSessionKey("?session=", n->GetSessionKey()) ||
        !url.AppendEncoded("&platform=", platform != nullptr ? platform : "") ||
        !url.AppendEncoded("&pname=", persona))
    {
        stage = 11;
        return;
    }
    ProfileQueryRequest m{};
    m.header = OnlineRequestHeader{kQueryKind};
    std::memcpy(m.url, url.GetText(), std::strlen(url.GetText()) + 1);
    // The answer arrives in a later frame, so it is written to a member of this state and not to a
    // local.
    m.reply = reply;
    m.zero = 0;
    m.three = 3;
    m.formHeader[0] = 8;
    m.formHeader[1] = ProfileQueryRequest::kFormChars;
    // The two fields fill the form's 32 characters exactly; its header gives the size.
    char form[ProfileQueryRequest::kFormChars + 1] = {};
    // "ugc_blocked=0" is 13 characters, the "&" one and "ugc_friends_only=0" 18, together 32. The
    // extra byte of the local buffer takes the terminator, which the copy leaves behind.
    std::snprintf(form, sizeof form, "%s=%d&%s=%d", "ugc_blocked", 0, "ugc_friends_only", 0);
    std::memcpy(m.form, form, ProfileQueryRequest::kFormChars);
    m.replyCapacity = kQueryReplyBytes;
    std::memset(reply, 0, sizeof reply);
    request.Reset();
    OnlineRequest::Send(request, m);
    std::memset(m.url, 0, sizeof m.url);
    stage = 3;
}

void HSMBehaviourSyncProfileWithWeb::ReadRecords()
{
    count =
        Ask(ProfileLinks().getPendingSyncRecords, 0u, static_cast<FlowSyncRecord*>(records), kMaxSyncRecords);
    // The count comes from the link, so it is held to the array before anything is indexed by it.
    if (count > kMaxSyncRecords)
        count = kMaxSyncRecords;
    if (count == 0)
    {
        stage = 10;
        return;
    }
    ProfileBestValuesRequest m{};
    m.header = OnlineRequestHeader{kBestValuesKind};
    m.controller = Controller();
    for (uint32_t i = 0; i < count; ++i)
    {
        FlowSyncRecord& r = records[i];
        r.challenge = Ask(ProfileLinks().findEventChallenge, 0u, r.eventId);
        r.mode = r.challenge != 0 ? Ask(ProfileLinks().getChallengeModeDefinition, 0u, r.challenge) : 0u;
        r.kind = r.challenge == 0 && Ask(ProfileLinks().isRivalryEvent, false, r.eventId) ? 1u : 0u;
        // A rivalry run stays among the records but gets no lookup entry, so entry and record
        // positions drift apart: records 0, 1 and 3 fill entries 0, 1 and 2. The record index
        // stored in each entry carries the way back.
        if (r.kind != 0)
            continue;
        ProfileBestValuesRequest::Entry& e = m.entries[m.count++];
        e.eventId = r.eventId;
        e.recordIndex = i;
        e.keyHeader[0] = 8;
        e.keyHeader[1] = kBoardKeyChars + 1;
        Tell(ProfileLinks().getSyncBoardKey, r.challenge, r.cop != 0, static_cast<char*>(e.key),
             uint32_t(sizeof e.key));
        e.key[kBoardKeyChars] = 0;
        e.cop = r.cop;
    }
    // Cleared before the send, so values of the batch before cannot be matched against these
    // records.
    best = {};
    m.reply = &best;
    request.Reset();
    OnlineRequest::Send(request, m);
    stage = 7;
}

bool HSMBehaviourSyncProfileWithWeb::BestValueOf(uint32_t recordIndex, uint32_t& value) const
{
    // The reply is the service's: its count and its indices are held to what was asked.
    const uint32_t n = best.count < kMaxSyncRecords ? best.count : kMaxSyncRecords;
    for (uint32_t i = 0; i < n; ++i)
        if (best.entries[i].requestIndex < count && best.entries[i].requestIndex == recordIndex)
        {
            value = uint32_t(best.entries[i].score);
            return true;
        }
    return false;
}

// Returns true when a report was sent. A rivalry run, an unreadable result or one that does not
// beat the service's value gives false, and stage 9 then marks the record without waiting.
bool HSMBehaviourSyncProfileWithWeb::SendResult()
{
    const FlowSyncRecord& r = records[index];
    if (r.kind != 0)
        return false;
    uint64_t result = 0;
    uint32_t value = 0;
    uint32_t flags = 0;
    if (!Ask(ProfileLinks().readEventResult, false, r.eventId, r.cop != 0, result, value, flags))
        return false;
    uint32_t bestValue = 0;
    // The local time is divided by 1000 to match the service's unit, and an equal time is not
    // sent: 4500000 against 4500 stays, 9000 against 10 goes. A record the service has no value
    // for is sent.
    if (BestValueOf(uint32_t(index), bestValue) && result / 1000 >= bestValue)
        return false;
    const uint32_t board = Ask(ProfileLinks().getSyncBoardId, 0u, r.challenge, r.cop != 0);
    const uint32_t vehicle = Ask(ProfileLinks().getEventFirstVehicle, 0u, r.challenge);
    // The report of the board's record, without a career summary.
    ShortEventReportCommand m;
    Tell(ProfileLinks().fillProgressInfo, static_cast<uint8_t*>(m.progress), r.cop != 0);
    m.subkind = board;
    m.timeMicroseconds = result;
    m.userIndex = Controller();
    m.bounty = 0;
    m.attempts = 1;
    m.targetMet = 1;
    m.beatChallenge = 1;
    m.copFlag = r.cop;
    m.eventId = r.eventId;
    m.freedriveEventId = 0;
    m.vehicleId = value;
    m.opponentVehicleId = vehicle;
    m.details = nullptr;
    request.Reset();
    OnlineRequest::Send(request, m);
    return true;
}

bool HSMBehaviourSyncProfileWithWeb::Step()
{
    switch (stage)
    {
    case 0:
        // Logged out ends the sync at once, and a profile already synced goes straight to its
        // records.
        stage = !LoggedInToServer() ? 11 : wasSynced != 0 ? 6 : 1;
        return true;
    case 1:
        // A stage of its own: a retried query returns to stage 2, so the reset is posted once.
        PostSystemPlain(kResetSyncCommand);
        stage = 2;
        return true;
    case 2:
        SendQuery();
        return true;
    case 3:
        request.Update();
        if (request.state != NetworkRequest::kDone)
            return false;
        if (request.error == NetworkRequest::kNoRoom)
        {
            // No room in the pool: the query goes again next frame.
            stage = 2;
            // Returning false ends this frame's loop; returning true would send again at once,
            // over and over while the pool stays full.
            return false;
        }
        stage = request.error != 0 ? 11 : 4;
        return true;
    case 4:
        Tell(ProfileLinks().resetOnlineStats);
        stage = 5;
        return true;
    case 5:
        // A game in which nothing fetches the online statistics has no state to wait for.
        if (ProfileLinks().getOnlineStatsState != nullptr &&
            ProfileLinks().getOnlineStatsState() != kSyncedStatsState)
            return false;
        stage = 6;
        return true;
    case 6:
        ReadRecords();
        return true;
    case 7:
        request.Update();
        if (request.state != NetworkRequest::kDone)
            return false;
        if (request.error != 0)
        {
            stage = 11;
            return true;
        }
        index = 0;
        stage = 8;
        return true;
    case 8:
        // Remembers whether stage 9 has a request to wait for.
        sent = SendResult() ? 1 : 0;
        stage = 9;
        return true;
    case 9:
    {
        if (sent != 0)
        {
            request.Update();
            if (request.state != NetworkRequest::kDone)
                return false;
            if (request.error != 0)
            {
                stage = 11;
                return true;
            }
        }
        const FlowSyncRecord& r = records[index];
        // Marked after the report has succeeded: an error above ends the sync with this record and
        // those after it still pending.
        Tell(ProfileLinks().writeSyncState, r.eventId, r.cop != 0, true);
        ++index;
        // A full batch may have more records behind it, so ten lead to another read, while nine
        // end the sync.
        if (uint32_t(index) < count)
            stage = 8;
        else
            stage = count == kMaxSyncRecords ? 6 : 10;
        return true;
    }
    default:
        return false;
    }
}

uint32_t HSMBehaviourSyncProfileWithWeb::ChooseExit()
{
    while (stage < 10 && Step())
    {
    }
    if (stage < 10)
        return 0;
    // Reached from both end stages, so a sync cut short by an error or a logged-out player marks
    // the profile too.
    if (wasSynced == 0)
        Tell(ProfileLinks().setProfileSynced);
    // Logged in, the player's own picture is fetched from the locker next.
    if (LoggedInToServer())
        Tell(ProfileLinks().startPictureSync);
    return ChooseExitId(FlowIds::Exit.Value());
}

void HSMBehaviourSyncProfileWithWeb::OnFinish()
{
    // The requests' reply buffers are members of this state, so the request is cleared as the
    // state ends.
    request.Clear();
}
