/*
 * Turns a map camera and a set of prepared road meshes into draw submissions, in two phases.
 * Update copies the description into the element, then BuildLists empties the lists and refills
 * them with the roads in view, passing each through Classify, which sorts it by type or puts it on
 * the route. RenderScene later walks those lists, writes shader constants and submits the meshes.
 * It also builds the meshes when they are not ready. Update lists nothing until they are, so roads
 * appear only after a build and a further Update.
 */
#include "ui/runtime/elements/ui_road_map_element.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "core/math/frustum.h"
#include "render/packets/draw_packets.h"
#include "render/packets/render_camera.h"
#include "render/resources/immediate_primitive_builder.h"
#include "resource/road_data.h"
#include "ui/pages/ui_anchor.h"
#include "ui/pages/ui_element_description.h"
#include "ui/runtime/ui_colour.h"
#include "ui/runtime/ui_render_context.h"
#include "ui/runtime/ui_road_map_meshes.h"

namespace
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

// The segment keeps its ground rectangle as raw bytes. Copying them out, rather than reading
// through a cast pointer, keeps within the alignment and aliasing rules.
RoadRectangle SegmentBox(const RoadMapSegment& s)
{
    RoadRectangle box;
    std::memcpy(&box, s.unused0, sizeof(box));
    return box;
}

bool TestMapBit(const uint64_t* bits, uint32_t i)
{
    return (bits[i / 64] >> (i % 64)) & 1u;
}
void SetMapBit(uint64_t* bits, uint32_t i)
{
    bits[i / 64] |= uint64_t(1) << (i % 64);
}

Matrix44 MapIdentity()
{
    Matrix44 m = {};
    m.rows[0].x = m.rows[1].y = m.rows[2].z = m.rows[3].w = 1.0f;
    return m;
}

bool SetMapVector(RenderContext* context, uint32_t id, const Vector4& v)
{
    uint8_t* slot = context->constants.Reserve(id);
    if (slot == nullptr)
        return false;
    std::memcpy(slot, &v, sizeof(v));
    return true;
}
} // namespace

// The range-for in RenderScene binds a reference to this array. Before C++17 that needs a
// definition with storage, because a constexpr static member is not yet implicitly inline.
constexpr uint8_t UIRoadMapElement::kDrawOrder[4];

void UIRoadMapElement::Initialise(uint32_t id, uint32_t parameterWord, UIAllocationPoolRecord* pool)
{
    UIElement::Initialise(id, parameterWord, pool);
    routeEndCount = 0;
    routeSegments.count = segmentsType0.count = segmentsType1.count = segmentsType2.count = segmentsType4.count = 0;
    routeNodes.count = nodesType0.count = nodesType1.count = nodesType2.count = nodesType4.count = 0;
    roadMapId[0] = roadMapId[1] = 0;
    // The passes by type in RenderScene read entries 4, 2, 1 and 0. It reaches the others only
    // through a route end whose kind modulo 7 lands on them. Update replaces the whole table once
    // a map description arrives.
    colours[0] = colours[1] = colours[2] = colours[3] = colours[4] = 0;
    colours[5] = 0xFFB46464u; // (100, 100, 180, 255)
    colours[6] = 0xFFC8C8C8u; // (200, 200, 200, 255)
    baseColour = kWhite;
    camera = nullptr;
    windowMode = 2;
    opacity = 1.0f;
    technique = kPlainTechnique;
    maskTexture = mapTexture = nullptr;
    visible = 0;
    roadMap = nullptr;
    route = UIRoadMapRoute{};
    submitted = 0;
}

bool UIRoadMapElement::Matches(const UIElementDescription& description) const
{
    return description.GetKind() == kKind;
}

void UIRoadMapElement::Release(UIModule& module)
{
    maskTexture = mapTexture = nullptr;
    roadMap = nullptr;
    UIElement::Release(module);
}

