/*
 * Drives four kinds of moving world object: spinning, sliding, keyframed and path-following.
 * Create checks the instance data, allocates from the given heap, constructs in place and copies
 * out the fields it needs, giving null when the data or the memory isn't there. Start records the
 * owner's current transform as the rest placement and clears the running state, so it has to come
 * before Update, which works out a fresh placement from that state. The animated objects share one
 * sampling pose and one random ring, both function-local statics, while a path follower keeps its
 * own ring and path.
 */
#include "world/controllers/world_motion_controllers.h"

#include <cmath>
#include <new>

#include "racecar/car_controller_maths.h"
#include "racecar/car_part_players.h"
#include "racecar/car_part_pose.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
// a x r0 + b x r1 + c x r2, w lane 0.
Vector4 Combine(float a, float b, float c, const Matrix44& m)
{
    // Row 3 of m is left out, so the result is a direction in m's axes with no translation in it.
    return Vector4{a * m.rows[0].x + b * m.rows[1].x + c * m.rows[2].x,
                   a * m.rows[0].y + b * m.rows[1].y + c * m.rows[2].y,
                   a * m.rows[0].z + b * m.rows[1].z + c * m.rows[2].z, 0.0f};
}
} // namespace

RotatorController* RotatorController::Create(MemoryHeap& heap, const ControllerInstanceRef& ref,
                                             WorldEntity* object, const WorldControllerContext* context)
{
    // The start flag is the furthest byte read from the instance, at offset 78, so 79 bytes are
    // asked for. The other Create methods size their request by their own last field in the same
    // way.
    const uint8_t* instance = ref.GetInstance(kStartFlagAt + 1);
    if (instance == nullptr)
        return nullptr;
    void* memory = AllocateWorldController<RotatorController>(heap);
    if (memory == nullptr)
        return nullptr;
    auto* c = new (memory) RotatorController(ref, object, context);
    Vector4 a = InstanceVector(instance, kAxisAt);
    // Update's matrix formula needs a unit axis. The length test avoids a division by zero, and an
    // axis of zero length is stored as it was read.
    const float length = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    if (length > 0.0f)
        a = Vector4{a.x / length, a.y / length, a.z / length, 0.0f};
    c->axis = a;
    c->rate = InstanceFloat(instance, kRateAt) * kDegreesToRadians;
    c->startFlag = instance[kStartFlagAt];
    return c;
}

void RotatorController::Start()
{
    rest = owner->GetTransform();
    angle = 0.0f;
}

// Places the object at the current angle first and advances the angle afterwards, so the first
// call after Start shows the rest placement itself.
bool RotatorController::Update(float dt)
{
    // The cosine is the sine a quarter turn on.
    const Vector4 sc = VectorSin(Vector4{angle, angle + 1.5707964f, 0.0f, 0.0f});
    const float s = sc.x;
    const float c = sc.y;
    const float x = axis.x, y = axis.y, z = axis.z;
    const float t = 1.0f - c;
    // Axis-angle rotation with vectors as rows. About z at a quarter turn, s is 1 and c is 0, so
    // the first row is (0, 1, 0) and the second (-1, 0, 0): the object's x axis lands on its rest
    // y axis, and its y axis on minus x.
    const float r[3][3] = {{c + x * x * t, x * y * t + z * s, x * z * t - y * s},
                           {x * y * t - z * s, c + y * y * t, y * z * t + x * s},
                           {x * z * t + y * s, y * z * t - x * s, c + z * z * t}};
    Matrix44 m;
    // The rotation's rows are weights on the rest axes, so the axis is read in the object's own
    // space and any scale in the rest axes carries through. Row 3 is copied unchanged below, so
    // the object turns in place.
    for (int i = 0; i < 3; ++i)
        m.rows[i] = Combine(r[i][0], r[i][1], r[i][2], rest);
    m.rows[3] = rest.rows[3];
    owner->SetTransform(m);
    // Never wrapped: the sine and cosine take any angle.
    angle += rate * dt;
    return true;
}

