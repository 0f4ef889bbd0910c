/*
 * Collects glow quads and corona queries during a pass and turns them into primitives for a render
 * view. SetUp carves the caller's storage into payloads, sort keys and a fixed index table; Add
 * stores a payload with a key that points to it, and Flush sorts the keys and emits one or more
 * primitives for each run of equal group and material. Coronas take a separate path: BeginQueries,
 * then AddQuery for each light, then FlushCoronas. Reset empties the glow side only and leaves the
 * queries alone.
 */
#include "effects/effect_primitive_batcher.h"

#include "render/packets/draw_packets.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/resources/immediate_primitive_builder.h"

using KoMathVPU::Vector4;

float EffectPasses::TrailBrightness(const Vector4& colour, float settings14)
{
    // The weights add up to 1, so white (1, 1, 1) gives 0.5. The cap comes before the division, so
    // a divisor below 1 can still lift the result above 1; a zero divisor leaves it undivided.
    float b = 0.5f * (0.33f * colour.x + 0.4f * colour.y + 0.27f * colour.z);
    if (b > 1.0f)
        b = 1.0f;
    return settings14 != 0.0f ? b / settings14 : b;
}

namespace
{
uint8_t* Carve(uint8_t*& at, uint8_t* end, uint32_t bytes)
{
    uint8_t* p = reinterpret_cast<uint8_t*>((uintptr_t(at) + 15) & ~uintptr_t(15));
    // Rounding up can carry p past the end, so that is tested before the unsigned subtraction. On
    // failure the cursor does not move, and a smaller area may still fit.
    if (p > end || uint32_t(end - p) < bytes)
        return nullptr;
    at = p + bytes;
    return p;
}
} // namespace

void EffectPrimitiveBatcher::SetUp(uint8_t* storage, uint32_t bytes)
{
    uint8_t* at = storage;
    uint8_t* end = storage != nullptr ? storage + bytes : nullptr;
    payloads =
        storage != nullptr ? reinterpret_cast<GlowPayload*>(Carve(at, end, kSpritePayloadBytes)) : nullptr;
    // 30720 / 48 = 640 payloads against 384 keys. Add uses one of each, so the keys run out first.
    payloadCapacity = payloads != nullptr ? kSpritePayloadBytes / uint32_t(sizeof(GlowPayload)) : 0;
    secondPayload = storage != nullptr ? Carve(at, end, kSecondPayloadBytes) : nullptr;
    keys =
        storage != nullptr ? reinterpret_cast<uint64_t*>(Carve(at, end, kKeys * sizeof(uint64_t))) : nullptr;
    quadIndices = storage != nullptr
                      ? reinterpret_cast<uint16_t*>(Carve(at, end, kQuads * 6 * sizeof(uint16_t)))
                      : nullptr;
    if (quadIndices != nullptr)
        for (uint32_t q = 0; q < kQuads; ++q)
        {
            // Two triangles per quad over four corners: quad 1 gets 5, 6, 4, 4, 6, 7. The table is
            // filled once and serves every run, because EmitRun numbers its vertices from 0.
            const uint16_t b = uint16_t(4 * q);
            const uint16_t six[6] = {uint16_t(b + 1), uint16_t(b + 2), b, b,
                                     uint16_t(b + 2), uint16_t(b + 3)};
            std::memcpy(quadIndices + 6 * q, six, sizeof six);
        }
    Reset();
}

void EffectPrimitiveBatcher::Reset()
{
    keyCount = 0;
    payloadCount = 0;
    for (uint32_t& c : groupCounts)
        c = 0;
}

bool EffectPrimitiveBatcher::IsVisible(const Vector4& c, float intensity)
{
    // Alpha counts as a lane, so a black element with enough alpha is still visible.
    return c.x * intensity > kVisibleLevel || c.y * intensity > kVisibleLevel ||
           c.z * intensity > kVisibleLevel || c.w * intensity > kVisibleLevel;
}

uint32_t EffectPrimitiveBatcher::EncodeColour(const Vector4& colour, float intensity, float scale)
{
    // Alpha takes the intensity but not the pass scale.
    const float alpha = std::clamp(colour.w * intensity, 0.0f, 1.0f);
    const float k = intensity * scale;
    const float lanes[3] = {colour.x * k, colour.y * k, colour.z * k};
    uint32_t out = 0;
    for (int i = 0; i < 3; ++i)
    {
        // The clamp comes before pow, since a negative base with a fractional exponent gives NaN.
        // Colour (0.25, 1, 0, 0.5) at intensity and scale 1 encodes to the bytes 68, 127, 0, 127.
        // Full value gives 255.9, cut to 255, so a lane never spills into the next byte.
        const float encoded = std::pow(std::clamp(lanes[i], 0.0f, 1.0f), 0.4545f) * alpha;
        out |= uint32_t(encoded * kColourScale) << (8 * i);
    }
    out |= uint32_t(alpha * kColourScale) << 24;
    return out;
}

