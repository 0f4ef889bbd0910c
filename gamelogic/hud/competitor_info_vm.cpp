/*
 * Builds the HUD's picture of one competitor from the game logic module and offers it to the UI as
 * named properties. Refresh takes a snapshot of times, flags, rank, medal and car state, or
 * empties the record when the competitor takes no part. The Get methods derive further values on
 * demand from that snapshot and from the data it points to, so some can be newer than the fields
 * beside them. The Bind functions adapt those methods to the binding manager's untyped getter
 * form, where false means no value. The bounty reasons are a separate small list filled from one
 * total.
 */
#include "gamelogic/hud/competitor_info_vm.h"

// The bound records hold texts and so are not standard-layout; their field offsets are plain.
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "app/modules/module_directory.h"
#include "gamelogic/challenge_view_model.h"
#include "gamelogic/competitor_services.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/hud/hud_bindings.h"
#include "gamelogic/hud/hud_world.h"
#include "racecar/race_car_module.h"
#include "resource/binding/binding_manager.h"
#include "resource/vehicle_list.h"

namespace
{
// Indexed by medal, from 0 for none to 3, in the same order as the two image tables below, so the
// four tables must change together. Both sides share the id for no medal.
constexpr uint32_t kRacerMedalStrings[4] = {565145, 565132, 565133, 565134};
constexpr uint32_t kCopMedalStrings[4] = {565145, 565124, 565125, 565126};
constexpr const char* kRacerMedalImages[4] = {"no_medal", "gold", "silver", "bronze"};
constexpr const char* kCopMedalImages[4] = {"no_medal", "distinction", "commendation", "merit"};

const RaceCarModule* HudRaceCars()
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::RaceCar);
    return handle != nullptr ? handle->Module<RaceCarModule>() : nullptr;
}


// The name as far as it fits: 31 units, even from a record whose text has no terminator.
void CopyName(FixedWideString& out, const char16_t* source, uint32_t sourceCapacity)
{
    char16_t text[CompetitorInfoVM::kNameCapacity] = {};
    uint32_t n = 0;
    // The source bound is tested before the read, so a full 32-unit name without a terminator is
    // not read past its end. The other bound stops n at 31, which leaves room for the zero written
    // after the loop.
    while (n + 1 < CompetitorInfoVM::kNameCapacity && n < sourceCapacity && source[n] != 0)
    {
        text[n] = source[n];
        ++n;
    }
    text[n] = 0;
    out.Assign(text);
}
} // namespace

// ---- CompetitorInfoVM ------------------------------------------------------------------------

CompetitorInfoVM::CompetitorInfoVM() : name(&nameText), fullRank(&fullRankText) {}

// The delegated constructor first points name and fullRank at this record's texts. A member-wise
// copy would leave them on the other record's texts, dangling once that record is gone. CopyFrom
// leaves the module out, so it is set here.
CompetitorInfoVM::CompetitorInfoVM(const CompetitorInfoVM& other) : CompetitorInfoVM()
{
    CopyFrom(other);
    module = other.module;
}

CompetitorInfoVM& CompetitorInfoVM::operator=(const CompetitorInfoVM& other)
{
    if (this != &other)
    {
        CopyFrom(other);
        module = other.module;
    }
    return *this;
}

void CompetitorInfoVM::Reset()
{
    // No time is INT64_MIN because 0 is a time that can be stored and compared.
    totalTime = personalBest = splitTime = timePenalties = kNoTime;
    isCop = valid = hasSetFinalTime = didNotFinish = racing = isEliminated = isSuccessful = hasSetValidTime = 0;
    isLocalPlayer = isCameraTarget = hasSetPersonalBest = hasTakenLeaderboardTop = hasBeatenBeatItTime = 0;
    isBustedOrWrecked = isAboutToBeBustedOrWrecked = 0;
    bounty = 0;
    score = -1;
    damage = energy = 0.0f;
    profilePic = nullptr;
    scoring = nullptr;
    // Refresh rebuilds the rank text only when the level differs from rank. Clearing both here
    // means that a record emptied and then filled again at the same level still gets its text.
    rank = roundsWon = medal = 0;
    rankName = vehicleId = 0;
    position = -1;
    nameText.Assign(u"");
    fullRankText.Assign(u"");
    competitorIndex = -1;
}

