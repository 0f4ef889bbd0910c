/*
 * Draws a map as a stack of layers: a backing overlay, the road map image, a pool of icons and a
 * top overlay, all children of one element that acts as their transform provider. Each frame
 * CommonUpdate updates the layers, settles the camera (copied from the context, or handled by
 * SetUpCamera), then matches the placed icons to the road map's list and copies the road segments
 * into the map item. The eye and target left by the camera step feed ClampToView, which holds
 * icons at the rim, so that step has to come before UpdateIcons. Bound values and pool items hold
 * addresses inside the element, so any move must be followed by Relocate or Repoint.
 */
#include "ui/layouts/map_elements.h"

#include <cmath>
#include <cstring>
#include <new>

#include "core/memory/memory_heap.h"
#include "core/text/crc.h"
#include "resource/binding/binding_tree.h"
#include "ui/layouts/layout_placement.h"

namespace UILayouts
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
constexpr float kPi = 3.14159265358979f;
constexpr float kParallel = 1.1920929e-7f;

float Dot3(const Vector4& a, const Vector4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float MapLength(const Vector4& a) { return std::sqrt(Dot3(a, a)); }
// The vector helpers work on x, y and z and return w as 0. A caller that needs another w puts it
// back itself, as ClampToView does with p.w and UpdateIcons does with 1 before projecting.
Vector4 Sub(const Vector4& a, const Vector4& b) { return Vector4{a.x - b.x, a.y - b.y, a.z - b.z, 0.0f}; }
Vector4 Add(const Vector4& a, const Vector4& b) { return Vector4{a.x + b.x, a.y + b.y, a.z + b.z, 0.0f}; }
Vector4 Scale(const Vector4& a, float s) { return Vector4{a.x * s, a.y * s, a.z * s, 0.0f}; }
// A zero vector comes back as zero instead of being divided by its length. GetCentre relies on
// this: without a direction the look-ahead adds nothing.
Vector4 Normalise(const Vector4& a)
{
    const float l = MapLength(a);
    return l > 0.0f ? Scale(a, 1.0f / l) : Vector4{0, 0, 0, 0};
}

// Multiplies a row vector by the matrix, so translation sits in rows[3] and counts only as far as
// p.w does. The indexing from &x needs x, y, z and w to lie next to each other as floats.
Vector4 Transform(const Vector4& p, const Matrix44& m)
{
    Vector4 out;
    float* o = &out.x;
    for (int c = 0; c < 4; ++c)
        o[c] = p.x * (&m.rows[0].x)[c] + p.y * (&m.rows[1].x)[c] + p.z * (&m.rows[2].x)[c] + p.w * (&m.rows[3].x)[c];
    return out;
}

// A null text becomes an empty path, which InPlaceBound::Set later takes as "no binding".
void CopyPath(FixedString& out, const char* text)
{
    out.Truncate(0);
    out.Append(text != nullptr ? text : "");
}

// Compared with an icon's typeHash when it is first placed; matching icons are numbered ahead of
// the others in ApplyDrawOrder.
const uint32_t kOffroadArea = StringCrc32("OffroadArea");
} // namespace

// Stores the constant and, when there is both a path text and a context, binds the value to that
// path as well. With an empty text or no context only the constant changes, and a binding made
// earlier stays in force.
template <class T>
void InPlaceBound<T>::Set(T v, const char* text, const DovBinding::BindingManager* context,
                          DovBinding::BindingTree* tree)
{
    value = v;
    if (text == nullptr || *text == 0 || context == nullptr)
        return;
    // The old path must leave the tree before it is overwritten, because RemoveBinding is given
    // the path itself. The added mark keeps removals paired with additions.
    if (added != 0 && tree != nullptr)
        tree->RemoveBinding(path);
    path = DovBinding::BindingPath();
    path.Parse(text, context);
    added = 0;
    if (tree != nullptr)
    {
        tree->AddBinding(path);
        added = 1;
    }
    // The cached reader starts afresh so that nothing read through the old path survives. It keeps
    // the address of this object's own path member, which is why a moved object needs Repoint.
    bound = DovUIAnimation::CachedBoundValue();
    bound.SetPath(&path);
}

// Reads into a copy and stores it only when the read succeeds, so a binding that cannot be read
// leaves the last good value, or the constant, in place.
template <class T> void InPlaceBound<T>::Evaluate(const DovBinding::BindingManager* context)
{
    T v = value;
    if (bound.path != nullptr && bound.Read(context, v))
        value = v;
}

// After the object has been copied to a new address, the reader still refers to the path at the
// old one. This aims it at the path that moved along; an unbound value has nothing to correct.
template <class T> void InPlaceBound<T>::Repoint()
{
    if (bound.path == nullptr)
        return;
    bound.path = nullptr;
    bound.SetPath(&path);
}

