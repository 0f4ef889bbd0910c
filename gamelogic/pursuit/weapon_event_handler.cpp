/*
 * Runs one competitor's side of the pursuit weapons: its shots, the hits it takes or lands, and
 * the bounties, speech, HUD messages and timed effects that follow. Init binds a handler to a
 * competitor and its module, and Update then runs every step of the frame. Shots go out as
 * requests to the weapons manager (roadblocks through the weapon event world), and ReadQueues
 * later turns that manager's launch, hit and expiry queues into the On... reactions. Hits only set
 * timers and flags, which the Step methods count down on later frames and mirror into the player
 * status manager. The local handler adds button input, announcements and audio round the common
 * step, and the AI handler adds firing on its driver's wish.
 */
#include "gamelogic/pursuit/weapon_event_handler.h"
#include "ui/managers/ui_sound_request_manager.h"

#include <cmath>
#include <cstring>

#include "app/modules/manager_call_log.h"
#include "core/text/crc.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/game_logic_module_ui.h"
#include "gamelogic/module_commands.h"
#include "gamelogic/modes/game_logic_ids.h"
#include "gamelogic/pursuit/pursuit_roles.h"
#include "gamelogic/pursuit/pursuit_world.h"
#include "gamelogic/pursuit/role_world.h"
#include "gamelogic/pursuit/weapon_event_world.h"
#include "gamelogic/pursuit/weapons/weapons_manager.h"
#include "gamelogic/pursuit/feedback_sequences.h"
#include "network/network_module.h"
#include "ui/managers/localised_text_formatter.h"
#include "ui/managers/ui_message_manager.h"

namespace weapon_event_handler_detail
{
// The launch reports of the spawned queue, by type.
constexpr uint32_t kHelicopterLaunchReport = 618539;
constexpr uint32_t kOverdriveLaunchReport = 618545;
constexpr uint32_t kJammerLaunchReport = 618546;
constexpr uint32_t kRoadblockLaunchReport = 618544;
// The hit reports.
constexpr uint32_t kEmpHitReport = 618535;
constexpr uint32_t kSpikeHitReport = 618533;
constexpr uint32_t kRoadblockHitReport = 618530;
constexpr uint32_t kHelicopterSpikeHitReport = 618538;
// The owner's bounty for a hit.
constexpr uint32_t kCopSpikeBounty = 224524;
constexpr uint32_t kCopRoadblockBounty = 204563;
constexpr uint32_t kCopHelicopterBounty = 389215;
constexpr uint32_t kCopEmpBounty = 389213;
constexpr uint32_t kRacerSpikeBounty = 590588;
constexpr uint32_t kRacerEmpBounty = 590587;
// The bounty for a miss: the target's, then the victim's.
constexpr uint32_t kCopDodgedEmpBounty = 618489;
constexpr uint32_t kRacerDodgedJammedEmpBounty = 618594;
constexpr uint32_t kRacerDodgedEmpBounty = 618482;
constexpr uint32_t kCopMissedBySpikeBounty = 590592;
constexpr uint32_t kRacerMissedByRoadblockBounty = 389208;
constexpr uint32_t kRacerMissedBySpikeBounty = 590045;
constexpr uint32_t kRacerMissedByHelicopterBounty = 618480;
// The speech step's events: local, then other.
constexpr uint32_t kCopDamagedSpeech[2] = {744110, 744184};
constexpr uint32_t kRacerDamagedLocalSpeech = 744162;
constexpr uint32_t kRacerDamagedOtherSpeech[2] = {744140, 695856};
constexpr uint32_t kCopOutSpeech[2] = {744189, 744167};
constexpr uint32_t kRacerOutSpeech[2] = {744145, 744124};
constexpr uint32_t kRacerFlagBSpeech[2] = {744206, 744201};
constexpr uint32_t kRacerHitSpeech = 744105;
// Added to the local event when the handler is not the local player's: 744105 + 6 = 744111.
constexpr uint32_t kRacerHitOtherStep = 6;
constexpr uint32_t kCopHitSpeech = 744129;
// Works as the racer's step does, with its own distance: 744129 + 22 = 744151.
constexpr uint32_t kCopHitOtherStep = 22;
constexpr uint32_t kShortcutSpeech[2] = {744199, 744193};
constexpr uint32_t kNewRoadSpeech[2] = {744148, 744198};
constexpr uint32_t kLeaderNewRoadSpeech = 695841;
// The speech table's event names.
constexpr const char* kBecomesAvailable = "Weapon_Becomes_Available";
constexpr const char* kPlayerMisses = "Player_Misses_With_Weapon";
constexpr const char* kAIMisses = "AI_Misses_With_Weapon";
constexpr const char* kPlayerHits = "Player_Hits_With_Weapon";
constexpr const char* kAIHits = "AI_Hits_With_Weapon";
constexpr const char* kAIUses = "AI_Uses_Weapon";
constexpr const char* kPlayerUses = "Player_Uses_Weapon";
// The spike strip's throw in the body's frame; the body's rows already follow the world's axes.
constexpr KoMathVPU::Vector4 kThrowAxisFactors{1.0f, 1.0f, 1.0f, 0.0f};

// The slot may be empty, so callers test the pointer before they use it; IsOnline treats an empty
// slot as offline.
const NetworkModuleState* WeaponEventNetwork()
{
    return static_cast<const NetworkModuleState*>(GetModuleDirectory().GetInboxSlot(InboxSlot::NetworkHandle));
}

// Type 0 stands for no weapon. The upper bound guards the arrays of kTypes entries that are
// indexed by type.
bool IsHandlerType(uint32_t type)
{
    return type >= 1 && type < WeaponEventHandler::kTypes;
}

// Leaves w out, so a row of a transform can be passed as it is.
float Length3(const KoMathVPU::Vector4& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}
} // namespace weapon_event_handler_detail
using namespace weapon_event_handler_detail;

// ---- What the steps read ---------------------------------------------------------------------

int32_t WeaponEventHandler::CarOf(int32_t c) const
{
    const Competitor* record = module != nullptr ? module->competitors.GetActive(c) : nullptr;
    return record != nullptr ? record->car : -1;
}

// With no module nobody counts as local, so the reactions meant for the local player stay quiet.
bool WeaponEventHandler::IsLocal() const
{
    return module != nullptr && Self() == module->competitors.localIndex;
}

bool WeaponEventHandler::IsCop(int32_t c) const
{
    return module != nullptr && module->competitors.IsCop(c);
}

// A range check only. An index that passes may still have no active competitor, which is why
// OnWeaponLaunched also asks GetActive.
bool WeaponEventHandler::IsValid(int32_t c) const
{
    return c >= 0 && c < PursuitManager::kSlots;
}

bool WeaponEventHandler::IsOnline() const
{
    return WeaponEventNetwork() != nullptr && WeaponEventNetwork()->IsInOnlineGame();
}

bool WeaponEventHandler::IsEliminated(int32_t c) const
{
    const PlayerStatusManager* status = module != nullptr ? module->modes.playerStatusManager : nullptr;
    return status != nullptr && status->IsEliminated(c);
}

// Anything that cannot be looked up reads as 0. Firing needs at least 1.0, so a missing status
// manager or a bad index means the weapon is not ready.
float WeaponEventHandler::Recharge(int32_t c, uint32_t type) const
{
    const PlayerStatusManager* status = module != nullptr ? module->modes.playerStatusManager : nullptr;
    return status != nullptr && IsValid(c) && IsHandlerType(type) ? status->rechargeLevel[c][type] : 0.0f;
}

// Without a weapons manager the definition is built on an empty handle, so callers get an object
// in either case and need no null test.
WeaponDefinition WeaponEventHandler::Definition(uint32_t type) const
{
    const WeaponsManager* weapons = module != nullptr ? module->modes.weaponsManager : nullptr;
    return weapons != nullptr ? weapons->GetDefinition(type) : WeaponDefinition(DovResource::THandle());
}

