/*
 * Feeds the UI with the values of the running challenge. RegisterBindings describes the record to
 * the binding manager in two ways: plain members by their offset, and getters that work out a
 * value when asked. Update refreshes the members from the module's ModeResultList: it takes over a
 * new challenge once, follows the time to beat in offline play, and builds the stories after the
 * local competitor has finished. The flags challengeSet, beatItTaken and storiesBuilt hold back
 * the one-time steps and are cleared while no challenge runs. Construct comes first, as it stores
 * the module and manager pointers the rest reads.
 */
#include "gamelogic/challenge_view_model.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "core/memory/member_offset.h"
#include "core/text/bounded_print.h"
#include "gamelogic/challenge_manager.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/modes/challenge_results.h"
#include "gamelogic/modes/game_modes.h"
#include "network/network_module.h"
#include "resource/binding/binding_manager.h"
#include "ui/managers/localised_text_formatter.h"
#include "ui/managers/ui_managers.h"

// Named, not anonymous: the unity build puts this file beside others with helpers of these names.
namespace challenge_view_model_bindings
{
using ViewModel = ChallengeViewModel;
using Code = DovBinding::EBindingValueType;
constexpr const char* kType = "ChallengeViewModel";
constexpr double kMicrosecondsPerSecond = 1000000.0;
// One flag for the whole program, not one per binding manager: a second manager gets no bindings
// until ResetBindingsRegistered has cleared it.
bool g_viewModelBindingsRegistered = false;

bool IsOffline()
{
    const auto* n =
        static_cast<const NetworkModuleState*>(GetModuleDirectory().GetInboxSlot(InboxSlot::NetworkHandle));
    // Without a network module the game counts as offline.
    return n == nullptr || !n->IsInOnlineGame();
}

// The cast is unchecked, so the getters may be called only with an object registered as a
// ChallengeViewModel.
const ViewModel& Self(void* object)
{
    return *static_cast<const ViewModel*>(object);
}

// Copies sizeof(T) bytes, so T has to fit the value code in the getter's kMethods row. For text
// only the pointer is copied, not the characters. It returns true so that it can end a chain of
// conditions.
template <class T> bool Write(void* out, const T& value)
{
    std::memcpy(out, &value, sizeof(T));
    return true;
}

// A getter of the running challenge; no value without one.
template <class T, T (*Read)(const ViewModel&)> bool Getter(void* object, void* out, uint32_t)
{
    const ViewModel& vm = Self(object);
    // The chain stops at the first false: with no challenge running, Read is not called and out
    // stays untouched.
    return vm.IsRunning() && Write(out, Read(vm));
}

// An indexed getter: no value past the rows the source holds.
template <class T, bool (*Read)(const ViewModel&, uint32_t, T&)> bool IndexedGetter(void* object, void* out, uint32_t x)
{
    const ViewModel& vm = Self(object);
    // The row is read into a local first, so out is written only after Read has found one.
    T value{};
    return vm.IsRunning() && Read(vm, x, value) && Write(out, value);
}

// The one bounds check for leaderboard rows. It tests the array's capacity as well as the count,
// so a count above kMaxEntries cannot lead past the array.
const ModeResultList::Entry* EntryAt(const ViewModel& vm, uint32_t x)
{
    const ModeResultList* r = vm.Results();
    return r != nullptr && x < r->count && x < ModeResultList::kMaxEntries ? &r->entries[x] : nullptr;
}

uint32_t Number(const ViewModel& vm)
{
    return uint32_t(vm.instance.number);
}
uint32_t Name(const ViewModel& vm)
{
    return ChallengeInstanceFields::GetName(vm.instance);
}
uint32_t Description(const ViewModel& vm)
{
    return ChallengeInstanceFields::GetDescription(vm.instance);
}
int64_t StartTime(const ViewModel& vm)
{
    // The time of day is in hours, so 13.5 becomes 48,600,000,000 microseconds. The product is
    // taken in double because a float could not hold that many digits exactly.
    return int64_t(double(ChallengeInstanceFields::GetTimeOfDay(vm.instance)) * double(ViewModel::kMicrosecondsPerHour));
}
uint32_t ResultsTitle(const ViewModel& vm)
{
    return vm.resultsTitle;
}
uint32_t ResultsSummary(const ViewModel& vm)
{
    // Gives the same string id as the FinishPositionString field, but only while a challenge runs.
    return vm.finishPositionString;
}
bool HasRoute(const ViewModel& vm)
{
    return ChallengeInstanceFields::GetCheckpointCount(vm.instance) > 1;
}

// Goes through the slots and fails on the first competitor taking part whose last timed part has
// no split yet. Slots that are empty or not taking part are passed over, so with nobody taking
// part the answer is true.
bool HasEveryoneSetFinalTime(const ViewModel& vm)
{
    if (vm.module == nullptr || vm.challenges == nullptr)
        return false;
    for (int32_t s = 0; s < int32_t(ActiveChallenge::kSlots); ++s)
    {
        const Competitor* c = vm.challenges->IsCompetitorTakingPart(s) ? vm.module->competitors.GetActive(s) : nullptr;
        if (c == nullptr)
            continue;
        const ChallengeParticipant& p = c->participant;
        // IsSetUp has to be tested first, because SplitTimes() is null for a participant without a
        // challenge.
        if (!p.IsSetUp() || p.SplitTimes()[p.lastTimedPart] == ChallengeParticipant::kNoTime)
            return false;
    }
    return true;
}

// A time difference through seconds and back, as the countdowns show it.
int64_t ThroughSeconds(int64_t difference)
{
    // A float keeps about seven digits, so the last microseconds are rounded away: 100,000,001
    // becomes 100.0 seconds and comes back as 100,000,000.
    const float seconds = float(double(difference) / kMicrosecondsPerSecond);
    return int64_t(double(seconds) * kMicrosecondsPerSecond);
}

// With a limit of 180 seconds and a mode time of 60.5 this gives 119,500,000, and it goes below
// zero once the limit has passed. A challenge without a limit still yields a value, namely
// kNoTime, so a reader has to test for that.
int64_t CountdownTime(const ViewModel& vm)
{
    const ModeResultList* r = vm.Results();
    const int64_t limit = vm.challenges != nullptr ? vm.challenges->challenge.timeLimit : ViewModel::kNoTime;
    if (r == nullptr || limit == ViewModel::kNoTime)
        return ViewModel::kNoTime;
    return ThroughSeconds(limit - r->modeTime);
}

int64_t MedalCountdownTime(const ViewModel& vm)
{
    const ModeResultList* r = vm.Results();
    // currentMedal counts from 1, so medal 1 reads medalTime[0], and 0 becomes -1, which means no
    // medal. A missing result list gives -1 as well, so the return below never reaches a null r.
    const int32_t medal = r != nullptr ? r->currentMedal - 1 : -1;
    if (medal < 0 || medal >= int32_t(ViewModel::kMedals) || vm.medalTime[medal] <= 0)
        return ViewModel::kNoTime;
    return ThroughSeconds(vm.medalTime[medal] - r->modeTime);
}

bool TopName(const ViewModel& vm, uint32_t, const char*& out)
{
    const ModeResultList::Entry* e = EntryAt(vm, 0);
    // The comma expression makes the result true whatever was assigned. Without it a null name, or
    // a zero time or position in the getters below, would be taken for a missing row.
    return e != nullptr && (out = e->name, true);
}
bool TopTime(const ViewModel& vm, uint32_t, int64_t& out)
{
    const ModeResultList::Entry* e = EntryAt(vm, 0);
    return e != nullptr && (out = e->time, true);
}
int32_t FriendsBeatenCount(const ViewModel& vm)
{
    return int32_t(vm.CountFriendsBeaten());
}
int32_t LeaderboardCount(const ViewModel& vm)
{
    const ModeResultList* r = vm.Results();
    // Cut to the same limit as in EntryAt, so an index below this count always finds its row.
    return r != nullptr ? int32_t(std::min(r->count, ModeResultList::kMaxEntries)) : 0;
}
bool LeaderboardName(const ViewModel& vm, uint32_t x, const char*& out)
{
    const ModeResultList::Entry* e = EntryAt(vm, x);
    return e != nullptr && (out = e->name, true);
}
bool LeaderboardTime(const ViewModel& vm, uint32_t x, int64_t& out)
{
    const ModeResultList::Entry* e = EntryAt(vm, x);
    return e != nullptr && (out = e->time, true);
}
// The 64-bit type goes with the TimeMicroseconds code of this getter's kMethods row; changing one
// means changing the other.
bool LeaderboardPosition(const ViewModel& vm, uint32_t x, int64_t& out)
{
    const ModeResultList::Entry* e = EntryAt(vm, x);
    return e != nullptr && (out = e->position, true);
}
bool LeaderboardRecommended(const ViewModel& vm, uint32_t x, bool& out)
{
    const ModeResultList::Entry* e = EntryAt(vm, x);
    return e != nullptr && (out = e->recommended != 0, true);
}

// The count of the results rows: the speedwall display's.
int32_t ResultsCount(const ViewModel& vm)
{
    const ChallengeGameMode* mode = vm.module != nullptr ? vm.module->modes.challengeMode : nullptr;
    return mode != nullptr ? int32_t(mode->results.displayCount) : 0;
}
// The results rows are the challenge results' speedwall display: no value at or past its count.
const ChallengeResults::SpeedwallEntry* DisplayRow(const ViewModel& vm, uint32_t x)
{
    const ChallengeGameMode* mode = vm.module != nullptr ? vm.module->modes.challengeMode : nullptr;
    return mode != nullptr ? mode->results.GetDisplayEntry(x) : nullptr;
}
bool ResultsTime(const ViewModel& vm, uint32_t x, int64_t& out)
{
    const ChallengeResults::SpeedwallEntry* e = DisplayRow(vm, x);
    return e != nullptr && (out = e->time, true);
}
bool ResultsName(const ViewModel& vm, uint32_t x, const FixedWideString*& out)
{
    const ChallengeResults::SpeedwallEntry* e = DisplayRow(vm, x);
    // Hands out the address of the text inside the results row, so the reader sees whatever that
    // row holds at the time of reading.
    return e != nullptr && (out = &e->name, true);
}
bool ResultsPosition(const ViewModel& vm, uint32_t x, int32_t& out)
{
    const ChallengeResults::SpeedwallEntry* e = DisplayRow(vm, x);
    return e != nullptr && (out = int32_t(e->position), true);
}
bool FriendBeatenName(const ViewModel& vm, uint32_t x, const char*& out)
{
    // FriendBeatenAt gives -1 when there is no such friend. The cast turns that into 4294967295,
    // which EntryAt refuses, so no row is read before the sign is tested below.
    const ModeResultList::Entry* e = EntryAt(vm, uint32_t(vm.FriendBeatenAt(x)));
    return vm.FriendBeatenAt(x) >= 0 && e != nullptr && (out = e->name, true);
}
bool FriendBeatenTime(const ViewModel& vm, uint32_t x, int64_t& out)
{
    const ModeResultList::Entry* e = EntryAt(vm, uint32_t(vm.FriendBeatenAt(x)));
    return vm.FriendBeatenAt(x) >= 0 && e != nullptr && (out = e->time, true);
}
bool IsRecommendsEvent(const ViewModel& vm)
{
    const ModeResultList* r = vm.Results();
    return r != nullptr && r->recommendedTime != ViewModel::kNoTime;
}
int32_t NumWeatherIcons(const ViewModel& vm)
{
    // A challenge may have more weather entries than the UI has icons; WeatherIcon uses this same
    // shortened count as its bound.
    return int32_t(std::min(ChallengeInstanceFields::GetWeatherCount(vm.instance), ViewModel::kWeatherIcons));
}
bool WeatherIcon(const ViewModel& vm, uint32_t x, uint32_t& out)
{
    return x < uint32_t(NumWeatherIcons(vm)) && (out = ChallengeInstanceFields::GetWeather(vm.instance, x), true);
}

// Describes a member by its offset from the start of ChallengeViewModel; count is the array's
// length, or 1 for a single value. The code must suit the member's type, because nothing here
// compares the two.
struct Field
{
    const char* name;
    uint32_t offset;
    int32_t count;
    Code code;
    const char* description;
};
// Describes a computed value; count is the number of indexes offered, not the number of rows
// present, so a getter may still answer with no value for an index below it.
struct Method
{
    const char* name;
    DovBinding::BindingGetter getter;
    int32_t count;
    Code code;
    const char* description;
};
// One row of the table: a field or a getter, in registration order.
struct Row
{
    const Field* field;
    const Method* method;
};

// A name copied into the record's own text; the reference to it, or null for no name.
const FixedWideString* SetName(FixedWideString& text, const char16_t* name)
{
    // Also assigned for a null name, so that an earlier name does not linger in the text.
    text.Assign(name != nullptr ? name : u"");
    return name != nullptr ? &text : nullptr;
}

void CopyText(char* out, const char* text)
{
    // The destination must have kTextCapacity bytes, since no size is passed in. The text goes
    // through "%s" so that percent signs in it are not read as formatting.
    FormatToBuffer(out, ViewModel::kTextCapacity, "%s", text != nullptr ? text : "");
}
} // namespace challenge_view_model_bindings

