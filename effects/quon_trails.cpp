// Trails (points laid one after another, drawn as a ribbon of capsules in two layers) and light
// beams (one capsule from an effect input's start along its direction).
#include <cmath>
#include <cstring>

#include "effects/effect_run_totals.h"
#include "effects/quon_render_modules.h"
#include "effects/quon_render_support.h"
#include "effects/quon_storage.h"
#include "effects/quon_values.h"
#include "render/device/primitive_types.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace quon_trails_detail
{
// Copying the bytes means that p needs no alignment; four bytes must be readable.
float ReadFloat(const uint8_t* p)
{
    float v;
    std::memcpy(&v, p, 4);
    return v;
}
Vector4 ReadVector(const uint8_t* p)
{
    Vector4 v;
    std::memcpy(&v, p, 16);
    return v;
}

// Decoded once from the 32-byte parameter block. The first five fields are references, looked up
// again at each execution, so no pointer is kept between frames.
struct UpdateTrailInstance
{
    uint32_t simInterface;
    uint32_t bindings;
    uint32_t life;
    uint32_t position;
    uint32_t velocity;
    // Multiplied by the bindings value in lifetimeSlot, this gives the time in which a life of 1
    // runs down to 0.
    float lifetimeScale;
    // Share of the velocity lost over a delta of 1: 0.4 leaves 0.6 of it. Values up to 1 keep the
    // base of the power from going negative.
    float drag;
    uint8_t lifetimeSlot;
    uint8_t pad[3];
};

// Unlike the other two instances this one changes while drawing: lastClip and lastLife carry the
// chain from one point to the next. It must therefore not be shared between trails.
struct alignas(16) RenderTrailInstance
{
    Vector4 colours[2];
    Vector4 lastClip; // the last point drawn, kept across stretches and frames
    float lastLife;
    uint32_t renderInterface;
    uint32_t bindings;
    uint32_t position;
    uint32_t life;
    // One byte a point; 0 means that no segment leads back to the point before, which starts a new
    // trail.
    uint32_t connect;
    uint32_t materialResource;
    uint32_t materialOffset;
    // Full widths, one a layer; ExecuteRenderTrail halves them into radii.
    float widths[2];
    // The part of the width left at life 0. With 0.2, a life of 0.6 gives 0.6 x 0.8 + 0.2 = 0.68
    // of the width.
    float taper;
    uint8_t widthSlots[2];
    uint8_t intensitySlot;
    uint8_t passId;
};

// Set up at creation and only read afterwards. The source refers to 32 bytes of effect input: the
// start, then the direction.
struct alignas(16) LightBeamInstance
{
    Vector4 colour;
    uint32_t renderInterface;
    uint32_t source;
    uint32_t materialResource;
    uint32_t materialOffset;
    float length;
    float startRadius;
    float endRadius;
    uint8_t passId;
    uint8_t pad[3];
};

// Pass mode + 5 with a readable depth format (the depth pass flag turning any other id than 5
// into 6), else 5.
uint8_t PassOf(uint8_t mode, uint8_t depthPass)
{
    if (!QuonReadableDepthFormat())
        return 5;
    const uint8_t pass = uint8_t(mode + 5);
    // Mode 2 gives 7, or 6 with the flag; mode 0 gives 5 either way.
    return depthPass != 0 && pass != 5 ? 6 : pass;
}

// A multiple of 4, so a submission ends between two quads: 256 vertices are 64 quads, or 32
// segments of two layers.
constexpr uint32_t kTrailChunkVertices = 256;
} // namespace quon_trails_detail

uint8_t* QuonRenderModules::CreateUpdateTrail(LinearArena* arena, const uint8_t* p, uint32_t bytes,
                                              const QuonCreationContext&)
{
    using namespace quon_trails_detail;
    // The length is tested before p[24] is read. Refusing a slot outside the values here lets
    // ExecuteUpdateTrail index them without a check of its own.
    if (p == nullptr || bytes < 32 || p[24] >= QuonBindings::kValues)
        return nullptr;
    auto* s = reinterpret_cast<UpdateTrailInstance*>(ReserveInstance(arena, sizeof(UpdateTrailInstance), 4));
    if (s == nullptr)
        return nullptr;
    std::memset(s, 0, sizeof *s);
    s->simInterface = QuonRuntime::ReadU32(p);
    s->bindings = QuonRuntime::ReadU32(p + 4);
    s->life = QuonRuntime::ReadU32(p + 8);
    s->position = QuonRuntime::ReadU32(p + 12);
    s->velocity = QuonRuntime::ReadU32(p + 16);
    s->lifetimeScale = ReadFloat(p + 20);
    s->lifetimeSlot = p[24];
    s->drag = ReadFloat(p + 28);
    return reinterpret_cast<uint8_t*>(s);
}

