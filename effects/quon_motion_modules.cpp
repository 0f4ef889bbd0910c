// The motion modules: explicit integration with gravity, drag, wind and jitter, a bounce off one
// plane, and collision of particles as spheres against the world triangles of the cache.
#include <cmath>

#include "effects/quon_module_access.h"
#include "effects/quon_update_modules.h"
#include "effects/quon_values.h"

namespace quon_motion_local
{
using namespace QuonModuleAccess;

constexpr uint32_t kMaxSegments = 40;
constexpr float kMissFraction = 2.0f;

// What the three modules share: {simulation, random} handles before their own fields, then the
// position and velocity streams and g, k, s, J at places of their own.
struct Motion
{
    float g, k, s, J;
};

struct PosVelInstance
{
    uint32_t sim, random, position, velocity;
    Motion motion;
};
static_assert(sizeof(PosVelInstance) == 32);

struct BouncePlaneInstance
{
    uint32_t sim, random, plane, position, velocity;
    Motion motion;
    float bounceLow, bounceHigh, dampingLow, dampingHigh;
};
static_assert(sizeof(BouncePlaneInstance) == 52);

struct WorldCollisionInstance
{
    uint32_t sim, random, triCache, position, velocity, spin, radius;
    Motion motion;
    float restitution, frictionLow, frictionHigh, restSpeed;
};
static_assert(sizeof(WorldCollisionInstance) == 60);

// The frame's terms: velocity kept by drag, the deterministic change and the jitter scale.
struct Step
{
    float dt;
    float keep;
    Vector4 change;
    float jitter;
};

Step StepOf(const Motion& m, const SimInterface& sim)
{
    const float dt = sim.delta;
    const float keep = std::pow(1.0f - m.k, dt);
    Vector4 change = Scale(sim.wind, (1.0f - keep) * m.s);
    change.y += m.g * dt;
    return {dt, keep, change, m.J * dt};
}

// Moves one particle with last frame's velocity, then changes the velocity with the output the
// random block holds, then draws once for whoever comes next.
void Integrate(Vector4& position, Vector4& velocity, const Step& step, QuonRandom& random)
{
    position = MulAdd(position, velocity, step.dt);
    const float* r = random.previous;
    const Vector4 jitter = {step.jitter * (2.0f * r[0] - 1.0f), step.jitter * (2.0f * r[1] - 1.0f),
                            step.jitter * (2.0f * r[2] - 1.0f), step.jitter * (2.0f * r[3] - 1.0f)};
    velocity = Add(Add(Scale(velocity, step.keep), step.change), jitter);
    random.Draw();
}

float Lerp(float low, float high, float t)
{
    return low + (high - low) * t;
}

// The segment's larger end at or below the box's low side, or its smaller end at or above the
// high side, on any axis: nothing in the cache can be hit.
bool OutsideBounds(const Vector4& s, const Vector4& e, const TriCache& cache)
{
    for (uint32_t axis = 0; axis < 3; ++axis)
    {
        const float a = (&s.x)[axis], b = (&e.x)[axis];
        const float low = a < b ? a : b, high = a < b ? b : a;
        if (high <= (&cache.minimum.x)[axis] || low >= (&cache.maximum.x)[axis])
            return true;
    }
    return false;
}

// The lane's corner `corner` (0 to 2) of a batch.
Vector4 Corner(const TriCache::Batch& batch, uint32_t corner, uint32_t lane)
{
    return {(&batch.corners[3 * corner].x)[lane], (&batch.corners[3 * corner + 1].x)[lane],
            (&batch.corners[3 * corner + 2].x)[lane], 0.0f};
}

// One batch against one segment: the nearest of the four triangles it enters through their
// front face, written over the segment's result.
void TestBatch(const TriCache::Batch& batch, QuonCollisionSegment& segment)
{
    const Vector4 s = segment.start;
    const Vector4 d = Sub(segment.end, segment.start);
    float best = kMissFraction;
    Vector4 normal{};
    for (uint32_t lane = 0; lane < 4; ++lane)
    {
        const Vector4 a = Corner(batch, 0, lane);
        const Vector4 e1 = Sub(Corner(batch, 1, lane), a), e2 = Sub(Corner(batch, 2, lane), a);
        const Vector4 p = Cross3(d, e2);
        const float det = Dot3(e1, p);
        if (!(det > 1e-8f))
            continue;
        const float tolerance = 1e-5f * det;
        const Vector4 toStart = Sub(s, a);
        const Vector4 q = Cross3(toStart, e1);
        const float u = Dot3(toStart, p), v = Dot3(d, q), h = Dot3(e2, q);
        if (u < -tolerance || u > det + tolerance || v < -tolerance || u + v > det + tolerance ||
            h < -tolerance || h > det + tolerance)
            continue;
        const float t = h / det;
        if (t < best)
        {
            best = t;
            normal = Cross3(e1, e2);
        }
    }
    if (best == kMissFraction)
        return;
    const float length = std::sqrt(Dot3(normal, normal));
    segment.result = {normal.x / length, normal.y / length, normal.z / length, best};
}
} // namespace quon_motion_local

