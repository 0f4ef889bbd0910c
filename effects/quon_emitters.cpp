/*
 * Builds emitter instances from stored parameter blocks and, frame by frame, decides how many
 * particles each one spawns and fills their streams. A Create function checks the block's size and
 * the values it names, then places the instance in the arena; the Execute function leans on those
 * checks when it looks the values up. The rate emitters keep a fractional count in an accumulator,
 * take its whole part as this frame's particles and carry the rest over. The instances draw from
 * random blocks in the global values, so the number and order of draws are part of the result.
 */
#include "effects/quon_emitters.h"

#include <cmath>
#include <cstring>

#include "effects/quon_emit_access.h"
#include "effects/quon_sincos.h"
#include "effects/quon_storage.h"
#include "effects/quon_values.h"

namespace QuonEmitters
{
using namespace QuonEmitAccess;
using QuonRuntime::ReadU32;

namespace
{
constexpr float kEmitTwoPi = 6.2831855f;
constexpr float kDegreeTurns = 0.0027777778f; // 1/360
// Where a paused or reset accumulator waits: the first frame with any rate emits at once.
constexpr float kAccumulatorRest = 0.9999f;
// A trail point is laid once the transform is 0.02 units from the last one.
constexpr float kTrailStepSquared = 0.0004f;
// Five 16-byte vectors make one record, as ReadContact reads them. The count at byte 7680 leaves
// room for 7680 / 80 = 96 records before it, and 16 more bytes bring the list to 7696.
constexpr uint32_t kContactBytes = 80;
constexpr uint32_t kContactListBytes = 7696;
constexpr uint32_t kContactCountAt = 7680;

float ReadFloat(const uint8_t* parameters, uint32_t at)
{
    return LoadFloat(parameters + at);
}

// ---- EmitterConePlus ---------------------------------------------------------------------------

struct alignas(16) ConeInstance
{
    Vector4 cone;    // k0 .. k3, in turns
    // The base rate rides in the fourth lane, so FillCone also multiplies it into the fourth lane
    // of each offset it stores.
    Vector4 extents; // ellipsoid X, Y, Z and the base rate
    float speedRate;
    // Bounds on elapsed, in the same unit as the frame delta. Past the end, only a count of 1 or
    // more still waiting is emitted.
    float start, end;
    float nearSquared, farSquared;
    // speedLow and speedHigh bound the particles' own speed; effectLow and effectHigh bound the
    // speed of the effect, outside which nothing is emitted.
    float speedLow, speedHigh;
    float effectLow, effectHigh;
    uint8_t slots[4]; // bindings of the rate, carried count, particle speed and cone angle
    // Offsets into two areas: transform, velocity and emitting are effect values, while bindings,
    // sim and random are global values. CreateConePlus checks each against its own area.
    uint32_t transform, velocity, emitting, bindings, sim, random;
    uint32_t positionStream, velocityStream;
    // Particles owed, including a fraction. Frames add to it and whole particles are taken out, so
    // low rates still emit on average at the right pace.
    float accumulator;
    float elapsed;
};
static_assert(sizeof(ConeInstance) == 112);
// The instance has the same size, but the layouts differ: the block starts with the ellipsoid
// axes, the instance with the cone. The block therefore can't be copied over in one piece.
constexpr uint32_t kConeParameterBytes = 112;

// The local offsets and velocities of one grant.
void FillCone(const ConeInstance& m, const Range& r, QuonRandom* random, float speedScale, float angleScale)
{
    // Both streams are checked before anything is written or drawn. If one doesn't fit, neither is
    // touched and the random block stays where it was.
    uint8_t* position = Stream(r, m.positionStream, 16);
    uint8_t* velocity = Stream(r, m.velocityStream, 16);
    if (position == nullptr || velocity == nullptr)
        return;
    // lo and span turn four random outputs into azimuth, blend, speed and radius in one
    // multiply-add. With speeds 2 to 6 and a scale of 1.5, an output of 0.5 gives 3 + 6 x 0.5 = 6.
    const Vector4 lo{-0.5f, 0.0f, m.speedLow * speedScale, 0.0f};
    const Vector4 span{1.0f, 1.0f, (m.speedHigh - m.speedLow) * speedScale, 1.0f};
    const Vector4 k = Scale(m.cone, angleScale);
    const Vector4 axes{m.extents.x, m.extents.y, m.extents.z, m.extents.w};
    for (uint32_t i = 0; i < r.count; ++i)
    {
        // These outputs must be read before the first Draw, which replaces them. The third Draw
        // below leaves fresh ones for the next particle.
        const Vector4 p{random->output[0], random->output[1], random->output[2], random->output[3]};
        const Vector4 x = Add(Mul(p, span), lo);
        const float phi = x.x, v = x.y, s = x.z, rho = p.w;
        const float a = std::fabs(phi);
        // A triangle wave over the azimuth: 0 at phi = 0 and at half a turn, with its peak of 0.25
        // at a quarter turn.
        const float t = a < 0.5f - a ? a : 0.5f - a;
        // The polar angle in turns: t shifts both the inner edge and the width around the ring,
        // and v picks a place across the width. With A = C = 10 and B = D = 20 degrees, k.z and
        // k.w are 0 and theta runs from 10 to 50 degrees.
        const float theta = (k.x + t * k.z) + v * (k.y + t * k.w);
        // The lanes come back as sine and cosine of the first angle, then sine and cosine of the
        // second.
        const Vector4 sc = QuonFastSinCos(kEmitTwoPi * phi, kEmitTwoPi * theta);
        // The cone opens along z, so theta = 0 sends the particle straight along z. The fourth
        // lane repeats the third.
        const Vector4 local{s * (sc.y * sc.z), s * (sc.x * sc.z), s * sc.w, s * sc.w};
        random->Draw();
        const float d1 = random->output[0];
        random->Draw();
        const float d2 = random->output[0];
        random->Draw();
        const Vector4 unit = QuonRandomUnitVector(d1, d2);
        // The unit vector is stretched to the ellipsoid's surface and pulled inward by rho. The
        // transform isn't added here, so the offset stays local.
        StoreVector(position + 16 * i, Scale(Mul(axes, unit), rho));
        StoreVector(velocity + 16 * i, local);
    }
}
} // namespace

uint8_t* CreateConePlus(LinearArena* arena, const uint8_t* p, uint32_t bytes, const QuonCreationContext& c)
{
    // The reads below reach up to byte 111, so a shorter block has to be refused first.
    if (bytes < kConeParameterBytes)
        return nullptr;
    ConeInstance m{};
    m.transform = ReadU32(p + 80);
    m.velocity = ReadU32(p + 84);
    m.emitting = ReadU32(p + 88);
    m.bindings = ReadU32(p + 92);
    m.sim = ReadU32(p + 96);
    m.random = ReadU32(p + 100);
    m.positionStream = ReadU32(p + 104);
    m.velocityStream = ReadU32(p + 108);
    std::memcpy(m.slots, p + 76, 4);
    // Each value must fit with its full size, since ExecuteConePlus reads effect values without a
    // null test. The random block must also lie on a 16-byte boundary.
    if (!EffectFits(c, m.transform, kMatrixBytes) || !EffectFits(c, m.velocity, kVectorBytes) ||
        !EffectFits(c, m.emitting, 1) || !GlobalFits(c, m.bindings, kBindingsBytes) ||
        !GlobalFits(c, m.sim, kSimBytes) || !GlobalFits(c, m.random, kRandomBytes, 16))
        return nullptr;
    // Each slot is later used as a float index into the bindings, so one bad slot refuses the
    // whole emitter.
    for (uint8_t slot : m.slots)
        if (!TableIndexFits(c, m.bindings, slot, kBindingsBytes))
            return nullptr;
    const float a = ReadFloat(p, 44), b = ReadFloat(p, 48), cc = ReadFloat(p, 52), d = ReadFloat(p, 56);
    // The factor 4 sits on the two width lanes. Angles 10, 20, 30 and 50 give 10, 40, 20 and 40,
    // each divided by 360.
    m.cone = Vector4{a * kDegreeTurns, 4.0f * (b - a) * kDegreeTurns, cc * kDegreeTurns - a * kDegreeTurns,
                     4.0f * (d - cc) * kDegreeTurns - 4.0f * (b - a) * kDegreeTurns};
    // The base rate comes from byte 16; the float at byte 12 is passed over.
    m.extents = Vector4{ReadFloat(p, 0), ReadFloat(p, 4), ReadFloat(p, 8), ReadFloat(p, 16)};
    m.speedRate = ReadFloat(p, 20);
    m.start = ReadFloat(p, 28);
    m.end = ReadFloat(p, 32);
    m.nearSquared = ReadFloat(p, 36);
    m.farSquared = ReadFloat(p, 40);
    m.speedLow = ReadFloat(p, 60);
    m.speedHigh = ReadFloat(p, 64);
    m.effectLow = ReadFloat(p, 68);
    m.effectHigh = ReadFloat(p, 72);
    // A stored count of 10 starts at 10.9999, so the first frame allowed to emit spawns 10 even at
    // rate 0 and leaves 0.9999.
    m.accumulator = float(ReadU32(p + 24)) + kAccumulatorRest;
    m.elapsed = 0.0f;
    return Place(arena, m, 16);
}

// Checks run in the order time, switch, speed, distance, and only then is the count worked out. A
// false result comes from missing values, the switch being off, or the end having passed with less
// than one particle owed; a frame that merely emits nothing returns true.
bool ExecuteConePlus(uint8_t* instance, QuonModuleContext* context)
{
    auto& m = *reinterpret_cast<ConeInstance*>(instance);
    const uint8_t* sim = GlobalValue(context, m.sim, kSimBytes);
    const uint8_t* bindings = GlobalValue(context, m.bindings, kBindingsBytes);
    QuonRandom* random = RandomBlock(context, m.random);
    if (sim == nullptr || bindings == nullptr || random == nullptr || context->valueArea == nullptr)
        return false;
    const float dt = LoadFloat(sim + kSimDelta);
    // Time is added before the window is tested, so the first frame already counts as one delta,
    // and time before the start counts too.
    m.elapsed += dt;
    if (m.elapsed < m.start)
        return true;
    // A burst still waiting gets through after the end. With a burst of 3 and an end of 0, the
    // first frame holds 3.9999 and emits 3; the next holds 0.9999 and returns false.
    if (m.elapsed > m.end && m.accumulator < 1.0f)
        return false;
    if (*EffectValue(context, m.emitting) == 0)
    {
        // Resetting also drops a burst that was never emitted, because only 0.9999 is kept.
        m.accumulator = kAccumulatorRest;
        return false;
    }
    const Vector4 v = LoadVector(EffectValue(context, m.velocity));
    const float speed = std::sqrt(Dot3(v, v));
    // Both bounds are inside the band. Leaving it resets the accumulator but returns true.
    if (speed < m.effectLow || speed > m.effectHigh)
    {
        m.accumulator = kAccumulatorRest;
        return true;
    }
    // Byte 48 is the fourth row of the matrix, which holds the position.
    const Vector4 offset =
        Sub(LoadVector(EffectValue(context, m.transform) + 48), LoadVector(sim + kSimViewer));
    const float d2 = Dot3(offset, offset);
    if (d2 < m.nearSquared || d2 > m.farSquared)
    {
        m.accumulator = kAccumulatorRest;
        return true;
    }
    const float rate = LoadFloat(bindings + 4 * m.slots[0]);
    const float carry = LoadFloat(bindings + 4 * m.slots[1]);
    const float speedScale = LoadFloat(bindings + 4 * m.slots[2]);
    const float angleScale = LoadFloat(bindings + 4 * m.slots[3]);
    // Only a waiting burst is scaled. Applying a carry below 1 to the usual fraction would shrink
    // it frame after frame and slow down a steady rate.
    if (m.accumulator > 1.0f)
        m.accumulator *= carry;
    // speedRate counts particles per unit travelled and the base rate particles per unit of time.
    // At 30 a second and a delta of 1/30, 0.9999 becomes 1.9999: one particle, with 0.9999 left.
    m.accumulator += (m.speedRate * speed * dt + m.extents.w * dt) * rate;
    const uint32_t n = WholeParticles(m.accumulator);
    if (n == 0)
        return true;
    // The full request is taken off before spawning, so particles the pool can't grant are lost,
    // not retried next frame.
    m.accumulator -= float(n);
    SpawnAll(context, n, [&](const Range& r) { FillCone(m, r, random, speedScale, angleScale); });
    return true;
}

// ---- EmitterNull -------------------------------------------------------------------------------

uint8_t* CreateNull(LinearArena* arena, const uint8_t* p, uint32_t bytes, const QuonCreationContext& c)
{
    if (bytes < 4 || !EffectFits(c, ReadU32(p), 1))
        return nullptr;
    // The instance is nothing but the four-byte offset of the switch. The switch itself is read
    // anew at each execute.
    uint8_t* instance = Reserve(arena, 4, 4);
    if (instance != nullptr)
        std::memcpy(instance, p, 4);
    return instance;
}

// Spawns nothing and only reports whether the switch byte is nonzero; a missing value counts as
// off.
bool ExecuteNull(uint8_t* instance, QuonModuleContext* context)
{
    const uint8_t* on = EffectValue(context, ReadU32(instance));
    return on != nullptr && *on != 0;
}

// ---- EmitterTrail ------------------------------------------------------------------------------

namespace
{
struct alignas(16) TrailInstance
{
    // Starts at zero, so the first distance is measured from the origin.
    Vector4 last;    // the last trail point
    Vector4 doubled; // 2a, the jitter's full extents
    // Copied into the continuity stream of the next point: 0 marks the start of a new strip, 1 a
    // point joined to the one before.
    uint8_t wasEmitting;
    uint8_t velocityIndex; // table element scaling the inherited velocity
    uint8_t jitterIndex;   // table element scaling the jitter
    uint8_t pad;
    float multiplier;
    uint32_t random, table, onOff, transform, velocity;
    uint32_t positionStream, velocityStream, oneStream, continuityStream;
};
static_assert(sizeof(TrailInstance) == 80);
// The two table indices at bytes 56 and 57 end the block, so it isn't padded to a multiple of
// four.
constexpr uint32_t kTrailParameterBytes = 58;
} // namespace

uint8_t* CreateTrail(LinearArena* arena, const uint8_t* p, uint32_t bytes, const QuonCreationContext& c)
{
    if (bytes < kTrailParameterBytes)
        return nullptr;
    TrailInstance m{};
    const Vector4 a = LoadVector(p);
    // Outputs are centred by subtracting 0.5, so doubling a gives a range of -a to a. With a =
    // 0.1, an output of 0.75 gives 0.25 x 0.2 = 0.05.
    m.doubled = Vector4{2.0f * a.x, 2.0f * a.y, 2.0f * a.z, 2.0f * a.w};
    m.random = ReadU32(p + 16);
    m.table = ReadU32(p + 20);
    m.onOff = ReadU32(p + 24);
    m.transform = ReadU32(p + 28);
    m.velocity = ReadU32(p + 32);
    m.positionStream = ReadU32(p + 36);
    m.velocityStream = ReadU32(p + 40);
    m.oneStream = ReadU32(p + 44);
    m.continuityStream = ReadU32(p + 48);
    m.multiplier = ReadFloat(p, 52);
    m.velocityIndex = p[56];
    m.jitterIndex = p[57];
    if (!GlobalFits(c, m.random, kRandomBytes, 16) || !TableIndexFits(c, m.table, m.velocityIndex) ||
        !TableIndexFits(c, m.table, m.jitterIndex) || !EffectFits(c, m.onOff, 1) ||
        !EffectFits(c, m.transform, kMatrixBytes) || !EffectFits(c, m.velocity, kVectorBytes))
        return nullptr;
    return Place(arena, m, 16);
}

// Lays at most one point a frame, however far the transform has moved. Returns false only when a
// needed block is missing or the switch is off.
bool ExecuteTrail(uint8_t* instance, QuonModuleContext* context)
{
    auto& m = *reinterpret_cast<TrailInstance*>(instance);
    QuonRandom* random = RandomBlock(context, m.random);
    if (random == nullptr || context->valueArea == nullptr)
        return false;
    if (*EffectValue(context, m.onOff) == 0)
    {
        // The next point will start a new strip. The last point is kept, so the distance is still
        // measured from it once the switch is back on.
        m.wasEmitting = 0;
        return false;
    }
    const uint8_t* transform = EffectValue(context, m.transform);
    const Vector4 p = LoadVector(transform + 48);
    const Vector4 moved = Sub(p, m.last);
    if (Dot3(moved, moved) < kTrailStepSquared)
        return true;
    // Stored before the spawn is tried, so a point refused by a full emitter still moves the mark
    // from which the next distance is measured.
    m.last = p;
    const QuonEmitRange grant = QuonRuntime::QuonSpawnParticles(context, context->emitter, 1);
    if (grant.count != 0)
    {
        const Range r = Granted(context, grant);
        uint8_t* position = Stream(r, m.positionStream, 16);
        uint8_t* velocity = Stream(r, m.velocityStream, 16);
        uint8_t* one = Stream(r, m.oneStream, 4);
        uint8_t* continuity = Stream(r, m.continuityStream, 1);
        // The draw sits inside this test, so a point that isn't written uses up no random numbers.
        if (position != nullptr && velocity != nullptr && one != nullptr && continuity != nullptr)
        {
            const Vector4 rnd{random->output[0], random->output[1], random->output[2], random->output[3]};
            random->Draw();
            const Vector4 j = Mul(Sub(rnd, Vector4{0.5f, 0.5f, 0.5f, 0.5f}), m.doubled);
            const Vector4 row0 = LoadVector(transform), row1 = LoadVector(transform + 16),
                          row2 = LoadVector(transform + 32);
            // The jitter is made along the transform's own axes and summed into the outer space,
            // so it turns with the effect. The fourth lane of j isn't used.
            const Vector4 jitter = Add(Add(Scale(row0, j.x), Scale(row1, j.y)), Scale(row2, j.z));
            const float jitterScale = TableValue(context, m.table, m.jitterIndex);
            const float inherit = TableValue(context, m.table, m.velocityIndex) * m.multiplier;
            const Vector4 v = LoadVector(EffectValue(context, m.velocity));
            StoreVector(position, p);
            StoreVector(velocity, Add(Scale(jitter, jitterScale), Scale(v, inherit)));
            StoreFloat(one, 1.0f);
            *continuity = m.wasEmitting;
        }
    }
    // Also when nothing was granted: the next point continues the strip.
    m.wasEmitting = 1;
    return true;
}

// ---- EmitterWheelContacts ----------------------------------------------------------------------

namespace
{
// The first 56 bytes mirror the parameter block, which is copied straight over them. Fields can't
// be moved or added before the accumulator without breaking that copy.
struct WheelContactsInstance
{
    uint32_t list, sim, random;
    uint32_t positionStream, velocityStream, scalarStream, surfaceStream;
    float nearSquared, farSquared;
    float rate;
    float baseLow, baseHigh;
    float factorLow, factorHigh;
    float accumulator;
};
static_assert(sizeof(WheelContactsInstance) == 60);
constexpr uint32_t kWheelContactsParameterBytes = 56;

// The fourth lanes carry data of their own: position.w times velocity.w gives the factor k,
// direction.w goes to the scalar stream, and factor.w is the flag tested by the contact-plus
// modes.
struct Contact
{
    Vector4 position, velocity, direction, factor, surface;
};
Contact ReadContact(const uint8_t* p)
{
    return Contact{LoadVector(p), LoadVector(p + 16), LoadVector(p + 32), LoadVector(p + 48),
                   LoadVector(p + 64)};
}
float Length3(const Vector4& v)
{
    return std::sqrt(Dot3(v, v));
}
} // namespace

uint8_t* CreateWheelContacts(LinearArena* arena, const uint8_t* p, uint32_t bytes,
                             const QuonCreationContext& c)
{
    if (bytes < kWheelContactsParameterBytes)
        return nullptr;
    WheelContactsInstance m{};
    std::memcpy(&m, p, kWheelContactsParameterBytes);
    if (!EffectFits(c, m.list, kContactListBytes) || !GlobalFits(c, m.sim, kSimBytes) ||
        !GlobalFits(c, m.random, kRandomBytes, 16))
        return nullptr;
    m.accumulator = kAccumulatorRest;
    return Place(arena, m, 4);
}

// Returns true on each path, even when a block is missing. One accumulator serves the whole list,
// so the fraction left by one contact counts toward the next, and the order of the contacts
// matters.
bool ExecuteWheelContacts(uint8_t* instance, QuonModuleContext* context)
{
    auto& m = *reinterpret_cast<WheelContactsInstance*>(instance);
    const uint8_t* sim = GlobalValue(context, m.sim, kSimBytes);
    QuonRandom* random = RandomBlock(context, m.random);
    if (sim == nullptr || random == nullptr || context->valueArea == nullptr)
        return true;
    const uint8_t* list = EffectValue(context, m.list);
    const float dt = LoadFloat(sim + kSimDelta);
    const Vector4 viewer = LoadVector(sim + kSimViewer);
    const float rateDt = m.rate * dt;
    // The stored count is capped so the loop stays inside the list.
    uint32_t contacts = ReadU32(list + kContactCountAt);
    if (contacts > QuonWheelContactList::kContacts)
        contacts = QuonWheelContactList::kContacts;
    for (uint32_t ci = 0; ci < contacts; ++ci)
    {
        const Contact contact = ReadContact(list + kContactBytes * ci);
        const Vector4& P = contact.position;
        const Vector4& V = contact.velocity;
        const Vector4 away = Sub(P, viewer);
        const float d2 = Dot3(away, away);
        // Both bounds are inside the band, and a NaN distance fails the test and is skipped. A
        // skipped contact leaves the accumulator alone, where the cone emitter would reset it.
        if (!(m.nearSquared <= d2 && d2 <= m.farSquared))
            continue;
        const float k = P.w * V.w;
        const Vector4 kN = Scale(contact.direction, k);
        const Vector4 slip = Sub(V, kN);
        const float v2 = Dot3(V, V);
        const float s2 = Dot3(slip, slip);
        // The larger of the contact's speed and its slip drives the rate, so a contact with no
        // speed of its own still emits when k isn't 0.
        const float s = std::sqrt(v2 > s2 ? v2 : s2);
        const float x = m.accumulator + s * rateDt;
        const uint32_t n = WholeParticles(x);
        m.accumulator = x - std::floor(x);
        if (n == 0)
            continue;
        // Grows with the square of the speed and reaches 1 at speed 20, as 0.0025 x 400 = 1.
        const float blend = 0.0025f * v2 < 1.0f ? 0.0025f * v2 : 1.0f;
        // At rest the blend is 0 and this is -kN; from speed 20 up kN cancels out and it is V.
        const Vector4 base = Sub(Scale(Add(V, kN), blend), kN);
        const Vector4 thrown = Scale(contact.factor, Length3(kN));
        const Vector4 disp = Scale(V, dt);
        // n is at least 1 here, so the division is defined.
        const Vector4 step = Scale(disp, 1.0f / float(n));
        // The particles are spread over the frame's path, centred on P. With P.x = 10, a path of 1
        // and four particles, the first starts at 10 - 0.5 + 0.9999 x 0.25 = 9.749975.
        Vector4 spot = Add(Sub(P, Scale(disp, 0.5f)), Scale(step, m.accumulator));
        SpawnAll(
            context, n,
            [&](const Range& r)
            {
                uint8_t* position = Stream(r, m.positionStream, 16);
                uint8_t* velocity = Stream(r, m.velocityStream, 16);
                uint8_t* scalar = Stream(r, m.scalarStream, 4);
                uint8_t* surface = Stream(r, m.surfaceStream, 16);
                if (position == nullptr || velocity == nullptr || scalar == nullptr || surface == nullptr)
                    return;
                for (uint32_t i = 0; i < r.count; ++i)
                {
                    const Vector4 r0{random->output[0], random->output[1], random->output[2],
                                     random->output[3]};
                    random->Draw();
                    const float r1 = random->output[0];
                    random->Draw();
                    const float r2 = random->output[0];
                    random->Draw();
                    const Vector4 sc = QuonFastSinCos(r0.x, r0.y);
                    const Vector4 dir{sc.y * sc.z, sc.w, sc.x * sc.z, sc.x * sc.z};
                    const Vector4 out =
                        Add(Add(Scale(base, m.baseLow + (m.baseHigh - m.baseLow) * r1), Scale(dir, r0.z)),
                            Scale(thrown, m.factorLow + (m.factorHigh - m.factorLow) * r2));
                    StoreVector(velocity + 16 * i, out);
                    // Each particle is also moved on by one frame of its own velocity.
                    StoreVector(position + 16 * i, Add(spot, Scale(out, dt)));
                    spot = Add(spot, step);
                    StoreFloat(scalar + 4 * i, contact.direction.w);
                    StoreVector(surface + 16 * i, contact.surface);
                }
            });
    }
    return true;
}

// ---- EmitterWheelContactPlus -------------------------------------------------------------------

namespace
{
struct alignas(16) ContactPlusInstance
{
    // The fourth lane holds the base rate, as in ConeInstance, and ends up in the fourth lane of
    // the stored offsets.
    Vector4 extents; // half-axes x, y, z and the base rate
    Vector4 angles;  // Q, in turns
    uint32_t contact, copied, particleValue, directionValue, onOff, table, sim, random;
    uint32_t positionStream, velocityStream, vectorStream;
    float nearSquared, farSquared;
    float speedLow, speedHigh;
    float rawAngles[4];
    float rate;
    float accumulator;
    // Two table indices, then the choice of which flag values emit and whether offsets start below
    // the contact.
    uint8_t countIndex, speedIndex, mode, drop;
};
static_assert(sizeof(ContactPlusInstance) == 128);
constexpr uint32_t kContactPlusParameterBytes = 116;
// The values whose four floats at byte 32 the emitter reads.
constexpr uint32_t kValueVectorAt = 32;
} // namespace

uint8_t* CreateWheelContactPlus(LinearArena* arena, const uint8_t* p, uint32_t bytes,
                                const QuonCreationContext& c)
{
    if (bytes < kContactPlusParameterBytes)
        return nullptr;
    ContactPlusInstance m{};
    // The order must match the first 44 bytes of the block, one word for each entry.
    uint32_t* const words[] = {&m.contact,        &m.copied,         &m.particleValue, &m.directionValue,
                               &m.onOff,          &m.table,          &m.sim,           &m.random,
                               &m.positionStream, &m.velocityStream, &m.vectorStream};
    for (uint32_t i = 0; i < 11; ++i)
        *words[i] = ReadU32(p + 4 * i);
    m.nearSquared = ReadFloat(p, 44);
    m.farSquared = ReadFloat(p, 48);
    m.speedLow = ReadFloat(p, 60);
    m.speedHigh = ReadFloat(p, 64);
    std::memcpy(m.rawAngles, p + 68, 16);
    m.rate = ReadFloat(p, 52);
    const Vector4 axes = LoadVector(p + 96);
    // The fourth float of the loaded axes is dropped and the base rate from byte 56 takes its
    // place.
    m.extents = Vector4{axes.x, axes.y, axes.z, ReadFloat(p, 56)};
    // Angles 10, 20, 40 and 70 give lanes of 10, 40, 30 and 4 x (30 - 10) = 80, each over 360.
    const float a = m.rawAngles[0], b = m.rawAngles[1], cc = m.rawAngles[2], d = m.rawAngles[3];
    // Angles become turns; the factor 4 is on the second and fourth lanes only.
    m.angles =
        Vector4{a / 360.0f, 4.0f * (b - a) / 360.0f, (cc - a) / 360.0f, 4.0f * ((d - cc) - (b - a)) / 360.0f};
    m.accumulator = kAccumulatorRest;
    m.countIndex = p[112];
    m.speedIndex = p[113];
    m.mode = p[114];
    m.drop = p[115];
    // The two vectors are read from bytes 32 to 47, so their values must hold 48 bytes.
    if (!EffectFits(c, m.contact, kContactBytes) || !EffectFits(c, m.particleValue, kValueVectorAt + 16) ||
        !EffectFits(c, m.directionValue, kValueVectorAt + 16) || !EffectFits(c, m.onOff, 1) ||
        !TableIndexFits(c, m.table, m.countIndex) || !TableIndexFits(c, m.table, m.speedIndex) ||
        !GlobalFits(c, m.sim, kSimBytes) || !GlobalFits(c, m.random, kRandomBytes, 16))
        return nullptr;
    return Place(arena, m, 16);
}

bool ExecuteWheelContactPlus(uint8_t* instance, QuonModuleContext* context)
{
    auto& m = *reinterpret_cast<ContactPlusInstance*>(instance);
    const uint8_t* sim = GlobalValue(context, m.sim, kSimBytes);
    QuonRandom* random = RandomBlock(context, m.random);
    if (sim == nullptr || random == nullptr || context->valueArea == nullptr)
        return false;
    if (*EffectValue(context, m.onOff) == 0)
        return false;
    const Contact contact = ReadContact(EffectValue(context, m.contact));
    const float flag = contact.factor.w;
    // Mode 1 needs a flag of exactly 1, mode 2 any other flag, and the remaining modes ignore it.
    // The accumulator isn't touched when the flag is refused.
    if ((m.mode == 1 && flag != 1.0f) || (m.mode == 2 && flag == 1.0f))
        return false;
    const Vector4& P = contact.position;
    const Vector4& V = contact.velocity;
    // Offsets are relative to the contact: P itself isn't added, and drop only lowers the start by
    // P.w along z.
    const Vector4 start = m.drop != 0 ? Vector4{0.0f, 0.0f, -P.w, -P.w} : Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    const Vector4 away = Sub(P, LoadVector(sim + kSimViewer));
    const float d2 = Dot3(away, away);
    if (!(m.nearSquared <= d2 && d2 <= m.farSquared))
        return true;
    const float dt = LoadFloat(sim + kSimDelta);
    const float k = P.w * V.w;
    const Vector4 g = LoadVector(EffectValue(context, m.directionValue) + kValueVectorAt);
    const Vector4 slip = Sub(V, Scale(g, k));
    const float v2 = Dot3(V, V), s2 = Dot3(slip, slip);
    const float s = std::sqrt(v2 > s2 ? v2 : s2);
    // The table factor scales what this frame adds, not the fraction carried from earlier frames.
    const float x =
        (m.extents.w * dt + s * m.rate * dt) * TableValue(context, m.table, m.countIndex) + m.accumulator;
    const uint32_t n = WholeParticles(x);
    m.accumulator = x - std::floor(x);
    if (n == 0)
        return true;
    const float speedScale = TableValue(context, m.table, m.speedIndex);
    const Vector4 carried = LoadVector(EffectValue(context, m.particleValue) + kValueVectorAt);
    SpawnAll(
        context, n,
        [&](const Range& r)
        {
            uint8_t* position = Stream(r, m.positionStream, 16);
            uint8_t* velocity = Stream(r, m.velocityStream, 16);
            uint8_t* vector = Stream(r, m.vectorStream, 16);
            if (position == nullptr || velocity == nullptr || vector == nullptr)
                return;
            for (uint32_t i = 0; i < r.count; ++i)
            {
                const Vector4 r0{random->output[0], random->output[1], random->output[2], random->output[3]};
                random->Draw();
                const float r1 = random->output[0];
                random->Draw();
                const float r2 = random->output[0];
                random->Draw();
                const Vector4 unit = QuonRandomUnitVector(r1, r2);
                StoreVector(position + 16 * i, Add(start, Mul(Scale(unit, r0.w), m.extents)));
                // The same triangle wave and angle formula as FillCone, with the random outputs
                // used in the same roles.
                const float centred = std::fabs(r0.x - 0.5f);
                const float tri = centred < 0.5f - centred ? centred : 0.5f - centred;
                const float psi = m.angles.x + tri * m.angles.z + r0.y * (m.angles.y + tri * m.angles.w);
                const float phi = r0.x - 0.5f;
                const Vector4 sc = QuonFastSinCos(kEmitTwoPi * phi, kEmitTwoPi * psi);
                // This cone opens along y, not z: with zero angles each direction is (0, 1, 0, 0).
                const Vector4 dir{sc.y * sc.z, sc.w, sc.x * sc.z, sc.x * sc.z};
                StoreVector(velocity + 16 * i,
                            Scale(dir, (m.speedLow + (m.speedHigh - m.speedLow) * r0.z) * speedScale));
                // Read once before spawning, so the particles of one frame all share the same four
                // floats.
                StoreVector(vector + 16 * i, carried);
            }
        });
    return true;
}
} // namespace QuonEmitters