uint32_t WeaponEventHandler::HudMessage(uint32_t type, uint32_t offset) const
{
    // The became-available message always comes from the first record.
    return Definition(type).HudMessageId(offset, offset != WeaponHudMessage::kAvailable && IsOnline());
}

// Returns true only if the queue still holds the message after the push, so a full queue or a
// missing one gives false. A definition of 0 means there is no message to show. The competitor
// indices and the weapon name are optional: a negative value leaves that parameter out.
bool WeaponEventHandler::PushMessage(const char* queueName, uint32_t definition, int32_t cop, int32_t racer,
                                     int32_t weaponName) const
{
    if (definition == 0 || module == nullptr)
        return false;
    UIMessageManager* messages = GetUIMessageManager(module->uiManagers);
    UIMessageQueue* queue = messages != nullptr ? messages->FindQueue(queueName) : nullptr;
    // The parameters live on this stack frame, and the array holds only pointers to them, so they
    // are valid no longer than this call.
    GamerTagMessageParameter copTag, racerTag;
    StringIdMessageParameter weapon;
    UIMessageParameter* parameters[3] = {};
    uint32_t count = 0;
    if (IsValid(cop))
    {
        // The tag name follows from the argument's position and not from the competitor's role:
        // the hit and launch messages pass the weapon's owner here, whichever side it is on.
        copTag.Set("cop", cop, 0);
        parameters[count++] = &copTag;
    }
    if (IsValid(racer))
    {
        racerTag.Set("racer", racer, 0);
        parameters[count++] = &racerTag;
    }
    if (weaponName >= 0)
    {
        weapon.Set("weapon", uint32_t(weaponName));
        parameters[count++] = &weapon;
    }
    if (queue == nullptr)
        return false;
    int32_t handle = UIMessageQueue::kNoHandle;
    queue->PushMessage(handle, definition, "Pursuit", parameters, count, nullptr);
    if (!queue->ContainsMessage(handle))
        return false;
    // Logged only once the queue has accepted the message. The competitor fills the upper 32 bits
    // and the definition the lower ones: competitor 3 with message 5 gives 0x300000005.
    ManagerCallLog::Record("WeaponEvents", "Message", uint64_t(competitor) << 32 | definition);
    return true;
}

// The log entry is written even without a module, whereas the score needs one. The bounty goes to
// this handler's own competitor, so each handler pays only itself.
void WeaponEventHandler::GrantBounty(uint32_t reason) const
{
    ManagerCallLog::Record("WeaponEvents", "Bounty", uint64_t(competitor) << 32 | reason);
    if (module != nullptr)
        module->scoring.RegisterBountyScore(Self(), reason, -1);
}

// The log packs both competitors into one byte each, so a missing one, -1, shows up as 0xFF. The
// speech call itself gets the full values.
void WeaponEventHandler::Speak(uint32_t event, int32_t speaker, int32_t other) const
{
    ManagerCallLog::Record("WeaponEvents", "Speech",
                           uint64_t(event) << 16 | uint32_t(speaker & 0xFF) << 8 | uint32_t(other & 0xFF));
    if (module != nullptr)
        module->speechEvents.PlaySpeech(event, speaker, other, 0);
}

// A weapon without an entry for the event name gives a value of 0 or less and is passed over in
// silence.
void WeaponEventHandler::SpeakWeapon(uint32_t type, const char* name, int32_t other) const
{
    const int32_t event = WeaponEventWorld::FindWeaponSpeech(type, name);
    if (event > 0)
        Speak(uint32_t(event), Self(), other);
}

// The message goes out through the current mode's reporter. With no mode running, only the log
// entry remains.
void WeaponEventHandler::Report(uint32_t message, int32_t player1, int32_t player2) const
{
    ManagerCallLog::Record("WeaponEvents", "Report", uint64_t(message) << 16 | uint32_t(player1 & 0xFF) << 8 |
                                                         uint32_t(player2 & 0xFF));
    if (module != nullptr && module->modes.currentMode != nullptr)
        module->modes.currentMode->GetReporter().PostOnlineMessage(message, player1, player2);
}

void WeaponEventHandler::ResetAlongRoad(const KoMathVPU::Vector4& position, const KoMathVPU::Vector4& direction,
                                        float speed, float distance, uint32_t trafficOption) const
{
    // A registered link takes the place of the module's own reset. The two differ in the traffic
    // option: the link gets the number, the module only whether it is nonzero.
    const RoleWorld::Links& links = RoleWorld::GetLinks();
    if (links.resetAlongRoad != nullptr)
        links.resetAlongRoad(Self(), position, direction, speed, distance, trafficOption, kRespawnFlags);
    else if (module != nullptr)
        module->roadResets.ResetAlongRoad(Self(), position, direction, speed, distance, trafficOption != 0,
                                          kRespawnFlags);
}

// Fills in a request and hands it to the weapons manager. A null pointer or a negative target
// leaves that field at the request's own default. The level is looked up here, at the time of the
// request, so the second strip of a burst takes the level that holds when it drops.
void WeaponEventHandler::RequestWeapon(uint32_t type, const KoMathVPU::Vector4* position,
                                       const KoMathVPU::Vector4* direction, const KoMathVPU::Vector4* velocity,
                                       int32_t target) const
{
    WeaponsManager* weapons = module != nullptr ? module->modes.weaponsManager : nullptr;
    if (weapons == nullptr)
        return;
    WeaponRequest request;
    request.Set(type, competitor, uint32_t(weapons->GetWeaponLevel(Self(), type)));
    if (position != nullptr)
        request.position = *position;
    if (direction != nullptr)
        request.direction = *direction;
    if (velocity != nullptr)
        request.velocity = *velocity;
    if (target >= 0)
        request.target = uint32_t(target);
    ManagerCallLog::Record("WeaponEvents", "RequestWeapon", uint64_t(competitor) << 32 | type);
    weapons->RequestWeapon(request);
}

// ---- Slots -------------------------------------------------------------------------------------

void WeaponEventHandler::Init(int32_t c, GameLogicModuleData* owner, PursuitRole* pursuitRole)
{
    module = owner;
    competitor = uint32_t(c);
    role = pursuitRole;
    spikeTimer = dropTimer = empElapsed = empTimer = empDuration = jammerTimer = bustImmunity = 0.0f;
    pendingDrops = 0;
    spikeFeedback = 0;
    // These hold indices or a level, for which 0 is a real value, so -1 means none. A lastRoad of
    // -1 also keeps the first ordinary road from being spoken as a new one.
    empAttacker = jammerAttacker = empLevel = lastHitter = lastRoad = -1;
    empFeedbackStarted = damagedSpoken = outOfActionSpoken = flagBSpoken = hintArmed = hintShown = 0;
}

void WeaponEventHandler::Shutdown()
{
    EndAllPursuits();
}

void WeaponEventHandler::Update()
{
    CommonStep();
}

void WeaponEventHandler::EndAllPursuits()
{
    ManagerCallLog::Record("WeaponEvents", "EndAllPursuits", competitor);
    PursuitManager* p = module != nullptr ? module->modes.pursuitManager : nullptr;
    if (p != nullptr)
        p->EndAllPursuits(Self());
}

// The base only logs the respawn; moving the car is left to the local player's handler.
void WeaponEventHandler::Respawn(const PursuitOptions::Respawn& settings)
{
    ManagerCallLog::Record("WeaponEvents", "Respawn", uint64_t(competitor) << 32 | settings.teleportAfterBust);
}

// ---- The common step ---------------------------------------------------------------------------

