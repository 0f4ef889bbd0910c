// The driving of physical traffic: every traffic car the vehicle world simulates gets a block of
// controls a frame from a small behaviour machine (roll on and stop, turn round, wait when boxed
// in, steer back to the lane past the racers, rejoin it); the placed objects only hold their brakes.
#include <cmath>
#include <cstring>

#include "racecar/race_car_module.h"
#include "traffic/traffic_peers.h"
#include "traffic/traffic_system.h"
#include "vehicle/vehicle_world_module.h"

using namespace TrafficLimits;
using KoMathVPU::Vector4;

namespace
{
// Behaviours.
constexpr uint8_t DrivekNormal = 0;
constexpr uint8_t DrivekNoInput = 1;
constexpr uint8_t DrivekThreePointTurn = 2;
constexpr uint8_t DrivekBoxedIn = 3;
constexpr uint8_t DrivekCrashReaction = 5;
constexpr uint8_t DrivekHold = 6;
// Driving modes.
constexpr uint8_t DrivekNoMode = 0;
constexpr uint8_t DrivekStunt = 3;
constexpr uint8_t DrivekBackNear = 4;
constexpr uint8_t DrivekBack = 5;
constexpr uint8_t DrivekBackSteered = 6;
constexpr uint8_t DrivekStopFirst = 7;
// Unlike the modes above it, this value is compared with bindingMode, not with
// physicalDrivingMode.
constexpr uint8_t DrivekWokenProxy = 2;

constexpr float DrivekStuckTime = 10.0f;
constexpr float DrivekBoxedInWait = 4.0f;
constexpr float DrivekStopSpeed = 1.0f;
constexpr float DrivekPlacedHoldTime = 3.0f;
constexpr float DrivekTenMph = 4.4704f;
constexpr float DrivekTwoMph = 0.89408f;
constexpr float DrivekFarFromLane = 20.0f;
constexpr float DrivekRejoinDistance = 1.5f;
constexpr float DrivekRejoinAlignment = 0.98f;
constexpr float DrivekRejoinTime = 5.0f;
// A squared distance, so no root is needed: 1600 stands for 40 units.
constexpr float DrivekFarRuleSq = 1600.0f;
constexpr float DrivekTurnRoundAhead = -15.0f;
constexpr float DrivekSteerStep = 0.1f;
// Steering is kept as the sine of an angle, so 0.4226 is about 25 degrees of lock.
constexpr float DrivekSteerLimit = 0.4226f;
constexpr float DrivekSteerBoost = 1.3f;
constexpr float DrivekBoostScale = 0.6f;
constexpr float DrivekAvoidMinScale = 0.2f;
constexpr float DrivekAvoidMinDistance = 1.0f;
constexpr float DrivekAvoidAlignment = 0.94f;
constexpr float DrivekHandbrakeScale = 0.7f;
constexpr float DrivekStillLimit = 0.5f;
constexpr float DrivekStillTime = 1.0f;
constexpr float DrivekBlinkTime = 0.4f;
constexpr float DrivekHeightLimit = 3.0f;
// A squared time, compared with squared distance over squared speed: 4 stands for two seconds.
constexpr float DrivekTimeLimitSq = 4.0f;
constexpr float DrivekWeight = 10.0f;
constexpr float DrivekScaleDivisor = 50.0f;
// The largest finite float. It starts the search for the lowest total and, as a mover's x, marks
// an empty lane in a mover block.
constexpr float DrivekNone = 3.4028235e38f;
constexpr uint16_t DrivekLampsOffOnEnter = TrafficVehicle::kIndicatorPhase | TrafficVehicle::kSecondPhase |
                                      TrafficVehicle::kLampAOff;

float DriveDot3(const Vector4& a, const Vector4& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
float DriveLength3(const Vector4& a)
{
    return std::sqrt(DriveDot3(a, a));
}
float DriveClamp(float v, float lo, float hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}
Vector4 DriveSub(const Vector4& a, const Vector4& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z, 0.0f};
}
Vector4 DriveScale(const Vector4& a, float s)
{
    return {a.x * s, a.y * s, a.z * s, 0.0f};
}
// Like the other vector helpers it writes w as 0, so a value carried in w, such as the speed from
// LaneDirection, must be read before the vector goes through them.
Vector4 DriveAdd(const Vector4& a, const Vector4& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z, 0.0f};
}
Vector4 DriveCross(const Vector4& a, const Vector4& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}
float DriveSign(float v)
{
    return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f);
}