// The fields are listed by hand, so a new one has to be added here and, if it should empty, in
// Reset.
void CompetitorInfoVM::CopyFrom(const CompetitorInfoVM& s)
{
    totalTime = s.totalTime;
    personalBest = s.personalBest;
    splitTime = s.splitTime;
    timePenalties = s.timePenalties;
    isCop = s.isCop;
    valid = s.valid;
    hasSetFinalTime = s.hasSetFinalTime;
    didNotFinish = s.didNotFinish;
    racing = s.racing;
    isEliminated = s.isEliminated;
    isSuccessful = s.isSuccessful;
    hasSetValidTime = s.hasSetValidTime;
    isLocalPlayer = s.isLocalPlayer;
    isCameraTarget = s.isCameraTarget;
    hasSetPersonalBest = s.hasSetPersonalBest;
    hasTakenLeaderboardTop = s.hasTakenLeaderboardTop;
    hasBeatenBeatItTime = s.hasBeatenBeatItTime;
    isBustedOrWrecked = s.isBustedOrWrecked;
    isAboutToBeBustedOrWrecked = s.isAboutToBeBustedOrWrecked;
    bounty = s.bounty;
    score = s.score;
    damage = s.damage;
    energy = s.energy;
    profilePic = s.profilePic;
    scoring = s.scoring;
    rank = s.rank;
    position = s.position;
    roundsWon = s.roundsWon;
    medal = s.medal;
    road = s.road;
    rankName = s.rankName;
    vehicleId = s.vehicleId;
    nameText.Assign(s.nameText);
    fullRankText.Assign(s.fullRankText);
    competitorIndex = s.competitorIndex;
    // The references stay on this record's own texts.
    name = &nameText;
    fullRank = &fullRankText;
}