void WeaponEventHandler::CommonStep()
{
    // One frame time is read here and passed down, so the timers of a frame all count by the same
    // amount.
    const float dt = PursuitWorld::FrameSeconds();
    bustImmunity = bustImmunity > dt ? bustImmunity - dt : 0.0f;
    // Speech comes before the hint because it is what arms the hint: a local racer's first heavy
    // damage can then show it in the same frame.
    SpeechStep();
    WeaponStep(dt);
    StepHint();
}

// The timers are stepped before the queues are read. An effect that starts from a hit in this
// frame therefore keeps its full time until the next frame, instead of losing one step at once.
void WeaponEventHandler::WeaponStep(float dt)
{
    StepSpike(dt);
    StepDrops(dt);
    StepEmp(dt);
    StepJammer(dt);
    ReadQueues();
}

// Spreads a burst over several frames: FireWeapon only sets the number of strips, and this step
// drops them one at a time, at most one a frame.
void WeaponEventHandler::StepDrops(float dt)
{
    if (pendingDrops <= 0)
        return;
    // The timer runs only while strips are pending, and each drop sets it to kBurstSeconds again.
    dropTimer -= dt;
    if (dropTimer > 0.0f)
        return;
    DropSpikeStrip();
    --pendingDrops;
    dropTimer = kBurstSeconds;
}

// Places one strip behind the car and requests it. If the car is gone by the time of a delayed
// drop, the strip is lost but still counts as dropped, since StepDrops lowers the count
// regardless.
void WeaponEventHandler::DropSpikeStrip()
{
    const int32_t car = CarOf(Self());
    if (car == -1)
        return;
    const PursuitWorld::CarFacts f = PursuitWorld::ReadCar(car);
    // Row 2 of the transform is the car's forward axis and row 3 its position. The strip goes
    // kDropBehind back along that axis and is raised by kDropRaise.
    const KoMathVPU::Vector4& forward = f.transform.rows[2];
    const KoMathVPU::Vector4& origin = f.transform.rows[3];
    const KoMathVPU::Vector4 position{origin.x - kDropBehind * forward.x, origin.y - kDropBehind * forward.y + kDropRaise,
                                      origin.z - kDropBehind * forward.z, 0.0f};
    // The direction must have unit length. A forward axis of length zero would divide by zero, so
    // the world's z axis stands in for it.
    const float length = Length3(forward);
    const KoMathVPU::Vector4 direction =
        length > 0.0f ? KoMathVPU::Vector4{forward.x / length, forward.y / length, forward.z / length, 0.0f}
                      : KoMathVPU::Vector4{0.0f, 0.0f, 1.0f, 0.0f};
    // The strip inherits the car's velocity minus a throw along the forward axis, so it leaves
    // backwards relative to the car. For an inactive car the velocity stays zero.
    KoMathVPU::Vector4 velocity{};
    if (f.active != 0)
        velocity = {f.velocity.x - kDropThrow * forward.x * kThrowAxisFactors.x,
                    f.velocity.y - kDropThrow * forward.y * kThrowAxisFactors.y,
                    f.velocity.z - kDropThrow * forward.z * kThrowAxisFactors.z, 0.0f};
    RequestWeapon(IsCop(Self()) ? kCopSpikeStrip : kRacerSpikeStrip, &position, &direction, &velocity);
}

// Hands every queued event to the reactions: launches first, then hits, then expiries. The AI
// handler relies on this order, because a launch clears its hit mark and a hit sets it again.
void WeaponEventHandler::ReadQueues()
{
    const WeaponsManager* weapons = module != nullptr ? module->modes.weaponsManager : nullptr;
    if (weapons == nullptr)
        return;
    // Each handler walks the queues for itself; a handler's own reaction never adds to them.
    for (int32_t i = 0; const WeaponSpawnEvent* e = weapons->GetSpawnEvent(i); ++i)
    {
        // The reaction works on a copy, so it does not depend on the queue's storage while it
        // runs.
        const WeaponSpawnEvent spawned = *e;
        const uint32_t report = spawned.type == kHelicopter ? kHelicopterLaunchReport
                                : spawned.type == kOverdrive ? kOverdriveLaunchReport
                                : spawned.type == kJammer    ? kJammerLaunchReport
                                : spawned.type == kRoadBlock ? kRoadblockLaunchReport
                                                             : 0;
        // Types without a launch report, such as EMPs and spike strips, give 0 and are not
        // reported.
        if (report != 0)
            Report(report, int32_t(spawned.owner), -1);
        OnWeaponLaunched(spawned.type, int32_t(spawned.owner));
    }
    for (int32_t i = 0; const WeaponHitEvent* e = weapons->GetHitEvent(i); ++i)
    {
        const WeaponHitEvent hit = *e;
        // Mind the names: the event's reporter is passed as the victim argument, and the event's
        // victim as the last one, target. OnWeaponHit uses victim for strips and roadblocks that
        // missed, and target for EMPs that missed.
        OnWeaponHit(hit.type, int32_t(hit.reporter), int32_t(hit.owner), hit.success != 0, int32_t(hit.level),
                    int32_t(hit.victim));
    }
    for (int32_t i = 0; const WeaponExpiryEvent* e = weapons->GetExpiryEvent(i); ++i)
    {
        const WeaponExpiryEvent expired = *e;
        OnWeaponExpired(expired.type, int32_t(expired.owner), int32_t(expired.target));
    }
}

// Shows the first weapon hint once for each Init. SpeechStep arms it when the local racer is first
// heavily damaged. It then waits, frame by frame, until the local car is usable and no main
// feedback sequence is running.
void WeaponEventHandler::StepHint()
{
    if (hintArmed != 1 || hintShown != 0 || module == nullptr)
        return;
    const int32_t local = module->competitors.localIndex;
    if (RoleWorld::IsCarDisabled(CarOf(local)) || FeedbackSequences::IsMainRunning(module))
        return;
    // Marked as shown before the message is pushed, so the hint is not tried again for an
    // eliminated competitor either.
    hintShown = 1;
    // A full queue loses the hint.
    if (!IsEliminated(Self()))
        PushMessage("Hud", kFirstWeaponHint);
}