// Takes the path out of the tree if it was added and drops the reader. The plain value stays, and
// a second call does nothing to the tree because added is already 0.
template <class T> void InPlaceBound<T>::Release(DovBinding::BindingTree* tree)
{
    if (added != 0 && tree != nullptr)
        tree->RemoveBinding(path);
    added = 0;
    bound = DovUIAnimation::CachedBoundValue();
}

// The member templates are defined only in this source file, so a further value type needs its own
// instantiation line here to link.
template struct InPlaceBound<float>;
template struct InPlaceBound<uint32_t>;
template struct InPlaceBound<Vector4>;

uint32_t MapItem::Init(ElementPool& pool, uint32_t viewIndex)
{
    const uint32_t r = RenderItem::Init(pool, viewIndex);
    std::memset(viewBytes, 0, sizeof viewBytes);
    viewVectors[0] = viewVectors[1] = Vector4{0, 0, 0, 0};
    viewWords[0] = viewWords[1] = 0;
    for (RoadSegmentEntry& e : segments)
        e = RoadSegmentEntry{RoadSegmentEntry::kNoValue, 0};
    spare = 0;
    viewSize = Vector4{0, 0, 0, 0};
    scaleValue = 0.0f;
    std::memset(colours, 0, sizeof colours);
    edgeShape = 2;
    edgeClamping = 2;
    resource2 = DovResource::THandle();
    mapColour.Reset(0);
    return r;
}

void MapItem::Release(ElementPool& pool, DovBinding::BindingTree* tree, const DovBinding::BindingManager* context)
{
    mapColour.Release(tree);
    RenderItem::Release(pool, tree, context);
}

void MapElementBase::Init(ElementPool& pool, uint32_t viewIndex)
{
    AssignId();
    itemPool = &pool;
    view = viewIndex;
    overlayA.Init(pool, viewIndex);
    // The map image takes view 1 whatever view the element was given. Icons on the ground inherit
    // it through mapItem.view, while icons held at the edge are switched to view 0.
    mapItem.Init(pool, 1);
    overlayB.Init(pool, viewIndex);
    iconCount = definitionCount = 0;
    camera = RenderCamera{};
    camera.InitializeDefault();
    eye = target = position = mapSize = Vector4{0, 0, 0, 0};
    centre.Reset(Vector4{0, 0, 0, 0});
    lookAhead.Reset(0.0f);
    tilt.Reset(0.0f);
    height.Reset(250.0f);
    fieldOfView.Reset(1.42f);
    headingUp = 0;
    edgeShape = kEdgeUnset;
    squareEdgeFraction = 0.0f;
    ownedCount = 0;
    heap = pool.bindingHeap;
    cameraFromContext = 0;
    keptWord = 0.0f;
    // Has to follow mapItem.Init, which writes its own edgeClamping; the derived class's default
    // would otherwise be overwritten.
    SetDefaultEdgeClamping();
}

// Returns the pool entries of the layers and icons, the bindings, and the heap blocks made by
// AddIconAnimationSet. The heap pointer is cleared last because the block loop still needs it.
void MapElementBase::Release(ElementPool& pool, DovBinding::BindingTree* tree,
                             const DovBinding::BindingManager* context)
{
    overlayA.Release(pool, tree, context);
    mapItem.Release(pool, tree, context);
    overlayB.Release(pool, tree, context);
    for (uint32_t i = 0; i < iconCount; ++i)
    {
        icons[i].item.Release(pool, tree, context);
        icons[i].rotation.Release(tree);
        icons[i].width.Release(tree);
        icons[i].height.Release(tree);
    }
    iconCount = 0;
    for (InPlaceBound<float>* b : {&lookAhead, &tilt, &height, &fieldOfView})
        b->Release(tree);
    centre.Release(tree);
    for (uint32_t i = 0; i < ownedCount; ++i)
    {
        if (owned[i] != nullptr && heap != nullptr && heap->heap != nullptr)
        {
            heap->heap->Free(owned[i]);
            // The count stops at zero so that the unsigned number cannot wrap round.
            if (heap->liveBlocks > 0)
                --heap->liveBlocks;
        }
        owned[i] = nullptr;
    }
    ownedCount = 0;
    heap = nullptr;
}