SliderController* SliderController::Create(MemoryHeap& heap, const ControllerInstanceRef& ref,
                                           WorldEntity* object, const WorldControllerContext* context)
{
    const uint8_t* instance = ref.GetInstance(kStartFlagAt + 1);
    if (instance == nullptr)
        return nullptr;
    // Update uses this index to write into a three-element array, so the range check here is what
    // keeps that write in bounds. It comes before the allocation, so a rejected instance takes no
    // memory from the heap.
    const uint32_t index = InstanceWord(instance, kAxisIndexAt);
    // Only the object's three axes can carry it.
    if (index > 2)
        return nullptr;
    void* memory = AllocateWorldController<SliderController>(heap);
    if (memory == nullptr)
        return nullptr;
    auto* c = new (memory) SliderController(ref, object, context);
    c->axisIndex = index;
    c->distance = InstanceFloat(instance, kDistanceAt);
    c->startFlag = instance[kStartFlagAt];
    return c;
}

void SliderController::Start()
{
    rest = owner->GetTransform();
    offset = 0.0f;
}

bool SliderController::Update(float dt)
{
    (void)dt;
    // With no context the value counts as 0 and the object stays at rest.
    const float f = context != nullptr ? context->GetValue(owner->id, controllerId) : 0.0f;
    // The offset is computed anew on every call, not added up. With a distance of 4, a value of
    // 0.5 gives 2, and 1.5 would give 6 but is held at 4.
    offset = std::fmin(distance * f, distance);
    float v[3] = {0.0f, 0.0f, 0.0f};
    v[axisIndex] = offset;
    Matrix44 m = rest;
    // Turns the offset along one local axis into a move in the rest transform's parent space. If
    // the rest axes are scaled, the move is scaled with them.
    const Vector4 move = Combine(v[0], v[1], v[2], rest);
    m.rows[3] =
        Vector4{rest.rows[3].x + move.x, rest.rows[3].y + move.y, rest.rows[3].z + move.z, rest.rows[3].w};
    owner->SetTransform(m);
    return true;
}

// --- Animated objects ---------------------------------------------------------------------------

namespace
{
using CarControllerMaths::DataHandle;
using CarControllerMaths::Multiply;

// The pose the animated objects sample into; one is enough, as they run one after another.
CarPartPose& AnimatedObjectPose()
{
    static CarPartPose pose;
    return pose;
}

// The matrix as a placement: w lanes 0, 0, 0 and 1 (the object's record keeps other values in
// its w lanes).
Matrix44 Affine(Matrix44 m)
{
    for (int r = 0; r < 3; ++r)
        m.rows[r].w = 0.0f;
    m.rows[3].w = 1.0f;
    return m;
}

} // namespace

ShakeRandom& AnimatedObjectController::SharedRing()
{
    static ShakeRandom ring;
    return ring;
}

AnimatedObjectController* AnimatedObjectController::Create(MemoryHeap& heap, const ControllerInstanceRef& ref,
                                                           WorldEntity* object,
                                                           const WorldControllerContext* context)
{
    const uint8_t* instance = ref.GetInstance(kPerPartAt + 1);
    if (instance == nullptr)
        return nullptr;
    void* memory = AllocateWorldController<AnimatedObjectController>(heap);
    if (memory == nullptr)
        return nullptr;
    auto* c = new (memory) AnimatedObjectController(ref, object, context);
    c->animation = DataHandle(instance + kAnimationAt);
    c->perPart = instance[kPerPartAt];
    if (c->perPart != 0)
    {
        // Identity in the transposed layout, with zero translation in the w lanes, so the output
        // holds usable matrices before the first Update fills them.
        for (auto& part : c->partMatrices)
        {
            part[0] = {1.0f, 0.0f, 0.0f, 0.0f};
            part[1] = {0.0f, 1.0f, 0.0f, 0.0f};
            part[2] = {0.0f, 0.0f, 1.0f, 0.0f};
        }
        c->outputKind = kOutputPartMatrices;
        // The output points into this controller's own array, so it is valid only as long as the
        // controller lives and stays where it is.
        c->output = c->partMatrices;
        c->outputBytes = uint32_t(sizeof c->partMatrices);
    }
    // The trigger starts it only inside its hours and when its chance comes up on this clock.
    const uint32_t hour = HourOfDay(context != nullptr ? context->GetTimeOfDay() : 0.0f);
    const uint32_t endHour = InstanceWord(instance, kEndHourAt);
    const uint32_t startHour = InstanceWord(instance, kStartHourAt);
    const uint32_t seconds = context != nullptr ? context->GetSimClockSeconds() : 0u;
    ShakeRandom roll;
    // The seed is just the clock's seconds plus the object's id, so the same object in the same
    // second repeats its roll. The object must not be null here, although the context may be.
    roll.Seed(uint64_t(seconds) + uint64_t(object->id));
    const bool chance = InstanceFloat(instance, kProbabilityAt) > roll.delayLine[0] - 1.0f;
    // The end hour is excluded: a window from 9 to 17 admits hours 9 to 16.
    const bool inHours = startHour <= hour && hour < endHour;
    c->startFlag = uint8_t(instance[kStartFlagAt] != 0 && inHours && chance);
    // Reseeds the ring shared by all animated objects, so a start time drawn later depends on the
    // address of the controller created last before it.
    SharedRing().Seed(uint64_t(uintptr_t(c)));
    return c;
}

