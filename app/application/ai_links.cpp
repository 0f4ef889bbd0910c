/*
 * Fills the callback tables through which the AI module, the race cars, the vehicle damage code
 * and the helicopter read state owned by other modules. The callbacks capture nothing: each looks
 * its module up in the module directory at call time, through the small helpers at the top, so a
 * module that is absent yields a neutral answer such as false, 0, -1 or null. Callbacks that
 * return a view copy fields into a caller's struct and report success as a bool. Competitor
 * questions that need the record itself go through one helper that accepts only active
 * competitors, and the driver links follow that record on to the AI module's own ids.
 */
#include "app/application/ai_links.h"

#include <algorithm>
#include <cmath>

#include "ai/ai_module.h"
#include "ai/road_path_planners.h"
#include "app/modules/module_directory.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/pursuit/helicopter_weapon.h"
#include "gamelogic/pursuit/player_status_manager.h"
#include "player/system_module.h"
#include "racecar/race_car_links.h"
#include "racecar/race_car_module.h"
#include "resource/vehicle_list.h"
#include "traffic/traffic_module.h"
#include "vehicle/physics_object_classes.h"
#include "vehicle/vehicle_damage_manager.h"
#include "vehicle/vehicle_world_module.h"

namespace
{
// The directory slot is untyped here, so the cast relies on the GameLogic slot holding a
// GameLogicModuleState and nothing else. The result can be null, and its module member can be null
// separately, which is why callers that go on to the module test both.
const GameLogicModuleState* GameLogic()
{
    return static_cast<const GameLogicModuleState*>(GetModuleDirectory().GetHandleSlot(HandleSlot::GameLogic));
}

const PlayerStatusManager* StatusTable()
{
    const GameLogicModuleState* logic = GameLogic();
    return logic != nullptr && logic->module != nullptr ? logic->module->modes.playerStatusManager : nullptr;
}

const WeaponsManager* LiveWeapons()
{
    const GameLogicModuleState* logic = GameLogic();
    return logic != nullptr && logic->module != nullptr ? logic->module->modes.weaponsManager : nullptr;
}

// A live weapon is placed where its transform puts it, heading along its forward row.
void ViewWeapon(const Weapon& w, AIWeaponObjectView& out)
{
    // The matrix is row-based: row 3 is the translation and row 2 the forward axis, the same
    // layout the race car and traffic views read below. Size is reported as 0, so a reader gets no
    // extent for a weapon.
    KoMathVPU::Matrix44 m;
    w.GetTransform(m);
    out.type = w.type;
    out.placed = 1;
    out.position = m.rows[3];
    out.forward = m.rows[2];
    out.size = 0.0f;
}

const AIModule* AI()
{
    auto* handle = static_cast<ModuleHandle*>(GetModuleDirectory().GetInboxSlot(InboxSlot::AIHandle));
    return handle != nullptr ? handle->Module<AIModule>() : nullptr;
}

// The shared gate for reading a competitor's record: an inactive index gives null, so callers need
// one test for both a missing module and an inactive competitor.
const Competitor* ActiveCompetitor(int32_t c)
{
    const GameLogicModuleState* logic = GameLogic();
    return logic != nullptr && logic->IsCompetitorActive(c) ? logic->GetCompetitor(c) : nullptr;
}

const TrafficSystem* Traffic()
{
    const TrafficModule* traffic = FindModule<TrafficModule>(HandleSlot::Traffic);
    return traffic != nullptr ? &traffic->system : nullptr;
}

// The competitor that drives the race car, -1 for none.
int32_t CompetitorOfCar(int32_t car)
{
    // A negative car is answered before the lookup. The -1 result is itself handed to
    // ActiveCompetitor by the route point link, so IsCompetitorActive has to turn -1 down.
    const GameLogicModuleState* logic = GameLogic();
    return logic != nullptr && car >= 0 ? logic->FindCompetitorByRaceCar(car) : -1;
}
} // namespace