void UIRoadMapElement::ComputeWindow(const RenderCamera& c, Vector4& min, Vector4& max)
{
    const Vector4 eye = c.cameraToWorld.rows[3];
    Vector4 corners[8];
    c.GetFrustumCorners(corners);
    // Starting from the eye keeps the ground below the camera inside the window even when the far
    // corners all lie off to one side, as for a level camera.
    min = max = {eye.x, 0.0f, eye.z, 0.0f};
    for (uint32_t k = 4; k < 8; ++k)
    {
        const Vector4& corner = corners[k];
        const float dx = corner.x - eye.x, dy = corner.y - eye.y, dz = corner.z - eye.z;
        Vector4 p = corner;
        if (std::fabs(dy) > kParallel)
        {
            // t is the share of the way from the eye to the far corner at which y reaches 0. From
            // 100 up, with a corner 1000 lower, t = -100 / -1000 = 0.1. It is negative when the
            // corner lies above an eye that is itself above the ground.
            const float t = -eye.y / dy;
            const Vector4 hit = {eye.x + t * dx, 0.0f, eye.z + t * dz, 1.0f};
            const float reach = std::sqrt((hit.x - eye.x) * (hit.x - eye.x) + eye.y * eye.y +
                                          (hit.z - eye.z) * (hit.z - eye.z));
            if (t >= 0.0f && reach <= c.farPlane)
                p = hit;
        }
        min.x = std::fmin(min.x, p.x);
        min.z = std::fmin(min.z, p.z);
        max.x = std::fmax(max.x, p.x);
        max.z = std::fmax(max.z, p.z);
    }
}

// Clamps the foot of the perpendicular to each piece of the road and keeps the closest, ignoring
// height. For a road from x = 0 to 10 and the point (4, 0, 3), t = 40 / 100 = 0.4 and the result
// is 1.4. A road with fewer than two points gives 0.
float UIRoadMapElement::ProjectOntoRoad(const RoadMapSegment& road, const Vector4& point)
{
    const Vector4* p = road.Points();
    if (p == nullptr || road.pointCount < 2)
        return 0.0f;
    float best = FLT_MAX, along = 0.0f;
    for (uint32_t k = 0; k + 1 < road.pointCount; ++k)
    {
        const float ax = p[k + 1].x - p[k].x, az = p[k + 1].z - p[k].z;
        const float length = ax * ax + az * az;
        // length is the squared length, so no square root is needed. Two equal points make it 0,
        // and t is then 0 instead of NaN.
        float t = length > 0.0f ? ((point.x - p[k].x) * ax + (point.z - p[k].z) * az) / length : 0.0f;
        t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
        const float x = p[k].x + t * ax - point.x, z = p[k].z + t * az - point.z;
        const float d = x * x + z * z;
        if (d < best)
        {
            best = d;
            // The strip's along value: the first point is sampled twice, so point k sits at k + 1.
            along = float(k + 1) + t;
        }
    }
    return along;
}

// A type without a list, such as 3, returns false and leaves both outputs untouched, so they mean
// something only after true.
bool UIRoadMapElement::SegmentsOf(uint32_t type, const uint16_t** entries, uint32_t* count) const
{
    switch (type)
    {
    case 0: *entries = segmentsType0.entries; *count = segmentsType0.count; return true;
    case 1: *entries = segmentsType1.entries; *count = segmentsType1.count; return true;
    case 2: *entries = segmentsType2.entries; *count = segmentsType2.count; return true;
    case 4: *entries = segmentsType4.entries; *count = segmentsType4.count; return true;
    default: return false;
    }
}

bool UIRoadMapElement::NodesOf(uint32_t type, const uint16_t** entries, uint32_t* count) const
{
    switch (type)
    {
    case 0: *entries = nodesType0.entries; *count = nodesType0.count; return true;
    case 1: *entries = nodesType1.entries; *count = nodesType1.count; return true;
    case 2: *entries = nodesType2.entries; *count = nodesType2.count; return true;
    case 4: *entries = nodesType4.entries; *count = nodesType4.count; return true;
    default: return false;
    }
}