namespace cvm = challenge_view_model_bindings;

void ChallengeViewModel::Construct(GameLogicModuleData* owner, ChallengeManager* manager)
{
    *this = ChallengeViewModel();
    // Stored after the whole record has been put back to its defaults, which would otherwise wipe
    // both pointers. Either may be null: IsRunning and Results test them.
    module = owner;
    challenges = manager;
}

// Has to be called before bindings can be registered again, for example with a new manager.
void ChallengeViewModel::ResetBindingsRegistered()
{
    cvm::g_viewModelBindingsRegistered = false;
}

// Returns true only when the type and every row were accepted. A call made while the flag is set
// returns false and registers nothing, so false does not always mean that a row failed.
bool ChallengeViewModel::RegisterBindings(DovBinding::BindingManager& manager)
{
    using namespace challenge_view_model_bindings;
    if (g_viewModelBindingsRegistered)
        return false;
    // Set before any row is tried, so a failed registration is not repeated until the flag is
    // reset.
    g_viewModelBindingsRegistered = true;
    using V = ChallengeViewModel;
    // Several names may lead to one member: CopMedalTime, RacerMedalTime and MedalTime all read
    // medalTime, and InterceptorBounty and MedalBounty both read medalBounty. The table is static
    // so that the lambda F below can use it without a capture and keep pointers to its rows.
    static const Field kFields[] = {
        {"ResultFlowName", MemberOffset(&V::resultFlowName), 1, Code::InlineText, "ResultFlowName"},
        {"VantixResultSpeedwall", MemberOffset(&V::resultSpeedwall), 1, Code::InlineText, "VantixResultSpeedwall"},
        {"VantixResultStoryCop", MemberOffset(&V::resultStoryCop), 1, Code::InlineText, "VantixResultStoryCop"},
        {"VantixResultStoryRacer", MemberOffset(&V::resultStoryRacer), 1, Code::InlineText, "VantixResultStoryRacer"},
        {"CopMedalBustTarget", MemberOffset(&V::copMedalBustTarget), 1, Code::Int32, "Medal Busts Needed"},
        {"CopMedalBustTargetName", MemberOffset(&V::copMedalBustTargetName), 1, Code::StringId, "Medal Busts Needed"},
        {"CopMedalBustTargetMedalImage", MemberOffset(&V::copMedalBustTargetMedalImage), 1, Code::InlineText,
         "Medal Busts Needed"},
        {"PositionToBeat", MemberOffset(&V::positionToBeat), 1, Code::Int32, "Position For Time To Beat"},
        {"PositionToBeatHasJustChanged", MemberOffset(&V::positionToBeatHasJustChanged), 1, Code::Bool,
         "Position For Time To Beat Has Just Changed"},
        {"TimeToBeat", MemberOffset(&V::timeToBeat), 1, Code::TimeMicroseconds, "Time For Time To Beat"},
        {"SplitTimeToBeat", MemberOffset(&V::splitTimeToBeat), 1, Code::TimeMicroseconds, "Split Time For Time To Beat"},
        {"NameToBeat", MemberOffset(&V::nameToBeat), 1, Code::WideTextPointer, "Name For Time To Beat"},
        {"BeatItName", MemberOffset(&V::beatItName), 1, Code::WideTextPointer, "Name For Beat It"},
        {"BeatItTime", MemberOffset(&V::beatItTime), 1, Code::TimeMicroseconds, "Time For Beat It"},
        {"BeatItStory", MemberOffset(&V::beatItStory), 1, Code::WideTextPointer, "Story For Beat It"},
        {"IsBeatItSuccessful", MemberOffset(&V::isBeatItSuccessful), 1, Code::Bool, "Has the player just beaten a beat it time"},
        {"BeatItNewSpeedwallPos", MemberOffset(&V::beatItNewSpeedwallPos), 1, Code::Int32,
         "Get the new position of the player after his beat it attempt"},
        {"BeatItTimeDiff", MemberOffset(&V::beatItTimeDiff), 1, Code::TimeMicroseconds,
         "Get the time difference between the player's time and the beat it time (+ve if successful)"},
        {"ComparisonStory", MemberOffset(&V::comparisonStory), 1, Code::WideTextPointer, "Comparison story text"},
        {"RecommendsStory", MemberOffset(&V::recommendsStory), 1, Code::WideTextPointer, "Recommends story text"},
        {"PersonalBestBounty", MemberOffset(&V::personalBestBounty), 1, Code::Int32, "Bounty Awarded for beating PB"},
        {"TopOfLeaderboardBounty", MemberOffset(&V::topOfLeaderboardBounty), 1, Code::Int32,
         "Bounty Awarded for topping leaderboard"},
        {"BeatBeatItBounty", MemberOffset(&V::beatBeatItBounty), 1, Code::Int32, "Bounty Awarded for Beating a beat it score"},
        {"CopMedalTime", MemberOffset(&V::medalTime), 3, Code::TimeMicroseconds, "Medal Time to Beat"},
        {"RacerMedalTime", MemberOffset(&V::medalTime), 3, Code::TimeMicroseconds, "Medal Time to Beat"},
        {"MedalTime", MemberOffset(&V::medalTime), 3, Code::TimeMicroseconds, "Medal Time to Beat"},
        {"CopMedalPosition", MemberOffset(&V::medalPosition), 3, Code::Int32, "Medal Position Needed"},
        {"RacerMedalPosition", MemberOffset(&V::medalPosition), 3, Code::Int32, "Medal Position Needed"},
        {"MedalPosition", MemberOffset(&V::medalPosition), 3, Code::Int32, "Medal Position Needed"},
        {"CopMedalBusts", MemberOffset(&V::medalBusts), 3, Code::Int32, "Medal Busts Needed"},
        {"RacerMedalBusts", MemberOffset(&V::medalBusts), 3, Code::Int32, "Medal Busts Needed"},
        {"MedalBusts", MemberOffset(&V::medalBusts), 3, Code::Int32, "Medal Busts Needed"},
        {"MedalMaxDamage", MemberOffset(&V::medalMaxDamage), 3, Code::Int32, "Medal Max Damage"},
        {"MedalCount", MemberOffset(&V::medalCount), 1, Code::Int32, "Number of medals"},
        {"RaceBounty", MemberOffset(&V::raceBounty), 8, Code::Int32, "Bounty for Race Finish Positions"},
        {"InterceptorBounty", MemberOffset(&V::medalBounty), 3, Code::Int32, "Bounty for Interceptor Medals"},
        {"MedalBounty", MemberOffset(&V::medalBounty), 3, Code::Int32, "Bounty for Interceptor Medals"},
        {"FinishPositionString", MemberOffset(&V::finishPositionString), 1, Code::StringId,
         "String describing race finish position"},
        {"PreviousMedal", MemberOffset(&V::previousMedal), 1, Code::Int32, "Previous medal"},
        {"CopsWon", MemberOffset(&V::copsWon), 1, Code::Bool, "Did the cops or the racers win"},
        {"ModeName", MemberOffset(&V::modeName), 1, Code::StringId, "Game mode name string"},
        {"TierName", MemberOffset(&V::tierName), 1, Code::StringId, "Tier name string"},
        {"NumEventsWillUnlock", MemberOffset(&V::numEventsWillUnlock), 1, Code::StringId, "Number of Events this will unlock"},
    };
    // The getter's type and the row's code belong together: int64_t with TimeMicroseconds, const
    // char* with Utf8TextPointer, const FixedWideString* with WideTextPointer. For lists the count
    // is only the upper bound of x; how many rows are filled comes from LeaderboardCount,
    // FriendsBeatenCount, ResultsLeaderboardCount or NumWeatherIcons.
    static const Method kMethods[] = {
        {"ID", Getter<uint32_t, Number>, 1, Code::StringId, "Challenge ID"},
        {"Name", Getter<uint32_t, Name>, 1, Code::StringId, "Name"},
        {"Description", Getter<uint32_t, Description>, 1, Code::StringId, "Description"},
        {"GetStartTime", Getter<int64_t, StartTime>, 1, Code::TimeMicroseconds, "Start Time of event"},
        {"ResultsTitle", Getter<uint32_t, ResultsTitle>, 1, Code::StringId, "Results title"},
        {"ResultsSummary", Getter<uint32_t, ResultsSummary>, 1, Code::StringId, "Results Summary"},
        {"HasRoute", Getter<bool, HasRoute>, 1, Code::Bool,
         "Whether the challenge has a fixed route (more than one location)"},
        {"HasEveryoneSetFinalTime", Getter<bool, HasEveryoneSetFinalTime>, 1, Code::Bool,
         "Has everyone set a final time (finished the race)"},
        {"CountdownTime", Getter<int64_t, CountdownTime>, 1, Code::TimeMicroseconds,
         "Returns the countdown time for an event"},
        {"MedalCountdownTime", Getter<int64_t, MedalCountdownTime>, 1, Code::TimeMicroseconds,
         "Returns the countdown time for the current medal"},
        {"TopOfLeaderboardName", IndexedGetter<const char*, TopName>, 1, Code::Utf8TextPointer,
         "Name For Top of Leaderboard"},
        {"TopOfLeaderboardTime", IndexedGetter<int64_t, TopTime>, 1, Code::TimeMicroseconds,
         "Time For Top of Leaderboard"},
        {"FriendsBeatenCount", Getter<int32_t, FriendsBeatenCount>, 1, Code::Int32,
         "Number of leaderboard positions beaten"},
        {"LeaderboardCount", Getter<int32_t, LeaderboardCount>, 1, Code::Int32, "Leaderboard Count"},
        {"LeaderboardName", IndexedGetter<const char*, LeaderboardName>, 100, Code::Utf8TextPointer,
         "Leaderboard Name At Position x"},
        {"LeaderboardTime", IndexedGetter<int64_t, LeaderboardTime>, 100, Code::TimeMicroseconds,
         "Leaderboard Time At Position x"},
        {"ResultsLeaderboardTime", IndexedGetter<int64_t, ResultsTime>, 4, Code::TimeMicroseconds,
         "ResultsLeaderboardTime Time At Position x"},
        {"ResultsLeaderboardName", IndexedGetter<const FixedWideString*, ResultsName>, 4, Code::WideTextPointer,
         "ResultsLeaderboardName Name At Position x"},
        {"ResultsLeaderboardPosition", IndexedGetter<int32_t, ResultsPosition>, 4, Code::Int32, "Leaderboard Count"},
        {"ResultsLeaderboardCount", Getter<int32_t, ResultsCount>, 1, Code::Int32, "Leaderboard Count"},
        {"LeaderboardPosition", IndexedGetter<int64_t, LeaderboardPosition>, 100, Code::TimeMicroseconds,
         "Leaderboard Position At x"},
        {"LeaderboardRecommended", IndexedGetter<bool, LeaderboardRecommended>, 100, Code::Bool,
         "Leaderboard Recommended player At x"},
        {"FriendBeatenName", IndexedGetter<const char*, FriendBeatenName>, 100, Code::Utf8TextPointer,
         "Friend Beaten Name At Position x"},
        {"FriendBeatenTime", IndexedGetter<int64_t, FriendBeatenTime>, 100, Code::TimeMicroseconds,
         "Friend Beaten Time At Position x"},
        {"IsRecommendsEvent", Getter<bool, IsRecommendsEvent>, 1, Code::Bool,
         "Was this event started from a recommendation?"},
        {"NumWeatherIcons", Getter<int32_t, NumWeatherIcons>, 1, Code::Int32,
         "Get the Number of weather Icons for this Challenge"},
        {"WeatherIcon", IndexedGetter<uint32_t, WeatherIcon>, 16, Code::StringId,
         "Icons showing the types of weather for this Challenge"},
    };
    // Finds a field row by its exact name. A misspelt name gives a row with two null pointers,
    // which makes the registration below return false instead of passing unnoticed.
    auto F = [](const char* n) {
        for (const Field& f : kFields)
            if (std::strcmp(f.name, n) == 0)
                return Row{&f, nullptr};
        return Row{nullptr, nullptr};
    };
    // The same search among the getters. A new binding therefore needs two entries: its row in
    // kFields or kMethods, and its name at its place in the order table.
    auto M = [](const char* n) {
        for (const Method& m : kMethods)
            if (std::strcmp(m.name, n) == 0)
                return Row{nullptr, &m};
        return Row{nullptr, nullptr};
    };
    // The table's order, fields and getters interleaved.
    const Row order[] = {
        F("ResultFlowName"), F("VantixResultSpeedwall"), F("VantixResultStoryCop"), F("VantixResultStoryRacer"),
        M("ID"), M("Name"), M("Description"), M("GetStartTime"), M("ResultsTitle"), M("ResultsSummary"),
        M("HasRoute"), M("HasEveryoneSetFinalTime"), M("CountdownTime"), M("MedalCountdownTime"),
        F("CopMedalBustTarget"), F("CopMedalBustTargetName"), F("CopMedalBustTargetMedalImage"),
        F("PositionToBeat"), F("PositionToBeatHasJustChanged"), F("TimeToBeat"), F("SplitTimeToBeat"),
        F("NameToBeat"), M("TopOfLeaderboardName"), M("TopOfLeaderboardTime"), M("FriendsBeatenCount"),
        M("LeaderboardCount"), M("LeaderboardName"), M("LeaderboardTime"), M("ResultsLeaderboardTime"),
        M("ResultsLeaderboardName"), M("ResultsLeaderboardPosition"), M("ResultsLeaderboardCount"),
        M("LeaderboardPosition"), M("LeaderboardRecommended"), M("FriendBeatenName"), M("FriendBeatenTime"),
        F("BeatItName"), F("BeatItTime"), F("BeatItStory"), F("IsBeatItSuccessful"), F("BeatItNewSpeedwallPos"),
        F("BeatItTimeDiff"), M("IsRecommendsEvent"), F("ComparisonStory"), F("RecommendsStory"),
        F("PersonalBestBounty"), F("TopOfLeaderboardBounty"), F("BeatBeatItBounty"), F("CopMedalTime"),
        F("RacerMedalTime"), F("MedalTime"), F("CopMedalPosition"), F("RacerMedalPosition"), F("MedalPosition"),
        F("CopMedalBusts"), F("RacerMedalBusts"), F("MedalBusts"), F("MedalMaxDamage"), F("MedalCount"),
        F("RaceBounty"), F("InterceptorBounty"), F("MedalBounty"), F("FinishPositionString"), F("PreviousMedal"),
        F("CopsWon"), M("NumWeatherIcons"), M("WeatherIcon"), F("ModeName"), F("TierName"),
        F("NumEventsWillUnlock"),
    };
    bool ok = manager.RegisterType(kType, sizeof(ChallengeViewModel), kType);
    // A refused row does not stop the loop: each call stands before "&& ok", so it is made even
    // after an earlier failure and only the final result remembers it.
    for (const Row& row : order)
    {
        if (row.field != nullptr)
            ok = manager.RegisterField(kType, row.field->name, nullptr, row.field->offset, row.field->count,
                                       row.field->code, 0, row.field->description) &&
                 ok;
        else if (row.method != nullptr)
            ok = manager.RegisterMethod(kType, row.method->name, nullptr, row.method->getter, row.method->count,
                                        row.method->code, row.method->count > 1 ? 2 : 1, row.method->description) &&
                 ok;
        else
            ok = false;
    }
    return ok;
}

