/*
 * Turns a wheel's solver values into a skid state and effect levels, and reads or drives the rigid
 * body behind the wheel. Setup stores borrowed pointers, SetContact records the ground, and
 * EvaluateTyreContact then reads geometry, slipState and the surface word to fill tyreState,
 * skidState and effectLevels and to move contactState on. The audio and render getters build on
 * those stored results, so they belong after the evaluation. The free functions in Vehicle use the
 * wheel's body or shape without a null test, so these must be set first.
 */
#include "vehicle/vehicle_wheel.h"

#include "core/math/scalar.h"
#include "physics/physics_shape.h"
#include "physics/rigid_body.h"
#include "vehicle/suspension_definition.h"
#include "vehicle/tyre_model.h"

#include <algorithm>
#include <cmath>
#include <numbers>

using KoMathVPU::Vector4;

using KoMathVPU::Vector4Splat;

namespace
{
bool WheelActive(float v)
{
    return std::fabs(v) > KoMathVPU::kEpsilon;
}

void WheelIdentityFrame(Vector4* frame)
{
    frame[0] = Vector4{1.0f, 0.0f, 0.0f, 0.0f};
    frame[1] = Vector4{0.0f, 1.0f, 0.0f, 0.0f};
    frame[2] = Vector4{0.0f, 0.0f, 1.0f, 0.0f};
    frame[3] = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
}
} // namespace

// Of geometry and slipState only lanes x and y respectively are zeroed here; the other lanes keep
// their values until the solver's next ones are copied in.
void VehicleWheel::ClearCommon()
{
    WheelContact::Reset();
    suspension = nullptr;
    tyre = nullptr;
    chassis = nullptr;
    body = nullptr;
    shape = nullptr;
    contactPoint = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    restPosition = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    geometry.x = 0.0f;
    slipState.y = 0.0f;
    tyreState = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    skidState = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    contactState = kSkidNone;
    solverFlag = 0;
    probeFlag = 0;
    emitterRecord = nullptr;
}

void VehicleWheel::Reset()
{
    ClearCommon();
    effectLevels = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    WheelIdentityFrame(frame);
}

void VehicleWheel::Clear()
{
    ClearCommon();
}

bool VehicleWheel::Setup(RigidBody* chassisBody, RigidBody* wheelBody, const PhysicsShape* wheelShape,
                         const SuspensionDefinition* suspensionDefinition, TyreModel* tyreModel,
                         const uint32_t* emitter)
{
    WheelContact::Reset();
    chassis = chassisBody;
    body = wheelBody;
    shape = wheelShape;
    suspension = suspensionDefinition;
    tyre = tyreModel;
    emitterRecord = emitter;
    // The rest position is the wheel's place in chassis space at this moment, so both bodies must
    // already be positioned when Setup runs.
    restPosition = (chassis != nullptr && body != nullptr) ? chassis->WorldToLocalPoint(body->position)
                                                           : Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    geometry.x = 0.0f;
    slipState.y = 0.0f;
    tyreState = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    solverFlag = 0;
    probeFlag = 0;
    WheelIdentityFrame(frame);
    return true;
}

void VehicleWheel::SetContact(uint8_t isTouching, const Vector4& point, const Vector4& position,
                              const Vector4& normal, uint32_t surfaceWord)
{
    // This overload puts the old surface word back, so the new word has to be stored after the
    // call.
    SetContact(isTouching, point, position, normal);
    contactSurface = surfaceWord;
}

void VehicleWheel::SetContact(uint8_t isTouching, const Vector4& point, const Vector4& position,
                              const Vector4& normal)
{
    const uint32_t surface = contactSurface;
    // For a unit normal, y above 0.5 means a slope under 60 degrees. A steeper face still records
    // position and normal but never counts as touching.
    WheelContact::Set(position, normal, normal.y > 0.5f ? isTouching : uint8_t{0});
    contactSurface = surface;
    contactPoint = point;
}