// Called once the element lies at a new address. Each item registers its new place with the pool,
// each bound value is aimed at its own path again, and the children's provider pointers are set to
// the new this.
void MapElementBase::Relocate(ElementPool& pool)
{
    itemPool = &pool;
    overlayA.Relocate(pool);
    mapItem.Relocate(pool);
    overlayB.Relocate(pool);
    mapItem.mapColour.Repoint();
    for (uint32_t i = 0; i < iconCount; ++i)
    {
        icons[i].item.Relocate(pool);
        icons[i].rotation.Repoint();
        icons[i].width.Repoint();
        icons[i].height.Repoint();
        icons[i].item.provider = this;
    }
    centre.Repoint();
    for (InPlaceBound<float>* b : {&lookAhead, &tilt, &height, &fieldOfView})
        b->Repoint();
    // Passing the stored parent leaves it unchanged; the call is made for its other effect,
    // pointing the three layers and the icons at this element.
    SetTransformProvider(parent);
}

void MapElementBase::SetLayout(float x, float y, const char*, const char*, uint32_t anchor, float width,
                               float h, const char*, const char*, const DovBinding::BindingManager*,
                               DovBinding::BindingTree*)
{
    position = Vector4{x, y, x, x};
    // The plain sizes go in before FitLayers runs, because FitLayers multiplies an overlay's size
    // by its scale and writes the product back into size.
    for (RenderItem* item : {static_cast<RenderItem*>(&overlayA), static_cast<RenderItem*>(&mapItem),
                             static_cast<RenderItem*>(&overlayB)})
    {
        item->x.value = x;
        item->y.value = y;
        item->anchor = anchor;
        item->size = Vector4{width, h, width, width};
    }
    mapSize = Vector4{width, h, width, width};
    mapItem.viewSize = mapSize;
    FitLayers();
}

// Centres the three layers on one another inside the largest width and height among them. With the
// element at x 10, an overlay 200 wide and a map 160 wide, the overlay stays at 10 and the map
// moves to 10 + (200 - 160) / 2 = 30.
void MapElementBase::FitLayers()
{
    const Vector4 a{overlayA.size.x * overlayA.scaleX.value, overlayA.size.y * overlayA.scaleY.value, 0, 0};
    const Vector4 b{overlayB.size.x * overlayB.scaleX.value, overlayB.size.y * overlayB.scaleY.value, 0, 0};
    const Vector4 m{mapSize.x, mapSize.y, 0, 0};
    const float largestX = std::fmax(a.x, std::fmax(m.x, b.x));
    const float largestY = std::fmax(a.y, std::fmax(m.y, b.y));
    auto place = [&](RenderItem& item, const Vector4& extent) {
        item.x.value = position.x + (largestX - extent.x) * 0.5f;
        item.y.value = position.y + (largestY - extent.y) * 0.5f;
        item.size = Vector4{extent.x, extent.y, extent.x, extent.x};
        item.anchor = 4;
    };
    place(overlayA, a);
    place(mapItem, m);
    place(overlayB, b);
}

KoMathVPU::Vector4 MapElementBase::GetScaledSize()
{
    const float w = mapItem.size.x * mapItem.scaleX.value;
    return Vector4{w, mapItem.size.y * mapItem.scaleY.value, w, w};
}

void MapElementBase::SetColour(const Vector4& colour)
{
    overlayA.colour = mapItem.colour = overlayB.colour = colour;
    for (uint32_t i = 0; i < iconCount; ++i)
        icons[i].item.colour = colour;
}

// The hidden flag on overlayA also stands for the whole element: UpdateIcons reads it each frame
// and hides the icons with it, whatever their own visibility says.
void MapElementBase::SetHidden(bool hidden)
{
    overlayA.SetHidden(hidden);
    mapItem.SetHidden(hidden);
    overlayB.SetHidden(hidden);
    for (uint32_t i = 0; i < iconCount; ++i)
        icons[i].item.SetHidden(hidden);
}

// The layers never point at the outer provider directly. They ask this element, which joins its
// own offset to the parent's transform.
void MapElementBase::SetTransformProvider(TransformProvider* provider)
{
    parent = provider;
    overlayA.provider = mapItem.provider = overlayB.provider = this;
    for (uint32_t i = 0; i < iconCount; ++i)
        icons[i].item.provider = this;
}

void MapElementBase::AttachAnimationSet(const AnimationSet& set, const DovBinding::BindingManager* context)
{
    // An element's own set reaches the overlays too; state sets only the map.
    if (set.ownSet != 0)
    {
        overlayA.players.AttachSet(set, context);
        overlayB.players.AttachSet(set, context);
    }
    mapItem.players.AttachSet(set, context);
}

