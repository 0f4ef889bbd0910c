/*
 * Checks the minimap and the full map through the state they leave behind after each call. The
 * fixture owns the pool, a road map and a stub car and points the layout services at them; a test
 * makes an element, changes the element, the car or the road map, calls Update and reads the
 * result. Elements hold pool slots, bindings and heap blocks, so they are freed by id while the
 * pool, tree and manager still exist. In the camera tests a heading of 0 faces -z and 90 faces -x.
 */
#include "ui/layouts/map_elements.h"

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "core/text/crc.h"
#include "ui/layouts/layout_test_support.h"

namespace
{
using namespace UILayouts;
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

// Indices 0 to 7 report the same position and any other index fails. Requests are recorded before
// the range check, so failed ones show up in the list too.
struct CarStub
{
    Vector4 position{100, 5, 200, 0};
    std::vector<int32_t> asked;
    static bool Position(void* self, int32_t index, Vector4& out)
    {
        CarStub* c = static_cast<CarStub*>(self);
        c->asked.push_back(index);
        if (index < 0 || index > 7)
            return false;
        out = c->position;
        return true;
    }
};

struct MapFixture : ::testing::Test, LayoutTest::PoolFixture
{
    // Car 2 is the local one. The services keep raw pointers into the fixture, so the car services
    // and the road map have to outlive each update.
    MapFixture() : road(new UIRoadMapData())
    {
        cars.localRaceCar = 2;
        cars.carPosition = CarStub::Position;
        cars.owner = &car;
        services.cars = &cars;
        services.roadMap = road.get();
    }
    // Any type but MapElement gets a minimap, so the cast at the end holds only for the two
    // element classes. The id is kept because freeing goes through the pool by id.
    template <class E> E& Make()
    {
        uint32_t id;
        UIElement* e = std::is_same<E, MapElement>::value ? CreateMapElement(pool, id, 0) : CreateMiniMapElement(pool, id, 0);
        ids.push_back(id);
        return *static_cast<E*>(e);
    }
    // The paths are empty, so icons take their size and rotation from the literals, with 10
    // degrees added to each rotation.
    MapIconDefinition* Define(MapElementBase& m, const char* name, float w = 16, float h = 8, const char* set = "")
    {
        AnimationSet s;
        s.name.Truncate(0);
        s.name.Append(set);
        s.ownSet = 1;
        s.kind = 0;
        return m.AddIconDefinition(Vector4{w, h, w, w}, DovResource::THandle(), name, "", "", "", 10.0f, s, true,
                                   false, 0x11223344u, 0.5f);
    }
    // Clearing the ids turns a second call into a no-op, so a test can free early to look at the
    // heap and the destructor can still call this.
    void FreeAll()
    {
        for (uint32_t id : ids)
            pool.Free(id, &tree, &manager);
        ids.clear();
    }
    // The destructor's body runs before members and bases are destroyed, so pool, tree, manager
    // and road map are still there for the elements to release into.
    ~MapFixture() override { FreeAll(); }
    // An icon as the road map holds it (its own operations belong to the UI managers).
    void AddIcon(uint32_t& id, int32_t owner, const char* type, const char* name, const Vector4& at, float heading,
                 bool visible, const char* style = "")
    {
        // Ids do not repeat even after an icon is removed, which lets a test follow an icon when
        // its index changes.
        static uint32_t next = 5000;
        id = ++next;
        road->icons[road->iconCount++] =
            MapIcon{at, StringCrc32(type), StringCrc32(name), StringCrc32(style), id, heading, uint8_t(visible), owner};
    }
    void RemoveIcon(uint32_t id)
    {
        for (uint32_t i = 0; i < road->iconCount; ++i)
            if (road->icons[i].id == id)
            {
                // Shifts the rest down instead of swapping in the last icon, so the remaining
                // icons keep their relative order.
                for (uint32_t k = i + 1; k < road->iconCount; ++k)
                    road->icons[k - 1] = road->icons[k];
                --road->iconCount;
                return;
            }
    }

