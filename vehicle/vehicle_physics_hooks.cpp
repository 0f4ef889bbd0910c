/*
 * Answers the physics world's questions about vehicles while it solves contacts.
 * InstallPhysicsHooks puts plain functions on the world; each tests the object's type token before
 * casting, then hands over to the race car or traffic class. For a chassis set, LinkChassisSet
 * fills in the mount and ground contact before the solve, and the store functions bring the
 * results back to the car. Wheel numbers run from 1 to 4, with 0 for the main body, so the
 * matching entry in the wheels array is the number minus one.
 */
#include "vehicle/vehicle_physics_hooks.h"

#include "app/modules/module_directory.h"
#include "physics/chassis_contact_set.h"
#include "physics/pair_contact_params.h"
#include "physics/physics_world.h"
#include "physics/rigid_body.h"
#include "racecar/race_car_module.h"
#include "vehicle/physics_object_classes.h"

using KoMathVPU::Vector4;

namespace
{
// A transfer coefficient of 1: the whole change of the wheel's suspension speed reaches the mount.
constexpr float kMountTransfer = 1.0f;

// Null when the module directory has no race-car handle, so callers must test the result.
const RaceCarModule* FindHookRaceCars()
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::RaceCar);
    return handle != nullptr ? handle->Module<RaceCarModule>() : nullptr;
}

// Bit b set when body b of the object is one of the vehicle's four wheel bodies.
uint32_t VehicleWheelBodies(const PhysicsObject& object)
{
    if (!object.IsA(&VehiclePhysicsObject::kTypeToken))
        return 0;
    const auto& vehicle = static_cast<const VehiclePhysicsObject&>(object);
    uint32_t marked = 0;
    // The mask has 32 bits, and shifting by 32 or more would be undefined, so later bodies are not
    // looked at. With the chassis as body 0 and the wheels as bodies 1 to 4 the result is 0x1E.
    for (int32_t b = 0; b < object.bodyCount && b < 32; ++b)
        for (const VehicleWheel& wheel : vehicle.wheels)
            if (wheel.body != nullptr && object.bodies[b] == wheel.body)
                marked |= 1u << b;
    return marked;
}

void LinkVehicleChassisSet(PhysicsObject& object, ChassisContactSet& set)
{
    if (object.IsA(&RaceCarPhysicsObject::kTypeToken))
        static_cast<RaceCarPhysicsObject&>(object).LinkChassisSet(set, set.wheelNumber);
    else if (object.IsA(&TrafficPhysicsObject::kTypeToken))
        static_cast<TrafficPhysicsObject&>(object).LinkChassisSet(set, set.wheelNumber);
}

// The wheel's suspension mount and, while it touches, its ground contact as the set's row.
void AddWheelGround(ChassisContactSet& set, const VehicleWheel& wheel, const Vector4& mount,
                    const Vector4& position, const Vector4& normal, uint8_t touching)
{
    // The mount is written before the contact test, so a wheel in the air still has one. The w of
    // the mount passed in is dropped, since this lane carries the transfer coefficient.
    set.mountPoint = Vector4{mount.x, mount.y, mount.z, kMountTransfer};
    if (wheel.body == nullptr || touching == 0)
        return;
    // The row takes the contact point both in world space and in the wheel body's own frame. For
    // an unrotated wheel centred at height 0.35 with its contact at height 0, the local y is
    // -0.35.
    set.AddRow(*wheel.body, normal, position, wheel.body->WorldToLocalPoint(position), Vector4{});
}

void StoreTrafficWheelResult(PhysicsObject& object, uint8_t wheel, const Vector4& result)
{
    if (object.IsA(&TrafficPhysicsObject::kTypeToken))
        static_cast<TrafficPhysicsObject&>(object).StoreWheelResult(wheel, result);
}

void StoreRaceCarWheelResult(PhysicsObject& object, uint8_t wheel, const TyreContactRecord& record)
{
    if (object.IsA(&RaceCarPhysicsObject::kTypeToken))
        static_cast<RaceCarPhysicsObject&>(object).StoreWheelResult(wheel, record);
}
} // namespace

// Each missing link in the chain from car to record to owner to competitor type gives false, so a
// car without a known driver matches no type.
bool Vehicle::IsDrivenByPlayer(const RaceCarPhysicsObject& car, uint32_t competitorType)
{
    const RaceCarModule* raceCars = FindHookRaceCars();
    if (raceCars == nullptr || !raceCars->IsCarActive(car.raceCarIndex))
        return false;
    const RaceCarRecord* record = raceCars->GetCarRecord(car.raceCarIndex);
    if (record == nullptr || record->owner == RaceCarRecord::kNoOwner ||
        raceCars->links.getCompetitorType == nullptr)
        return false;
    const int32_t type = raceCars->links.getCompetitorType(record->owner);
    // Game logic may answer with a negative number for no competitor. The sign is tested before
    // the cast, which would turn -1 into 0xFFFFFFFF.
    return type >= 0 && uint32_t(type) == competitorType;
}