// The steps depend on their order: the side and the name are needed for the rank, and the results'
// times and checkpoint flags for the records set. Where a source is absent, the status, results,
// rank and road fields keep their last values, while the split time, rounds won, checkpoint flags
// and car fields go to fixed ones.
void CompetitorInfoVM::Refresh(GameLogicModuleData* owner, int32_t c)
{
    if (owner != nullptr)
        module = owner;
    const Competitor* record = module != nullptr ? module->competitors.Get(c) : nullptr;
    // A non-null record implies a non-null module, so the second test can use it directly.
    if (record == nullptr || !module->challenges.IsCompetitorParticipating(c))
    {
        Reset();
        return;
    }
    ModeManager& modes = module->modes;
    const int32_t local = module->competitors.localIndex;
    const int32_t cameraTarget = module->competitors.GetCameraTargetIndex();

    competitorIndex = c;
    valid = 1;
    isCop = module->competitors.IsCop(c) ? 1 : 0;
    profilePic = module->profilePictures.GetPictureForCompetitor(c);
    CopyName(nameText, record->name, Competitor::kNameCapacity);
    isLocalPlayer = local == c ? 1 : 0;
    isCameraTarget = cameraTarget == c ? 1 : 0;
    // Points at the scores held by the module and not at a copy, so GetTotalBounty follows later
    // changes.
    scoring = &module->scoringViewModels[c];

    if (const CompetitorStatus* status =
            modes.playerStatusManager != nullptr ? modes.playerStatusManager->GetStatus(c) : nullptr)
    {
        bounty = uint16_t(status->bounty);
        score = status->score;
        isEliminated = status->eliminated;
        didNotFinish = status->didNotFinish;
    }

    const int32_t side = isCop != 0 ? 1 : 0;
    const int32_t level = HudWorld::PlayerLevel(module, c, side);
    // A level below 1 leaves the last rank standing. The text is formatted only on a change of
    // level, so levels 5, 5, 6, 0 cost two formats and end at rank 6. nameText must already be
    // filled, as it goes into the text.
    if (level >= 1 && level != rank)
    {
        rank = level;
        rankName = HudWorld::RankName(side, level);
        HudWorld::FormatRankText(fullRankText, kFullRankText, level, nameText.GetText());
    }

    ChallengeResults* results = modes.challengeMode != nullptr ? &modes.challengeMode->results : nullptr;
    if (results != nullptr)
    {
        position = results->GetFinishPosition(c);
        // The results hand out unsigned times; the record keeps signed ones so that INT64_MIN can
        // stand for no time.
        uint64_t t = 0;
        results->GetRaceTime(t, c);
        totalTime = int64_t(t);
        results->GetTimePenalties(timePenalties, c);
        results->GetBestTime(t, c);
        personalBest = int64_t(t);
        medal = results->GetMedal(c);
    }
    splitTime = kNoTime;
    roundsWon = modes.roundResults != nullptr ? int32_t(modes.roundResults->CountWins(c)) : 0;

    const HudWorld::CheckpointTimes times = HudWorld::ReadCheckpointTimes(module, c);
    if (times.present != 0)
    {
        hasSetFinalTime = times.finalTimeSet;
        isSuccessful = times.successful;
        hasSetValidTime = isSuccessful != 0 && HudWorld::IsWithinModeTarget(module, c) ? 1 : 0;
    }
    else
    {
        // Without checkpoint times the run counts as not lost but also as having no valid time, so
        // the record flags below stay 0.
        hasSetFinalTime = 0;
        isSuccessful = 1;
        hasSetValidTime = 0;
    }
    const bool validRun = isSuccessful != 0 && hasSetValidTime != 0;
    // A tie counts: 0 against a best of 0 sets the flag. kNoTime is tested apart because, as
    // INT64_MIN, it is below any real time.
    hasSetPersonalBest =
        !HudWorld::IsOnlineGame() && validRun && (personalBest == kNoTime || totalTime <= personalBest) ? 1 : 0;
    hasTakenLeaderboardTop = 0;
    if (results != nullptr && results->IsSpeedwallReady())
    {
        // Entry 0 is taken as the top time. An empty speedwall leaves kNoTime, and then any valid
        // run takes the top; otherwise the time must be strictly lower, so a tie does not.
        int64_t top = kNoTime;
        if (results->GetSpeedwallCount() > 0)
            results->GetSpeedwallTime(top, 0);
        hasTakenLeaderboardTop = validRun && (top == kNoTime || totalTime < top) ? 1 : 0;
    }
    // kNoTime means there is no time to beat. As with the top time, a tie does not count: 0
    // against 1 sets the flag, 0 against 0 does not.
    const int64_t beatIt = module->challengeViewModel.beatItTime;
    hasBeatenBeatItTime = beatIt != kNoTime && validRun && totalTime < beatIt ? 1 : 0;
    racing = position >= 0 ? 1 : 0;

    // An index of -1 means no car; the default state then takes the inactive branch below.
    const CompetitorServices::CarState car =
        record->car != -1 ? CompetitorServices::ReadCar(record->car) : CompetitorServices::CarState{};
    if (car.active != 0)
    {
        vehicleId = car.vehicleId;
        damage = car.damage;
        // Damage can pass 1, so the clamp keeps energy within 0 to 1: damage 0.25 gives 0.75,
        // damage 1.5 gives 0 rather than -0.5.
        energy = std::clamp(1.0f - damage, 0.0f, 1.0f);
        const bool busted = modes.bustingManager != nullptr && modes.bustingManager->IsBustSequenceInProgress(c);
        isBustedOrWrecked = busted || car.wrecked != 0 ? 1 : 0;
        isAboutToBeBustedOrWrecked = std::fabs(record->GetBustOrWreckWarning()) > kWarningEpsilon ? 1 : 0;
    }
    else
    {
        // Damage and energy are both 0 without an active car, so an energy of 0 alone does not
        // mean a car at full damage; vehicleId 0 tells the cases apart.
        vehicleId = 0;
        damage = energy = 0.0f;
        isBustedOrWrecked = isAboutToBeBustedOrWrecked = 0;
    }
    // The last road is kept while the competitor is on none, and Reset keeps it as well.
    if (record->road != -1)
        road = record->road;
}

// Answers for the medal k asked for and not for the record's own medal, so a UI can show all four;
// a cop with k = 2 gives 565125.
uint32_t CompetitorInfoVM::GetMedalStringId(uint32_t k) const
{
    if (k >= 4)
        return 0;
    return isCop != 0 ? kCopMedalStrings[k] : kRacerMedalStrings[k];
}

