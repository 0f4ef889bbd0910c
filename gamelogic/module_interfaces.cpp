/*
 * Answers gameplay queries about players, race cars, vehicle physics, AI, system state, traffic,
 * triggers, peripherals and the camera by looking up the owning module at the moment of the call.
 * No module pointer is kept between calls, so a missing module yields a fallback value chosen by
 * that query instead of a dereference. The file-local helpers do the lookups, and the interface
 * functions add range checks and pick the fallback. Some queries chain: a local player leads to a
 * competitor index, which leads to an AI record or a race car. The two containers at the end are
 * separate from this and keep small fixed-capacity tables.
 */
#include "gamelogic/module_interfaces.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "ai/ai_module.h"
#include "app/modules/module_directory.h"
#include "camera/camera_entity_module.h"
#include "player/peripherals/peripherals_module.h"
#include "player/player_module.h"
#include "player/system_module.h"
#include "racecar/race_car_module.h"
#include "traffic/traffic_module.h"
#include "vehicle/physics_object_classes.h"
#include "vehicle/vehicle_world_module.h"
#include "world/trigger_module.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
const VX::Player::PlayerModule* Players()
{
    return FindModule<VX::Player::PlayerModule>(HandleSlot::Player);
}

RaceCarModule* RaceCars()
{
    return FindModule<RaceCarModule>(HandleSlot::RaceCar);
}

// The car's record while the race-car module is there and the index names a car.
RaceCarRecord* Car(int32_t car)
{
    RaceCarModule* module = RaceCars();
    return module != nullptr ? module->GetCarRecord(car) : nullptr;
}

// The AI module is reached through a handle stored in an inbox slot, not through FindModule. The
// cast has no runtime check, so whatever fills that slot must be a ModuleHandle.
const AIModule* AI()
{
    auto* handle = static_cast<ModuleHandle*>(GetModuleDirectory().GetInboxSlot(InboxSlot::AIHandle));
    return handle != nullptr ? handle->Module<AIModule>() : nullptr;
}

// This slot holds the input block itself, not a handle to a module. The setters below can
// therefore write to it without resolving the AI module.
AIModuleInput* AIInput()
{
    return static_cast<AIModuleInput*>(GetModuleDirectory().GetInboxSlot(InboxSlot::AIInput));
}

const SystemModule* System()
{
    return FindModule<SystemModule>(HandleSlot::System);
}

const PeripheralsModule* Peripherals()
{
    return FindModule<PeripheralsModule>(HandleSlot::Peripherals);
}

const RaceCarPhysicsObject* CarVehicle(int32_t car)
{
    const VehicleWorldModule* world = FindModule<VehicleWorldModule>(HandleSlot::VehicleWorld);
    // The index is tested here, so valid cars run from 0 to kRaceCars - 1 and anything else reads
    // as having no vehicle.
    if (world == nullptr || car < 0 || car >= VehicleWorldInbox::kRaceCars)
        return nullptr;
    // Every race car's vehicle is built as a race-car physics object.
    return static_cast<const RaceCarPhysicsObject*>(world->GetCarVehicle(car));
}
} // namespace

// ---- Local player --------------------------------------------------------------------------------

namespace
{
// An index of -1 means no local player and skips the module lookup. Any other index goes to
// GetLocalPlayer as it is.
const VX::Player::LocalPlayer* LocalRecord(int32_t index)
{
    const VX::Player::PlayerModule* players = index != -1 ? Players() : nullptr;
    return players != nullptr ? players->GetLocalPlayer(index) : nullptr;
}
} // namespace

int32_t LocalPlayerInfo::GetControllerIndex() const
{
    const VX::Player::LocalPlayer* local = LocalRecord(localPlayerIndex);
    return local != nullptr ? local->controllerIndex : -1;
}