void InstallAILinks(AIModuleLinks& links, const AIData** worldAIData)
{
    // Only the address of the pointer is kept, so the pointer variable itself must outlive the
    // links; its value may be set or changed after this call.
    links.worldAIData = worldAIData;
    links.isCompetitorActive = [](int32_t c) { return ActiveCompetitor(c) != nullptr; };
    links.getCompetitorRaceCar = [](int32_t c)
    {
        const Competitor* competitor = ActiveCompetitor(c);
        return competitor != nullptr ? competitor->car : -1;
    };
    links.getLocalPlayerCompetitor = []
    {
        const GameLogicModuleState* logic = GameLogic();
        return logic != nullptr ? logic->GetLocalPlayerCompetitorIndex() : -1;
    };
    links.isCop = [](int32_t c)
    {
        const GameLogicModuleState* logic = GameLogic();
        return logic != nullptr && logic->Competitors() != nullptr && logic->Competitors()->IsCop(c);
    };
    links.isHitByEmp = [](int32_t c)
    {
        const GameLogicModuleState* logic = GameLogic();
        return logic != nullptr && logic->IsCompetitorHitByEMP(c);
    };
    links.weaponsTest = [](int32_t c)
    {
        const GameLogicModuleState* logic = GameLogic();
        // The sign test has to come before the narrowing: -1 cast to uint16_t would become 65535
        // and be looked up as a real index.
        return logic != nullptr && c >= 0 && logic->HasWeaponOfKind(uint16_t(c));
    };
    links.isCarUsable = [](int32_t c)
    {
        const Competitor* competitor = ActiveCompetitor(c);
        return competitor != nullptr && competitor->HasUsableCar();
    };
    links.isInHardStop = [](int32_t c)
    {
        const GameLogicModuleState* logic = GameLogic();
        return logic != nullptr && logic->IsCompetitorInHardStop(c);
    };
    links.isBoosting = [](int32_t c)
    {
        const GameLogicModuleState* logic = GameLogic();
        return logic != nullptr && logic->IsCompetitorBoosting(c);
    };
    links.getNitrous = [](int32_t c)
    {
        const GameLogicModuleState* logic = GameLogic();
        return logic != nullptr ? logic->GetCompetitorNitrous(c) : 0.0f;
    };
    links.canStartBoost = [](int32_t c)
    {
        const GameLogicModuleState* logic = GameLogic();
        // This reaches into the module's nitrous member directly, so the module pointer needs its
        // own test besides the one on the state.
        return logic != nullptr && logic->module != nullptr && logic->module->nitrous.CanUseNitrous(c);
    };
    // A weapon is ready while the status table holds one of the type or its charge is full; it is
    // active while the competitor owns a live one.
    links.isWeaponReady = [](int32_t c, uint32_t type)
    {
        const PlayerStatusManager* status = StatusTable();
        return status != nullptr && status->HasWeapon(c, type);
    };
    links.isWeaponActive = [](int32_t c, uint32_t type)
    {
        const WeaponsManager* weapons = LiveWeapons();
        return weapons != nullptr && weapons->IsWeaponActive(c, type);
    };
    // The weapons manager's live weapons: their type, place and heading.
    links.getWeaponObjectCount = []
    {
        const GameLogicModuleState* logic = GameLogic();
        return logic != nullptr ? logic->GetWeaponCount() : 0u;
    };
    links.getWeaponObject = [](uint32_t index, AIWeaponObjectView& out)
    {
        const WeaponsManager* weapons = LiveWeapons();
        // An index with no live weapon gives null and the callback returns false with the view
        // left untouched, so the caller must check the result before reading it.
        const Weapon* w = weapons != nullptr ? weapons->GetLive(index) : nullptr;
        if (w == nullptr)
            return false;
        ViewWeapon(*w, out);
        return true;
    };
    links.countLiveWeapons = [](uint32_t type)
    {
        const WeaponsManager* weapons = LiveWeapons();
        return weapons != nullptr ? weapons->CountWeaponsOfType(type) : 0u;
    };
    // The weapons keep no flag byte of their own for the AI: the flag reads 0.
    links.findWeaponByType = [](uint32_t type, AIWeaponObjectView& out, uint8_t& flag)
    {
        const WeaponsManager* weapons = LiveWeapons();
        const Weapon* w = weapons != nullptr ? weapons->FindWeaponOfType(type) : nullptr;
        if (w == nullptr)
            return false;
        ViewWeapon(*w, out);
        flag = 0;
        return true;
    };
    // The status table keeps no count of its own yet: the active competitors not eliminated stand
    // for the field under way.
    links.getStatusCount = []
    {
        // A missing status table counts as nobody eliminated. With five active competitors of whom
        // two are eliminated the result is 3; without the table it is 5.
        const PlayerStatusManager* status = StatusTable();
        int32_t count = 0;
        for (int32_t c = 0; c < CompetitorsManager::kCompetitors; ++c)
            count += ActiveCompetitor(c) != nullptr && (status == nullptr || !status->IsEliminated(c)) ? 1 : 0;
        return count;
    };
    links.getGameClockUs = []() -> uint64_t
    {
        SystemModule* system = FindModule<SystemModule>(HandleSlot::System);
        return system != nullptr ? uint64_t(system->GetGameClock()->timeUs) : 0u;
    };
    links.getRaceCar = [](int32_t car, AIRaceCarView& out)
    {
        const RaceCarModule* cars = FindModule<RaceCarModule>(HandleSlot::RaceCar);
        // All three tests come before the record is read, and the view is written only after they
        // pass. A car that is active but has no entity yet is reported as absent.
        if (cars == nullptr || !cars->IsCarActive(car) || cars->GetCarEntity(car) == nullptr)
            return false;
        const RaceCarRecord* r = cars->GetCarRecord(car);
        out.position = r->worldMatrix.rows[3];
        out.forward = r->worldMatrix.rows[2];
        out.velocity = r->velocity;
        out.hasModel = r->hasModel;
        // Only the x component of the bounding radius is used as the size, as for traffic
        // vehicles.
        out.modelSize = r->boundingRadius.x;
        out.owner = int32_t(r->owner);
        out.raceCarValue = 0.0f;
        const VehicleListEntry* entry = cars->GetCarVehicleListEntry(car);
        // A car without a vehicle list entry still succeeds, with a top speed of 0, so a reader
        // that divides by it must allow for that.
        out.topSpeedMph = entry != nullptr ? entry->gameTopSpeed : 0.0f;
        return true;
    };
    links.getCarVehicle = [](int32_t car, AIVehicleView& out)
    {
        const VehicleWorldModule* world = FindModule<VehicleWorldModule>(HandleSlot::VehicleWorld);
        if (world == nullptr || car < 0 || car >= VehicleWorldInbox::kRaceCars)
            return false;
        const VehiclePhysicsObject* vehicle = world->GetCarVehicle(car);
        if (vehicle == nullptr)
            return false;
        // Every race car's vehicle is built as a race-car physics object.
        const auto* raceCar = static_cast<const RaceCarPhysicsObject*>(vehicle);
        // The view is reset first so that fields not set here hold their defaults rather than
        // values from the caller's previous car.
        out = AIVehicleView{};
        out.value = raceCar->signedSpeedMph.x;
        out.inContactSet = world->IsVehicleInSet(car) ? 1 : 0;
        return true;
    };
    links.findCarInContact = [](int32_t car)
    {
        const VehicleWorldModule* world = FindModule<VehicleWorldModule>(HandleSlot::VehicleWorld);
        return world != nullptr ? world->FindCarInContact(car) : -1;
    };
    // Gathers points from three sources into one buffer, sharing n and capacity, and returns how
    // many were written. Earlier sources win when space is short: with capacity 4, three matching
    // contacts and two extended ones, one extended point fits and the world contact is dropped.
    links.getCarContactPoints = [](int32_t car, KoMathVPU::Vector4* out, uint32_t capacity)
    {
        const VehicleWorldModule* world = FindModule<VehicleWorldModule>(HandleSlot::VehicleWorld);
        const RaceCarModule* cars = FindModule<RaceCarModule>(HandleSlot::RaceCar);
        if (world == nullptr || car < 0 || car >= VehicleWorldInbox::kRaceCars)
            return 0u;
        uint32_t n = 0;
        const VehicleContactLists& lists = world->contactLists;
        const VehicleContactRecord* contacts = lists.GetCarContacts(car);
        for (uint32_t i = 0; contacts != nullptr && i < lists.GetCarContactCount(car) && n < capacity; ++i)
        {
            const VehicleContactRecord& r = contacts[i];
            // An ordinary contact counts only if at least one side is an active race car's entity.
            // Without the race car module nothing in this list can qualify, while the two sources
            // below still contribute.
            if (cars != nullptr && (cars->IsActiveCarEntityId(r.ownEntityId) || cars->IsActiveCarEntityId(r.otherEntityId)))
                out[n++] = r.ownPoints;
        }
        const RaceCarContactRecord* extended = lists.GetCarExtendedContacts(car);
        for (uint32_t i = 0; extended != nullptr && i < lists.GetCarExtendedContactCount(car) && n < capacity; ++i)
            out[n++] = extended[i].contact.ownPoints;
        const CollisionAnalyzer& analyser = world->collisionAnalyzer;
        // At most one world contact is added per car, and only while the car is in the vehicle
        // set. Indexing by car relies on the range test at the top.
        if (n < capacity && world->IsVehicleInSet(car) && analyser.carWorldContacts != nullptr)
            out[n++] = analyser.carWorldContacts[car].point;
        return n;
    };
    // The race tracker stands for the mode's race object: its length while a race runs, and a
    // competitor's share of it driven.
    links.getRaceLength = []
    {
        const GameLogicModuleState* logic = GameLogic();
        // The tracker is a member of the module, so this pointer is null only when the state or
        // its module is missing; whether a race is under way is a separate question for IsRunning.
        const GameMode* race = logic != nullptr && logic->module != nullptr ? &logic->module->raceTracker : nullptr;
        return race != nullptr && race->IsRunning() ? race->raceLength : 0.0f;
    };
    links.getRaceProgress = [](int32_t c)
    {
        const GameLogicModuleState* logic = GameLogic();
        const GameMode* race = logic != nullptr && logic->module != nullptr ? &logic->module->raceTracker : nullptr;
        // Written as a negated comparison so that a NaN length is refused along with zero and
        // negative ones, which keeps the division below valid.
        if (race == nullptr || !race->IsRunning() || !(race->raceLength > 0.0f))
            return 0.0f;
        const float left = race->GetDistanceToTarget(c);
        // With a race length of 4000 and 1000 left the progress is 0.75. A distance longer than
        // the race, say 5000, would give -0.25 and is clamped to 0. The kNoDistance marker is
        // tested first because it is not a real distance.
        return left != GameMode::kNoDistance ? std::clamp(1.0f - left / race->raceLength, 0.0f, 1.0f) : 0.0f;
    };
    // Until the modes give their competitors kinds, every racer that is no cop is of the kind
    // chasers go after.
    links.getCompetitorKind = [](int32_t c)
    {
        const GameLogicModuleState* logic = GameLogic();
        const bool cop = logic != nullptr && logic->Competitors() != nullptr && logic->Competitors()->IsCop(c);
        // An inactive competitor gets 0 just as a cop does, so 0 alone does not identify a cop.
        return ActiveCompetitor(c) != nullptr && !cop ? 1 : 0;
    };
    // The race route is the challenge route the chevrons fence: at each fenced junction, the link
    // toward the route segment after it.
    links.getRaceRouteChoices = [](RouteTable::Choice* out, uint32_t capacity)
    {
        const GameLogicModuleState* logic = GameLogic();
        if (logic == nullptr || logic->module == nullptr || out == nullptr)
            return 0u;
        const JunctionOverrideTable& table = logic->module->chevrons.overrides;
        uint32_t n = 0;
        // The loop is bounded by the table's capacity as well as its count. Entries with a
        // negative linkB have no onward link and are skipped, which also keeps the unsigned cast
        // valid; the output stays packed, so links 2, -1, 0 give two choices.
        for (uint32_t i = 0; i < table.count && i < JunctionOverrideTable::kCapacity && n < capacity; ++i)
            if (table.entries[i].linkB >= 0)
                out[n++] = {table.entries[i].node, uint32_t(table.entries[i].linkB)};
        return n;
    };
    links.getCompetitorRecord = [](int32_t c)
    {
        const GameLogicModuleState* logic = GameLogic();
        return logic != nullptr ? logic->GetCompetitorAIRecordId(c) : -1;
    };
    links.getTrafficActiveSet = []() -> const uint64_t*
    {
        const TrafficSystem* traffic = Traffic();
        // This hands out traffic's own words, not a copy, so the caller sees the set change as
        // traffic does and must not keep the pointer beyond the traffic module's life.
        return traffic != nullptr ? traffic->alive.words : nullptr;
    };
    links.getTrafficVehicle = [](uint32_t index, AITrafficView& out)
    {
        const TrafficSystem* traffic = Traffic();
        // Only the index range is checked. A true result does not mean the vehicle is alive; that
        // has to be read from the active set.
        if (traffic == nullptr || index >= TrafficLimits::kRecords)
            return false;
        const TrafficVehicleEntity& e = traffic->entities[index];
        out.position = traffic->worldMatrices[index].rows[3];
        out.forward = traffic->worldMatrices[index].rows[2];
        out.velocity = e.velocity;
        out.modelSize = e.boundingRadius.x;
        return true;
    };
}