bool ChallengeViewModel::IsRunning() const
{
    return challenges != nullptr && challenges->IsChallengeRunning();
}

const ModeResultList* ChallengeViewModel::Results() const
{
    // Null only when there is no module; the list itself is part of the module's data.
    return module != nullptr ? &module->modes.results : nullptr;
}

// Without a local competitor the player is treated as a racer.
bool ChallengeViewModel::LocalIsCop() const
{
    const Competitor* local = module != nullptr ? module->competitors.GetLocalCompetitor() : nullptr;
    return local != nullptr && local->isCop != 0;
}

void ChallengeViewModel::SetChallenge(const ChallengeInstance& challenge)
{
    // Kept as a copy because the getters for the name, description, route and weather read it
    // later.
    instance = challenge;
    const ModeResultList* r = Results();
    if (r != nullptr)
    {
        cvm::CopyText(resultFlowName, r->resultFlowName);
        cvm::CopyText(resultSpeedwall, r->speedwall);
        cvm::CopyText(resultStoryCop, r->storyCop);
        cvm::CopyText(resultStoryRacer, r->storyRacer);
        modeName = r->modeName;
        tierName = r->tierName;
    }
    // The side is read once, when the challenge is set; it decides both the fallback title and
    // whether medals go by position.
    const bool cop = LocalIsCop();
    resultsTitle = ChallengeInstanceFields::GetResultsTitle(challenge);
    // The instance's own title wins; zero means it has none, and then the result list supplies the
    // title for the player's side.
    if (resultsTitle == 0 && r != nullptr)
        resultsTitle = cop ? r->copResultsTitle : r->racerResultsTitle;
    const uint32_t medals = ChallengeInstanceFields::GetMedalCount(challenge);
    // Runs over all kMedals places, not only the first medalCount, so no place keeps a value from
    // the last challenge. The times arrive in seconds: 95.5 becomes 95,500,000 microseconds.
    for (uint32_t i = 0; i < kMedals; ++i)
    {
        ChallengeInstanceFields::Medal m;
        ChallengeInstanceFields::GetMedal(challenge, i, m);
        medalTime[i] = int64_t(double(m.timeSeconds) * cvm::kMicrosecondsPerSecond);
        medalPosition[i] = int32_t(m.position);
        medalBusts[i] = int32_t(m.busts);
        medalMaxDamage[i] = int32_t(m.maxDamage);
        medalBounty[i] = int32_t(m.bounty);
    }
    medalCount = int32_t(medals);
    // Medals by position replace the count and the positions just read with 3 and 1, 2, 3. This
    // has to follow the loop above, which would otherwise overwrite them.
    if (ChallengeInstanceFields::HasPositionMedals(challenge, cop))
    {
        medalCount = 3;
        for (uint32_t i = 0; i < kMedals; ++i)
            medalPosition[i] = int32_t(i) + 1;
    }
    for (uint32_t i = 0; i < kRaceBounties; ++i)
        raceBounty[i] = int32_t(ChallengeInstanceFields::GetRaceBounty(challenge, i));
    // Keeps Update from copying the same challenge again on its next call.
    challengeSet = 1;
}

