/*
 * Turns loaded glow templates into per-pass evaluations, then turns each placed evaluation into
 * batcher primitives. The evaluation step applies the template's own rotation and scale once, so
 * one result can be drawn at many placements; the drawing step adds only the placement's origin,
 * axes, extent scale and intensity. Both steps rely on the mode stored in the evaluation, which
 * decides the kinds present and whether halos need corona texels. The evaluation lives entirely in
 * the caller's workspace, so it stays usable only until that memory is reused. Materials are
 * carried as pointers and become small table indices at draw time.
 */
#include "effects/glow_template.h"

#include <cmath>
#include <cstring>

#include "effects/effect_primitive_batcher.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

uint32_t GlowTemplates::Features(const GlowTemplate& t)
{
    // Bit k stands for list k, so a template with only sprites and halos gives 1 + 4 = 5. A list
    // with a count but a null pointer sets no bit, the same test the evaluation makes.
    uint32_t features = 0;
    for (uint32_t k = 0; k < kGlowKinds; ++k)
        if (t.lists[k].count != 0 && t.lists[k].elements)
            features |= 1u << k;
    return features;
}

uint32_t GlowTemplates::KindsOfMode(uint32_t mode)
{
    switch (mode)
    {
    case 0:
        return (1u << kGlowSprites) | (1u << kGlowBeams) | (1u << kGlowHalos);
    case 1:
        return 1u << kGlowMode1;
    case 2:
        return 1u << kGlowMode2;
    case 3:
        return 1u << kGlowMode3;
    default:
        // An unknown mode draws no kind, so its evaluation is a bare header and DrawGlow returns
        // false for it.
        return 0;
    }
}

namespace
{
// Rotation about x, then y, then z, as rows.
Matrix44 Orientation(const float degrees[3])
{
    const float a = degrees[0] * GlowTemplates::kDegreesToRadians;
    const float b = degrees[1] * GlowTemplates::kDegreesToRadians;
    const float c = degrees[2] * GlowTemplates::kDegreesToRadians;
    const float ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b), cc = std::cos(c),
                sc = std::sin(c);
    // The rows are the images of the x, y and z axes. With angles (0, 0, 90) the first row is
    // about (0, 1, 0), so an offset along x ends up along y.
    Matrix44 m{};
    m.rows[0] = {cb * cc, cb * sc, -sb, 0.0f};
    m.rows[1] = {sa * sb * cc - ca * sc, sa * sb * sc + ca * cc, sa * cb, 0.0f};
    m.rows[2] = {ca * sb * cc + sa * sc, ca * sb * sc - sa * cc, ca * cb, 0.0f};
    m.rows[3] = {0.0f, 0.0f, 0.0f, 1.0f};
    return m;
}

// Treats v as a row vector multiplied by the rows; v[3] is not read and w comes out 0.
Vector4 Rotate(const Matrix44& m, const float v[3])
{
    return {v[0] * m.rows[0].x + v[1] * m.rows[1].x + v[2] * m.rows[2].x,
            v[0] * m.rows[0].y + v[1] * m.rows[1].y + v[2] * m.rows[2].y,
            v[0] * m.rows[0].z + v[1] * m.rows[1].z + v[2] * m.rows[2].z, 0.0f};
}

uint8_t* Take(uint8_t*& at, uint8_t* end, size_t bytes)
{
    // Rounds up to a multiple of 16: an address ending in 0x08 moves to 0x10. The padding counts
    // against the budget.
    uint8_t* p = reinterpret_cast<uint8_t*>((uintptr_t(at) + 15) & ~uintptr_t(15));
    // Rounding can carry p past the end, and the negative difference would then turn into a huge
    // size_t, so that test must come first. On failure the cursor is left where it was.
    if (p > end || size_t(end - p) < bytes)
        return nullptr;
    at = p + bytes;
    return p;
}
} // namespace

