/*
 * Answers the screens' questions about ranks, bounty, career events, cars and milestones. Two
 * routes lead in: the rows of kRows, whose getters take a cop or racer key as index, and the two
 * data sources, whose Evaluate reads a category and a field from a binding path. Both end in the
 * shared rules of ProgressionViewModel and in the table of links to the game, which is asked anew
 * at each read. An unset link yields a default, mostly 0, so a screen can be read before the game
 * is connected. An Evaluate that returns false did not recognise the path.
 */
#include "ui/viewmodels/progression_view_model.h"

#include <cmath>
#include <cstring>

#include "core/text/string_crc_constant.h"
#include "core/time/date_time.h"
#include "resource/binding/binding_path.h"
#include "resource/binding/binding_reader.h"

namespace ProgressionWorld
{
// One table serves the whole program and is built on the first call. The reference is writable,
// and the getters keep no copy, so a link set here takes effect at the next read.
Links& GetLinks()
{
    static Links links;
    return links;
}

void ResetLinks() { GetLinks() = Links{}; }
} // namespace ProgressionWorld

namespace DovViewModels
{
namespace
{
using DovBinding::BindingPath;
using DovBinding::BindingReader;
using ProgressionWorld::Milestone;

const ProgressionWorld::Links& L() { return ProgressionWorld::GetLinks(); }

constexpr uint32_t H(const char* text) { return DovCore::StringCrc32Constant(text); }

// Side 0 is the racer and 1 the cop. The -1 for an unset link keeps a missing side apart from the
// racer.
int32_t LocalSide() { return L().localSide != nullptr ? L().localSide() : -1; }
bool LocalIsCop() { return LocalSide() != 0; } // none counts as the cop side
bool HasRank(int32_t rank, bool cop) { return L().hasRank != nullptr && L().hasRank(rank, cop); }
int32_t RankFor(int32_t bounty, bool cop) { return L().rankForBounty != nullptr ? L().rankForBounty(bounty, cop) : 0; }
// The rank is checked first, so the name link is not asked about a rank that does not exist; such
// a rank has the string id 0.
uint32_t RankNameOf(int32_t rank, bool cop)
{
    return HasRank(rank, cop) && L().rankName != nullptr ? L().rankName(rank, cop) : 0;
}
int32_t EventBounty() { return L().eventBounty != nullptr ? L().eventBounty() : 0; }

// Copies exactly the bytes of T, so T has to match the value type named in the row: int32_t for
// Int32, uint8_t for Bool. It returns true so that a getter can end with it.
template <class T> bool Put(void* out, T value)
{
    std::memcpy(out, &value, sizeof value);
    return true;
}

// Parameterised getters: value of the side the index names.
template <int32_t (*F)(bool)> bool IntBySide(void*, void* out, uint32_t index)
{
    // F is a template argument, which turns a function of one side into a plain getter that fits
    // in the table with no state of its own.
    return Put(out, F(ProgressionViewModel::SideOfParameter(index)));
}
template <uint32_t (*F)(bool)> bool IdBySide(void*, void* out, uint32_t index)
{
    return Put(out, F(ProgressionViewModel::SideOfParameter(index)));
}
template <float (*F)(bool)> bool RealBySide(void*, void* out, uint32_t index)
{
    return Put(out, F(ProgressionViewModel::SideOfParameter(index)));
}

using P = ProgressionViewModel;
int32_t RankNumber(bool cop) { return P::Rank(cop); }
uint32_t RankString(bool cop) { return RankNameOf(P::Rank(cop), cop); }
// Places the stored bounty, without the event's, between the thresholds of the current and the
// next rank.
float RankFraction(bool cop) { return P::Fraction(P::ProfileBounty(cop), P::Rank(cop), P::NextRank(cop), cop); }
int32_t RankBounty(bool cop) { return P::Threshold(P::Rank(cop), cop); }
uint32_t NextRankString(bool cop) { return RankNameOf(P::NextRank(cop), cop); }
int32_t NextRankBounty(bool cop) { return P::Threshold(P::NextRank(cop), cop); }
int32_t NextRankNumber(bool cop) { return P::NextRank(cop); }
// With 3000 needed and 2400 held, event included, this gives 600; at 3200 the difference is -200
// and 0 is shown. On the top rank the next rank is the rank itself, so a threshold already reached
// also gives 0.
int32_t BountyToNextRank(bool cop)
{
    const int32_t needed = P::Threshold(P::NextRank(cop), cop) - P::EventInclusiveBounty(cop);
    return needed < 1 ? 0 : needed;
}
uint32_t HeadingTitle(bool cop) { return cop ? P::kCopHeading : P::kRacerHeading; }
int32_t TotalBounty(bool cop) { return P::EventInclusiveBounty(cop); }
int32_t ProfileBountyOf(bool cop) { return P::ProfileBounty(cop); }
// Worked out from the stored bounty, whereas RankNumber takes the rank the game reports, so the
// two can differ.
int32_t ProfileRank(bool cop) { return RankFor(P::ProfileBounty(cop), cop); }
int32_t NextProfileRank(bool cop) { return P::NextAfter(ProfileRank(cop), cop); }
uint32_t ProfileRankString(bool cop) { return RankNameOf(ProfileRank(cop), cop); }
uint32_t NextProfileRankString(bool cop) { return RankNameOf(NextProfileRank(cop), cop); }
// Both the rank and the bounty come from the profile here, while BountyToNextRank starts from the
// reported rank and adds the event's bounty.
int32_t ProfileBountyToNextRank(bool cop)
{
    const int32_t needed = P::Threshold(NextProfileRank(cop), cop) - P::ProfileBounty(cop);
    return needed > 0 ? needed : 0;
}
// The rank that the bounty would earn with the running event added; the other functions for the
// time after the event build on it.
int32_t RankAfterEvent(bool cop) { return RankFor(P::EventInclusiveBounty(cop), cop); }
int32_t NextRankAfterEvent(bool cop) { return P::NextAfter(RankAfterEvent(cop), cop); }
uint32_t RankAfterEventString(bool cop) { return RankNameOf(RankAfterEvent(cop), cop); }
uint32_t NextRankAfterEventString(bool cop) { return RankNameOf(NextRankAfterEvent(cop), cop); }
int32_t NextRankBountyAfterEvent(bool cop) { return P::Threshold(NextRankAfterEvent(cop), cop); }
float RankFractionAfterEvent(bool cop)
{
    return P::Fraction(P::EventInclusiveBounty(cop), RankAfterEvent(cop), NextRankAfterEvent(cop), cop);
}

bool GetEventBounty(void*, void* out, uint32_t) { return Put(out, EventBounty()); }
// This property has no side parameter, so the local player's side is used.
bool GetNextProfileRankBounty(void*, void* out, uint32_t)
{
    const bool cop = LocalIsCop();
    return Put(out, P::Threshold(NextProfileRank(cop), cop));
}
bool GetRecommendationIsNew(void*, void* out, uint32_t)
{
    return Put(out, uint8_t(L().recommendationIsNew != nullptr && L().recommendationIsNew() ? 1 : 0));
}
bool GetCreationDate(void*, void* out, uint32_t)
{
    DateTime date;
    // Gives the date a defined value before the link fills it in. When the link is unset or fails,
    // the getter returns false and leaves out untouched.
    date.SetFileTime(0);
    if (L().creationDate == nullptr || !L().creationDate(&date))
        return false;
    std::memcpy(out, &date, sizeof date);
    return true;
}

using E = DovBinding::EBindingValueType;
// Unbounded, all bits set: the index is a key's hash, which may lie above the largest signed value.
constexpr int32_t kAny = -1;
// Rows with kAny and arity 2 take a side key as index; rows with 1 and 1 take none. The value type
// must agree with what the getter writes through Put, because the table does not check it.
const ViewModelPropertyRow kRows[] = {
    {"RankStringID", nullptr, 0, IdBySide<RankString>, kAny, E::StringId, 2, "The current rank string ID"},
    {"RankNumber", nullptr, 0, IntBySide<RankNumber>, kAny, E::Int32, 2, "The current rank number"},
    {"RankFraction", nullptr, 0, RealBySide<RankFraction>, kAny, E::Float, 2, "The current rank fraction"},
    {"RankBounty", nullptr, 0, IntBySide<RankBounty>, kAny, E::Int32, 2, "The Bounty required for current rank"},
    {"NextRankStringID", nullptr, 0, IdBySide<NextRankString>, kAny, E::StringId, 2, "The next rank string ID"},
    {"NextRankBounty", nullptr, 0, IntBySide<NextRankBounty>, kAny, E::Int32, 2, "The Bounty required for next rank"},
    {"NextRankNumber", nullptr, 0, IntBySide<NextRankNumber>, kAny, E::Int32, 2, "The next rank number"},
    {"BountyToNextRank", nullptr, 0, IntBySide<BountyToNextRank>, kAny, E::Int32, 2,
     "The bounty needed to get to the next rank"},
    {"HeadingTitle", nullptr, 0, IdBySide<HeadingTitle>, kAny, E::StringId, 2, "Title heading"},
    {"TotalBounty", nullptr, 0, IntBySide<TotalBounty>, kAny, E::Int32, 2,
     "The local player's total bounty (profile + event)"},
    {"ProfileBounty", nullptr, 0, IntBySide<ProfileBountyOf>, kAny, E::Int32, 2, "The local player's profile bounty"},
    {"EventBounty", nullptr, 0, GetEventBounty, 1, E::Int32, 1, "The local player's event bounty"},
    {"LifetimeBounty", nullptr, 0, IntBySide<TotalBounty>, kAny, E::Int32, 2,
     "The local player's current lifetime Bounty"},
    {"ProfileRankNumber", nullptr, 0, IntBySide<ProfileRank>, kAny, E::Int32, 2,
     "Rank from the data stored in the profile"},
    {"NextProfileRankNumber", nullptr, 0, IntBySide<NextProfileRank>, kAny, E::Int32, 2,
     "Rank from the data stored in the profile"},
    {"ProfileRankStringID", nullptr, 0, IdBySide<ProfileRankString>, kAny, E::StringId, 2,
     "Rank string id from the data in the profile"},
    {"NextProfileRankStringID", nullptr, 0, IdBySide<NextProfileRankString>, kAny, E::StringId, 2,
     "Rank string id from the data in the profile"},
    {"ProfileBountyToNextRank", nullptr, 0, IntBySide<ProfileBountyToNextRank>, kAny, E::Int32, 2,
     "Bounty needed to increase rank by the data stored in the profile"},
    {"NextProfileRankBounty", nullptr, 0, GetNextProfileRankBounty, 1, E::Int32, 1, "The local player's event bounty"},
    {"IsRecommendationNew", nullptr, 0, GetRecommendationIsNew, 1, E::Bool, 1, "Is this recommendation new"},
    {"RankAfterEventBountyStringID", nullptr, 0, IdBySide<RankAfterEventString>, kAny, E::StringId, 2,
     "The current rank string ID"},
    {"NextRankAfterEventBountyStringID", nullptr, 0, IdBySide<NextRankAfterEventString>, kAny, E::StringId, 2,
     "The current rank string ID"},
    {"RankNumberAfterEventBounty", nullptr, 0, IntBySide<RankAfterEvent>, kAny, E::Int32, 2,
     "The current rank number"},
    {"NextRankNumberAfterEventBounty", nullptr, 0, IntBySide<NextRankAfterEvent>, kAny, E::Int32, 2,
     "The current rank number"},
    {"NextRankBountyAfterEventBounty", nullptr, 0, IntBySide<NextRankBountyAfterEvent>, kAny, E::Int32, 2,
     "The current rank number"},
    {"RankFractionAfterEventBounty", nullptr, 0, RealBySide<RankFractionAfterEvent>, kAny, E::Float, 2,
     "The current rank fraction"},
    {"ProfileCreationDate", nullptr, 0, GetCreationDate, 1, E::DateTime, 1, "Get the profile creation date"},
};
// The number of rows is computed from the array, so a new row needs no second edit here.
const ViewModelTypeTable kTable = {"ProgressionViewModel",
                                   sizeof(ProgressionViewModel),
                                   "GameProgressionManager",
                                   nullptr,
                                   0,
                                   kRows,
                                   uint32_t(sizeof kRows / sizeof kRows[0]),
                                   "Progression",
                                   "Progression data such as bounty, ranks, etc."};

struct Component
{
    uint32_t hash = 0;
    uint32_t index = 0;
};
// Keeps no place in the path: the caller passes position and then position + 1. It returns false
// when there is no such component.
bool Next(const BindingPath& path, uint32_t position, Component& c)
{
    return NamedSourceComponent(path, position, &c.hash, &c.index);
}

// Career details.
struct CareerCounts
{
    int32_t wins = 0;
    int32_t completed = 0;
    int32_t total = 0;
};

// Goes through the event groups afresh on each call. A group that cannot be read, belongs to the
// other side or has no event list is left out of the total too. Awards of 1, 3, 0 and 4 in one
// group give 1 win, 2 completed and a total of 4.
CareerCounts CountCareer(bool cop)
{
    CareerCounts c;
    // Both links are checked once, so the loop can call eventGroup without a further test.
    const uint32_t groups = L().eventGroupCount != nullptr && L().eventGroup != nullptr ? L().eventGroupCount() : 0;
    for (uint32_t g = 0; g < groups; ++g)
    {
        bool groupCop = false;
        const uint32_t* events = nullptr;
        uint32_t count = 0;
        if (!L().eventGroup(g, &groupCop, &events, &count) || groupCop != cop || events == nullptr)
            continue;
        c.total += int32_t(count);
        for (uint32_t e = 0; e < count; ++e)
        {
            const uint32_t award = L().award != nullptr ? L().award(events[e], cop) : 0;
            // Award 1 is a win and also counts as completed, so wins cannot exceed completed.
            c.wins += award == 1 ? 1 : 0;
            c.completed += award >= 1 && award <= 3 ? 1 : 0;
        }
    }
    return c;
}

struct CarCounts
{
    int32_t driven = 0;
    int32_t unlocked = 0;
    int32_t total = 0;
};

// Counts the cars a side can have, so driven <= unlocked <= total. Say one car is unlocked and
// driven, one locked with an unlock bounty of 5000 and one locked with 0: that gives 1 driven, 1
// unlocked and a total of 2.
CarCounts CountCars(bool cop)
{
    constexpr uint32_t kCopFlag = 1u << 0, kSelectable = 1u << 1, kHidden = 1u << 3;
    CarCounts c;
    const uint32_t count = L().vehicleCount != nullptr && L().vehicle != nullptr ? L().vehicleCount() : 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t id = 0, flags = 0;
        if (!L().vehicle(i, &id, &flags))
            continue;
        // A car has to be selectable, not hidden and of the wanted side before it counts at all.
        if ((flags & kHidden) != 0 || (flags & kSelectable) == 0 || ((flags & kCopFlag) != 0) != cop)
            continue;
        const bool unlocked = L().isUnlocked != nullptr && L().isUnlocked(id);
        // A locked car with no positive unlock bounty is left out, or it would raise the total;
        // one that is already unlocked counts whatever its bounty.
        if (!unlocked && (L().unlockBounty == nullptr || L().unlockBounty(id) < 1))
            continue;
        ++c.total;
        if (!unlocked)
            continue;
        ++c.unlocked;
        c.driven += L().wasDriven != nullptr && L().wasDriven(id) ? 1 : 0;
    }
    return c;
}

uint32_t LevelsReached(int32_t type) { return L().levelsReached != nullptr ? L().levelsReached(type) : 0; }
uint32_t LevelsTotal(int32_t type) { return L().levelsTotal != nullptr ? L().levelsTotal(type) : 0; }

int32_t PerMille(int64_t count, int64_t total) { return total == 0 ? 0 : int32_t(count * 1000 / total); }

// Milestone categories: the names and the milestone type.
struct MilestoneCategory
{
    uint32_t hash;
    int32_t type;
    const char* const* names;
    uint32_t nameCount;
    // When set, a milestone is looked up twice: the value and the levels reached come from the
    // first definition, the next limit from the second.
    bool twoDefinitions;
};
const char* const kCopMilestones[] = {"Busts", "SpikeStrips", "EMPs", "HelicopterSpikeStrips", "RoadBlocksHit"};
const char* const kRacerMilestones[] = {"CopWrecks", "SpikeStrips", "EMPs", "JammersHit", "Turbos"};
const char* const kOnlineMilestones[] = {"CopBlitzhuntsPlayed", "CopInterceptorsPlayed", "RacerBlitzhuntsPlayed",
                                         "RacerInterceptorsPlayed", "RacesPlayed"};
const char* const kDrivingMilestones[] = {"DistanceDriven",  "TimeAtTopSpeed",     "OncomingDistance",
                                          "DriftDistance",   "SlipstreamDistance", "TimeUsingNitrous",
                                          "NitrousBarsFilled", "NearMisses",       "DistanceOnShortcuts",
                                          "Crashes"};
// The position in this table is also the first index into kSuffixHashes, while the links are asked
// by type, which runs in a different order. The name counts must match the arrays above. An
// eleventh name or a fifth category needs larger bounds in SuffixHashes and in the loops that run
// to 4.
const MilestoneCategory kCategories[] = {
    {H("CopMilestones"), 2, kCopMilestones, 5, false},
    {H("RacerMilestones"), 3, kRacerMilestones, 5, false},
    {H("OnlineMilestones"), 1, kOnlineMilestones, 5, false},
    {H("DrivingMilestones"), 0, kDrivingMilestones, 10, true},
};
constexpr uint32_t kSuffixCount = 4;
// AnswerMilestone switches on the position in this list, so the order must stay in step with its
// cases.
const char* const kSuffixes[kSuffixCount] = {"Complete", "Current", "Next", "Progress"};

// The hash of each milestone name joined with each suffix, worked out once.
struct SuffixHashes
{
    // Categories with five names leave the rest of their ten places at 0; searches stop at
    // nameCount and do not reach them.
    uint32_t hashes[4][10][kSuffixCount] = {};
    SuffixHashes()
    {
        for (uint32_t c = 0; c < 4; ++c)
        {
            for (uint32_t n = 0; n < kCategories[c].nameCount; ++n)
            {
                for (uint32_t s = 0; s < kSuffixCount; ++s)
                {
                    char name[64];
                    // strncpy writes no terminator when the name fills the space, hence the
                    // explicit one below. strncat is given the room left without the terminator:
                    // after the 5 letters of Busts that is 58, and the result is BustsComplete.
                    std::strncpy(name, kCategories[c].names[n], sizeof name - 1);
                    name[sizeof name - 1] = 0;
                    std::strncat(name, kSuffixes[s], sizeof name - 1 - std::strlen(name));
                    hashes[c][n][s] = DovCore::StringCrc32Constant(name);
                }
            }
        }
    }
};
// Filled at start-up from the two tables defined above it, so a lookup compares numbers and joins
// no text.
const SuffixHashes kSuffixHashes;

// Tells three outcomes apart: a value, a null for a known field whose milestone cannot be found,
// and false for a field that is not known here.
bool AnswerMilestone(BindingReader& reader, uint32_t category, uint32_t field)
{
    const MilestoneCategory& cat = kCategories[category];
    // Without a milestone name in front, Complete and Total speak of the category's levels as a
    // whole; with a name, Complete is a yes or no for one milestone.
    if (field == H("Complete"))
    {
        reader.OnInt32(int32_t(LevelsReached(cat.type)));
        return true;
    }
    if (field == H("Total"))
    {
        reader.OnInt32(int32_t(LevelsTotal(cat.type)));
        return true;
    }
    for (uint32_t n = 0; n < cat.nameCount; ++n)
    {
        for (uint32_t s = 0; s < kSuffixCount; ++s)
        {
            if (kSuffixHashes.hashes[category][n][s] != field)
                continue;
            // The links know a milestone by the hash of its bare name, so that is computed once
            // the suffixed field has matched.
            const uint32_t nameHash = DovCore::StringCrc32Constant(cat.names[n]);
            Milestone first, second;
            const bool found = L().milestone != nullptr && L().milestone(nameHash, cat.type, false, &first);
            const bool secondFound =
                cat.twoDefinitions && L().milestone != nullptr && L().milestone(nameHash, cat.type, true, &second);
            if (!found || (cat.twoDefinitions && !secondFound))
            {
                reader.OnNull();
                return true;
            }
            // With thresholds of 10, 50 and 100 and a value of 60, two levels are reached, the
            // next limit is 100 and the progress is 0.6. A value equal to a threshold has reached
            // it.
            const int64_t v = first.value;
            int32_t reached = 0;
            for (uint32_t i = 0; i < first.levelCount && i < Milestone::kMostLevels; ++i)
                reached += v >= first.thresholds[i] ? 1 : 0;
            const Milestone& limits = cat.twoDefinitions ? second : first;
            bool hasNext = false;
            int64_t next = 0;
            // Takes the first threshold above the value, so the thresholds must be in ascending
            // order for it to be the nearest. The kMostLevels bound holds even if levelCount is
            // larger.
            for (uint32_t i = 0; i < limits.levelCount && i < Milestone::kMostLevels; ++i)
            {
                if (limits.thresholds[i] > v)
                {
                    hasNext = true;
                    next = limits.thresholds[i];
                    break;
                }
            }
            switch (s)
            {
            case 0:
                reader.OnBool(hasNext ? 0 : 1);
                break;
            case 1:
                reader.OnInt32(reached);
                break;
            case 2:
                // With no limit left, the value itself stands in for the next one, and the
                // progress below becomes 1.
                reader.OnInt32(int32_t(hasNext ? next : v));
                break;
            default:
                // Progress is measured from 0 and not from the last level reached, so it does not
                // fall back after a level.
                reader.OnFloat(hasNext ? float(v) / float(next) : 1.0f);
                break;
            }
            return true;
        }
    }
    return false;
}

// Shared by GeneralRacer and GeneralCop. The cases are hashes computed at compile time, so two
// field names with the same hash would not compile. The count fields run a whole count and use one
// number of it, which makes each read a full pass over the events or cars.
bool AnswerSide(BindingReader& reader, uint32_t field, bool cop)
{
    switch (field)
    {
    case H("RankNumber"):
        reader.OnInt32(P::Rank(cop));
        return true;
    case H("RankName"):
        reader.OnStringId(RankNameOf(P::Rank(cop), cop));
        return true;
    case H("TimePlayed"):
        reader.OnInt64(L().timePlayed != nullptr ? L().timePlayed(cop) : 0);
        return true;
    case H("Wins"):
        reader.OnInt32(CountCareer(cop).wins);
        return true;
    case H("CompletedEvents"):
        reader.OnInt32(CountCareer(cop).completed);
        return true;
    case H("EventTotal"):
        reader.OnInt32(CountCareer(cop).total);
        return true;
    case H("CarsDriven"):
        reader.OnInt32(CountCars(cop).driven);
        return true;
    case H("CarsUnlocked"):
        reader.OnInt32(CountCars(cop).unlocked);
        return true;
    case H("CarsTotal"):
        reader.OnInt32(CountCars(cop).total);
        return true;
    default:
        return false;
    }
}
} // namespace