// Sorts one road and the junctions at its ends into the lists. Both bit sets must last for a whole
// BuildLists pass: they stop a junction shared by several roads from being listed, and so drawn,
// once per road.
void UIRoadMapElement::Classify(const RoadMapData& data, const UIRoadMapMeshes& meshes, uint32_t s, bool onRoute,
                                uint64_t* nodesSeen, uint64_t* routeNodesSeen)
{
    const RoadMapSegment& road = data.segments.Get()[s];
    for (int16_t node : road.neighbours)
    {
        // Only nodes the meshes hold: the numbers come from the file.
        if (node < 0 || uint32_t(node) >= meshes.junctionCount || TestMapBit(nodesSeen, uint32_t(node)))
            continue;
        SetMapBit(nodesSeen, uint32_t(node));
        const UIRoadMapJunctionRange& range = meshes.junctionRanges[node];
        for (uint32_t k = range.first; k < uint32_t(range.first) + range.count && k < meshes.junctionPrimitiveCount; ++k)
            switch (meshes.junctionPrimitives[k].roadClass)
            {
            case 0: nodesType0.Add(k); break;
            case 1: nodesType1.Add(k); break;
            case 2: nodesType2.Add(k); break;
            case 4: nodesType4.Add(k); break;
            default: break;
            }
    }
    // The fills above are listed for route roads too, so a junction on the route still gets its
    // normal fill before the route is drawn.
    if (!onRoute)
    {
        switch (road.kind)
        {
        case 0: segmentsType0.Add(s); break;
        case 1: segmentsType1.Add(s); break;
        case 2: segmentsType2.Add(s); break;
        case 4: segmentsType4.Add(s); break;
        default: break;
        }
        return;
    }
    // An off-route road may already have marked the node in nodesSeen, hence the second bit set.
    // routeNodes holds node numbers, unlike the type lists, which hold fill indexes.
    for (int16_t node : road.neighbours)
        if (node >= 0 && uint32_t(node) < meshes.junctionCount && !TestMapBit(routeNodesSeen, uint32_t(node)))
        {
            SetMapBit(routeNodesSeen, uint32_t(node));
            routeNodes.Add(uint32_t(node));
        }
    const bool first = int32_t(s) == route.firstSegment, last = int32_t(s) == route.lastSegment;
    if (!first && !last)
    {
        routeSegments.Add(s);
        return;
    }
    if (routeEndCount >= 2)
        return;
    UIRoadMapRouteEnd end = {s, 0.0f, FLT_MAX};
    // With both points on one road, the smaller along value opens the range whichever way the
    // route runs: projections 1.8 and 1.2 give 1.2 to 1.8. The forward flags play no part.
    if (first && last)
    {
        const float a = ProjectOntoRoad(road, route.start), b = ProjectOntoRoad(road, route.end);
        end.start = a < b ? a : b;
        end.end = a < b ? b : a;
    }
    else if (first)
    {
        // Running forward leaves the range from the projection to the strip's end; running
        // backward leaves 0 up to the projection.
        const float a = ProjectOntoRoad(road, route.start);
        (route.startForward ? end.start : end.end) = a;
    }
    else
    {
        const float b = ProjectOntoRoad(road, route.end);
        (route.endForward ? end.end : end.start) = b;
    }
    routeEnds[routeEndCount++] = end;
}