// Ages, moves and slows one stretch of points, then reports which part of it is to be kept.
bool QuonRenderModules::ExecuteUpdateTrail(uint8_t* instance, QuonModuleContext* context)
{
    using namespace quon_trails_detail;
    const auto& s = *reinterpret_cast<const UpdateTrailInstance*>(instance);
    const auto* sim = reinterpret_cast<const SimInterface*>(
        QuonGlobalValue(context, s.simInterface, sizeof(SimInterface), alignof(SimInterface)));
    const auto* bindings = reinterpret_cast<const QuonBindings*>(
        QuonGlobalValue(context, s.bindings, sizeof(QuonBindings), alignof(QuonBindings)));
    auto* life = reinterpret_cast<float*>(QuonStreamBase(context, s.life, 4));
    auto* positions = reinterpret_cast<Vector4*>(QuonStreamBase(context, s.position, 16));
    auto* velocities = reinterpret_cast<Vector4*>(QuonStreamBase(context, s.velocity, 16));
    // If one of the inputs can't be found, the points stay untouched and no survivors are
    // reported.
    if (sim == nullptr || bindings == nullptr || life == nullptr || positions == nullptr ||
        velocities == nullptr)
        return true;
    const float dt = sim->delta;
    const float scaled = bindings->values[s.lifetimeSlot] * s.lifetimeScale;
    // The floor keeps the division finite. A lifetime of 0 with a delta of 0.05 gives a step of
    // 500, so a life of 1 drops to -499 in one go.
    const float lifetime = scaled > 0.0001f ? scaled : 0.0001f;
    const float step = dt / lifetime;
    // A power of the delta makes the slowing independent of the frame rate: two half steps
    // multiply to the same factor as one whole step.
    const float keep = std::pow(1.0f - s.drag, dt);
    // These values remain if no point survives; with a count above 0, lowest then lies beyond
    // highest.
    uint32_t lowest = context->count, highest = 0;
    for (uint32_t k = 0; k < context->count; ++k)
    {
        const uint32_t i = context->first + k;
        life[i] -= step;
        Vector4& p = positions[i];
        Vector4& v = velocities[i];
        // The point moves with the velocity from before the slowing, so the next two statements
        // must keep their order.
        p = {p.x + v.x * dt, p.y + v.y * dt, p.z + v.z * dt, p.w + v.w * dt};
        v = {v.x * keep, v.y * keep, v.z * keep, v.w * keep};
        // Alive while its life before this step was above 0: a point reaching 0 is drawn once more.
        if (life[i] > -step)
        {
            // With a step of 1/30, a life of 0.01 falls to -0.023 and stays, while -0.05 falls to
            // -0.083 and goes.
            lowest = k < lowest ? k : lowest;
            highest = k;
        }
    }
    // One range counted from the start of the stretch, so a dead point between two living ones is
    // kept.
    QuonRuntime::ReportSurvivors(context, lowest, highest);
    return true;
}