bool ProgressionViewModel::Init(GameLogicModuleData* owner, DovBinding::BindingManager& manager)
{
    // Both pointers are stored before registration and stay set even if it fails; the result is
    // that of the registration.
    module = owner;
    bindings = &manager;
    return RegisterBindingType(manager, this);
}

bool ProgressionViewModel::RegisterBindingType(DovBinding::BindingManager& manager, ProgressionViewModel* object)
{
    return RegisterViewModelType(manager, kTable, object);
}

// The binding index is one less than the key in the path, so 1 is added to get the key's hash
// back. The unsigned sum wraps, which lets even a hash of 0 survive the trip. A key that is
// neither Cop nor Racer means the local player's side.
bool ProgressionViewModel::SideOfParameter(uint32_t index)
{
    const uint32_t key = index + 1;
    if (key == H("Cop"))
        return true;
    if (key == H("Racer"))
        return false;
    return LocalIsCop();
}

int32_t ProgressionViewModel::Rank(bool cop) { return L().currentRank != nullptr ? L().currentRank(cop) : 0; }

// Relies on ranks being numbered without gaps. If rank 20 is the last, 19 gives 20 and 20 gives 20
// again, so callers on the top rank get a rank that exists.
int32_t ProgressionViewModel::NextAfter(int32_t rank, bool cop) { return HasRank(rank + 1, cop) ? rank + 1 : rank; }

