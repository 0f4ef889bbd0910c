// What the race cars' online exchange asks of the players, game logic and the vehicle world.
#include "app/application/race_car_links.h"
#include "app/modules/module_directory.h"
#include "core/time/game_clock.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/remote_refresh_scheduler.h"
#include "player/player_module.h"
#include "player/system_module.h"
#include "racecar/race_car_module.h"
#include "racecar/race_car_physics_state.h"
#include "vehicle/physics_object_classes.h"
#include "vehicle/vehicle_world_module.h"

#include <cmath>

namespace
{
// Looks the state up again on every call and keeps no copy. This slot yields a raw pointer that is
// cast directly, without the ModuleHandle step the other lookups use. An empty slot gives null, so
// callers test the result before use.
const GameLogicModuleState* OnlineGameLogic()
{
    return static_cast<const GameLogicModuleState*>(
        GetModuleDirectory().GetHandleSlot(HandleSlot::GameLogic));
}

const VX::Player::PlayerModule* OnlinePlayers()
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::Player);
    return handle != nullptr ? handle->Module<VX::Player::PlayerModule>() : nullptr;
}

const RaceCarModule* OnlineRaceCars()
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::RaceCar);
    return handle != nullptr ? handle->Module<RaceCarModule>() : nullptr;
}

VehicleWorldModule* OnlineVehicleWorld()
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::VehicleWorld);
    return handle != nullptr ? handle->Module<VehicleWorldModule>() : nullptr;
}

// Gives -1 both when the player module is missing and when the slot has no player, so callers
// can't tell the two apart and treat any negative value as no competitor.
int32_t PlayerCompetitor(uint32_t slot)
{
    const VX::Player::PlayerModule* players = OnlinePlayers();
    const VX::Player::Player* p = players != nullptr ? players->GetPlayer(slot) : nullptr;
    return p != nullptr ? p->competitorIndex : -1;
}

// The index is cast back to signed for the lookup, so a -1 that arrived as 0xFFFFFFFF becomes -1
// again. An inactive competitor yields -1 even if its record still holds a car number.
int32_t CompetitorRaceCar(uint32_t competitor)
{
    const GameLogicModuleState* logic = OnlineGameLogic();
    const Competitor* c = logic != nullptr ? logic->GetCompetitor(int32_t(competitor)) : nullptr;
    return c != nullptr && c->active != 0 ? c->car : -1;
}

// The unused first parameter is there to fit the scheduler's callback signature. The distance is a
// straight line over x, y and z, ignoring w: offsets of 3, 0 and 4 give 5.
float CarDistance(void*, int32_t a, int32_t b)
{
    const RaceCarModule* cars = OnlineRaceCars();
    const RaceCarRecord* ra = cars != nullptr ? cars->GetCarRecord(a) : nullptr;
    const RaceCarRecord* rb = cars != nullptr ? cars->GetCarRecord(b) : nullptr;
    // Infinity makes a pair with a missing car compare as farther apart than any finite distance,
    // where 0 would make it look nearest.
    if (ra == nullptr || rb == nullptr)
        return INFINITY;
    const KoMathVPU::Vector4& p = ra->GetPosition();
    const KoMathVPU::Vector4& q = rb->GetPosition();
    const float dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The callbacks capture nothing and find their modules on each call, so the returned struct can be
// stored without pinning a module pointer.
RemoteRefreshScheduler::Players SchedulerPlayers()
{
    RemoteRefreshScheduler::Players p;
    p.isRemotePlayer = [](void*, int32_t slot)
    {
        const GameLogicModuleState* logic = OnlineGameLogic();
        const int32_t competitor = PlayerCompetitor(uint32_t(slot));
        // The competitor index is tested first, so -1 is not used to ask for a type. Remoteness is
        // decided here by competitor type, whereas getPlayerState reports the player's own kind.
        return logic != nullptr && competitor >= 0 &&
               logic->GetCompetitorType(competitor) == int32_t(kCompetitorRemotePlayer);
    };
    p.carOfPlayer = [](void*, int32_t slot)
    {
        const int32_t competitor = PlayerCompetitor(uint32_t(slot));
        return competitor >= 0 ? CompetitorRaceCar(uint32_t(competitor)) : -1;
    };
    p.isCarActive = [](void*, int32_t car)
    {
        const RaceCarModule* cars = OnlineRaceCars();
        return cars != nullptr && cars->IsCarActive(car);
    };
    p.carDistance = CarDistance;
    return p;
}

// The race car of the competitor the camera follows (the local one without a target), -1 none.
int32_t CameraTargetRaceCar()
{
    const GameLogicModuleState* logic = OnlineGameLogic();
    return logic != nullptr ? CompetitorRaceCar(uint32_t(logic->GetCameraTargetCompetitorIndex())) : -1;
}

// The slot is bounded to 0 up to kRaceCars - 1 before the world is asked, and the type token is
// checked before the downcast. A vehicle of another class therefore comes back as null and is not
// misread as a race car.
RaceCarPhysicsObject* RaceCarVehicleOfSlot(int32_t slot)
{
    VehicleWorldModule* world = OnlineVehicleWorld();
    VehiclePhysicsObject* v = world != nullptr && slot >= 0 && slot < VehicleWorldInbox::kRaceCars
                                  ? world->GetCarVehicle(slot)
                                  : nullptr;
    return v != nullptr && v->IsA(&RaceCarPhysicsObject::kTypeToken) ? static_cast<RaceCarPhysicsObject*>(v)
                                                                     : nullptr;
}
} // namespace

