/*
 * Copies each simulated car's state from the vehicle world into its record and wheel entities,
 * then decides which cars must be put back. Both passes skip a car that is inactive, has no model,
 * is not in the vehicle world or yields no state. Recovery reads the world matrix that the sync
 * pass writes, so it judges the latest synced pose. Its timers and last good pose carry over
 * between calls.
 */
#include <algorithm>
#include <cmath>

#include "racecar/race_car_module.h"
#include "racecar/race_car_module_posts.h"
#include "racecar/race_car_support.h"

namespace
{
using namespace RaceCarSupport;

// With row vectors, world = local * R + T, so multiplying by the transpose undoes the rotation,
// provided the rows are unit length and at right angles. Translation is left to the caller.
KoMathVPU::Vector4 RotateByTranspose(const KoMathVPU::Matrix44& m, const KoMathVPU::Vector4& v)
{
    // Rt applied to v: the dot products of v with the three rows.
    const KoMathVPU::Vector4* r = m.rows;
    return {r[0].x * v.x + r[0].y * v.y + r[0].z * v.z, r[1].x * v.x + r[1].y * v.y + r[1].z * v.z,
            r[2].x * v.x + r[2].y * v.y + r[2].z * v.z, 0.0f};
}
} // namespace

void RaceCarModule::SyncCarsFromVehicles()
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::VehicleWorld);
    if (handle != nullptr)
        handle->flags = uint8_t(handle->flags | ModuleHandle::kReading);
    for (int32_t car = 0; car < kCars; ++car)
    {
        RaceCarRecord& r = cars[car];
        CarVehicleState vehicle;
        if (!r.IsActive() || !r.HasModel() || !IsCarInVehicleWorld(car) ||
            links.getCarVehicleState == nullptr || !links.getCarVehicleState(car, vehicle))
            continue;
        const KoMathVPU::Matrix44& m = vehicle.world;
        r.worldMatrix = m;
        r.velocity = vehicle.velocity;
        r.engineState = vehicle.engineState;
        if (vehicle.hasDamage != 0)
        {
            r.damageLevel = vehicle.damageLevel;
            r.damageScalars[0] = vehicle.damageScalars[0];
            r.damageScalars[1] = vehicle.damageScalars[1];
        }
        // The car's own position in its turned frame; subtracting it from a wheel's turned
        // position gives the offset. With no rotation, a car at (10, 0, 5) and a wheel at (11, 0,
        // 7) give (1, 0, 2).
        const KoMathVPU::Vector4 t = RotateByTranspose(m, m.rows[3]);
        // The part count comes from data; a car owns only its own four wheel entities.
        const uint32_t parts = std::min(r.partCount, kWheelsPerCar);
        for (uint32_t k = 0; k < parts; ++k)
        {
            WheelEntity& wheel = *GetWheel(car, k);
            const KoMathVPU::Matrix44& frame = vehicle.wheelFrames[k];
            for (int row = 0; row < 3; ++row)
                wheel.localMatrix.rows[row] = RotateByTranspose(m, frame.rows[row]);
            const KoMathVPU::Vector4 p = RotateByTranspose(m, frame.rows[3]);
            wheel.localMatrix.rows[3] = {p.x - t.x, p.y - t.y, p.z - t.z, 1.0f};
            wheel.spinRate = std::fabs(vehicle.wheelGeometryX[k]);
        }
    }
    if (handle != nullptr)
        handle->flags = uint8_t(handle->flags & ~ModuleHandle::kReading);
}

void RaceCarModule::RecoverCars()
{
    ModuleCommandBuffer* vehicleInbox = FindInbox(InboxSlot::VehicleWorld);
    ModuleCommandBuffer* cameraInbox = FindInbox(InboxSlot::CameraEntity);
    RaceCarPosting vehiclePosting(vehicleInbox);
    RaceCarPosting cameraPosting(cameraInbox);
    const float dt = SimulationDt();
    for (int32_t car = 0; car < kCars; ++car)
    {
        RaceCarRecord& r = cars[car];
        CarVehicleState vehicle;
        if (!r.HasModel() || !r.IsActive() || !IsCarInVehicleWorld(car) ||
            links.getCarVehicleState == nullptr || !links.getCarVehicleState(car, vehicle))
            continue;
        // Stays -1 when there is no owner or no link to ask: the car is still recovered, but no
        // camera command is posted for it.
        int32_t type = -1;
        if (r.owner != RaceCarRecord::kNoOwner && links.getCompetitorType != nullptr)
            type = links.getCompetitorType(r.owner);
        // A remote player's car is put back by its owner's machine.
        if (type == 1)
            continue;
        CarRecovery& state = recovery[car];
        // Puts the car back at the last pose saved below. It leaves the timers alone, so callers
        // clear the ones they need to.
        const auto reset = [&]
        {
            if (links.fillPlacementSlot != nullptr)
                links.fillPlacementSlot(car, state.referenceMatrix, KoMathVPU::Vector4{}, 1, 0);
            if (type == 0)
                PostRaceCarCommand(cameraInbox, RaceCarPosts::CameraCarResetCommand{});
        };
        const KoMathVPU::Vector4& position = r.GetPosition();
        if (position.y < kFallLimit)
            reset();
        if ((r.groundSurface & kResetSurfaceBit) != 0 && r.heightAboveGround < kResetSurfaceHeight)
            reset();
        // These cars leave with their timers and counters untouched, but the two checks above have
        // already applied to them.
        if (vehicle.driveState != 0 || vehicle.statusFlag != 0)
            continue;
        bool onWheels = true;
        for (float contact : vehicle.wheelContact)
            onWheels = onWheels && std::fabs(contact) > kWheelContactLimit;
        // The y part of the car's up axis is 1 when upright, 0 on its side and -1 on its roof.
        const bool upsideDown = r.worldMatrix.rows[1].y < kUprightLimit;
        if (upsideDown)
            state.upsideDownTimer += dt;
        if (onWheels && !upsideDown && (r.groundSurface & (kBadSurfaceBit | kResetSurfaceBit)) == 0)
        {
            // The timer counts time since the last save, not time spent at rest, so the pose is
            // renewed at most once per kRestTime, and only from a car standing well.
            if (state.restTimer > kRestTime)
            {
                state.referenceMatrix = r.worldMatrix;
                state.restTimer = 0.0f;
            }
            state.lastUprightPosition = position;
        }
        state.restTimer += dt;
        if (state.upsideDownTimer > kUpsideDownTime)
        {
            reset();
            state.upsideDownTimer = 0.0f;
        }
        if ((r.groundSurface & kBadSurfaceBit) != 0)
        {
            // Not cleared by a reset: the car goes back on every pass while the bit stays.
            ++state.badSurfaceFrames;
            if (state.badSurfaceFrames >= kBadSurfaceFrames)
            {
                reset();
                state.upsideDownTimer = 0.0f;
            }
        }
        else
            state.badSurfaceFrames = 0;
    }
}