void AnimatedObjectController::Start()
{
    rest = owner->GetTransform();
    cursor = AnimationCursor();
    clip = AnimationClip{};
    const uint8_t* data = animation.GetData();
    const uint32_t bytes = CarControllerMaths::DataBytes(animation);
    // 12 bytes cover the rate, the stride and the key count, the three words read below.
    if (data != nullptr && bytes >= kKeysAt + 4)
    {
        const float rate = InstanceFloat(data, kKeyRateAt);
        const uint32_t stride = InstanceWord(data, kKeyStrideAt);
        const uint32_t keys = InstanceWord(data, kKeysAt);
        // Keys that run past the data give no animation.
        const float length = keys > 0 ? float(keys - 1) / rate : 0.0f;
        // The sum is done in 64 bits so that a large count times a large stride can't wrap and
        // pass. 31 keys of 16 bytes need 8 + 4 + 496 = 508 bytes, and at 30 keys per second they
        // last 1 second. A zero or non-finite rate is turned away here, after the division above
        // but before anything uses its result.
        if (keys > 0 && uint64_t(kKeysAt) + 4 + uint64_t(keys) * stride <= bytes && std::isfinite(rate) &&
            rate > 0.0f && std::isfinite(length))
        {
            // The object's own key block, played as a clip: its count, stride and rate.
            clip.keyCount = keys;
            clip.keyStride = stride;
            clip.keysPerSecond = rate;
            if (platform::FitsPtr32(data + kKeysAt + 4))
                clip.keys = data + kKeysAt + 4;
            // The cursor keeps a pointer to this controller's clip member, so the controller must
            // not be copied or moved while it plays.
            cursor.clip = &clip;
            cursor.keysPerSecond = rate;
            cursor.secondsPerKey = 1.0f / rate;
        }
    }
    cursor.Restart(0.0f);
    // Picks a random point between 0 and the cursor's end, which is read only after the clip is
    // attached and the cursor restarted.
    cursor.SetTime(DrawControllerRandom(SharedRing(), 0.0f, cursor.end));
    accumulator = 0.0f;
}

bool AnimatedObjectController::Update(float dt)
{
    if (context == nullptr || context->IsSimClockStopped())
        return true;
    // A call that returns at the next check leaves its time in the accumulator, so the call that
    // gets through advances by the whole sum.
    accumulator += dt;
    if (!context->IsClockPaused())
        return false;
    const float step = accumulator;
    accumulator = 0.0f;
    cursor.Advance(step);
    CarPartPose& pose = AnimatedObjectPose();
    // Another animated object may have used this pose last, so it is reset before sampling.
    pose.Reset();
    PartAnimationChannels::SampleAt(&pose, &cursor, 1, cursor.time, 1.0f);
    Matrix44 m;
    if (perPart != 0)
    {
        for (uint32_t i = 0; i < kParts; ++i)
        {
            pose.GetPartMatrix(m, i);
            for (int r = 0; r < 3; ++r)
            {
                // Reads column r of the matrix by stepping four floats per row, which relies on
                // the rows lying end to end. The translation from row 3 ends up in the w lane.
                const float* lane = &m.rows[0].x + r;
                partMatrices[i][r] = {lane[0], lane[4], lane[8], lane[12]};
            }
        }
        return true;
    }
    // Without per-part output, part 0 alone moves the whole object, relative to its rest
    // placement.
    pose.GetPartMatrix(m, 0);
    owner->SetTransform(Multiply(Affine(m), Affine(rest)));
    return true;
}

// --- Path followers -----------------------------------------------------------------------------

