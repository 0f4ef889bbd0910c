/*
 * Gathers the frame's dynamic lights into four bounded lists per view (point, spot, projected and
 * cop) and keeps the most important of them. Initialise allocates the lists; in a frame, Clear
 * empties them, BeginView sets the point that distances are measured from, the Add calls append
 * records, and FinishView does the closing sort and trim. BeginView has to come before a view's
 * Add calls, because a light's distance is worked out once, when it is appended. Adds for a view
 * out of range are ignored.
 */
#include "effects/lighting/dynamic_light_list.h"

#include <algorithm>
#include <cstring>

#include "core/memory/allocator.h"
#include "render/resources/immediate_primitive_builder.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
constexpr float kDegreesToRadians = 0.017453292f;

// Left squared: it is enough for ordering, and ShrinkNearPriority squares its radius to match.
template <class Record> float SquaredDistance(const Vector4& reference, const Record& r)
{
    const float x = r.position.x - reference.x;
    const float y = r.position.y - reference.y;
    const float z = r.position.z - reference.z;
    return x * x + y * y + z * z;
}

// Priority outranks distance: a light of priority 1 at squared distance 900 comes before one of
// priority 0 at 4. With equal priorities the nearer comes first.
template <class Record> bool Before(const Record& a, const Record& b)
{
    if (a.priority != b.priority)
        return a.priority != 0;
    return a.sortKey < b.sortKey;
}

// Lets callers pass 0 to mean "use this kind's default"; whatever lies below the minimum is
// replaced, not clamped.
float OrDefault(float attenuation, float fallback)
{
    return attenuation < DynamicLightList::kMinimumAttenuation ? fallback : attenuation;
}

// The colour's own w is dropped: in a light record that lane carries the attenuation scale.
Vector4 Scaled(const Vector4& colour, float intensity, float k)
{
    return Vector4{colour.x * intensity, colour.y * intensity, colour.z * intensity, k};
}

// Shared by the point and cop lists. The sort key stays 0 here because Append fills it in.
PointLightRecord PointRecord(const Vector4& position, const Vector4& colour, float intensity, float k,
                             uint8_t specular, uint8_t priority)
{
    PointLightRecord r{};
    r.position = position;
    r.colour = Scaled(colour, intensity, k);
    r.specular = specular;
    r.priority = priority;
    return r;
}

// On failure, a null allocator included, the list gets capacity 0, and Append then only counts.
// `ok` is cleared but never set, so one flag can gather the result of many calls.
template <class Record> void AllocateList(LightList<Record>& list, IAllocator* allocator, LightListCapacity c,
                                          bool& ok)
{
    list.keep = c.keep;
    list.capacity = c.capacity;
    list.records = nullptr;
    if (allocator != nullptr)
        list.records = static_cast<Record*>(
            allocator->Allocate(uint32_t(sizeof(Record)) * c.capacity, "DynamicLightList", 0, 16, 0));
    if (list.records == nullptr)
    {
        list.capacity = 0;
        list.keep = 0;
        ok = false;
    }
    list.reference = Vector4{};
    list.count = list.total = 0;
    list.open = 0;
}

// The size handed to Free is worked out from capacity, which must therefore still be the allocated
// one. The list ends up empty, so freeing it again does nothing.
template <class Record> void FreeList(LightList<Record>& list, IAllocator* allocator)
{
    if (list.records != nullptr && allocator != nullptr)
        allocator->Free(list.records, uint32_t(sizeof(Record)) * list.capacity);
    list = LightList<Record>{};
}

// Shrinks the leading priority lights near the view when there are at least three of them.
template <class Record> void ShrinkNearPriority(LightList<Record>& list, float radius)
{
    // Counts the unbroken run of priority records at the front, stopping at the first record of
    // priority 0.
    uint32_t n = 0;
    while (n < list.count && list.records[n].priority != 0)
        ++n;
    if (n < 3)
        return;
    // The limit is exclusive: with a radius of 10, a light at distance 9 (key 81) has its
    // attenuation scale multiplied by 4 and one at 10 (key 100) does not. The record itself is
    // changed, so a second pass over the same lights would multiply again.
    const float limit = radius * radius;
    for (uint32_t i = 0; i < n; ++i)
        if (list.records[i].sortKey < limit)
            list.records[i].colour.w *= 4.0f;
}
} // namespace