// The tyre's scale is in mph and the slip in m/s. With a scale of 50 mph the limit is 22.35 m/s,
// so a slip of 11.18 gives 0.5. The tyre is not tested here; both callers do that first.
float VehicleWheel::SlipSpeedRatio() const
{
    Vector4 scale{};
    tyre->GetSpeedScale(&scale);
    const float slip = std::fabs(geometry.z);
    const float limit = scale.x * kMphToMetresPerSecond;
    if (!(limit > 0.0f))
        return slip > 0.0f ? 1.0f : 0.0f;
    return ko::math::Clamp01(slip / limit);
}

void VehicleWheel::EvaluateTyreContact(float dt, const Vector4& brake, const Vector4& turnVector,
                                       const Vector4& driftValue, bool holdFlag, bool driftFlag,
                                       bool forceSkid, uint32_t wheelIndex)
{
    (void)dt;
    if (tyre == nullptr || body == nullptr || suspension == nullptr)
        return;
    const bool drifting = driftFlag;
    const bool front = wheelIndex == 0 || wheelIndex == 1;
    const bool specialGround = (contactSurface & kSpecialGroundBit) != 0;
    const float g1 = geometry.y;
    const float g2 = geometry.z;
    const float g3 = geometry.w;
    const float c = slipState.z;
    const float load = slipState.w;

    Vector4 start{};
    Vector4 end{};
    tyre->GetLoadStartSquared(&start);
    tyre->GetLoadEndSquared(&end);
    const float span = end.x - start.x;
    // Load is compared in squared units because the tyre gives squared bounds. With bounds 4 and
    // 14, a load of 3 gives (9 - 4) / 10 = 0.5; an empty span gives 0 instead of a division by
    // zero.
    const float loadFraction =
        span > KoMathVPU::kEpsilon ? ko::math::Clamp01((load * load - start.x) / span) : 0.0f;

    Vector4 gripOut{};
    tyre->EvaluateGrip(&gripOut, Vector4Splat<float>(std::fabs(g2) * kMetresPerSecondToMph), brake);
    const float grip = gripOut.x;

    float effect1 = 0.0f;
    if (!IsWheelSettled(body->linearVelocity, g2, g1, g3))
        effect1 = ko::math::Clamp01(std::fabs(c) - suspension->ContactEffectOffset());

    float effect2 = std::min(std::fabs(g3), 15.0f) / 15.0f;
    if (drifting && front)
        effect2 = 0.0f;

    // Ordinary ground contributes at least 0.5, so a wheel there counts as in contact unless it is
    // a front wheel in a drift. On special ground the level has to come from effect1, grip or
    // effect2.
    float contactLevel = std::max({effect1, ko::math::Clamp01((grip - 0.5f) / 0.5f) * 0.55f,
                                   ko::math::Clamp01((effect2 - 0.1f) / 0.9f) * 1.0f,
                                   specialGround ? 0.0f : std::max(effect1, 0.5f)});
    if (drifting && front)
        contactLevel = 0.0f;
    inContact = contactLevel > kLevelFloor ? 1 : 0;
    if (!inContact)
        contactLevel = 0.0f;

    const float spin = std::fabs(Vehicle::GetAngularSpeedAboutRightAxis(*this).x);
    // The strongest source wins; they are not summed. Grip counts from 0.7 and reaches 0.75 at a
    // grip of 1, a drift value of 0.125 already saturates a rear wheel, and a spin of 2 rad/s off
    // special ground gives a flat 0.8.
    float smokeLevel =
        std::max({grip > 0.7f ? (grip - 0.7f) / 0.3f * 0.75f : 0.0f, effect1, effect2 * effect2 * 0.5f,
                  drifting && !front ? std::min(std::max(driftValue.x * 8.0f, 0.0f), 1.0f) : 0.0f,
                  spin >= 2.0f && !specialGround ? 0.8f : 0.0f});
    smokeEnabled = smokeLevel > kLevelFloor ? 1 : 0;
    if (!smokeEnabled)
        smokeLevel = 0.0f;

    Vector4 threshold{};
    Vector4 base{};
    Vector4 top{};
    tyre->GetEffectThreshold(&threshold);
    tyre->GetEffectBase(&base);
    tyre->GetEffectTop(&top);
    // With threshold 0.2, base 0.3 and top 0.8, an effect1 of 0.5 lies halfway and gives 0.3 + 0.5
    // * 0.5 = 0.55. A negative contact value gives none.
    const float effect3 =
        (c >= 0.0f && effect1 > threshold.x)
            ? base.x + (top.x - base.x) * ko::math::Clamp01((effect1 - threshold.x) / (top.x - threshold.x))
            : 0.0f;

    skidState.z = grip;
    tyreState = Vector4{loadFraction, effect3, turnVector.z, tyreState.w};
    effectLevels = Vector4{effect1, effect2, contactLevel, smokeLevel};

    Vector4 limitB{};
    tyre->GetContactLimitBSquared(&limitB);
    // forceSkid stands in for the load test only; the slip must still reach 35 mph, about 15.6
    // m/s.
    const bool skidding =
        (load * load > limitB.x || forceSkid) && std::fabs(g2) * kMetresPerSecondToMph >= 35.0f;
    // One call makes at most one transition. Within a case the later tests overwrite the earlier
    // ones, so their order is the priority: from kSkidNone a bump beats grip, grip beats hold and
    // hold beats sliding. Held and bump states return to kSkidNone before another state can start.
    switch (contactState)
    {
    case kSkidNone:
        if (skidding)
            contactState = kSkidSliding;
        if (holdFlag)
            contactState = kSkidHeld;
        if (grip > 0.0f)
            contactState = kSkidGrip;
        if (WheelActive(effect3))
            contactState = kSkidBump;
        break;
    case kSkidSliding:
        if (holdFlag)
            contactState = kSkidHeld;
        if (!skidding)
            contactState = kSkidNone;
        break;
    case kSkidGrip:
        if (holdFlag)
            contactState = kSkidHeld;
        if (skidding)
            contactState = kSkidSliding;
        if (WheelActive(effect3))
            contactState = kSkidBump;
        if (!WheelActive(grip))
            contactState = kSkidNone;
        break;
    case kSkidHeld:
        if (!holdFlag)
            contactState = kSkidNone;
        break;
    case kSkidBump:
        if (!WheelActive(effect3))
            contactState = kSkidNone;
        break;
    default:
        break;
    }
}

