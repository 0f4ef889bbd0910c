/*
 * Sets up and maintains the values shared with the particle modules. The Init, Reset and Seed
 * functions bring raw memory to a known state and so come before other use. LightManager::Submit
 * works out a light's present strength and then merges, appends or replaces an entry, while
 * TriCache keeps triangles in a ring and knows repeats by QuonTriangleKey. The containers have
 * fixed room, so a full one drops or replaces instead of growing. Adding triangles leaves the
 * bounds alone; ComputeBounds has to follow the last addition.
 */
#include "effects/quon_values.h"

#include <cmath>
#include <cstring>

#include "core/math/frustum.h"
#include "effects/environment/dynamic_lighting_setup.h"
#include "effects/quon_images.h"
#include "render/device/render_states.h"
#include "render/packets/draw_packets.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
// The depth-fade constants' registry ids and the depth raster's sampler slot.
constexpr uint32_t kConstantDepthFadeA = 102; // gDepthFadeConstantsA
constexpr uint32_t kConstantDepthFadeB = 103; // gDepthFadeConstantsB
constexpr uint32_t kDepthBufferSamplerSlot = 0; // DepthBufferSampler

const Matrix44 kValueIdentity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
// The camera form of the identity: no position row.
const Matrix44 kCameraRest = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 0}}};

// Point filtered and clamped, as depth is read everywhere.
const SamplerState* DepthSampler()
{
    static SamplerState state;
    // The initialiser of a local static runs once, on the first call, so the state is filled
    // before its address is first returned and that address stays the same.
    static const bool made = []
    {
        const SamplerStateDescription d{{3, 3, 1, 1, 1, 0, 0, 1, 0}, 0};
        SamplerState::Initialize(&state, d);
        return true;
    }();
    (void)made;
    return &state;
}

float Luma(const Vector4& c)
{
    // The weights add up to 1, so a grey keeps its value: 0.5 in all three channels gives 0.5.
    return 0.299f * c.x + 0.587f * c.y + 0.114f * c.z;
}

Vector4 Adjust(const Vector4& c, float saturation, float brightness)
{
    const float luma = Luma(c);
    auto channel = [&](float v)
    {
        // Zero for both settings leaves a non-negative colour as it is, and a saturation of -1
        // gives grey. Pure red at saturation 1 has luma 0.299: red becomes 0.701 * 2 + 0.299 =
        // 1.701, while green comes to -0.299 and is clamped to 0.
        const float out = ((v - luma) * (saturation + 1.0f) + luma) * (brightness + 1.0f);
        return out > 0.0f ? out : 0.0f;
    };
    return {channel(c.x), channel(c.y), channel(c.z), 1.0f};
}

float Max3(float a, float b, float c)
{
    const float m = a > b ? a : b;
    return m > c ? m : c;
}

float DistanceSquared(const Vector4& a, const Vector4& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

float Importance(float reach, float distanceSquared)
{
    // The floor of 0.5 prevents a division by zero for a light at the viewer. A reach of 2 scores
    // 4 / 16 = 0.25 at distance 4, and at most 4 / 0.5 = 8.
    return reach * reach / (distanceSquared > 0.5f ? distanceSquared : 0.5f);
}

float& Lane(Vector4& v, uint32_t lane)
{
    // Relies on x, y, z and w lying next to each other as floats; `lane` must be 0 to 3.
    return (&v.x)[lane];
}
float Lane(const Vector4& v, uint32_t lane)
{
    return (&v.x)[lane];
}
uint32_t LaneBits(const Vector4& v, uint32_t lane)
{
    uint32_t bits;
    // The word is copied, not converted: an all-ones mask is a NaN when read as a float, and flag
    // bits have no useful float value.
    std::memcpy(&bits, &v.x + lane, 4);
    return bits;
}
} // namespace

void SimInterface::Init()
{
    // Has to come first, as it would wipe the camera rows and the 1.0 written below.
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    camera = kCameraRest;
    last = 1.0f;
}