// `total` counts the lights offered, including those later trimmed or never stored. Writing at
// records[count] stays in bounds because a list that reaches capacity is trimmed at once, which
// needs keep below capacity, as in every entry of the table. With {4, 6}, the sixth light triggers
// a sort down to 4 and the next goes to index 4.
template <class Record> void LightList<Record>::Append(const Record& record)
{
    ++total;
    if (records == nullptr || capacity == 0)
        return;
    Record& r = records[count];
    r = record;
    r.sortKey = SquaredDistance(reference, r);
    ++count;
    if (count == capacity)
        SortAndTrim();
}

// The gap between keep and capacity spreads the cost: a full list is sorted once per (capacity -
// keep) further lights, not for each one.
template <class Record> void LightList<Record>::SortAndTrim()
{
    if (records != nullptr)
        std::sort(records, records + count, Before<Record>);
    count = std::min(count, keep);
}

// The members are defined in this source file, so the three record types used elsewhere must be
// instantiated here to link.
template struct LightList<PointLightRecord>;
template struct LightList<SpotLightRecord>;
template struct LightList<ProjectedLightRecord>;

// One row per view; each pair is {keep, capacity}. The columns are point, projected, spot and cop,
// the indexes Initialise uses: in row 0 the spot list keeps 224 of up to 256. Keep must stay below
// capacity in a new entry.
const LightListCapacity kLightListCapacities[kLightViews][4] = {
    {{128, 160}, {8, 12}, {224, 256}, {32, 40}},
    {{4, 6}, {4, 6}, {4, 6}, {4, 6}},
    {{128, 160}, {8, 12}, {128, 160}, {30, 40}},
    {{24, 32}, {4, 6}, {24, 32}, {8, 12}},
    {{24, 32}, {4, 6}, {24, 32}, {8, 12}},
    {{24, 32}, {4, 6}, {24, 32}, {8, 12}},
    {{24, 32}, {4, 6}, {24, 32}, {8, 12}},
    {{24, 32}, {4, 6}, {24, 32}, {8, 12}},
    {{24, 32}, {4, 6}, {24, 32}, {8, 12}},
};

// Returns false if any list could not be allocated; the others stay usable until Release. The
// default attenuations and the buffer scale are not set here but in SetDefaults.
bool DynamicLightList::Initialise(IAllocator* resourceAllocator)
{
    // Comes before the new allocator is stored, so that earlier lists and meshes go back to the
    // one they came from.
    Release();
    allocator = resourceAllocator;
    bool ok = true;
    for (uint32_t v = 0; v < kLightViews; ++v)
    {
        AllocateList(spotLists[v], allocator, kLightListCapacities[v][2], ok);
        AllocateList(pointLists[v], allocator, kLightListCapacities[v][0], ok);
        AllocateList(projectedLists[v], allocator, kLightListCapacities[v][1], ok);
        AllocateList(copLists[v], allocator, kLightListCapacities[v][3], ok);
    }
    settings = LightBufferSettings{};
    // Depth and normals: clamped in U and V, wrapped in W, point filtered, no mips.
    const SamplerStateDescription sampler{{3, 3, 1, 1, 1, 0, 0, 1, 0}, 0};
    SamplerState::Initialize(&depthSampler, sampler);
    SamplerState::Initialize(&normalSampler, sampler);
    batchSize = kBatchSize;
    nearPriorityRadius = kNearPriorityRadius;
    cones.SetAngles();
    std::fill(std::begin(spotFullScreen), std::end(spotFullScreen), 0u);
    std::fill(std::begin(pointFullScreen), std::end(pointFullScreen), 0u);
    std::fill(std::begin(projectedFullScreen), std::end(projectedFullScreen), 0u);
    mirroredWinding = 0;
    return ok;
}