// The -1 returned for a missing player also fails the range tests in GetAIRecordId and
// GetRaceCarIndex, so those two need no separate test for the player.
int32_t LocalPlayerInfo::GetCompetitorIndex() const
{
    const VX::Player::LocalPlayer* local = LocalRecord(localPlayerIndex);
    return local != nullptr ? local->competitorIndex : -1;
}

int32_t LocalPlayerInfo::GetAIRecordId() const
{
    const int32_t c = GetCompetitorIndex();
    // The order of the tests matters: the table pointer and the range are checked before IsActive
    // is called with the index. An inactive competitor gives -1, even if its table row still holds
    // an id.
    if (competitors == nullptr || c < 0 || c >= CompetitorTableReader::kCompetitors || !competitors->IsActive(c))
        return -1;
    return competitors->GetAIRecordId(c);
}

int32_t LocalPlayerInfo::GetRaceCarIndex() const
{
    const int32_t c = GetCompetitorIndex();
    if (competitors == nullptr || c < 0 || c >= CompetitorTableReader::kCompetitors || !competitors->IsActive(c))
        return -1;
    return competitors->GetRaceCar(c);
}

bool LocalPlayerInfo::HasRaceCar() const
{
    return GetRaceCarIndex() >= 0;
}

const ControllerState* LocalPlayerInfo::GetControllerState() const
{
    const int32_t controller = GetControllerIndex();
    // A negative index must stop here, because the cast to uint32_t below would turn -1 into
    // 4294967295.
    const PeripheralsModule* peripherals = controller >= 0 ? Peripherals() : nullptr;
    return peripherals != nullptr ? peripherals->GetControllerState(uint32_t(controller)) : nullptr;
}

// The player's own index only decides whether to look at all. The loop then goes over all player
// slots, so true can come from a slot other than this player's.
bool LocalPlayerInfo::AnyPlayerPresent() const
{
    const VX::Player::PlayerModule* players = localPlayerIndex != -1 ? Players() : nullptr;
    for (uint32_t slot = 0; players != nullptr && slot < VX::Player::PlayerModule::kPlayerSlots; ++slot)
        if (players->HasPlayer(slot))
            return true;
    return false;
}

// ---- Race cars -----------------------------------------------------------------------------------

bool RaceCarInterface::AnyCarActive()
{
    const RaceCarModule* module = RaceCars();
    // The null test sits in the loop condition, so without the module the loop runs zero times and
    // the answer is false.
    for (int32_t car = 0; module != nullptr && car < RaceCarModule::kCars; ++car)
        if (module->IsCarActive(car))
            return true;
    return false;
}

bool RaceCarInterface::IsVehicleActive(int32_t car)
{
    const RaceCarModule* module = RaceCars();
    return module != nullptr && module->IsCarActive(car);
}

bool RaceCarInterface::IsVehicleLoaded(int32_t car)
{
    const RaceCarModule* module = RaceCars();
    return module != nullptr && module->HasCarModel(car);
}

// A car without a record gives the zero vector, which does not by itself say that the car is
// missing. GetStateBlock returns null in exactly that case and can tell the two apart.
Vector4 RaceCarInterface::GetPosition(int32_t car)
{
    const RaceCarRecord* r = Car(car);
    return r != nullptr ? r->GetPosition() : Vector4{0.0f, 0.0f, 0.0f, 0.0f};
}

Vector4 RaceCarInterface::GetVelocity(int32_t car)
{
    const RaceCarRecord* r = Car(car);
    return r != nullptr ? r->velocity : Vector4{0.0f, 0.0f, 0.0f, 0.0f};
}

// The result is the third row of the car's world matrix, a direction vector and not a quaternion
// or a set of angles.
Vector4 RaceCarInterface::GetOrientation(int32_t car)
{
    RaceCarRecord* r = Car(car);
    return r != nullptr ? r->GetWorldMatrix()->rows[2] : Vector4{0.0f, 0.0f, 0.0f, 0.0f};
}