void RenderInterface::Init(QuonRenderInterface* block)
{
    std::memset(static_cast<void*>(block), 0, sizeof *block);
    block->camera = kCameraRest;
    block->view = kCameraRest;
    block->projection = kValueIdentity;
    for (Matrix44& m : block->passMatrices)
        m = kValueIdentity;
    block->ones = {1, 1, 1, 1};
    ResetAmbient(&block->ambient);
    block->renderValue = 1.0f;
    // With the near plane at 0 the scale in DepthFadeConstants is zero, so no fade constants are
    // produced until real clip distances are stored.
    block->nearClip = 0.0f;
    block->farClip = 1.0f;
    block->cameraSpeed = 0.0f;
    block->cameraValue = 1.0f;
    block->saturation = 1.0f;
}

void RenderInterface::ResetAmbient(Vector4* ambient)
{
    *ambient = {1, 1, 1, 1};
}

void RenderInterface::ComputeAmbient(Vector4* destination, const QuonAmbientLighting& environment,
                                     const float* weights)
{
    // On a missing input the destination keeps its former colour.
    if (destination == nullptr || environment.irradiance == nullptr || weights == nullptr)
        return;
    const Vector4& d = environment.direction;
    const Vector4 e1 = environment.irradiance->EvaluateIrradiance({-d.x, -d.y, -d.z, 0.0f});
    const Vector4 e2 = environment.irradiance->EvaluateIrradiance({0.0f, -1.0f, 0.0f, 0.0f});
    const Vector4& f = environment.fogColour;
    // Weight 12 sets how much fog colour joins the sample taken against the direction, weight 11
    // how much joins the one along negative y.
    const float w11 = weights[11], w12 = weights[12];
    const Vector4 a = {e1.x + w12 * f.x, e1.y + w12 * f.y, e1.z + w12 * f.z, 1.0f};
    const Vector4 b = {e2.x + w11 * f.x, e2.y + w11 * f.y, e2.z + w11 * f.z, 1.0f};
    // Each sample is encoded before the two are averaged; averaging first would give another
    // colour, since the encoding is not linear.
    const Vector4 ga = QuonGammaEncode(Adjust(a, environment.saturation, environment.brightness));
    const Vector4 gb = QuonGammaEncode(Adjust(b, environment.saturation, environment.brightness));
    *destination = {(ga.x + gb.x) * 0.5f, (ga.y + gb.y) * 0.5f, (ga.z + gb.z) * 0.5f, 1.0f};
}

bool RenderInterface::DepthFadeConstants(const QuonRenderInterface& block, float s, Vector4* a, Vector4* b)
{
    const float n = block.nearClip, f = block.farClip;
    const float range = f - n;
    const float scale = -2.0f * n * f / range;
    // Equal clip planes make the division above infinite or NaN, and that result is discarded
    // here. Writing the test as !(s > 0) also refuses a NaN distance. On false, `a` and `b` are
    // left unwritten.
    if (!(s > 0.0f) || !(range != 0.0f) || !(scale != 0.0f))
        return false;
    // With near 1, far 3 and a fade distance of 6, range is 2, scale is -3 and v is -2. The last
    // component of `a` is then -2 * -(4 / 2) = 4, and `b` is (0, 0, 1/6, -2).
    const float v = s / scale;
    *a = {v * 0.9960938f, v * 0.0038909914f, v * 1.5199185e-5f, v * (-(n + f) / range)};
    *b = {0.0f, 0.0f, 1.0f / s, v};
    return true;
}

void RenderInterface::SetDepthFadeConstants(const QuonRenderInterface& block, uint32_t passId, float s,
                                            RenderContext* context)
{
    Vector4 a, b;
    if (context == nullptr || !DepthFadeConstants(block, s, &a, &b))
        return;
    const uint32_t raster = passId == 6 ? block.depthRasters[0] : block.depthRasters[1];
    // A constant whose space can't be reserved is skipped, and the other constant and the sampler
    // are still set.
    if (uint8_t* c = context->constants.Reserve(kConstantDepthFadeA))
        std::memcpy(c, &a, sizeof a);
    if (uint8_t* c = context->constants.Reserve(kConstantDepthFadeB))
        std::memcpy(c, &b, sizeof b);
    context->samplers.SetBinding(kDepthBufferSamplerSlot, DepthSampler(),
                                 reinterpret_cast<const KoRaster*>(uintptr_t(raster)));
}

