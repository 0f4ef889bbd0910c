/*
 * Builds, steps and tears down the pair that PursuitManager keeps for a competitor slot, a pursuit
 * role and a weapon-event handler, and supplies the services the roles' rules are written with.
 * Refresh drops a pair of the wrong side, builds a missing one and hands over to UpdateRoles,
 * which steps the role and then the handler. Pursuit events reach a role just while both halves
 * are in their slots, so the order of creation and teardown decides which events are heard. The
 * services find the other managers through the module pointer stored by Init, so Init has to come
 * before any use of them.
 */
#include "gamelogic/pursuit/pursuit_roles.h"

#include <cmath>
#include <cstring>
#include <new>

#include "app/modules/manager_call_log.h"
#include "core/text/crc.h"
#include "core/time/game_clock.h"
#include "gamelogic/game_logic_messages.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/game_logic_module_ui.h"
#include "gamelogic/module_commands.h"
#include "gamelogic/pursuit/cop_role.h"
#include "gamelogic/pursuit/pursuit_world.h"
#include "gamelogic/pursuit/racer_role.h"
#include "gamelogic/pursuit/role_world.h"
#include "network/network_module.h"
#include "ui/managers/localised_text_formatter.h"
#include "ui/managers/ui_message_manager.h"
#include "resource/vastrel_definition.h"

namespace pursuit_roles_detail
{
constexpr uint32_t kObjectAlignment = 16;

// Guards the indexing of the manager's roles and weaponHandlers arrays, so it has to come before
// any lookup by c, which may be -1 or otherwise out of range.
bool IsRoleSlot(int32_t c)
{
    return c >= 0 && c < PursuitManager::kSlots;
}

// Looks the field up by hash and copies its raw bytes into a T. A missing record, field or data
// block gives a zero value, so callers can't tell an absent field from one tuned to 0.
template <class T> T ReadTuningField(const VastrelInstance* record, uint32_t hash)
{
    T value{};
    const VastrelFieldRecord* field = record != nullptr ? record->FindField(hash) : nullptr;
    // A field narrower than T is refused, since the copy would run into its neighbour: a 2-byte
    // field read as float gives 0. A wider one passes and its first sizeof(T) bytes are used.
    if (field == nullptr || !record->data || field->elementSize < sizeof(T))
        return value;
    // memcpy works at any offset, where a cast pointer would need the field aligned for T.
    std::memcpy(&value, record->data.Get() + field->offset, sizeof value);
    return value;
}

// One object of the class from the module's heap, built in place; null when the heap has no room.
template <class T> T* BuildObject(GameLogicModuleData* module)
{
    MemoryHeap* heap = module != nullptr ? module->objectHeap : nullptr;
    void* memory = heap != nullptr ? heap->Allocate(uint32_t(sizeof(T)), kObjectAlignment) : nullptr;
    // The parentheses in T() matter together with the default member values: the heap's memory is
    // raw, and construction is what gives the fields a defined start.
    return memory != nullptr ? new (memory) T() : nullptr;
}

// Roles and handlers hold nothing that needs destroying: the memory goes back as it is.
void ReleaseObject(GameLogicModuleData* module, void* object)
{
    // No destructor runs here, so a role or handler that gains an owning member must let go of it
    // in Shutdown. A null object is accepted, which the failed-build path in Refresh relies on.
    if (object != nullptr && module != nullptr && module->objectHeap != nullptr)
        module->objectHeap->Free(object);
}

PursuitRole* BuildRole(GameLogicModuleData* module, bool cop, bool local)
{
    // The cast gives the conditional a common type: the local and AI classes are different pointer
    // types, and the second arm converts to the base once the first one has.
    if (cop)
        return local ? static_cast<PursuitRole*>(BuildObject<LocalCopRole>(module)) : BuildObject<AICopRole>(module);
    return local ? static_cast<PursuitRole*>(BuildObject<LocalRacerRole>(module)) : BuildObject<AIRacerRole>(module);
}

WeaponEventHandler* BuildHandler(GameLogicModuleData* module, bool local)
{
    return local ? static_cast<WeaponEventHandler*>(BuildObject<LocalWeaponEventHandler>(module))
                 : BuildObject<AIWeaponEventHandler>(module);
}

const NetworkModuleState* RoleNetwork()
{
    return static_cast<const NetworkModuleState*>(GetModuleDirectory().GetInboxSlot(InboxSlot::NetworkHandle));
}
} // namespace pursuit_roles_detail
using namespace pursuit_roles_detail;