// Numbers the layers from drawKey upwards: overlayA, the map, the icons, then overlayB at a fixed
// offset. Icons are numbered in two passes, off-road areas first. If only the second of three
// icons is off-road, it gets next, the first gets next + 1 and the third next + 2. Icons held at
// the edge are lifted by a further fixed offset.
void MapElementBase::ApplyDrawOrder()
{
    overlayA.drawOrder = drawKey;
    mapItem.drawOrder = drawKey + 1;
    uint32_t next = drawKey + kFirstIconDrawOffset;
    for (int pass = 0; pass < 2; ++pass)
        for (uint32_t i = 0; i < iconCount; ++i)
            if ((icons[i].offRoad != 0) == (pass == 0))
            {
                icons[i].item.drawOrder = next + (icons[i].atEdge != 0 ? kEdgeDrawOffset : 0);
                ++next;
            }
    overlayB.drawOrder = drawKey + kOverlayBDrawOffset;
}

// Climbs through the parents and stops below the ancestor, whose own transform is left out. Row
// vectors put the child's matrix on the left: a map at (10, 20) in a parent offset by (100, 50)
// comes out at (110, 70).
void MapElementBase::GetTransformRelativeTo(Matrix44& out, uint32_t ancestorId)
{
    const Matrix44 own = Translation(mapItem.x.value, mapItem.y.value, 0.0f);
    if (parent == nullptr || parent->id == ancestorId)
    {
        out = own;
        return;
    }
    Matrix44 up;
    parent->GetTransformRelativeTo(up, ancestorId);
    out = Multiply(own, up);
}

void MapElementBase::GetWorldTransform(Matrix44& out)
{
    const Matrix44 own = Translation(mapItem.x.value, mapItem.y.value, 0.0f);
    if (parent == nullptr)
    {
        out = own;
        return;
    }
    Matrix44 world;
    parent->GetWorldTransform(world);
    out = Multiply(own, world);
}

// Only the exact text "SQUARE" selects the square edge; any other name, and null, gives the round
// one. The map item keeps a copy that must stay equal to the element's.
void MapElementBase::SetEdgeShape(const char* name)
{
    edgeShape = name != nullptr && std::strcmp(name, "SQUARE") == 0 ? kEdgeSquare : kEdgeRound;
    mapItem.edgeShape = edgeShape;
}

void MapElementBase::SetSquareEdgeFraction(float fraction)
{
    // Keeps the fraction within 0 to 0.5. The negated test also turns a NaN into 0, since a NaN
    // fails every comparison.
    squareEdgeFraction = !(fraction >= 0.0f) ? 0.0f : (fraction > 0.5f ? 0.5f : fraction);
}

void MapElementBase::SetMapColour(uint32_t colour, const char* path, const LayoutServices* services)
{
    mapItem.mapColour.Set(colour, path, Context(services), Tree(services));
}

// Fills the next free definition and returns null when the table is full. Paths are kept as text
// here and bound only when SetUpIcon applies the definition to an icon, so one definition can
// serve many icons.
MapIconDefinition* MapElementBase::AddIconDefinition(const Vector4& size, const DovResource::THandle& resource,
                                                     const char* name, const char* rotationPath,
                                                     const char* widthPath, const char* heightPath,
                                                     float rotationOffset, const AnimationSet& set, bool flag1,
                                                     bool flag2, uint32_t colour, float opacity)
{
    if (definitionCount >= kMostDefinitions)
        return nullptr;
    MapIconDefinition& d = definitions[definitionCount++];
    d.size = size;
    d.resource = resource;
    d.key = StringCrc32(name);
    d.rotationOffset = rotationOffset;
    CopyPath(d.rotationPath, rotationPath);
    CopyPath(d.widthPath, widthPath);
    CopyPath(d.heightPath, heightPath);
    d.set = set;
    for (AnimationSet*& f : d.further)
        f = nullptr;
    d.furtherCount = 0;
    d.flag1 = flag1 ? 1 : 0;
    d.flag2 = flag2 ? 1 : 0;
    d.colour = colour;
    d.opacity = opacity;
    return &d;
}

bool MapElementBase::AddIconAnimationSet(const AnimationSet& set, uint32_t index)
{
    if (index >= definitionCount || index >= kMostDefinitions)
        return false;
    MapIconDefinition& d = definitions[index];
    // Room in both lists is checked before allocating, so a block never exists without a slot in
    // owned to free it from.
    if (d.furtherCount < 0 || uint32_t(d.furtherCount) >= MapIconDefinition::kMostFurtherSets ||
        ownedCount >= kMostOwned || heap == nullptr || heap->heap == nullptr)
        return false;
    void* block = heap->heap->Allocate(uint32_t(sizeof(AnimationSet)), 16);
    if (block == nullptr)
        return false;
    ++heap->liveBlocks;
    owned[ownedCount++] = block;
    // The definition only borrows this copy. Ownership lies with the owned list, which Release
    // hands back to the heap.
    AnimationSet* copy = new (block) AnimationSet(set);
    d.further[d.furtherCount++] = copy;
    return true;
}