GlowEvaluation* EvaluateGlowTemplate(const GlowTemplate& t, uint32_t mode, uint8_t* area, uint32_t bytes)
{
    if (area == nullptr)
        return nullptr;
    uint8_t* at = area;
    uint8_t* end = area + bytes;
    auto* e = reinterpret_cast<GlowEvaluation*>(Take(at, end, sizeof(GlowEvaluation)));
    if (e == nullptr)
        return nullptr;
    // Kinds skipped below keep null arrays and zero counts from this clear, and DrawGlow depends
    // on the null to pass over them.
    std::memset(static_cast<void*>(e), 0, sizeof *e);
    e->orientation = Orientation(t.angles);
    e->scale = t.scale;
    e->mode = mode;
    e->value = t.value;
    const float* limit = t.limits[mode == 0 ? 0 : 1];
    e->maximumDistance = limit[0] > 0.0f ? limit[1] : GlowTemplates::kDefaultMaximumDistance;
    const uint32_t kinds = GlowTemplates::KindsOfMode(mode);
    for (uint32_t k = 0; k < kGlowKinds; ++k)
    {
        const GlowElementList& list = t.lists[k];
        if ((kinds & (1u << k)) == 0 || list.count == 0 || !list.elements)
            continue;
        // Remembered because the element array may fit while the pointer array does not; going
        // back frees both.
        uint8_t* mark = at;
        auto* out =
            reinterpret_cast<GlowEvaluatedElement*>(Take(at, end, list.count * sizeof(GlowEvaluatedElement)));
        auto* materials = out != nullptr
                              ? reinterpret_cast<const Material**>(Take(at, end, list.count * sizeof(void*)))
                              : nullptr;
        if (out == nullptr || materials == nullptr)
        {
            at = mark; // the kind does not fit: later, smaller kinds may
            continue;
        }
        for (uint32_t i = 0; i < list.count; ++i)
        {
            const GlowElement& in = list.elements.Get()[i];
            GlowEvaluatedElement& o = out[i];
            const Vector4 r = Rotate(e->orientation, in.offset);
            o.offset = {r.x * t.scale, r.y * t.scale, r.z * t.scale, 1.0f};
            // Extents are scaled but not rotated, and the fourth float is kept apart unscaled as
            // the reference.
            o.extents = {in.extents[0] * t.scale, in.extents[1] * t.scale, in.extents[2] * t.scale, 0.0f};
            o.colour = {in.colour[0], in.colour[1], in.colour[2], in.colour[3]};
            o.reference = in.extents[3];
            materials[i] = reinterpret_cast<const Material*>(in.material.GetData());
        }
        e->elements[k] = out;
        e->materials[k] = materials;
        e->counts[k] = list.count;
    }
    return e;
}

uint32_t GlowMaterialTable::IndexOf(const Material* material)
{
    if (material == nullptr)
        return kCapacity;
    // The search runs before the capacity test, so a material already listed is still found when
    // the table is full. Entries are only appended, which keeps an index valid until Clear.
    for (uint32_t i = 0; i < count; ++i)
        if (entries[i] == material)
            return i;
    if (count >= kCapacity)
        return kCapacity;
    entries[count] = material;
    return count++;
}

namespace
{
// The batcher group each kind is drawn in: sprites 0, mode-1 elements 1, beams 2, halos 3; the
// mode 2 and 3 elements are drawn as sprites.
constexpr uint32_t kGroupOfKind[kGlowKinds] = {0, 2, 3, 1, 0, 0};
} // namespace

bool DrawGlow(EffectPrimitiveBatcher& batcher, GlowMaterialTable& materials, const GlowEvaluation& evaluation,
              const GlowPlacement& placement, const Vector4& camera)
{
    bool drawn = false;
    bool haloDrawn = false;
    float radius = 0.0f;
    for (uint32_t k = 0; k < kGlowKinds; ++k)
    {
        if (evaluation.elements[k] == nullptr)
            continue;
        const bool halo = k == kGlowHalos;
        float u = 0.0f, v = 0.0f;
        // Asked once per glow, ahead of the element loop, so all its halos carry the same u and v.
        if (halo && evaluation.mode == 0 && !batcher.NextTexel(&u, &v))
            continue; // no corona texel left: its halos could not read their visibility
        for (uint32_t i = 0; i < evaluation.counts[k]; ++i)
        {
            const GlowEvaluatedElement& el = evaluation.elements[k][i];
            // Tested before the material lookup so that an invisible element uses up no table
            // entry.
            if (!EffectPrimitiveBatcher::IsVisible(el.colour, placement.intensity))
                continue;
            const uint32_t index = materials.IndexOf(evaluation.materials[k][i]);
            if (index >= GlowMaterialTable::kCapacity)
                continue;
            const Vector4* a = placement.axes;
            GlowPayload p{};
            // Each offset component moves along its own axis row: with origin (10, 0, 0), offset
            // (2, 0, 0) and first axis (0, 0, 1) the position is (10, 0, 2).
            p.position = {
                placement.origin.x + el.offset.x * a[0].x + el.offset.y * a[1].x + el.offset.z * a[2].x,
                placement.origin.y + el.offset.x * a[0].y + el.offset.y * a[1].y + el.offset.z * a[2].y,
                placement.origin.z + el.offset.x * a[0].z + el.offset.y * a[1].z + el.offset.z * a[2].z,
                1.0f};
            p.extents = {el.extents.x * placement.extentScale, el.extents.y * placement.extentScale,
                         el.extents.z * placement.extentScale, el.extents.w};
            p.colour = EffectPrimitiveBatcher::EncodeColour(el.colour, placement.intensity, batcher.scale);
            if (halo)
            {
                std::memcpy(&p.pad[0], &u, sizeof u);
                std::memcpy(&p.pad[1], &v, sizeof v);
            }
            // A refused primitive counts neither as drawn nor towards the corona query.
            if (!batcher.Add(kGroupOfKind[k], index, p))
                continue;
            drawn = true;
            if (halo)
            {
                haloDrawn = true;
                radius = std::fmax(radius, el.extents.z);
            }
        }
    }
    // One query serves the whole glow, with the largest z extent among the halos the batcher
    // accepted.
    if (haloDrawn && evaluation.mode == 0)
        batcher.AddQuery(placement.origin, camera, radius);
    return drawn;
}