void DrivePostDrive(const TrafficControlBlock& controls, uint32_t vehicle)
{
    VehicleWorldCommands::TrafficDriveCommand command;
    command.controls = controls;
    command.handle = int32_t(vehicle);
    TrafficSystem::PostVehicleWorld(&command, sizeof command);
}

TrafficControlBlock DriveStartControls(uint32_t vehicle)
{
    TrafficControlBlock controls;
    controls.trafficIndex = int32_t(vehicle);
    return controls;
}
} // namespace

// Entering the behaviour already running keeps its sub state but still restarts its timer. A
// caller that wants a later stage must set behaviourSubState after this call, because a change of
// behaviour zeroes it.
void TrafficSystem::EnterBehaviour(uint32_t i, uint8_t behaviour)
{
    TrafficVehicle& v = vehicles[i];
    if (v.behaviourState != behaviour)
        v.behaviourSubState = 0;
    v.behaviourState = behaviour;
    v.behaviourTimer = 0.0f;
}

// Gives the direction in x, y and z and packs a fourth value in w, which the callers multiply the
// direction by to get the velocity wanted on the lane. Records from kDrivers on have no motion
// state here, so their facing row is used, and an index out of range falls back to record 0.
Vector4 TrafficSystem::LaneDirection(uint32_t i) const
{
    if (i >= kDrivers)
        return worldMatrices[i < kRecords ? i : 0].rows[2];
    const Vector4& d = motionStates[i].rows[1];
    return {d.x, d.y, d.z, motionStates[i].rows[3].w};
}