// The links find their modules when called, but the scheduler's players are handed over once,
// right here. Game logic must already be in the directory with its module set, otherwise that step
// is skipped while the links are still installed.
void InstallRaceCarOnlineLinks(RaceCarLinks& links)
{
    // Game logic steps its player update scheduler once per sub-step over these players.
    if (const GameLogicModuleState* logic = OnlineGameLogic(); logic != nullptr && logic->module != nullptr)
        logic->module->schedulerPlayers = SchedulerPlayers();
    links.getPlayerCompetitor = PlayerCompetitor;
    links.getPlayerState = [](uint32_t slot)
    {
        const VX::Player::PlayerModule* players = OnlinePlayers();
        const VX::Player::Player* p = players != nullptr ? players->GetPlayer(slot) : nullptr;
        // Remote players (kind 1) are the ones told about camera targets.
        return p != nullptr ? p->kind : 0u;
    };
    links.getCompetitorRaceCar = CompetitorRaceCar;
    links.getCompetitorType = [](uint32_t owner)
    {
        const GameLogicModuleState* logic = OnlineGameLogic();
        return logic != nullptr ? logic->GetCompetitorType(int32_t(owner)) : -1;
    };
    links.getLocalCompetitor = []
    {
        const GameLogicModuleState* logic = OnlineGameLogic();
        return logic != nullptr ? logic->GetLocalCompetitorIndex() : -1;
    };
    links.getCarDistanceBand = [](int32_t a, int32_t b)
    {
        const GameLogicModuleState* logic = OnlineGameLogic();
        // Without game logic the pair falls into the last band, so callers still get a valid band
        // index and not -1.
        return logic != nullptr ? logic->GetCarDistanceBand(a, b) : RemoteRefreshScheduler::kBands - 1;
    };
    links.getCameraTargetCar = CameraTargetRaceCar;
    // The player game logic's scheduler chose this sub-step, -1 none.
    links.getUpdateRecipient = []
    {
        const GameLogicModuleState* logic = OnlineGameLogic();
        return logic != nullptr ? logic->GetSchedulerValue() : -1;
    };
    // Returns false and leaves the output untouched when the slot has no race-car vehicle, so the
    // state may be used only after a true result.
    links.captureCarState = [](int32_t slot, RaceCarPhysicsState& out, uint64_t time, bool full)
    {
        const RaceCarPhysicsObject* v = RaceCarVehicleOfSlot(slot);
        if (v == nullptr)
            return false;
        out.Capture(*v, time, full);
        return true;
    };
    links.postRemoteCarState = [](int32_t car, const RaceCarPhysicsState& state)
    {
        auto* inbox =
            static_cast<VehicleWorldInbox*>(GetModuleDirectory().GetInboxSlot(InboxSlot::VehicleWorld));
        // False covers both a missing inbox and a post the inbox turned down. The car index is
        // passed on unchecked.
        return inbox != nullptr && inbox->PostRemoteCarState(car, state);
    };
}