void InstallDriverPoseLink(RaceCarLinks& links)
{
    links.getDriverPose = [](uint32_t owner, KoMathVPU::Vector4& direction, float& speed, KoMathVPU::Vector4& position)
    {
        // The owner arrives unsigned, so a stored -1 becomes -1 again through the cast before it
        // is looked up.
        const Competitor* c = ActiveCompetitor(int32_t(owner));
        const AIModule* ai = AI();
        // The three outputs are written only when the controller is active and has asked for a
        // reposition; otherwise they keep the caller's values. The controller is addressed by
        // aiDriver, not by the competitor index.
        if (c == nullptr || ai == nullptr || !ai->IsControllerActive(c->aiDriver) ||
            !ai->IsRepositionRequested(c->aiDriver))
            return false;
        ai->GetRepositionDirection(c->aiDriver, direction);
        ai->GetRepositionPosition(c->aiDriver, position);
        speed = ai->GetRepositionSpeed(c->aiDriver);
        return true;
    };
}

void InstallDriverRoutePointLink(VehicleDamageManager& damage)
{
    damage.getDriverRoutePoint = [](int32_t car, KoMathVPU::Vector4& point)
    {
        // Goes from car to competitor to AI record. The key here is aiRecordId, a different field
        // from the aiDriver used for the pose, and the two are not interchangeable.
        const Competitor* c = ActiveCompetitor(CompetitorOfCar(car));
        const AIModule* ai = AI();
        return c != nullptr && ai != nullptr && ai->GetDriverRoutePoint(c->aiRecordId, point);
    };
}

void InstallHelicopterPathLink(HelicopterLinks& links)
{
    // The helicopter flies the road as a racer would drive the challenge route: the race planner
    // over the AI module's road graph, through the fenced junctions' choices.
    links.seedPath = [](AIPath& path, const KoMathVPU::Vector4& position, const KoMathVPU::Vector4& direction)
    {
        // The path is cleared before anything can fail, so an early return leaves it empty instead
        // of holding an old route.
        path.Clear();
        const AIModule* ai = AI();
        const AIData* data = ai != nullptr ? ai->GetAIData() : nullptr;
        AIJunctionChoices choices{};
        // Non-null data implies a non-null AI module, so the short-circuit makes the call on ai
        // valid. If the junction choices cannot be loaded, no path is built at all.
        if (data == nullptr || !ai->LoadJunctionChoices(choices))
            return;
        BuildRacePath(path, *data, position, direction, choices);
    };
}