void QuonWheelContactList::Reset()
{
    std::memset(static_cast<void*>(this), 0, sizeof *this);
}

void QuonWheelContactList::Add(const Vector4& position, const Vector4& factor, const Vector4& direction,
                               const Vector4& velocity, const Vector4& surface)
{
    if (count >= kContacts)
        return;
    // The record's fields are ordered position, velocity, direction, factor, surface, unlike the
    // parameters. All are Vector4, so a swapped pair would compile unnoticed.
    contacts[count++] = QuonWheelContact{position, velocity, direction, factor, surface};
}

void QuonBindings::Init()
{
    // One is neutral where LightManager::Submit multiplies a curve's value by a binding.
    for (float& v : values)
        v = 1.0f;
}

// The starting words are constants, so each call restarts the same sequence. It must precede Draw:
// a zeroed state stays zero for ever, because a draw only shifts, masks and combines by exclusive
// or.
void QuonRandom::Seed()
{
    static const uint32_t kMasks[4] = {0xFFFFFFFEu, 0xFFFFFFF8u, 0xFFFFFFF0u, 0xFFFFFF80u};
    for (uint32_t c = 0; c < 4; ++c)
        for (uint32_t l = 0; l < 4; ++l)
        {
            // Above every component's minimum (2, 8, 16, 128).
            z[c][l] = (0x9E3779B9u * (4 * c + l + 1)) | 0x80u;
            masks[c][l] = kMasks[c];
        }
    for (uint32_t l = 0; l < 4; ++l)
    {
        output[l] = previous[l] = 0.0f;
        // This is 2 to the power -32, so the word 0x80000000 becomes 0.5.
        scale[l] = 1.0f / 4294967296.0f;
    }
}

void QuonRandom::Draw()
{
    // One row per component: the left and right shifts that form `b`, then the left shift of the
    // masked word.
    static const uint32_t kShifts[4][3] = {{6, 13, 18}, {2, 27, 2}, {13, 21, 7}, {3, 12, 13}};
    for (uint32_t l = 0; l < 4; ++l)
    {
        uint32_t out = 0;
        for (uint32_t c = 0; c < 4; ++c)
        {
            const uint32_t value = z[c][l];
            const uint32_t b = ((value << kShifts[c][0]) ^ value) >> kShifts[c][1];
            z[c][l] = ((value & masks[c][l]) << kShifts[c][2]) ^ b;
            // The four components of a lane are combined into one word; lanes never mix.
            out ^= z[c][l];
        }
        // The halves apart, both unsigned.
        const float x = (float(out >> 16) * 65536.0f + float(out & 0xFFFF)) * scale[l];
        output[l] = x;
        previous[l] = x;
    }
}

float QuonCurve5::Evaluate(float t) const
{
    if (t <= keys[0])
        return values[0];
    if (t >= keys[4])
        return values[4];
    uint32_t i = 4;
    for (uint32_t k = 1; k < 4; ++k)
        if (keys[k] >= t)
        {
            i = k;
            break;
        }
    // Keys closer than 0.00001 count as that far apart, which keeps the divisor away from zero.
    float d = keys[i] - keys[i - 1];
    if (d - 0.00001f < 0.0f)
        d = 0.00001f;
    return values[i - 1] + (t - keys[i - 1]) / d * (values[i] - values[i - 1]);
}

void LightManager::Reset()
{
    std::memset(static_cast<void*>(this), 0, sizeof *this);
}