// Works in one pass over the cars that are both alive and physical. The driving mode is looked at
// before the behaviour: DrivekBackNear and DrivekBackSteered go to DriveBackToLane whatever the
// behaviour is, and the other modes matter only while the behaviour is DrivekNormal.
void TrafficSystem::DrivePhysicalVehicles()
{
    // DriveBackToLane sets these bits again during the pass, so they must be emptied before the
    // loop and describe this frame only.
    farFromLane.Clear();
    frameMarks.Clear();
    // The masks are combined into a local copy, so a car that changes state during the loop does
    // not disturb the walk over the others.
    TrafficRecordSet set;
    for (uint32_t w = 0; w < TrafficRecordSet::kWords; ++w)
        set.words[w] = alive.words[w] & physical.words[w];
    const RaceCarModule* cars = TrafficPeers::RaceCars();
    for (uint32_t i = set.FindNext(0); i < kRecords; i = set.FindNext(i + 1))
    {
        // 1.
        if (DespawnIfFar(i))
            continue;
        TrafficVehicle& v = vehicles[i];
        // The slot number is used as an index just below, so a car without a valid one is skipped
        // before its timers advance.
        if (v.physicsSlot >= kPhysicsSlots)
            continue;
        PhysicalTrafficSlot& slot = physicsSlots[v.physicsSlot];
        if (i < kDrivers)
        {
            // 2.
            v.timeSinceBinding += dt;
            v.behaviourTimer += dt;
            // Runs up every frame and is put back to zero only by a posted throttle or brake, by
            // the stuck rule further down or at the end of WaitBoxedIn.
            slot.stuckTimer += dt;
            TrafficControlBlock controls = DriveStartControls(i);
            bool send = true;
            // 3.
            if (slot.idle != 0 || v.physicalDrivingMode == DrivekNoMode)
            {
                // An idle car or one with no mode still gets a block, carrying only its index, and
                // skips both the behaviours and the stuck rule.
                DrivePostDrive(controls, i);
                continue;
            }
            // 4.
            const uint8_t mode = v.physicalDrivingMode;
            const uint8_t behaviour = v.behaviourState;
            if (mode == DrivekBackNear)
            {
                // The position kept in localCarPosition serves when the local racer's index is
                // outside the snapshot; otherwise the snapshot's position replaces it.
                Vector4 car = localCarPosition;
                const bool haveCar = localRaceCar >= 0 && localRaceCar < int32_t(TrafficRacerSnapshot::kSlots);
                if (haveCar)
                    car = racers.slotPosition[localRaceCar];
                // Within 40 units of that racer the car gets an untouched block and does not
                // steer: at 30 units the square is 900, below 1600. Past that it drives back, and
                // may rejoin unless its behaviour is DrivekNoInput.
                const Vector4 d = DriveSub(worldMatrices[i].rows[3], car);
                if (DriveDot3(d, d) > DrivekFarRuleSq)
                    DriveBackToLane(i, behaviour != DrivekNoInput, controls);
            }
            else if (mode == DrivekBackSteered)
                DriveBackToLane(i, behaviour != DrivekNoInput, controls);
            else if (behaviour == DrivekNoInput)
                send = false;
            else if (behaviour == DrivekThreePointTurn)
                SteerThreePointTurn(i, controls);
            else if (behaviour == DrivekBoxedIn)
                WaitBoxedIn(i, controls);
            else if (behaviour == DrivekCrashReaction)
                CrashReaction(i, controls);
            else if (behaviour == DrivekHold)
                HoldUntilStill(i, controls);
            else if (behaviour == DrivekNormal)
            {
                if (mode == DrivekStunt)
                    HandbrakeStunt(i, controls, dt);
                else if (v.bindingMode == DrivekWokenProxy || mode == DrivekStopFirst)
                {
                    // Only the change of behaviour happens in this frame; the reaction or the hold
                    // gives its first controls in the next. The still timer is cleared below so
                    // that standstill from before does not count.
                    EnterBehaviour(i, v.bindingMode == DrivekWokenProxy ? DrivekCrashReaction : DrivekHold);
                    v.lampFlags = uint16_t(v.lampFlags & ~DrivekLampsOffOnEnter);
                    v.stillTimer = 0.0f;
                }
                else if (mode == DrivekBack)
                    DriveBackToLane(i, true, controls);
                else
                    send = false;
            }
            else
                send = false;
            // 5.
            if ((v.flags & TrafficVehicle::kInUse) == 0)
                continue;
            // 6.
            if (send)
            {
                // Reached only by a car still in use after its behaviour has run, since
                // DriveBackToLane can hand it to ReturnToTraffic.
                DrivePostDrive(controls, i);
                // The handbrake does not count as driving, so a car that only holds it goes on
                // towards the ten second limit.
                if (controls.throttle > 0.0f || controls.brake > 0.0f)
                    slot.stuckTimer = 0.0f;
            }
            // 7.
            if (v.behaviourState != DrivekBoxedIn && slot.stuckTimer >= DrivekStuckTime)
            {
                // Sub state 1 is set after the call, which has just zeroed it, and skips the
                // braking stage of WaitBoxedIn: the car goes straight to its four second wait.
                EnterBehaviour(i, DrivekBoxedIn);
                v.behaviourSubState = 1;
                v.lampFlags = uint16_t(v.lampFlags & ~DrivekLampsOffOnEnter);
                v.blinkTime = DrivekBlinkTime;
                slot.stuckTimer = 0.0f;
            }
        }
        else if (i >= kPlacedFirst && i < kCutsceneFirst)
        {
            // 3. A racer's touch lets go of the brakes for three seconds.
            if (const VehicleWorldModule* world = TrafficPeers::VehicleWorld())
            {
                // Without a body in the simulation the entry stays -1 and the count 0, so no
                // contact is looked at and the hold timer simply runs on.
                const TrafficPhysicsObject* body = world->simWorld.trafficSlots.Find(int32_t(firstEntityId + i));
                const int32_t entry = body != nullptr ? body->entryIndex : -1;
                const uint32_t count = entry >= 0 ? world->contactLists.GetEntryContactCount(entry) : 0;
                const VehicleContactRecord* contacts = count != 0 ? world->contactLists.GetEntryContacts(entry) : nullptr;
                // The racer can be on either side of a contact record, so both ids are tested.
                // While the touch lasts the timer is zeroed each frame and the brakes stay off.
                for (uint32_t k = 0; contacts != nullptr && k < count; ++k)
                    if (cars != nullptr && (cars->IsActiveCarEntityId(contacts[k].ownEntityId) ||
                                            cars->IsActiveCarEntityId(contacts[k].otherEntityId)))
                        slot.holdTimer = 0.0f;
            }
            slot.holdTimer += dt;
            TrafficControlBlock controls = DriveStartControls(i);
            if (slot.holdTimer > DrivekPlacedHoldTime)
                controls.brake = controls.handbrake = 1.0f;
            DrivePostDrive(controls, i);
        }
    }
}