// Definitions are searched in the order they were added, so with two of the same key the first
// wins.
const MapIconDefinition* MapElementBase::FindDefinition(uint32_t key) const
{
    for (uint32_t i = 0; i < definitionCount; ++i)
        if (definitions[i].key == key)
            return &definitions[i];
    return nullptr;
}

// May be null. UpdateIcons then counts no icons and drops those it had, while the map item keeps
// the road data copied last.
const UIRoadMapData* MapElementBase::RoadMap(const LayoutServices& frame) const { return frame.roadMap; }

// Treats the view as a cone around the line from eye to target. A point inside comes back
// unchanged; one outside is moved to the cone's rim at the target's distance, in the direction it
// strayed. With the eye 100 above the target and a half-angle of 45 degrees, a ground point 150 to
// the side lies beyond the radius of 100 and comes back 100 from the target.
Vector4 MapElementBase::ClampToView(const Vector4& p, bool& outside) const
{
    const Vector4 a = Normalise(Sub(target, eye));
    // s is the point's depth along the view axis and q the foot of its perpendicular there. Behind
    // the eye s is negative, so the radius t * s is negative too and the point counts as outside.
    const float s = Dot3(Sub(p, eye), a);
    const Vector4 q = Add(eye, Scale(a, s));
    const float f = camera.fieldOfView;
    // A square edge uses a set share of the field of view; a fraction of 0.5 gives the same angle
    // as the round edge.
    const float r = edgeShape != kEdgeSquare ? f * 0.5f : f * squareEdgeFraction;
    const float t = std::tan(r);
    const Vector4 off = Sub(p, q);
    if (!(MapLength(off) > t * s))
    {
        outside = false;
        return p;
    }
    outside = true;
    const Vector4 toward = Normalise(off);
    // The edge ray leaves the eye at the half-angle; parallel to the plane it never meets it.
    if (!(std::fabs(std::cos(r)) > kParallel))
        return Vector4{0, 0, 0, 0};
    const Vector4 out = Add(target, Scale(toward, MapLength(Sub(target, eye)) * t));
    return Vector4{out.x, out.y, out.z, p.w};
}

void MapElementBase::SetUpCamera(const LayoutServices& frame)
{
    if (edgeShape != kEdgeSquare)
        return;
    tilt.Evaluate(frame.bindings);
    lookAhead.Evaluate(frame.bindings);
    height.Evaluate(frame.bindings);
    fieldOfView.Evaluate(frame.bindings);
    centre.Evaluate(frame.bindings);

    // A map without height keeps the previous aspect instead of dividing by zero.
    camera.aspect = mapSize.y != 0.0f ? mapSize.x / mapSize.y : camera.aspect;
    camera.SetPerspective();
    camera.SetFieldOfView(fieldOfView.value * kPi / 180.0f);

    float headingDegrees = 0.0f;
    // A localRaceCar of -1 means there is no car to read; the heading then stays 0 and the
    // direction is +z.
    if (frame.cars != nullptr && frame.cars->localRaceCar != -1)
        headingDegrees = frame.cars->headingDegrees;
    const float h = headingDegrees * kPi / 180.0f;
    const Vector4 d{-std::sin(h), 0.0f, std::cos(h), 0.0f};
    Vector4 t;
    // A centre that cannot be found leaves the camera looking at the previous target.
    if (!GetCentre(t, frame, d))
        t = target;
    const Vector4 up = headingUp != 0 ? d : Vector4{0, 0, -1, 0};
    const float tiltRadians = tilt.value * kPi / 180.0f;
    // Swings the eye back from straight above the target without changing its distance. With a
    // height of 250, a tilt of 0 puts it 250 above; a tilt of 60 degrees puts it 125 above and
    // about 216.5 back against the up direction.
    const Vector4 e = Sub(Add(t, Vector4{0, height.value * std::cos(tiltRadians), 0, 0}),
                          Scale(up, height.value * std::sin(tiltRadians)));
    Matrix44 world = TransformProvider::Identity();
    world.rows[3] = Vector4{e.x, e.y, e.z, 1.0f};
    camera.SetWorldMatrix(world);
    camera.LookAt(e, up, t);
    // LookAt's side row is up x forward, which seen from above is the ground's left as the main
    // camera shows it (the main camera's world matrix mirrors its side row into the view). The map
    // takes its view through the same mirror, so that a road bends on the map the way it bends on
    // the screen.
    camera.SetWorldMatrix(camera.cameraToWorld);
    // Kept for ClampToView, which measures icons against this eye and target later in the same
    // frame.
    eye = Vector4{e.x, e.y, e.z, 0.0f};
    target = Vector4{t.x, t.y, t.z, 0.0f};
    camera.nearPlane = 0.1f;
    camera.farPlane = GetRange();
}