const char* CompetitorInfoVM::GetMedalImage() const
{
    // A medal outside 0 to 3 falls back to 0 before indexing, so 7 shows no_medal.
    const uint32_t m = medal >= 0 && medal <= 3 ? uint32_t(medal) : 0;
    return isCop != 0 ? kCopMedalImages[m] : kRacerMedalImages[m];
}

int32_t CompetitorInfoVM::GetTotalBounty() const { return scoring != nullptr ? scoring->totalScore : 0; }

bool CompetitorInfoVM::GetRoad(uint32_t& out) const
{
    out = 0;
    return road != -1 && HudWorld::RoadName(road, out);
}

// Reads the car now and not as of the last refresh, so the position is current while the stored
// fields wait for the next Refresh. A valid record without an active car still returns true, with
// the identity rotation; false is only for a record that is not valid.
bool CompetitorInfoVM::GetTransform(KoMathVPU::Matrix44& out) const
{
    if (valid == 0)
        return false;
    out = HudWorld::IdentityRotation();
    const Competitor* c = module != nullptr ? module->competitors.GetActive(competitorIndex) : nullptr;
    if (c != nullptr && c->car != -1)
    {
        const CompetitorServices::CarState car = CompetitorServices::ReadCar(c->car);
        if (car.active != 0)
            out = car.transform;
    }
    return true;
}

const VehicleListEntry* CompetitorInfoVM::GetVehicleInfo() const
{
    const RaceCarModule* cars = HudRaceCars();
    return vehicleId != 0 && cars != nullptr ? cars->GetVehicleList().FindVehicle(vehicleId) : nullptr;
}

const ManufacturerListEntry* CompetitorInfoVM::GetManufacturerInfo() const
{
    const VehicleListEntry* vehicle = GetVehicleInfo();
    const RaceCarModule* cars = HudRaceCars();
    // A vehicle can only have come from the module's list, so cars has no null test of its own.
    return vehicle != nullptr ? cars->GetVehicleList().Manufacturers().FindEntry(vehicle->manufacturer) : nullptr;
}

int32_t CompetitorInfoVM::GetVehicleBounty() const
{
    return module != nullptr && vehicleId != 0 ? module->unlocks.GetUnlockBounty(vehicleId) : 0;
}

float CompetitorInfoVM::GetRelativeDistance() const
{
    // The result is positive when this competitor has further to go than the local player: 400
    // against 150 gives 250. An unknown distance on either side gives 0, which reads the same as
    // being level.
    if (module == nullptr || competitorIndex == -1)
        return 0.0f;
    const float own = module->raceTracker.GetDistanceToTarget(competitorIndex);
    const float local = module->raceTracker.GetDistanceToTarget(module->competitors.localIndex);
    if (own == GameMode::kNoDistance || local == GameMode::kNoDistance)
        return 0.0f;
    return own - local;
}

// ---- Bindings --------------------------------------------------------------------------------

namespace
{
using HudBindings::Code;
using V = CompetitorInfoVM;

V* Info(void* object) { return static_cast<V*>(object); }

bool BindGetMedalStringID(void* o, void* out, uint32_t index)
{
    // The same limit as in GetMedalStringId, tested here so that a bad index is reported as no
    // value instead of as id 0.
    if (index >= 4)
        return false;
    return HudBindings::Write(out, Info(o)->GetMedalStringId(index));
}
bool BindGetMedalImage(void* o, void* out, uint32_t) { return HudBindings::Write(out, Info(o)->GetMedalImage()); }
bool BindGetTotalBounty(void* o, void* out, uint32_t) { return HudBindings::Write(out, Info(o)->GetTotalBounty()); }
bool BindGetRoad(void* o, void* out, uint32_t)
{
    uint32_t id = 0;
    return Info(o)->GetRoad(id) && HudBindings::Write(out, id);
}
bool BindGetTransform(void* o, void* out, uint32_t)
{
    KoMathVPU::Matrix44 m;
    return Info(o)->GetTransform(m) && HudBindings::Write(out, m);
}
bool BindGetVehicleInfo(void* o, void* out, uint32_t)
{
    // No vehicle is no value, but an id that is not found still succeeds and writes a null
    // reference. The manufacturer getter follows the same rule.
    if (Info(o)->vehicleId == 0)
        return false;
    return HudBindings::Write(out, static_cast<const void*>(Info(o)->GetVehicleInfo()));
}
bool BindGetManufacturerInfo(void* o, void* out, uint32_t)
{
    if (Info(o)->vehicleId == 0)
        return false;
    return HudBindings::Write(out, static_cast<const void*>(Info(o)->GetManufacturerInfo()));
}
bool BindGetVehicleBounty(void* o, void* out, uint32_t) { return HudBindings::Write(out, Info(o)->GetVehicleBounty()); }
bool BindGetScoring(void* o, void* out, uint32_t)
{
    return HudBindings::Write(out, static_cast<const void*>(Info(o)->scoring));
}
bool BindGetRelativeDistance(void* o, void* out, uint32_t)
{
    return HudBindings::Write(out, Info(o)->GetRelativeDistance());
}
} // namespace