void TrafficSystem::SteerThreePointTurn(uint32_t i, TrafficControlBlock& controls)
{
    TrafficVehicle& v = vehicles[i];
    const auto& m = worldMatrices[i];
    Vector4 dir = DriveSub(v.laneTarget, m.rows[3]);
    const float length = DriveLength3(dir);
    // On top of the target there is no direction to normalise; the car's own facing is used
    // instead and ends the turn at once.
    dir = length > 0.0f ? DriveScale(dir, 1.0f / length) : m.rows[2];
    if (DriveDot3(m.rows[2], dir) > 0.707f)
    {
        EnterBehaviour(i, DrivekNormal);
        return;
    }
    const float side = DriveDot3(m.rows[0], dir);
    if (v.behaviourSubState == 0)
    {
        // side is the sine of the angle to the target. One 120 degrees round gives 0.87 and keeps
        // the first stage; at about 106 degrees it reaches 0.96 and the second stage follows. The
        // frame of the change sets no pedals.
        if (std::fabs(side) <= 0.96f)
        {
            controls.throttle = 0.0f;
            controls.brake = 0.8f;
            controls.steering = side;
        }
        else
            v.behaviourSubState = 1;
    }
    else
    {
        controls.throttle = 0.8f;
        controls.brake = 0.0f;
        controls.steering = -side;
    }
}

// Goes through three steps: slow down to DrivekStopSpeed, stand for DrivekBoxedInWait, then leave
// through LeaveForDrivingBack. DriveBackToLane enters at the first step, the stuck rule at the
// second.
void TrafficSystem::WaitBoxedIn(uint32_t i, TrafficControlBlock& controls)
{
    TrafficVehicle& v = vehicles[i];
    const float speed = v.speedVector.x;
    if (v.behaviourSubState == 0)
    {
        if (std::fabs(speed) > DrivekStopSpeed)
        {
            // The pedals work against the motion: a speed of 3 gives full brake and no throttle, a
            // speed of -0.5 would already count as stopped, and -2 gives full throttle.
            controls.throttle = DriveClamp(-speed, 0.0f, 1.0f);
            controls.brake = DriveClamp(speed, 0.0f, 1.0f);
            controls.steering = 0.5f;
        }
        else
        {
            v.behaviourSubState = 1;
            // The timer has been running since the behaviour was entered; restarting it makes the
            // four seconds count from the stop and not from the braking.
            v.behaviourTimer = 0.0f;
        }
        return;
    }
    if (v.behaviourTimer < DrivekBoxedInWait)
    {
        controls.throttle = controls.brake = controls.steering = 0.0f;
        return;
    }
    if ((v.lampFlags & TrafficVehicle::kIndicator) != 0)
        v.lampFlags = uint16_t(v.lampFlags & ~(TrafficVehicle::kIndicatorPhase | TrafficVehicle::kIndicator));
    // The wait itself has run this timer up, so without the reset the drive back would begin with
    // part of its ten seconds spent.
    physicsSlots[v.physicsSlot].stuckTimer = 0.0f;
    controls.handbrake = 1.0f;
    LeaveForDrivingBack(i);
}

// The wait of a boxed-in or held car is over: from the next frame it drives back to its lane.
// The behaviour it waited in would otherwise take it again every frame (so the drive back never
// began, and a car that had once stopped stood where it was for good), and as a woken body it
// would start its crash reaction over, so it is no longer one.
void TrafficSystem::LeaveForDrivingBack(uint32_t i)
{
    TrafficVehicle& v = vehicles[i];
    v.physicalDrivingMode = DrivekBack;
    v.bindingMode = TrafficVehicle::kNotBound;
    EnterBehaviour(i, DrivekNormal);
}

// Adds dt on each call, so it must be called once a frame per car. The limit holds for each axis
// apart, which lets a diagonal speed of up to about 0.87 pass as still. With no vehicle world the
// velocity stays zero and counts as still too.
bool TrafficSystem::UpdateStillTimer(uint32_t i)
{
    TrafficVehicle& v = vehicles[i];
    Vector4 velocity = {0.0f, 0.0f, 0.0f, 0.0f};
    if (const VehicleWorldModule* world = TrafficPeers::VehicleWorld())
        velocity = world->GetTrafficLocalVelocity(int32_t(firstEntityId + i));
    if (std::fabs(velocity.x) <= DrivekStillLimit && std::fabs(velocity.y) <= DrivekStillLimit &&
        std::fabs(velocity.z) <= DrivekStillLimit)
        v.stillTimer += dt;
    else
        v.stillTimer = 0.0f;
    return v.stillTimer > DrivekStillTime;
}

