// The one-run particles: the volume emitters that fill a box around the camera with the same
// particles every frame, and the parametric modules that place, colour and frame particles of a
// stretch without keeping anything between runs.
#include <cmath>

#include "effects/quon_module_access.h"
#include "effects/quon_sincos.h"
#include "effects/quon_update_modules.h"
#include "effects/quon_values.h"

namespace quon_parametric_local
{
using namespace QuonModuleAccess;

constexpr float kVolumePi = 3.1415927f;

// The lattice floor: trunc(x) at or above 0, trunc(x − 1) below, so a negative whole number
// maps one below itself.
float LatticeFloor(float x)
{
    // -0.25 gives trunc(-1.25) = -1, the usual floor, but -2 gives -3. Subtracting the result from
    // a negative whole number therefore leaves 1 and not 0, which places such a point on the far
    // side of the box.
    return x >= 0.0f ? std::trunc(x) : std::trunc(x - 1.0f);
}

Vector4 LatticeFloor(const Vector4& v)
{
    return {LatticeFloor(v.x), LatticeFloor(v.y), LatticeFloor(v.z), LatticeFloor(v.w)};
}

// The volume emitters' own generator, set to the same state at every call so that particle k
// always draws the same numbers.
QuonRandom VolumeGenerator()
{
    static const uint32_t kStart[4][4] = {{0x00020104u, 0x00000205u, 0x00100006u, 0x0000C007u},
                                          {0x60002102u, 0x05002204u, 0x7C01A309u, 0x62114409u},
                                          {0xB7812843u, 0xAA235678u, 0xB2567800u, 0xA0090293u},
                                          {0xB7812843u, 0xAA235678u, 0xB2567800u, 0xA0090293u}};
    static const uint32_t kMasks[4] = {0xFFFFFFFEu, 0xFFFFFFF8u, 0xFFFFFFF0u, 0xFFFFFF80u};
    QuonRandom g{};
    for (uint32_t c = 0; c < 4; ++c)
        for (uint32_t l = 0; l < 4; ++l)
        {
            g.z[c][l] = kStart[c][l];
            g.masks[c][l] = kMasks[c];
        }
    // Scales a 32-bit whole number by 2^-32, to a fraction between 0 and 1.
    for (float& s : g.scale)
        s = 1.0f / 4294967296.0f;
    // NextCandidate reads the output before it draws, so the generator has to hold a drawn output
    // when it is handed over. Changing the number of draws here would move every volume particle.
    g.Draw();
    g.Draw();
    return g;
}

Vector4 Output(const QuonRandom& g)
{
    return {g.output[0], g.output[1], g.output[2], g.output[3]};
}

enum class Volume
{
    Moving, // module 19: velocities, culled to the view
    Framed  // module 20: atlas frames, every particle kept
};

// Both volume emitters. The bytes of parameters 100 to 107 are kept as stored: module 19's
// {ground, fade-all, colour index, alpha index, count index}, module 20's {ground, alpha index,
// count index, unused, Hs}.
struct alignas(16) VolumeInstance
{
    Vector4 baseColour; // E0
    Vector4 drift;      // E1
    Vector4 windDrift;  // S; w: H for module 19
    // These eleven words are filled by one 44-byte copy from parameter 32 on, and the six floats
    // after them by a 24-byte copy from 76. Their order is the parameters' order and cannot change
    // alone.
    uint32_t simInterface, renderInterface, table, onSwitch;
    uint32_t position, colour, rotation, size, age, inverseLifetime, last; // last: velocity or frame
    float countFactor, edge, sizeLow, sizeHigh, rotationRate, windFactor;  // F0 to F5
    uint8_t options[8];
    float elapsed; // Te
};
// 48 bytes of vectors, 44 of handles, 24 of floats, 8 of options and 4 of elapsed time leave no
// padding.
static_assert(sizeof(VolumeInstance) == 128);

struct VolumeOptions
{
    bool ground;
    bool fadeAll;
    uint8_t colourIndex, alphaIndex, countIndex;
    float heightSpread; // Hs, module 20
    // Checking the table up to this index covers the other two as well.
    uint8_t highestIndex;
};

VolumeOptions OptionsOf(const VolumeInstance& m, Volume kind)
{
    // Starts from zero, so a Framed emitter has no fade-all and a colour index of 0, which cannot
    // raise the highest index. Creation and execution both decode the bytes here and so check the
    // same table size.
    VolumeOptions o{};
    o.ground = m.options[0] != 0;
    if (kind == Volume::Moving)
    {
        o.fadeAll = m.options[1] != 0;
        o.colourIndex = m.options[2];
        o.alphaIndex = m.options[3];
        o.countIndex = m.options[4];
    }
    else
    {
        o.alphaIndex = m.options[1];
        o.countIndex = m.options[2];
        std::memcpy(&o.heightSpread, m.options + 4, 4);
    }
    o.highestIndex = o.colourIndex > o.alphaIndex ? o.colourIndex : o.alphaIndex;
    if (o.countIndex > o.highestIndex)
        o.highestIndex = o.countIndex;
    return o;
}

// A float table reaching element `index` of a global value: its bytes must lie inside the set.
uint32_t TableBytes(uint32_t index)
{
    // Index 3 needs 16 bytes: the three floats before it and its own.
    return 4u * index + 4u;
}

uint8_t* CreateVolume(LinearArena* arena, const uint8_t* parameters, uint32_t bytes,
                      const QuonCreationContext& creation, Volume kind)
{
    // Module 19 stores one more float, its height H at 108, so its parameters are four bytes
    // longer. The length is checked before anything is read.
    const uint32_t stored = kind == Volume::Moving ? 112 : 108;
    if (parameters == nullptr || bytes < stored)
        return nullptr;
    VolumeInstance m{};
    m.baseColour = Vector(parameters, 0);
    m.drift = Vector(parameters, 16);
    m.windDrift = {0.0f, 0.0f, 0.0f, kind == Volume::Moving ? Float(parameters, 108) : 0.0f};
    std::memcpy(&m.simInterface, parameters + 32, 44);
    std::memcpy(&m.countFactor, parameters + 76, 24);
    std::memcpy(m.options, parameters + 100, 8);
    m.elapsed = 0.0f;
    const VolumeOptions o = OptionsOf(m, kind);
    // The instance is put together in a local first, so a table handle that does not fit is turned
    // down before any arena memory is reserved.
    if (!QuonInterfaceHandle::Fits(m.table, TableBytes(o.highestIndex), creation.InterfaceSetValueBytes()))
        return nullptr;
    uint8_t* instance = Reserve(arena, sizeof(VolumeInstance), 16);
    if (instance != nullptr)
        std::memcpy(instance, &m, sizeof m);
    return instance;
}

// Candidates' count: the table value times F0, truncated; negative and NaN give none.
uint32_t CountOf(float value)
{
    // Written as a negated comparison so that NaN lands here too. 0.9 gives 0 and 2.9 gives 2.
    if (!(value >= 1.0f))
        return 0;
    // Converting a float beyond the range of uint32_t is undefined, so large values are capped
    // before the cast.
    return value >= 4294967295.0f ? 0xFFFFFFFFu : uint32_t(value);
}

// The streams of a batch of new particles.
struct VolumeSlots
{
    Vector4* position;
    Vector4* colour;
    float* rotation;
    float* size;
    float* age;
    float* inverseLifetime;
    Vector4* velocity; // module 19
    float* frame;      // module 20
};

VolumeSlots SlotsOf(const QuonModuleContext* context, const VolumeInstance& m, Volume kind, uint32_t first,
                    uint32_t count)
{
    VolumeSlots s{};
    s.position = Spawned<Vector4>(context, m.position, first, count);
    s.colour = Spawned<Vector4>(context, m.colour, first, count);
    s.rotation = Spawned<float>(context, m.rotation, first, count);
    s.size = Spawned<float>(context, m.size, first, count);
    s.age = Spawned<float>(context, m.age, first, count);
    s.inverseLifetime = Spawned<float>(context, m.inverseLifetime, first, count);
    // The same handle, last, is read as vectors for one kind and as floats for the other. The
    // pointer that does not apply stays null, which is why Complete has to know the kind.
    if (kind == Volume::Moving)
        s.velocity = Spawned<Vector4>(context, m.last, first, count);
    else
        s.frame = Spawned<float>(context, m.last, first, count);
    return s;
}

bool Complete(const VolumeSlots& s, Volume kind)
{
    return s.position != nullptr && s.colour != nullptr && s.rotation != nullptr && s.size != nullptr &&
           s.age != nullptr && s.inverseLifetime != nullptr &&
           (kind == Volume::Moving ? s.velocity != nullptr : s.frame != nullptr);
}

// What one call works from.
struct VolumeFrame
{
    Volume kind;
    VolumeOptions options;
    Vector4 boxCentre;    // Cb
    Vector4 boxOffset;    // Ob
    // Measured in box edges per second, the unit in which NextCandidate adds up a particle's
    // place.
    Vector4 cellVelocity; // v = E1 / F1
    Vector4 baseColour;   // V0
    Vector4 fadeMask;     // M
    float fadeFactor;
    // Positions use the time before this frame's step and rotations the time after it.
    float elapsedBefore, elapsed;
    Vector4 camera;        // Pc
    Vector4 ground;        // G
    const Vector4* planes; // four planes four-wide: x, y, z, distance
    float lead;            // k
    float driftLength;     // |E1.xyz|
};

// Filled before a slot is written, so a culled candidate leaves no trace in the streams.
struct Candidate
{
    Vector4 position;
    Vector4 velocity;
    float size;
    float rotation;
    float frame;
};

float GroundHeight(const Vector4& g, const Vector4& p)
{
    // Solves for the y at which p lies on the plane through the point g.w·g.xyz with normal g.xyz.
    // For g = {0, 2, 0, 3} that is 4·3 / 2 = 6. The normal needs no unit length, but g.y must not
    // be 0.
    return (Dot3(g, g) * g.w - g.x * p.x - g.z * p.z) / g.y;
}

// Draws three outputs after r0 and makes the candidate; false when module 19 culls it.
bool NextCandidate(const VolumeInstance& m, const VolumeFrame& f, QuonRandom& g, Candidate* out)
{
    // r0 is the output the previous draw left, and the third draw below leaves r0 for the next
    // candidate. All three are made before the cull test, so dropping a candidate does not shift
    // the numbers of those after it.
    const Vector4 r0 = Output(g);
    g.Draw();
    const Vector4 r1 = Output(g);
    g.Draw();
    const Vector4 r2 = Output(g);
    g.Draw();
    // The drift direction: the cell velocity turned by up to half the spread about r1.
    const float angle = kVolumePi * m.drift.w * (r0.w - 0.5f);
    float s = 0.0f, c = 0.0f;
    QuonSeriesSinCos(angle, &s, &c);
    // q is used as a quaternion with the cosine in w, and the next lines compute v + 2·q×(q×v +
    // w·v). At r0.w = 0.5 the angle is 0. The same r0.w sets the size, so size and turning angle
    // go together.
    const Vector4 q = {r1.x * s, r1.y * s, r1.z * s, c};
    const Vector4 v = f.cellVelocity;
    const Vector4 turned = Add(v, Scale(Cross3(q, MulAdd(Cross3(q, v), v, q.w)), 2.0f));
    // Multiplying by the edge turns edges per second back into world units.
    Vector4 velocity = Scale(turned, m.edge);
    const float size = m.sizeLow + (m.sizeHigh - m.sizeLow) * r0.w;
    // The point's place in its lattice cell, wrapped into the box around the camera.
    const Vector4 u = Sub(MulAdd({r0.x, r0.y, r0.z, size}, turned, f.elapsedBefore), f.boxOffset);
    Vector4 p =
        Add(Scale(Sub(u, LatticeFloor(u)), m.edge), MulAdd(f.boxCentre, {1, 1, 1, 1}, -0.5f * m.edge));
    if (f.kind == Volume::Moving)
    {
        if (f.options.ground)
        {
            const Vector4& gp = f.ground;
            // Replaces the height from the lattice, so ground particles keep only their wrapped x
            // and z. Taking out the velocity along a unit normal then makes them slide along the
            // plane.
            p.y = GroundHeight(gp, p) + m.windDrift.w;
            const float along = Dot3(velocity, gp);
            velocity = {velocity.x - along * gp.x, velocity.y - along * gp.y, velocity.z - along * gp.z,
                        velocity.w};
        }
        // Tests a sphere around the middle of the path covered in the lead time, not the particle
        // alone. With a lead of 0.1, a drift of 20 and a size of 0.5 the reach is 0.5 + 1 = 1.5,
        // enough for a stretched particle whose end is still in view.
        const Vector4 lead = MulAdd(p, velocity, -0.5f * f.lead);
        const float reach = size + 0.5f * f.lead * f.driftLength;
        for (uint32_t j = 0; j < 4; ++j)
        {
            // planes[0] holds the x of four planes, planes[1] their y, and so on, so lane j
            // collects plane j. The normals point out of the view, and lying beyond the reach of
            // one plane is enough to cull.
            const float d = lead.x * (&f.planes[0].x)[j] + lead.y * (&f.planes[1].x)[j] +
                            lead.z * (&f.planes[2].x)[j] - (&f.planes[3].x)[j];
            if (d > reach)
                return false;
        }
    }
    out->position = p;
    out->velocity = velocity;
    out->size = size;
    // The speed factor 2r − 1 runs from -1 to 1, so particles turn both ways. The angle is rebuilt
    // from the elapsed time, and no rotation has to be kept between runs.
    out->rotation = f.elapsed * (2.0f * r2.x - 1.0f) * m.rotationRate;
    out->frame = LatticeFloor(255.0f * r1.w);
    return true;
}

void WriteSlot(const VolumeSlots& s, uint32_t i, const VolumeFrame& f, const Candidate& c)
{
    const Vector4 away = Sub(c.position, f.camera);
    // The factor is -1 / (1.25·edge)², so a masked channel is scaled by 1 − d² / (1.25·edge)². At
    // 0.625 edges from the camera 0.75 of it is left and at 1.25 edges nothing; farther out it
    // would turn negative, which the clamp below stops.
    const float fade = Dot3(away, away) * f.fadeFactor;
    const Vector4 faded = Add(f.baseColour, Scale(Mul(f.baseColour, f.fadeMask), fade));
    s.position[i] = c.position;
    s.colour[i] = {faded.x > 0.0f ? faded.x : 0.0f, faded.y > 0.0f ? faded.y : 0.0f,
                   faded.z > 0.0f ? faded.z : 0.0f, faded.w > 0.0f ? faded.w : 0.0f};
    // Age times inverse lifetime is 0.5, the middle of a life, on every run. WritePlaceholder
    // stores 2 instead, which lies past the end.
    s.age[i] = 0.5f;
    s.inverseLifetime[i] = 1.0f;
    s.rotation[i] = c.rotation;
    s.size[i] = c.size;
    if (f.kind == Volume::Moving)
        s.velocity[i] = c.velocity;
    else
        s.frame[i] = c.frame;
}

// A slot of a batch whose candidate was culled: at the camera, dead to the life readers.
void WritePlaceholder(const VolumeSlots& s, uint32_t i, const VolumeFrame& f)
{
    s.position[i] = f.camera;
    s.colour[i] = {};
    s.age[i] = 2.0f;
    s.inverseLifetime[i] = 1.0f;
    s.rotation[i] = 0.0f;
    s.size[i] = 0.0f;
    // The velocity pointer is null for Framed. That kind never culls, so no slot is left over and
    // this function writes nothing for it.
    s.velocity[i] = {};
}

bool ExecuteVolume(uint8_t* instance, QuonModuleContext* context, Volume kind)
{
    auto* m = reinterpret_cast<VolumeInstance*>(instance);
    const uint8_t* on = Effect<uint8_t>(context, m->onSwitch);
    // Leaves before the time and the wind drift advance, so a switched-off emitter stands still
    // and goes on from the same place.
    if (on == nullptr || *on == 0)
        return false;
    const VolumeOptions o = OptionsOf(*m, kind);
    const SimInterface* sim = Global<SimInterface>(context, m->simInterface);
    const QuonRenderInterface* render = Global<QuonRenderInterface>(context, m->renderInterface);
    const float* table = Global<float>(context, m->table, TableBytes(o.highestIndex));
    if (sim == nullptr || render == nullptr || table == nullptr || context->emitter == nullptr)
        return false;
    QuonRandom g = VolumeGenerator();

    VolumeFrame f{};
    f.kind = kind;
    f.options = o;
    f.elapsedBefore = m->elapsed;
    // Time and wind are stepped ahead of the check on count and alpha, so an emitter faded out for
    // a while comes back where it would have drifted to.
    m->elapsed += sim->delta;
    f.elapsed = m->elapsed;
    const float windStep = sim->delta * m->windFactor;
    m->windDrift.x += windStep * sim->wind.x;
    m->windDrift.y += windStep * sim->wind.y;
    m->windDrift.z += windStep * sim->wind.z;
    // Module 19 keeps its height H in this component, so only module 20 may add wind to it.
    if (kind == Volume::Framed)
        m->windDrift.w += windStep * sim->wind.w;

    const float edge = m->edge;
    f.camera = render->camera.rows[3];
    // Centres the box half an edge from the camera along the third row of its matrix, not on the
    // camera itself.
    f.boxCentre = MulAdd(f.camera, render->camera.rows[2], 0.5f * edge);
    const Vector4 fromDrift = Sub(f.boxCentre, m->windDrift);
    f.boxOffset = {fromDrift.x / edge, fromDrift.y / edge, fromDrift.z / edge, fromDrift.w / edge};
    const float alpha = table[o.alphaIndex];
    uint32_t owed = CountOf(table[o.countIndex] * m->countFactor);
    // The negated comparison also stops on a NaN alpha.
    if (owed == 0 || !(alpha >= 0.001f))
        return false;

    const Vector4& e0 = m->baseColour;
    if (kind == Volume::Moving)
    {
        // With fade-all the alpha dims the colour too: a table colour of 0.5 and an alpha of 0.4
        // scale xyz by 0.2 and w by 0.4. The mask then lets distance fade all four channels
        // instead of w alone.
        const float s = table[o.colourIndex] * (o.fadeAll ? alpha : 1.0f);
        f.baseColour = {e0.x * s, e0.y * s, e0.z * s, e0.w * alpha};
        f.fadeMask = o.fadeAll ? Vector4{1, 1, 1, 1} : Vector4{0, 0, 0, 1};
    }
    else
    {
        f.baseColour = {e0.x, e0.y, e0.z, e0.w * alpha};
        f.fadeMask = {0, 0, 0, 1};
    }
    const Vector4& e1 = m->drift;
    f.cellVelocity = {e1.x / edge, e1.y / edge, e1.z / edge, e1.w / edge};
    const float fadeEdge = 1.25f * edge;
    f.fadeFactor = -1.0f / (fadeEdge * fadeEdge);
    f.ground = sim->environment;
    f.planes = render->frustum;
    f.lead = render->passValues[0];
    f.driftLength = std::sqrt(Dot3(e1, e1));

    // Every slot the emitter can be granted must lie inside the scratch block.
    const uint32_t capacity = QuonRuntime::ReadU32(context->emitter + QuonImage::kCapacityUnit);
    // A copy of the context whose spawn block is the scratch block, so SlotsOf can resolve the
    // handles for the whole capacity. This happens before the first spawn, so a handle that does
    // not fit ends the call with no particle granted and left unwritten.
    const QuonModuleContext probe = [&]
    {
        QuonModuleContext c = *context;
        c.spawnBlock = context->scratchBlock;
        return c;
    }();
    if (!Complete(SlotsOf(&probe, *m, kind, 0, capacity), kind))
        return false;

    for (;;)
    {
        // May grant fewer than asked for, so the loop asks again until nothing is owed or nothing
        // is granted. A grant must not exceed owed, which is unsigned.
        const QuonEmitRange batch = QuonRuntime::QuonSpawnParametricParticles(context, owed);
        if (batch.count == 0)
            break;
        owed -= batch.count;
        const VolumeSlots slots = SlotsOf(context, *m, kind, batch.first, batch.count);
        if (!Complete(slots, kind))
            break;
        uint32_t filled = 0, end = batch.count;
        // Each pass fills a slot or lowers owed or end, so the loop ends. With 10 owed and 4
        // granted, 6 remain; a culled candidate makes that 5 and the next one tries for the same
        // slot. No more candidates are tried than were first owed.
        while (filled < end)
        {
            Candidate c;
            if (!NextCandidate(*m, f, g, &c))
            {
                // A culled candidate gives up a particle still owed, else a slot of this batch.
                if (owed > 0)
                    --owed;
                else
                    --end;
                continue;
            }
            WriteSlot(slots, filled++, f, c);
        }
        // Granted slots still count as particles, so those without a candidate need values as
        // well.
        for (uint32_t i = end; i < batch.count; ++i)
            WritePlaceholder(slots, i, f);
        if (kind == Volume::Framed && o.ground)
            for (uint32_t i = 0; i < batch.count; ++i)
            {
                // Runs after the batch is filled and draws from the candidates' generator, one
                // number per slot. The size of a batch therefore decides which numbers the next
                // batch gets. The particle ends between 0 and Hs above the ground for a positive
                // Hs.
                slots.position[i].y =
                    GroundHeight(f.ground, slots.position[i]) + g.output[0] * o.heightSpread;
                g.Draw();
            }
    }
    return true;
}

// The local transform of the placement modules: the rotation of q with its products formed
// from √2·q, applied after the effect's axes, and the origin moved by the table's translation.
struct LocalFrame
{
    Vector4 axes[3];
    Vector4 origin;
};

Vector4 Combined(const Vector4& l, const KoMathVPU::Matrix44& m)
{
    // Takes l as a direction: l.w and the matrix's translation row are left out, and callers add
    // the translation where they need it.
    return MulAdd(MulAdd(Scale(m.rows[0], l.x), m.rows[1], l.y), m.rows[2], l.z);
}

LocalFrame LocalFrameOf(const Vector4& q, const Vector4& base, const Vector4& scale, const float t[3],
                        const KoMathVPU::Matrix44& m)
{
    const float root2 = 1.41421356f;
    // Scaling by √2 first makes a product such as x·y equal to 2·qx·qy, so the rows need no
    // further doubling. For a quarter turn about z, z and w both become 1 and the first row is {0,
    // 1, 0}: local x turns to y. q is not normalised here and has to be of unit length.
    const float x = q.x * root2, y = q.y * root2, z = q.z * root2, w = q.w * root2;
    const Vector4 rows[3] = {
        {(0.5f - y * y) + (0.5f - z * z), x * y + w * z, x * z - w * y, 0.0f},
        {x * y - w * z, (0.5f - x * x) + (0.5f - z * z), y * z + w * x, 0.0f},
        {x * z + w * y, y * z - w * x, (0.5f - x * x) + (0.5f - y * y), 0.0f},
    };
    LocalFrame f;
    for (uint32_t k = 0; k < 3; ++k)
        f.axes[k] = Combined(rows[k], m);
    // The shift passes through the effect's axes but not through q, so the table's values move the
    // particles along the effect's own directions.
    const Vector4 shift = {base.x + scale.x * t[0], base.y + scale.y * t[1], base.z + scale.z * t[2], 0.0f};
    f.origin = Add(Combined(shift, m), m.rows[3]);
    return f;
}

struct ToWorldInstance
{
    uint32_t transform, localPosition, localVelocity, worldPosition, worldVelocity;
};
static_assert(sizeof(ToWorldInstance) == 20);

struct alignas(16) LocalToWorldInstance
{
    Vector4 rotation, base, scale;
    // The first three entries pick the table values for the x, y and z translation; the fourth is
    // not read.
    uint8_t index[4];
    uint32_t table, transform;
    uint32_t localPosition, localVelocity, worldPosition, worldVelocity;
    uint32_t pad;
};
static_assert(sizeof(LocalToWorldInstance) == 80);

// Transforms the stretch's local positions and velocities with the frame; the inputs stay.
void PlaceInWorld(QuonModuleContext* context, const LocalFrame& f, uint32_t localPosition,
                  uint32_t localVelocity, uint32_t worldPosition, uint32_t worldVelocity)
{
    const Vector4* p = Stretch<Vector4>(context, localPosition);
    const Vector4* v = Stretch<Vector4>(context, localVelocity);
    Vector4* wp = Stretch<Vector4>(context, worldPosition);
    Vector4* wv = Stretch<Vector4>(context, worldVelocity);
    // Nothing is written unless all four streams resolve, so positions and velocities cannot get
    // out of step.
    if (p == nullptr || v == nullptr || wp == nullptr || wv == nullptr)
        return;
    for (uint32_t i = 0; i < context->count; ++i)
    {
        // Both inputs are copied before either output is written, so a world stream that shares
        // memory with a local one still gets the right values. Only the position adds the origin,
        // since a velocity is a direction.
        const Vector4 pi = p[i], vi = v[i];
        wv[i] = MulAdd(MulAdd(Scale(f.axes[0], vi.x), f.axes[1], vi.y), f.axes[2], vi.z);
        wp[i] = Add(MulAdd(MulAdd(Scale(f.axes[0], pi.x), f.axes[1], pi.y), f.axes[2], pi.z), f.origin);
    }
}

struct alignas(16) SetColourInstance
{
    uint32_t a, b, colour;
    float k;
    QuonLifeCurve curve;
};
static_assert(sizeof(SetColourInstance) == 64);

// A five-key gradient in segment form: the first key, the four differences, the segment scales
// and offsets.
struct alignas(16) Gradient
{
    Vector4 first;
    Vector4 rise[4];
    Vector4 scales;
    Vector4 offsets;

