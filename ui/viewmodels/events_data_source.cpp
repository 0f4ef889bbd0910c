/*
 * Answers the UI's binding paths about events, tiers and map locations by walking a path one
 * component at a time. Evaluate reads the first component and passes the rest to a function for a
 * career, a location or an event, which may pass it further down. Game data comes through the
 * function pointers in Links, with a neutral answer where a pointer is not set. True means the
 * reader was given an answer, which may be null or an index out of range; false means the path led
 * to nothing. Answers are worked out anew at each evaluation.
 */
#include "ui/viewmodels/events_data_source.h"

#include <cstdio>

#include "core/text/fixed_wide_string.h"
#include "core/text/string_crc_constant.h"
#include "resource/binding/binding_path.h"
#include "resource/binding/binding_reader.h"

namespace EventsWorld
{
// One set of links shared by the whole program, made at the first call. It is returned by
// reference so that the game side can fill it in.
Links& GetLinks()
{
    static Links links;
    return links;
}

// Overwrites the set in place, so references from GetLinks stay valid and see the default links.
void ResetLinks() { GetLinks() = Links{}; }
} // namespace EventsWorld

namespace DovViewModels
{
namespace
{
using DovBinding::BindingPath;
using DovBinding::BindingReader;
using namespace EventsWorld;

// Worked out at compile time so that path names can serve as case labels. Two names in one switch
// with the same hash would be refused by the compiler as duplicate cases.
constexpr uint32_t H(const char* text) { return DovCore::StringCrc32Constant(text); }

// One step of a path: the hash of its name and the number in its brackets. Depending on the name,
// that number is a 1-based place, as in "Tiers", or an id, as in "TiersById".
struct Component
{
    uint32_t hash = 0;
    uint32_t index = 0;
};

// False means there is no component to read at this position, and callers then report the path as
// not answered.
bool Next(const BindingPath& path, uint32_t position, Component& c)
{
    return NamedSourceComponent(path, position, &c.hash, &c.index);
}

const Links& L() { return GetLinks(); }

// With no link set an asset counts as locked, so events show their locked texts until the game
// side is connected.
bool IsUnlocked(uint32_t asset) { return L().isUnlocked != nullptr && L().isUnlocked(asset); }
bool IsPlayed(uint32_t event) { return L().isPlayed != nullptr && L().isPlayed(event); }
// 0 stands for no medal and 1 for the best of the three, so a smaller number above 0 is the better
// result.
uint32_t MedalOf(uint32_t event, int32_t side) { return L().medal != nullptr ? L().medal(event, side) : 0; }
bool IsCopVehicle(uint32_t vehicle) { return L().isCopVehicle != nullptr && L().isCopVehicle(vehicle); }
bool InOnlineGame() { return L().inOnlineGame != nullptr && L().inOnlineGame(); }
// May give kNoSide, so code that depends on the side must cope with a value that is neither cop
// nor racer.
int32_t LocalSide() { return L().localSide != nullptr ? L().localSide() : kNoSide; }
const Event* FindEvent(uint32_t id) { return L().findEvent != nullptr ? L().findEvent(id) : nullptr; }
const GameMode* FindMode(uint32_t event) { return L().findMode != nullptr ? L().findMode(event) : nullptr; }

// Without the link the text stays as the caller made it, and the caller still hands it to the
// reader.
void Format(FixedWideString& out, uint32_t id, const TextValue* values, uint32_t count)
{
    if (L().formatText != nullptr)
        L().formatText(out, id, values, count);
}

// The counts of an ordered event list on one side.
struct ListCounts
{
    int32_t unlocked = 0;
    int32_t played = 0;
    int32_t medalled = 0;
    // Events whose medal is 1, the best one.
    int32_t aced = 0;
    // Unlocked and without a medal. An event that was played but earned nothing still counts here,
    // unlike in fresh.
    int32_t unplayed = 0;
    int32_t fresh = 0; // unlocked and not played
};

// Goes through the list once and lets one event raise several counts. Take four events: one
// locked, one unlocked but not played, one played without a medal, one played with medal 2. That
// gives unlocked 3, played 2, medalled 1, aced 0, unplayed 2 and fresh 1. The count must be 0 when
// the list is null, which callers see to.
ListCounts Count(const uint32_t* events, uint32_t count, int32_t side)
{
    ListCounts c;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t event = events[i];
        const bool unlocked = IsUnlocked(event);
        const bool played = IsPlayed(event);
        const uint32_t medal = MedalOf(event, side);
        c.unlocked += unlocked ? 1 : 0;
        c.played += played ? 1 : 0;
        c.medalled += medal != 0 ? 1 : 0;
        c.aced += medal == 1 ? 1 : 0;
        c.unplayed += unlocked && medal == 0 ? 1 : 0;
        c.fresh += unlocked && !played ? 1 : 0;
    }
    return c;
}

const char* const kTierImages[5] = {"tier_1", "tier_2", "tier_3", "tier_4", "tier_5"};

// Numbers are 1-based: 3 gives "tier_3", while 0 or 6 gives "any".
const char* TierNumberImage(uint32_t number) { return number >= 1 && number <= 5 ? kTierImages[number - 1] : "any"; }

// Medal 2 gives "commendation" for a cop and "silver" otherwise. A side that is neither cop nor
// racer gets the racer images.
const char* MedalImage(uint32_t medal, int32_t side)
{
    static const char* const kCop[3] = {"distinction", "commendation", "merit"};
    static const char* const kRacer[3] = {"gold", "silver", "bronze"};
    if (medal < 1 || medal > 3)
        return "no_image";
    return side == kCopSide ? kCop[medal - 1] : kRacer[medal - 1];
}

// Picks by medal and side like MedalImage, with text id 0 where there is no medal.
uint32_t MedalName(uint32_t medal, int32_t side)
{
    static const uint32_t kCop[3] = {565124, 565125, 565126};
    static const uint32_t kRacer[3] = {565132, 565133, 565134};
    if (medal < 1 || medal > 3)
        return 0;
    return side == kCopSide ? kCop[medal - 1] : kRacer[medal - 1];
}

void WriteInt(BindingReader& reader, int32_t value) { reader.OnInt32(value); }
void WriteBool(BindingReader& reader, bool value) { reader.OnBool(value ? 1 : 0); }

// The reader gets a pointer to a text that callers keep on their stack, so it must take what it
// needs before this call returns.
void WriteWide(BindingReader& reader, const FixedWideString& text) { reader.OnWideText(&text); }

// The side of an event reached through "All": its first player vehicle's, else the active local
// competitor's.
int32_t SideOfEvent(const Event& event)
{
    // The first vehicle decides for the whole event, even when the event offers vehicles of both
    // sides.
    if (event.playerVehicleCount > 0 && event.playerVehicles != nullptr)
        return IsCopVehicle(event.playerVehicles[0]) ? kCopSide : kRacerSide;
    return LocalSide();
}

// The stat entry n (1-based) of the mode on the side; null beyond the lists.
const Stat* StatEntry(const GameMode& mode, uint32_t n, int32_t side)
{
    // Stops 0 before the subtraction below, where n - 1 would wrap round to a huge index.
    if (n < 1)
        return nullptr;
    const Stat* general = n <= mode.statCount && mode.stats != nullptr ? &mode.stats[n - 1] : nullptr;
    // A named racer entry replaces the general one at the same place. For a racer asking for entry
    // 2, a racer entry with name 0 falls back to the general entry 2; a cop gets the general list
    // in each case.
    if (side == kRacerSide && n <= mode.racerStatCount && mode.racerStats != nullptr && mode.racerStats[n - 1].name != 0)
        return &mode.racerStats[n - 1];
    return general;
}

// Tries three groups in turn: the numbered stat names and values, the targets and rewards per
// medal, then the single fields in the switch. The first two leave as soon as a name matches, so
// the switch sees just the names left over.
bool AnswerStat(const BindingPath& path, uint32_t position, BindingReader& reader, const Event& event,
                const GameMode* mode, int32_t side)
{
    Component c;
    if (!Next(path, position, c))
        return false;
    static constexpr uint32_t kStatNames[6] = {H("StatName1"), H("StatName2"), H("StatName3"),
                                               H("StatName4"), H("StatName5"), H("StatName6")};
    static constexpr uint32_t kStatValues[6] = {H("StatValue1"), H("StatValue2"), H("StatValue3"),
                                                H("StatValue4"), H("StatValue5"), H("StatValue6")};
    static constexpr uint32_t kExtraValues[3] = {H("StatExtraValue1"), H("StatExtraValue2"), H("StatExtraValue3")};
    for (uint32_t n = 0; n < 6; ++n)
    {
        // Extra values exist for the first three stats alone. Testing n >= 3 first keeps the loop
        // from reading past the end of kExtraValues.
        if (c.hash != kStatNames[n] && c.hash != kStatValues[n] && (n >= 3 || c.hash != kExtraValues[n]))
            continue;
        const Stat* stat = mode != nullptr ? StatEntry(*mode, n + 1, side) : nullptr;
        // A known name without an entry behind it is answered with null and true, so the UI sees
        // an empty value and not an unknown path.
        if (stat == nullptr)
            reader.OnNull();
        else if (c.hash == kStatNames[n])
            reader.OnStringId(stat->name);
        else if (stat->value == nullptr && c.hash == kStatValues[n])
            reader.OnNull();
        else if (c.hash == kStatValues[n])
            reader.OnText(stat->value);
        else if (stat->extraValue == nullptr)
            reader.OnNull();
        else
            reader.OnText(stat->extraValue);
        return true;
    }

    // With fixed positions the target place is the medal's own rank, whatever the medal data says:
    // 1 for gold, 2 for silver, 3 for bronze. Each side has its own flag.
    const bool fixedPositions = side == kCopSide ? event.fixedPositionsCop != 0 : event.fixedPositionsRacer != 0;
    struct MedalRows
    {
        uint32_t time, busts, position, reward, rewardForPosition;
    };
    // The row order must match event.medals and event.positionBounty, since the same m indexes all
    // three: 0 is gold, 1 silver, 2 bronze.
    static constexpr MedalRows kMedalRows[3] = {
        {H("GoldMedalTargetTime"), H("GoldMedalTargetBusts"), H("GoldMedalTargetPosition"), H("GoldMedalBountyReward"),
         H("GoldMedalBountyRewardForPosition")},
        {H("SilverMedalTargetTime"), H("SilverMedalTargetBusts"), H("SilverMedalTargetPosition"),
         H("SilverMedalBountyReward"), H("SilverMedalBountyRewardForPosition")},
        {H("BronzeMedalTargetTime"), H("BronzeMedalTargetBusts"), H("BronzeMedalTargetPosition"),
         H("BronzeMedalBountyReward"), H("BronzeMedalBountyRewardForPosition")},
    };
    for (uint32_t m = 0; m < 3; ++m)
    {
        const MedalRows& row = kMedalRows[m];
        // Answered before the check for a defined medal, because these rewards come from a
        // separate array and do not depend on medalCount.
        if (c.hash == row.rewardForPosition)
        {
            WriteInt(reader, event.positionBounty[m]);
            return true;
        }
        if (c.hash != row.time && c.hash != row.busts && c.hash != row.position && c.hash != row.reward)
            continue;
        // An event may define fewer than three medals. With a medalCount of 1, the silver and
        // bronze targets are null, apart from positions that are fixed.
        const bool present = m < event.medalCount && m < 3;
        if (c.hash == row.position)
        {
            // A fixed position needs no medal entry, so null is given just when both the flag and
            // the entry are missing.
            if (!fixedPositions && !present)
            {
                reader.OnNull();
                return true;
            }
            FixedWideStringN<64> text;
            // The medal entry is read only when positions are not fixed, and the test above has
            // then made sure that it exists.
            const int32_t place = fixedPositions ? int32_t(m + 1) : event.medals[m].position;
            if (L().formatPosition != nullptr)
                L().formatPosition(text, place);
            WriteWide(reader, text);
            return true;
        }
        if (!present)
        {
            reader.OnNull();
            return true;
        }
        const Medal& medal = event.medals[m];
        if (c.hash == row.busts)
            WriteInt(reader, medal.busts);
        else if (c.hash == row.reward)
            WriteInt(reader, medal.bountyAward);
        else if (m == 2 && medal.timeSeconds == 0)
            reader.OnStringId(EventsDataSource::kNoBronzeTime);
        else
        {
            FixedWideStringN<64> text;
            // Seconds become microseconds, so 90 gives 90000000. The widening to 64 bits comes
            // before the multiplication because 32 bits would overflow from 2148 seconds on.
            if (L().formatTime != nullptr)
                L().formatTime(text, int64_t(medal.timeSeconds) * 1000000);
            WriteWide(reader, text);
        }
        return true;
    }

    switch (c.hash)
    {
    case H("PersonalBestBountyReward"):
        WriteInt(reader, event.personalBestBounty);
        return true;
    case H("TopLeaderboardBountyReward"):
        WriteInt(reader, event.topLeaderboardBounty);
        return true;
    case H("BeatItBountyReward"):
        WriteInt(reader, event.beatItBounty);
        return true;
    case H("TargetVehicle"):
        // The first opponent vehicle stands for them all. A missing list or name link gives null.
        if (event.opponentVehicleCount == 0 || event.opponentVehicles == nullptr || L().vehicleName == nullptr)
            reader.OnNull();
        else
            reader.OnStringId(L().vehicleName(event.opponentVehicles[0]));
        return true;
    case H("PlayerVehicle"):
        if (event.playerVehicleCount == 0 || event.playerVehicles == nullptr || L().vehicleName == nullptr)
            reader.OnNull();
        else
            reader.OnStringId(L().vehicleName(event.playerVehicles[0]));
        return true;
    case H("RoadName"):
        // The road comes from the event's first location, where the event starts.
        if (event.locationCount == 0 || event.locations == nullptr || L().roadName == nullptr)
            reader.OnNull();
        else
            reader.OnStringId(L().roadName(event.locations[0].road));
        return true;
    case H("RacerCount"):
    case H("CopCount"):
    {
        // Without a vehicle list the opponents all count as racers, so RacerCount is opponentCount
        // and CopCount is 0.
        if (event.opponentVehicleCount == 0 || event.opponentVehicles == nullptr)
        {
            WriteInt(reader, c.hash == H("RacerCount") ? event.opponentCount : 0);
            return true;
        }
        int32_t cops = 0;
        for (uint32_t i = 0; i < event.opponentVehicleCount; ++i)
            cops += IsCopVehicle(event.opponentVehicles[i]) ? 1 : 0;
        // The two counts add up to the number of vehicles: three vehicles with one cop among them
        // give CopCount 1 and RacerCount 2.
        WriteInt(reader, c.hash == H("CopCount") ? cops : int32_t(event.opponentVehicleCount) - cops);
        return true;
    }
    default:
        return false;
    }
}

// The 1-based position in the side's career of the first tier listing the event; 0 when none.
uint32_t TierOfEvent(uint32_t eventId, int32_t side, const Tier** found)
{
    // The found pointer is written only when a tier matches, so callers must check the result for
    // 0 before using it.
    if (L().tierCount == nullptr || L().tierAt == nullptr)
        return 0;
    const uint32_t count = L().tierCount(side);
    for (uint32_t t = 0; t < count; ++t)
    {
        const Tier* tier = L().tierAt(side, t);
        // A tier that cannot be read is passed over but keeps its place, so an event found in the
        // tier after it still gets that tier's true position.
        if (tier == nullptr || tier->events == nullptr)
            continue;
        for (uint32_t e = 0; e < tier->eventCount; ++e)
        {
            if (tier->events[e] == eventId)
            {
                *found = tier;
                return t + 1;
            }
        }
    }
    return 0;
}

// Answers one property of one event, named by the component at position. The side selects medals,
// texts and tier list, and number is the event's place in the list it was reached through.
bool AnswerEvent(const BindingPath& path, uint32_t position, BindingReader& reader, uint32_t eventId,
                 uint32_t number, int32_t side)
{
    Component c;
    if (!Next(path, position, c))
        return false;
    const Event* found = FindEvent(eventId);
    // An unknown event leaves the path unanswered and the reader untouched, so AnswerStat and the
    // cases below can rely on a valid event.
    if (found == nullptr)
        return false;
    const Event& event = *found;
    const GameMode* mode = FindMode(eventId);
    // Lock state, play state and medal are fetched once, ahead of the switch, so that the cases
    // agree with each other within one evaluation.
    const bool locked = !IsUnlocked(eventId);
    const bool played = IsPlayed(eventId);
    const bool isNew = !locked && !played;
    const bool cop = side == kCopSide;
    const uint32_t medal = MedalOf(eventId, side);
    // The longest link has 54 characters, with both numbers at their full 11, so 96 leaves room to
    // spare. The buffer is gone when the function returns, so the reader must take the text during
    // OnText.
    char link[96];

    switch (c.hash)
    {
    case H("Headline"):
    case H("Name"):
        reader.OnStringId(event.name);
        return true;
    case H("NameWithNew"):
    {
        // An event that is locked or already played keeps its plain name, and nothing has to be
        // formatted.
        if (!isNew)
        {
            reader.OnStringId(event.name);
            return true;
        }
        // The event's name goes in as its text id.
        FixedWideStringN<128> text;
        // The last field marks the value as a text id to be looked up. Plain numbers such as
        // "NumNew" pass 0 there.
        const TextValue value = {"EVENT_NAME", int32_t(event.name), 1};
        Format(text, side == kRacerSide ? EventsDataSource::kRacerNameWithNew : EventsDataSource::kCopNameWithNew,
               &value, 1);
        WriteWide(reader, text);
        return true;
    }
    case H("Description"):
        reader.OnStringId(event.description);
        return true;
    case H("IsCopEvent"):
        // Judged by the event's first player vehicle and not by the side of the path, so the
        // answer is the same from either career.
        WriteBool(reader, event.playerVehicleCount > 0 && event.playerVehicles != nullptr &&
                              IsCopVehicle(event.playerVehicles[0]));
        return true;
    case H("GameModeDescription"):
        // A locked event does not give away its mode; it shows the same text as a tier with
        // nothing unlocked.
        if (locked)
            reader.OnStringId(EventsDataSource::kNoUnlockedEvent);
        else if (mode == nullptr)
            reader.OnNull();
        else
            reader.OnStringId(side == kRacerSide && mode->racerDescription != 0 ? mode->racerDescription
                                                                                 : mode->description);
        return true;
    case H("GameModeName"):
        // A name set on the event itself comes before the names of its mode, and works without a
        // mode.
        if (event.ownModeName != 0)
            reader.OnStringId(event.ownModeName);
        else if (mode == nullptr)
            reader.OnNull();
        else
            reader.OnStringId(side == kRacerSide && mode->racerName != 0 ? mode->racerName : mode->name);
        return true;
    case H("GameModeIcon"):
        // The order sets what the player sees: a lock hides any medal, and a medal replaces the
        // mode's icon.
        if (locked)
            reader.OnStringId(EventsDataSource::kLockedIcon);
        else if (medal != 0)
            reader.OnText(MedalImage(medal, side));
        else if (mode == nullptr || mode->icon == 0)
            reader.OnNull();
        else
            reader.OnStringId(mode->icon);
        return true;
    // Differs from "GameModeIcon" for an unlocked event without a medal, which shows an empty
    // medal or badge in place of the mode's icon.
    case H("GameModeIconWithEmpty"):
        if (locked)
            reader.OnStringId(EventsDataSource::kLockedIcon);
        else if (medal != 0)
            reader.OnText(MedalImage(medal, side));
        else
            reader.OnText(side == kRacerSide ? "no_medal" : "no_badge");
        return true;
    case H("Stats"):
        return AnswerStat(path, position + 1, reader, event, mode, side);
    case H("EventId"):
        reader.OnStringId(event.id);
        return true;
    case H("StartPosition"):
    case H("FinishPosition"):
    {
        KoMathVPU::Vector4 at = {};
        const bool start = c.hash == H("StartPosition");
        // The start comes from the first location and the finish from the last. With three
        // locations these are entries 0 and 2; with one, the same entry gives both.
        const uint32_t trigger = event.locationCount == 0 || event.locations == nullptr ? 0
                                 : start ? event.locations[0].startTrigger
                                         : event.locations[event.locationCount - 1].finishTrigger;
        // Null covers an event without locations, a missing link and a trigger whose position
        // cannot be found.
        if (event.locationCount == 0 || L().triggerPosition == nullptr || !L().triggerPosition(trigger, at))
        {
            reader.OnNull();
            return true;
        }
        const KoMathVPU::Vector3 value = {at.x, at.y, at.z, 0.0f};
        reader.OnVector3(&value);
        return true;
    }
    case H("LocationCount"):
        WriteInt(reader, int32_t(event.locationCount));
        return true;
    case H("PlayIt"):
        // Event 1234 gives "PlayIt?event=Mission&res_id=1234". The id is printed as a signed
        // number, so one above 2147483647 shows as negative.
        std::snprintf(link, sizeof link, "PlayIt?event=Mission&res_id=%i", int32_t(event.id));
        reader.OnText(link);
        return true;
    case H("JoinIt"):
    case H("CreateIt"):
        std::snprintf(link, sizeof link,
                      c.hash == H("JoinIt") ? "QuickJoin?GameModeDefId=%i&res_id=%i" : "Create?GameModeDefId=%i&res_id=%i",
                      int32_t(mode != nullptr ? mode->id : 0), int32_t(event.id));
        reader.OnText(link);
        return true;
    case H("SpeedwallType"):
    case H("StoryType"):
    {
        const char* text = nullptr;
        // Any side other than cop reads the racer text.
        if (mode != nullptr)
            text = c.hash == H("SpeedwallType") ? (cop ? mode->copSpeedwallType : mode->racerSpeedwallType)
                                                : (cop ? mode->copStoryType : mode->racerStoryType);
        if (text == nullptr)
            reader.OnNull();
        else
            reader.OnText(text);
        return true;
    }
    case H("Number"):
    case H("NodeText"):
        WriteInt(reader, int32_t(number));
        return true;
    case H("OnlineMode"):
    case H("LobbyMode"):
        if (mode == nullptr)
            reader.OnNull();
        else
            WriteBool(reader, c.hash == H("OnlineMode") ? mode->online != 0 : mode->lobby != 0);
        return true;
    case H("IsNew"):
        WriteBool(reader, isNew);
        return true;
    case H("Medal"):
        WriteInt(reader, int32_t(medal));
        return true;
    case H("MedalImage"):
        reader.OnText(MedalImage(medal, side));
        return true;
    case H("MedalName"):
        reader.OnStringId(MedalName(medal, side));
        return true;
    case H("BestTimeMs"):
    {
        int64_t best = 0;
        // The stored time is divided by 1000 and the rest dropped, so 83456789 becomes 83456. An
        // event without a best time gives null, not 0.
        if (L().bestTime == nullptr || !L().bestTime(eventId, &best))
            reader.OnNull();
        else
            reader.OnInt64(best / 1000);
        return true;
    }
    case H("IsLocked"):
        // In an online game the player's own unlocks do not matter: an event is locked when its
        // mode differs from the one being played. A missing mode or link counts as 0 in that
        // comparison.
        if (!InOnlineGame())
            WriteBool(reader, locked);
        else
            WriteBool(reader, (L().onlineEventMode != nullptr ? L().onlineEventMode() : 0) != (mode != nullptr ? mode->id : 0));
        return true;
    case H("Destination"):
    {
        // An event reached through "All" can arrive without a side, for which no destination text
        // could be chosen.
        if (side != kCopSide && side != kRacerSide)
        {
            reader.OnIndexOutOfRange(uint32_t(side));
            return true;
        }
        const char* text = mode == nullptr ? nullptr : cop ? mode->copDestination : mode->racerDestination;
        if (text == nullptr)
            reader.OnNull();
        else
            reader.OnText(text);
        return true;
    }
    case H("RecommendsHeadline"):
    case H("RecommendsSentence1"):
    {
        const bool headline = c.hash == H("RecommendsHeadline");
        uint32_t id;
        // Three states are told apart in this order: not yet played, best medal won, played
        // without it. For an event not yet played, locked challenges choose between the side's
        // texts and a common pair. A racer with two such challenges gets 568312 and 568314; a cop
        // who played and won medal 2 gets 568443 and 568446.
        if (!played)
        {
            const int32_t challenges =
                L().lockedChallengesForEvent != nullptr ? L().lockedChallengesForEvent(eventId) : 0;
            if (challenges < 1)
                id = headline ? 568445 : 568447;
            else if (cop)
                id = headline ? 568444 : 568449;
            else
                id = headline ? 568312 : 568314;
        }
        else if (medal == 1)
            id = headline ? 568550 : 568551;
        else if (cop)
            id = headline ? 568443 : 568446;
        else
            id = headline ? 568313 : 568315;
        reader.OnStringId(id);
        return true;
    }
    case H("RecommendsSentence2"):
        reader.OnStringId(568316);
        return true;
    case H("RecommendsSentence3"):
        reader.OnStringId(568317);
        return true;
    case H("TierIndex"):
    case H("TierName"):
    {
        const Tier* tier = nullptr;
        const uint32_t index = TierOfEvent(eventId, side, &tier);
        // Zero means that no tier of this side lists the event, and the tier pointer is then still
        // null.
        if (index == 0)
            reader.OnNull();
        else if (c.hash == H("TierIndex"))
            reader.OnUInt32(index);
        else
            reader.OnStringId(tier->headline);
        return true;
    }
    case H("WeatherIcon"):
        // The bracket number is 1-based. One past the icons gives id 0 and not an out-of-range
        // answer.
        reader.OnStringId(c.index >= 1 && c.index <= event.weatherIconCount && event.weatherIcons != nullptr
                              ? event.weatherIcons[c.index - 1]
                              : 0);
        return true;
    default:
        return false;
    }
}

// "Events" [n] of an ordered list: the event, with its number, answers the rest.
bool AnswerListEvent(const BindingPath& path, uint32_t position, BindingReader& reader, const uint32_t* events,
                     uint32_t count, uint32_t n, int32_t side)
{
    // Places run from 1 to count. The test against null covers lists whose count was passed on
    // without looking at the pointer, as AnswerTier does.
    if (n < 1 || n > count || events == nullptr)
    {
        reader.OnIndexOutOfRange(n);
        return true;
    }
    // The place in the list goes along as the event's number, which "Number" and "NodeText" later
    // return.
    return AnswerEvent(path, position, reader, events[n - 1], n, side);
}

bool AnswerTier(const BindingPath& path, uint32_t position, BindingReader& reader, const Tier& tier, int32_t side,
                uint32_t number)
{
    Component c;
    if (!Next(path, position, c))
        return false;
    // Counted for every property of the tier, even those that don't use it, so each evaluation
    // walks the whole event list. A missing list counts as empty.
    const ListCounts counts = Count(tier.events, tier.events != nullptr ? tier.eventCount : 0, side);
    // The tier's own flag chooses the wording and images, while the counts above use the side of
    // the path.
    const bool copTier = tier.isCopTier != 0;
    switch (c.hash)
    {
    case H("Events"):
        return AnswerListEvent(path, position + 1, reader, tier.events, tier.eventCount, c.index, side);
    case H("NumEvents"):
        WriteInt(reader, int32_t(tier.eventCount));
        return true;
    case H("SubHeadline"):
        // Falls through from nothing unlocked, to nothing new, to one new event, to several. One
        // has a text of its own, so the formatted text starts at 2.
        if (counts.unlocked < 1)
            reader.OnStringId(EventsDataSource::kNoUnlockedEvent);
        else if (counts.fresh == 0)
            reader.OnNull();
        else if (counts.fresh == 1)
            reader.OnStringId(copTier ? EventsDataSource::kCopOneNew : EventsDataSource::kRacerOneNew);
        else
        {
            FixedWideStringN<64> text;
            const TextValue value = {"NumNew", counts.fresh, 0};
            Format(text, copTier ? EventsDataSource::kCopSomeNew : EventsDataSource::kRacerSomeNew, &value, 1);
            WriteWide(reader, text);
        }
        return true;
    case H("TierImage"):
        // Tested first so that an empty tier reads as locked; otherwise 0 aced of 0 events would
        // count as complete.
        if (counts.unlocked < 1)
            reader.OnText("locked");
        else if (counts.aced == int32_t(tier.eventCount))
            reader.OnText(copTier ? "cop_complete" : "racer_complete");
        else
            reader.OnText(TierNumberImage(number));
        return true;
    case H("CarTierImage"):
        // Depends on the cars unlocked for this tier number and not on its events, so it can
        // differ from "TierImage".
        if (L().hasUnlockedCarOfTier != nullptr && L().hasUnlockedCarOfTier(number, side))
            reader.OnText(TierNumberImage(number));
        else
            reader.OnText("locked");
        return true;
    case H("Headline"):
        reader.OnStringId(tier.headline);
        return true;
    case H("IsCopTier"):
        WriteBool(reader, copTier);
        return true;
    case H("TierInstance"):
        reader.OnStringId(tier.id);
        return true;
    case H("Description"):
        reader.OnStringId(tier.description);
        return true;
    case H("NumEventsUnlocked"):
        WriteInt(reader, counts.unlocked);
        return true;
    case H("NumEventsCompleted"):
        // Completed means that a medal was won; playing an event is not enough.
        WriteInt(reader, counts.medalled);
        return true;
    case H("NumEventsAced"):
        WriteInt(reader, counts.aced);
        return true;
    default:
        return false;
    }
}

bool AnswerCareer(const BindingPath& path, uint32_t position, BindingReader& reader, int32_t side)
{
    Component c;
    if (!Next(path, position, c))
        return false;
    const uint32_t count = L().tierCount != nullptr ? L().tierCount(side) : 0;
    switch (c.hash)
    {
    case H("Tiers"):
    {
        // Path places start at 1 and tierAt at 0, so "Tiers" [1] asks for tier 0. Testing for 1 or
        // more first keeps the subtraction from wrapping.
        const Tier* tier = c.index >= 1 && c.index <= count && L().tierAt != nullptr ? L().tierAt(side, c.index - 1)
                                                                                      : nullptr;
        if (tier == nullptr)
        {
            reader.OnIndexOutOfRange(c.index - 1);
            return true;
        }
        return AnswerTier(path, position + 1, reader, *tier, side, c.index);
    }
    case H("TiersById"):
    {
        // The bracket number is the tier's id here, so a miss is answered with null and not with
        // an index out of range.
        const Tier* tier = L().tierById != nullptr ? L().tierById(side, c.index) : nullptr;
        if (tier == nullptr)
        {
            reader.OnNull();
            return true;
        }
        return AnswerTier(path, position + 1, reader, *tier, side, 1);
    }
    case H("NumTiers"):
        WriteInt(reader, int32_t(count));
        return true;
    default:
        return false;
    }
}

bool AnswerLocation(const BindingPath& path, uint32_t position, BindingReader& reader, const Location& location)
{
    Component c;
    if (!Next(path, position, c))
        return false;
    // The location itself knows its side, so medals and counts below follow its flag and nothing
    // in the path.
    const int32_t side = location.isCopLocation != 0 ? kCopSide : kRacerSide;
    // A missing list becomes a count of 0, which keeps the loops and Count below from touching a
    // null pointer.
    const uint32_t eventCount = location.events != nullptr ? location.eventCount : 0;
    // Coordinates are used when exactly three are given; with any other number the position
    // answers are null.
    const bool hasPosition = location.positionCount == 3;
    switch (c.hash)
    {
    case H("Events"):
        return AnswerListEvent(path, position + 1, reader, location.events, eventCount, c.index, side);
    case H("NumEvents"):
        WriteInt(reader, int32_t(eventCount));
        return true;
    case H("Id"):
        reader.OnStringId(location.id);
        return true;
    case H("Name"):
        reader.OnStringId(location.name);
        return true;
    case H("Position"):
        if (!hasPosition)
            reader.OnNull();
        else
        {
            const KoMathVPU::Vector3 value = {location.position[0], location.position[1], location.position[2], 0.0f};
            reader.OnVector3(&value);
        }
        return true;
    case H("PositionX"):
    case H("PositionY"):
    case H("PositionZ"):
        if (!hasPosition)
            reader.OnNull();
        else
            reader.OnFloat(location.position[c.hash == H("PositionX") ? 0 : c.hash == H("PositionY") ? 1 : 2]);
        return true;
    case H("UIMainMapCamera"):
    case H("UIZoomedMapCamera"):
    {
        const uint64_t camera = c.hash == H("UIMainMapCamera") ? location.mainMapCamera : location.zoomedMapCamera;
        // The 64-bit value goes out as two halves, the low one first: 0x0000000200000001 is passed
        // as 1 and 2.
        reader.OnInt64Pair(uint32_t(camera), uint32_t(camera >> 32));
        return true;
    }
    case H("IsCopLocation"):
        WriteBool(reader, location.isCopLocation != 0);
        return true;
    case H("AllEventsLocked"):
        // Also true for a location without events, as nothing there is unlocked.
        WriteBool(reader, Count(location.events, eventCount, side).unlocked == 0);
        return true;
    case H("AllEventsAced"):
        if (InOnlineGame())
            reader.OnIndexOutOfRange(0);
        else
        {
            const ListCounts counts = Count(location.events, eventCount, side);
            // Measured against the unlocked events, unlike a tier, which needs all of its events:
            // three aced with three unlocked is true even when five are listed.
            WriteBool(reader, counts.aced == counts.unlocked);
        }
        return true;
    case H("ProportionEventsAced"):
    {
        const ListCounts racer = Count(location.events, eventCount, kRacerSide);
        const ListCounts own = Count(location.events, eventCount, side);
        const TextValue values[2] = {{"EVENTS_ACED", racer.aced, 0}, {"TOTAL_EVENTS", own.unlocked, 0}};
        FixedWideStringN<64> text;
        Format(text, EventsDataSource::kProportionAced, values, 2);
        WriteWide(reader, text);
        return true;
    }
    case H("HasUnplayedEvents"):
        // Online locations answer false whatever their events are. Elsewhere an unlocked event
        // without a medal is enough, even if it was played.
        WriteBool(reader, location.isOnline == 0 && Count(location.events, eventCount, side).unplayed > 0);
        return true;
    case H("FreedriveEvent"):
        reader.OnStringId(location.freedriveEvent);
        return true;
    // Takes two path components: this one carries the mode's id, the next asks for "NumEvents" or
    // for "Events" [n] among the matches. An event's property therefore stands at position + 2.
    case H("EventsByGameModeId"):
    {
        const uint32_t modeId = c.index;
        Component what;
        if (modeId == 0 || !Next(path, position + 1, what))
            return false;
        // An event without a mode matches no id.
        auto modeMatches = [modeId](uint32_t event) {
            const GameMode* mode = FindMode(event);
            return mode != nullptr && mode->id == modeId;
        };
        if (what.hash == H("NumEvents"))
        {
            int32_t matching = 0;
            for (uint32_t i = 0; i < eventCount; ++i)
                matching += modeMatches(location.events[i]) ? 1 : 0;
            WriteInt(reader, matching);
            return true;
        }
        if (what.hash != H("Events"))
            return false;
        uint32_t seen = 0;
        for (uint32_t i = 0; i < eventCount; ++i)
        {
            // The place is counted among matching events, while the number handed on is the place
            // in the full list. With modes 7, 9, 7, asking mode 7 for event 2 gives the third
            // event with number 3. Place 0 finds nothing, because seen is already 1 at the first
            // match.
            if (modeMatches(location.events[i]) && ++seen == what.index)
                return AnswerEvent(path, position + 2, reader, location.events[i], i + 1, side);
        }
        return false;
    }
    default:
        return false;
    }
}

// Serves the four list names in Evaluate, which has already read the component and passes it in.
// The online flag chooses the set of locations and byId the meaning of the bracket number.
bool AnswerLocationList(const BindingPath& path, uint32_t position, BindingReader& reader, bool online,
                        const Component& c, bool byId)
{
    const Location* location = nullptr;
    if (byId)
    {
        location = L().locationById != nullptr ? L().locationById(online, c.index) : nullptr;
        // An unknown id gives null, whereas a bad place in the branch below is reported as out of
        // range.
        if (location == nullptr)
        {
            reader.OnNull();
            return true;
        }
    }
    else
    {
        const uint32_t count = L().locationCount != nullptr ? L().locationCount(online) : 0;
        location = c.index >= 1 && c.index <= count && L().locationAt != nullptr ? L().locationAt(online, c.index - 1)
                                                                                 : nullptr;
        if (location == nullptr)
        {
            reader.OnIndexOutOfRange(c.index - 1);
            return true;
        }
    }
    return AnswerLocation(path, position + 1, reader, *location);
}
} // namespace