// Runs in stages: one second of full throttle or brake, steered towards a racer it touches, then
// the handbrake until the car is still, then no input at all.
void TrafficSystem::CrashReaction(uint32_t i, TrafficControlBlock& controls)
{
    TrafficVehicle& v = vehicles[i];
    Vector4 velocity = {0.0f, 0.0f, 0.0f, 0.0f};
    int32_t partner = -1;
    const VehicleWorldModule* world = TrafficPeers::VehicleWorld();
    if (world != nullptr)
    {
        const int32_t key = int32_t(firstEntityId + i);
        velocity = world->GetTrafficLocalVelocity(key);
        const PhysicsVehicleSlots& slots = world->simWorld.trafficSlots;
        const int32_t s = slots.FindIndex(key);
        if (s >= 0)
            partner = slots.slots[s].contactPartner;
    }
    // Called in every stage, so standstill during the first second already counts when the
    // handbrake stage begins.
    const bool still = UpdateStillTimer(i);
    const bool forward = velocity.z > 0.0f;
    bool racer = false;
    float side = 0.0f;
    const RaceCarModule* cars = TrafficPeers::RaceCars();
    Vector4 racerPosition;
    if (partner >= 0 && cars != nullptr && cars->IsActiveCarEntityId(uint32_t(partner)) &&
        cars->GetCarPosition(racerPosition, cars->EntityIdToCarIndex(uint32_t(partner))))
    {
        racer = true;
        // The sign tells which side of the car the racer is on, along row 0. It is used only when
        // racer is set, because racerPosition holds a result only after GetCarPosition has
        // succeeded.
        side = DriveDot3(DriveSub(racerPosition, worldMatrices[i].rows[3]), worldMatrices[i].rows[0]);
    }
    switch (v.behaviourSubState)
    {
    case 0:
        if (v.behaviourTimer > 1.0f)
        {
            v.behaviourSubState = 1;
            v.behaviourTimer = 0.0f;
            break;
        }
        // The pedal follows the way the car is already moving; a forward speed of exactly zero
        // takes the brake.
        if (forward)
            controls.throttle = 1.0f;
        else
            controls.brake = 1.0f;
        if (racer)
            controls.steering = side < 0.0f ? -1.0f : 1.0f;
        break;
    case 1:
        if (!still)
            controls.handbrake = 1.0f;
        else
        {
            // Stage 2 has no case of its own and sets no controls, so the stuck rule is what ends
            // it: about ten seconds after the last pedal the car becomes boxed in, waits four more
            // and then drives back.
            v.behaviourSubState = 2;
            v.behaviourTimer = 0.0f;
        }
        break;
    default:
        break;
    }
}

// Holds the handbrake until UpdateStillTimer reports more than a second of standstill. The
// handbrake does not clear the stuck timer, so a car that keeps moving for ten seconds is handed
// to WaitBoxedIn instead.
void TrafficSystem::HoldUntilStill(uint32_t i, TrafficControlBlock& controls)
{
    TrafficVehicle& v = vehicles[i];
    const bool still = UpdateStillTimer(i);
    if (v.behaviourSubState != 0)
        return;
    if (still)
        LeaveForDrivingBack(i);
    else
        controls.handbrake = 1.0f;
}

float TrafficSystem::SpeedDemand(uint32_t i, float ahead, const Vector4& desired) const
{
    const float e = DriveLength3(DriveSub(desired, vehicles[i].velocity));
    // Distance ahead over the gap between wanted and actual velocity, a time in seconds. 1.5 gives
    // no demand, 3.5 or more full throttle, -0.5 or less full brake: 20 units with a gap of 8
    // gives 2.5 and half throttle. A gap of 0.1 or less counts as 100, which is full throttle.
    const float r = e > 0.1f ? ahead / e : 100.0f;
    return DriveClamp((r - 1.5f) * 0.5f, -1.0f, 1.0f);
}