// The matrix is returned by value, so the caller holds a snapshot that does not follow the car
// afterwards.
Matrix44 RaceCarInterface::GetTransform(int32_t car)
{
    RaceCarRecord* r = Car(car);
    return r != nullptr ? *r->GetWorldMatrix() : Matrix44{};
}

const RaceCarRecord* RaceCarInterface::GetStateBlock(int32_t car)
{
    return Car(car);
}

uint32_t RaceCarInterface::GetVehicleId(int32_t car)
{
    const RaceCarRecord* r = Car(car);
    return r != nullptr ? r->GetModelId() : 0;
}

// The second id is the record's colour id, while GetVehicleId gives the model id.
uint32_t RaceCarInterface::GetSecondVehicleId(int32_t car)
{
    const RaceCarRecord* r = Car(car);
    return r != nullptr ? r->GetColourId() : 0;
}

const VehicleListEntry* RaceCarInterface::GetVehicleListEntry(int32_t car)
{
    const RaceCarModule* module = RaceCars();
    return module != nullptr ? module->GetCarVehicleListEntry(car) : nullptr;
}

const VehicleTextureEntry* RaceCarInterface::LookupCarResource(int32_t car)
{
    const RaceCarModule* module = RaceCars();
    return module != nullptr ? module->GetCarTextureEntry(car) : nullptr;
}

const VehicleListSet* RaceCarInterface::GetVehicleList()
{
    const RaceCarModule* module = RaceCars();
    return module != nullptr ? &module->GetVehicleList() : nullptr;
}

// The fallback is 1, not 0, so a count of 1 does not prove that the car has a record. GetColourAt
// still returns a default handle for such a car.
uint32_t RaceCarInterface::GetColourCount(int32_t car)
{
    const RaceCarRecord* r = Car(car);
    return r != nullptr ? r->GetColourCount() : 1;
}

uint32_t RaceCarInterface::GetCurrentColour(int32_t car)
{
    const RaceCarRecord* r = Car(car);
    return r != nullptr ? r->GetCurrentColourId() : 0;
}

DovResource::THandle RaceCarInterface::GetColourAt(int32_t car, int32_t n)
{
    const RaceCarRecord* r = Car(car);
    return r != nullptr ? r->GetColourAt(n) : DovResource::THandle{};
}

float RaceCarInterface::GetToughness(int32_t car)
{
    const RaceCarRecord* r = Car(car);
    return r != nullptr ? r->toughness : 0.0f;
}

// Only the x component of the stored damage vector is reported.
float RaceCarInterface::GetDamageLevel(int32_t car)
{
    const RaceCarRecord* r = Car(car);
    return r != nullptr ? r->damageLevel.x : 0.0f;
}

// The answer comes from the car's vehicle list entry, not from its record, and tests just the
// lowest bit of the first flags element. A value of 5 (binary 101) gives true, and 6 (binary 110)
// gives false.
bool RaceCarInterface::IsVehicleCop(int32_t car)
{
    const VehicleListEntry* entry = GetVehicleListEntry(car);
    return entry != nullptr && (entry->flags[0] & 1u) != 0;
}

bool RaceCarInterface::IsWreckWarningSet(int32_t car)
{
    const RaceCarRecord* r = Car(car);
    return r != nullptr && r->wreckWarning != 0;
}

bool RaceCarInterface::IsInHeadlightZone(int32_t car)
{
    const RaceCarRecord* r = Car(car);
    return r != nullptr && r->headlightZone != 0;
}

bool RaceCarInterface::IsControlFlagSet(int32_t car)
{
    const RaceCarRecord* r = Car(car);
    return r != nullptr && r->controlFlag != 0;
}

uint32_t RaceCarInterface::GetHeadlights(int32_t car)
{
    const RaceCarRecord* r = Car(car);
    return r != nullptr ? r->headlights : 0;
}