// The allocator is cleared last, since both the lists and the primitives are returned through it.
// A repeated call finds only null pointers.
void DynamicLightList::Release()
{
    for (uint32_t v = 0; v < kLightViews; ++v)
    {
        FreeList(spotLists[v], allocator);
        FreeList(pointLists[v], allocator);
        FreeList(projectedLists[v], allocator);
        FreeList(copLists[v], allocator);
    }
    // Takes the pointer by reference so that the field itself becomes null.
    auto drop = [this](RenderPrimitive*& p)
    {
        if (p != nullptr && allocator != nullptr)
            ReleasePersistentPrimitive(p, allocator);
        p = nullptr;
    };
    for (uint32_t i = 0; i < 4; ++i)
    {
        drop(pointQuads[i]);
        drop(spotQuads[i]);
        drop(copQuads[i]);
    }
    drop(pointSphere);
    drop(copSphere);
    for (ConeVolumeEntry& e : cones.entries)
        drop(e.mesh);
    allocator = nullptr;
}

bool DynamicLightList::SetDefaults()
{
    pointAttenuation = kPointAttenuation;
    spotAttenuation = kSpotAttenuation;
    projectedAttenuation = kProjectedAttenuation;
    copAttenuation = kCopAttenuation;
    lightBufferScale = kLightBufferScale;
    return true;
}

void DynamicLightList::BeginFrame()
{
    // Worked out anew each frame, so a changed scale takes effect at the next BeginFrame. A scale
    // of 2 gives {0.5, 2, 0, 0}; it must not be 0.
    deferredCommon = Vector4{1.0f / lightBufferScale, lightBufferScale, 0.0f, 0.0f};
}

// Divides the colour by its luminance, then moves it towards white by the blend factor (0 leaves
// it, 1 gives all ones). The 0.02 keeps black from dividing by zero: black gives 0.02 / 0.02 = 1
// in each lane. Pure red (1, 0, 0) has a luminance of 0.319 and gives about (3.2, 0.06, 0.06)
// before the blend.
Vector4 DynamicLightList::ComputeSpecularChrominance(const Vector4& c) const
{
    const float t[4] = {c.x + 0.02f, c.y + 0.02f, c.z + 0.02f, c.w + 0.02f};
    const float l = 0.299f * t[0] + 0.587f * t[1] + 0.114f * t[2];
    float n[4];
    for (int i = 0; i < 4; ++i)
    {
        n[i] = t[i] / l;
        n[i] = n[i] + (1.0f - n[i]) * specularChrominanceBlend;
    }
    return Vector4{n[0], n[1], n[2], n[3]};
}

// Only the counts are reset; storage and reference points stay, so BeginView must still set the
// new position.
void DynamicLightList::Clear()
{
    for (uint32_t v = 0; v < kLightViews; ++v)
    {
        pointLists[v].count = pointLists[v].total = 0;
        projectedLists[v].count = projectedLists[v].total = 0;
        spotLists[v].count = spotLists[v].total = 0;
        copLists[v].count = copLists[v].total = 0;
    }
}

void DynamicLightList::BeginView(uint32_t view, const Vector4& position)
{
    if (view >= kLightViews)
        return;
    pointLists[view].reference = projectedLists[view].reference = position;
    spotLists[view].reference = copLists[view].reference = position;
    pointLists[view].open = projectedLists[view].open = spotLists[view].open = copLists[view].open = 1;
}

void DynamicLightList::EndView(uint32_t view)
{
    if (view >= kLightViews)
        return;
    pointLists[view].open = projectedLists[view].open = spotLists[view].open = copLists[view].open = 0;
}

void DynamicLightList::AddPointLight(uint32_t view, const Vector4& position, const Vector4& colour,
                                     float intensity, float attenuation, uint8_t specular, uint8_t priority)
{
    if (view < kLightViews)
        pointLists[view].Append(PointRecord(position, colour, intensity, OrDefault(attenuation, pointAttenuation),
                                            specular, priority));
}

// Builds the same record as a point light but falls back to the cop attenuation and fills the cop
// list.
void DynamicLightList::AddCopLight(uint32_t view, const Vector4& position, const Vector4& colour,
                                   float intensity, float attenuation, uint8_t specular, uint8_t priority)
{
    if (view < kLightViews)
        copLists[view].Append(PointRecord(position, colour, intensity, OrDefault(attenuation, copAttenuation),
                                          specular, priority));
}