// The target is the sine of the angle from the nose to a unit direction, with the turn's side from
// the sign of c.y. bodyPose.z remembers the last steering, which moves by at most 0.1 a call: from
// 0.05 towards 0.5 it goes to 0.15.
void TrafficSystem::SteerTowards(uint32_t i, const Vector4& direction, TrafficControlBlock& controls, float alignment)
{
    TrafficVehicle& v = vehicles[i];
    const Vector4 c = DriveCross(worldMatrices[i].rows[2], direction);
    const float target = DriveSign(c.y) * DriveLength3(c);
    const float previous = v.bodyPose.z;
    const float next = DriveClamp(previous + DriveClamp(target - previous, -DrivekSteerStep, DrivekSteerStep), -DrivekSteerLimit, DrivekSteerLimit);
    v.bodyPose.z = next;
    // The boost goes only into the posted value, not into bodyPose.z, so it does not build up; at
    // full lock it gives 0.4226 * 1.3, about 0.55.
    controls.steering = next * (alignment >= DrivekBoostScale ? DrivekSteerBoost : 1.0f);
}

// Scores five headings by how far they leave the wanted direction and by the worst mover met on
// each, and steers by the outcome. speedScale returns how crowded the surroundings are, from 0 to
// 1.
void TrafficSystem::AvoidRacers(uint32_t i, Vector4& direction, float distance, TrafficControlBlock& controls,
                                float& speedScale)
{
    const TrafficVehicle& v = vehicles[i];
    const auto& m = worldMatrices[i];
    // When the car rolls backwards the fan of headings opens behind it.
    const Vector4 f = v.speedVector.x < 0.0f ? DriveScale(m.rows[2], -1.0f) : m.rows[2];
    const Vector4& r = m.rows[0];
    const float s75 = directionConstants[0].x, c75 = directionConstants[0].y;
    const float s60 = directionConstants[1].x, c60 = directionConstants[1].y;
    const Vector4 candidates[5] = {f, DriveSub(DriveScale(f, s75), DriveScale(r, c75)), DriveSub(DriveScale(f, s60), DriveScale(r, c60)),
                                   DriveAdd(DriveScale(f, s75), DriveScale(r, c75)), DriveAdd(DriveScale(f, s60), DriveScale(r, c60))};
    const Vector4& own = m.rows[3];
    const float ownSpeed = std::fabs(v.speedVector.x);
    float totals[5];
    float best = DrivekNone;
    uint32_t chosen = 0;
    float sum = 0.0f;
    for (uint32_t k = 0; k < 5; ++k)
    {
        const Vector4& c = candidates[k];
        // Costs 0 along the wanted direction and 10 at a right angle or beyond.
        const float base = DrivekWeight * (1.0f - DriveClamp(DriveDot3(c, direction), 0.0f, 1.0f));
        const Vector4 ownVelocity = DriveScale(c, ownSpeed);
        float mover = 0.0f;
        for (uint32_t b = 0; b < moverBlockCount && b < kMoverBlocks; ++b)
            for (uint32_t lane = 0; lane < 4; ++lane)
            {
                const MoverBlock& block = moverBlocks[b];
                // A block holds four movers side by side: component lane of rows 0 to 2 is the
                // position, of rows 3 to 5 the velocity.
                const Vector4 p = {(&block.rows[0].x)[lane], (&block.rows[1].x)[lane], (&block.rows[2].x)[lane], 0};
                const Vector4 q = {(&block.rows[3].x)[lane], (&block.rows[4].x)[lane], (&block.rows[5].x)[lane], 0};
                if (p.x >= DrivekNone)
                    continue;
                // Movers more than 3 units above or below, such as on another road level, are no
                // obstacle.
                if (std::fabs(own.y - p.y) > DrivekHeightLimit)
                    continue;
                const Vector4 dp = DriveSub(p, own);
                const float dp2 = DriveDot3(dp, dp);
                // Skips a mover at the car's own point; the test on dv2 below guards the division.
                if (dp2 == 0.0f)
                    continue;
                const Vector4 dv = DriveSub(q, ownVelocity);
                const float dv2 = DriveDot3(dv, dv);
                if (dv2 == 0.0f)
                    continue;
                const float t2 = dp2 / dv2;
                if (t2 > DrivekTimeLimitSq)
                    continue;
                const float horizontal = std::sqrt(dv.x * dv.x + dv.z * dv.z);
                // How far the mover passes the car on the ground if both keep their course: the
                // cross product of offset and relative velocity over the relative speed. With no
                // horizontal motion it is the plain ground distance.
                const float miss = horizontal > 0.0f ? std::fabs(dp.x * dv.z - dp.z * dv.x) / horizontal
                                                     : std::sqrt(dp.x * dp.x + dp.z * dp.z);
                // A near miss costs up to 10 and a short time up to 40. A mover 10 units off at a
                // relative speed of 10, passing at 2, gives t2 = 1 and 8 + 30 = 38.
                const float penalty = (DrivekWeight - std::fmin(miss, DrivekWeight)) + (DrivekTimeLimitSq - t2) * DrivekWeight;
                if (penalty > mover)
                    mover = penalty;
            }
        totals[k] = base + mover;
        sum += totals[k];
        // Strictly less, so on a tie the earlier heading wins, starting with straight on.
        if (totals[k] < best)
        {
            best = totals[k];
            chosen = k;
        }
    }
    // Uses the mean of all five totals, not the best. Without movers each total is at most 10, so
    // the scale cannot pass 0.2; a mean of 38 gives 0.76, enough for the steering boost and the
    // half handbrake in DriveBackToLane.
    speedScale = DriveClamp(sum / 5.0f / DrivekScaleDivisor, 0.0f, 1.0f);
    if (speedScale >= DrivekAvoidMinScale && distance >= DrivekAvoidMinDistance)
    {
        const Vector4& c = candidates[chosen];
        // A heading within about 20 degrees of the wanted one is taken over whole; a wider one
        // only pulls the direction by the fraction dt.
        if (DriveDot3(direction, c) >= DrivekAvoidAlignment)
            direction = c;
        else
            direction = DriveAdd(direction, DriveScale(DriveSub(c, direction), dt));
    }
    SteerTowards(i, direction, controls, speedScale);
}