    Vector4 At(float u) const
    {
        // Segments already passed add their whole rise, the current one a part and later ones
        // nothing. With keys at 0, 0.25 and 0.5, the first two segments have scale 4 and offsets 0
        // and -1; u = 0.375 takes all of the first rise and half of the second.
        Vector4 g = first;
        for (uint32_t k = 0; k < 4; ++k)
            g = MulAdd(g, rise[k], Clamp01((&scales.x)[k] * u + (&offsets.x)[k]));
        return {Clamp01(g.x), Clamp01(g.y), Clamp01(g.z), Clamp01(g.w)};
    }
};
static_assert(sizeof(Gradient) == 112);

struct alignas(16) GradientInstance
{
    Gradient colours;
    uint8_t opacity[10]; // key values, then key positions, each byte / 255
    uint8_t index;
    uint8_t pad;
    float colourRepeat, opacityRepeat;
    uint32_t a, b, colour, table;
};
static_assert(sizeof(GradientInstance) == 160);

// The opacity keys in the colour gradient's form, reciprocals refined by one Newton step.
Gradient OpacityOf(const uint8_t bytes[10])
{
    Gradient g{};
    float value[5], key[5];
    for (uint32_t k = 0; k < 5; ++k)
    {
        value[k] = float(bytes[k]) / 255.0f;
        key[k] = float(bytes[5 + k]) / 255.0f;
    }
    // The value is repeated in all four lanes so that Gradient::At can serve a single number; the
    // caller reads w.
    g.first = {value[0], value[0], value[0], value[0]};
    for (uint32_t k = 0; k < 4; ++k)
    {
        const float rise = value[k + 1] - value[k];
        g.rise[k] = {rise, rise, rise, rise};
        // Scale and offset map the segment to 0 at its first key and 1 at its second. Position
        // bytes 51 and 102 are 0.2 and 0.4, which gives a scale of 5 and an offset of -1, so u =
        // 0.3 lies half way.
        const float span = key[k + 1] - key[k];
        float r = 1.0f / span;
        r = r * (2.0f - span * r);
        (&g.scales.x)[k] = r;
        (&g.offsets.x)[k] = -key[k] * r;
    }
    return g;
}

float Fraction(float x)
{
    // Wraps a negative value upwards, -0.25 to 0.75. A whole number gives 0, so a product of
    // exactly 1 shows the gradient's start and not its end.
    return x - std::floor(x);
}

struct SubUVInstance
{
    uint32_t frame, age;
    float secondsPerFrame;
};
static_assert(sizeof(SubUVInstance) == 12);
} // namespace quon_parametric_local

