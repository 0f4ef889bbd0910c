// Sprite particles: camera-facing quads, folded cards and motion-blurred capsules, built in the
// render interface's scratch area and handed to the immediate builder a stretch at a time.
#include <cmath>
#include <cstring>

#include "core/math/quaternion.h"
#include "effects/effect_run_totals.h"
#include "effects/effect_techniques.h"
#include "effects/quon_render_modules.h"
#include "effects/quon_render_support.h"
#include "effects/quon_storage.h"
#include "effects/quon_values.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace quon_sprites_detail
{
enum SpriteKind : uint8_t
{
    kFlat = 0,
    kFlatSubUV = 1,
    kFolded = 2,
    kFoldedSubUV = 3,
};

// One instance type serves all four kinds. The stream fields are copied from the parameter block
// at creation and turned into pointers at each draw; a field that a kind doesn't use stays zero,
// such as rotation for folded cards.
struct SpriteInstance
{
    uint32_t renderInterface;
    uint32_t position;
    uint32_t age;
    uint32_t inverseLifetime;
    uint32_t radius;
    uint32_t rotation; // flat sprites
    uint32_t colour;
    uint32_t orientation; // folded cards
    uint32_t frame;       // sub-UV sprites
    uint32_t materialResource;
    uint32_t materialOffset;
    float passValue;
    float maximumScreenSize;
    uint8_t passIds[2]; // normal, alternate
    uint8_t secondaryIds[2];
    uint8_t kind;
    uint8_t pad[3];
};

float F32(const uint8_t* p)
{
    float v;
    std::memcpy(&v, p, 4);
    return v;
}
uint32_t U32(const uint8_t* p)
{
    return QuonRuntime::ReadU32(p);
}

// Vertices a particle and its bytes of positions, texture coordinates and colours.
struct Layout
{
    uint32_t vertices;
    // Two floats hold u and v; with four, the frame index and a zero follow them.
    uint32_t uvFloats;
};

Layout LayoutOf(uint8_t kind)
{
    switch (kind)
    {
    case kFlat:
        return {4, 2};
    case kFlatSubUV:
        return {4, 4};
    case kFolded:
        return {8, 2};
    default:
        return {8, 4};
    }
}

// The particles of one scratch chunk: arrays for at most `wanted`.
struct Arrays
{
    Vector4* positions = nullptr;
    float* uvs = nullptr;
    uint32_t* colours = nullptr;
    uint32_t particles = 0;
};

// Carves the three arrays out of the scratch area for as many particles as fit and reports that
// number in `particles`. Zero means that nothing fits, and the pointers may then be null.
Arrays PlaceArrays(QuonScratch& scratch, uint32_t vertices, uint32_t uvFloats, uint32_t wanted)
{
    Arrays a;
    // Each vertex needs 16 bytes of position, its texture floats and 4 bytes of colour, and each
    // quad another 12, enough for six 16-bit indexes. A flat sprite comes to 4 x (16 + 8 + 4) + 12
    // = 124 bytes, a folded sub-UV card to 8 x (16 + 16 + 4) + 24 = 312.
    const uint32_t perParticle = vertices * (16 + 4 * uvFloats + 4) + vertices / 4 * 12;
    const uint32_t left = scratch.Left();
    // 64 bytes are held back for the padding that the 16-byte alignments may cost. `left` is
    // tested first because the subtraction is unsigned and would wrap.
    const uint32_t fit = left > 64 ? (left - 64) / perParticle : 0;
    a.particles = wanted < fit ? wanted : fit;
    if (a.particles == 0)
        return a;
    const uint32_t n = a.particles * vertices;
    a.positions = reinterpret_cast<Vector4*>(scratch.Take(16 * n, 16));
    a.uvs = reinterpret_cast<float*>(scratch.Take(4 * uvFloats * n, 16));
    a.colours = reinterpret_cast<uint32_t*>(scratch.Take(4 * n, 16));
    if (a.positions == nullptr || a.uvs == nullptr || a.colours == nullptr)
        a.particles = 0;
    return a;
}

Vector4 Cross(const Vector4& a, const Vector4& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}

// The folded card's corners and texture coordinates.
constexpr float kFoldCos = 0.9238795f;
constexpr float kFoldSin = 0.38268343f;
// Each row is x, y, z, u, v. The wings rise 22.5 degrees on either side of a fold along the local
// z axis, leaving 135 degrees between them. The fold's two corners appear twice, so that each wing
// is a quad with four consecutive vertices of its own.
const float kFoldCorners[8][5] = {
    {-kFoldCos, kFoldSin, -1.0f, 0.0f, 0.0f}, {-kFoldCos, kFoldSin, 1.0f, 0.0f, 1.0f},
    {0.0f, 0.0f, 1.0f, 0.5f, 1.0f},           {0.0f, 0.0f, -1.0f, 0.5f, 0.0f},
    {0.0f, 0.0f, -1.0f, 0.5f, 0.0f},          {0.0f, 0.0f, 1.0f, 0.5f, 1.0f},
    {kFoldCos, kFoldSin, 1.0f, 1.0f, 1.0f},   {kFoldCos, kFoldSin, -1.0f, 1.0f, 0.0f},
};

// The live particles of the stretch (age below the lifetime), at most `vertices` each, built by
// `particle` (slot, arrays, first vertex) -> vertices written. The stretch goes in chunks that
// fit the scratch area, each by the same primitive rules: the first chunk of the group's first
// stretch opens the primitive, the last chunk of its last stretch closes it. Without its streams
// a stretch draws nothing but still opens and closes.
template <typename Particle>
void SubmitInChunks(QuonModuleContext* context, QuonRenderFrame& frame, QuonRenderContext& render,
                    const Material* material, uint32_t vertices, uint32_t uvFloats, const float* ages,
                    const float* inverses, Particle particle)
{
    const uint32_t count = ages != nullptr && inverses != nullptr ? context->count : 0;
    uint32_t done = 0;
    bool first = context->firstCall != 0;
    // The body runs at least once, so an empty stretch still reaches the reserve and finish calls
    // below.
    do
    {
        // Each chunk works on a fresh copy and so writes over the same bytes as the one before.
        // The previous chunk therefore has to be finished before the next is built.
        QuonScratch scratch = frame.scratch;
        const Arrays a = PlaceArrays(scratch, vertices, uvFloats, count - done);
        uint32_t drawn = 0;
        for (uint32_t k = 0; k < a.particles; ++k)
        {
            const uint32_t i = context->first + done + k;
            // An age equal to the lifetime counts as dead. `drawn` grows only by the vertices
            // written, so skipped particles leave no gaps in the arrays.
            if (ages[i] * inverses[i] < 1.0f)
                drawn += particle(i, a, drawn);
        }
        // If not even one particle fits, the rest of the stretch is given up; without this the
        // loop would never end.
        done = a.particles != 0 ? done + a.particles : count;
        if (QuonPrimitiveReserve(render, drawn, material, first))
        {
            frame.builder->SetVector3Source(1, a.positions, 16);
            if (uvFloats == 4)
                frame.builder->SetVector4Source(6, a.uvs, 16);
            else
                frame.builder->SetVector2Source(6, a.uvs, 8);
            frame.builder->SetColourSource(4, a.colours, 4);
        }
        first = false;
        // The close is asked for only when both the stretch and the group end here. `scratch` has
        // already moved past the arrays, so they aren't overwritten by what is taken from it next.
        QuonPrimitiveFinish(render, drawn, done >= count && context->lastStretch != 0, scratch);
    } while (done < count);
}

// Reads the parameter block of any kind into a new instance, or returns null if the block is
// absent or too short or the arena gives no memory. The pass ids are settled here, once, and not
// at each draw.
uint8_t* CreateSprite(LinearArena* arena, const uint8_t* p, uint32_t bytes, uint8_t kind)
{
    const uint32_t need = kind == kFolded ? 44 : 48;
    if (p == nullptr || bytes < need)
        return nullptr;
    auto* s = reinterpret_cast<SpriteInstance*>(
        QuonRenderModules::ReserveInstance(arena, sizeof(SpriteInstance), 4));
    if (s == nullptr)
        return nullptr;
    std::memset(s, 0, sizeof *s);
    s->kind = kind;
    s->renderInterface = U32(p);
    s->position = U32(p + 4);
    s->age = U32(p + 8);
    s->inverseLifetime = U32(p + 12);
    s->radius = U32(p + 16);
    const bool flat = kind == kFlat || kind == kFlatSubUV;
    const bool subUV = kind == kFlatSubUV || kind == kFoldedSubUV;
    if (flat)
    {
        s->rotation = U32(p + 20);
        s->colour = U32(p + 24);
    }
    else
    {
        s->colour = U32(p + 20);
        s->orientation = U32(p + 24);
    }
    // The sub-UV blocks carry the frame stream at 28 and everything after it four bytes on.
    const uint32_t at = subUV ? 32 : 28;
    if (subUV)
        s->frame = U32(p + 28);
    const uint8_t depthPass = p[at], secondary = p[at + 1];
    s->passValue = F32(p + at + 4);
    if (kind == kFlat)
        s->maximumScreenSize = F32(p + 36);
    // kFlat has no frame stream but carries the maximum size at 36, so its material lands at 40 as
    // it does for the sub-UV kinds. Only the plain folded card has it at 36.
    const uint32_t material = kind == kFlat || subUV ? 40 : 36;
    s->materialResource = U32(p + material);
    s->materialOffset = U32(p + material + 4);

    const bool depthFormat = QuonReadableDepthFormat();
    if (flat)
    {
        // A mode byte counts up from pass 5, so a mode of 2 gives pass 7; without a readable depth
        // format both ids stay at 5.
        uint8_t normal = depthFormat ? uint8_t(p[at + 2] + 5) : 5;
        uint8_t alternate = depthFormat ? uint8_t(p[at + 3] + 5) : 5;
        // The depth flag acts only where the normal pass is still 5, and then replaces the
        // alternate as well: modes 0 and 3 give 6 and 6, while modes 1 and 0 give 6 and 5.
        if (depthFormat && depthPass != 0 && normal == 5)
            normal = alternate = 6;
        s->passIds[0] = normal;
        s->passIds[1] = alternate;
        s->secondaryIds[0] = secondary != 0 && normal != 5 ? kEffectTechniqueDepthFade : kEffectTechniqueDefault;
        s->secondaryIds[1] = secondary != 0 && alternate != 5 ? kEffectTechniqueDepthFade : kEffectTechniqueDefault;
    }
    else
    {
        // Folded cards have no mode bytes, so both states share one pass. The technique below
        // looks at the two flags alone: without a readable depth format the pass is 5, but the
        // depth fade can still be chosen.
        s->passIds[0] = s->passIds[1] = depthFormat && depthPass != 0 ? 6 : 5;
        s->secondaryIds[0] = s->secondaryIds[1] =
            secondary != 0 && depthPass != 0 ? kEffectTechniqueDepthFade : kEffectTechniqueDefault;
    }
    return reinterpret_cast<uint8_t*>(s);
}

// Beside its streams, this instance holds a blur time, already turned from a rate into a duration,
// and a single pass id, since renderFlag plays no part in its drawing.
struct MotionBlurInstance
{
    uint32_t renderInterface;
    uint32_t position;
    uint32_t velocity;
    uint32_t age;
    uint32_t inverseLifetime;
    uint32_t radius;
    uint32_t colour;
    uint32_t materialResource;
    uint32_t materialOffset;
    float blurTime;
    uint8_t frameClamp;
    uint8_t passId;
    uint8_t pad[2];
};
} // namespace quon_sprites_detail