void QuonTriCacheQuerySegments(const TriCache& cache, QuonCollisionSegment* segments, uint32_t count)
{
    using quon_motion_local::TestBatch;
    if (segments == nullptr)
        return;
    const uint32_t full = cache.fullBatches < TriCache::kBatches ? cache.fullBatches : TriCache::kBatches;
    const bool partly = cache.fullBatches < TriCache::kBatches && cache.nextLane != 0;
    const uint32_t batches = full + (partly ? 1 : 0);
    for (uint32_t b = 0; b < batches; ++b)
    {
        const TriCache::Batch& batch = cache.batches[b < full ? b : cache.fillBatch % TriCache::kBatches];
        for (uint32_t i = 0; i < count; ++i)
            TestBatch(batch, segments[i]);
    }
}

namespace QuonUpdateModules
{
using namespace quon_motion_local;

uint8_t* CreateUpdatePosVel(LinearArena* arena, const uint8_t* parameters, uint32_t bytes,
                            const QuonCreationContext&)
{
    return CopyParameters(arena, parameters, bytes, sizeof(PosVelInstance), sizeof(PosVelInstance), 4);
}

bool ExecuteUpdatePosVel(uint8_t* instance, QuonModuleContext* context)
{
    const auto* m = reinterpret_cast<const PosVelInstance*>(instance);
    const SimInterface* sim = Global<SimInterface>(context, m->sim);
    QuonRandom* random = Global<QuonRandom>(context, m->random);
    Vector4* position = Stretch<Vector4>(context, m->position);
    Vector4* velocity = Stretch<Vector4>(context, m->velocity);
    if (sim == nullptr || random == nullptr || position == nullptr || velocity == nullptr)
        return true;
    const Step step = StepOf(m->motion, *sim);
    for (uint32_t i = 0; i < context->count; ++i)
        Integrate(position[i], velocity[i], step, *random);
    return true;
}

uint8_t* CreateUpdatePosVelWithBouncePlane(LinearArena* arena, const uint8_t* parameters, uint32_t bytes,
                                           const QuonCreationContext&)
{
    return CopyParameters(arena, parameters, bytes, sizeof(BouncePlaneInstance), sizeof(BouncePlaneInstance),
                          4);
}

bool ExecuteUpdatePosVelWithBouncePlane(uint8_t* instance, QuonModuleContext* context)
{
    const auto* m = reinterpret_cast<const BouncePlaneInstance*>(instance);
    const SimInterface* sim = Global<SimInterface>(context, m->sim);
    QuonRandom* random = Global<QuonRandom>(context, m->random);
    const Vector4* plane = Effect<Vector4>(context, m->plane);
    Vector4* position = Stretch<Vector4>(context, m->position);
    Vector4* velocity = Stretch<Vector4>(context, m->velocity);
    if (sim == nullptr || random == nullptr || plane == nullptr || position == nullptr || velocity == nullptr)
        return true;
    // The call's bounce factors, in this draw order: c from the output left before the first
    // draw, a after it, b after the second; a third draw follows.
    const float left = random->previous[0];
    random->Draw();
    const float a = Lerp(m->bounceLow, m->bounceHigh, random->previous[0]);
    random->Draw();
    const float b = Lerp(m->dampingLow, m->dampingHigh, random->previous[0]);
    const float c = Lerp(m->dampingLow, m->dampingHigh, left);
    random->Draw();
    const Step step = StepOf(m->motion, *sim);
    const Vector4 n = *plane;
    for (uint32_t i = 0; i < context->count; ++i)
    {
        Integrate(position[i], velocity[i], step, *random);
        if (!(Dot3(n, position[i]) + n.w < 0.0f))
            continue;
        // Behind the plane: the normal part reflected, per axis; the position stays.
        const float vn = Dot3(velocity[i], n);
        Vector4& v = velocity[i];
        v.x -= 2.0f * (1.0f - b) * vn * n.x;
        v.y -= 2.0f * a * vn * n.y;
        v.z -= 2.0f * (1.0f - c) * vn * n.z;
        v.w -= 2.0f * (1.0f - b) * vn * n.w;
    }
    return true;
}

uint8_t* CreateUpdatePosVelWithWorldCollision(LinearArena* arena, const uint8_t* parameters, uint32_t bytes,
                                              const QuonCreationContext&)
{
    return CopyParameters(arena, parameters, bytes, sizeof(WorldCollisionInstance),
                          sizeof(WorldCollisionInstance), 4);
}

bool ExecuteUpdatePosVelWithWorldCollision(uint8_t* instance, QuonModuleContext* context)
{
    const auto* m = reinterpret_cast<const WorldCollisionInstance*>(instance);
    const SimInterface* sim = Global<SimInterface>(context, m->sim);
    QuonRandom* random = Global<QuonRandom>(context, m->random);
    const TriCache* cache = Global<TriCache>(context, m->triCache);
    Vector4* position = Stretch<Vector4>(context, m->position);
    Vector4* velocity = Stretch<Vector4>(context, m->velocity);
    Vector4* spin = Stretch<Vector4>(context, m->spin);
    float* radius = Stretch<float>(context, m->radius);
    if (sim == nullptr || random == nullptr || cache == nullptr || position == nullptr ||
        velocity == nullptr || spin == nullptr || radius == nullptr)
        return true;
    const Step step = StepOf(m->motion, *sim);

    // Pass 1: move every particle that is not at rest; keep the first 40 moves that may reach
    // the cache's triangles.
    QuonCollisionSegment segments[kMaxSegments];
    uint32_t particle[kMaxSegments];
    uint32_t recorded = 0;
    for (uint32_t i = 0; i < context->count; ++i)
    {
        const float r = radius[i];
        if (r < 0.0f)
            continue;
        const Vector4 start = position[i], old = velocity[i];
        Integrate(position[i], velocity[i], step, *random);
        const float speed = std::sqrt(Dot3(old, old));
        const Vector4 end = speed > 0.0f ? MulAdd(position[i], old, r / speed) : position[i];
        if (OutsideBounds(start, end, *cache) || recorded == kMaxSegments)
            continue;
        segments[recorded] = {start, end, {0.0f, 0.0f, 0.0f, 1.0f}};
        particle[recorded++] = i;
    }
    QuonTriCacheQuerySegments(*cache, segments, recorded);

    // Pass 2: the hits. The contact point lies the radius off the hit plane along the segment.
    for (uint32_t k = 0; k < recorded; ++k)
    {
        const QuonCollisionSegment& s = segments[k];
        const Vector4 normal = {s.result.x, s.result.y, s.result.z, 0.0f};
        if (normal.x == 0.0f && normal.y == 0.0f && normal.z == 0.0f)
            continue;
        const uint32_t i = particle[k];
        const float r = radius[i];
        const Vector4 along = Sub(s.end, s.start);
        const float dn = Dot3(along, normal);
        const Vector4 contact = MulAdd(s.start, along, s.result.w + r / (dn < -0.0001f ? dn : -0.0001f));
        Vector4& v = velocity[i];
        const float vn = Dot3(v, normal);
        const float left = random->previous[0];
        random->Draw();
        const float f = 1.0f - (m->frictionHigh + left * (m->frictionLow - m->frictionHigh));
        // The frame's wind and gravity taken back, the tangent scaled by friction, the normal
        // part reversed with the restitution.
        v = MulAdd(Scale(Sub(v, step.change), f), normal, -(f + m->restitution) * (vn < 0.0f ? vn : 0.0f));
        position[i] = contact;
        if (Dot3(v, v) <= m->restSpeed * m->restSpeed && normal.y > 0.9f)
        {
            v = {};
            spin[i] = {};
            radius[i] = -r;
        }
        else
            spin[i] = Scale(spin[i], f);
    }
    return true;
}
} // namespace QuonUpdateModules
