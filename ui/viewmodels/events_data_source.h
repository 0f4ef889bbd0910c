#pragma once
// "Events": the event browser, the map and the career screens read everything they show about
// events through this one named source. A path walks careers, tiers, locations and events
// ("Events.Racer.Tiers[2].Events[4].Stats.GoldMedalTargetTime"); every answer is computed from
// the definitions, the player's progress and the unlock state at the time of the read, with
// formatted texts built on the stack. Main thread only.
#include <cstdint>

#include "core/math/vector.h"
#include "ui/viewmodels/view_model_binding.h"

class FixedWideString;
struct GameLogicModuleData;

// What the events source reads of game logic, filled by the game-logic module; tests put their
// own world in its place. An empty link answers "none".
namespace EventsWorld
{
// Sides: 1 cop, 2 racer, 0 neither.
constexpr int32_t kNoSide = 0;
constexpr int32_t kCopSide = 1;
constexpr int32_t kRacerSide = 2;

struct Tier
{
    uint32_t id;
    uint32_t headline;
    uint32_t description;
    uint8_t isCopTier;
    const uint32_t* events; // the tier's ordered list
    uint32_t eventCount;
};

struct Location
{
    uint32_t id;
    uint32_t name;
    uint32_t positionCount; // components the definition's position holds
    float position[3];
    uint64_t mainMapCamera;
    uint64_t zoomedMapCamera;
    uint8_t isCopLocation;
    uint8_t isOnline;
    uint32_t freedriveEvent;
    const uint32_t* events; // the ordered list of the location's event list
    uint32_t eventCount;
};

struct EventLocation
{
    uint32_t startTrigger;
    uint32_t finishTrigger;
    uint32_t road;
};

struct Medal
{
    int32_t timeSeconds;
    int32_t busts;
    int32_t position;
    int32_t bountyAward;
};

struct Stat
{
    uint32_t name; // 0 when the entry is not set
    const char* value;
    const char* extraValue;
};

struct Event
{
    uint32_t id;
    uint32_t name;
    uint32_t description;
    uint32_t ownModeName; // 0 when the event does not name its mode itself
    const EventLocation* locations;
    uint32_t locationCount;
    Medal medals[3]; // gold, silver, bronze
    uint32_t medalCount;
    int32_t positionBounty[3];
    int32_t personalBestBounty;
    int32_t topLeaderboardBounty;
    int32_t beatItBounty;
    const uint32_t* opponentVehicles;
    uint32_t opponentVehicleCount;
    int32_t opponentCount;
    const uint32_t* playerVehicles;
    uint32_t playerVehicleCount;
    const uint32_t* weatherIcons;
    uint32_t weatherIconCount;
    uint8_t fixedPositionsCop;
    uint8_t fixedPositionsRacer;
};

struct GameMode
{
    uint32_t id;
    uint32_t name;
    uint32_t racerName;
    uint32_t description;
    uint32_t racerDescription;
    uint8_t online;
    uint8_t lobby;
    uint32_t icon;
    const char* copSpeedwallType;
    const char* racerSpeedwallType;
    const char* copStoryType;
    const char* racerStoryType;
    const char* copDestination;
    const char* racerDestination;
    const Stat* stats;
    uint32_t statCount;
    const Stat* racerStats;
    uint32_t racerStatCount;
};

// One message parameter of a formatted text: a number, or a text id when isTextId is set.
struct TextValue
{
    const char* name;
    int32_t number;
    uint8_t isTextId;
};

struct Links
{
    // A side's career tiers (side 1 or 2), 0-based; null past the list.
    uint32_t (*tierCount)(int32_t side) = nullptr;
    const Tier* (*tierAt)(int32_t side, uint32_t index) = nullptr;
    const Tier* (*tierById)(int32_t side, uint32_t id) = nullptr;
    // The location list, or the online one; 0-based.
    uint32_t (*locationCount)(bool online) = nullptr;
    const Location* (*locationAt)(bool online, uint32_t index) = nullptr;
    const Location* (*locationById)(bool online, uint32_t id) = nullptr;
    // Events of the game's event list.
    uint32_t (*eventCount)() = nullptr;
    // The challenge definition of the event, and its game mode definition; null when none.
    const Event* (*findEvent)(uint32_t id) = nullptr;
    const GameMode* (*findMode)(uint32_t eventId) = nullptr;
    // The unlock manager: whether the asset is unlocked, and the still-locked challenges in both
    // careers a medal in the event unlocks.
    bool (*isUnlocked)(uint32_t asset) = nullptr;
    int32_t (*lockedChallengesForEvent)(uint32_t event) = nullptr;
    // The game progression: the profile holds a row for the event; the medal (0 none, 1 gold,
    // 2 silver, 3 bronze) on the side; the best time in microseconds (false without a row).
    bool (*isPlayed)(uint32_t event) = nullptr;
    uint32_t (*medal)(uint32_t event, int32_t side) = nullptr;
    bool (*bestTime)(uint32_t event, int64_t* microseconds) = nullptr;
    // The vehicle list: a cop car; the vehicle's name text id.
    bool (*isCopVehicle)(uint32_t vehicle) = nullptr;
    uint32_t (*vehicleName)(uint32_t vehicle) = nullptr;
    // A selectable car of the tier number and side with unlock entries, unlocked.
    bool (*hasUnlockedCarOfTier)(uint32_t tier, int32_t side) = nullptr;
    // The first trigger of the id, of any kind.
    bool (*triggerPosition)(uint32_t id, KoMathVPU::Vector4& position) = nullptr;
    uint32_t (*roadName)(uint32_t road) = nullptr;
    // The active local competitor's side; 0 when there is none.
    int32_t (*localSide)() = nullptr;
    // In an online game, and the game mode id of its current event.
    bool (*inOnlineGame)() = nullptr;
    uint32_t (*onlineEventMode)() = nullptr;
    // The localised text of the id with its parameters; a time of microseconds; a position.
    void (*formatText)(FixedWideString& out, uint32_t id, const TextValue* values, uint32_t count) = nullptr;
    void (*formatTime)(FixedWideString& out, int64_t microseconds) = nullptr;
    void (*formatPosition)(FixedWideString& out, int32_t position) = nullptr;
};

Links& GetLinks();
void ResetLinks();
} // namespace EventsWorld

namespace DovViewModels
{
class EventsDataSource final : public NamedBindingSource<GameLogicModuleData>
{
public:
    static constexpr uint32_t kNoUnlockedEvent = 251241;
    static constexpr uint32_t kCopOneNew = 633194;
    static constexpr uint32_t kRacerOneNew = 633202;
    static constexpr uint32_t kCopSomeNew = 633193;
    static constexpr uint32_t kRacerSomeNew = 633203;
    static constexpr uint32_t kProportionAced = 729154;
    static constexpr uint32_t kRacerNameWithNew = 734439;
    static constexpr uint32_t kCopNameWithNew = 734440;
    static constexpr uint32_t kLockedIcon = 559654;
    static constexpr uint32_t kNoBronzeTime = 559673;

    const char* GetName() override { return "Events"; }
    bool Evaluate(const DovBinding::BindingPath& path, uint32_t position, DovBinding::BindingReader& reader) override;
};
} // namespace DovViewModels
