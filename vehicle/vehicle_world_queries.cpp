/*
 * Answers questions about vehicles in the world: velocities, world matrices, ground data,
 * contacts, travel direction and sound emitters. A vehicle id, race car index or traffic key is
 * first resolved to an object, then for motion to its main body, and the by-car, by-id and
 * by-traffic forms share static helpers for the reading itself. A failed lookup gives a neutral
 * answer, such as a zero vector, an identity matrix, -1 or null. Contact and emitter queries
 * return pointers into the module's own storage, so they hold only while that storage is
 * unchanged.
 */
#include "app/modules/module_directory.h"
#include "gamelogic/game_logic_module.h"
#include "physics/physics_object.h"
#include "physics/rigid_body.h"
#include "vehicle/vehicle_wheel.h"
#include "racecar/race_car_module.h"
#include "vehicle/vehicle_world_module.h"

#include <cmath>
#include <cstring>

namespace
{
const PhysicsObject* ObjectOfVehicle(const VehicleWorldModule& module, uint16_t vehicleId)
{
    // The search result goes to the table unchecked, so an unknown id has to come out of Get as
    // null; callers test only the pointer.
    return module.vehicles.Get(module.simWorld.FindEntryById(vehicleId));
}
} // namespace

RigidBody* Vehicle::GetActiveBody(const PhysicsObject& vehicle)
{
    return vehicle.GetMainBody();
}

void Vehicle::GetLinearVelocity(const PhysicsObject& vehicle, KoMathVPU::Vector4& out)
{
    const RigidBody* body = GetActiveBody(vehicle);
    // An inactive body keeps its stored velocity, so the flag must be tested as well as the
    // pointer. Other flag bits do not matter. The active branch copies all four components, w
    // included.
    if (body != nullptr && (body->flags & RigidBody::kFlagInactive) == 0)
        out = body->linearVelocity;
    else
        out = KoMathVPU::Vector4{0.0f, 0.0f, 0.0f, 0.0f};
}

void VehicleWorldModule::GetVehicleVelocity(KoMathVPU::Vector4* out, uint16_t vehicleId) const
{
    *out = KoMathVPU::Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    // The zero written first is the answer when no object is found, since GetLinearVelocity is
    // then not called.
    if (const PhysicsObject* object = ObjectOfVehicle(*this, vehicleId))
        Vehicle::GetLinearVelocity(*object, *out);
}

void VehicleWorldModule::GetCarVehicleVelocity(KoMathVPU::Vector4& out, int32_t car) const
{
    out = KoMathVPU::Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    if (const VehiclePhysicsObject* vehicle = GetCarVehicle(car))
        Vehicle::GetLinearVelocity(*vehicle, out);
}

// The vector is the main body's angular velocity, with the same zero for a missing or inactive
// body as the linear queries.
void VehicleWorldModule::GetCarBodyVector(KoMathVPU::Vector4& out, int32_t car) const
{
    out = KoMathVPU::Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    const VehiclePhysicsObject* vehicle = GetCarVehicle(car);
    const RigidBody* body = vehicle != nullptr ? Vehicle::GetActiveBody(*vehicle) : nullptr;
    if (body != nullptr && (body->flags & RigidBody::kFlagInactive) == 0)
        out = body->angularVelocity;
}

void VehicleWorldModule::GetVehicleMatrix(KoMathVPU::Matrix44* out, uint16_t vehicleId) const
{
    const PhysicsObject* object = ObjectOfVehicle(*this, vehicleId);
    if (object != nullptr)
    {
        *out = object->GetWorldMatrix();
        return;
    }
    *out = KoMathVPU::Matrix44{};
    // Sets the diagonal only; the other elements rely on the zeroed matrix assigned just before.
    out->rows[0].x = out->rows[1].y = out->rows[2].z = out->rows[3].w = 1.0f;
}

using KoMathVPU::Vector4;

namespace
{
const RaceCarModule* QueryRaceCars()
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::RaceCar);
    return handle != nullptr ? handle->Module<RaceCarModule>() : nullptr;
}

// The race car of whichever id is not the asked car's; -1 unless both ids are active race cars.
int32_t OtherCarOf(const RaceCarModule& cars, int32_t car, uint32_t a, uint32_t b)
{
    if (!cars.IsActiveCarEntityId(a) || !cars.IsActiveCarEntityId(b))
        return -1;
    const int32_t ca = cars.EntityIdToCarIndex(a);
    const int32_t cb = cars.EntityIdToCarIndex(b);
    // Only ca is compared, so one of the ids must belong to the asked car. For car 2, the pairs
    // (2, 5) and (5, 2) both give 5, but (3, 4) would give 3.
    return ca == car ? cb : ca;
}
} // namespace

// Returns the first other race car in list order, not the closest or hardest hit, and looks at the
// extended contacts only when the plain ones name none. Just the pointer for the list that matched
// is written, so a caller that wants to tell them apart must clear both beforehand.
int32_t VehicleWorldModule::FindCarInContact(int32_t car, const VehicleContactRecord** contact,
                                             const RaceCarContactRecord** extended) const
{
    const RaceCarModule* cars = QueryRaceCars();
    // The car range is checked before the index reaches the contact lists.
    if (cars == nullptr || car < 0 || car >= VehicleSimWorld::kRaceCars)
        return -1;
    const VehicleContactRecord* records = contactLists.GetCarContacts(car);
    for (uint32_t i = 0; records != nullptr && i < contactLists.GetCarContactCount(car); ++i)
    {
        const int32_t other = OtherCarOf(*cars, car, records[i].ownEntityId, records[i].otherEntityId);
        if (other >= 0)
        {
            if (contact != nullptr)
                *contact = &records[i];
            return other;
        }
    }
    const RaceCarContactRecord* more = contactLists.GetCarExtendedContacts(car);
    for (uint32_t i = 0; more != nullptr && i < contactLists.GetCarExtendedContactCount(car); ++i)
    {
        const int32_t other =
            OtherCarOf(*cars, car, more[i].contact.ownEntityId, more[i].contact.otherEntityId);
        if (other >= 0)
        {
            if (extended != nullptr)
                *extended = &more[i];
            return other;
        }
    }
    return -1;
}