void VehicleWheel::GetSkidAudioValue(Vector4* out) const
{
    float v = 0.0f;
    switch (contactState)
    {
    case kSkidSliding:
        if (tyre != nullptr)
        {
            Vector4 base{};
            tyre->GetBaseFactor(&base);
            // The ratio fills the gap between the base factor and 1: base 0.4 with ratio 0.5 gives
            // 0.7.
            v = base.x + (1.0f - base.x) * SlipSpeedRatio();
        }
        break;
    case kSkidGrip:
    case kSkidHeld:
        v = skidState.z;
        break;
    case kSkidBump:
        v = tyreState.y;
        break;
    default:
        break;
    }
    *out = Vector4Splat<float>(v);
}

void VehicleWheel::GetSkidRenderValues(float* level, Vector4* grip) const
{
    *level = 0.0f;
    *grip = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    if (tyre == nullptr)
        return;
    *level = std::sin(std::numbers::pi_v<float> * tyreState.x) * SlipSpeedRatio();
    if (contactState != kSkidHeld)
        return;
    // A held wheel's grip is worked out again at full brake and with |g3| added to the slip, then
    // scaled by the stored turn value.
    Vector4 g{};
    tyre->EvaluateGrip(&g,
                       Vector4Splat<float>((std::fabs(geometry.z) + std::fabs(geometry.w)) * kMetresPerSecondToMph),
                       Vector4Splat<float>(1.0f));
    const float turn = tyreState.z;
    *grip = Vector4{g.x * turn, g.y * turn, g.z * turn, g.w * turn};
}