namespace RoleTimers
{
int64_t FromSeconds(float seconds)
{
    MicrosecondTimer t;
    t.SetFromSeconds(seconds);
    return t.count;
}

// Subtracts before testing, so the frame that crosses zero already reports true: 16000 left and a
// frame of 16667 gives -667. The timer isn't reset or clamped, so further calls go on returning
// true until the caller reloads it.
bool CountDown(int64_t& timer)
{
    timer -= PursuitWorld::FrameMicroseconds();
    return timer <= 0;
}

double ToSeconds(int64_t us)
{
    return double(us) / 1000000.0;
}
} // namespace RoleTimers

// Without a manager or a parameter record the result keeps its defaults, all zero, so rules built
// on it see zero ranges and times.
PursuitTuning PursuitTuning::Read(const PursuitManager* pursuit)
{
    PursuitTuning t;
    const VastrelInstance* record = pursuit != nullptr ? pursuit->GetRuleParameters() : nullptr;
    if (record == nullptr)
        return t;
    // The template type must match the stored type, because the bytes are copied and not
    // converted; reading this integer as a float would give a meaningless number.
    t.pursuitRadius = ReadTuningField<int32_t>(record, kPursuitRadius);
    t.spottingTime = ReadTuningField<float>(record, kSpottingTime);
    t.spottingRange = ReadTuningField<float>(record, kSpottingRange);
    t.reacquireRange = ReadTuningField<float>(record, kReacquireRange);
    t.reacquireTime = ReadTuningField<float>(record, kReacquireTime);
    t.escapeTime = ReadTuningField<float>(record, kEscapeTime);
    t.bustSpeed = ReadTuningField<float>(record, kBustSpeed);
    t.contactCountdown = ReadTuningField<float>(record, kContactCountdown);
    t.bustRadius = ReadTuningField<float>(record, kBustRadius);
    return t;
}

// ---- The role's services ---------------------------------------------------------------------

void PursuitRole::Init(int32_t c, GameLogicModuleData* owner, WeaponEventHandler* eventHandler)
{
    // Stored unsigned, which suits the log packing below; Self() turns it back into the signed
    // index that the managers take.
    competitor = uint32_t(c);
    module = owner;
    handler = eventHandler;
}

CompetitorsManager* PursuitRole::Competitors() const
{
    // The competitors are a member of the module itself, so this is non-null whenever the module
    // is. The managers under modes are pointers and can be null on their own, hence the second
    // check in their callers.
    return module != nullptr ? &module->competitors : nullptr;
}

PursuitManager* PursuitRole::Pursuit() const
{
    return module != nullptr ? module->modes.pursuitManager : nullptr;
}

PlayerStatusManager* PursuitRole::Status() const
{
    return module != nullptr ? module->modes.playerStatusManager : nullptr;
}

BustingManager* PursuitRole::Busting() const
{
    return module != nullptr ? module->modes.bustingManager : nullptr;
}

DrivingFactsManager* PursuitRole::Facts() const
{
    return module != nullptr ? &module->drivingFacts : nullptr;
}

RoleHost* PursuitRole::Host() const
{
    PursuitManager* p = Pursuit();
    return p != nullptr ? &p->roleHost : nullptr;
}

const Competitor* PursuitRole::Active(int32_t c) const
{
    return module != nullptr ? module->competitors.GetActive(c) : nullptr;
}

// Gives -1 both for a competitor that isn't active and for one without a car, so a single test
// covers both cases for callers.
int32_t PursuitRole::CarOf(int32_t c) const
{
    const Competitor* record = Active(c);
    return record != nullptr ? record->car : -1;
}

int32_t PursuitRole::LocalIndex() const
{
    return module != nullptr ? module->competitors.localIndex : -1;
}

bool PursuitRole::IsOnline() const
{
    const NetworkModuleState* n = RoleNetwork();
    return n != nullptr && n->IsInOnlineGame();
}

bool PursuitRole::IsBustSequenceInProgress(int32_t c) const
{
    const BustingManager* b = Busting();
    return b != nullptr && b->IsBustSequenceInProgress(c);
}