void LightManager::Submit(const QuonLight& light, const Vector4& position, float age, float inverseLifetime,
                          const Vector4 frustum[8], const Vector4& viewer, const float* bindings)
{
    const float t = age * inverseLifetime;
    // Drops particles at or past the end of their life, and a NaN age with them.
    if (!(t < 1.0f))
        return;
    // A slot past the nine bindings carries no light.
    const float binding = bindings != nullptr && light.binding < QuonBindings::kValues ? bindings[light.binding] : 0.0f;
    const float intensity = light.intensity.Evaluate(t) * binding;
    auto positive = [](float v) { return v > 0.0f ? v : 0.0f; };
    const Vector4 colour = {positive(intensity * light.colour[0]), positive(intensity * light.colour[1]),
                            positive(intensity * light.colour[2]), positive(intensity * light.attenuation)};
    // The distance at which the strongest channel over distance squared falls to the attenuation:
    // 4 and 1 give 2. A positive intensity scales both and cancels out, so fading dims a light
    // without shrinking its reach. Zero intensity gives 0 / 0, a NaN that the next test refuses.
    const float reach = std::sqrt(Max3(colour.x, colour.y, colour.z) / colour.w);
    // Also the light whose attenuation came to nothing (no finite reach).
    if (!(reach >= 0.02f) || !std::isfinite(reach))
        return;
    // A null frustum means no culling.
    if (frustum != nullptr && !Frustum::TestSphere(frustum, {position.x, position.y, position.z, reach}))
        return;

    const uint32_t held = count < kLights ? count : kLights;
    for (uint32_t i = 0; i < held; ++i)
    {
        Entry& e = lights[i];
        const float d2 = DistanceSquared(e.position, position);
        const float entryReach = e.position.w;
        const float rmin = entryReach < reach ? entryReach : reach;
        const float rmax = entryReach < reach ? reach : entryReach;
        // Two lights merge when they lie closer than half the smaller reach and their reaches are
        // similar. Reaches 4 and 5 have the ratio 0.8, so they merge below a distance of 2. The
        // first entry that fits takes the light, and the count stays.
        if (!((0.5f * rmin) * (0.5f * rmin) > d2) || !(rmin / rmax > 0.75f))
            continue;
        const float r = e.colour.x + colour.x, g = e.colour.y + colour.y, b = e.colour.z + colour.z;
        // The attenuation of the farther-reaching light is kept, and the reach is worked out again
        // from the summed colour. Two equal lights of strength 4 and attenuation 1 go from reach 2
        // to sqrt(8), about 2.83.
        const float attenuation = reach >= entryReach ? colour.w : e.colour.w;
        e.colour = {r, g, b, attenuation};
        e.position = {(e.position.x + position.x) * 0.5f, (e.position.y + position.y) * 0.5f,
                      (e.position.z + position.z) * 0.5f, std::sqrt(Max3(r, g, b) / attenuation)};
        return;
    }
    const Entry fresh = {{position.x, position.y, position.z, reach}, colour};
    if (held < kLights)
    {
        lights[held] = fresh;
        count = held + 1;
        return;
    }
    // With all 16 entries taken, the one that matters least to the viewer is looked for.
    uint32_t least = 0;
    float smallest = 9999999.0f;
    for (uint32_t i = 0; i < kLights; ++i)
    {
        const float importance = Importance(lights[i].position.w, DistanceSquared(lights[i].position, viewer));
        if (importance < smallest)
        {
            smallest = importance;
            least = i;
        }
    }
    // On a tie the held light stays; the new one has to be strictly more important.
    if (smallest >= Importance(reach, DistanceSquared(position, viewer)))
        return;
    lights[least] = fresh;
}

float QuonTriangleKey(const float c[9])
{
    // x0 y0 z0 x1 y1 z1 x2 y2 z2
    const float first = (c[7] + c[6]) + c[5] * c[4];
    // The corners 1 to 9 give first = 15 + 30 = 45, second = 14 + 1 = 15 and the key 45 * 15 + 9 =
    // 684. Keys are compared exactly, so changing the grouping or the precision could change which
    // triangles match.
    const float second = (c[3] * c[2] + c[1]) + c[0];
    return first * second + c[8];
}

void TriCache::Init()
{
    std::memset(static_cast<void*>(this), 0, sizeof *this);
}

void TriCache::Reset()
{
    // Only the counters go back to zero; the stored batches and the bounds keep their contents.
    fullBatches = fillBatch = nextLane = 0;
}