bool EffectPrimitiveBatcher::Add(uint32_t group, uint32_t materialIndex, const GlowPayload& payload)
{
    if (keys == nullptr || payloads == nullptr || group >= kGroups)
        return false;
    if (keyCount >= kKeys)
    {
        if (flush != nullptr)
            flush(this, flushContext);
        // Done whatever the callback did, so the new element always finds room; with no callback
        // set, the held elements are discarded.
        Reset();
    }
    if (payloadCount >= payloadCapacity)
        return false;
    payloads[payloadCount] = payload;
    // The key carries the payload's index before the count goes up, so it names the payload just
    // stored.
    keys[keyCount++] = Key(group, materialIndex, payloadCount);
    ++payloadCount;
    ++groupCounts[group];
    return true;
}

void EffectPrimitiveBatcher::SortKeys()
{
    // Group is the highest part of a key, then material, then payload index, so elements of one
    // run keep the order in which they were added.
    if (keys != nullptr)
        std::sort(keys, keys + keyCount);
}

RenderPrimitive* EffectPrimitiveBatcher::EmitRun(ImmediatePrimitiveBuilder* builder, const Material* material,
                                                 uint32_t first, uint32_t count)
{
    // The local arrays and the index table hold 80 quads, so the cap comes before the range check
    // and the loop.
    if (count > kQuads)
        count = kQuads;
    if (builder == nullptr || quadIndices == nullptr || first + count > keyCount || count == 0)
        return nullptr;
    Vector4 positions[4 * kQuads];
    float uv[4 * kQuads][2];
    uint32_t colours[4 * kQuads];
    static const float kCorners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    static const float kUv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (uint32_t q = 0; q < count; ++q)
    {
        // Sorting moves only the keys; the low 28 bits lead back to the payload, which stayed in
        // place.
        const GlowPayload& p = payloads[keys[first + q] & 0xFFFFFFFu];
        for (int c = 0; c < 4; ++c)
        {
            const float sx = kCorners[c][0] * p.extents.x, sy = kCorners[c][1] * p.extents.y;
            // With the default axes, extents (2, 1) at the origin give (-2, -1), (2, -1), (2, 1),
            // (-2, 1).
            positions[4 * q + c] = {p.position.x + right.x * sx + up.x * sy,
                                    p.position.y + right.y * sx + up.y * sy,
                                    p.position.z + right.z * sx + up.z * sy, 1.0f};
            uv[4 * q + c][0] = kUv[c][0];
            uv[4 * q + c][1] = kUv[c][1];
            colours[4 * q + c] = p.colour;
        }
    }
    if (!builder->Begin(material, kTriangleList, kImmediateIndexed))
        return nullptr;
    if (builder->BeginVertices(4 * count, 6 * count))
    {
        // The sources are local arrays, so the vertices have to be emitted before this method
        // returns.
        builder->SetFloatSource(1, positions, 4, sizeof(Vector4));
        builder->SetFloatSource(6, uv, 2, sizeof uv[0]);
        builder->SetColourSource(4, colours, sizeof(uint32_t));
        builder->SetIndexSource(quadIndices);
        builder->EmitVertices();
    }
    // Also reached when BeginVertices refuses, so that the Begin above is still closed.
    return builder->End();
}

uint32_t EffectPrimitiveBatcher::Flush(RenderView* view, uint32_t slot, uint32_t technique,
                                       const Material* const* materials, uint32_t materialCount)
{
    uint32_t submitted = 0;
    ImmediatePrimitiveBuilder* builder = view != nullptr ? view->Builder() : nullptr;
    if (keys != nullptr && builder != nullptr)
    {
        SortKeys();
        uint32_t first = 0;
        while (first < keyCount)
        {
            // A run: the same group and material (everything above the payload bits).
            const uint64_t run = keys[first] >> 28;
            uint32_t end = first + 1;
            while (end < keyCount && (keys[end] >> 28) == run)
                ++end;
            // After the shift the material index fills the low 28 bits and the group starts at bit
            // 32; the group decides order and run breaks, not the material.
            const uint32_t index = uint32_t(run & 0xFFFFFFFu);
            const Material* material =
                materials != nullptr && index < materialCount ? materials[index] : nullptr;
            // A run of 200 quads goes out as 80, 80 and 40. A run without a material is skipped as
            // a whole.
            for (uint32_t at = first; material != nullptr && at < end; at += kQuads)
            {
                const uint32_t n = end - at < kQuads ? end - at : kQuads;
                if (RenderPrimitive* p = EmitRun(builder, material, at, n))
                    submitted += view->SubmitPrimitive(p, slot, technique) ? 1 : 0;
            }
            first = end;
        }
    }
    // Runs even when there is no view or builder, so undrawn elements do not carry over into the
    // next pass.
    Reset();
    return submitted;
}