// Speaks on changes, not on states. Each condition has a field holding its value from the last
// frame, and the event is spoken only when the condition turns true, so a car that stays damaged
// speaks once and is ready again after the damage clears.
void WeaponEventHandler::SpeechStep()
{
    if (module == nullptr)
        return;
    const Competitor* self = module->competitors.GetActive(Self());
    if (self == nullptr)
        return;
    const int32_t car = self->car;
    // Index into the speech pairs: 0 for the local player's event, 1 for the event about somebody
    // else.
    const uint32_t side = IsLocal() ? 0 : 1;
    const bool cop = IsCop(Self());
    // 1. Heavy damage.
    const bool damaged = WeaponEventWorld::GetHeavyDamage(car) > 0.0f;
    if (damaged && damagedSpoken == 0)
    {
        if (cop)
            Speak(kCopDamagedSpeech[side], Self(), -1);
        else if (side == 1)
        {
            // A racer who is not the local player gets both events of the pair, while the other
            // conditions pick one by side.
            Speak(kRacerDamagedOtherSpeech[0], Self(), -1);
            Speak(kRacerDamagedOtherSpeech[1], Self(), -1);
        }
        else
        {
            Speak(kRacerDamagedLocalSpeech, Self(), -1);
            hintArmed = 1;
        }
    }
    damagedSpoken = damaged ? 1 : 0;
    // 2. Out of action.
    const bool active = car != -1 && PursuitWorld::ReadCar(car).active != 0;
    const BustingManager* busting = module->modes.bustingManager;
    // A crash counts only for an active car, but a hard stop in progress counts by itself. The two
    // share one flag, so a crash that passes straight into a hard stop is spoken once.
    const bool out = (active && RoleWorld::IsCarCrashed(car)) ||
                     (busting != nullptr && busting->IsHardStopInProgress(Self()));
    if (out && outOfActionSpoken == 0)
        Speak(cop ? kCopOutSpeech[side] : kRacerOutSpeech[side], Self(), -1);
    outOfActionSpoken = out ? 1 : 0;
    // 3. The race car's flag B going off, for racers, in the environment that wants it.
    const bool flagOff = !WeaponEventWorld::GetCarFlagB(car);
    if (flagOff && flagBSpoken == 0 && !cop && WeaponEventWorld::IsSpeechEnvironmentSet())
        Speak(kRacerFlagBSpeech[side], Self(), -1);
    // Kept up to date even when nothing was spoken. If the flag went off before the environment
    // asked for this speech, the event stays silent until the flag has come on and gone off again.
    flagBSpoken = flagOff ? 1 : 0;
    // 4. A new hitter within the last second.
    const int32_t hitter = module->drivingFacts.GetRecentCollider(Self(), kRecentHitSeconds);
    // Repeated contact with the same car is silent until another hitter takes its place or the
    // recent time runs out, which gives -1.
    if (hitter != -1 && hitter != lastHitter)
    {
        const int32_t local = module->competitors.localIndex;
        const bool otherSide = module->competitors.GetActive(hitter) != nullptr && IsCop(hitter) != cop;
        // Exactly one of the two must be the local player. With local index 2, a hit on 2 by 5 or
        // on 5 by 2 is spoken, and a hit on 4 by 5 is not.
        if (otherSide && ((Self() == local) != (hitter == local)))
            Speak(cop ? kCopHitSpeech + (side == 1 ? kCopHitOtherStep : 0)
                      : kRacerHitSpeech + (side == 1 ? kRacerHitOtherStep : 0),
                  Self(), hitter);
    }
    // Stored even when the hit was not spoken, so a hitter from the same side does not come up
    // again each frame.
    lastHitter = hitter;
    // 5. Road changes, for racers.
    const int32_t road = self->road;
    // Off the road, a negative index, lastRoad is kept, so coming back to the same road says
    // nothing.
    if (cop || road < 0 || road == lastRoad)
        return;
    const auto isShortcut = [this](int32_t r)
    {
        const RoadRecord* record = r >= 0 ? module->roads.GetRoad(r) : nullptr;
        return record != nullptr && (record->flags & RoadNetworkRoad::kShortcut) != 0;
    };
    // Fetched again because self is const and announcedRoad has to be written. The same lookup
    // succeeded at the top of this method, so the result is not tested.
    Competitor* record = module->competitors.GetActive(Self());
    // A shortcut is spoken whenever it is entered. An ordinary road is spoken only after another
    // ordinary road. Going from road 4 to 7 speaks a new road, from 7 to shortcut 9 speaks the
    // shortcut, and from 9 back to 7 is silent and leaves announcedRoad at 9.
    if (isShortcut(road))
    {
        Speak(kShortcutSpeech[side], Self(), Self());
        record->announcedRoad = road;
    }
    else if (lastRoad >= 0 && !isShortcut(lastRoad))
    {
        record->announcedRoad = road;
        Speak(kNewRoadSpeech[side], Self(), Self());
        // The racer in first place gets a second event, which has no speaker and names the racer
        // only as the other party.
        if (RoleWorld::GetFinishPosition(Self()) == 1)
            Speak(kLeaderNewRoadSpeech, -1, Self());
    }
    lastRoad = road;
}

// ---- Firing ------------------------------------------------------------------------------------

int32_t WeaponEventHandler::ChooseHelicopterTarget() const
{
    const CompetitorsManager& competitors = module->competitors;
    if (competitors.IsAI(Self()))
        return competitors.localIndex;
    if (!IsCop(Self()))
        return module->drivingFacts.closestCop;
    for (int32_t c = 0; c < PursuitManager::kSlots; ++c)
        if (competitors.IsRemote(c) && !IsCop(c) && module->challenges.IsCompetitorParticipating(c) &&
            RoleWorld::GetFinishPosition(c) == 1)
            return c;
    return module->drivingFacts.closestRacer;
}

// Tries up to three choices in turn: the best placed racer if the options ask for race positions,
// then the nearest target of this competitor's pursuit, and last this competitor itself. The
// result is thus a usable index even with no racer about.
int32_t WeaponEventHandler::ChooseRoadblockTarget() const
{
    const PursuitManager* pursuit = module->modes.pursuitManager;
    if (pursuit != nullptr && pursuit->options.useRacePositionForRoadblocks != 0)
    {
        int32_t best = -1;
        // Starts as the upper bound, so only positions below kNoRacePosition can win. With
        // positions 3, 1 and 2 the racer at 1 is chosen.
        int32_t bestPosition = kNoRacePosition;
        for (int32_t c = 0; c < PursuitManager::kSlots; ++c)
        {
            const int32_t car = CarOf(c);
            if (IsCop(c) || car == -1 || PursuitWorld::ReadCar(car).active == 0 ||
                !module->challenges.IsCompetitorParticipating(c))
                continue;
            const int32_t position = RoleWorld::GetFinishPosition(c);
            // Ties keep the lower index.
            if (position >= 0 && position < bestPosition)
                best = c, bestPosition = position;
        }
        if (best != -1)
            return best;
    }
    const PursuitRecord* record = pursuit != nullptr ? pursuit->GetPursuitState(Self()) : nullptr;
    int32_t nearest = -1;
    float nearestDistance = 0.0f;
    // The list is fixed in size, so the count is checked against its capacity as well. A missing
    // record skips the loop.
    for (uint32_t i = 0; record != nullptr && i < record->targetCount && i < PursuitRecord::kListCapacity; ++i)
    {
        const int32_t target = int32_t(record->targets[i]);
        const float d = module->drivingFacts.GetCompetitorDistance(Self(), target).x;
        // A negative distance means none is known and the target is passed over, as it would
        // otherwise win as the nearest.
        if (d >= 0.0f && (nearest == -1 || d < nearestDistance))
            nearest = target, nearestDistance = d;
    }
    return nearest != -1 ? nearest : Self();
}

// Fires without asking whether the weapon is ready, jammed or blocked; WeaponInput and WeaponUse
// must check that first. Any type in range that gets this far is used up at the end, even if
// nothing could be placed.
void WeaponEventHandler::FireWeapon(uint32_t type)
{
    if (module == nullptr || !IsHandlerType(type))
        return;
    ManagerCallLog::Record("WeaponEvents", "FireWeapon", uint64_t(competitor) << 32 | type);
    const WeaponsManager* weapons = module->modes.weaponsManager;
    const int32_t level = weapons != nullptr ? weapons->GetWeaponLevel(Self(), type) : 0;
    switch (type)
    {
    case kRacerSpikeStrip:
    case kCopSpikeStrip:
        // Sets the count instead of adding to it, so a new shot replaces what is left of the last
        // burst. Level 2 drops two strips, any other level one.
        pendingDrops = level == 2 ? 2 : 1;
        break;
    case kHelicopter:
    {
        const int32_t car = CarOf(Self());
        if (car == -1)
            break;
        const PursuitWorld::CarFacts f = PursuitWorld::ReadCar(car);
        const KoMathVPU::Vector4& forward = f.transform.rows[2];
        // The search runs backwards from the car, so the forward axis is turned round for it, and
        // the direction found is turned round again for the helicopter's heading.
        const KoMathVPU::Vector4 back{-forward.x, -forward.y, -forward.z, 0.0f};
        RoleWorld::RoadPosition found;
        // No place behind the car: no helicopter, though the weapon is used all the same.
        if (!RoleWorld::GetPositionAlongRoute(f.transform.rows[3], back, kHelicopterBehind,
                                              RoleWorld::kPreferEventRoute | RoleWorld::kRequireFreeSurface, found))
            break;
        const KoMathVPU::Vector4 heading{-found.direction.x, -found.direction.y, -found.direction.z, 0.0f};
        RequestWeapon(type, &found.position, &heading, nullptr, ChooseHelicopterTarget());
        break;
    }
    case kCopEmp:
    case kRacerEmp:
    case kOverdrive:
    case kJammer:
        RequestWeapon(type);
        break;
    case kRoadBlock:
        // A roadblock is placed through the weapon event world and does not pass through
        // RequestWeapon, so no request is logged for it.
        WeaponEventWorld::PlaceRoadblock(Self(), ChooseRoadblockTarget(), kRoadblockRange);
        break;
    default:
        break;
    }
    // Comes last, after the level has been read and the weapon sent off.
    if (PlayerStatusManager* status = module->modes.playerStatusManager)
        status->ConsumeWeapon(Self(), type);
}