// Works from the element's windowMode, camera, frustum and route, so those must be set first. The
// lists are emptied before the first return, which is why Update can pass empty road data simply
// to clear them.
void UIRoadMapElement::BuildLists(const RoadMapData& data, const UIRoadMapMeshes& meshes,
                                  const UIRoadMapDescription& map)
{
    routeEndCount = 0;
    routeSegments.count = segmentsType0.count = segmentsType1.count = segmentsType2.count = segmentsType4.count = 0;
    routeNodes.count = nodesType0.count = nodesType1.count = nodesType2.count = nodesType4.count = 0;
    const RoadMapSegment* roads = data.segments.Get();
    if (roads == nullptr || data.segmentCount <= 0)
        return;
    // Only segments the meshes hold and the route's bit set can mark.
    uint32_t count = uint32_t(data.segmentCount);
    if (count > meshes.roadMeshCount)
        count = meshes.roadMeshCount;
    if (count > kRouteBits)
        count = kRouteBits;
    // Classify checks nodes against the meshes' junction count, not against these arrays, so that
    // count must stay within kNodeBits.
    uint64_t nodesSeen[kNodeBits / 64] = {};
    uint64_t routeNodesSeen[kNodeBits / 64] = {};
    auto onRoute = [&](uint32_t i)
    { return map.segmentFlags != nullptr && i < map.segmentFlagCount && (map.segmentFlags[i] & 2u) != 0; };
    if (windowMode == 0 || camera == nullptr)
    {
        if (windowMode != 0)
            return;
        for (uint32_t i = 0; i < count; ++i)
            Classify(data, meshes, i, onRoute(i), nodesSeen, routeNodesSeen);
        return;
    }
    ComputeWindow(*camera, windowMin, windowMax);
    uint32_t first = 0;
    // Skips leading roads left of the window, as the next loop skips trailing roads right of it.
    // This only shortens the walk: the roads in between are still tested one by one, so they need
    // not be sorted.
    while (first < count && !(SegmentBox(roads[first]).maxX > windowMin.x))
        ++first;
    int32_t last = int32_t(count) - 1;
    while (last >= 0 && !(SegmentBox(roads[last]).minX < windowMax.x))
        --last;
    for (int32_t i = int32_t(first); i <= last; ++i)
    {
        const RoadRectangle box = SegmentBox(roads[i]);
        if (box.maxX < windowMin.x || box.minX > windowMax.x || box.maxZ < windowMin.z || box.minZ > windowMax.z)
            continue;
        // A box from 30 to 60 in x and -1 to 1 in z gives the centre (45, 0) and the radius
        // sqrt(225 + 1) = 15.03. The window is an axis-aligned rectangle, so a turned camera
        // leaves parts of it out of view; the sphere test drops roads there.
        const float hx = (box.maxX - box.minX) * 0.5f, hz = (box.maxZ - box.minZ) * 0.5f;
        const Vector4 sphere = {box.minX + hx, 0.0f, box.minZ + hz, std::sqrt(hx * hx + hz * hz)};
        if (!Frustum::TestSphere(frustum, sphere))
            continue;
        Classify(data, meshes, uint32_t(i), onRoute(uint32_t(i)), nodesSeen, routeNodesSeen);
    }
}

void UIRoadMapElement::Update(const UIElementDescription& description, UIModule& module, uint64_t gameTimeDelta)
{
    UIElement::Update(description, module, gameTimeDelta);
    visible = description.visibility > 1 ? 1 : 0;
    const UIRoadMapDescription* map = description.roadMap;
    if (map == nullptr)
    {
        camera = nullptr;
        roadMap = nullptr;
        BuildLists(RoadMapData{}, UIRoadMapMeshes{}, UIRoadMapDescription{});
        return;
    }
    // The rectangle: its corner and size, placed through the anchor's world matrix.
    position = {description.baseX, description.baseY, 0.0f, 0.0f};
    if (description.anchor != nullptr)
        description.anchor->GetParentMatrix(transform);
    else
        transform = MapIdentity();
    camera = map->camera;
    if (camera != nullptr)
        camera->GetFrustumPlanes(frustum);
    windowMode = map->windowMode;
    scale = {description.width * map->size.x, description.height * map->size.y, map->size.x, map->size.x};
    std::memcpy(colours, map->colours, sizeof(colours));
    baseColour = map->baseColour;
    opacity = map->opacity;
    roadMapId[0] = map->roadMapId[0];
    roadMapId[1] = map->roadMapId[1];
    roadMap = map->roadMap;
    route = map->route;
    maskTexture = map->maskTexture;
    mapTexture = map->mapTexture;
    technique = maskTexture != nullptr ? kMaskedTechnique : kPlainTechnique;
    const RoadMapData* data = roadMap != nullptr ? roadMap->GetRoadData() : nullptr;
    // Nothing is listed before the meshes are built. roadMap stays set all the same, which lets
    // RenderScene build them, and a later Update then fills the lists.
    if (roadMapId[0] == 0 || data == nullptr || !roadMap->IsBuilt())
    {
        BuildLists(RoadMapData{}, UIRoadMapMeshes{}, *map);
        return;
    }
    BuildLists(*data, *roadMap, *map);
}