void DynamicLightList::AddSpotLight(uint32_t view, const Vector4& position, const Vector4& colour,
                                    float intensity, float coneDegrees, const Vector4& direction,
                                    float attenuation, uint8_t specular, uint8_t priority)
{
    if (view >= kLightViews)
        return;
    SpotLightRecord r{};
    r.position = position;
    r.colour = Scaled(colour, intensity, OrDefault(attenuation, spotAttenuation));
    r.specular = specular;
    r.priority = priority;
    // The w lane carries the full cone angle in radians: 90 degrees becomes about 1.571. Projected
    // lights store half angles instead.
    r.direction = Vector4{direction.x, direction.y, direction.z, coneDegrees * kDegreesToRadians};
    spotLists[view].Append(r);
}

// Takes values as the record holds them: the colour already multiplied by intensity, and the cone
// angle in radians in direction.w.
void DynamicLightList::AddSpotLightPrepared(uint32_t view, const Vector4& position, const Vector4& colour,
                                            const Vector4& direction, float attenuation, uint8_t specular,
                                            uint8_t priority)
{
    if (view >= kLightViews)
        return;
    SpotLightRecord r{};
    r.position = position;
    r.colour = Vector4{colour.x, colour.y, colour.z, OrDefault(attenuation, spotAttenuation)};
    r.specular = specular;
    r.priority = priority;
    r.direction = direction;
    spotLists[view].Append(r);
}

// The position is the frame's last row. Priority is always 0, so projected lights are ranked by
// distance alone. Angles are halved on conversion: 90 degrees becomes about 0.785.
void DynamicLightList::AddProjectedLight(uint32_t view, const Vector4& colour, float intensity,
                                         const Vector4& coefficients, const Matrix44& frame,
                                         const Vector4& anglesDegrees, uint8_t flags, float attenuation,
                                         const Vector4& extents, const Material* material)
{
    if (view >= kLightViews)
        return;
    ProjectedLightRecord r{};
    r.position = frame.rows[3];
    r.colour = Scaled(colour, intensity, OrDefault(attenuation, projectedAttenuation));
    r.specular = 1;
    r.priority = 0;
    r.frame = frame;
    r.attenuation = coefficients;
    constexpr float half = kDegreesToRadians * 0.5f;
    r.halfAngles = Vector4{anglesDegrees.x * half, anglesDegrees.y * half, anglesDegrees.z * half,
                           anglesDegrees.w * half};
    r.extents = extents;
    r.material = material;
    r.flags = flags;
    projectedLists[view].Append(r);
}

void DynamicLightList::AddSecondaryPointLight(uint32_t view, const Vector4& position, const Vector4& colour,
                                              float intensity, float attenuation, uint8_t specular,
                                              uint8_t priority)
{
    AddCopLight(view, position, colour, intensity, attenuation, specular, priority);
}

bool DynamicLightList::AddProjectedLight(uint32_t view, const Matrix44& cameraToWorld, const Vector4& colour,
                                         float intensity, const Vector4& coefficients,
                                         const Vector4& fieldOfViewDegrees, const Material* material)
{
    // The whole frustum of the camera, attenuation scale by default.
    AddProjectedLight(view, colour, intensity, coefficients, cameraToWorld, fieldOfViewDegrees, 0, 0.0f,
                      Vector4{-1.0f, -1.0f, 1.0f, 1.0f}, material);
    // Tells whether the view exists, not whether the light was stored or will outlast a trim.
    return view < kLightViews;
}

void DynamicLightList::FinishView(uint32_t view)
{
    if (view >= kLightViews)
        return;
    // Lists that never filled up are still unsorted and may hold more than keep. This must precede
    // the shrinking, which expects priority lights at the front.
    spotLists[view].SortAndTrim();
    pointLists[view].SortAndTrim();
    projectedLists[view].SortAndTrim();
    if (settings.shrinkNearPriorityLights == 0)
        return;
    ShrinkNearPriority(pointLists[view], nearPriorityRadius);
    ShrinkNearPriority(spotLists[view], nearPriorityRadius);
    ShrinkNearPriority(copLists[view], nearPriorityRadius);
}