// ---- The queues' events --------------------------------------------------------------------------

void WeaponEventHandler::OnWeaponHit(uint32_t type, int32_t victim, int32_t owner, bool success, int32_t level,
                                     int32_t target)
{
    if (module == nullptr)
        return;
    // Only hits on somebody else are reported; running over one's own strip is not. A roadblock's
    // report names only the car that was caught.
    if (success && victim != owner)
    {
        if (type == kCopEmp || type == kRacerEmp)
            Report(kEmpHitReport, owner, victim);
        else if (type == kRacerSpikeStrip || type == kCopSpikeStrip)
            Report(kSpikeHitReport, owner, victim);
        else if (type == kRoadBlock)
            Report(kRoadblockHitReport, victim, -1);
        else if (type == kHelicopterSpikeStrip)
            Report(kHelicopterSpikeHitReport, owner, victim);
    }
    const bool cop = IsCop(Self());
    if (success)
    {
        // A hit by one's own weapon takes effect like any other, but the bounty test below leaves
        // it out.
        if (victim == Self())
            OnHitByWeapon(type, owner, level);
        if (owner == Self() && victim != Self())
        {
            // The table depends on the owner's side: a cop is paid for four kinds of hit, a racer
            // for two. Any other type gives 0, which means no bounty.
            const uint32_t bounty = cop ? (type == kCopSpikeStrip         ? kCopSpikeBounty
                                           : type == kRoadBlock            ? kCopRoadblockBounty
                                           : type == kHelicopterSpikeStrip ? kCopHelicopterBounty
                                           : type == kCopEmp               ? kCopEmpBounty
                                                                           : 0)
                                        : (type == kRacerSpikeStrip ? kRacerSpikeBounty
                                           : type == kRacerEmp      ? kRacerEmpBounty
                                                                    : 0);
            if (bounty != 0)
                GrantBounty(bounty);
        }
        // Everything below this point deals with misses.
        return;
    }
    // EMPs are judged by whom they were aimed at. If a cop's EMP aimed at racer 3 misses, racer
    // 3's own handler grants the bounty, and which of two it is depends on whether that cop was
    // jammed.
    if (target == Self() && owner != Self())
    {
        if (cop && type == kRacerEmp)
            GrantBounty(kCopDodgedEmpBounty);
        else if (!cop && type == kCopEmp)
        {
            const PlayerStatusManager* status = module->modes.playerStatusManager;
            const bool jammed = status != nullptr && status->IsJammed(owner);
            GrantBounty(jammed ? kRacerDodgedJammedEmpBounty : kRacerDodgedEmpBounty);
        }
    }
    // Strips and roadblocks are judged by the competitor who got past them, which arrives as
    // victim even though the weapon missed.
    if (victim == Self() && owner != Self())
    {
        if (cop && type == kRacerSpikeStrip)
            GrantBounty(kCopMissedBySpikeBounty);
        else if (!cop && type == kRoadBlock)
        {
            GrantBounty(kRacerMissedByRoadblockBounty);
            // The local racer's achievement for a roadblock that caught nobody.
            KoMathVPU::Vector4 at{};
            // Filled in by the search along with the place; only whether a roadblock was found
            // matters here.
            int32_t roadblockOwner = -1;
            if (IsLocal() && !RoleWorld::FindLiveRoadblock(at, roadblockOwner))
                WeaponEventWorld::AwardAchievement(kRoadblockMissAchievement);
        }
        else if (!cop && type == kCopSpikeStrip)
            GrantBounty(kRacerMissedBySpikeBounty);
        else if (!cop && type == kHelicopterSpikeStrip)
            GrantBounty(kRacerMissedByHelicopterBounty);
    }
}

// Starts the effect of a hit on this competitor. Strips and jammers set a timer that their step
// counts down, and EMPs go to EmpHit. A second hit during an effect starts its time afresh rather
// than adding to it.
void WeaponEventHandler::OnHitByWeapon(uint32_t type, int32_t owner, int32_t level)
{
    if (module == nullptr)
        return;
    if (type == kRacerSpikeStrip || type == kCopSpikeStrip || type == kHelicopterSpikeStrip)
    {
        spikeTimer = kSpikeSeconds;
        if (IsLocal())
        {
            // The main sequence is cleared before the new one starts. The handle is kept because
            // StepSpike ends the effect as soon as that sequence stops running; 0 means there is
            // none to watch.
            FeedbackSequences::EmptyMain(module);
            spikeFeedback = uint32_t(FeedbackSequences::StartOnMain(
                module, type == kHelicopterSpikeStrip ? kHelicopterSpikeSequence : kSpikeSequence));
        }
    }
    else if (type == kCopEmp || type == kRacerEmp)
        EmpHit(owner, level);
    else if (type == kJammer)
    {
        // The jam lasts as long as a jammer of that level does. StepJammer may cut it short when
        // the attacker drops out.
        jammerTimer = RoleWorld::GetWeaponLifetime(kJammer, level);
        jammerAttacker = owner;
        ManagerCallLog::Record("WeaponEvents", "Jammed", uint64_t(competitor) << 32 | uint32_t(owner));
        if (IsLocal() && IsCop(owner))
            Speak(kJammedByCopSpeech, Self(), owner);
        // Here the attacker is the speaker: the local player comments on having jammed this cop,
        // and the cop's own handler triggers it.
        if (IsCop(Self()) && owner == module->competitors.localIndex)
            Speak(kJammingSpeech, owner, Self());
    }
}

// Nothing to do for launches and expiries in general; the local and the AI handler each have their
// own versions.
void WeaponEventHandler::OnWeaponLaunched(uint32_t, int32_t) {}
void WeaponEventHandler::OnWeaponExpired(uint32_t, int32_t, int32_t) {}

// ---- Effects -------------------------------------------------------------------------------------

void WeaponEventHandler::EmpHit(int32_t owner, int32_t level)
{
    // The clamped level indexes the tables of three: level 5 reads entry 2 and level -1 entry 0.
    // The raw level is what empLevel keeps.
    const int32_t l = level < 0 ? 0 : (level > 2 ? 2 : level);
    empLevel = level;
    empDuration = empTimer = kEmpSeconds[l];
    empAttacker = owner;
    empElapsed = 0.0f;
    const int32_t car = CarOf(Self());
    const bool localAttacker = module != nullptr && owner != -1 && owner == module->competitors.localIndex;
    // The feedback is delayed only offline, for the local player's own shot, and when the hit
    // leaves the damage below the wreck limit. In any other case it is issued at once.
    if (localAttacker && !IsOnline() && RoleWorld::GetCarDamage(car) + kEmpDamage[l] < kEmpWreckDamage)
    {
        // The feedback waits for the EMP step: the car may not hard-stop until then.
        if (car != -1)
            RaceCarCommands::SetHardStopAllowed(uint32_t(car), 0);
        // Leaves the hit waiting. StepEmp sees the cleared flag and issues the feedback later.
        empFeedbackStarted = 0;
        return;
    }
    IssueEmpFeedback();
}

