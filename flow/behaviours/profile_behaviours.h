#pragma once
// The states that load the player profile and apply its settings, confirm the profile choice to
// the system module, and send the profile's offline results to the online leaderboards.
#include <cstddef>
#include <cstdint>

#include "flow/machine/hsm_behaviour.h"
#include "network/game_report_commands.h"
#include "network/online_game_requests.h"

namespace FlowProfile
{
// The profile buffer a load fills and the load's request type.
inline constexpr uint32_t kProfileBytes = 554016;
inline constexpr uint32_t kProfileLoadType = 5;
// The system commands: the profile chosen (with the value 1) and the sync state reset.
inline constexpr uint32_t kProfileSelectedCommand = 11;
inline constexpr uint32_t kResetSyncCommand = 13;
// The settings rows the profile applies.
enum Setting : uint32_t
{
    kMusicVolume = 0,
    kEffectsVolume = 1,
    kSpeechVolume = 2,
    kStartTrack = 3,
    kShuffle = 5,
    kSongMode = 6,
    kRumble = 8,
    kUIFlagA = 9,
    kUIFlagB = 10,
    kBrightness = 12,
    kRumbleSecondSwitch = 14,
};
// The rumble suppression reason of the profile's rumble setting.
inline constexpr uint32_t kRumbleReason = 5;
// The pending records read at once, and the web query's reply.
inline constexpr uint32_t kMaxSyncRecords = 10;
inline constexpr uint32_t kQueryReplyBytes = 128;
inline constexpr uint32_t kSyncedStatsState = 10;
inline constexpr uint32_t kProfileServiceKind = 4;
inline constexpr uint32_t kBoardKeyChars = 32;

// Writes the new-profile defaults and applies every setting of the table.
void WriteNewProfileDefaults();
void ApplySettings();
} // namespace FlowProfile

// One pending record of the profile: an event's result not yet on the service.
struct FlowSyncRecord
{
    uint32_t eventId = 0;
    // 0 an event result, 1 another record (a rivalry run).
    uint32_t kind = 0;
    uint8_t cop = 0;
    // The event's challenge and game-mode definitions, 0 when the challenge is unknown.
    uint32_t challenge = 0;
    uint32_t mode = 0;
};

// Kind 31: the web query of the profile service; the reply goes to the caller's buffer.
struct ProfileQueryRequest
{
    static constexpr uint32_t kFormChars = 32;
    OnlineRequestHeader header;
    char url[1500];
    char* reply;
    uint32_t zero;
    uint32_t three;
    uint32_t callerWords[2];
    uint32_t formHeader[2];
    char form[kFormChars];
    uint32_t replyCapacity;
};
static_assert(offsetof(ProfileQueryRequest, url) == 12 && offsetof(ProfileQueryRequest, reply) == 1512);

// LOADPROFILE.
class HSMBehaviourLoadProfile : public HSMBehaviour
{
public:
    uint32_t IsReadyToEnter() override;
    uint32_t ChooseExit() override;
    void OnFinish() override;
};

// SELECT_PROF.
class HSMBehaviourSelectProfile : public HSMBehaviour
{
public:
    uint32_t ChooseExit() override;
    void OnFinish() override;
};

// SYNCPROFILEW.
class HSMBehaviourSyncProfileWithWeb : public HSMBehaviour
{
public:
    void OnFirstEnter() override;
    uint32_t ChooseExit() override;
    void OnFinish() override;

    uint32_t stage = 0;
    uint8_t wasSynced = 0;
    NetworkRequest request;
    char reply[FlowProfile::kQueryReplyBytes] = {};
    uint32_t count = 0;
    int32_t index = -1;
    uint8_t sent = 0;
    FlowSyncRecord records[FlowProfile::kMaxSyncRecords];
    ProfileBestValues best = {};

private:
    // One step of the stage machine; false once it must wait for the next frame.
    bool Step();
    void SendQuery();
    void ReadRecords();
    bool SendResult();
    // The best value the service holds for that record, false without one.
    bool BestValueOf(uint32_t recordIndex, uint32_t& value) const;
};