void UIRoadMapElement::GetViewMatrix(Matrix44& out) const
{
    if (camera != nullptr)
        camera->GetViewProjectionMatrix(out);
    else
        out = MapIdentity();
}

void UIRoadMapElement::GetScreenRect(Vector4& size, Vector4& origin, const RenderCamera* frame) const
{
    size = {1.0f, 1.0f, 1.0f, 1.0f};
    origin = {0.0f, 0.0f, 0.0f, 0.0f};
    if (frame == nullptr || frame->verticalFieldOfView == 0.0f)
        return;
    Matrix44 vp;
    frame->GetViewProjectionMatrix(vp);
    // The corners have z = 0, so row 2 drops out of the products. A w of 0 becomes 1 to avoid
    // dividing by zero. The second value is flipped: y / w = 0.1 gives 0.45.
    auto project = [&](float x, float y) -> Vector4
    {
        const float cx = x * vp.rows[0].x + y * vp.rows[1].x + vp.rows[3].x;
        const float cy = x * vp.rows[0].y + y * vp.rows[1].y + vp.rows[3].y;
        const float cw = x * vp.rows[0].w + y * vp.rows[1].w + vp.rows[3].w;
        const float w = cw != 0.0f ? cw : 1.0f;
        return {cx / w * 0.5f, (1.0f - cy / w) * 0.5f, 0.0f, 0.0f};
    };
    // The rectangle's corners through the anchor's world matrix (the element's transform).
    auto world = [&](float x, float y) -> Vector4
    {
        return {x * transform.rows[0].x + y * transform.rows[1].x + transform.rows[3].x,
                x * transform.rows[0].y + y * transform.rows[1].y + transform.rows[3].y, 0.0f, 1.0f};
    };
    const Vector4 a = world(position.x, position.y);
    const Vector4 b = world(position.x + scale.x, position.y + scale.y);
    const Vector4 first = project(a.x, a.y), second = project(b.x, b.y);
    // Only the origin is clamped, and the size is measured from the clamped value, so the part cut
    // off is not counted: -0.125 to 0.125 gives origin 0 and width 0.125.
    origin = {first.x > 0.0f ? first.x : 0.0f, first.y > 0.0f ? first.y : 0.0f, 0.0f, 0.0f};
    size = {second.x - origin.x, second.y - origin.y, 1.0f, 1.0f};
}