// Carries out the visible part of an EMP hit, either straight from EmpHit or later from StepEmp.
void WeaponEventHandler::IssueEmpFeedback()
{
    // Set first, so that StepEmp does not issue the feedback again while the effect lasts.
    empFeedbackStarted = 1;
    const int32_t car = CarOf(Self());
    ManagerCallLog::Record("WeaponEvents", "EmpFeedback", uint64_t(competitor) << 32 | uint32_t(empLevel));
    // Takes back the ban that EmpHit put on the hard stop while the feedback was waiting.
    if (car != -1)
        RaceCarCommands::SetHardStopAllowed(uint32_t(car), 1);
    RoleWorld::PostTrackedHit(car, CarOf(empAttacker), uint32_t(empLevel < 0 ? 0 : empLevel));
    if (module == nullptr)
        return;
    // The CopEMP presentation's class sound: the local one when the local player fired it. A list
    // shorter than four has no such entry and plays nothing.
    const bool localAttacker = empAttacker != -1 && empAttacker == module->competitors.localIndex;
    // The cop EMP's definition supplies the sound for a racer's EMP as well.
    const WeaponPresentation p = Definition(kCopEmp).Presentation(localAttacker);
    const uint32_t sound = p.ClassSoundCount() > int32_t(kEmpClassSound) ? p.ClassSound(kEmpClassSound) : 0;
    if (sound == 0)
        return;
    UISoundRequestManager* sounds = GetUISoundRequestManager(module->uiManagers);
    if (sounds == nullptr)
        return;
    // The handle is dropped when this method returns, so the sound is left to play out by itself.
    int32_t handle = Weapon::kNoSound;
    sounds->RequestSound(handle, "Hud", Weapon::kSoundIdHigh | sound, 0, Weapon::kSoundPriority, 0,
                         KoMathVPU::Vector4{0, 0, 0, 0}, 1.0f, -1, 1);
}

void WeaponEventHandler::StepEmp(float dt)
{
    empTimer = empTimer > dt ? empTimer - dt : 0.0f;
    PlayerStatusManager* status = module != nullptr ? module->modes.playerStatusManager : nullptr;
    if (empTimer > 0.0f)
    {
        empElapsed += dt;
        // The waiting feedback goes out when the main sequence reaches its trigger, or after
        // kEmpFeedbackSeconds if that trigger does not come.
        if (empFeedbackStarted == 0 &&
            (FeedbackSequences::IsMainTriggerActive(module, StringCrc32(kEmpTrigger)) || empElapsed > kEmpFeedbackSeconds))
            IssueEmpFeedback();
        // The status shows the hit only once the feedback has gone out, so the victim does not
        // count as hit while it is still waiting.
        if (status != nullptr)
            status->SetHitByEMP(Self(), empFeedbackStarted != 0);
        return;
    }
    // Reached on every frame without an effect. Clearing the flag matters to AI drivers, who do
    // not fire while it is set.
    empFeedbackStarted = 0;
    if (status != nullptr)
        status->SetHitByEMP(Self(), false);
}

// Holds the brake on while the burst tyres last and puts the car right when the time is up. The
// clean-up runs once, because the next frame finds the timer at 0 and leaves at the top.
void WeaponEventHandler::StepSpike(float dt)
{
    if (!(spikeTimer > 0.0f) || module == nullptr)
        return;
    spikeTimer = spikeTimer > dt ? spikeTimer - dt : 0.0f;
    const int32_t self = Self();
    const int32_t car = CarOf(self);
    const PursuitWorld::CarFacts f = car != -1 ? PursuitWorld::ReadCar(car) : PursuitWorld::CarFacts{};
    const KoMathVPU::Vector4& v = f.velocity;
    // Compared with a squared limit, which saves the square root.
    const float speedSquared = v.x * v.x + v.y * v.y + v.z * v.z;
    const bool feedbackRuns = FeedbackSequences::IsMainHandleRunning(module, int32_t(spikeFeedback));
    // Two reasons to stop early: the feedback sequence has ended, which concerns only the local
    // player, or an AI car has all but come to rest. Setting the timer to 0 sends this same frame
    // into the clean-up below.
    if ((spikeFeedback != 0 && !feedbackRuns) ||
        (module->competitors.IsAI(self) && f.active != 0 && f.physical != 0 && speedSquared < kStillSpeedSquared))
        spikeTimer = 0.0f;
    if (spikeTimer > 0.0f)
    {
        // Set again on each frame of the effect, not just at its start.
        if (PlayerStatusManager* status = module->modes.playerStatusManager)
            status->SetMinBrake(self, 1.0f);
        if (f.active == 0)
            return;
        RaceCarCommands::SetVulnerableToWrecking(uint32_t(car), 1);
        KoMathVPU::Vector4 route{};
        // The local car is put back on the road only offline, while its sequence is ending or at
        // the reset trigger, and only when the car is almost still and the route's direction is
        // known.
        if (!IsLocal() || IsOnline() || !feedbackRuns ||
            !(FeedbackSequences::IsMainEnding(module) ||
              FeedbackSequences::IsMainTriggerActive(module, StringCrc32(kSpikeResetTrigger))) ||
            f.physical == 0 || !(speedSquared < kStillSpeedSquared) || !RoleWorld::GetCompetitorRouteDirection(self, route))
            return;
        const KoMathVPU::Vector4& forward = f.transform.rows[2];
        const float dot = forward.x * route.x + forward.y * route.y + forward.z * route.z;
        const float lengths = Length3(forward) * Length3(route);
        // A direction of length zero counts as facing along the route, which avoids the division
        // and leaves the car where it is.
        const float cosine = lengths > 0.0f ? dot / lengths : 1.0f;
        // A smaller cosine means a wider angle: a limit of 60 degrees, for instance, would reset
        // any car whose cosine is below 0.5. A negative dot product, more than 90 degrees off,
        // resets it whatever the limit.
        if (dot < 0.0f || cosine < std::cos(kRecoveryDegrees * 3.14159265358979f / 180.0f))
        {
            ResetAlongRoad(f.transform.rows[3], route, 0.0f, kRecoveryDistance, 0);
        }
        return;
    }
    // Just run out.
    if (f.active != 0)
    {
        // Ends what the effect did to the car: the tyres are whole again, and the car loses the
        // vulnerability set on each frame above.
        RaceCarCommands::ResetBurstTyres(uint32_t(car));
        RaceCarCommands::SetVulnerableToWrecking(uint32_t(car), 0);
        ManagerCallLog::Record("WeaponEvents", "SpikeOver", competitor);
    }
    if (IsLocal())
        RoleWorld::PostDrivenByAI(car, 0);
    // Forgets the finished sequence, so a later hit does not mistake it for its own.
    spikeFeedback = 0;
}

void WeaponEventHandler::StepJammer(float dt)
{
    jammerTimer = jammerTimer > dt ? jammerTimer - dt : 0.0f;
    PlayerStatusManager* status = module != nullptr ? module->modes.playerStatusManager : nullptr;
    if (jammerTimer > 0.0f)
    {
        // The jam ends at once when its attacker is out.
        const int32_t car = CarOf(jammerAttacker);
        const bool attackerActive = car != -1 && PursuitWorld::ReadCar(car).active != 0;
        if (!attackerActive || RoleWorld::IsCarCrashed(car) || RoleWorld::IsCarDisabled(car))
            jammerTimer = 0.0f;
    }
    if (jammerTimer > 0.0f)
    {
        // The local racer sees the jammer's first sequence while the jam lasts.
        if (IsLocal() && module != nullptr)
        {
            const uint32_t sequence = Definition(kJammer).Presentation(false).Sequence(0);
            // This runs every frame, so the sequence is started only if no weapon slot holds it
            // already. Otherwise each frame would take another slot.
            if (sequence != 0 && !FeedbackSequences::IsDefinitionInWeaponSlots(module, sequence))
                FeedbackSequences::StartOnFreeWeaponSlot(module, sequence);
        }
        if (status != nullptr)
            status->SetJammed(Self(), true);
        return;
    }
    if (status != nullptr)
        status->SetJammed(Self(), false);
    // Dropped together with the jam, so that no old attacker is looked up later.
    jammerAttacker = -1;
}