void CompetitorInfoVM::RegisterBindingType(DovBinding::BindingManager& m)
{
    if (!HudBindings::BeginType(m, kType, sizeof(V), "Pursuit Local Player State"))
        return;
    HudBindings::TypeWriter w(m, kType);
    w.Field("IsCop", offsetof(V, isCop), Code::Bool, "Returns true if player is a cop");
    w.Field("ProfilePic", offsetof(V, profilePic), Code::Texture, "Profile picture");
    w.Field("Bounty", offsetof(V, bounty), Code::Int16, "Event bounty");
    w.Field("Score", offsetof(V, score), Code::Int16, "Game mode score");
    w.Field("Damage", offsetof(V, damage), Code::Float, "Damage level (0-1)");
    w.Field("Energy", offsetof(V, energy), Code::Float, "Energy level (1-0)");
    // Bound through the pointer member and not through nameText, which is why each copy must point
    // it at its own text; FullRank works the same way.
    w.Field("Name", offsetof(V, name), Code::WideTextPointer, "Competitor Name");
    w.Field("Rank", offsetof(V, rank), Code::Int32, "Rank as a number");
    w.Field("FullRank", offsetof(V, fullRank), Code::WideTextPointer, "Full rank as a name and number");
    w.Field("RankName", offsetof(V, rankName), Code::StringId, "Rank as a String");
    w.Field("Position", offsetof(V, position), Code::Int32, "Position");
    w.Field("PersonalBest", offsetof(V, personalBest), Code::TimeMicroseconds, "Personal Best");
    w.Field("HasSetPersonalBest", offsetof(V, hasSetPersonalBest), Code::Bool, "Has set a new Personal Best");
    w.Field("HasTakenLeaderboardTop", offsetof(V, hasTakenLeaderboardTop), Code::Bool,
            "Has taken top of the leaderboard");
    w.Field("HasBeatenBeatItTime", offsetof(V, hasBeatenBeatItTime), Code::Bool, "Has beaten the beat it time");
    w.Field("TotalTime", offsetof(V, totalTime), Code::TimeMicroseconds, "Total Time");
    w.Field("TimePenalties", offsetof(V, timePenalties), Code::TimeMicroseconds, "Time Penalties");
    w.Field("SplitTime", offsetof(V, splitTime), Code::TimeMicroseconds, "Split Time");
    w.Field("IsLocalPlayer", offsetof(V, isLocalPlayer), Code::Bool, "Is Local Player");
    w.Field("IsSuccessful", offsetof(V, isSuccessful), Code::Bool,
            "Is The running challenge successful ( ie. didn't lose )");
    w.Field("HasSetValidTime", offsetof(V, hasSetValidTime), Code::Bool,
            "Have we set a time that the Vantix Gentlemen care about?");
    w.Field("IsEliminated", offsetof(V, isEliminated), Code::Bool,
            "Has this player been eliminated (NOT the same as losing - see also IsSuccessful)");
    w.Field("HasSetFinalTime", offsetof(V, hasSetFinalTime), Code::Bool, "Has finished the race");
    w.Field("DidNotFinish", offsetof(V, didNotFinish), Code::Bool, "Didn't cross the finishing line");
    w.Field("RoundsWon", offsetof(V, roundsWon), Code::Int32, "Rounds Won");
    w.Field("Medal", offsetof(V, medal), Code::Int32, "Medal Rank");
    // The third argument is the number of indices a property accepts: 4 here, one for each medal,
    // and 1 for plain values.
    w.Method("MedalStringID", BindGetMedalStringID, 4, Code::StringId, "Medal String ID");
    w.Method("MedalImage", BindGetMedalImage, 1, Code::TextPointer, "Medal Image");
    w.Method("TotalBounty", BindGetTotalBounty, 1, Code::Int32, "Total Bounty");
    w.Field("IsCameraTarget", offsetof(V, isCameraTarget), Code::Bool, "Are we watching this competitor");
    w.Method("Road", BindGetRoad, 1, Code::StringId, "Road");
    w.Method("Transform", BindGetTransform, 1, Code::Matrix44, "Gets the competitors world position");
    w.Method("VehicleInfo", BindGetVehicleInfo, 1, Code::ObjectReference, "Competitor's vehicle list entry",
             "VehicleListEntry");
    w.Method("ManufacturerInfo", BindGetManufacturerInfo, 1, Code::ObjectReference,
             "Competitor's vehicle manufacturer entry", "ManufacturerListEntry");
    w.Method("VehicleBounty", BindGetVehicleBounty, 1, Code::Int32,
             "Bounty required to unlock competitor's current vehicle");
    w.Method("Scoring", BindGetScoring, 1, Code::ObjectReference, "Scoring View Model", "ScoringViewModel");
    w.Method("RelativeDistance", BindGetRelativeDistance, 1, Code::Float, "Distance relative to the local player");
    w.Field("IsAboutToBeBustedOrWrecked", offsetof(V, isAboutToBeBustedOrWrecked), Code::Bool,
            "Is the competitor busted or wrecked next hit?");
    w.Field("IsBustedOrWrecked", offsetof(V, isBustedOrWrecked), Code::Bool, "Is the competitor busted or wrecked?");
}