void TriCache::ResetAndAddTriangleGroups(const QuonTriangleGroup* groups, uint32_t count)
{
    Reset();
    AddTriangleGroups(groups, count);
}

void TriCache::AddTriangleGroups(const QuonTriangleGroup* groups, uint32_t count)
{
    if (groups == nullptr)
        return;
    for (uint32_t g = 0; g < count; ++g)
    {
        const QuonTriangleGroup& group = groups[g];
        float keys[4];
        bool candidate[4];
        for (uint32_t j = 0; j < 4; ++j)
        {
            // A lane is offered when its mask word is not zero and bit 3 of its flags is clear:
            // flags of 4 pass, 8 and 12 do not.
            candidate[j] = LaneBits(group.mask, j) != 0 && (LaneBits(group.flags, j) & 8u) == 0;
            float corners[9];
            for (uint32_t k = 0; k < 9; ++k)
                corners[k] = Lane(group.corners[k], j);
            keys[j] = QuonTriangleKey(corners);
        }
        // Against the cache as it stood before this record.
        const uint32_t full = fullBatches < kBatches ? fullBatches : kBatches;
        // Once all batches have been filled, `full` already covers the one being overwritten, so
        // it needs no separate case.
        const bool partly = fullBatches < kBatches && nextLane != 0;
        for (uint32_t j = 0; j < 4; ++j)
        {
            if (!candidate[j])
                continue;
            for (uint32_t b = 0; b < kBatches && candidate[j]; ++b)
            {
                if (b >= full && !(partly && b == fillBatch))
                    continue;
                for (uint32_t lane = 0; lane < 4; ++lane)
                    if (Lane(batches[b].keys, lane) == keys[j])
                        candidate[j] = false;
            }
        }
        // Storing starts after all four lanes were compared, so two equal triangles within one
        // group are both kept.
        for (uint32_t j = 0; j < 4; ++j)
        {
            if (!candidate[j])
                continue;
            Batch& batch = batches[fillBatch % kBatches];
            Lane(batch.keys, nextLane) = keys[j];
            for (uint32_t k = 0; k < 9; ++k)
                Lane(batch.corners[k], nextLane) = Lane(group.corners[k], j);
            nextLane = (nextLane + 1) & 3u;
            if (nextLane == 0)
            {
                // The ring wraps after 80 triangles, and the 81st overwrites lane 0 of batch 0.
                // fullBatches stops at 20, since from then on every lane holds a triangle, old or
                // new.
                fillBatch = (fillBatch + 1) % kBatches;
                if (fullBatches < kBatches)
                    ++fullBatches;
            }
        }
    }
}

void TriCache::ComputeBounds()
{
    // Starting from the largest values lets the first corner replace both limits. An empty cache
    // keeps them, leaving the minimum above the maximum.
    Vector4 low = {3.4028235e38f, 3.4028235e38f, 3.4028235e38f, 0.0f};
    Vector4 high = {-3.4028235e38f, -3.4028235e38f, -3.4028235e38f, 0.0f};
    auto take = [&](const Batch& batch, uint32_t lane)
    {
        for (uint32_t corner = 0; corner < 3; ++corner)
            for (uint32_t axis = 0; axis < 3; ++axis)
            {
                const float v = Lane(batch.corners[3 * corner + axis], lane);
                if (v < Lane(low, axis))
                    Lane(low, axis) = v;
                if (v > Lane(high, axis))
                    Lane(high, axis) = v;
            }
    };
    const uint32_t full = fullBatches < kBatches ? fullBatches : kBatches;
    for (uint32_t b = 0; b < full; ++b)
        for (uint32_t lane = 0; lane < 4; ++lane)
            take(batches[b], lane);
    // In a batch still being filled for the first time only the lanes below nextLane are counted;
    // the others hold no triangle added since the last reset.
    if (fullBatches < kBatches && nextLane != 0)
        for (uint32_t lane = 0; lane < nextLane && lane < 4; ++lane)
            take(batches[fillBatch % kBatches], lane);
    minimum = low;
    maximum = high;
}