uint8_t* QuonRenderModules::CreateRenderTrail(LinearArena* arena, const uint8_t* p, uint32_t bytes,
                                              const QuonCreationContext&)
{
    using namespace quon_trails_detail;
    // The three slot bytes index the bindings values while drawing, so all are checked here, after
    // the length. The 80 bytes end with the taper at 76.
    if (p == nullptr || bytes < 80 || p[54] >= QuonBindings::kValues || p[55] >= QuonBindings::kValues ||
        p[56] >= QuonBindings::kValues)
        return nullptr;
    auto* s = reinterpret_cast<RenderTrailInstance*>(ReserveInstance(arena, sizeof(RenderTrailInstance), 16));
    if (s == nullptr)
        return nullptr;
    // This also gives lastClip and lastLife a defined start before the first frame.
    std::memset(static_cast<void*>(s), 0, sizeof *s);
    s->colours[0] = ReadVector(p);
    s->colours[1] = ReadVector(p + 16);
    s->renderInterface = QuonRuntime::ReadU32(p + 32);
    s->bindings = QuonRuntime::ReadU32(p + 36);
    s->position = QuonRuntime::ReadU32(p + 40);
    s->life = QuonRuntime::ReadU32(p + 44);
    s->connect = QuonRuntime::ReadU32(p + 48);
    // Chosen once: a depth format that changes later does not reach an existing instance.
    s->passId = PassOf(p[53], p[52]);
    s->widthSlots[0] = p[54];
    s->widthSlots[1] = p[55];
    s->intensitySlot = p[56];
    s->materialResource = QuonRuntime::ReadU32(p + 60);
    s->materialOffset = QuonRuntime::ReadU32(p + 64);
    s->widths[0] = ReadFloat(p + 68);
    s->widths[1] = ReadFloat(p + 72);
    s->taper = ReadFloat(p + 76);
    return reinterpret_cast<uint8_t*>(s);
}

