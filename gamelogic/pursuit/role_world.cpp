#include "gamelogic/pursuit/role_world.h"

#include <cfloat>

#include "app/modules/manager_call_log.h"
#include "gamelogic/competitor_services.h"
#include "gamelogic/module_commands.h"
#include "gamelogic/pursuit/role_host.h"
#include "vehicle/damage_commands.h"

namespace role_world_detail
{
RoleWorld::Links& Table()
{
    static RoleWorld::Links links = RoleWorld::DefaultLinks();
    return links;
}

void Log(const char* operation, uint64_t value)
{
    ManagerCallLog::Record("RoleWorld", operation, value);
}

bool NotCrashed(int32_t)
{
    return false;
}
int32_t NoEvent(int32_t)
{
    return 0;
}
void PostDrivenByAICommand(int32_t car, uint8_t flag)
{
    Log("DrivenByAI", uint64_t(uint32_t(car)) << 8 | flag);
    VehicleWorldCommands::SetDrivenByAICommand c;
    c.drivenByAI = flag;
    c.car = car;
    GameLogicPost::Post(InboxSlot::VehicleWorld, c, false);
}
bool NothingPending(int32_t)
{
    return false;
}
void RecordTeleport(int32_t competitor, const KoMathVPU::Vector4&, const KoMathVPU::Vector4&, float, uint32_t,
                    uint32_t flags)
{
    Log("TeleportVehicle", uint64_t(uint32_t(competitor)) << 32 | flags);
}
bool NoRouteDirection(int32_t, KoMathVPU::Vector4&)
{
    return false;
}
bool NoRoadPosition(const KoMathVPU::Vector4&, const KoMathVPU::Vector4&, float, uint32_t, RoleWorld::RoadPosition&)
{
    return false;
}
int32_t NoResult(int32_t)
{
    return -1;
}
float UnknownFinish(int32_t)
{
    return FLT_MAX;
}
bool NeverTouched(int32_t, uint32_t)
{
    return false;
}
void PostTouched(uint32_t vehicle, int32_t competitor)
{
    Log("TrafficTouched", uint64_t(vehicle) << 32 | uint32_t(competitor));
    TrafficCommands::SetHitTrafficVehicle(vehicle, uint32_t(competitor));
}
bool BustsAllowed(int32_t)
{
    return false;
}
void ResetDamage(int32_t car)
{
    Log("ResetCarDamage", uint64_t(int64_t(car)));
    if (car >= 0)
        RaceCarCommands::ResetCarDamageLevel(uint32_t(car));
}
bool NoRoadblock(KoMathVPU::Vector4&, int32_t&)
{
    return false;
}
int32_t NoWreckCause(int32_t)
{
    return 0;
}
uint64_t NoFeedback()
{
    return 0;
}
} // namespace role_world_detail
using namespace role_world_detail;

