#pragma once
// The ids game logic knows: the 25 milestones and the statistic each counts (where its lifetime
// total and its value in the event in progress are read, and where the career screen shows it),
// the weapon milestones and weapon places, the game modes the online milestones name, the UI
// messages the module posts with their senders, the finish-position texts and the empty listener.
// The four-lane thresholds and the impact factors are in game_logic_constants.h.
#include <cstdint>

namespace MilestoneStatistics
{
// Where a milestone's lifetime total is read: a sum over the "modeStats" rows of one side, one
// "modeStats" row (game mode and side), or the "drivemile" row.
enum class Source : uint8_t
{
    kCopRows,
    kRacerRows,
    kModeRow,
    kDriveMile,
};

// What the event in progress counts toward it.
enum class EventValue : uint8_t
{
    kCopBusts,   // the bust count when the event is played as a cop
    kRacerBusts, // the bust count when played as a racer
    kWeaponHits, // the hit count of the weapon's place on the event's side
    kWeaponUses, // its use count
    kDrivingReal,
    kDrivingCount,
    kNone,
};

// The milestone types (the definition's `Type`) and the career screen's groups.
enum MilestoneType : uint32_t
{
    kDriving = 0,
    kOnline = 1,
    kCop = 2,
    kRacer = 3,
};
inline constexpr uint32_t kTypeField = 0x54797065;
inline constexpr const char* kGroupNames[4] = {"DrivingMilestones", "OnlineMilestones", "CopMilestones",
                                               "RacerMilestones"};

// The game modes of the "modeStats" rows.
inline constexpr uint32_t kBlitzhuntMode = 590905;
inline constexpr uint32_t kInterceptorMode = 590984;
inline constexpr uint32_t kRaceMode = 256262;

struct Milestone
{
    uint32_t id;
    Source source;
    // The column summed or read; for a mode row, its game mode and side.
    const char* column;
    uint32_t modeId;
    uint8_t isCop;
    EventValue event;
    // The weapon's place (1..4) on its side for the weapon milestones, else 0.
    uint8_t weaponPlace;
    // The event statistics record's driving value, for the driving milestones.
    const char* eventField;
    MilestoneType group;
    const char* screenName;
};

inline constexpr Milestone kMilestones[] = {
    {745176, Source::kCopRows, "busts", 0, 1, EventValue::kCopBusts, 0, nullptr, kCop, "Busts"},
    {256882, Source::kCopRows, "weapon2hit", 0, 1, EventValue::kWeaponHits, 2, nullptr, kCop, "SpikeStrips"},
    {745210, Source::kCopRows, "weapon3hit", 0, 1, EventValue::kWeaponHits, 3, nullptr, kCop, "EMPs"},
    {745174, Source::kCopRows, "weapon4hit", 0, 1, EventValue::kWeaponHits, 4, nullptr, kCop, "HelicopterSpikeStrips"},
    {745175, Source::kCopRows, "weapon1hit", 0, 1, EventValue::kWeaponHits, 1, nullptr, kCop, "RoadBlocksHit"},
    {745181, Source::kRacerRows, "busts", 0, 0, EventValue::kRacerBusts, 0, nullptr, kRacer, "CopWrecks"},
    {745177, Source::kRacerRows, "weapon2hit", 0, 0, EventValue::kWeaponHits, 2, nullptr, kRacer, "SpikeStrips"},
    {745178, Source::kRacerRows, "weapon3hit", 0, 0, EventValue::kWeaponHits, 3, nullptr, kRacer, "EMPs"},
    {745180, Source::kRacerRows, "weapon1fired", 0, 0, EventValue::kWeaponUses, 1, nullptr, kRacer, "JammersHit"},
    {745179, Source::kRacerRows, "weapon4fired", 0, 0, EventValue::kWeaponUses, 4, nullptr, kRacer, "Turbos"},
    {745186, Source::kDriveMile, "topspeed", 0, 0, EventValue::kDrivingReal, 0, "timeAtTopSpeed", kDriving, "TimeAtTopSpeed"},
    {745187, Source::kDriveMile, "oncoming", 0, 0, EventValue::kDrivingReal, 0, "oncomingDistance", kDriving, "OncomingDistance"},
    {745188, Source::kDriveMile, "drift", 0, 0, EventValue::kDrivingReal, 0, "driftDistance", kDriving, "DriftDistance"},
    {745189, Source::kDriveMile, "slipstream", 0, 0, EventValue::kDrivingReal, 0, "slipstreamDistance", kDriving, "SlipstreamDistance"},
    {745190, Source::kDriveMile, "timenos", 0, 0, EventValue::kDrivingReal, 0, "timeUsingNitrous", kDriving, "TimeUsingNitrous"},
    {745191, Source::kDriveMile, "nFullnos", 0, 0, EventValue::kDrivingCount, 0, "fullNitrousBars", kDriving, "NitrousBarsFilled"},
    {745192, Source::kDriveMile, "nNearmiss", 0, 0, EventValue::kDrivingCount, 0, "nearMisses", kDriving, "NearMisses"},
    {745193, Source::kDriveMile, "shortcut", 0, 0, EventValue::kDrivingReal, 0, "shortcutDistance", kDriving, "DistanceOnShortcuts"},
    {745194, Source::kDriveMile, "distance", 0, 0, EventValue::kDrivingReal, 0, "distance", kDriving, "DistanceDriven"},
    {745195, Source::kDriveMile, "nCrashes", 0, 0, EventValue::kDrivingCount, 0, "crashes", kDriving, "Crashes"},
    {745173, Source::kModeRow, "nOnline", kBlitzhuntMode, 1, EventValue::kNone, 0, nullptr, kOnline, "CopBlitzhuntsPlayed"},
    {745182, Source::kModeRow, "nOnline", kInterceptorMode, 1, EventValue::kNone, 0, nullptr, kOnline, "CopInterceptorsPlayed"},
    {745183, Source::kModeRow, "nOnline", kBlitzhuntMode, 0, EventValue::kNone, 0, nullptr, kOnline, "RacerBlitzhuntsPlayed"},
    {745185, Source::kModeRow, "nOnline", kInterceptorMode, 0, EventValue::kNone, 0, nullptr, kOnline, "RacerInterceptorsPlayed"},
    {745184, Source::kModeRow, "nOnline", kRaceMode, 0, EventValue::kNone, 0, nullptr, kOnline, "RacesPlayed"},
};
static_assert(sizeof(kMilestones) / sizeof(kMilestones[0]) == 25, "the 25 milestones game logic knows");

// The milestones whose levels can unlock weapon levels.
inline constexpr uint32_t kWeaponMilestones[] = {256882, 745210, 745174, 745175, 745177, 745178, 745180, 745179};

// The weapon types by their place 1..4 on each side: cops RoadBlock, CopSpikeStrip, CopEMP,
// Helicopter; racers Jammer, RacerSpikeStrip, RacerEMP, Overdrive.
inline constexpr uint32_t kCopWeaponPlaces[4] = {9, 4, 2, 1};
inline constexpr uint32_t kRacerWeaponPlaces[4] = {8, 3, 6, 5};

// The weapon type's place 1..4 on the side; 0 for a type of the other side or none.
constexpr uint32_t WeaponPlace(bool cop, uint32_t weaponType)
{
    const uint32_t* places = cop ? kCopWeaponPlaces : kRacerWeaponPlaces;
    for (uint32_t i = 0; i < 4; ++i)
        if (places[i] == weaponType)
            return i + 1;
    return 0;
}

// The milestone of that id; null for any other id.
const Milestone* Find(uint32_t id);
bool IsWeaponMilestone(uint32_t id);
} // namespace MilestoneStatistics