// Counts the entries slower than the player's new time, but only when that time improves on the
// personal best; equalling it gives 0. With a time of 90, a best of 95 and entries of 80, 90, 92
// and 100 the result is 2, as a tie is not a win.
uint32_t ChallengeViewModel::CountFriendsBeaten() const
{
    const ModeResultList* r = Results();
    if (r == nullptr || r->playerTime == kNoTime || (r->personalBest != kNoTime && r->playerTime >= r->personalBest))
        return 0;
    uint32_t n = 0;
    for (uint32_t i = 0; i < std::min(r->count, ModeResultList::kMaxEntries); ++i)
        n += r->entries[i].time > r->playerTime ? 1 : 0;
    return n;
}

// Turns the x-th beaten friend into an index of the result list. With entries of 80, 90, 92 and
// 100, a player time of 90 and no personal best, x = 0 gives 2, x = 1 gives 3 and x = 2 gives -1.
int32_t ChallengeViewModel::FriendBeatenAt(uint32_t x) const
{
    const ModeResultList* r = Results();
    if (r == nullptr || x >= CountFriendsBeaten())
        return -1;
    uint32_t seen = 0;
    for (uint32_t i = 0; i < std::min(r->count, ModeResultList::kMaxEntries); ++i)
        if (r->entries[i].time > r->playerTime && seen++ == x)
            return int32_t(i);
    return -1;
}