uint8_t* QuonRenderModules::CreateRenderSprite(LinearArena* arena, const uint8_t* parameters, uint32_t bytes,
                                               const QuonCreationContext&)
{
    using namespace quon_sprites_detail;
    return CreateSprite(arena, parameters, bytes, kFlat);
}

uint8_t* QuonRenderModules::CreateRenderSpriteSubUV(LinearArena* arena, const uint8_t* parameters,
                                                    uint32_t bytes, const QuonCreationContext&)
{
    using namespace quon_sprites_detail;
    return CreateSprite(arena, parameters, bytes, kFlatSubUV);
}

uint8_t* QuonRenderModules::CreateRender3dSprite(LinearArena* arena, const uint8_t* parameters,
                                                 uint32_t bytes, const QuonCreationContext&)
{
    using namespace quon_sprites_detail;
    return CreateSprite(arena, parameters, bytes, kFolded);
}

uint8_t* QuonRenderModules::CreateRender3dSpriteSubUV(LinearArena* arena, const uint8_t* parameters,
                                                      uint32_t bytes, const QuonCreationContext&)
{
    using namespace quon_sprites_detail;
    return CreateSprite(arena, parameters, bytes, kFoldedSubUV);
}

// Draws one stretch of a group for any of the four sprite kinds: it resolves the streams, derives
// the values shared by the whole stretch and hands SubmitInChunks a callback that builds one
// particle. It returns true even when nothing can be drawn.
bool QuonRenderModules::ExecuteSprite(uint8_t* instance, QuonModuleContext* context)
{
    using namespace quon_sprites_detail;
    const auto& s = *reinterpret_cast<const SpriteInstance*>(instance);
    QuonRenderFrame frame;
    if (!QuonGetRenderFrame(context, s.renderInterface, &frame))
        return true;
    const QuonRenderInterface& ri = *frame.values;
    const uint32_t alternate = ri.renderFlag != 0 ? 1 : 0;
    QuonRenderContext render{frame.list, frame.builder, s.passIds[alternate], s.secondaryIds[alternate]};
    // The value goes to the slot of the primitive about to be opened, so this has to run before
    // SubmitInChunks and only on the group's first call. The bound keeps a full list from being
    // written past its end.
    if (context->firstCall != 0 && render.secondaryId == kEffectTechniqueDepthFade &&
        frame.list->primitiveCount < EffectPrimitiveList::kPrimitives)
        frame.list->values[frame.list->primitiveCount] = s.passValue;

    const bool flat = s.kind == kFlat || s.kind == kFlatSubUV;
    const bool subUV = s.kind == kFlatSubUV || s.kind == kFoldedSubUV;
    const Layout layout = LayoutOf(s.kind);
    // A null result stands for a stream that can't be read for this stretch. The ages and inverses
    // are left for SubmitInChunks to test; the rest are gathered in `streams`.
    const auto* positions = reinterpret_cast<const Vector4*>(QuonStreamBase(context, s.position, 16));
    const auto* ages = reinterpret_cast<const float*>(QuonStreamBase(context, s.age, 4));
    const auto* inverses = reinterpret_cast<const float*>(QuonStreamBase(context, s.inverseLifetime, 4));
    const auto* radii = reinterpret_cast<const float*>(QuonStreamBase(context, s.radius, 4));
    const auto* colours = reinterpret_cast<const Vector4*>(QuonStreamBase(context, s.colour, 16));
    const auto* rotations =
        flat ? reinterpret_cast<const float*>(QuonStreamBase(context, s.rotation, 4)) : nullptr;
    const auto* orientations =
        flat ? nullptr : reinterpret_cast<const Vector4*>(QuonStreamBase(context, s.orientation, 16));
    const auto* frames =
        subUV ? reinterpret_cast<const float*>(QuonStreamBase(context, s.frame, 4)) : nullptr;
    const bool streams = positions != nullptr && radii != nullptr && colours != nullptr &&
                         (flat ? rotations != nullptr : orientations != nullptr) &&
                         (!subUV || frames != nullptr);

    const Vector4 f = ri.camera.rows[2], c = ri.camera.rows[3];
    const float n = ri.nearClip;
    const Vector4 nearPoint = {c.x + f.x * n, c.y + f.y * n, c.z + f.z * n, 0.0f};
    const float scale = ri.renderValue * 255.9f;
    const Vector4 factors = {scale, scale, scale, 255.9f};
    // The horizontal axis across the view and the up axis of the view plane.
    Vector4 right = {-f.z, 0.0f, f.x, 0.0f};
    const float across = std::sqrt(right.x * right.x + right.z * right.z);
    // Dividing by the zero length of a vertical view would fill the axes with NaN.
    right = across > 0.0f ? Vector4{right.x / across, 0.0f, right.z / across, 0.0f}
                          : Vector4{1.0f, 0.0f, 0.0f, 0.0f};
    const Vector4 up = Cross({-f.x, -f.y, -f.z, 0.0f}, right);
    // The limit is a half size per unit of distance; photo mode replaces it with one too large to
    // matter at ordinary radii.
    const float limit = ri.photoMode != 0 ? 99999.0f : ri.cameraValue * s.maximumScreenSize;
    const Material* material = QuonResolveMaterial(s.materialResource, s.materialOffset);

    // Builds one particle at vertex v and returns the vertices written, or 0 for a particle that
    // is skipped. The rejection comes before the first write to the arrays.
    auto particle = [&](uint32_t i, const Arrays& a, uint32_t v) -> uint32_t
    {
        const Vector4 p = positions[i];
        const float r = radii[i];
        const float dx = c.x - p.x, dy = c.y - p.y, dz = c.z - p.z;
        const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        // Moves the centre towards the eye by one radius: at distance 10 with radius 1, pull is
        // 0.1 and the centre ends 9 away. A radius above the distance carries a particle in front
        // of the eye behind it, where the depth test drops it.
        const float pull = distance > 0.0f ? r / distance : 0.0f;
        const Vector4 centre = {p.x + dx * pull, p.y + dy * pull, p.z + dz * pull, 1.0f};
        const float depth =
            (centre.x - nearPoint.x) * f.x + (centre.y - nearPoint.y) * f.y + (centre.z - nearPoint.z) * f.z;
        const uint32_t colour = QuonPackColour(colours[i], factors);
        // Written as a negated test so that NaN in the depth or alpha is rejected too. Alpha has
        // to exceed 2 on the 255.9 scale, about 0.0078.
        if (!(depth > 0.0f && colours[i].w * 255.9f > 2.0f))
            return 0;
        Vector4* out = a.positions + v;
        float* uv = a.uvs + v * layout.uvFloats;
        const float frameIndex = subUV ? frames[i] : 0.0f;
        if (flat)
        {
            float h = r;
            if (s.kind == kFlat)
            {
                // depth + n is the distance from the eye along the view, so the half size allowed
                // grows with distance and the sprite's share of the screen stays bounded.
                const float most = limit * (depth + n);
                h = most < r ? most : r;
            }
            float sine, cosine;
            QuonSinCosTurns(rotations[i], &sine, &cosine);
            // e1 is the up axis and e2 the right axis, both turned by the rotation and scaled to
            // the half size. At a quarter turn e1 points along minus right, which turns the top of
            // the image to the left.
            const Vector4 e1 = {h * (cosine * up.x - sine * right.x), h * (cosine * up.y - sine * right.y),
                                h * (cosine * up.z - sine * right.z), 0.0f};
            const Vector4 e2 = {h * (sine * up.x + cosine * right.x), h * (sine * up.y + cosine * right.y),
                                h * (sine * up.z + cosine * right.z), 0.0f};
            const float signs[4][2] = {{1, -1}, {-1, -1}, {-1, 1}, {1, 1}};
            const float uvs[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
            for (int q = 0; q < 4; ++q)
            {
                out[q] = {centre.x + signs[q][0] * e1.x + signs[q][1] * e2.x,
                          centre.y + signs[q][0] * e1.y + signs[q][1] * e2.y,
                          centre.z + signs[q][0] * e1.z + signs[q][1] * e2.z, 1.0f};
                float* t = uv + q * layout.uvFloats;
                t[0] = uvs[q][0];
                t[1] = uvs[q][1];
                if (subUV)
                {
                    t[2] = frameIndex;
                    t[3] = 0.0f;
                }
            }
        }
        else
        {
            KoMathVPU::Transform t{orientations[i], {0.0f, 0.0f, 0.0f, 1.0f}};
            Matrix44 m;
            KoMathVPU::MatrixFromQuaternion(m, t);
            for (int q = 0; q < 8; ++q)
            {
                const float* l = kFoldCorners[q];
                // The rows of m are the card's local axes in world space. The card is 2r long
                // along the fold, and each wing is r wide, as its cosine and sine make a unit
                // length.
                out[q] = {centre.x + r * (l[0] * m.rows[0].x + l[1] * m.rows[1].x + l[2] * m.rows[2].x),
                          centre.y + r * (l[0] * m.rows[0].y + l[1] * m.rows[1].y + l[2] * m.rows[2].y),
                          centre.z + r * (l[0] * m.rows[0].z + l[1] * m.rows[1].z + l[2] * m.rows[2].z),
                          1.0f};
                float* w = uv + q * layout.uvFloats;
                w[0] = l[3];
                w[1] = l[4];
                if (subUV)
                {
                    w[2] = frameIndex;
                    w[3] = 0.0f;
                }
            }
        }
        for (uint32_t q = 0; q < layout.vertices; ++q)
            a.colours[v + q] = colour;
        return layout.vertices;
    };
    // Missing streams are passed on as null ages, which makes the count 0, so `particle` is never
    // called with a null stream to read.
    SubmitInChunks(context, frame, render, material, layout.vertices, layout.uvFloats,
                   streams ? ages : nullptr, inverses, particle);
    return true;
}

uint8_t* QuonRenderModules::CreateRenderSpriteMotionBlur(LinearArena* arena, const uint8_t* p, uint32_t bytes,
                                                         const QuonCreationContext&)
{
    using namespace quon_sprites_detail;
    if (p == nullptr || bytes < 44)
        return nullptr;
    auto* s = reinterpret_cast<MotionBlurInstance*>(ReserveInstance(arena, sizeof(MotionBlurInstance), 4));
    if (s == nullptr)
        return nullptr;
    std::memset(s, 0, sizeof *s);
    s->renderInterface = U32(p);
    s->position = U32(p + 4);
    s->velocity = U32(p + 8);
    s->age = U32(p + 12);
    s->inverseLifetime = U32(p + 16);
    s->radius = U32(p + 20);
    s->colour = U32(p + 24);
    s->frameClamp = p[29];
    s->materialResource = U32(p + 32);
    s->materialOffset = U32(p + 36);
    // A rate of 4 gives a blur time of 0.25. The infinite time is longer than any sum of finite
    // durations, so the search at draw time then keeps its defaults unless the clamp flag is set.
    const float rate = F32(p + 40);
    // A rate of 0 blurs over the whole history.
    s->blurTime = rate != 0.0f ? 1.0f / rate : INFINITY;
    uint8_t pass = QuonReadableDepthFormat() ? uint8_t(p[30] + 5) : 5;
    if (QuonReadableDepthFormat() && p[28] != 0 && pass != 5)
        pass = 6;
    s->passId = pass;
    return reinterpret_cast<uint8_t*>(s);
}

// Draws a stretch of smeared sprites, each a quad between the particle's place now and an earlier
// one, seen through the current and older camera matrices. It finds the blur time in the camera
// history, builds the two ends, shortens the tail for young particles and passes the quad on.
bool QuonRenderModules::ExecuteRenderSpriteMotionBlur(uint8_t* instance, QuonModuleContext* context)
{
    using namespace quon_sprites_detail;
    const auto& s = *reinterpret_cast<const MotionBlurInstance*>(instance);
    QuonRenderFrame frame;
    if (!QuonGetRenderFrame(context, s.renderInterface, &frame))
        return true;
    const QuonRenderInterface& ri = *frame.values;
    QuonRenderContext render{frame.list, frame.builder, s.passId, 0};

    // The stretch of camera history the blur time reaches back into.
    const float durations[3] = {ri.passValues[0], ri.passValues[1], ri.passValues[2]};
    float blur = s.blurTime;
    if (s.frameClamp != 0 && durations[0] < blur)
        blur = durations[0];
    // These defaults stand for the whole history, used when the loop finds no interval that
    // reaches the blur time.
    uint32_t index = 2;
    float fraction = 1.0f, end = durations[0] + durations[1] + durations[2],
          before = durations[0] + durations[1];
    float sum = 0.0f;
    for (uint32_t i = 0; i < 3; ++i)
    {
        // With durations of 0.02 each and a blur of 0.03, the first interval falls short; the
        // second gives index 1, a fraction of 0.5, end 0.03 and before 0.02.
        if (sum + durations[i] >= blur)
        {
            index = i;
            // A paused frame has no length: the interval is taken whole.
            fraction = durations[i] != 0.0f ? (blur - sum) / durations[i] : 1.0f;
            end = blur;
            before = sum;
            break;
        }
        sum += durations[i];
    }
    // Keeps the reciprocal below finite when the history has no length.
    const float span = end > 0.001f ? end : 0.001f;
    const Matrix44& current = ri.passMatrices[0];
    const Matrix44& older = ri.passMatrices[index];
    const Matrix44& oldest = ri.passMatrices[index + 1];
    const float scale = ri.renderValue * 255.9f;
    const Vector4 factors = {scale, scale, scale, 255.9f};
    const QuonScreenScaleValues screen = QuonScreenScale(ri);
    const float n = ri.nearClip;
    const float inverseSpan = QuonReciprocal(span);

    const auto* positions = reinterpret_cast<const Vector4*>(QuonStreamBase(context, s.position, 16));
    const auto* velocities = reinterpret_cast<const Vector4*>(QuonStreamBase(context, s.velocity, 16));
    const auto* ages = reinterpret_cast<const float*>(QuonStreamBase(context, s.age, 4));
    const auto* inverses = reinterpret_cast<const float*>(QuonStreamBase(context, s.inverseLifetime, 4));
    const auto* radii = reinterpret_cast<const float*>(QuonStreamBase(context, s.radius, 4));
    const auto* colours = reinterpret_cast<const Vector4*>(QuonStreamBase(context, s.colour, 16));
    const bool streams =
        positions != nullptr && velocities != nullptr && radii != nullptr && colours != nullptr;
    const Material* material = QuonResolveMaterial(s.materialResource, s.materialOffset);
    bool built = false;

    auto particle = [&](uint32_t i, const Arrays& a, uint32_t v) -> uint32_t
    {
        const Vector4 p = positions[i], velocity = velocities[i];
        const Vector4 head = QuonTransformPoint(p, current);
        const Vector4 pa = {p.x - velocity.x * before, p.y - velocity.y * before, p.z - velocity.z * before,
                            1};
        const Vector4 pb = {p.x - velocity.x * span, p.y - velocity.y * span, p.z - velocity.z * span, 1};
        const Vector4 ta = QuonTransformPoint(pa, older), tb = QuonTransformPoint(pb, oldest);
        Vector4 tail = {ta.x + (tb.x - ta.x) * fraction, ta.y + (tb.y - ta.y) * fraction,
                        ta.z + (tb.z - ta.z) * fraction, ta.w + (tb.w - ta.w) * fraction};
        // The smear never reaches back past the particle's birth.
        if (ages[i] < span)
        {
            // A particle aged 0.01 with a span of 0.04 keeps about a quarter of its smear, and one
            // of age 0 has its tail at its head.
            const float t = ages[i] * inverseSpan;
            tail = {head.x + (tail.x - head.x) * t, head.y + (tail.y - head.y) * t,
                    head.z + (tail.z - head.z) * t, head.w + (tail.w - head.w) * t};
        }
        Vector4 texcoords[4];
        // A refused quad returns 0, so vertex v goes to the next particle and anything written
        // there isn't counted.
        if (!QuonMotionBlurQuad(screen, a.positions + v, texcoords, head, tail, radii[i], radii[i], n))
            return 0;
        std::memcpy(a.uvs + 4 * v, texcoords, sizeof texcoords);
        const uint32_t colour = QuonPackColour(colours[i], factors);
        for (uint32_t q = 0; q < 4; ++q)
            a.colours[v + q] = colour;
        built = true;
        return 4;
    };
    SubmitInChunks(context, frame, render, material, 4, 4, streams ? ages : nullptr, inverses, particle);
    // `built` is set by the callback, so the pass is marked only when this stretch produced a quad
    // and the material was found.
    if (built && material != nullptr)
        MarkEffectPass(EffectPass::BlurredSprites);
    return true;
}