PathFollowerController* PathFollowerController::Create(MemoryHeap& heap, const ControllerInstanceRef& ref,
                                                       WorldEntity* object,
                                                       const WorldControllerContext* context)
{
    const uint8_t* instance = ref.GetInstance(kStartFlagAt + 1);
    if (instance == nullptr)
        return nullptr;
    void* memory = AllocateWorldController<PathFollowerController>(heap);
    if (memory == nullptr)
        return nullptr;
    auto* c = new (memory) PathFollowerController(ref, object, context);
    // Kept because the definitions are looked up through it again on later calls, not copied out
    // here.
    c->instanceRef = ref;
    c->startFlag = instance[kStartFlagAt];
    c->ring.Reset(kSeed);
    const uint32_t seconds = context != nullptr ? context->GetSimClockSeconds() : 0u;
    // Keeps the high half of the state left by the fixed seed and puts the clock's seconds in the
    // low half, so the path choices vary with the second of creation.
    c->ring.Reset((c->ring.state & 0xFFFFFFFF00000000ull) | seconds);
    return c;
}

uint32_t PathFollowerController::GetDefinitionCount() const
{
    const uint8_t* instance = instanceRef.GetInstance(kStartFlagAt + 1);
    if (instance == nullptr)
        return 0;
    const uint64_t begin = instanceRef.instance.entry->data[MAIN];
    const uint64_t end = begin + instanceRef.instance.entry->size[MAIN];
    const uint64_t list = InstanceWord(instance, kDefinitionsAt);
    if (list < begin || list >= end)
        return 0;
    // No more than the block has room for, however large the count in the data.
    const uint64_t room = (end - list) / 4;
    const uint32_t count = InstanceWord(instance, kDefinitionCountAt);
    return count < room ? count : uint32_t(room);
}

const uint8_t* PathFollowerController::GetDefinition(uint32_t i) const
{
    if (i >= GetDefinitionCount())
        return nullptr;
    // No null check is needed: an index below the count means that GetDefinitionCount found the
    // instance and that this list entry lies in the block. The address held in the entry is still
    // unchecked, hence the test for a whole definition below.
    const uint8_t* instance = instanceRef.GetInstance(kStartFlagAt + 1);
    const uint64_t begin = instanceRef.instance.entry->data[MAIN];
    const uint64_t end = begin + instanceRef.instance.entry->size[MAIN];
    const uint64_t list = InstanceWord(instance, kDefinitionsAt);
    const uint64_t at = InstanceWord(reinterpret_cast<const uint8_t*>(uintptr_t(list)), i * 4);
    if (at < begin || at + Definition::kBytes > end)
        return nullptr;
    return reinterpret_cast<const uint8_t*>(uintptr_t(at));
}

// Makes a weighted draw among at most eight definitions whose hours include the present one. The
// any argument only stands in for the definition's own flag; the hour window applies either way.
void PathFollowerController::ChoosePath(bool any)
{
    const float hour = (context != nullptr ? context->GetTimeOfDay() : 0.0f) / 3600.0f;
    uint32_t candidates[kMaxCandidates];
    float sums[kMaxCandidates];
    uint32_t count = 0;
    float total = 0.0f;
    const uint32_t definitions = GetDefinitionCount();
    for (uint32_t i = 0; i < definitions && count < kMaxCandidates; ++i)
    {
        const uint8_t* d = GetDefinition(i);
        if (d == nullptr)
            continue;
        const bool open = d[Definition::kAlwaysAt] != 0 || any;
        // Both ends of the window count as inside, and the hour has a fraction: 45000 seconds is
        // 12.5. Written as negated comparisons, so a NaN bound shuts the definition out.
        if (!open || !(InstanceFloat(d, Definition::kEarliestHourAt) <= hour) ||
            !(hour <= InstanceFloat(d, Definition::kLatestHourAt)))
            continue;
        total += InstanceFloat(d, Definition::kWeightAt);
        candidates[count] = i;
        sums[count++] = total;
    }
    if (count == 0)
    {
        // When nothing is open, definition 0 is taken whatever its hours.
        candidates[0] = 0;
        sums[0] = 1.0f;
        total = 1.0f;
        count = 1;
    }
    // The running sums split the total into spans. With weights 1 and 3 the sums are 1 and 4, so a
    // draw of 0.2 gives 0.8 and picks the first, while 0.25 gives 1.0 and picks the second. The
    // strict comparison means a zero weight gets no span.
    const float x = (ring.NextFloat() - 1.0f) * total;
    uint32_t chosen = candidates[0];
    for (uint32_t k = 0; k < count; ++k)
        if (sums[k] > x)
        {
            chosen = candidates[k];
            break;
        }
    const uint8_t* d = GetDefinition(chosen);
    if (d == nullptr)
    {
        // With no current path, Update returns before it places anything, and it doesn't choose
        // again by itself.
        current = -1;
        return;
    }
    current = int32_t(chosen);
    path.Init(DataHandle(d), scratch, kScratchEntries * 4);
}