void ChallengeViewModel::UpdateTimeToBeat()
{
    // Results() is not tested here, so the caller must have made sure of the module, as Update
    // does.
    const ModeResultList& r = *Results();
    const uint32_t count = std::min(r.count, ModeResultList::kMaxEntries);
    // A beat-it rival takes precedence over the leaderboard for as long as one is given.
    if (r.beatIt.time != kNoTime)
    {
        timeToBeat = r.beatIt.time;
        nameToBeat = cvm::SetName(nameToBeatText, r.beatIt.name);
        positionToBeat = r.beatIt.position;
    }
    else
    {
        // Looks for the first entry that is no faster than the personal best; the one before it is
        // the next to beat. This relies on entries sorted from fastest to slowest. With 80, 90 and
        // 100 and a best of 95, slower is 2 and the target is 90. Without a personal best slower
        // stays at count, so the last entry is the target.
        uint32_t slower = count;
        for (uint32_t i = 0; r.personalBest != kNoTime && i < count; ++i)
            if (r.entries[i].time >= r.personalBest)
            {
                slower = i;
                break;
            }
        if (count > 0 && slower > 0)
        {
            const ModeResultList::Entry& e = r.entries[slower - 1];
            timeToBeat = e.time;
            nameToBeat = cvm::SetName(nameToBeatText, e.wideName);
            positionToBeat = e.position;
        }
        else
        {
            // Nobody faster: the player's own best.
            timeToBeat = r.personalBest;
            nameToBeat = cvm::SetName(nameToBeatText, nullptr);
            // No position; being below 1, it also keeps the change flag underneath at 0.
            positionToBeat = -1;
        }
    }
    // Positive while the player is behind: 92 seconds against a target of 90 gives 2,000,000.
    // beatItTimeDiff in BuildStories has the opposite sign.
    splitTimeToBeat = r.playerTime != kNoTime && timeToBeat != kNoTime ? r.playerTime - timeToBeat : kNoTime;
    // Compared with the last position before that is overwritten, so the flag is 1 for a single
    // update and falls back to 0 when the position stays the same.
    positionToBeatHasJustChanged = positionToBeat > 0 && positionToBeat != lastPositionToBeat ? 1 : 0;
    lastPositionToBeat = positionToBeat;
}