// Steers first, then sets the pedals, and last multiplies the steering by the sign of the speed,
// so it is reversed when rolling backwards and zero at a speed of exactly 0. bodyPose.z keeps the
// value from before that.
void TrafficSystem::DriveBackToLane(uint32_t i, bool allowRejoin, TrafficControlBlock& controls)
{
    TrafficVehicle& v = vehicles[i];
    const auto& m = worldMatrices[i];
    const uint8_t mode = v.physicalDrivingMode;
    // 1.
    if (v.bindingMode == DrivekWokenProxy && (v.kindFlags & 0x0F) == 0 && v.variant < 0.05f && v.speedVector.x > DrivekTenMph)
    {
        EnterBehaviour(i, DrivekBoxedIn);
        v.lampFlags = uint16_t(v.lampFlags & ~DrivekLampsOffOnEnter);
        v.blinkTime = DrivekBlinkTime;
        return;
    }
    // 2.
    const Vector4 d = DriveSub(v.laneTarget, m.rows[3]);
    const float dist = DriveLength3(d);
    // At the target itself the facing stands in, which avoids a division by zero.
    const Vector4 dir = dist > 0.0f ? DriveScale(d, 1.0f / dist) : m.rows[2];
    if (dist >= DrivekFarFromLane)
        farFromLane.Set(i);
    const Vector4 lane = LaneDirection(i);
    // 3.
    if (allowRejoin && v.timeSinceBinding > DrivekRejoinTime && dist < DrivekRejoinDistance &&
        DriveDot3(lane, dir) > DrivekRejoinAlignment)
    {
        // Needs over five seconds since the binding, under 1.5 units to the target, and a target
        // lying along the lane within about 11 degrees. Nothing may touch the controls afterwards;
        // the caller checks the in-use flag before it posts.
        ReturnToTraffic(i);
        return;
    }
    // 4.
    const float ahead = DriveDot3(m.rows[2], d);
    // Stays 0 when the car steers straight for the target without AvoidRacers, as in
    // DrivekBackSteered and the first three seconds of DrivekBackNear.
    float scale = 0.0f;
    if ((mode == DrivekBackNear && v.timeSinceBinding < 3.0f) || mode == DrivekBackSteered)
        SteerTowards(i, dir, controls, 0.0f);
    else
    {
        Vector4 steer = dir;
        AvoidRacers(i, steer, dist, controls, scale);
    }
    // 5.
    const float x = SpeedDemand(i, ahead, DriveScale(lane, lane.w));
    // One signed demand is split over two pedals, so they are never pressed together: -0.4 gives
    // throttle 0 and brake 0.4.
    controls.throttle = DriveClamp(x, 0.0f, 1.0f);
    controls.brake = DriveClamp(-x, 0.0f, 1.0f);
    // 6.
    if (ahead < DrivekTurnRoundAhead && v.behaviourState == DrivekNormal && DriveDot3(lane, m.rows[2]) < 0.0f)
        EnterBehaviour(i, DrivekThreePointTurn);
    // 7.
    controls.steering *= DriveSign(v.speedVector.x);
    // 8.
    if (mode != DrivekBackNear && mode != DrivekBackSteered && scale >= DrivekHandbrakeScale)
        controls.handbrake = 0.5f;
}