Matrix44 UIRoadMapElement::ViewInRect(const Matrix44& vp, const Matrix44& screen) const
{
    // The rectangle's corners through the anchor's world matrix, then onto the screen.
    auto corner = [&](float x, float y) -> Vector4
    {
        const float wx = x * transform.rows[0].x + y * transform.rows[1].x + transform.rows[3].x;
        const float wy = x * transform.rows[0].y + y * transform.rows[1].y + transform.rows[3].y;
        const float cx = wx * screen.rows[0].x + wy * screen.rows[1].x + screen.rows[3].x;
        const float cy = wx * screen.rows[0].y + wy * screen.rows[1].y + screen.rows[3].y;
        const float cw = wx * screen.rows[0].w + wy * screen.rows[1].w + screen.rows[3].w;
        const float w = cw != 0.0f ? cw : 1.0f;
        return {cx / w, cy / w, 0.0f, 1.0f};
    };
    const Vector4 a = corner(position.x, position.y);
    const Vector4 b = corner(position.x + scale.x, position.y + scale.y);
    // A rectangle from -0.9375 to -0.375 in x gives sx = 0.28125 and ox = -0.65625. fabs keeps the
    // view from being mirrored when the second corner is the lower or the left one.
    const float sx = std::fabs(b.x - a.x) * 0.5f, sy = std::fabs(b.y - a.y) * 0.5f;
    const float ox = (a.x + b.x) * 0.5f, oy = (a.y + b.y) * 0.5f;
    Matrix44 out = vp;
    // Adding w times the offset before the perspective division moves the result equally at any
    // depth: (x * sx + w * ox) / w = x / w * sx + ox. z and w are left alone, so depth does not
    // change.
    for (Vector4& row : out.rows)
    {
        row.x = row.x * sx + row.w * ox;
        row.y = row.y * sy + row.w * oy;
    }
    return out;
}