uint8_t RaceCarInterface::GetSiren(int32_t car)
{
    const RaceCarRecord* r = Car(car);
    return r != nullptr ? r->siren : 0;
}

uint8_t RaceCarInterface::GetSirenPattern(int32_t car)
{
    const RaceCarRecord* r = Car(car);
    return r != nullptr ? r->sirenPattern : 0;
}

// The selector picks 0 for spoiler, 1 for airBrake and 2 for vents. Any other selector gives 0,
// the same result as a missing record, so a zero does not tell which case applied.
float RaceCarInterface::GetCutsceneValue(int32_t car, uint32_t which)
{
    const RaceCarRecord* r = Car(car);
    if (r == nullptr)
        return 0.0f;
    switch (which)
    {
    case 0:
        return r->spoiler;
    case 1:
        return r->airBrake;
    case 2:
        return r->vents;
    default:
        return 0.0f;
    }
}

// ---- Vehicle world -------------------------------------------------------------------------------

bool VehicleDynamicsInterface::IsVehiclePhysical(int32_t car)
{
    // This depends on the vehicle world alone. A car can have a race-car record and still give
    // false here, which is the case GetCarSpeed handles with its second source.
    return CarVehicle(car) != nullptr;
}

int32_t VehicleDynamicsInterface::GetTravelDirection(int32_t car)
{
    const VehicleWorldModule* world = FindModule<VehicleWorldModule>(HandleSlot::VehicleWorld);
    return world != nullptr ? world->GetCarTravelDirection(car) : -1;
}

float VehicleDynamicsInterface::GetCarSpeed(int32_t car)
{
    // The physics object takes priority, and its speed is returned as stored, sign included. The
    // fallback below is a vector length and cannot be negative, so a caller that reads direction
    // from the sign gets it only while the car has a physics object.
    if (const RaceCarPhysicsObject* vehicle = CarVehicle(car))
        return vehicle->signedSpeedMph.x;
    const RaceCarRecord* r = Car(car);
    if (r == nullptr)
        return 0.0f;
    const Vector4& v = r->velocity;
    // The length uses x, y and z and leaves out w, then is scaled to the speed unit. A velocity of
    // (3, 4, 0) has length 5 and gives 5 * kSpeedUnitFactor.
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z) * RaceCarModule::kSpeedUnitFactor;
}

// ---- AI ------------------------------------------------------------------------------------------

const uint8_t* AIInterface::GetAIData()
{
    const AIModule* ai = AI();
    return ai != nullptr ? ai->GetAIDataRef().GetData() : nullptr;
}

const uint8_t* AIInterface::GetAIDataHeader()
{
    const uint8_t* data = GetAIData();
    // The result starts four bytes into the AI data, past its first uint32_t. Null has to be
    // tested first, since adding the offset to it would give a pointer that later null checks no
    // longer catch.
    return data != nullptr ? data + sizeof(uint32_t) : nullptr;
}

// Writes the slot's CatchUpSpeed in the AI input block. A missing block or a slot outside 0 to
// kControllers - 1 drops the write, and the caller is not told.
void AIInterface::SetDriverValue(int32_t slot, float value)
{
    AIModuleInput* input = AIInput();
    if (input != nullptr && slot >= 0 && slot < int32_t(AIModuleInput::kControllers))
        input->CatchUpSpeed[slot] = value;
}

// Writes the slot's AvoidTraffic under the same conditions as SetDriverValue.
void AIInterface::SetDriverFlag(int32_t slot, uint8_t value)
{
    AIModuleInput* input = AIInput();
    if (input != nullptr && slot >= 0 && slot < int32_t(AIModuleInput::kControllers))
        input->AvoidTraffic[slot] = value;
}

bool AIInterface::IsDriverInUse(int32_t driver)
{
    const AIModule* ai = AI();
    return ai != nullptr && ai->IsControllerActive(driver);
}