int32_t ProgressionViewModel::NextRank(bool cop) { return NextAfter(Rank(cop), cop); }

// A missing rank has the threshold 0, so callers need no check of their own.
int32_t ProgressionViewModel::Threshold(int32_t rank, bool cop)
{
    return HasRank(rank, cop) && L().rankBounty != nullptr ? L().rankBounty(rank, cop) : 0;
}

int32_t ProgressionViewModel::ProfileBounty(bool cop)
{
    return L().profileBounty != nullptr ? L().profileBounty(cop) : 0;
}

// The event's bounty goes to the side it is being played on, and a side of -1 matches neither.
// With 9800 stored, 500 from the event and a top of 10000 the result is 10000; for the other side
// it stays 9800. An unset topBounty link makes the top 0 and so the result 0.
int32_t ProgressionViewModel::EventInclusiveBounty(bool cop)
{
    const int32_t side = L().eventSide != nullptr ? L().eventSide() : -1;
    // The sum is held in 64 bits, so two large bounties cannot overflow before the limits are
    // applied.
    int64_t bounty = ProfileBounty(cop);
    if (side == (cop ? 1 : 0))
        bounty += EventBounty();
    const int64_t top = L().topBounty != nullptr ? L().topBounty(cop) : 0;
    if (bounty > top)
        bounty = top;
    if (bounty < 0)
        bounty = 0;
    return int32_t(bounty);
}

