/*
 * Supplies the real side of the link table: small readers that look up the race car, vehicle
 * world, traffic and camera modules and reduce their records to the plain structs of the header.
 * Modules are looked up anew on each call, and a missing one gives a neutral answer such as zero,
 * -1 or false instead of failing. DefaultLinks gathers the readers, and GetLinks exposes the one
 * static table, which tests may overwrite and ResetLinks restores. The clock functions at the end
 * bypass the table and ask the system module directly.
 */
#include "gamelogic/pursuit/pursuit_world.h"

#include "app/modules/module_directory.h"
#include "camera/camera_entity_module.h"
#include "core/time/game_clock.h"
#include "gamelogic/module_commands.h"
#include "player/system_module.h"
#include "racecar/race_car_module.h"
#include "traffic/traffic_module.h"
#include "vehicle/vehicle_world_module.h"

namespace pursuit_world_detail
{
const RaceCarModule* RaceCars()
{
    return FindModule<RaceCarModule>(HandleSlot::RaceCar);
}

const VehicleWorldModule* VehicleWorld()
{
    return FindModule<VehicleWorldModule>(HandleSlot::VehicleWorld);
}

bool IsVehicleWorldCar(int32_t car)
{
    return car >= 0 && car < VehicleSimWorld::kRaceCars;
}

// Joins two sources: presence, placement and velocity come from the race car module, the physics
// body from the vehicle world. A car without a record comes back all zero.
PursuitWorld::CarFacts ReadRealCar(int32_t car)
{
    PursuitWorld::CarFacts f;
    const RaceCarModule* cars = RaceCars();
    const RaceCarRecord* record = cars != nullptr ? cars->GetCarRecord(car) : nullptr;
    if (record == nullptr)
        return f;
    f.loaded = cars->HasCarModel(car) ? 1 : 0;
    f.active = cars->IsCarActive(car) ? 1 : 0;
    f.transform = record->worldMatrix;
    f.velocity = record->velocity;
    const VehicleWorldModule* world = VehicleWorld();
    // The range check has to come before GetCarVehicle, and a missing vehicle world only clears
    // this flag; the other facts stay valid.
    f.physical = world != nullptr && IsVehicleWorldCar(car) && world->GetCarVehicle(car) != nullptr ? 1 : 0;
    return f;
}

uint32_t ReadEntityContacts(int32_t car, PursuitWorld::EntityContact* out, uint32_t capacity)
{
    const VehicleWorldModule* world = VehicleWorld();
    if (world == nullptr || !IsVehicleWorldCar(car))
        return 0;
    const VehicleContactRecord* records = world->contactLists.GetCarContacts(car);
    const uint32_t count = records != nullptr ? world->contactLists.GetCarContactCount(car) : 0;
    uint32_t n = 0;
    // Contacts beyond capacity are dropped, so a full buffer may mean there were more.
    for (uint32_t i = 0; i < count && n < capacity; ++i)
        out[n++] = {records[i].ownEntityId, records[i].otherEntityId};
    return n;
}

// The mean of summed contact points (w holds their count), or the point itself.
KoMathVPU::Vector4 MeanPoint(const KoMathVPU::Vector4& summed)
{
    // Guards the division: a zero count, or a NaN, takes the point as it is. Otherwise a sum of
    // (6, 0, 9) with w 3 gives (2, 0, 3). Both paths set w to 1.
    if (!(summed.w > 0.0f))
        return KoMathVPU::Vector4{summed.x, summed.y, summed.z, 1.0f};
    return KoMathVPU::Vector4{summed.x / summed.w, summed.y / summed.w, summed.z / summed.w, 1.0f};
}

uint32_t ReadCarContacts(int32_t car, PursuitWorld::CarContact* out, uint32_t capacity)
{
    const VehicleWorldModule* world = VehicleWorld();
    const RaceCarModule* cars = RaceCars();
    if (world == nullptr || cars == nullptr || !IsVehicleWorldCar(car))
        return 0;
    const RaceCarContactRecord* records = world->contactLists.GetCarExtendedContacts(car);
    const uint32_t count = records != nullptr ? world->contactLists.GetCarExtendedContactCount(car) : 0;
    const uint32_t ownId = cars->CarIndexToEntityId(car);
    uint32_t n = 0;
    // i walks the records while n counts those kept, so skipped records use up none of the
    // capacity.
    for (uint32_t i = 0; i < count && n < capacity; ++i)
    {
        const VehicleContactRecord& c = records[i].contact;
        // The record may name the car on either side.
        const bool ownFirst = c.ownEntityId == ownId;
        // If the car's id is 103 and the record holds 105 as own and 103 as other, ownFirst is
        // false and the other car is 105. The contact points below must be swapped by the same
        // flag, or each would land on the wrong car.
        const uint32_t otherId = ownFirst ? c.otherEntityId : c.ownEntityId;
        // The other side must be an active race car before its id is turned into a car index.
        if (!cars->IsActiveCarEntityId(otherId))
            continue;
        PursuitWorld::CarContact& o = out[n++];
        o.otherCar = cars->EntityIdToCarIndex(otherId);
        o.pointOnOwn = MeanPoint(ownFirst ? c.ownPoints : c.otherPoints);
        o.pointOnOther = MeanPoint(ownFirst ? c.otherPoints : c.ownPoints);
        o.thirdCar = records[i].aggressor;
    }
    return n;
}

int32_t ActiveCarOfEntity(uint32_t entity)
{
    const RaceCarModule* cars = RaceCars();
    return cars != nullptr && cars->IsActiveCarEntityId(entity) ? cars->EntityIdToCarIndex(entity) : -1;
}

bool CrashBit(int32_t car)
{
    const VehicleWorldModule* world = VehicleWorld();
    return world != nullptr && world->IsCrashBitSet(car);
}

bool LastCollision(int32_t car, int32_t& other, int64_t& timeUs)
{
    const VehicleWorldModule* world = VehicleWorld();
    // The checks short-circuit, so without a vehicle world or with a car out of range the outputs
    // are left untouched.
    return world != nullptr && IsVehicleWorldCar(car) && world->damageManager.GetLastAttacker(car, &other, &timeUs);
}

uint32_t FirstTrafficEntityId()
{
    const TrafficModule* traffic = FindModule<TrafficModule>(HandleSlot::Traffic);
    return traffic != nullptr ? traffic->GetFirstVehicleEntityId() : 0xFFFFFFFFu;
}

bool MirrorHidden()
{
    const auto* camera =
        static_cast<const CameraEntityModuleState*>(GetModuleDirectory().GetHandleSlot(HandleSlot::CameraEntity));
    return camera != nullptr && camera->IsMirrorHiddenByFirstView();
}

// Through the main camera's view and projection (row vectors): in front and on the screen.
bool ProjectThroughFirstView(const KoMathVPU::Vector4& p, float& x, float& y)
{
    const auto* state =
        static_cast<const CameraEntityModuleState*>(GetModuleDirectory().GetHandleSlot(HandleSlot::CameraEntity));
    const CameraEntityModule* camera = state != nullptr ? state->GetModule() : nullptr;
    if (camera == nullptr)
        return false;
    const KoMathVPU::Matrix44& m = camera->mainCamera.renderCamera.frustumMatrix;
    // Adding row 3 unscaled treats p as a point with w 1; p.w is never read. Depth is not computed
    // because only x, y and the divisor are needed.
    const float cx = p.x * m.rows[0].x + p.y * m.rows[1].x + p.z * m.rows[2].x + m.rows[3].x;
    const float cy = p.x * m.rows[0].y + p.y * m.rows[1].y + p.z * m.rows[2].y + m.rows[3].y;
    const float cw = p.x * m.rows[0].w + p.y * m.rows[1].w + p.z * m.rows[2].w + m.rows[3].w;
    // Must come before the division: a point behind the camera has a negative cw, which would flip
    // its signs and could put it on the screen.
    if (!(cw > 0.0f))
        return false;
    const float sx = cx / cw, sy = cy / cw;
    // The edges count as on the screen, and the negated form also rejects NaN. With cx 2 and cw 4,
    // sx is 0.5 and passes.
    if (!(sx >= -1.0f && sx <= 1.0f && sy >= -1.0f && sy <= 1.0f))
        return false;
    // The outputs are written only on success.
    x = sx;
    y = sy;
    return true;
}

void WholeHud(float& left, float& right)
{
    left = right = 0.0f;
}

PursuitWorld::Links& Table()
{
    // Built from the defaults on first use, so it doesn't depend on the order in which static
    // objects are initialised.
    static PursuitWorld::Links links = PursuitWorld::DefaultLinks();
    return links;
}
} // namespace pursuit_world_detail
using namespace pursuit_world_detail;