void MapElementBase::CommonUpdate(const LayoutServices& frame)
{
    overlayA.Update(frame);
    mapItem.Update(frame);
    overlayB.Update(frame);
    if (cameraFromContext != 0)
    {
        eye = camera.cameraToWorld.rows[3];
        eye.w = 0.0f;
        // One unit ahead is enough when only the view direction is known. ClampToView's rim point
        // moves along a single ray from the eye as this distance changes, so it projects to the
        // same place on the map.
        target = Add(eye, camera.cameraToWorld.rows[2]);
    }
    else
        SetUpCamera(frame);
    UpdateIcons(frame);
    if (const UIRoadMapData* road = RoadMap(frame))
    {
        std::memcpy(mapItem.viewBytes, road->view.bytes, sizeof mapItem.viewBytes);
        mapItem.viewVectors[0] = road->view.vectors[0];
        mapItem.viewVectors[1] = road->view.vectors[1];
        mapItem.viewWords[0] = road->view.words[0];
        mapItem.viewWords[1] = road->view.words[1];
        std::memcpy(mapItem.segments, road->segments, sizeof mapItem.segments);
    }
}

// Gives an icon the look of a definition, both when it is new and when it crosses the map's edge.
// Anything the item held in the pool is released first, and its draw order is carried across the
// new Init.
void MapElementBase::SetUpIcon(PlacedMapIcon& icon, const MapIconDefinition& definition, int32_t variant,
                               uint32_t viewIndex, const LayoutServices& frame)
{
    ImageItem& item = icon.item;
    const uint32_t drawOrder = item.drawOrder;
    if (item.tableIndex != kNoElement && itemPool != nullptr)
        item.Release(*itemPool, frame.tree, frame.bindings);
    if (itemPool != nullptr)
        item.Init(*itemPool, viewIndex);
    item.drawOrder = drawOrder;
    item.size = definition.size;
    item.resource = definition.resource;
    item.flags &= ~(RenderItem::kFlagFirstExtra | RenderItem::kFlagSecondExtra);
    auto attach = [&](const AnimationSet& set) {
        if (variant == -1)
        {
            item.players.AttachSet(set, frame.bindings);
            return;
        }
        // The name is changed in a copy so that the definition keeps its '@' for other icons. The
        // first '@' becomes one digit counted from 1: variant 0 turns "car_@" into "car_1". Only
        // variants 0 to 8 give a digit.
        AnimationSet copy = set;
        char* name = copy.name.GetText();
        if (char* at = std::strchr(name, '@'))
            *at = char('1' + variant);
        item.players.AttachSet(copy, frame.bindings);
    };
    attach(definition.set);
    for (int32_t i = 0; i < definition.furtherCount && i < int32_t(MapIconDefinition::kMostFurtherSets); ++i)
        if (definition.further[i] != nullptr)
            attach(*definition.further[i]);
    if (definition.flag1 != 0)
        item.flags |= RenderItem::kFlagFirstExtra;
    if (definition.flag2 != 0)
        item.flags |= RenderItem::kFlagSecondExtra;
    item.colourWord.value = definition.colour;
    item.opacity.value = definition.opacity;
    // Set leaves an existing binding alone when the new path is empty, so the old ones have to be
    // released here. Otherwise an icon could go on following the paths of its previous definition.
    icon.rotation.Release(frame.tree);
    icon.width.Release(frame.tree);
    icon.height.Release(frame.tree);
    icon.rotation.Reset(definition.rotationOffset);
    icon.width.Reset(definition.size.x);
    icon.height.Reset(definition.size.y);
    icon.rotation.Set(definition.rotationOffset, definition.rotationPath.GetText(), frame.bindings, frame.tree);
    icon.width.Set(definition.size.x, definition.widthPath.GetText(), frame.bindings, frame.tree);
    icon.height.Set(definition.size.y, definition.heightPath.GetText(), frame.bindings, frame.tree);
    // Cleared for either kind of definition; UpdateIcons sets it again after applying an edge one.
    icon.atEdge = 0;
}