// Stages 1 and 2 drive towards the lane, 3 and 4 pull the handbrake under full throttle and finish
// with EndStunt. stuntTimer counts within a stage, so each change of stage here zeroes it.
void TrafficSystem::HandbrakeStunt(uint32_t i, TrafficControlBlock& controls, float step)
{
    TrafficVehicle& v = vehicles[i];
    const auto& m = worldMatrices[i];
    v.stuntTimer += step;
    if (v.speedVector.x < DrivekTwoMph && physicsSlots[v.physicsSlot].idle == 0)
    {
        // Too slow for a stunt, which includes rolling backwards. The behaviour stays
        // DrivekNormal, so the next frame goes to DriveBackToLane.
        v.physicalDrivingMode = DrivekBack;
        v.bindingMode = TrafficVehicle::kNotBound;
        return;
    }
    // The driver's first spare byte after its rear offset turns a second-stage stunt into a first.
    if (v.stuntStage == 2 && (drivers[i].spare3[0] & 0x01) != 0)
    {
        v.stuntStage = 1;
        v.stuntTimer = 0.0f;
    }
    // Shared by the first two stages: steers straight for the target without avoiding racers, and
    // returns the distance ahead for stage 2 to test.
    const auto driveToLane = [&]() {
        const Vector4 d = DriveSub(v.laneTarget, m.rows[3]);
        const float dist = DriveLength3(d);
        SteerTowards(i, dist > 0.0f ? DriveScale(d, 1.0f / dist) : m.rows[2], controls, 0.0f);
        const Vector4 lane = LaneDirection(i);
        const bool behindCamera = DriveDot3(DriveSub(m.rows[3], cameraMatrix.rows[3]), cameraMatrix.rows[2]) < 0.0f;
        // For a car behind the camera the wanted velocity is zero, so the demand is measured
        // against its own speed alone.
        const Vector4 desired = behindCamera ? Vector4{0.0f, 0.0f, 0.0f, 0.0f} : DriveScale(lane, lane.w);
        const float ahead = DriveDot3(m.rows[2], d);
        const float x = SpeedDemand(i, ahead, desired);
        controls.throttle = DriveClamp(x, 0.0f, 1.0f);
        controls.brake = DriveClamp(-x, 0.0f, 1.0f);
        return ahead;
    };
    switch (v.stuntStage)
    {
    case 1:
        driveToLane();
        break;
    case 2:
    {
        const float ahead = driveToLane();
        if (ahead <= 15.0f || v.stuntTimer >= 6.0f)
        {
            // The remainder runs from 0 to 100: 0 to 49 choose stage 3, 50 to 100 stage 4. The
            // generator is stepped only here, once per choice.
            v.stuntStage = randomB.Step() % 101u < 50u ? 3u : 4u;
            v.stuntTimer = 0.0f;
        }
        break;
    }
    case 3:
        // Full lock against the last steering. This stage does not change bodyPose.z, so the side
        // stays the same throughout; a stored 0 gives 1.
        controls.steering = v.bodyPose.z > 0.0f ? -1.0f : 1.0f;
        controls.throttle = 1.0f;
        controls.brake = 0.0f;
        controls.handbrake = 1.0f;
        if (v.stuntTimer >= 0.1f)
            EndStunt(i);
        break;
    case 4:
        controls.throttle = 1.0f;
        controls.brake = 0.0f;
        controls.handbrake = 1.0f;
        controls.steering = 0.0f;
        // The car goes straight with throttle and handbrake for 1.1 seconds, against 0.1 for the
        // turn in stage 3. The controls set above are still posted in the frame that ends the
        // stunt if the car remains in use.
        if (v.stuntTimer >= 1.1f)
            EndStunt(i);
        break;
    default:
        break;
    }
}