void PathFollowerController::Start()
{
    rest = owner->GetTransform();
    current = -1;
    distance = 0.0f;
    ChoosePath(true);
    accumulator = 0.0f;
}

bool PathFollowerController::Update(float dt)
{
    if (context == nullptr || context->IsSimClockStopped())
        return false;
    accumulator += dt;
    if (!context->IsClockPaused())
        return false;
    const float step = accumulator;
    accumulator = 0.0f;
    const uint8_t* d = current >= 0 ? GetDefinition(uint32_t(current)) : nullptr;
    if (d == nullptr)
        return false;
    const float speed = InstanceFloat(d, Definition::kSpeedAt);
    distance += speed * step;
    float position = distance;
    if (d[Definition::kClockAt] != 0)
    {
        // Placed by the clock alone, so every client shows it at the same place.
        const float start = InstanceFloat(d, Definition::kStartAt);
        // With start 100, end 500 and speed 20 the period is 20 seconds. At 47 seconds on the
        // clock, 7 are left over after two whole rounds, which gives position 240. The remainder
        // is taken in double to keep precision when the clock is large.
        const float period = speed != 0.0f ? (InstanceFloat(d, Definition::kEndAt) - start) / speed : 0.0f;
        const double seconds = context->GetSimClockTime();
        position = start;
        if (period > 0.0f && std::isfinite(period))
            position = float(seconds - double(period) * std::floor(seconds / double(period))) * speed + start;
    }
    else
    {
        const float length = path.GetLength();
        if (length > 0.0f && distance > length)
        {
            // The overshoot carries over: 103 along a path of 100 starts the next one at 3. The
            // definition is fetched again because the flags read below must be those of the new
            // path.
            distance -= length;
            ChoosePath(false);
            d = current >= 0 ? GetDefinition(uint32_t(current)) : nullptr;
            if (d == nullptr)
                return false;
        }
        position = distance;
    }
    // The path is timed; its time runs with the distance along it.
    const float length = path.GetLength();
    const float duration = path.GetDuration();
    // A path of length 200 lasting 10 seconds is evaluated at 2.5 seconds for position 50. A path
    // without length is evaluated at time 0.
    path.EvaluatePosition(length > 0.0f ? position * duration / length : 0.0f);
    Matrix44 frame = path.frame;
    path.EvaluateOrientation(frame);
    frame.rows[3].w = 1.0f;
    if (d[Definition::kBankAt] != 0)
    {
        const float angle = InstanceFloat(d, Definition::kBankAngleAt) * kDegreesToRadians *
                            InstanceFloat(d, Definition::kBankFactorAt);
        const Vector4 sc = VectorSin(Vector4{angle, angle + 1.5707964f, 0.0f, 0.0f});
        // Both rows are copied first, because the second assignment needs the old first row. The
        // turn is about the frame's third axis: at a quarter turn, right becomes up and up becomes
        // minus right.
        const Vector4 right = frame.rows[0], up = frame.rows[1];
        frame.rows[0] = (right * sc.y) + (up * sc.x);
        frame.rows[1] = (up * sc.y) - (right * sc.x);
    }
    if (d[Definition::kPathFrameAt] == 0)
    {
        // Only the path's position is kept here, so any banking applied above is dropped as well.
        frame.rows[0] = {1.0f, 0.0f, 0.0f, 0.0f};
        frame.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
        frame.rows[2] = {0.0f, 0.0f, 1.0f, 0.0f};
    }
    const Matrix44 placed = d[Definition::kWorldSpaceAt] != 0 ? frame : Multiply(frame, Affine(rest));
    // Has to be read before SetTransform replaces it; moving 2 units in a step of 0.5 seconds
    // gives a velocity of 4.
    const Vector4 previous = owner->transform.rows[3];
    // A step too short to divide by keeps the last velocity.
    if (step > kShortestStep)
    {
        const float inverse = 1.0f / step;
        owner->velocity = {(placed.rows[3].x - previous.x) * inverse,
                           (placed.rows[3].y - previous.y) * inverse,
                           (placed.rows[3].z - previous.z) * inverse, 0.0f};
    }
    owner->SetTransform(placed);
    return true;
}