namespace PursuitWorld
{
// A link added to the struct also needs a line here, or it stays null in the real game.
Links DefaultLinks()
{
    Links l;
    l.readCar = ReadRealCar;
    l.getEntityContacts = ReadEntityContacts;
    l.getCarContacts = ReadCarContacts;
    l.activeCarOfEntity = ActiveCarOfEntity;
    l.isCrashBitSet = CrashBit;
    l.getLastCollision = LastCollision;
    l.getFirstTrafficEntityId = FirstTrafficEntityId;
    l.isMirrorHiddenByFirstView = MirrorHidden;
    l.postWreckCar = VehicleWorldPosts::WreckCar;
    l.projectToFirstView = ProjectThroughFirstView;
    l.getHorizontalDisplayBounds = WholeHud;
    return l;
}

// The reference is to the live table, so assigning to it changes the links for every later caller.
Links& GetLinks()
{
    return Table();
}

void ResetLinks()
{
    // Assigns in place, so references taken earlier from GetLinks stay valid and see the defaults
    // again.
    Table() = DefaultLinks();
}

const GameClock* SimClock()
{
    SystemModule* system = FindModule<SystemModule>(HandleSlot::System);
    return system != nullptr ? system->GetSimClock() : nullptr;
}

bool IsClockRunning()
{
    const GameClock* clock = SimClock();
    // A missing clock counts as stopped.
    return clock != nullptr && clock->running != 0;
}

float FrameSeconds()
{
    const GameClock* clock = SimClock();
    // A step of 0.02 at scale 0.5 gives 0.01 seconds. The running flag is not consulted, so
    // callers that care about a stopped clock must ask IsClockRunning as well.
    return clock != nullptr ? clock->step * clock->scale : 0.0f;
}

int64_t FrameMicroseconds()
{
    const GameClock* clock = SimClock();
    return clock != nullptr ? clock->StepMicroseconds() : 0;
}

int64_t SimulationTimeUs()
{
    const GameClock* clock = SimClock();
    // 0 also stands for a missing clock, so it can't be told apart from a simulation time of zero.
    return clock != nullptr ? int64_t(clock->timeUs) : 0;
}
} // namespace PursuitWorld