// Draws one stretch. Each connected living point becomes the head of a segment whose tail is the
// point before it, and the last point is left in the instance for the next stretch.
bool QuonRenderModules::ExecuteRenderTrail(uint8_t* instance, QuonModuleContext* context)
{
    using namespace quon_trails_detail;
    auto& s = *reinterpret_cast<RenderTrailInstance*>(instance);
    QuonRenderFrame frame;
    const auto* bindings = reinterpret_cast<const QuonBindings*>(
        QuonGlobalValue(context, s.bindings, sizeof(QuonBindings), alignof(QuonBindings)));
    if (bindings == nullptr || !QuonGetRenderFrame(context, s.renderInterface, &frame))
        return true;
    const QuonRenderInterface& ri = *frame.values;
    QuonRenderContext render{frame.list, frame.builder, s.passId, 0};
    // Changes the local copy only, so the instance draws with 7 again once the flag is off.
    if (ri.renderFlag != 0 && render.passId == 7)
        render.passId = 6;

    const float intensity = bindings->values[s.intensitySlot];
    float widths[2];
    Vector4 factors[2];
    for (int layer = 0; layer < 2; ++layer)
    {
        // Half the width is the radius of the capsule: 0.8 x 0.4 x 0.5 = 0.16.
        widths[layer] = bindings->values[s.widthSlots[layer]] * s.widths[layer] * 0.5f;
        // The render value scales the colour but not alpha: with 0.8 and an intensity of 0.5 the
        // factors are 102 and 127.5.
        const float rgb = ri.renderValue * intensity * 255.0f, alpha = intensity * 255.0f;
        const Vector4& c = s.colours[layer];
        factors[layer] = {c.x * rgb, c.y * rgb, c.z * rgb, c.w * alpha};
    }
    const Matrix44& view = ri.passMatrices[0];
    const float n = ri.nearClip;
    const QuonScreenScaleValues screen = QuonScreenScale(ri);
    const float taper = s.taper;
    const auto* positions = reinterpret_cast<const Vector4*>(QuonStreamBase(context, s.position, 16));
    const auto* lives = reinterpret_cast<const float*>(QuonStreamBase(context, s.life, 4));
    const auto* connects = QuonStreamBase(context, s.connect, 1);
    // Without its streams the stretch counts as empty but still goes through the loop once, so
    // that the primitive is opened and closed.
    const bool streams = positions != nullptr && lives != nullptr && connects != nullptr;
    const Material* material = QuonResolveMaterial(s.materialResource, s.materialOffset);

    // Eight vertices a point (two layers of one quad), in chunks that fit the scratch area; the
    // indexes of one submission after them.
    constexpr uint32_t kPerPoint = 8 * (16 + 16 + 4);
    constexpr uint32_t kIndexBytes = kTrailChunkVertices / 4 * 6 * 2;
    const uint32_t count = streams ? context->count : 0;
    uint32_t done = 0;
    bool first = context->firstCall != 0;
    do
    {
        QuonScratch scratch = frame.scratch;
        const uint32_t left = scratch.Left();
        // The 64 bytes cover what three 16-byte alignments can lose, at most 15 each. With 3712
        // bytes left, (3712 - 64 - 768) / 288 = 10 points fit. The comparison keeps the unsigned
        // subtraction from wrapping.
        const uint32_t fit = left > 64 + kIndexBytes ? (left - 64 - kIndexBytes) / kPerPoint : 0;
        const uint32_t points = count - done < fit ? count - done : fit;
        Vector4* out = points != 0 ? reinterpret_cast<Vector4*>(scratch.Take(points * 128, 16)) : nullptr;
        Vector4* uvs = points != 0 ? reinterpret_cast<Vector4*>(scratch.Take(points * 128, 16)) : nullptr;
        uint32_t* colours =
            points != 0 ? reinterpret_cast<uint32_t*>(scratch.Take(points * 32, 16)) : nullptr;
        uint32_t v = 0;
        for (uint32_t k = 0; k < points && out != nullptr && uvs != nullptr && colours != nullptr; ++k)
        {
            const uint32_t j = done + k, i = context->first + j;
            const float life = lives[i];
            const Vector4 clip = QuonTransformPoint(positions[i], view);
            // The old end of the chain is read before it is replaced, and it is replaced before
            // any skip: a dead or unconnected point can still be the tail of the next segment.
            Vector4 previous = s.lastClip;
            float previousLife = s.lastLife;
            s.lastClip = clip;
            s.lastLife = life;
            // The first point of the frame only starts the chain: its predecessor is last frame's.
            if (!(life > 0.0f) || connects[i] == 0 || (context->firstCall != 0 && j == 0))
                continue;
            if (previousLife < 0.0f)
            {
                // Cut back to where life crosses 0.
                const float t = life / (life - previousLife);
                // For lives 0.3 and -0.25, t is 0.3 / 0.55 = 0.545, so the tail lies 0.545 of the
                // way to the dead point. The divisor is above 0 because the two lives differ in
                // sign.
                previous = {clip.x + (previous.x - clip.x) * t, clip.y + (previous.y - clip.y) * t,
                            clip.z + (previous.z - clip.z) * t, clip.w + (previous.w - clip.w) * t};
                // A hundredth of the head's life instead of 0 keeps the tail's width above 0 even
                // with a taper of 0.
                previousLife = 0.01f * life;
            }
            const float headWidth = life * (1.0f - taper) + taper;
            const float tailWidth = previousLife * (1.0f - taper) + taper;
            for (int layer = 0; layer < 2; ++layer)
            {
                // A refused quad leaves v where it is, and the next one takes its place in the
                // arrays.
                if (!QuonMotionBlurQuad(screen, out + v, uvs + v, clip, previous, headWidth * widths[layer],
                                        tailWidth * widths[layer], n))
                    continue;
                // The head's life fades the whole quad, tail included: 0.6 leaves 0.36 in all four
                // channels.
                const float fade = life * life;
                const Vector4& f = factors[layer];
                const uint32_t colour = QuonPackColour({fade, fade, fade, fade}, f);
                for (uint32_t q = 0; q < 4; ++q)
                    colours[v + q] = colour;
                v += 4;
            }
        }
        if (v != 0 && material != nullptr)
            MarkEffectPass(EffectPass::RibbonTrails);
        // When not even one point fits, the rest of the stretch is given up; without this jump the
        // loop would not end.
        done = points != 0 ? done + points : count;
        const bool final = done >= count;
        // At most 256 vertices a submission; a chunk without any still opens and closes.
        uint32_t sent = 0;
        do
        {
            // 312 vertices go out as 256 and 56. With none at all the inner loop still runs once,
            // with a part of 0.
            const uint32_t part = v - sent < kTrailChunkVertices ? v - sent : kTrailChunkVertices;
            if (QuonPrimitiveReserve(render, part, material, first))
            {
                frame.builder->SetVector3Source(1, out + sent, 16);
                frame.builder->SetVector4Source(6, uvs + sent, 16);
                frame.builder->SetColourSource(4, colours + sent, 4);
            }
            // Only the first submission of the frame's first call asks for a new primitive; later
            // ones pass false.
            first = false;
            sent += part;
            // Closes after the last part of the last chunk, and only in the last stretch, so
            // earlier stretches leave the primitive open for the next.
            QuonPrimitiveFinish(render, part, final && sent >= v && context->lastStretch != 0, scratch);
        } while (sent < v);
    } while (done < count);
    return true;
}