namespace RoleWorld
{
Links DefaultLinks()
{
    Links l;
    l.isCarCrashed = NotCrashed;
    l.getCurrentEventKind = NoEvent;
    l.findCarInContact = CompetitorServices::FindCarInContact;
    l.postDrivenByAI = PostDrivenByAICommand;
    l.isResetPending = NothingPending;
    l.teleportVehicle = RecordTeleport;
    l.getCompetitorRouteDirection = NoRouteDirection;
    l.getPositionAlongRoute = NoRoadPosition;
    l.getFinishPosition = NoResult;
    l.getDistanceToFinish = UnknownFinish;
    l.isTrafficTouched = NeverTouched;
    l.postTrafficTouched = PostTouched;
    l.isNoBustCar = BustsAllowed;
    l.resetCarDamage = ResetDamage;
    l.findLiveRoadblock = NoRoadblock;
    l.getWeaponFeedbackSequence = NoFeedback;
    l.getWreckCause = NoWreckCause;
    return l;
}

Links& GetLinks()
{
    return Table();
}

void ResetLinks()
{
    Table() = DefaultLinks();
}

bool IsCarCrashed(int32_t car)
{
    return car != -1 && Table().isCarCrashed != nullptr && Table().isCarCrashed(car);
}
int32_t GetCurrentEventKind(int32_t car)
{
    return car != -1 && Table().getCurrentEventKind != nullptr ? Table().getCurrentEventKind(car) : 0;
}
int32_t FindCarInContact(int32_t car)
{
    return car != -1 && Table().findCarInContact != nullptr ? Table().findCarInContact(car) : -1;
}
void PostDrivenByAI(int32_t car, uint8_t flag)
{
    if (car != -1 && Table().postDrivenByAI != nullptr)
        Table().postDrivenByAI(car, flag);
}
bool IsResetPending(int32_t competitor)
{
    return Table().isResetPending != nullptr && Table().isResetPending(competitor);
}
void TeleportVehicle(int32_t competitor, const KoMathVPU::Vector4& position, const KoMathVPU::Vector4& direction,
                     float speed, uint32_t trafficOption, uint32_t flags)
{
    if (Table().teleportVehicle != nullptr)
        Table().teleportVehicle(competitor, position, direction, speed, trafficOption, flags);
}
bool GetCompetitorRouteDirection(int32_t competitor, KoMathVPU::Vector4& out)
{
    return Table().getCompetitorRouteDirection != nullptr && Table().getCompetitorRouteDirection(competitor, out);
}
bool GetPositionAlongRoute(const KoMathVPU::Vector4& from, const KoMathVPU::Vector4& direction, float distance,
                           uint32_t options, RoadPosition& out)
{
    return Table().getPositionAlongRoute != nullptr &&
           Table().getPositionAlongRoute(from, direction, distance, options, out);
}
int32_t GetFinishPosition(int32_t competitor)
{
    return Table().getFinishPosition != nullptr ? Table().getFinishPosition(competitor) : -1;
}
float GetDistanceToFinish(int32_t competitor)
{
    return Table().getDistanceToFinish != nullptr ? Table().getDistanceToFinish(competitor) : FLT_MAX;
}
bool IsTrafficTouched(int32_t competitor, uint32_t vehicle)
{
    return Table().isTrafficTouched != nullptr && Table().isTrafficTouched(competitor, vehicle);
}
void PostTrafficTouched(uint32_t vehicle, int32_t competitor)
{
    if (Table().postTrafficTouched != nullptr)
        Table().postTrafficTouched(vehicle, competitor);
}
bool IsNoBustCar(int32_t car)
{
    return car != -1 && Table().isNoBustCar != nullptr && Table().isNoBustCar(car);
}
void ResetCarDamage(int32_t car)
{
    if (car != -1 && Table().resetCarDamage != nullptr)
        Table().resetCarDamage(car);
}
bool FindLiveRoadblock(KoMathVPU::Vector4& position, int32_t& owner)
{
    return Table().findLiveRoadblock != nullptr && Table().findLiveRoadblock(position, owner);
}
uint64_t GetWeaponFeedbackSequence()
{
    return Table().getWeaponFeedbackSequence != nullptr ? Table().getWeaponFeedbackSequence() : 0;
}
int32_t GetWreckCause(int32_t car)
{
    return car != -1 && Table().getWreckCause != nullptr ? Table().getWreckCause(car) : 0;
}
} // namespace RoleWorld

void RoleHost::SetLocalCompetitorController(int32_t kind, uint32_t requestKind, const AIDriveRequest* request)
{
    ManagerCallLog::Record("RoleHost", "SetLocalCompetitorController", uint64_t(uint32_t(kind)) << 32 | requestKind);
    localControllerKind = kind;
    localControllerRequestKind = requestKind;
    localControllerHasRequest = request != nullptr ? 1 : 0;
    localControllerRequest = request != nullptr ? *request : DefaultAIDriveRequest();
}