namespace GameLogicMessageIds
{
// The UI messages the module posts, each with the sender name shown.
struct PostedMessage
{
    uint32_t id;
    const char* sender;
};
inline constexpr PostedMessage kPlayerLeft{436795, "Notifications"};
inline constexpr PostedMessage kPhotoRequestStarted{559980, "PhotoRequestManager"};
inline constexpr PostedMessage kPhotoNotLoggedIn{729512, "PhotoRequestManager"};
inline constexpr PostedMessage kSnapshotNotLoggedIn{821146, "PhotoRequestManager"};
inline constexpr PostedMessage kPhotoUploaded{255889, "PhotoRequestManager"};
inline constexpr PostedMessage kSnapshotUploaded{255890, "PhotoRequestManager"};
inline constexpr PostedMessage kUploadNotAllowed{821149, "PhotoRequestManager"};
inline constexpr PostedMessage kUploadNotAllowedRivalryActive{646673, "PhotoRequestManager"};
inline constexpr PostedMessage kPhotoStoreFull{349740, "PhotoRequestManager"};
// The player-left message's one text parameter.
inline constexpr const char* kPlayerNameParameter = "PlayerName";

// The challenge view model's finish-position line: the running challenge is not lost, or lost.
inline constexpr uint32_t kFinishedText = 633183;
inline constexpr uint32_t kNotFinishedText = 565122;

// The listener every such message is posted with: all zero, no listener.
struct EmptyListener
{
    uint8_t bytes[32] = {};
};
static_assert(sizeof(EmptyListener) == 32, "the listener record is 32 bytes");
inline constexpr EmptyListener kEmptyListener{};
} // namespace GameLogicMessageIds