// ---- The local player's handler ------------------------------------------------------------------

void LocalWeaponEventHandler::Init(int32_t c, GameLogicModuleData* owner, PursuitRole* pursuitRole)
{
    WeaponEventHandler::Init(c, owner, pursuitRole);
    for (uint32_t t = 0; t < kTypes; ++t)
        ready[t] = blocked[t] = announced[t] = 0;
    pursuitMusic = damageAudio = 0;
}

void LocalWeaponEventHandler::Shutdown()
{
    EndAllPursuits();
    // Stops the music only if this handler started it.
    if (pursuitMusic != 0)
        WeaponEventWorld::StopMusic();
    pursuitMusic = 0;
    damageAudio = 0;
}

// Input comes first, so a strip fired in this frame can already be dropped by the common step.
// Music and damage audio come last and see the state that step has left.
void LocalWeaponEventHandler::Update()
{
    WeaponInput();
    CommonStep();
    StepPursuitMusic();
    StepDamageAudio();
}

void LocalWeaponEventHandler::EndAllPursuits()
{
    WeaponEventHandler::EndAllPursuits();
    PlayerStatusManager* s = module != nullptr ? module->modes.playerStatusManager : nullptr;
    // Also hides the cooldown display, which belongs to the pursuit that has just ended.
    if (s != nullptr)
        s->ShowPursuitCooldown(false, 0.0f, 0.0f);
}

void LocalWeaponEventHandler::Respawn(const PursuitOptions::Respawn& settings)
{
    WeaponEventHandler::Respawn(settings);
    const int32_t car = CarOf(Self());
    // The car is moved only if the options ask for a teleport after a bust; otherwise the base's
    // log entry is all that happens.
    if (settings.teleportAfterBust == 0 || car == -1 || module == nullptr)
        return;
    const PursuitWorld::CarFacts f = PursuitWorld::ReadCar(car);
    ResetAlongRoad(f.transform.rows[3], f.transform.rows[2], kRespawnSpeed, settings.distance,
                   kRespawnTrafficOption);
}

// Helicopters and roadblocks are limited to one on the scene at a time, whoever launched it. Other
// types are not blocked.
bool LocalWeaponEventHandler::IsBlocked(uint32_t type) const
{
    const PlayerStatusManager* status = module != nullptr ? module->modes.playerStatusManager : nullptr;
    return (type == kHelicopter || type == kRoadBlock) && status != nullptr && status->IsWeaponTypeOnScene(type);
}

// First turns a pressed button into a shot, then follows each type's readiness to announce weapons
// that have come back. An eliminated player gets neither.
void LocalWeaponEventHandler::WeaponInput()
{
    if (module == nullptr || IsEliminated(Self()))
        return;
    PlayerStatusManager* status = module->modes.playerStatusManager;
    if (status != nullptr && !status->IsWeaponCooldownActive())
    {
        int32_t button = -1;
        // The lowest pressed button wins, and at most one weapon is fired in a frame.
        for (uint32_t b = 0; b < WeaponEventWorld::kWeaponButtons && button == -1; ++b)
            if (WeaponEventWorld::GetWeaponButtonState(b) == WeaponEventWorld::kButtonPressed)
                button = int32_t(b);
        if (button != -1)
        {
            // The same button stands for different weapons on each side, so the table is chosen by
            // role.
            const uint32_t type = IsCop(Self()) ? MilestoneStatistics::kCopWeaponPlaces[button] : MilestoneStatistics::kRacerWeaponPlaces[button];
            const int32_t car = CarOf(Self());
            if (!RoleWorld::IsCarDisabled(car) && !RoleWorld::IsCarCrashed(car) && Recharge(Self(), type) >= 1.0f &&
                !IsBlocked(type) && !status->IsJammed(Self()))
            {
                FireWeapon(type);
                // Starts only after a real shot; a press that was refused does not delay the next
                // one. While it runs no button is read, whichever weapon it belongs to.
                status->SetWeaponCooldownTime(kFireCooldownSeconds);
            }
        }
    }
    for (uint32_t type = 1; type < kTypes; ++type)
    {
        const uint8_t nowReady = Recharge(Self(), type) >= 1.0f ? 1 : 0;
        const bool nowBlocked = IsBlocked(type);
        // A weapon that fills up for the first time only sets its announced mark. After a shot the
        // level falls and ready goes to 0, and the next time it fills the weapon is announced.
        if (nowReady != ready[type])
        {
            ready[type] = nowReady;
            // The block is recorded only when readiness changes. One that begins at another time
            // is not noted here, so its end brings no announcement.
            blocked[type] = nowBlocked ? 1 : 0;
            // The first readiness of a type is never announced.
            if (nowReady != 0 && !nowBlocked && announced[type] != 0)
                Announce(type);
            if (nowReady != 0 || nowBlocked)
                announced[type] = 1;
        }
        else if (blocked[type] != 0 && !nowBlocked)
        {
            // A type freed while it is still recharging is announced when it becomes ready.
            if (nowReady != 0)
                Announce(type);
            // Cleared whether or not the weapon was announced. One still recharging is left to the
            // branch above, which speaks when it fills up.
            blocked[type] = 0;
        }
    }
}

// The message and the speech do not depend on each other: the weapon is still spoken if the queue
// refuses the text.
void LocalWeaponEventHandler::Announce(uint32_t type)
{
    PushMessage("SecondaryQueue", HudMessage(type, WeaponHudMessage::kAvailable));
    SpeakWeapon(type, kBecomesAvailable, -1);
}

// Starts the music once for each pursuit and stops it when the pursuit ends or goes into cooldown.
// The pursuitMusic flag keeps both calls from being repeated each frame.
void LocalWeaponEventHandler::StepPursuitMusic()
{
    if (module == nullptr)
        return;
    const PursuitManager* pursuit = module->modes.pursuitManager;
    const PlayerStatusManager* status = module->modes.playerStatusManager;
    const bool inPursuit = pursuit != nullptr && pursuit->IsInPursuit(Self());
    const bool cooldown = status != nullptr && status->isInCooldown != 0;
    if (!inPursuit || cooldown)
    {
        if (pursuitMusic != 0)
            WeaponEventWorld::StopMusic();
        pursuitMusic = 0;
        return;
    }
    const bool newCop = module->modes.currentMode != nullptr && module->modes.currentMode->GetReporter().HasNewCop();
    // Waits for a new cop's arrival and any main sequence to be over. The pursuit is checked again
    // each frame, so the music starts late rather than not at all.
    if (pursuitMusic == 0 && !newCop && !FeedbackSequences::IsMainRunning(module))
    {
        WeaponEventWorld::PlayMusic(kPursuitMusic);
        pursuitMusic = 1;
    }
}

void LocalWeaponEventHandler::StepDamageAudio()
{
    const int32_t car = CarOf(Self());
    if (car == -1 || PursuitWorld::ReadCar(car).active == 0)
        return;
    // On when the damage reaches the set level or the car reports critical damage, so either one
    // is enough.
    const uint8_t state =
        RoleWorld::GetCarDamage(car) >= kDamageAudioLevel || WeaponEventWorld::IsCriticalDamage(car) ? 1 : 0;
    if (state == damageAudio)
        return;
    // Stored before the check whether the audio is enabled. If it is switched on later, nothing is
    // sent until the state changes again. An inactive car leaves the state as it was.
    damageAudio = state;
    if (WeaponEventWorld::IsDamageAudioEnabled())
        WeaponEventWorld::PostPlaySoundEvent(0, kDamageSound, state, kDamageSoundChannel);
}