// Between thresholds of 1000 and 3000 a bounty of 1500 gives 0.25, and results outside 0 to 1 are
// clamped.
float ProgressionViewModel::Fraction(int32_t bounty, int32_t rank, int32_t next, bool cop)
{
    const int32_t low = Threshold(rank, cop);
    const int32_t span = Threshold(next, cop) - low;
    // On the top rank both thresholds are the same. A bounty above it then counts as full and one
    // exactly on it as 0, with no division by zero.
    if (span == 0)
        return bounty > low ? 1.0f : 0.0f;
    const float f = float(bounty - low) / float(span);
    // The sign test also turns a negative zero into a plain 0, and the negated comparison catches
    // a value that is not a number.
    if (std::signbit(f) || !(f >= 0.0f))
        return 0.0f;
    return f > 1.0f ? 1.0f : f;
}

// Blends shares in parts per thousand. For each side the rank weighs 20 percent, event wins 10 and
// milestones 10; driving and online milestones add 10 each, which makes 100.
float ProgressionViewModel::TotalGameComplete()
{
    const int32_t topCop = L().highestRank != nullptr ? L().highestRank(true) : 0;
    const int32_t topRacer = L().highestRank != nullptr ? L().highestRank(false) : 0;
    const CareerCounts cop = CountCareer(true);
    const CareerCounts racer = CountCareer(false);
    // Ranks are counted from 1, so the first one adds nothing: with a top rank of 21, rank 11
    // gives 10 of 20, or 500.
    const int64_t a = PerMille(Rank(true) - 1, topCop - 1);
    const int64_t b = PerMille(cop.wins, cop.total);
    const int64_t c = PerMille(LevelsReached(2), LevelsTotal(2));
    const int64_t d = PerMille(Rank(false) - 1, topRacer - 1);
    const int64_t e = PerMille(racer.wins, racer.total);
    const int64_t f = PerMille(LevelsReached(3), LevelsTotal(3));
    const int64_t g = PerMille(LevelsReached(1), LevelsTotal(1));
    const int64_t h = PerMille(LevelsReached(0), LevelsTotal(0));
    // The sum is in tenths of a percent, and each group is cut to a whole number before adding.
    // Shares of 500, 250 and 333 give 1583 * 100 / 1000 = 158, or 15.8 percent. With every share
    // at 1000 the groups are 400, 400, 100 and 100.
    const int64_t sum = (2 * a + b + c) * 100 / 1000 + (2 * d + e + f) * 100 / 1000 + h * 100 / 1000 + g * 100 / 1000;
    const float percent = float(sum) * 0.1f;
    return percent < 0.0f ? 0.0f : percent > 100.0f ? 100.0f : percent;
}