bool PursuitRole::IsHardStopInProgress(int32_t c) const
{
    const BustingManager* b = Busting();
    return b != nullptr && b->IsHardStopInProgress(c);
}

bool PursuitRole::IsCarActive(int32_t c) const
{
    const int32_t car = CarOf(c);
    return car != -1 && PursuitWorld::ReadCar(car).active != 0;
}

bool PursuitRole::IsCarLoaded(int32_t c) const
{
    const int32_t car = CarOf(c);
    return car != -1 && PursuitWorld::ReadCar(car).loaded != 0;
}

bool PursuitRole::IsCarCrashed(int32_t c) const
{
    return RoleWorld::IsCarCrashed(CarOf(c));
}

bool PursuitRole::IsCarPhysical(int32_t c) const
{
    const int32_t car = CarOf(c);
    return car != -1 && PursuitWorld::ReadCar(car).physical != 0;
}

float PursuitRole::GetCarSpeed(int32_t c) const
{
    const int32_t car = CarOf(c);
    if (car == -1)
        return 0.0f;
    const PursuitWorld::CarFacts f = PursuitWorld::ReadCar(car);
    const KoMathVPU::Vector4& v = f.velocity;
    const KoMathVPU::Vector4& forward = f.transform.rows[2];
    // The full length of the velocity, sideways and vertical motion included, turned into miles
    // per hour: 44.704 metres per second gives 100.
    const float mph = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z) / kMilesPerHour;
    // The dot product with the car's forward row supplies the sign alone. A car rolling back at 10
    // gives -10, and one sliding exactly sideways counts as positive.
    return v.x * forward.x + v.y * forward.y + v.z * forward.z < 0.0f ? -mph : mph;
}

KoMathVPU::Vector4 PursuitRole::GetCarPosition(int32_t c) const
{
    const int32_t car = CarOf(c);
    // A competitor without a car gets the zero vector, which looks like a real position at the
    // origin, so check for a car first where that matters.
    return car != -1 ? PursuitWorld::ReadCar(car).transform.rows[3] : KoMathVPU::Vector4{};
}

// Test for a negative result before comparing with a range, since -1 would pass any "closer than"
// check.
float PursuitRole::Distance(int32_t a, int32_t b) const
{
    const DrivingFactsManager* f = Facts();
    return f != nullptr ? f->GetCompetitorDistance(a, b).x : -1.0f;
}

const PursuitRecord* PursuitRole::OwnRecord() const
{
    const PursuitManager* p = Pursuit();
    return p != nullptr ? p->GetPursuitState(Self()) : nullptr;
}

void PursuitRole::GrantBounty(uint32_t reason, int32_t amount) const
{
    // Competitor in the upper 32 bits, reason in the lower: competitor 3 with reason 0x10 logs
    // 0x300000010.
    ManagerCallLog::Record("Roles", "Bounty", uint64_t(competitor) << 32 | reason);
    if (module != nullptr)
        module->scoring.RegisterBountyScore(Self(), reason, amount);
}

void PursuitRole::PlaySpeech(uint32_t event, int32_t speaker, int32_t other) const
{
    // The masks keep a negative index from sign-extending over the other parts: event 0x12,
    // speaker 1 and other -1 pack to 0x1201FF.
    ManagerCallLog::Record("Roles", "Speech", uint64_t(event) << 16 | uint32_t(speaker & 0xFF) << 8 | (other & 0xFF));
    if (module != nullptr)
        module->speechEvents.PlaySpeech(event, speaker, other, 0);
}

// Asks the queue afterwards whether it holds the message, so a returned handle stands for one that
// was really accepted. Keep it for RemoveMessage.
int32_t PursuitRole::PushMessage(const char* queueName, uint32_t definition, const char* parameter, double value) const
{
    if (module == nullptr)
        return kNoHandle;
    UIMessageManager* messages = GetUIMessageManager(module->uiManagers);
    UIMessageQueue* queue = messages != nullptr ? messages->FindQueue(queueName) : nullptr;
    if (queue == nullptr)
        return kNoHandle;
    NumberMessageParameter number;
    UIMessageParameter* const parameters[1] = {&number};
    if (parameter != nullptr)
        number.Set(parameter, float(value), 0);
    int32_t handle = kNoHandle;
    // With no parameter name the count is 0, so the number left unset above isn't offered to the
    // message.
    queue->PushMessage(handle, definition, "Pursuit", parameters, parameter != nullptr ? 1 : 0, nullptr);
    if (!queue->ContainsMessage(handle))
        return kNoHandle;
    ManagerCallLog::Record("Roles", "Message", uint64_t(competitor) << 32 | definition);
    return handle;
}