void LocalWeaponEventHandler::OnWeaponHit(uint32_t type, int32_t victim, int32_t owner, bool success, int32_t level,
                                          int32_t target)
{
    // The base runs first, so effects and bounties are dealt with before any of the early returns
    // below, which only skip messages and speech.
    WeaponEventHandler::OnWeaponHit(type, victim, owner, success, level, target);
    if (module == nullptr)
        return;
    // Nothing is said about a weapon between two of one side.
    if (IsValid(owner) && IsValid(victim) && IsCop(owner) == IsCop(victim))
        return;
    // An index out of range becomes -1, which leaves the racer's tag out of the message.
    const int32_t racer = IsValid(victim) ? victim : -1;
    if (!success)
    {
        // The player's own miss gets a message and speech, while being missed by somebody else is
        // only spoken.
        if (owner == Self())
        {
            PushMessage("Hud", HudMessage(type, WeaponHudMessage::kMiss), owner, racer);
            SpeakWeapon(type, kPlayerMisses, victim);
        }
        else if (victim == Self())
            SpeakWeapon(type, kAIMisses, victim);
        return;
    }
    // Two equal valid indices share a side and have already left above, so this catches only
    // indices that are out of range.
    if (owner == victim)
        return;
    if (owner == Self())
    {
        PushMessage("Hud", HudMessage(type, WeaponHudMessage::kHit), owner, racer);
        SpeakWeapon(type, kPlayerHits, victim);
    }
    else if (victim == Self())
        SpeakWeapon(type, kAIHits, victim);
}

void LocalWeaponEventHandler::OnHitByWeapon(uint32_t type, int32_t owner, int32_t level)
{
    WeaponEventHandler::OnHitByWeapon(type, owner, level);
    // Passed on as a string id, so the message can name the weapon. A negative id would leave the
    // name out.
    const int32_t name = Definition(type).NameText();
    // A hit by somebody else goes to the main HUD queue. One's own strip has a separate message in
    // the secondary queue, and other weapons that hit their owner show nothing.
    if (owner != Self())
        PushMessage("Hud", HudMessage(type, WeaponHudMessage::kHitBy), owner, Self(), name);
    else if (type == kRacerSpikeStrip || type == kCopSpikeStrip)
        PushMessage("SecondaryQueue", kOwnSpikeMessage, owner, Self(), name);
}

void LocalWeaponEventHandler::OnWeaponLaunched(uint32_t type, int32_t owner)
{
    if (module == nullptr)
        return;
    if (owner == Self())
    {
        PushMessage("Hud", HudMessage(type, WeaponHudMessage::kUses), owner);
        SpeakWeapon(type, kPlayerUses, -1);
        // The event's record counts the local player's shots by the side's weapon slot.
        module->saveGameOnline.report.stats.WeaponFired(type);
        return;
    }
    // The owner's side is asked for next, so the index must belong to an active competitor.
    if (!IsValid(owner) || module->competitors.GetActive(owner) == nullptr)
        return;
    if (IsCop(owner) != IsCop(Self()))
    {
        PushMessage("Hud", HudMessage(type, WeaponHudMessage::kRivalUses), owner);
        SpeakWeapon(type, kAIUses, -1);
    }
    else if ((type == kHelicopter || type == kRoadBlock) && IsCop(Self()))
    {
        // The cops share the helicopter's and the roadblock's recharge.
        PushMessage("Hud", HudMessage(type, WeaponHudMessage::kUses), owner);
        SpeakWeapon(type, kPlayerUses, -1);
        // Another cop's launch empties this player's recharge for the type, so WeaponInput refuses
        // it until it has filled up again.
        if (PlayerStatusManager* status = module->modes.playerStatusManager)
            status->rechargeLevel[Self()][type] = 0.0f;
    }
}

void LocalWeaponEventHandler::OnWeaponExpired(uint32_t type, int32_t owner, int32_t target)
{
    // Only the owner is told that a weapon has expired, with the target's tag if there is a valid
    // one.
    if (owner == Self())
        PushMessage("Hud", HudMessage(type, WeaponHudMessage::kExpired), owner, IsValid(target) ? target : -1);
}

// ---- An AI driver's handler ----------------------------------------------------------------------

void AIWeaponEventHandler::Init(int32_t c, GameLogicModuleData* owner, PursuitRole* pursuitRole)
{
    WeaponEventHandler::Init(c, owner, pursuitRole);
    for (uint8_t& h : hitByLocalPlayer)
        h = 0;
}

// The weapon is chosen before the common step, so a strip fired now can drop in the same frame.
void AIWeaponEventHandler::Update()
{
    WeaponUse();
    CommonStep();
}

// Fires the weapon the AI driver asks for, if it can be used now.
void AIWeaponEventHandler::WeaponUse()
{
    const Competitor* self = module != nullptr ? module->competitors.GetActive(Self()) : nullptr;
    // Not initialised here: it may be read only after GetWeaponWish has returned true.
    uint8_t wished[WeaponEventWorld::kWishTypes];
    if (self == nullptr || !WeaponEventWorld::GetWeaponWish(self->aiDriver, wished))
        return;
    uint32_t type = 0;
    // The lowest wished type wins. If that one is still recharging nothing is fired in this frame,
    // even when a higher wished type is ready.
    for (uint32_t t = 1; t < kTypes && type == 0; ++t)
        if (wished[t] != 0)
            type = t;
    if (type == 0)
        return;
    const PlayerStatusManager* status = module->modes.playerStatusManager;
    // Does the checks that FireWeapon leaves out. An AI also holds its fire while an EMP's
    // feedback is in force.
    if (Recharge(Self(), type) >= 1.0f && empFeedbackStarted == 0 && !IsEliminated(Self()) &&
        !(status != nullptr && status->IsJammed(Self())))
        FireWeapon(type);
}

void AIWeaponEventHandler::OnWeaponHit(uint32_t type, int32_t victim, int32_t owner, bool success, int32_t level,
                                       int32_t target)
{
    WeaponEventHandler::OnWeaponHit(type, victim, owner, success, level, target);
    // Remembers, by type, that the local player's weapon has hit this driver. The mark stays until
    // the player's next launch of that type or its expiry.
    if (success && victim == Self() && module != nullptr && owner != -1 && owner == module->competitors.localIndex &&
        IsHandlerType(type))
        hitByLocalPlayer[type] = 1;
}

void AIWeaponEventHandler::OnWeaponLaunched(uint32_t type, int32_t owner)
{
    if (module == nullptr || !IsHandlerType(type))
        return;
    // An AI cop loses its recharge for the shared types at any launch, whoever the owner is. The
    // local handler does this only for a launch by another cop.
    if ((type == kHelicopter || type == kRoadBlock) && IsCop(Self()))
        if (PlayerStatusManager* status = module->modes.playerStatusManager)
            status->rechargeLevel[Self()][type] = 0.0f;
    // A new shot starts with no hit recorded. Launches are read before hits, so a hit from the
    // same frame is not wiped by this.
    if (owner != -1 && owner == module->competitors.localIndex)
        hitByLocalPlayer[type] = 0;
}

void AIWeaponEventHandler::OnWeaponExpired(uint32_t type, int32_t owner, int32_t)
{
    // Expiries are read after hits, so this also clears a hit recorded in the same frame.
    if (module != nullptr && IsHandlerType(type) && owner != -1 && owner == module->competitors.localIndex)
        hitByLocalPlayer[type] = 0;
}