namespace Vehicle
{
Vector4 GetLinearVelocity(const VehicleWheel& wheel)
{
    return wheel.body->linearVelocity;
}

Vector4 GetAngularSpeedAboutRightAxis(const VehicleWheel& wheel)
{
    Vector4 out;
    KoMathVPU::Store(out, KoMathVPU::Dot3(KoMathVPU::Load(wheel.body->angularVelocity),
                                          KoMathVPU::Load(wheel.body->axisX)));
    return out;
}

Vector4 GetBodyPosition(const VehicleWheel& wheel)
{
    return wheel.body->position;
}

KoMathVPU::Matrix44 GetTransform(const VehicleWheel& wheel)
{
    const RigidBody& b = *wheel.body;
    return KoMathVPU::Matrix44{{b.axisX, b.axisY, b.axisZ, b.position}};
}

Vector4 GetRestPosition(const VehicleWheel& wheel)
{
    return wheel.restPosition;
}

Vector4 GetShapeRadius(const VehicleWheel& wheel)
{
    return Vector4Splat<float>(wheel.shape->dimensions.x);
}

Vector4 GetShapeLength(const VehicleWheel& wheel)
{
    return Vector4Splat<float>(2.0f * wheel.shape->dimensions.y);
}

Vector4 GetInverseInertiaX(const VehicleWheel& wheel)
{
    return Vector4Splat<float>(wheel.body->localInverseInertia.x);
}

Vector4 GetInertiaX(const VehicleWheel& wheel)
{
    Vector4 out;
    KoMathVPU::Store(out, KoMathVPU::ReciprocalRefined(_mm_set1_ps(wheel.body->localInverseInertia.x)));
    return out;
}

void UpdateWheelAttitude(WheelAttitude& attitude, const KoMathVPU::Matrix44& world,
                         const VehicleWheel* wheels)
{
    using namespace KoMathVPU;
    const auto unit = [](__m128 v) { return _mm_mul_ps(v, ReciprocalSqrtRefined(Dot3(v, v))); };
    const __m128 w0 = Load(wheels[0].body->position);
    const __m128 w1 = Load(wheels[1].body->position);
    const __m128 w2 = Load(wheels[2].body->position);
    const __m128 w3 = Load(wheels[3].body->position);
    // Adding the vectors of both axles averages them. With axles 2 wide, raising wheel 1 by 0.4
    // gives a slope of 0.4 / 4 = 0.1, half that of its own axle.
    const __m128 first = unit(_mm_add_ps(_mm_sub_ps(w1, w0), _mm_sub_ps(w3, w2)));
    const __m128 third = unit(_mm_add_ps(_mm_sub_ps(w0, w2), _mm_sub_ps(w1, w3)));
    const __m128 second = unit(Cross3(first, third));
    Store(attitude.rows[0], first);
    Store(attitude.rows[1], second);
    Store(attitude.rows[2], third);
    attitude.position = world.rows[3];

    const __m128 chassisX = Load(world.rows[0]);
    const __m128 chassisZ = Load(world.rows[2]);
    Vector4 sinX;
    Vector4 sinY;
    // The triple product is the sine of the tilt about the chassis' Z axis, and zero when the two
    // axes are parallel.
    Store(sinX, Dot3(Cross3(first, chassisX), chassisZ));
    Store(sinY, Dot3(Cross3(third, chassisZ), chassisX));
    // Rounding can carry a sine of unit vectors just past 1.
    attitude.tilt.x = std::asin(std::clamp(sinX.x, -1.0f, 1.0f));
    attitude.tilt.y = std::asin(std::clamp(sinY.x, -1.0f, 1.0f));
}

void SetBodyLinearVelocity(VehicleWheel& wheel, const Vector4& v)
{
    wheel.body->SetLinearVelocity(v);
}

void ApplyAxleTorque(VehicleWheel& wheel, const Vector4& torque, const Vector4& dt)
{
    RigidBody& b = *wheel.body;
    const __m128 axle = _mm_mul_ps(KoMathVPU::Load(b.axisX), _mm_set1_ps(torque.x));
    // The new torque is added to what the body has already gathered, because SetTorque is given
    // the whole sum; the integration that follows then covers both.
    const __m128 sum = _mm_add_ps(KoMathVPU::Load(b.torque), axle);
    Vector4 added;
    KoMathVPU::Store(added, sum);
    b.SetTorque(added);
    b.IntegrateAccumulators(dt);
}
} // namespace Vehicle