bool AIInterface::HasDriverControls(int32_t driver)
{
    const AIModule* ai = AI();
    return ai != nullptr && ai->AreControlsWritten(driver);
}

// The pointer is to the gas member inside the control block, so what follows it in memory depends
// on the member order of AIControls.
const float* AIInterface::GetDriverControls(int32_t driver)
{
    const AIControls* controls = GetDriverControlBlock(driver);
    return controls != nullptr ? &controls->gas : nullptr;
}

const AIControls* AIInterface::GetDriverControlBlock(int32_t driver)
{
    const AIModule* ai = AI();
    return ai != nullptr ? ai->GetControls(driver) : nullptr;
}

// True means that recovery is requested for this driver, not just that the driver exists;
// IsDriverInUse answers the latter.
bool AIInterface::IsDriverRunning(int32_t driver)
{
    const AIModule* ai = AI();
    return ai != nullptr && ai->IsRecoverRequested(driver);
}

bool AIInterface::IsDriverTurningAround(int32_t driver)
{
    const AIModule* ai = AI();
    return ai != nullptr && ai->IsCompetitorTurningAround(driver);
}

// Translates a competitor index into its AI driver index before asking IsDriverRunning. The two
// are different numberings, so a competitor index must not be passed to the driver queries
// directly.
bool AIInterface::IsCompetitorDriverRunning(const CompetitorTableReader& competitors, int32_t competitor)
{
    if (competitor < 0 || competitor >= CompetitorTableReader::kCompetitors || !competitors.IsActive(competitor))
        return false;
    return IsDriverRunning(competitors.GetAIDriver(competitor));
}

bool AIInterface::HasDistanceToCheckpoint(int32_t record)
{
    const AIModule* ai = AI();
    return ai != nullptr && ai->HasDistanceToCheckpoint(record);
}

float AIInterface::GetDistanceToCheckpoint(int32_t record)
{
    const AIModule* ai = AI();
    // kNoDistance stands for a missing module here, so callers should test for it, or call
    // HasDistanceToCheckpoint first, before doing arithmetic with the result.
    return ai != nullptr ? ai->GetDistanceToCheckpoint(record) : AIDriverRecord::kNoDistance;
}

bool AIInterface::GetDriverTarget(int32_t record, KoMathVPU::Vector4& out)
{
    const AIModule* ai = AI();
    // Without the AI module the call is skipped and out keeps its old contents, so out should be
    // read only after a true result. GetRouteDirection works the same way.
    return ai != nullptr && ai->GetRouteTarget(record, out);
}

bool AIInterface::HasDriverRoute(int32_t record)
{
    const AIModule* ai = AI();
    return ai != nullptr && ai->HasRouteTarget(record);
}

bool AIInterface::IsDriverOnRoute(int32_t record)
{
    const AIModule* ai = AI();
    return ai != nullptr && ai->IsDriverOnRoute(record);
}

bool AIInterface::GetRouteDirection(int32_t record, KoMathVPU::Vector4& out)
{
    const AIModule* ai = AI();
    return ai != nullptr && ai->GetRouteDirection(record, out);
}

// ---- System, traffic, trigger, peripherals, camera -----------------------------------------------

bool SystemInterface::IsSimPaused()
{
    SystemModule* system = FindModule<SystemModule>(HandleSlot::System);
    // A clock whose running field is 0 counts as paused. With no system module the answer is
    // false, so "not paused" does not prove that a simulation exists.
    return system != nullptr && system->GetSimClock()->running == 0;
}

const uint32_t* SystemInterface::GetSystemStateBlock()
{
    const SystemModule* system = System();
    // The pointer leads into the system module's own keyboard member, so later changes to the
    // state show through it.
    return system != nullptr ? &system->keyboard.entryState : nullptr;
}

bool SystemInterface::IsSystemStateTwoOrThree()
{
    const SystemModule* system = System();
    // Without the system module all three state tests give false, so a false from one of them says
    // nothing about the others. State 3 satisfies both this test and IsSystemStateThree.
    return system != nullptr && (system->GetKeyboardState() == 2 || system->GetKeyboardState() == 3);
}

