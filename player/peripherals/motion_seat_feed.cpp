/*
 * Turns the car's state into events for a motion kit. Register loads the kit and declares the
 * events, and must succeed before Step does anything. Each Step reads the car through the
 * installed sources, follows changes in event, pause and cutscene state, describes the car once
 * per event, and then posts a record and the impacts. The flags kept between calls turn lasting
 * states into single start and end events, while lastPosition and m_lastVelocity carry the motion
 * from one record to the next.
 */
#include "player/peripherals/motion_seat_feed.h"

#include <cmath>

#include "core/math/saturate.h"
#include "core/math/scalar.h"
#include "platform/motion_kit.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;
using platform::motion::FieldSpec;

namespace
{
constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 2.0f * kPi;
// Turns per minute to radians per second: 60 gives one full turn, 2 pi.
constexpr float kRpmToRadians = kTwoPi / 60.0f;

// Field kinds.
constexpr uint16_t kInt = 23;
constexpr uint16_t kReal = 25;
constexpr uint16_t kThreeReals = 137;
constexpr uint16_t kFourReals = 153;

// The third number is the field's byte offset in the posted struct: three reals at 16 take 12
// bytes, so the next field starts at 28. A change to the struct's layout must be repeated here.
constexpr FieldSpec kDescriptionFields[] = {{kInt, 2, 0},    {kInt, 4, 4},          {kReal, 15, 8},
                                            {kReal, 16, 12}, {kThreeReals, 77, 16}, {kFourReals, 19, 28}};
// The offsets run without gaps and the last real, at 156, ends the record at 160 bytes.
constexpr FieldSpec kRecordFields[] = {
    {kInt, 1, 0},          {kReal, 17, 4},         {kReal, 18, 8},          {kInt, 5, 12},
    {kInt, 6, 16},         {kFourReals, 10, 20},   {kFourReals, 11, 36},    {kFourReals, 12, 52},
    {kFourReals, 20, 68},  {kFourReals, 13, 84},   {kThreeReals, 8, 100},   {kThreeReals, 9, 112},
    {kThreeReals, 35, 124}, {kThreeReals, 110, 136}, {kReal, 22, 148},      {kReal, 21, 152},
    {kReal, 23, 156}};
constexpr FieldSpec kEffectFields[] = {{kReal, 24, 0}};
constexpr FieldSpec kImpactFields[] = {{kReal, 24, 0}, {kReal, 25, 4}};
constexpr FieldSpec kCutsceneFields[] = {{kInt, 58, 0}};
constexpr FieldSpec kRatioFields[] = {{kInt, 58, 0}, {kReal, 24, 4}};

// The point of the description: the car's vector plus this offset, the first component negated.
constexpr float kPointOffset[3] = {-0.468f, 0.405f, -0.393f};

// Takes the array by reference so its length is deduced; a plain pointer would not compile.
template <size_t N> uint32_t Count(const FieldSpec (&)[N])
{
    return uint32_t(N);
}

float Dot3(const Vector4& a, const Vector4& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The vector in the car's axes: its dot product with each of the three orientation rows.
void InCarAxes(const Matrix44& m, const Vector4& v, float out[3])
{
    out[0] = Dot3(v, m.rows[0]);
    out[1] = Dot3(v, m.rows[1]);
    out[2] = Dot3(v, m.rows[2]);
}

// A fraction where the divisor may be 0: 0 then (and for no number).
float SafeRatio(float a, float b)
{
    // Stops division by zero up front; the test after the division also turns an overflow or a NaN
    // operand into 0.
    if (b == 0.0f)
        return 0.0f;
    const float r = a / b;
    return std::isfinite(r) ? r : 0.0f;
}
} // namespace

void MotionSeatFeed::Register()
{
    m_kit = platform::motion::LoadMotionKit();
    if (m_kit == nullptr || !m_kit->Initialise(kApplicationId, 0))
    {
        // Clearing both the pointer and the flag makes later Step calls return at once, so a
        // machine without the kit simply gets no feed.
        m_kit = nullptr;
        enabled = false;
        return;
    }
    enabled = true;
    m_kit->RegisterEvent(kMotionCarDescription, 1, kDescriptionFields, Count(kDescriptionFields));
    m_kit->RegisterEvent(kMotionRecord, 2, kRecordFields, Count(kRecordFields));
    m_kit->RegisterEvent(kMotionDriveOn, 3, nullptr, 0);
    m_kit->RegisterEvent(kMotionDriveOff, 4, nullptr, 0);
    m_kit->RegisterEvent(kMotionEffectStarted, 5, kEffectFields, Count(kEffectFields));
    m_kit->RegisterEvent(kMotionEffectEnded, 6, nullptr, 0);
    m_kit->RegisterEvent(kMotionImpact, 7, kImpactFields, Count(kImpactFields));
    m_kit->RegisterEvent(kMotionCutsceneStarted, 15, kCutsceneFields, Count(kCutsceneFields));
    m_kit->RegisterEvent(kMotionCutsceneEnded, 16, nullptr, 0);
    m_kit->RegisterEvent(kMotionVehicleRatio, 14, kRatioFields, Count(kRatioFields));
    m_kit->Open(kOpenMode);
}

void MotionSeatFeed::Shutdown()
{
    if (m_kit != nullptr)
    {
        m_kit->Close();
        m_kit->Terminate();
    }
    // A null kit makes a second Shutdown do nothing and stops Step, which tests the pointer as
    // well as enabled.
    m_kit = nullptr;
}

// Gives an angle from 0 to 2 pi in the car's plane of rows 0 and 2. A vector along row 2 gives
// atan(0) + pi = pi, the opposite one gives 0, and one along row 0 gives pi / 2 because atan
// accepts the infinite quotient. A zero vector makes 0 / 0, which ends as 0.
float MotionSeatFeed::DirectionAngle(const Matrix44& world, const Vector4& v)
{
    const float right = Dot3(v, world.rows[0]);
    const float forward = Dot3(v, world.rows[2]);
    float a = std::atan(right / forward);
    if (forward > 0.0f)
        a += kPi;
    if (a < 0.0f)
        a += kTwoPi;
    else if (a > kTwoPi)
        a -= kTwoPi;
    return std::isnan(a) ? 0.0f : a;
}

// Resets the kit, posts the description and starts the kit, in that order. Step calls it while
// raceDescribed is false, after checking that the kit exists.
void MotionSeatFeed::Describe(const MotionSeatCar& car)
{
    m_kit->ResetState();
    MotionCarDescription d{};
    d.valueP = TruncateToInt32(car.valueP);
    d.valueQ = TruncateToInt32(car.valueQ);
    d.angularRate = car.valueR * car.valueS * kRpmToRadians;
    d.valueS = car.valueS;
    // A carPoint of zero gives the point (0.468, 0.405, -0.393).
    d.point[0] = -(car.carPoint.x + kPointOffset[0]);
    d.point[1] = car.carPoint.y + kPointOffset[1];
    d.point[2] = car.carPoint.z + kPointOffset[2];
    for (uint32_t w = 0; w < MotionSeatCar::kWheels; ++w)
        d.wheelSpans[w] = car.wheelSpan[w];
    // Seeds the position so that the first record's velocity isn't measured from where an earlier
    // event left off.
    lastPosition = car.entityHidden ? Vector4{} : car.entityPosition;
    m_kit->PostEvent(kMotionCarDescription, &d, sizeof d);
    m_kit->Start();
    raceDescribed = true;
}

void MotionSeatFeed::PostRecord(const MotionSeatCar& car, float dt)
{
    // The vehicle effect and the drive state come before the record.
    bool anyEffect = false;
    for (float v : car.effectValues)
        anyEffect = anyEffect || v != 0.0f;
    // The strength tells the sources apart: 1.0 for the value list, 0.5 for the single value. Once
    // an effect is active, a further source posts nothing, and the end is sent only when both are
    // off.
    if (!effectActive)
    {
        if (anyEffect)
        {
            const float strength = 1.0f;
            m_kit->PostEvent(kMotionEffectStarted, &strength, sizeof strength);
            effectActive = true;
        }
        if (car.effectSingle > 0.0f)
        {
            const float strength = 0.5f;
            m_kit->PostEvent(kMotionEffectStarted, &strength, sizeof strength);
            effectActive = true;
        }
    }
    else if (!anyEffect && !(car.effectSingle > 0.0f))
    {
        m_kit->PostEvent(kMotionEffectEnded);
        effectActive = false;
    }
    // Only changes between zero and non-zero are posted, so going from 1 to 2 sends nothing.
    const uint32_t drive = car.driveRaw == 0 ? 0 : car.driveRaw == 1 ? 1 : 2;
    if (drive != 0 && !driveOn)
    {
        m_kit->PostEvent(kMotionDriveOn);
        driveOn = true;
    }
    else if (drive == 0 && driveOn)
    {
        m_kit->PostEvent(kMotionDriveOff);
        driveOn = false;
    }

    MotionRecord r{};
    r.valueT = TruncateToInt32(car.valueT);
    r.rate = car.valueT * car.valueU * car.valueV * kRpmToRadians;
    r.product = car.valueU * car.valueV;
    r.gear = car.gear;
    // Row gear + 3 must lie inside the table; a zero divisor sends 0.
    const int64_t row = int64_t(car.gear) + 3;
    const float divisor =
        car.gearRowFirst != nullptr && row >= 0 && row < int64_t(car.gearRows) ? car.gearRowFirst[row] : 0.0f;
    r.gearRatio = TruncateToInt32(SafeRatio(car.valueW, divisor));
    for (uint32_t w = 0; w < MotionSeatCar::kWheels; ++w)
    {
        r.wheelRatio[w] = SafeRatio(car.wheelA[w], car.wheelB[w]);
        r.wheelC[w] = car.wheelC[w];
        r.wheelD[w] = car.wheelD[w];
        r.wheelDifference[w] = car.wheelE[w] - car.wheelF[w];
        r.wheelContact[w] = car.wheelContact[w];
    }
    const Vector4 position = car.bodyHidden ? Vector4{} : car.bodyPosition;
    // With no time step the last velocity stands.
    if (dt > 0.0f)
    {
        // Velocity is the change of position over the step: 0.5 units in 0.02 seconds gives 25. It
        // is worked out in world axes and then turned into the car's.
        const float inverse = 1.0f / dt;
        const Vector4 moved = {(position.x - lastPosition.x) * inverse, (position.y - lastPosition.y) * inverse,
                               (position.z - lastPosition.z) * inverse, 0.0f};
        InCarAxes(car.world, moved, m_lastVelocity);
    }
    for (uint32_t i = 0; i < 3; ++i)
        r.velocity[i] = m_lastVelocity[i];
    // Kept in world axes, since the car's axes turn between frames and differences taken in them
    // would be wrong.
    lastPosition = position;
    InCarAxes(car.world, position, r.position);
    InCarAxes(car.world, car.bodyVelocity, r.bodyVelocity);
    r.angular[0] = car.angularVelocity.x;
    r.angular[1] = car.angularVelocity.y;
    r.angular[2] = car.angularVelocity.z;
    // Orientation angles from the matrix terms; the degenerate branch near straight up or down.
    const Matrix44& m = car.world;
    const float length = std::sqrt(m.rows[0].x * m.rows[0].x + m.rows[0].y * m.rows[0].y);
    // For a unit row 0, length is the cosine of angle2. Near zero, angle1 and angle3 turn about
    // the same line and can't be separated, so angle3 is set to 0 and angle1 takes the whole turn.
    // An identity matrix has length 1 and gives three zero angles.
    if (length > 0.001f)
    {
        r.angle1 = std::atan2(m.rows[1].z, m.rows[2].z);
        r.angle2 = std::atan2(-m.rows[0].z, length);
        r.angle3 = std::atan2(m.rows[0].y, m.rows[0].x);
    }
    else
    {
        r.angle1 = std::atan2(-m.rows[2].y, m.rows[1].y);
        r.angle2 = std::atan2(-m.rows[0].z, length);
        r.angle3 = 0.0f;
    }
    m_kit->PostEvent(kMotionRecord, &r, sizeof r);
}

void MotionSeatFeed::PostImpacts(const MotionSeatCar& car)
{
    if (car.collisionFlagged)
    {
        // Strength reaches its limit at 50, so 25 gives 0.5.
        const float impact[2] = {ko::math::Clamp01(car.impactValue / 50.0f),
                                 DirectionAngle(car.world, car.collisionVector)};
        m_kit->PostEvent(kMotionImpact, impact, sizeof impact);
    }
    // The count is capped so that the loop stays inside the contacts array.
    const uint32_t n = car.contactCount < MotionSeatCar::kMaxContacts ? car.contactCount : MotionSeatCar::kMaxContacts;
    for (uint32_t i = 0; i < n; ++i)
    {
        const MotionSeatContact& c = car.contacts[i];
        Vector4 normal = c.normal;
        // The normal's sense depends on which entity comes first, so it is flipped when that is
        // the car, giving both orders the same sense.
        if (c.firstEntityIsCar)
            normal = {-normal.x, -normal.y, -normal.z, normal.w};
        // Contact forces use another scale than the flagged collision: 25000 gives 0.25, and
        // 100000 or more gives 1.
        const float impact[2] = {ko::math::Clamp01(c.force / 100000.0f), DirectionAngle(car.world, normal)};
        m_kit->PostEvent(kMotionImpact, impact, sizeof impact);
    }
}

void MotionSeatFeed::Step(bool clockRunning, float dt)
{
    if (!enabled || m_kit == nullptr)
        return;
    void* ctx = sources.context;
    const auto eventActive = [&] { return sources.isEventActive != nullptr && sources.isEventActive(ctx); };
    if (!eventActive())
    {
        // Runs once on leaving an event. Clearing raceDescribed makes the next event describe its
        // car again.
        if (raceDescribed)
        {
            raceDescribed = false;
            cutsceneEnded = false;
            m_kit->Stop();
        }
        return;
    }
    MotionSeatCar car;
    // A failed read returns before any flag changes, so a pause or cutscene change is still
    // noticed at the next successful read.
    if (sources.readCar == nullptr || !sources.readCar(ctx, car))
        return;
    // Handled before the model check, so the kit also stops and starts while the car has no model.
    if (clockRunning && paused)
    {
        paused = false;
        m_kit->Start();
    }
    else if (!clockRunning && !paused)
    {
        paused = true;
        m_kit->Stop();
    }
    if (!car.modelAttached)
        return;
    uint32_t cutsceneId = 0;
    const bool cutscene = sources.isInCutscene != nullptr && sources.isInCutscene(ctx, &cutsceneId);
    if (cutscene && !inCutscene)
    {
        // The description must come first, because Describe resets the kit's state and starts it.
        if (!raceDescribed)
            Describe(car);
        m_kit->PostEvent(kMotionCutsceneStarted, &cutsceneId, sizeof cutsceneId);
        inCutscene = true;
    }
    else if (!cutscene && inCutscene)
    {
        m_kit->PostEvent(kMotionCutsceneEnded);
        inCutscene = false;
        // From here on records may flow even if the race isn't reported as running; the flag lasts
        // until the event ends.
        cutsceneEnded = true;
    }
    const uint32_t uiState = sources.uiStateWord != nullptr ? sources.uiStateWord(ctx) : 0;
    if (!eventActive() || uiState != 0)
        return;
    if (!raceDescribed)
        Describe(car);
    const bool raceRunning = sources.isRaceRunning != nullptr && sources.isRaceRunning(ctx);
    if (!cutsceneEnded && !raceRunning)
        return;
    if (paused)
        return;
    PostRecord(car, dt);
    PostImpacts(car);
    if (car.secondSetFlagged)
    {
        struct
        {
            // The word at offset 0 and the ratio at offset 4 match kRatioFields. The ratio is the
            // remaining share: 25 of 100 gives 0.75, and a zero ratioB gives 1.
            uint32_t word;
            float ratio;
        } ratio = {car.vehicleWord, 1.0f - ko::math::Clamp01(SafeRatio(car.ratioA, car.ratioB))};
        static_assert(sizeof ratio == 8);
        m_kit->PostEvent(kMotionVehicleRatio, &ratio, sizeof ratio);
    }
}