void Vehicle::DescribeContactSubject(const PhysicsObject& object, PairContactSubject* subject)
{
    if (subject == nullptr)
        return;
    if (object.IsA(&RaceCarPhysicsObject::kTypeToken))
    {
        const auto& car = static_cast<const RaceCarPhysicsObject&>(object);
        subject->family = PairContactSubject::kRaceCar;
        // The three tests in the order the parameters ask them: local, AI, remote.
        subject->driver =
            IsDrivenByPlayer(car, PairContactSubject::kLocalPlayer)    ? PairContactSubject::kLocalPlayer
            : IsDrivenByPlayer(car, PairContactSubject::kAI)           ? PairContactSubject::kAI
            : IsDrivenByPlayer(car, PairContactSubject::kRemotePlayer) ? PairContactSubject::kRemotePlayer
                                                                       : PairContactSubject::kNoDriver;
        // Values are copied as they stand at this call, so a later change to the car shows only
        // once it is described again.
        subject->wreckState = car.driveState;
        subject->knockedA = car.knockedA;
        subject->knockedB = car.knockedB;
        subject->wreckPending = car.wreckPending;
        subject->soft = car.soft;
        subject->contactFlagA = car.contactFlagA;
        subject->contactFlagB = car.contactFlagB;
        subject->stateAfterFrozen = car.stateByte;
        subject->angularShare = car.angularShare;
    }
    else if (object.IsA(&TrafficPhysicsObject::kTypeToken))
    {
        subject->family = PairContactSubject::kTraffic;
        // Only the family and this flag are written for traffic; the other fields keep what the
        // caller put there.
        subject->trafficFlag = static_cast<const TrafficPhysicsObject&>(object).trafficFlag;
    }
    else if (object.IsA(&GenericPhysicsObject::kTypeToken))
        subject->family = PairContactSubject::kGeneric;
}

void Vehicle::InstallPhysicsHooks(PhysicsWorld& world)
{
    world.describeContactSubject = &Vehicle::DescribeContactSubject;
    // The links are given by position: wheel bodies, set filling, traffic results, race car
    // results.
    world.islandManager.chassisLinks = ChassisSetLinks{&VehicleWheelBodies, &LinkVehicleChassisSet,
                                                       &StoreTrafficWheelResult, &StoreRaceCarWheelResult};
}

void RaceCarPhysicsObject::LinkChassisSet(ChassisContactSet& set, uint8_t wheelNumber)
{
    if (wheelNumber >= kTyreRecords)
        return;
    set.tyreStatus = tyreStatus;
    // The main body's set gets its tyre state here too; what it lacks is a mount and a ground row,
    // as it leaves a few lines further on.
    set.tyreState.Copy(tyres[wheelNumber]);
    // A radius of zero marks a tyre that was never set up, and such a wheel falls back to the
    // simple friction.
    set.useTyreModel = set.tyreState.GetRadius() > 0.0f ? 1 : 0;
    if (wheelNumber == ChassisContactSet::kMainBodyWheel)
        return;
    // The wheel's joint for this solve, as the last post-physics update left it: its rest
    // position and ground contact. Before the first one the wheel itself stands in.
    WheelJointSetup joint;
    BuildWheelJoint(joint, wheelNumber);
    const VehicleWheel& wheel = wheels[wheelNumber - 1];
    // The joint counts as built once it names a body. Rest position, contact point, normal and
    // touching flag then all come from the same source; mixing them would pair a mount with a
    // contact from another moment.
    const bool fromJoint = joint.joint.body != nullptr;
    const WheelJointInputs& in = joint.joint.inputs;
    const Vector4 mount = fromJoint ? Vector4{in.restPosition[0], in.restPosition[1], in.restPosition[2], 0.0f}
                                    : wheel.restPosition;
    const Vector4& position = fromJoint ? joint.joint.contactPosition : wheel.contactPosition;
    const Vector4& normal = fromJoint ? joint.joint.contactNormal : wheel.contactNormal;
    const uint8_t touching = fromJoint ? joint.joint.contactTouching : wheel.touching;
    AddWheelGround(set, wheel, mount, position, normal, touching);
}

void TrafficPhysicsObject::LinkChassisSet(ChassisContactSet& set, uint8_t wheelNumber) const
{
    // The simple model keeps no tyre records: its wheels run the simple friction on the ground
    // contact their probe found this update.
    if (wheelNumber < 1 || wheelNumber > 4)
        return;
    const VehicleWheel& wheel = wheels[wheelNumber - 1];
    AddWheelGround(set, wheel, wheel.restPosition, wheel.contactPosition, wheel.contactNormal, wheel.touching);
}

void RaceCarPhysicsObject::StoreWheelResult(uint8_t wheelNumber, const TyreContactRecord& record)
{
    if (wheelNumber >= kTyreRecords)
        return;
    // The full record is kept under the wheel number, main body included. Only real wheels have an
    // entry in wheelOutputs, so number 2 also goes to wheelOutputs[1] and number 0 stops here.
    tyreContacts[wheelNumber] = record;
    if (wheelNumber != ChassisContactSet::kMainBodyWheel)
        wheelOutputs[wheelNumber - 1].TakeTyreContact(record);
}

void RaceCarPhysicsObject::ResetTyreRecords()
{
    // Starts at 1 so that the main body's tyre state and contact survive. The tyre status and
    // angular share belong to the whole car and are cleared once, after the loop.
    for (uint32_t w = 1; w < kTyreRecords; ++w)
    {
        tyres[w].Reset();
        tyreContacts[w].Clear();
    }
    tyreStatus.Clear();
    angularShare = Vector4{};
}