void ChallengeViewModel::BuildStories()
{
    // Needs a module, like UpdateTimeToBeat.
    const ModeResultList& r = *Results();
    const uint32_t count = std::min(r.count, ModeResultList::kMaxEntries);
    const int64_t t = r.playerTime;
    // Counts the faster entries and keeps the slowest of them, the one directly ahead. With
    // entries of 80, 90 and 100 seconds and a time of 95, faster is 2, justFaster is 90, the new
    // position is 3 and the gap above is 5 seconds. Unlike the search in UpdateTimeToBeat, this
    // does not depend on the order of the entries.
    uint32_t faster = 0;
    int64_t justFaster = kNoTime;
    for (uint32_t i = 0; t != kNoTime && i < count; ++i)
        if (r.entries[i].time < t)
        {
            ++faster;
            justFaster = std::max(justFaster, r.entries[i].time);
        }
    const int32_t newPosition = int32_t(faster) + 1;
    // Positive for places gained: from 5 to 3 gives 2, from 2 to 4 gives -2. With no earlier
    // position it is -1.
    const int32_t change = r.previousPosition > 0 ? r.previousPosition - newPosition : -1;
    speedwallPosition = newPosition;
    beatItNewSpeedwallPos = newPosition;
    storyParameters = StoryParameters();
    // Only the pointer is kept, so the rival's name must still be there when FormatStories runs.
    storyParameters.gamertag = r.beatIt.name;
    storyParameters.speedwallPosition = newPosition;
    // Negative values mean "not given" to FormatStories, so a loss of places is passed on as -1
    // and its number is left out of the text.
    storyParameters.speedwallPositionChange = change >= 0 ? change : -1;
    storyParameters.gapAbove = justFaster != kNoTime ? float(double(t - justFaster) / cvm::kMicrosecondsPerSecond) : -1.0f;
    comparisonStoryId = 0;
    if (r.beatIt.time != kNoTime && t != kNoTime)
    {
        // For a rival time of 90 seconds, a time of 88 gives +2 and success, while 93 gives -3, a
        // miss whose gap is left out. An equal time is a miss too, with a gap of 0 that is still
        // passed on.
        beatItTimeDiff = r.beatIt.time - t;
        isBeatItSuccessful = t < r.beatIt.time ? 1 : 0;
        comparisonStoryId = isBeatItSuccessful != 0 ? kBeatItBeaten : kBeatItMissed;
        const float gap = float(double(beatItTimeDiff) / cvm::kMicrosecondsPerSecond);
        storyParameters.beatItGap = gap >= 0.0f ? gap : -1.0f;
    }
    // The order of these tests matters. A recommended event comes first and has no story until the
    // player has a time. A missing earlier position must be caught before change is looked at,
    // since change is -1 there and would pass for a lost place.
    if (r.recommendedTime != kNoTime)
        recommendsStoryId = t == kNoTime ? 0u : uint32_t(kRecommended);
    else if (r.previousPosition <= 0)
        recommendsStoryId = kFirstResult;
    else if (change != 0)
    {
        if (newPosition == 1)
            recommendsStoryId = r.previousPosition == 1 ? kStillTop : kNewTop;
        else
            recommendsStoryId = change > 0 ? kNewPositionUp : kPositionUpAgain;
    }
    else
        recommendsStoryId = kPositionKept;
    // Set even if FormatStories finds no UI managers and leaves both stories null, so the stories
    // are not built again during this challenge.
    storiesBuilt = 1;
    FormatStories();
}