bool EffectPrimitiveBatcher::FlushCoronas(RenderView* view, RenderContext* context, const Material* corona,
                                          uint32_t technique, uint32_t depthWidth, uint32_t depthHeight,
                                          const KoRaster* depthTexture, const SamplerState* depthSampler)
{
    const uint32_t n = queryCount;
    // Cleared before the checks, so the queries are dropped even when nothing can be drawn.
    queryCount = 0;
    ImmediatePrimitiveBuilder* builder = view != nullptr ? view->Builder() : nullptr;
    if (n == 0 || builder == nullptr || context == nullptr || corona == nullptr || depthWidth == 0 ||
        depthHeight == 0)
        return false;
    if (auto* d = reinterpret_cast<float*>(context->constants.Reserve(kTextureDimensionsConstant)))
    {
        d[0] = float(depthWidth);
        d[1] = float(depthHeight);
        d[2] = 1.0f / float(depthHeight);
        d[3] = 1.0f / float(depthWidth);
    }
    context->samplers.SetBinding(kDepthBufferSampler, depthSampler, depthTexture);
    if (!builder->Begin(corona, kPointList, kImmediateNonIndexed))
        return false;
    if (builder->BeginVertices(n, 0))
    {
        // The vertices are read straight out of the query array, with the whole Query as stride.
        // Only position and target are sent; the texel stays on this side.
        builder->SetFloatSource(1, &queries[0].position, 4, sizeof(Query));
        builder->SetFloatSource(6, queries[0].target, 2, sizeof(Query));
        builder->EmitVertices();
    }
    RenderPrimitive* p = builder->End();
    return p != nullptr && view->SubmitPrimitiveWithContext(context, p, kCoronaSlot, technique);
}

void EffectPrimitiveBatcher::BeginQueries(uint32_t width, uint32_t height)
{
    queryCount = 0;
    // A zero width leaves a zero step, which NextTexel takes as having no texels at all.
    texelStep[0] = width != 0 ? 1.0f / float(width) : 0.0f;
    texelStep[1] = height != 0 ? 1.0f / float(height) : 0.0f;
    halfTexel[0] = 0.5f * texelStep[0];
    halfTexel[1] = 0.5f * texelStep[1];
    nextU = halfTexel[0];
    nextV = halfTexel[1];
}

bool EffectPrimitiveBatcher::NextTexel(float* u, float* v) const
{
    // Only looks at the next texel; AddQuery is what advances it, so asking twice gives the same
    // one.
    if (queryCount >= kQueries || texelStep[0] == 0.0f || nextV >= 1.0f)
        return false;
    *u = nextU;
    *v = nextV;
    return true;
}

void EffectPrimitiveBatcher::AddQuery(const Vector4& light, const Vector4& camera, float radius)
{
    float u = 0, v = 0;
    if (!NextTexel(&u, &v))
        return;
    Vector4 d = {camera.x - light.x, camera.y - light.y, camera.z - light.z, 0.0f};
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // With the camera exactly at the light, d stays zero and the query sits at the light itself.
    // Otherwise a light at (0, 0, 10), a camera at the origin and radius 2 give (0, 0, 8).
    if (length > 0.0f)
        d = {d.x / length, d.y / length, d.z / length, 0.0f};
    Query& q = queries[queryCount++];
    q.position = {light.x + d.x * radius, light.y + d.y * radius, light.z + d.z * radius, 1.0f};
    // Maps the texel centre from 0..1 to -1..1 and flips y, since v grows downwards. On a 4 by 2
    // target the first texel (0.125, 0.25) becomes (-0.75, 0.5).
    q.target[0] = 2.0f * u - 1.0f;
    q.target[1] = 1.0f - 2.0f * v;
    q.texel[0] = u;
    q.texel[1] = v;
    nextU += texelStep[0];
    // At width 4, u runs 0.125, 0.375, 0.625, 0.875; the next step reaches 1.125, so u returns to
    // 0.125 and v moves down a row. Once v reaches 1, NextTexel refuses.
    if (nextU >= 1.0f)
    {
        nextU = halfTexel[0];
        nextV += texelStep[1];
    }
}