bool SystemInterface::IsSystemStateZero()
{
    const SystemModule* system = System();
    return system != nullptr && system->GetKeyboardState() == 0;
}

bool SystemInterface::IsSystemStateThree()
{
    const SystemModule* system = System();
    return system != nullptr && system->GetKeyboardState() == 3;
}

// True also means that there is nothing to wait for: an index out of range, an inactive competitor
// and an AI competitor all pass at once. Only an active competitor that is not AI has its
// surroundings checked.
bool TrafficInterface::IsTrafficRunningForCompetitor(const CompetitorTableReader& competitors, int32_t competitor)
{
    if (competitor < 0 || competitor >= CompetitorTableReader::kCompetitors)
        return true;
    if (!competitors.IsActive(competitor) || competitors.IsAICompetitor(competitor))
        return true;
    const int32_t car = competitors.GetRaceCar(competitor);
    // The car must be active and loaded before its position is used. Otherwise GetPosition could
    // return its zero fallback, and the traffic module would be asked about the area at the
    // origin.
    if (car < 0 || !RaceCarInterface::IsVehicleActive(car) || !RaceCarInterface::IsVehicleLoaded(car))
        return false;
    const TrafficModule* traffic = FindModule<TrafficModule>(HandleSlot::Traffic);
    return traffic != nullptr && traffic->IsAreaReady(RaceCarInterface::GetPosition(car));
}

bool TriggerInterface::IsTriggerModuleRunning()
{
    const TriggerModule* trigger = FindModule<TriggerModule>(HandleSlot::Trigger);
    return trigger != nullptr && trigger->IsRunning();
}

const ControllerState* PeripheralsInterface::GetControllerState()
{
    const PeripheralsModule* peripherals = Peripherals();
    // This reads controller 0 whoever is playing. LocalPlayerInfo::GetControllerState uses the
    // controller assigned to that player instead.
    return peripherals != nullptr ? peripherals->GetControllerState(0) : nullptr;
}

bool PeripheralsInterface::IsWebcamAvailable()
{
    const PeripheralsModule* p = Peripherals();
    // The webcam counts as available only while idle: state 0, no stream requested and no stop
    // pending. Requesting a stream therefore makes this false.
    return p != nullptr && p->webcam.state == 0 && !p->webcam.streamRequested && !p->webcam.IsStopPending();
}

uint8_t PeripheralsInterface::GetWebcamFlag(uint32_t which)
{
    const PeripheralsModule* p = Peripherals();
    // Selectors from 2 up are rejected here, because the choice below would otherwise treat them
    // like 1 and return frameArrived.
    if (p == nullptr || which >= 2)
        return 0;
    return uint8_t(which == 0 ? p->webcam.streamRequested : p->webcam.frameArrived);
}

uint32_t PeripheralsInterface::GetWebcamError()
{
    const PeripheralsModule* p = Peripherals();
    // Zero is returned both for webcam state 0 and for a missing module, so zero alone does not
    // show that a webcam can be used. IsWebcamAvailable separates the two.
    return p != nullptr ? p->webcam.state : 0;
}

const void* PeripheralsInterface::GetWebcamPicture()
{
    const PeripheralsModule* p = Peripherals();
    // The address is non-null whenever the module is there, whether or not a picture has come in.
    // GetWebcamFlag(1) reports frameArrived.
    return p != nullptr ? &p->webcam.frame : nullptr;
}

namespace
{
// This handle slot holds a CameraEntityModuleState, and the module is fetched from it, so there
// are two pointers to test before the camera can be used.
const CameraEntityModule* CameraModule()
{
    const auto* state =
        static_cast<const CameraEntityModuleState*>(GetModuleDirectory().GetHandleSlot(HandleSlot::CameraEntity));
    return state != nullptr ? state->GetModule() : nullptr;
}
} // namespace