// Works only from the stored ids and parameters, so the texts can be formatted anew without going
// through the results again.
void ChallengeViewModel::FormatStories()
{
    // Cleared before the early return, so that without UI managers no story from an earlier call
    // stays visible.
    comparisonStory = recommendsStory = nullptr;
    comparisonStoryText.Clear(0);
    recommendsStoryText.Clear(0);
    const UIManagers* block = module != nullptr ? module->uiManagers : nullptr;
    if (block == nullptr)
        return;
    // Every story takes the same parameters; those not given (negative) are left out, and the
    // gap is given twice: the leaderboard's, then the beat-it rival's.
    TextMessageParameter gamertag;
    NumberMessageParameter position;
    NumberMessageParameter change;
    NumberMessageParameter gap;
    NumberMessageParameter beatItGap;
    // Room for exactly the five parameters above; a sixth would need a larger array. Those left
    // out leave no holes, because count moves on only when one is added.
    UIMessageParameter* parameters[5] = {};
    uint32_t count = 0;
    gamertag.Set("gamertag", storyParameters.gamertag != nullptr ? storyParameters.gamertag : u"");
    parameters[count++] = &gamertag;
    position.SetInteger("speedwall_pos", storyParameters.speedwallPosition, 0);
    parameters[count++] = &position;
    if (storyParameters.speedwallPositionChange >= 0)
    {
        change.SetInteger("speedwall_pos_change", storyParameters.speedwallPositionChange, 0);
        parameters[count++] = &change;
    }
    if (storyParameters.gapAbove >= 0.0f)
    {
        gap.Set("gap_above", storyParameters.gapAbove, 0);
        parameters[count++] = &gap;
    }
    if (storyParameters.beatItGap >= 0.0f)
    {
        beatItGap.Set("gap_above", storyParameters.beatItGap, 0);
        parameters[count++] = &beatItGap;
    }
    // An id of 0 means no story: the pointer then stays null and no empty text is shown.
    if (comparisonStoryId != 0)
    {
        block->formatter.Format(comparisonStoryText, comparisonStoryId, parameters, count);
        comparisonStory = &comparisonStoryText;
    }
    if (recommendsStoryId != 0)
    {
        block->formatter.Format(recommendsStoryText, recommendsStoryId, parameters, count);
        recommendsStory = &recommendsStoryText;
    }
}