// Places an icon either in the world, where x and z become the item's position, y its height and
// the camera's matrix does the projecting, or flat on the map, where the point is already in map
// units and the matrix is the identity.
void MapElementBase::PlaceIcon(PlacedMapIcon& icon, const LayoutServices& frame, bool world, const Vector4& at,
                               float rotation)
{
    icon.rotation.Evaluate(frame.bindings);
    icon.width.Evaluate(frame.bindings);
    icon.height.Evaluate(frame.bindings);
    ImageItem& item = icon.item;
    item.resource = mapItem.resource;
    if (world)
    {
        item.x.value = at.x;
        item.y.value = at.z;
        item.imageFloat = at.y;
        camera.GetViewProjectionMatrix(item.textureTransform);
    }
    else
    {
        item.x.value = at.x;
        item.y.value = at.y;
        item.imageFloat = 0.0f;
        item.textureTransform = TransformProvider::Identity();
    }
    item.anchor = 4;
    // The definition's or bound rotation is an offset on top of the heading's angle. A heading of
    // 0 arrives here as 180, so an offset of -90 gives 90.
    item.rotation.value = icon.rotation.value + rotation;
    item.size = Vector4{icon.width.value, icon.height.value, icon.width.value, icon.width.value};
    // Comes last so that the item updates with this frame's place, size and rotation.
    item.Update(frame);
}

// Matches the road map's icons to the placed ones by id: new ones get a slot, known ones are
// moved, and those no longer listed are removed at the end. The list's count is capped at the
// array's size before anything is read.
void MapElementBase::UpdateIcons(const LayoutServices& frame)
{
    const UIRoadMapData* road = RoadMap(frame);
    const uint32_t count = road != nullptr ? (road->iconCount < UIRoadMapData::kMostIcons ? road->iconCount
                                                                                           : UIRoadMapData::kMostIcons)
                                           : 0;
    const bool overlayHidden = (overlayA.flags & RenderItem::kFlagHidden) != 0;
    for (uint32_t r = 0; r < count; ++r)
    {
        const MapIcon& source = road->icons[r];
        PlacedMapIcon* icon = nullptr;
        for (uint32_t i = 0; i < iconCount; ++i)
            if (icons[i].id == source.id)
                icon = &icons[i];
        if (icon == nullptr)
        {
            const MapIconDefinition* definition = FindDefinition(source.nameHash);
            // Without a definition, or with every place taken, the icon is not shown.
            if (definition == nullptr || iconCount >= kMostIcons)
                continue;
            icon = &icons[iconCount++];
            // A slot past the end can still hold a copy of an icon that was moved down. Marking it
            // unregistered and resetting its values keeps SetUpIcon, which begins by releasing,
            // from releasing what belongs to the live icon.
            icon->item.tableIndex = kNoElement;
            icon->item.drawOrder = 0;
            icon->rotation.Reset(0.0f);
            icon->width.Reset(0.0f);
            icon->height.Reset(0.0f);
            SetUpIcon(*icon, *definition, source.owner, mapItem.view, frame);
            icon->id = source.id;
            icon->offRoad = source.typeHash == kOffroadArea ? 1 : 0;
            icon->item.provider = this;
            icon->item.SetHidden(overlayHidden);
            ApplyDrawOrder();
        }
        icon->item.SetHidden(source.visible == 0 || overlayHidden);

        bool world = true;
        Vector4 at = source.position;
        // Only an icon with a style hash, which names its definition for the edge, can be held at
        // the rim. MiniMapElement turns clamping on by default and MapElement turns it off.
        if (source.styleHash != 0 && edgeClamping == 1)
        {
            bool outside = false;
            const Vector4 clamped = ClampToView(source.position, outside);
            if (outside)
            {
                Matrix44 vp;
                camera.GetViewProjectionMatrix(vp);
                const Vector4 h = Transform(Vector4{clamped.x, clamped.y, clamped.z, 1.0f}, vp);
                const float px = h.w != 0.0f ? h.x / h.w : 0.0f;
                const float py = h.w != 0.0f ? h.y / h.w : 0.0f;
                // Maps -1..1 to map units with y turned over, as it grows downwards on the map. On
                // a 200 by 200 map, a projected (1, 0) lands at (200, 100) and (0, 1) at (100, 0).
                at = Vector4{(px + 1.0f) * 0.5f * mapSize.x, (1.0f - py) * 0.5f * mapSize.y, 0.0f, 0.0f};
                world = false;
                // The look changes only on the frame the icon reaches the edge. Doing it every
                // frame would register the item and attach its animation sets anew each time.
                if (icon->atEdge == 0)
                {
                    if (const MapIconDefinition* edge = FindDefinition(source.styleHash))
                        SetUpIcon(*icon, *edge, source.owner, 0, frame);
                    // Set after SetUpIcon, which clears it, and set even when no edge definition
                    // is found, so the search is not repeated while the icon stays out there.
                    icon->atEdge = 1;
                    icon->item.view = 0;
                }
                icon->item.imageWord = 0;
            }
            else
            {
                if (icon->atEdge != 0)
                {
                    if (const MapIconDefinition* own = FindDefinition(source.nameHash))
                        SetUpIcon(*icon, *own, source.owner, mapItem.view, frame);
                    icon->atEdge = 0;
                }
                icon->item.view = mapItem.view;
                icon->item.imageWord = 0;
            }
            // Applied a second time because SetUpIcon may have initialised the item again since
            // the first.
            icon->item.SetHidden(source.visible == 0 || overlayHidden);
        }
        else
            icon->item.imageWord = 1;

        // The heading as an angle on the map, which the mirrored view turns the other way round.
        const float rotation = 180.0f - source.heading * kRadiansToDegrees;
        PlaceIcon(*icon, frame, world, at, rotation);
        icon->item.provider = this;
    }

    // Icons the road map no longer holds go; the later ones move down and re-register.
    for (uint32_t i = 0; i < iconCount;)
    {
        bool held = false;
        // With no road map the count is 0, so road is not touched and no icon is found to be held.
        for (uint32_t r = 0; r < count && !held; ++r)
            held = road->icons[r].id == icons[i].id;
        if (held)
        {
            ++i;
            continue;
        }
        if (itemPool != nullptr)
            icons[i].item.Release(*itemPool, frame.tree, frame.bindings);
        icons[i].rotation.Release(frame.tree);
        icons[i].width.Release(frame.tree);
        icons[i].height.Release(frame.tree);
        // Moving the later icons down keeps their order, and with it their draw order. Each copy
        // then registers its new address with the pool and aims its bound values at its own paths.
        // The index i does not advance, since the next icon now sits in that slot.
        for (uint32_t k = i + 1; k < iconCount; ++k)
        {
            icons[k - 1] = icons[k];
            if (itemPool != nullptr)
                icons[k - 1].item.Relocate(*itemPool);
            icons[k - 1].rotation.Repoint();
            icons[k - 1].width.Repoint();
            icons[k - 1].height.Repoint();
        }
        --iconCount;
    }
    ApplyDrawOrder();
}