void PursuitRole::RemoveMessage(const char* queueName, int32_t& handle) const
{
    if (module != nullptr && handle != kNoHandle)
    {
        UIMessageManager* messages = GetUIMessageManager(module->uiManagers);
        if (UIMessageQueue* queue = messages != nullptr ? messages->FindQueue(queueName) : nullptr)
            queue->RemoveMessage(handle);
    }
    // Cleared even when the queue wasn't found, so a second call with the same variable does
    // nothing.
    handle = kNoHandle;
}

void PursuitRole::SendBustRequest(int32_t to) const
{
    const Competitor* record = Active(to);
    // The mask has eight bits, one for each player, so the index must be 0 to 7: player 3 gives
    // 0x08, while 8 would be cut off to an empty mask.
    if (record == nullptr || record->player < 0 || record->player >= 8)
        return;
    VictimRequestingBustMessage m;
    m.recipientMask = uint8_t(1u << record->player);
    m.entity = uint32_t(record->player);
    SendGameLogicMessage(m);
}

void PursuitRole::PushDriveRequest(uint32_t kind, int32_t target) const
{
    const Competitor* self = Active(Self());
    // Competitors without an AI driver drop the request here, so shared rules can call this for a
    // local player too.
    if (self == nullptr || self->aiDriver < 0)
        return;
    AIDriveRequest request = DefaultAIDriveRequest();
    request.index = target;
    ManagerCallLog::Record("Roles", "DriveRequest", uint64_t(competitor) << 32 | kind);
    AICommands::PushDriveRequest(&request, uint32_t(self->aiDriver), kind);
}

void PursuitRole::GrantEventBounty(const uint32_t (&reasons)[5]) const
{
    const int32_t car = CarOf(Self());
    if (car == -1 || !IsCarPhysical(Self()))
        return;
    const int32_t kind = RoleWorld::GetCurrentEventKind(car);
    // Kinds count from 1 and the array from 0, so kind 3 grants reasons[2]. Any other kind grants
    // nothing.
    if (kind >= 1 && kind <= 5)
        GrantBounty(reasons[kind - 1]);
}

// ---- The pursuit manager's side --------------------------------------------------------------