bool CameraInterface::GetBehaviourFlag(uint32_t player)
{
    // The game has one player camera.
    if (player != 0)
        return false;
    // The flag byte is the current behaviour's disabled byte, the one byte every behaviour has.
    const CameraEntityModule* camera = CameraModule();
    const CameraBehaviour* current = camera != nullptr ? camera->playerCamera.current : nullptr;
    // No current behaviour gives false, the same as a behaviour that is not disabled.
    return current != nullptr && current->disabled != 0;
}

float CameraInterface::GetTakTakeDuration()
{
    // The duration of the take the authored camera plays, from the loaded camera list.
    const CameraEntityModule* camera = CameraModule();
    return camera != nullptr ? camera->GetTakeDuration(camera->playerCamera.tak.takeNumber) : 0.0f;
}

float CameraInterface::GetTakeDuration(uint32_t take)
{
    const CameraEntityModule* camera = CameraModule();
    return camera != nullptr ? camera->GetTakeDuration(take) : 0.0f;
}

// ---- UI values -----------------------------------------------------------------------------------

bool PendingUIValues::Set(const char* name, const char* value)
{
    if (name == nullptr)
        return false;
    // The search covers the whole table before anything is appended, which keeps each name set
    // here to a single entry. The comparison is case-sensitive, and a null value is stored as
    // empty text.
    for (uint32_t i = 0; i < count; ++i)
        if (std::strcmp(entries[i].name.GetText(), name) == 0)
        {
            entries[i].value = FixedStringN<kTextCapacity>(value != nullptr ? value : "");
            return true;
        }
    // Capacity is tested after the search, so a full table still accepts a new value for a name it
    // already holds and refuses only new names.
    if (count >= kEntries)
        return false;
    entries[count].name = FixedStringN<kTextCapacity>(name);
    entries[count].value = FixedStringN<kTextCapacity>(value != nullptr ? value : "");
    ++count;
    return true;
}

void PendingUIValues::Apply(const char* name, const char* defaultValue)
{
    // An index equal to count means not found, since valid entries end at count - 1.
    uint32_t found = count;
    for (uint32_t i = 0; name != nullptr && i < count; ++i)
        if (std::strcmp(entries[i].name.GetText(), name) == 0)
        {
            found = i;
            break;
        }
    // The page must get its value before the entry is removed, because the text passed on belongs
    // to the entry that the removal overwrites. With no pending entry the page receives the
    // default.
    if (pages != nullptr)
        pages->SetPageValue(name, found < count ? entries[found].value.GetText() : defaultValue);
    if (found < count)
    {
        // The last entry fills the gap, so removal takes one copy but does not keep the order.
        // With three entries and a match at index 1, entry 2 moves to index 1 and count becomes 2.
        entries[found] = entries[count - 1];
        --count;
    }
}

// A key already in the list counts as success but keeps its old value, unlike
// PendingUIValues::Set. Adding (7, 1) and then (7, 2) returns true both times and leaves 7 paired
// with 1. False means that the key is new and the list is full.
bool MessageObjectList::Add(uint32_t key, uint32_t value)
{
    for (uint32_t i = 0; i < count; ++i)
        if (pairs[i].key == key)
            return true;
    if (count >= kPairs)
        return false;
    pairs[count++] = {key, value};
    return true;
}

void MessageObjectList::Remove(uint32_t key)
{
    for (uint32_t i = 0; i < count; ++i)
        if (pairs[i].key == key)
        {
            // Later pairs move down by one, so the remaining pairs keep their order: removing 6
            // from keys 5, 6, 7, 8 leaves 5, 7, 8. Returning after the first match is enough
            // because Add does not store a key twice.
            for (uint32_t j = i + 1; j < count; ++j)
                pairs[j - 1] = pairs[j];
            --count;
            return;
        }
}