// The entry point. Position is where this source's part of the path begins, so the source can sit
// at any depth of a longer path.
bool EventsDataSource::Evaluate(const BindingPath& path, uint32_t position, BindingReader& reader)
{
    Component c;
    if (!Next(path, position, c))
        return false;
    switch (c.hash)
    {
    case H("Cop"):
        return AnswerCareer(path, position + 1, reader, kCopSide);
    case H("Racer"):
        return AnswerCareer(path, position + 1, reader, kRacerSide);
    case H("All"):
    {
        // The bracket number is an event id. The event is looked up here because its side has to
        // be known before AnswerEvent, which finds the event again by id.
        const Event* event = FindEvent(c.index);
        if (event == nullptr)
            return false;
        // There is no list to take a place from, so the event's number is given as 1.
        return AnswerEvent(path, position + 1, reader, c.index, 1, SideOfEvent(*event));
    }
    case H("Count"):
        // A link that is not set counts as zero events, and the path is still answered.
        WriteInt(reader, int32_t(L().eventCount != nullptr ? L().eventCount() : 0));
        return true;
    case H("Locations"):
        return AnswerLocationList(path, position, reader, false, c, false);
    case H("LocationById"):
        return AnswerLocationList(path, position, reader, false, c, true);
    case H("NumLocations"):
        WriteInt(reader, int32_t(L().locationCount != nullptr ? L().locationCount(false) : 0));
        return true;
    case H("OnlineLocations"):
        return AnswerLocationList(path, position, reader, true, c, false);
    case H("OnlineLocationById"):
        return AnswerLocationList(path, position, reader, true, c, true);
    case H("NumOnlineLocations"):
        WriteInt(reader, int32_t(L().locationCount != nullptr ? L().locationCount(true) : 0));
        return true;
    default:
        return false;
    }
}
} // namespace DovViewModels