void UIRoadMapElement::RenderScene(UIRenderContext& context, const UISceneMaterials& materials, uint32_t stage)
{
    submitted = 0;
    const Material* generic =
        materials.generic.IsNull() ? nullptr : reinterpret_cast<const Material*>(materials.generic.GetData());
    if (visible == 0 || generic == nullptr || camera == nullptr || camera->verticalFieldOfView == 0.0f ||
        !context.IsBound() || roadMap == nullptr)
        return;
    RenderContext* rc = context.context;
    if (maskTexture != nullptr)
    {
        SetMapVector(rc, 90, {1.0f, 0.0f, 0.0f, 0.0f});
        SetMapVector(rc, 91, {-1.0f, 1.0f, 1.0f, -1.0f});
        SetMapVector(rc, 92, {0.0f, 0.0f, 1.0f, 1.0f});
        SetMapVector(rc, 93, {0.5f, -0.5f, 0.0f, 0.0f});
        rc->samplers.SetBinding(4, nullptr, maskTexture);
        for (uint32_t id = 94; id <= 96; ++id)
            SetMapVector(rc, id, {0.0f, 0.0f, 0.0f, 0.0f});
        rc->samplers.SetBinding(5, nullptr, nullptr);
    }
    Matrix44 vp;
    camera->GetViewProjectionMatrix(vp);
    rc->constants.SetMatrix(0, UIRoadMapMeshes::GroundMatrix());
    rc->constants.SetMatrix(10, ViewInRect(vp, context.screenMatrix));
    rc->samplers.SetBinding(3, nullptr, mapTexture);
    // A build leaves the lists as they are. If the last Update found no meshes they are empty, and
    // this frame draws no roads.
    if (!roadMap->IsBuilt() && context.view->Builder() != nullptr)
        roadMap->BuildMeshes(materials.generic, *context.view->Builder());
    if (roadMap->IsBuilt())
    {
        // Writes the generic material into the shared primitive itself, replacing the one it was
        // built with. Null primitives and those past the cap are skipped, and only accepted ones
        // are counted.
        auto submit = [&](RenderPrimitive* p)
        {
            if (p == nullptr || submitted >= kMaxPrimitives)
                return;
            p->material = const_cast<Material*>(generic);
            if (context.view->SubmitPrimitiveWithContext(rc, p, stage, technique))
                ++submitted;
        };
        Vector4 colour;
        DovUI::UnpackColour(baseColour, colour);
        SetMapVector(rc, 87, colour);
        // Vector 99 is a range of along values, and 0 to -1 contains none. Vectors 88 and 99 are
        // rewritten between groups of submits, so each write must come before the submits it is
        // meant for.
        SetMapVector(rc, 99, {0.0f, -1.0f, 0.0f, 0.0f});
        for (uint8_t type : kDrawOrder)
        {
            DovUI::UnpackElementColour(colours[type], opacity, colour);
            SetMapVector(rc, 88, colour);
            const uint16_t* entries = nullptr;
            uint32_t count = 0;
            if (SegmentsOf(type, &entries, &count))
                for (uint32_t i = 0; i < count; ++i)
                    if (entries[i] < roadMap->roadMeshCount)
                        submit(roadMap->roadMeshes[entries[i]]);
            if (NodesOf(type, &entries, &count))
                for (uint32_t i = 0; i < count; ++i)
                    if (entries[i] < roadMap->junctionPrimitiveCount)
                        submit(roadMap->junctionPrimitives[entries[i]].primitive);
        }
        // The route on top: whole segments, then the parts of its two end segments.
        SetMapVector(rc, 99, {0.0f, FLT_MAX, 0.0f, 0.0f});
        for (uint32_t i = 0; i < routeSegments.count; ++i)
            if (routeSegments.entries[i] < roadMap->roadMeshCount)
                submit(roadMap->roadMeshes[routeSegments.entries[i]]);
        const RoadMapData* data = roadMap->GetRoadData();
        // Whole route roads and route ends sit in separate lists, but a junction can join either
        // sort, so both are marked in one bit set for the lookup below.
        uint64_t marked[kRouteBits / 64] = {};
        for (uint32_t i = 0; i < routeSegments.count; ++i)
            if (routeSegments.entries[i] < kRouteBits)
                SetMapBit(marked, routeSegments.entries[i]);
        for (uint32_t i = 0; i < routeEndCount; ++i)
            if (routeEnds[i].segment < kRouteBits)
                SetMapBit(marked, routeEnds[i].segment);
        // Where exactly two route roads meet at a route node, the piece between them.
        for (uint32_t i = 0; i < routeNodes.count && data != nullptr && data->lists.Get() != nullptr; ++i)
        {
            const uint32_t node = routeNodes.entries[i];
            if (node >= uint32_t(data->listCount > 0 ? data->listCount : 0))
                continue;
            const RoadMapList& list = data->lists.Get()[node];
            const uint32_t* indexes = list.segments.Get();
            uint32_t meeting[2];
            uint32_t met = 0;
            // Collects marked roads from the node's own list and stops at the second. With fewer
            // than two there is nothing to connect.
            for (int32_t k = 0; indexes != nullptr && k < list.segmentCount && met < 2; ++k)
                if (indexes[k] < kRouteBits && indexes[k] < uint32_t(data->segmentCount) &&
                    TestMapBit(marked, indexes[k]))
                    meeting[met++] = indexes[k];
            if (met == 2 && context.view->Builder() != nullptr)
                submit(roadMap->BuildConnector(int32_t(node), meeting[0], meeting[1], generic,
                                               *context.view->Builder()));
        }
        for (uint32_t i = 0; i < routeEndCount && data != nullptr; ++i)
        {
            const UIRoadMapRouteEnd& e = routeEnds[i];
            if (e.segment >= roadMap->roadMeshCount)
                continue;
            SetMapVector(rc, 99, {e.start, e.end, 0.0f, 0.0f});
            // The kind comes from the road data, and the modulo keeps it inside the seven-entry
            // table: kind 7 takes entry 0.
            DovUI::UnpackElementColour(colours[data->segments.Get()[e.segment].kind % 7], opacity, colour);
            SetMapVector(rc, 88, colour);
            submit(roadMap->roadMeshes[e.segment]);
        }
    }
    if (maskTexture != nullptr)
    {
        // Without this, later draws through the same render context would still find the mask
        // bound and vector 90 switched on.
        SetMapVector(rc, 90, {0.0f, 0.0f, 0.0f, 0.0f});
        rc->samplers.SetBinding(4, nullptr, nullptr);
    }
}