// ---- Bounty reasons --------------------------------------------------------------------------

void BountyReasonsVM::Init()
{
    for (BountyEntryVM& e : entries)
        e = BountyEntryVM{};
    entries[0] = {1, kTotalCategory, 0};
}

// Replaces the whole list: whatever entries 1 and 2 held is cleared, so GetBountyReason returns
// null for them.
void BountyReasonsVM::Fill(int32_t totalScore)
{
    entries[0] = {1, kTotalCategory, totalScore};
    entries[1] = entries[2] = BountyEntryVM{};
}

// The pointer leads into entries, so it sees later Init and Fill calls and is good only as long as
// this record lives.
const BountyEntryVM* BountyReasonsVM::GetBountyReason(int32_t n) const
{
    return n >= 0 && n < int32_t(kEntries) && entries[n].valid != 0 ? &entries[n] : nullptr;
}

namespace
{
bool BindGetBountyReason(void* o, void* out, uint32_t index)
{
    // An index above INT32_MAX turns negative in the cast and is refused by the range test in
    // GetBountyReason.
    const BountyEntryVM* e = static_cast<BountyReasonsVM*>(o)->GetBountyReason(int32_t(index));
    return e != nullptr && HudBindings::Write(out, static_cast<const void*>(e));
}
} // namespace

void BountyReasonsVM::RegisterBindingType(DovBinding::BindingManager& m)
{
    if (HudBindings::BeginType(m, BountyEntryVM::kType, sizeof(BountyEntryVM), "An entry for the bounty"))
    {
        HudBindings::TypeWriter e(m, BountyEntryVM::kType);
        e.Field("Category", offsetof(BountyEntryVM, category), Code::Int32, "Category of bounty");
        e.Field("Amount", offsetof(BountyEntryVM, amount), Code::Int32, "Amount of bounty");
    }
    if (!HudBindings::BeginType(m, kType, sizeof(BountyReasonsVM), "Bounty reasons"))
        return;
    HudBindings::TypeWriter w(m, kType);
    w.Method("GetBountyReason", BindGetBountyReason, 3, Code::ObjectReference, "Each slot the list of bounty reasons",
             BountyEntryVM::kType);
}