void MiniMapElement::Init(ElementPool& pool, uint32_t viewIndex)
{
    MapElementBase::Init(pool, viewIndex);
    lastCentre = Vector4{0, 0, 0, 0};
}

void MiniMapElement::SetDefaultEdgeClamping()
{
    edgeClamping = 1;
    mapItem.edgeClamping = 1;
}

// Follows the bound centre if it has a path, else the local car, else the last point found. A car
// at (10, 0, 20) heading along +z with a look-ahead of 50 centres the map on (10, 0, 70).
bool MiniMapElement::GetCentre(Vector4& out, const LayoutServices& frame, const Vector4& direction)
{
    Vector4 base = lastCentre;
    if (centre.path.IsValid())
        base = centre.value;
    else if (frame.cars != nullptr && frame.cars->localRaceCar != -1 && frame.cars->carPosition != nullptr)
    {
        Vector4 car;
        if (frame.cars->carPosition(frame.cars->owner, frame.cars->localRaceCar, car))
            base = car;
    }
    // Nothing to follow: the last point stays.
    lastCentre = base;
    const Vector4 ahead = Scale(Normalise(direction), lookAhead.value);
    out = Vector4{base.x + ahead.x, base.y + ahead.y, base.z + ahead.z, 0.0f};
    return true;
}

void MapElement::Init(ElementPool& pool, uint32_t viewIndex) { MapElementBase::Init(pool, viewIndex); }

void MapElement::SetDefaultEdgeClamping()
{
    edgeClamping = 0;
    mapItem.edgeClamping = 0;
}

// The source of the camera is chosen anew each frame. The context's camera is copied rather than
// referred to, so the code after this reads the same member in both cases.
void MapElement::Update(const LayoutServices& frame)
{
    if (frame.uiActiveCamera != nullptr)
    {
        cameraFromContext = 1;
        frame.uiActiveCamera->CopyTo(camera);
    }
    else
        cameraFromContext = 0;
    CommonUpdate(frame);
}

// Unlike the mini map this follows no car: the centre is its set or bound value plus the
// look-ahead.
bool MapElement::GetCentre(Vector4& out, const LayoutServices&, const Vector4& direction)
{
    const Vector4 ahead = Scale(Normalise(direction), lookAhead.value);
    out = Vector4{centre.value.x + ahead.x, centre.value.y + ahead.y, centre.value.z + ahead.z, 0.0f};
    return true;
}

UIElement* CreateMiniMapElement(ElementPool& pool, uint32_t& outId, uint32_t view)
{
    return CreateElement<MiniMapElement>(pool, outId, view);
}
UIElement* CreateMapElement(ElementPool& pool, uint32_t& outId, uint32_t view)
{
    return CreateElement<MapElement>(pool, outId, view);
}
} // namespace UILayouts