// The first component names the side and carries the rank as its index, the second names the
// field. A rank that does not exist is still answered, with 0; false is kept for a path with an
// unknown side or field.
bool RanksDataSource::Evaluate(const BindingPath& path, uint32_t position, BindingReader& reader)
{
    Component side, field;
    if (!Next(path, position, side) || !Next(path, position + 1, field))
        return false;
    if (side.hash != H("CopRank") && side.hash != H("RacerRank"))
        return false;
    const bool cop = side.hash == H("CopRank");
    const int32_t rank = int32_t(side.index);
    // Used for LevelString alone, since RankNameOf and Threshold make the same check themselves.
    const bool exists = HasRank(rank, cop);
    switch (field.hash)
    {
    case H("Name"):
        reader.OnStringId(RankNameOf(rank, cop));
        return true;
    case H("LevelString"):
        reader.OnStringId(exists && L().rankLevelText != nullptr ? L().rankLevelText(rank, cop) : 0);
        return true;
    case H("RequiredBounty"):
        reader.OnInt32(P::Threshold(rank, cop));
        return true;
    default:
        return false;
    }
}

// The first component picks the category and the second the field within it. The milestone
// categories have no case of their own: the default branch finds them in kCategories, so a new one
// there is reachable without a change to this switch's cases.
bool DriverDetailsDataSource::Evaluate(const BindingPath& path, uint32_t position, BindingReader& reader)
{
    Component category, field;
    if (!Next(path, position, category) || !Next(path, position + 1, field))
        return false;
    switch (category.hash)
    {
    case H("General"):
        switch (field.hash)
        {
        case H("TotalTimePlayed"):
            reader.OnInt64(L().timePlayed != nullptr ? L().timePlayed(false) + L().timePlayed(true) : 0);
            return true;
        case H("DistanceDriven"):
            reader.OnFloat(L().distanceDriven != nullptr ? L().distanceDriven(false) + L().distanceDriven(true) : 0.0f);
            return true;
        case H("ShortcutsFound"):
            reader.OnInt32(L().shortcutsFound != nullptr ? L().shortcutsFound() : 0);
            return true;
        case H("ShortcutsTotal"):
            reader.OnInt32(L().shortcutsTotal != nullptr ? L().shortcutsTotal() : 0);
            return true;
        case H("TotalGameComplete"):
            reader.OnFloat(P::TotalGameComplete());
            return true;
        default:
            return false;
        }
    case H("GeneralRacer"):
        return AnswerSide(reader, field.hash, false);
    case H("GeneralCop"):
        return AnswerSide(reader, field.hash, true);
    case H("GeneralOnline"):
    {
        const int64_t cop = L().onlineTimePlayed != nullptr ? L().onlineTimePlayed(true) : 0;
        const int64_t racer = L().onlineTimePlayed != nullptr ? L().onlineTimePlayed(false) : 0;
        switch (field.hash)
        {
        case H("OnlineTotalTimePlayed"):
            reader.OnInt64(cop + racer);
            return true;
        case H("OnlineCopTimePlayed"):
            reader.OnInt64(cop);
            return true;
        case H("OnlineRacerTimePlayed"):
            reader.OnInt64(racer);
            return true;
        default:
            return false;
        }
    }
    case H("WeaponLevels"):
    {
        // The position in this list is the weapon number handed to the weaponLevel link, so the
        // order is part of the contract and must not be sorted.
        static constexpr uint32_t kWeapons[8] = {
            H("WeaponLevelHelicopter"), H("WeaponLevelRoadBlock"), H("WeaponLevelCopSpikeStrip"),
            H("WeaponLevelCopEMP"),     H("WeaponLevelJammer"),    H("WeaponLevelTurbo"),
            H("WeaponLevelRacerSpikeStrip"), H("WeaponLevelRacerEMP")};
        for (uint32_t w = 0; w < 8; ++w)
        {
            if (field.hash == kWeapons[w])
            {
                // The link counts levels from 0 and the screens from 1, so a link value of 2 is
                // shown as 3, and an unset link as 1.
                reader.OnInt32((L().weaponLevel != nullptr ? L().weaponLevel(w) : 0) + 1);
                return true;
            }
        }
        return false;
    }
    default:
        // The position found here selects the row of kSuffixHashes as well, and an unknown field
        // inside a known category still ends in false.
        for (uint32_t c = 0; c < 4; ++c)
            if (category.hash == kCategories[c].hash)
                return AnswerMilestone(reader, c, field.hash);
        return false;
    }
}
} // namespace DovViewModels