void VehicleWorldModule::GetCarMotionInfo(CarMotionInfo* out, int32_t car) const
{
    if (out == nullptr)
        return;
    // Clearing first leaves valid at 0 when the car has no vehicle.
    std::memset(out, 0, sizeof *out);
    const VehiclePhysicsObject* v = GetCarVehicle(car);
    if (v == nullptr)
        return;
    const VehicleGroundProbe& p = v->groundProbe;
    out->point = p.point;
    out->normal = p.normal;
    const RigidBody* body = v->GetMainBody();
    // The body's position may sit above the vehicle matrix's origin, and the height is lowered by
    // that gap: body y 1.5, matrix y 1.25 and probe height 0.75 give 0.5. The point and normal are
    // passed on unshifted.
    const float offset = body != nullptr ? body->position.y - v->GetWorldMatrix().rows[3].y : 0.0f;
    out->height = p.height - offset;
    out->valid = p.valid;
    out->value = p.value;
}

bool VehicleWorldModule::HasCarEngineVoicePool(int32_t car) const
{
    const VehiclePhysicsObject* v = GetCarVehicle(car);
    return v != nullptr && v->HasEngineVoicePool();
}

Vector4 VehicleWorldModule::GetObjectLocalVelocity(const PhysicsObject* object)
{
    const RigidBody* body = object != nullptr ? object->GetMainBody() : nullptr;
    return body != nullptr && !body->IsInactive() ? body->GetLocalLinearVelocity() : Vector4{};
}

Vector4 VehicleWorldModule::GetObjectAngularVelocity(const PhysicsObject* object)
{
    const RigidBody* body = object != nullptr ? object->GetMainBody() : nullptr;
    return body != nullptr && !body->IsInactive() ? body->angularVelocity : Vector4{};
}

// Projects each wheel body's angular velocity on that body's own x axis, giving a signed spin, and
// repeats the mean in all four components. Inactive bodies are not filtered out here.
Vector4 VehicleWorldModule::GetAverageWheelSpin(const VehiclePhysicsObject* vehicle)
{
    if (vehicle == nullptr)
        return Vector4{};
    float sum = 0.0f;
    for (const VehicleWheel& wheel : vehicle->wheels)
        if (const RigidBody* b = wheel.body)
            sum += b->angularVelocity.x * b->axisX.x + b->angularVelocity.y * b->axisX.y +
                   b->angularVelocity.z * b->axisX.z;
    // The divisor stays four when a wheel has no body: three wheels at 40 and one without a body
    // give 30.
    const float mean = sum * 0.25f;
    return Vector4{mean, mean, mean, mean};
}

Vector4 VehicleWorldModule::GetTrafficLocalVelocity(int32_t key) const
{
    return GetObjectLocalVelocity(simWorld.trafficSlots.Find(key));
}

Vector4 VehicleWorldModule::GetTrafficAngularVelocity(int32_t key) const
{
    return GetObjectAngularVelocity(simWorld.trafficSlots.Find(key));
}

Vector4 VehicleWorldModule::GetTrafficWheelSpin(int32_t key) const
{
    return GetAverageWheelSpin(simWorld.trafficSlots.Find(key));
}

VehiclePhysicsObject* VehicleWorldModule::GetLocalPlayerVehicle() const
{
    const auto* logic =
        static_cast<const GameLogicModuleState*>(GetModuleDirectory().GetHandleSlot(HandleSlot::GameLogic));
    return logic != nullptr ? GetCarVehicle(logic->GetLocalPlayerRaceCarIndex()) : nullptr;
}

int32_t VehicleWorldModule::GetCarTravelDirection(int32_t car) const
{
    const VehiclePhysicsObject* v = GetCarVehicle(car);
    if (v == nullptr)
        return 0;
    // The vehicle keeps its direction as the sign of its signed speed.
    const KoMathVPU::Vector4& s = v->signedSpeedMph;
    // The car is at rest only if all four components and the scalar speed lie within 0.5 mph of
    // zero, which stops the direction flickering around standstill. Past that, x alone decides: 3
    // gives 1 and -3 gives -1.
    const bool atRest = std::fabs(s.x) <= 0.5f && std::fabs(s.y) <= 0.5f && std::fabs(s.z) <= 0.5f &&
                        std::fabs(s.w) <= 0.5f && std::fabs(v->GetSignedSpeed()) <= 0.5f;
    if (atRest)
        return 0;
    return s.x > 0.0f ? 1 : -1;
}

VehicleEmitter* VehicleWorldModule::GetVehicleEmitter(int32_t index)
{
    // UpdateRaceCarSounds resets and refills these slots, so values read through the pointer
    // change with each sound update.
    return index >= 0 && index < 8 ? &simWorld.vehicleEmitters[index] : nullptr;
}