    std::unique_ptr<UIRoadMapData> road;
    CarStub car;
    MapCarServices cars;
    std::vector<uint32_t> ids;
};

void ExpectNear(const Vector4& v, float x, float y, float z, const char* what)
{
    EXPECT_NEAR(v.x, x, 1e-3) << what;
    EXPECT_NEAR(v.y, y, 1e-3) << what;
    EXPECT_NEAR(v.z, z, 1e-3) << what;
}

// What the factories leave before any layout call or Update. The edge shape starts at 2, unset,
// apart from both named shapes. The camera still has its own defaults, such as a quarter turn of
// vertical view and a far plane of 1000; the element's field of view and range reach it only once
// it is set up.
TEST_F(MapFixture, InitDefaults)
{
    MiniMapElement& mini = Make<MiniMapElement>();
    MapElement& full = Make<MapElement>();
    EXPECT_EQ(mini.GetKind(), 5u);
    EXPECT_EQ(full.GetKind(), 6u);
    EXPECT_EQ(mini.GetRange(), 1500.0f);
    EXPECT_EQ(full.GetRange(), 7500.0f);
    EXPECT_EQ(mini.edgeClamping, 1u);
    EXPECT_EQ(mini.mapItem.edgeClamping, 1u);
    EXPECT_EQ(full.edgeClamping, 0u);
    EXPECT_EQ(full.mapItem.edgeClamping, 0u);
    for (MapElementBase* m : {static_cast<MapElementBase*>(&mini), static_cast<MapElementBase*>(&full)})
    {
        EXPECT_EQ(m->height.value, 250.0f);
        EXPECT_FLOAT_EQ(m->fieldOfView.value, 1.42f);
        EXPECT_EQ(m->tilt.value, 0.0f);
        EXPECT_EQ(m->edgeShape, 2u);
        EXPECT_EQ(m->mapItem.edgeShape, 2u);
        EXPECT_EQ(m->mapItem.view, 1u);
        EXPECT_EQ(m->mapItem.GetKind(), 4u);
        EXPECT_EQ(m->mapItem.segments[339].value, 0xFFFF);
        EXPECT_FLOAT_EQ(m->camera.verticalFieldOfView, 1.5707964f);
        EXPECT_FLOAT_EQ(m->camera.aspect, 1.7777778f);
        EXPECT_FLOAT_EQ(m->camera.farPlane, 1000.0f);
        EXPECT_EQ(m->squareEdgeFraction, 0.0f);
    }
    EXPECT_NE(mini.id, full.id) << "provider ids from one counter";
}

TEST_F(MapFixture, EdgeShapesAndFractions)
{
    MiniMapElement& m = Make<MiniMapElement>();
    // Names are case-sensitive and unknown ones count as round, so this call never brings back the
    // unset shape.
    const struct
    {
        const char* name;
        uint32_t code;
    } shapes[] = {{"SQUARE", 1}, {"ROUND", 0}, {"square", 0}, {"", 0}};
    for (const auto& s : shapes)
    {
        m.SetEdgeShape(s.name);
        EXPECT_EQ(m.edgeShape, s.code) << s.name;
        EXPECT_EQ(m.mapItem.edgeShape, s.code) << s.name;
    }
    const float fractions[][2] = {{-1, 0}, {0.7f, 0.5f}, {0.3f, 0.3f}, {0.5f, 0.5f}, {0, 0}};
    for (const auto& f : fractions)
    {
        m.SetSquareEdgeFraction(f[0]);
        EXPECT_FLOAT_EQ(m.squareEdgeFraction, f[1]) << f[0];
    }
}

// One minimap goes through the camera's inputs in turn. Settings carry over from step to step, so
// look-ahead and tilt are put back to 0 before a later input is checked.
TEST_F(MapFixture, TheCameraMovesOnlyWithTheSquareEdge)
{
    MiniMapElement& m = Make<MiniMapElement>();
    m.SetLayout(0, 0, nullptr, nullptr, 0, 300, 150, nullptr, nullptr, &manager, &tree);
    m.Update(services);
    ExpectNear(m.eye, 0, 0, 0, "unset: the camera stays");
    m.SetEdgeShape("ROUND");
    m.Update(services);
    ExpectNear(m.eye, 0, 0, 0, "round: the camera stays");

    m.SetEdgeShape("SQUARE");
    cars.headingDegrees = 0;
    m.Update(services);
    // Without tilt the eye stands straight above the target by the default height: 5 + 250 = 255.
    ExpectNear(m.eye, 100, 255, 200, "eye");
    ExpectNear(m.target, 100, 5, 200, "target");
    ExpectNear(m.camera.cameraToWorld.rows[1], 0, 0, -1, "north up");
    // The ground as the main camera shows it: a car heading -z has +x on its right, and so does
    // the map: a point 30 m east of the centre lands right of it, one 20 m along -z above it.
    const auto onMap = [&m](float x, float z)
    {
        Matrix44 vp;
        m.camera.GetViewProjectionMatrix(vp);
        const Vector4 p{x, 5.0f, z, 1.0f};
        float clip[4];
        // A row vector times the matrix; p.w is 1, so the fourth row is added unscaled. Dividing
        // by clip[3] gives coordinates with the view's centre at 0, 0.
        for (int c = 0; c < 4; ++c)
            clip[c] = p.x * (&vp.rows[0].x)[c] + p.y * (&vp.rows[1].x)[c] + p.z * (&vp.rows[2].x)[c] +
                      (&vp.rows[3].x)[c];
        return std::pair<float, float>{clip[0] / clip[3], clip[1] / clip[3]};
    };
    EXPECT_GT(onMap(130, 200).first, 0.01f) << "east on the right";
    EXPECT_NEAR(onMap(130, 200).second, 0.0f, 1e-4f);
    EXPECT_GT(onMap(100, 180).second, 0.01f) << "-z up";
    EXPECT_NEAR(onMap(100, 180).first, 0.0f, 1e-4f);
    // The aspect is the layout's 300 / 150. The field of view is in degrees on the element and in
    // radians in the camera, and the far plane is the minimap's range.
    EXPECT_FLOAT_EQ(m.camera.aspect, 2.0f);
    EXPECT_FLOAT_EQ(m.camera.fieldOfView, 1.42f * 3.14159265f / 180.0f);
    EXPECT_FLOAT_EQ(m.camera.nearPlane, 0.1f);
    EXPECT_FLOAT_EQ(m.camera.farPlane, 1500.0f);

    // Heading 90 with heading-up; a look-ahead follows the heading either way.
    m.headingUp = 1;
    cars.headingDegrees = 90;
    m.Update(services);
    ExpectNear(m.camera.cameraToWorld.rows[1], -1, 0, 0, "heading up");
    m.headingUp = 0;
    // The target moves along the car's heading even with north up: 100 - 10 = 90 in x.
    m.SetLookAhead(10, nullptr, &services);
    m.Update(services);
    ExpectNear(m.target, 90, 5, 200, "ten ahead along (-1, 0, 0)");
    ExpectNear(m.camera.cameraToWorld.rows[1], 0, 0, -1, "still north up");

    // Tilted to the horizon: the eye level with the target, the height along +z.
    m.SetLookAhead(0, nullptr, &services);
    m.SetTilt(90, nullptr, &services);
    cars.headingDegrees = 0;
    m.Update(services);
    ExpectNear(m.eye, 100, 5, 450, "tilt 90");

    // A centre path wins over the car.
    sample.v4 = Vector4{1, 2, 3, 4};
    m.SetTilt(0, nullptr, &services);
    // The literal is zero, so 1, 2, 3 can only come through the path. The tree is updated before
    // the element so that the bound value is there to read.
    m.SetCentre(Vector4{}, "Sample.V4", &services);
    tree.Update();
    m.Update(services);
    ExpectNear(m.target, 1, 2, 3, "bound centre");
}

// The stub car moves to -7 as the local car goes away, so a stray read of its position would shift
// the target. The services still say 45 degrees, yet without a car the heading counts as 0.
TEST_F(MapFixture, WithoutACarTheMinimapKeepsItsLastPoint)
{
    MiniMapElement& m = Make<MiniMapElement>();
    m.SetLayout(0, 0, nullptr, nullptr, 0, 300, 150, nullptr, nullptr, &manager, &tree);
    m.SetEdgeShape("SQUARE");
    cars.headingDegrees = 45;
    m.Update(services);
    ExpectNear(m.target, 100, 5, 200, "following the car");
    cars.localRaceCar = -1;
    car.position = Vector4{-7, -7, -7, 0};
    car.asked.clear();
    m.Update(services);
    ExpectNear(m.target, 100, 5, 200, "kept");
    ExpectNear(m.camera.cameraToWorld.rows[1], 0, 0, -1, "heading 0 without a car");
    for (int32_t asked : car.asked)
        EXPECT_NE(asked, -1) << "never asked for car -1";
}

// The target is one unit ahead of the UI camera along its forward axis, row 2 of its matrix. The
// choice is made anew in each update: once the pointer is cleared, the next update goes back to
// the element's own centre.
TEST_F(MapFixture, TheFullMapTakesTheSelectedUICamera)
{
    MapElement& m = Make<MapElement>();
    m.SetEdgeShape("SQUARE");
    RenderCamera ui{};
    ui.InitializeDefault();
    ui.LookAt(Vector4{5, 50, 5, 0}, Vector4{0, 0, -1, 0}, Vector4{5, 0, 6, 0});
    services.uiActiveCamera = &ui;
    m.Update(services);
    EXPECT_EQ(m.cameraFromContext, 1u);
    ExpectNear(m.eye, 5, 50, 5, "the camera's position");
    const Vector4 f = ui.cameraToWorld.rows[2];
    ExpectNear(m.target, 5 + f.x, 50 + f.y, 5 + f.z, "position plus forward");
    services.uiActiveCamera = nullptr;
    m.SetCentre(Vector4{7, 0, 8, 0}, nullptr, &services);
    m.Update(services);
    EXPECT_EQ(m.cameraFromContext, 0u);
    ExpectNear(m.target, 7, 0, 8, "its own centre again");
}

// The common area is the largest extent per axis: 300 wide and 80 * 2 = 160 high, both from
// overlay B with its scale counted. Each layer is centred in it from the origin 10, 20, so overlay
// A lands at 10 + (300 - 100) / 2 = 110 and 20 + (160 - 50) / 2 = 75, and the map at 60 and 25.
TEST_F(MapFixture, FittingTheLayers)
{
    MiniMapElement& m = Make<MiniMapElement>();
    m.SetLayout(10, 20, nullptr, nullptr, 0, 200, 150, nullptr, nullptr, &manager, &tree);
    EXPECT_EQ(m.mapItem.viewSize.x, 200.0f);
    m.overlayA.size = Vector4{100, 50, 100, 100};
    m.overlayB.size = Vector4{300, 80, 300, 300};
    m.overlayB.scaleY.value = 2.0f;
    m.FitLayers();
    EXPECT_EQ(m.overlayA.x.value, 110.0f);
    EXPECT_EQ(m.overlayA.y.value, 75.0f);
    EXPECT_EQ(m.mapItem.x.value, 60.0f);
    EXPECT_EQ(m.mapItem.y.value, 25.0f);
    EXPECT_EQ(m.overlayB.x.value, 10.0f);
    EXPECT_EQ(m.overlayB.y.value, 20.0f);
    EXPECT_EQ(m.overlayB.size.x, 300.0f);
    EXPECT_EQ(m.overlayB.size.y, 160.0f);
    EXPECT_EQ(m.overlayA.anchor, 4u);
    EXPECT_EQ(m.GetPosition().x, 60.0f);
}

// The edge circle's radius is the eye's distance of 100 times the tangent of the edge angle. Round
// takes half the field of view, 100 * tan(0.25) = 25.534; square takes the given fraction of it,
// 100 * tan(0.25 * 0.5) = 12.566. Points inside come back unchanged, and a clamped point keeps its
// direction from the centre.
TEST_F(MapFixture, ClampingAgainstTheView)
{
    MiniMapElement& m = Make<MiniMapElement>();
    m.eye = Vector4{0, 100, 0, 0};
    m.target = Vector4{0, 0, 0, 0};
    m.camera.fieldOfView = 0.5f;
    const struct
    {
        const char* shape;
        float fraction, px, x;
        bool outside;
    } cases[] = {{"ROUND", 0, 30, 25.534f, true},
                 {"SQUARE", 0.25f, 30, 12.566f, true},
                 {"ROUND", 0, 10, 10, false},
                 {"SQUARE", 0.25f, 10, 10, false},
                 {"ROUND", 0, -40, -25.534f, true}};
    for (const auto& c : cases)
    {
        m.SetEdgeShape(c.shape);
        m.SetSquareEdgeFraction(c.fraction);
        // Starts as the wrong answer, so a call that leaves the flag unwritten fails.
        bool outside = !c.outside;
        const Vector4 r = m.ClampToView(Vector4{c.px, 0, 0, 0}, outside);
        EXPECT_EQ(outside, c.outside) << c.shape << " " << c.px;
        EXPECT_NEAR(r.x, c.x, 1e-3) << c.shape << " " << c.px;
        EXPECT_NEAR(r.y, 0.0f, 1e-4);
        EXPECT_NEAR(r.z, 0.0f, 1e-4);
    }
}

// Placed icons keep the road map's order, but their draw numbers are handed out with off-road
// icons first: from a key of 100 the area gets 110 and the two cops 111 and 112. The layers take
// 100 and 101 below the icons and 199 above them.
TEST_F(MapFixture, IconsFollowTheRoadMapInDrawOrder)
{
    MiniMapElement& m = Make<MiniMapElement>();
    m.SetLayout(0, 0, nullptr, nullptr, 0, 300, 150, nullptr, nullptr, &manager, &tree);
    ASSERT_NE(Define(m, "Cop"), nullptr);
    ASSERT_NE(Define(m, "Area", 40, 40), nullptr);
    m.drawKey = 100;
    uint32_t cop = 0, area = 0, unknown = 0, cop2 = 0;
    AddIcon(cop, -1, "Pursuit", "Cop", Vector4{1, 2, 3, 0}, 0.5f, true);
    AddIcon(unknown, -1, "Pursuit", "NoSuchIcon", Vector4{}, 0, true);
    AddIcon(area, -1, "OffroadArea", "Area", Vector4{4, 5, 6, 0}, 0, false);
    AddIcon(cop2, -1, "Pursuit", "Cop", Vector4{7, 8, 9, 0}, 0, true);
    m.Update(services);
    ASSERT_EQ(m.iconCount, 3u) << "an icon without a definition shows nothing";
    EXPECT_EQ(m.icons[0].id, cop);
    EXPECT_EQ(m.icons[1].id, area);
    EXPECT_EQ(m.icons[1].offRoad, 1);
    EXPECT_EQ(m.overlayA.drawOrder, 100u);
    EXPECT_EQ(m.mapItem.drawOrder, 101u);
    EXPECT_EQ(m.icons[1].item.drawOrder, 110u) << "off-road first";
    EXPECT_EQ(m.icons[0].item.drawOrder, 111u);
    EXPECT_EQ(m.icons[2].item.drawOrder, 112u);
    EXPECT_EQ(m.overlayB.drawOrder, 199u);

    // Placed at the world position with the definition's look.
    const ImageItem& item = m.icons[0].item;
    // The icon lies in the map's plane: item x is world x, item y is world z, and the world height
    // goes to imageFloat.
    EXPECT_EQ(item.x.value, 1.0f);
    EXPECT_EQ(item.y.value, 3.0f);
    EXPECT_EQ(item.imageFloat, 2.0f);
    // The heading (0.5 rad) turned round by the map's mirrored view, then the definition's 10.
    EXPECT_FLOAT_EQ(item.rotation.value, 10.0f + 180.0f - 0.5f * 57.29578f);
    EXPECT_EQ(item.size.x, 16.0f);
    EXPECT_EQ(item.size.y, 8.0f);
    EXPECT_EQ(item.colourWord.value, 0x11223344u);
    EXPECT_EQ(item.opacity.value, 0.5f);
    EXPECT_EQ(item.flags & 3, 1u);
    EXPECT_EQ(item.view, 1u);
    EXPECT_EQ(item.imageWord, 1u) << "no edge clamping without a style";
    EXPECT_EQ(item.provider, &m);
    EXPECT_NE(m.icons[1].item.flags & RenderItem::kFlagHidden, 0u) << "not visible";
    EXPECT_EQ(m.icons[0].item.flags & RenderItem::kFlagHidden, 0u);

    // The first one goes: the others move down, keep their ids and re-register.
    RemoveIcon(cop);
    m.Update(services);
    ASSERT_EQ(m.iconCount, 2u);
    EXPECT_EQ(m.icons[0].id, area);
    EXPECT_EQ(m.icons[1].id, cop2);
    // The pool's table holds item addresses, so an icon that moves within the array needs its
    // entry pointed at the new place.
    EXPECT_EQ(pool.items[m.icons[1].item.tableIndex], &m.icons[1].item);
    EXPECT_EQ(m.icons[0].item.drawOrder, 110u);
    EXPECT_EQ(m.icons[1].item.drawOrder, 111u);
    EXPECT_EQ(m.icons[1].item.x.value, 7.0f);
}

// One entry in each table is changed; segment 16, next to the changed one, must still read 0xFFFF
// as an untouched segment does.
TEST_F(MapFixture, SegmentsAndViewWordsAreCopied)
{
    MiniMapElement& m = Make<MiniMapElement>();
    road->segments[17] = RoadSegmentEntry{42, 3};
    road->view.words[1] = 0xABCDu;
    road->view.bytes[2] = 7;
    road->view.vectors[1] = Vector4{1, 2, 3, 4};
    m.Update(services);
    EXPECT_EQ(m.mapItem.segments[17].value, 42);
    EXPECT_EQ(m.mapItem.segments[17].flags, 3);
    EXPECT_EQ(m.mapItem.segments[16].value, 0xFFFF);
    EXPECT_EQ(m.mapItem.viewWords[1], 0xABCDu);
    EXPECT_EQ(m.mapItem.viewBytes[2], 7);
    EXPECT_EQ(m.mapItem.viewVectors[1].w, 4.0f);
}

TEST_F(MapFixture, AnIconCrossingTheEdgeSwitchesItsDefinitionOnceEachWay)
{
    MiniMapElement& m = Make<MiniMapElement>();
    m.SetLayout(0, 0, nullptr, nullptr, 0, 300, 150, nullptr, nullptr, &manager, &tree);
    m.SetEdgeShape("SQUARE");
    m.SetSquareEdgeFraction(0.5f);
    Define(m, "Rival", 16, 16, "Blink@");
    Define(m, "RivalEdge", 30, 12);
    m.drawKey = 10;
    uint32_t id = 0;
    AddIcon(id, 1, "Racer", "Rival", Vector4{100, 0, 200, 0}, 0, true, "RivalEdge");
    m.Update(services);
    ASSERT_EQ(m.iconCount, 1u);
    EXPECT_EQ(m.icons[0].atEdge, 0);
    EXPECT_EQ(m.icons[0].item.size.x, 16.0f);
    EXPECT_EQ(m.icons[0].item.view, 1u);
    EXPECT_EQ(m.icons[0].item.imageWord, 0u);
    ASSERT_GT(m.icons[0].item.players.Count(), 0u);
    EXPECT_EQ(m.icons[0].item.players.Get(0)->nameCrc, StringCrc32("Blink2")) << "owner 1: '@' becomes '2'";
    const uint32_t order = m.icons[0].item.drawOrder;
    EXPECT_EQ(order, 20u);

    // Far outside the view: pinned to the edge with the edge definition, in screen units.
    road->icons[0].position = Vector4{5000, 0, 200, 0};
    m.Update(services);
    EXPECT_EQ(m.icons[0].atEdge, 1);
    EXPECT_EQ(m.icons[0].item.size.x, 30.0f);
    // A pinned icon leaves the map's view 1 for view 0, where x and y are in the layout's 300 by
    // 150 units with the centre at 150, 75.
    EXPECT_EQ(m.icons[0].item.view, 0u);
    EXPECT_EQ(m.icons[0].item.drawOrder, order + 34) << "at the edge: 34 above its place";
    // At half the field of view the edge circle is the view's own side: x at 0 or at the width.
    EXPECT_NEAR(std::fabs(m.icons[0].item.x.value - 150.0f), 150.0f, 0.01f);
    EXPECT_NEAR(m.icons[0].item.y.value, 75.0f, 0.01f);
    EXPECT_EQ(m.icons[0].item.imageFloat, 0.0f);
    const uint32_t playersAtEdge = m.icons[0].item.players.Count();
    m.Update(services);
    EXPECT_EQ(m.icons[0].item.players.Count(), playersAtEdge) << "set up once";

    road->icons[0].position = Vector4{101, 0, 200, 0};
    m.Update(services);
    EXPECT_EQ(m.icons[0].atEdge, 0);
    EXPECT_EQ(m.icons[0].item.size.x, 16.0f);
    EXPECT_EQ(m.icons[0].item.view, 1u);
    EXPECT_EQ(m.icons[0].item.drawOrder, order);
    EXPECT_EQ(m.icons[0].item.x.value, 101.0f);
}

TEST_F(MapFixture, TheTablesStopAtTheirSizes)
{
    MiniMapElement& m = Make<MiniMapElement>();
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_NE(Define(m, i == 0 ? "Dot" : "Other"), nullptr);
    EXPECT_EQ(Define(m, "Seventeenth"), nullptr);
    EXPECT_EQ(m.definitionCount, 16u);

    AnimationSet extra;
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_TRUE(m.AddIconAnimationSet(extra, 0));
    EXPECT_FALSE(m.AddIconAnimationSet(extra, 0)) << "five further sets";
    // Definitions 1 and 2 take five sets each and 3 takes one; with the five on definition 0 that
    // makes sixteen blocks. Definition 5 still holds none, so its refusal comes from the element's
    // total and not from its own limit.
    for (uint32_t i = 0; i < 11; ++i)
        EXPECT_TRUE(m.AddIconAnimationSet(extra, 1 + i / 5));
    EXPECT_FALSE(m.AddIconAnimationSet(extra, 5)) << "sixteen owned blocks";
    EXPECT_FALSE(m.AddIconAnimationSet(extra, 16));
    EXPECT_EQ(m.ownedCount, 16u);

    for (uint32_t i = 0; i < 32; ++i)
    {
        uint32_t id;
        AddIcon(id, -1, "T", "Dot", Vector4{float(i), 0, 0, 0}, 0, true);
    }
    m.Update(services);
    EXPECT_EQ(m.iconCount, 24u);
    // Freeing here instead of in the destructor lets the heap count be read afterwards. The
    // element is gone after FreeAll, so m must not be used past that point.
    const uint32_t live = heapRecord.liveBlocks;
    EXPECT_GT(live, 0u);
    FreeAll();
    EXPECT_EQ(heapRecord.liveBlocks, 0u) << "owned blocks and players back";
}
} // namespace