uint8_t* QuonRenderModules::CreateRenderLightBeam(LinearArena* arena, const uint8_t* p, uint32_t bytes,
                                                  const QuonCreationContext&)
{
    using namespace quon_trails_detail;
    // Byte 44, the mode, is the last one read, hence 45.
    if (p == nullptr || bytes < 45)
        return nullptr;
    auto* s = reinterpret_cast<LightBeamInstance*>(ReserveInstance(arena, sizeof(LightBeamInstance), 16));
    if (s == nullptr)
        return nullptr;
    std::memset(static_cast<void*>(s), 0, sizeof *s);
    s->colour = ReadVector(p);
    s->renderInterface = QuonRuntime::ReadU32(p + 16);
    s->source = QuonRuntime::ReadU32(p + 20);
    s->materialResource = QuonRuntime::ReadU32(p + 24);
    s->materialOffset = QuonRuntime::ReadU32(p + 28);
    s->length = ReadFloat(p + 32);
    s->startRadius = ReadFloat(p + 36);
    s->endRadius = ReadFloat(p + 40);
    // There is no depth pass flag here, so the mode counts directly: 3 gives 8.
    s->passId = QuonReadableDepthFormat() ? uint8_t(p[44] + 5) : 5;
    return reinterpret_cast<uint8_t*>(s);
}

// Takes nothing from the particle streams: one call draws at most one beam, from the effect input
// alone.
bool QuonRenderModules::ExecuteRenderLightBeam(uint8_t* instance, QuonModuleContext* context)
{
    using namespace quon_trails_detail;
    const auto& s = *reinterpret_cast<const LightBeamInstance*>(instance);
    QuonRenderFrame frame;
    const uint8_t* source = QuonEffectValue(context, s.source, 32);
    if (source == nullptr || !QuonGetRenderFrame(context, s.renderInterface, &frame) ||
        frame.builder == nullptr)
        return true;
    const QuonRenderInterface& ri = *frame.values;
    QuonScratch scratch = frame.scratch;
    // Four vertices need 64 + 64 + 16 bytes. All three areas are taken before anything is written,
    // so a lack of room leaves the builder untouched.
    auto* positions = reinterpret_cast<Vector4*>(scratch.Take(64, 16));
    auto* uvs = reinterpret_cast<Vector4*>(scratch.Take(64, 16));
    auto* colours = reinterpret_cast<uint32_t*>(scratch.Take(16, 16));
    if (positions == nullptr || uvs == nullptr || colours == nullptr)
        return true;
    const Vector4 start = ReadVector(source), direction = ReadVector(source + 16);
    // The direction is not normalised, so its own length scales the beam. A length of 5 along
    // (0.6, 0, 0.8) leads from (1, 0.5, 4) to (4, 0.5, 8).
    const Vector4 end = {start.x + s.length * direction.x, start.y + s.length * direction.y,
                         start.z + s.length * direction.z, 1.0f};
    const Matrix44& view = ri.passMatrices[0];
    if (!QuonMotionBlurQuad(QuonScreenScale(ri), positions, uvs, QuonTransformPoint(start, view),
                            QuonTransformPoint(end, view), s.startRadius, s.endRadius, ri.nearClip))
        return true;
    const float rgb = ri.renderValue * 255.0f;
    const uint32_t colour = QuonPackColour(s.colour, {rgb, rgb, rgb, 255.0f});
    for (int q = 0; q < 4; ++q)
        colours[q] = colour;

    // Each beam is a primitive of its own.
    QuonRenderContext render{frame.list, frame.builder, s.passId, 0};
    const Material* material = QuonResolveMaterial(s.materialResource, s.materialOffset);
    ImmediatePrimitiveBuilder& builder = *frame.builder;
    builder.Begin(material, kTriangleList, kImmediateIndexed);
    if (!builder.BeginVertices(4, 6))
    {
        // When the builder refuses the four vertices, the current primitive is ended and handed to
        // the list, and a new one is begun before the second try.
        QuonPacketListAppend(frame.list, builder.End(), s.passId, 0);
        builder.Begin(material, kTriangleList, kImmediateIndexed);
        builder.BeginVertices(4, 6);
    }
    builder.SetVector3Source(1, positions, 16);
    builder.SetVector4Source(6, uvs, 16);
    builder.SetColourSource(4, colours, 4);
    QuonPrimitiveFinish(render, 4, true, scratch);
    return true;
}