// Without a local competitor the text for not having finished is used.
void ChallengeViewModel::UpdateFinishPositionString()
{
    if (module == nullptr)
        return;
    const ModeResultList& r = module->modes.results;
    const Competitor* local = module->competitors.GetLocalCompetitor();
    const bool finished = local != nullptr && local->participant.HasFinished();
    finishPositionString = finished ? r.finishedText : r.notFinishedText;
}

void ChallengeViewModel::PostMedalMessage()
{
    if (module == nullptr)
        return;
    // The module's flag is taken over into the record's own at once, so the award is kept even
    // when the message cannot be posted during this call.
    if (module->medalAwarded != 0)
    {
        medalMessagePending = 1;
        module->medalAwarded = 0;
    }
    UIMessageQueue* hud = module->uiManagers != nullptr ? module->uiManagers->messages.FindQueue("Hud") : nullptr;
    // With no Hud queue or a full one the message stays pending, and the next Update tries again.
    if (medalMessagePending == 0 || hud == nullptr || hud->IsFull())
        return;
    // Takes out earlier medal messages, so at most one waits in the queue.
    hud->RemoveMessagesWithDefinition(kMedalMessage);
    const Competitor* local = module->competitors.GetLocalCompetitor();
    // 0 stands for no medal, and is also the answer when there is no local competitor or no
    // challenge mode.
    const int32_t medal = local != nullptr && module->modes.challengeMode != nullptr
                              ? module->modes.challengeMode->results.GetMedal(local->index)
                              : 0;
    const bool cop = local != nullptr && local->isCop != 0;
    StringIdMessageParameter name;
    // Medals count from 1 while the name tables start at 0, so medal 2 reads index 1. Anything
    // outside 1 to kMedals gives the id 0 instead of reading past the table.
    name.Set("medal", medal >= 1 && medal <= int32_t(kMedals)
                          ? (cop ? kCopMedalNameIds : kRacerMedalNameIds)[medal - 1]
                          : 0);
    UIMessageParameter* const parameters[1] = {&name};
    int32_t handle = 0;
    hud->PushMessage(handle, kMedalMessage, kMedalSender, parameters, 1, nullptr);
    medalMessagePending = 0;
}

void ChallengeViewModel::Update()
{
    // Comes before the check for a running challenge, so a medal awarded at the very end, or still
    // waiting for room in the queue, is posted after the challenge is over.
    PostMedalMessage();
    // Between challenges the next one is still to be set, and its beat-it record and stories are
    // still to be taken and built: nothing of the last one carries over.
    if (!IsRunning())
        challengeSet = beatItTaken = storiesBuilt = 0;
    // Past this point both the module and the challenge manager are there, which SetChallenge,
    // UpdateTimeToBeat and BuildStories rely on.
    if (!IsRunning() || module == nullptr)
        return;
    const ModeResultList& r = module->modes.results;
    // The manager may report a running challenge before the result list does. Waiting for both
    // means the names and titles are copied only once the list is in use.
    if (r.running != 0 && challengeSet == 0)
        SetChallenge(challenges->currentChallenge);
    UpdateFinishPositionString();
    const Competitor* local = module->competitors.GetLocalCompetitor();
    const bool finished = local != nullptr && local->participant.HasFinished();
    // The cop's bust target: the medal whose bust count is the local competitor's busts.
    const int32_t busts = module->saveGameOnline.report.stats.busts;
    uint32_t medal = 0;
    // Stops at the first match. With targets of 5, 3 and 1 and 3 busts, medal becomes 2 and the
    // target 3. Targets of 0 are skipped, or a player without busts would match a medal that asks
    // for none.
    for (uint32_t i = 0; local != nullptr && i < kMedals && medal == 0; ++i)
        if (medalBusts[i] > 0 && medalBusts[i] == busts)
            medal = i + 1;
    copMedalBustTarget = medal > 0 ? medalBusts[medal - 1] : 0;
    copMedalBustTargetName = medal;
    // medal runs from 0 to kMedals here, so kMedalNames needs an entry for no medal in front of
    // the medals' own.
    cvm::CopyText(copMedalBustTargetMedalImage, kMedalNames[medal]);
    if (r.running == 0)
        return;
    if (cvm::IsOffline())
    {
        // The rival's name and time are taken once per challenge and stay fixed in these members,
        // while UpdateTimeToBeat below reads the live list on every call.
        if (beatItTaken == 0)
        {
            beatItName = cvm::SetName(beatItNameText, r.beatIt.name);
            beatItTime = r.beatIt.time;
            beatItPosition = r.beatIt.position;
            beatItTaken = 1;
        }
        UpdateTimeToBeat();
    }
    const PlayerStatusManager* statusManager = module->modes.playerStatusManager;
    // eliminated and busted are set together; without a status manager or a local competitor both
    // keep their last values.
    if (local != nullptr && statusManager != nullptr)
    {
        eliminated = statusManager->IsEliminated(local->index) ? 1 : 0;
        // The local competitor was the victim of a bust in this event.
        const BustingManager* busting = module->modes.bustingManager;
        busted = busting != nullptr && busting->lastBustSpeeder == local->index ? 1 : 0;
    }
    // Tried on every update until the local competitor has finished; storiesBuilt then keeps the
    // stories from being made again.
    if (cvm::IsOffline() && finished && storiesBuilt == 0)
        BuildStories();
}