namespace QuonUpdateModules
{
using namespace quon_parametric_local;

uint8_t* CreateParametricEmitterVolume(LinearArena* arena, const uint8_t* parameters, uint32_t bytes,
                                       const QuonCreationContext& context)
{
    return CreateVolume(arena, parameters, bytes, context, Volume::Moving);
}

bool ExecuteParametricEmitterVolume(uint8_t* instance, QuonModuleContext* context)
{
    return ExecuteVolume(instance, context, Volume::Moving);
}

uint8_t* CreateParametricEmitterVolumeSubUV(LinearArena* arena, const uint8_t* parameters, uint32_t bytes,
                                            const QuonCreationContext& context)
{
    return CreateVolume(arena, parameters, bytes, context, Volume::Framed);
}

bool ExecuteParametricEmitterVolumeSubUV(uint8_t* instance, QuonModuleContext* context)
{
    return ExecuteVolume(instance, context, Volume::Framed);
}

uint8_t* CreateParametricPosVelToWorldSpace(LinearArena* arena, const uint8_t* parameters, uint32_t bytes,
                                            const QuonCreationContext&)
{
    return CopyParameters(arena, parameters, bytes, sizeof(ToWorldInstance), sizeof(ToWorldInstance), 4);
}

bool ExecuteParametricPosVelToWorldSpace(uint8_t* instance, QuonModuleContext* context)
{
    const auto* m = reinterpret_cast<const ToWorldInstance*>(instance);
    const auto* transform = Effect<KoMathVPU::Matrix44>(context, m->transform);
    // Without the transform the world streams keep what they held, and the module still reports
    // true.
    if (transform == nullptr)
        return true;
    const LocalFrame f = {{transform->rows[0], transform->rows[1], transform->rows[2]}, transform->rows[3]};
    PlaceInWorld(context, f, m->localPosition, m->localVelocity, m->worldPosition, m->worldVelocity);
    return true;
}

uint8_t* CreateParametricPosVelToWorldSpaceWithLocalTransform(LinearArena* arena, const uint8_t* parameters,
                                                              uint32_t bytes,
                                                              const QuonCreationContext& context)
{
    if (parameters == nullptr || bytes < 76)
        return nullptr;
    // The largest of the three index bytes sets how much of the table has to be reachable.
    // Execution works it out again in the same way.
    uint8_t highest = parameters[48] > parameters[49] ? parameters[48] : parameters[49];
    if (parameters[50] > highest)
        highest = parameters[50];
    if (!QuonInterfaceHandle::Fits(Word(parameters, 52), TableBytes(highest),
                                   context.InterfaceSetValueBytes()))
        return nullptr;
    // The parameters fill 76 bytes of the 80-byte instance; the rest is its pad word. The
    // alignment of 16 is for the three vectors at its start.
    return CopyParameters(arena, parameters, bytes, 76, sizeof(LocalToWorldInstance), 16);
}

bool ExecuteParametricPosVelToWorldSpaceWithLocalTransform(uint8_t* instance, QuonModuleContext* context)
{
    const auto* m = reinterpret_cast<const LocalToWorldInstance*>(instance);
    uint8_t highest = m->index[0] > m->index[1] ? m->index[0] : m->index[1];
    if (m->index[2] > highest)
        highest = m->index[2];
    const float* table = Global<float>(context, m->table, TableBytes(highest));
    const auto* transform = Effect<KoMathVPU::Matrix44>(context, m->transform);
    if (table == nullptr || transform == nullptr)
        return true;
    // Read anew on every run, so changing the table moves the particles without creating the
    // instance again.
    const float t[3] = {table[m->index[0]], table[m->index[1]], table[m->index[2]]};
    const LocalFrame f = LocalFrameOf(m->rotation, m->base, m->scale, t, *transform);
    PlaceInWorld(context, f, m->localPosition, m->localVelocity, m->worldPosition, m->worldVelocity);
    return true;
}

uint8_t* CreateParametricSetColour(LinearArena* arena, const uint8_t* parameters, uint32_t bytes,
                                   const QuonCreationContext&)
{
    if (parameters == nullptr || bytes < 64)
        return nullptr;
    auto* m = reinterpret_cast<SetColourInstance*>(Reserve(arena, sizeof(SetColourInstance), 16));
    if (m == nullptr)
        return nullptr;
    std::memcpy(m, parameters, 16);
    // Key has to adjust k before the curve is built, because From and the later calls of At must
    // work with the same value.
    m->k = QuonLifeCurve::Key(m->k);
    m->curve =
        QuonLifeCurve::From(m->k, Vector(parameters, 16), Vector(parameters, 32), Vector(parameters, 48));
    return reinterpret_cast<uint8_t*>(m);
}

bool ExecuteParametricSetColour(uint8_t* instance, QuonModuleContext* context)
{
    const auto* m = reinterpret_cast<const SetColourInstance*>(instance);
    const float* a = Stretch<float>(context, m->a);
    const float* b = Stretch<float>(context, m->b);
    Vector4* colour = Stretch<Vector4>(context, m->colour);
    if (a == nullptr || b == nullptr || colour == nullptr)
        return true;
    // The curve is read at a·b. Particles from the volume emitters carry age 0.5 and inverse
    // lifetime 1, so with those two streams they would all read it at 0.5.
    for (uint32_t i = 0; i < context->count; ++i)
        colour[i] = m->curve.At(a[i] * b[i], m->k);
    return true;
}

uint8_t* CreateParametricSetColourGradient(LinearArena* arena, const uint8_t* parameters, uint32_t bytes,
                                           const QuonCreationContext& context)
{
    if (parameters == nullptr || bytes < 148)
        return nullptr;
    GradientInstance m{};
    // The gradient is stored ready in segment form and copied whole from bytes 16 to 127.
    std::memcpy(&m.colours, parameters + 16, sizeof(Gradient));
    std::memcpy(m.opacity, parameters + 128, 10);
    m.index = parameters[138];
    m.colourRepeat = Float(parameters, 140);
    m.opacityRepeat = Float(parameters, 144);
    // Copies a, b, colour and table from the start of the parameters to the end of the instance.
    // It must come before the check below, which reads the table handle.
    std::memcpy(&m.a, parameters, 16);
    if (!QuonInterfaceHandle::Fits(m.table, TableBytes(m.index), context.InterfaceSetValueBytes()))
        return nullptr;
    uint8_t* instance = Reserve(arena, sizeof(GradientInstance), 16);
    if (instance != nullptr)
        std::memcpy(instance, &m, sizeof m);
    return instance;
}

bool ExecuteParametricSetColourGradient(uint8_t* instance, QuonModuleContext* context)
{
    const auto* m = reinterpret_cast<const GradientInstance*>(instance);
    const float* a = Stretch<float>(context, m->a);
    const float* b = Stretch<float>(context, m->b);
    Vector4* colour = Stretch<Vector4>(context, m->colour);
    const float* table = Global<float>(context, m->table, TableBytes(m->index));
    if (a == nullptr || b == nullptr || colour == nullptr || table == nullptr)
        return true;
    // Expanded from its bytes once per run, outside the loop, as it does not depend on the
    // particle.
    const Gradient opacity = OpacityOf(m->opacity);
    const float f = table[m->index];
    for (uint32_t i = 0; i < context->count; ++i)
    {
        const float t = a[i] * b[i];
        const Vector4 c = m->colours.At(Fraction(t * m->colourRepeat));
        const float s = opacity.At(Fraction(t * m->opacityRepeat)).w;
        // The gradient's own w scales its colour and does not reach the output's w, which is the
        // table value times the opacity. A colour of {1, 0.5, 0, 0.5} with f = 0.8 and s = 0.5
        // gives {0.5, 0.25, 0, 0.4}.
        colour[i] = {c.x * c.w, c.y * c.w, c.z * c.w, f * s};
    }
    return true;
}

uint8_t* CreateParametricSetSubUV(LinearArena* arena, const uint8_t* parameters, uint32_t bytes,
                                  const QuonCreationContext&)
{
    return CopyParameters(arena, parameters, bytes, sizeof(SubUVInstance), sizeof(SubUVInstance), 4);
}

bool ExecuteParametricSetSubUV(uint8_t* instance, QuonModuleContext* context)
{
    const auto* m = reinterpret_cast<const SubUVInstance*>(instance);
    float* frame = Stretch<float>(context, m->frame);
    const float* age = Stretch<float>(context, m->age);
    if (frame == nullptr || age == nullptr)
        return true;
    for (uint32_t i = 0; i < context->count; ++i)
    {
        // Frames run 0 to 254 from the particle's serial, one on every F seconds of its age;
        // both remainders are exact, so large serials stay in range.
        const float x = m->secondsPerFrame > 0.0f ? std::fmod(age[i] / m->secondsPerFrame, 255.0f) : 0.0f;
        // The serial wraps as a 32-bit number and a double holds it exactly, where a float would
        // lose whole frames above 2^24. Serial 300 at age 1 with 0.25 seconds per frame gives 300
        // + 4 = 304, which is frame 49.
        const double y = std::floor(double(uint32_t(context->serial + i)) + double(x));
        double wrapped = std::fmod(y, 255.0);
        // A negative age can bring the sum below 0, and fmod keeps that sign: -4 becomes frame
        // 251.
        if (wrapped < 0.0)
            wrapped += 255.0;
        frame[i] = float(wrapped);
    }
    return true;
}
} // namespace QuonUpdateModules