namespace PursuitRoles
{
void Destroy(PursuitManager& manager, int32_t c)
{
    if (!IsRoleSlot(c))
        return;
    GameLogicModuleData* module = manager.module;
    // The handler goes first: its Shutdown ends c's pursuits, which both roles still hear.
    if (WeaponEventHandler* h = manager.weaponHandlers[c])
    {
        // The slot is still filled during Shutdown on purpose: OnPursuitEnded skips a competitor
        // whose handler slot is null, so clearing it first would lose the events for c's own role.
        h->Shutdown();
        manager.weaponHandlers[c] = nullptr;
        ReleaseObject(module, h);
    }
    if (PursuitRole* r = manager.roles[c])
    {
        r->Shutdown();
        // Cleared before the memory goes back, so the slot doesn't point at freed memory. A
        // repeated Destroy then finds null and does nothing.
        manager.roles[c] = nullptr;
        ReleaseObject(module, r);
    }
}

// Steps nothing while the rules are off or the clock stands still, so role timers hold their value
// through a pause.
void UpdateRoles(PursuitManager& manager, int32_t c)
{
    if (!IsRoleSlot(c) || !manager.ArePursuitRulesEnabled() || !PursuitWorld::IsClockRunning())
        return;
    PursuitRole* r = manager.roles[c];
    WeaponEventHandler* h = manager.weaponHandlers[c];
    if (r == nullptr || h == nullptr)
        return;
    r->Update();
    // The role's step may have ended in the competitor's removal; only a pair still there goes on.
    if (manager.weaponHandlers[c] == h)
        h->Update();
}

void Refresh(PursuitManager& manager, int32_t c)
{
    GameLogicModuleData* module = manager.module;
    if (!IsRoleSlot(c) || module == nullptr)
        return;
    const CompetitorsManager& competitors = module->competitors;
    const Competitor* record = competitors.Get(c);
    if ((record == nullptr || record->car == -1) && !manager.ArePursuitRulesEnabled())
    {
        Destroy(manager, c);
        return;
    }
    const bool cop = competitors.IsCop(c);
    // A racer role on a competitor that is now a cop compares false with true and is destroyed;
    // the empty slot then leads into the build below in the same call.
    if (manager.roles[c] != nullptr && (manager.roles[c]->IsCopRole() == 1) != cop)
        Destroy(manager, c);
    if (manager.roles[c] == nullptr)
    {
        const bool local = competitors.GetType(c) == kCompetitorLocalPlayer;
        PursuitRole* role = BuildRole(module, cop, local);
        // Tried just when the role was built, so a failure leaves at most the role to give back.
        // Its Shutdown isn't called, because Init hasn't run yet.
        WeaponEventHandler* handler = role != nullptr ? BuildHandler(module, local) : nullptr;
        if (role == nullptr || handler == nullptr)
        {
            // A competitor never keeps half a pair; a later refresh tries again.
            ReleaseObject(module, role);
            return;
        }
        // Both slots are filled before either Init, so a pursuit event raised during Init would
        // find a complete pair.
        manager.roles[c] = role;
        manager.weaponHandlers[c] = handler;
        // The role gets a handler that hasn't had its own Init yet, so the role's Init may store
        // the pointer but shouldn't count on the handler's state.
        role->Init(c, module, handler);
        handler->Init(c, module, role);
    }
    UpdateRoles(manager, c);
}

void OnPursuitStarted(PursuitManager& manager, int32_t c, int32_t other)
{
    // Both halves are required although just the role is called, so events that arrive while a
    // pair is half torn down are dropped.
    if (IsRoleSlot(c) && manager.roles[c] != nullptr && manager.weaponHandlers[c] != nullptr)
        manager.roles[c]->OnPursuitStarted(other);
}

void OnPursuitEnded(PursuitManager& manager, int32_t c, int32_t other, int32_t reason)
{
    if (IsRoleSlot(c) && manager.roles[c] != nullptr && manager.weaponHandlers[c] != nullptr)
        manager.roles[c]->OnPursuitEnded(other, reason);
}

void OnCooldownCancelled(PursuitManager& manager, int32_t c, int32_t other)
{
    if (IsRoleSlot(c) && manager.roles[c] != nullptr && manager.weaponHandlers[c] != nullptr)
        manager.roles[c]->OnCooldownCancelled(other);
}

bool IsCopWrecked(const PursuitManager& manager, int32_t cop)
{
    if (!IsRoleSlot(cop) || manager.roles[cop] == nullptr || manager.roles[cop]->IsCopRole() != 1)
        return false;
    // The cast is valid because IsCopRole was tested first; a racer role has no takenDown at this
    // type.
    return static_cast<const CopRole*>(manager.roles[cop])->takenDown != 0;
}

bool HasCopEverBustedRacer(const PursuitManager& manager, int32_t cop, int32_t racer)
{
    // The type test is what allows the cast below: BuildRole makes a LocalCopRole for a local
    // player, and an AI cop's role has no such list.
    if (!IsRoleSlot(cop) || !IsRoleSlot(racer) || manager.module == nullptr || manager.roles[cop] == nullptr ||
        manager.roles[cop]->IsCopRole() != 1 || manager.module->competitors.GetType(cop) != kCompetitorLocalPlayer)
        return false;
    // Only the local cop keeps the list.
    return static_cast<const LocalCopRole*>(manager.roles[cop])->bustedRacers[racer] != 0;
}

// The racer's counterpart of the query above, with the arguments in the other order: the role is
// looked up by racer and the cop indexes its list. An AI racer answers false.
bool HasRacerEverEscapedCop(const PursuitManager& manager, int32_t racer, int32_t cop)
{
    if (!IsRoleSlot(racer) || !IsRoleSlot(cop) || manager.module == nullptr || manager.roles[racer] == nullptr ||
        manager.roles[racer]->IsCopRole() != 0 ||
        manager.module->competitors.GetType(racer) != kCompetitorLocalPlayer)
        return false;
    return static_cast<const LocalRacerRole*>(manager.roles[racer])->notBustedBy[cop] != 0;
}
} // namespace PursuitRoles
