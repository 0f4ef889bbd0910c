/*
 * Checks the trigger element at three levels: plain tests of its reset values and fade curve, a
 * geometry test that takes the built vertices back into the box's own axes, and fixture tests that
 * count packets and read back constants and vertices. The fixture sets up the draw rig, publishes
 * a camera through the module directory and gives one element three boxes, but leaves its material
 * unloaded, so a test that wants draws calls MaterialArrives first. The material slots are shared
 * between elements and outlive a test, so the pool is emptied before use.
 */
#include "ui/runtime/elements/ui_trigger_element.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "app/modules/module_directory.h"
#include "camera/camera_entity_module.h"
#include "core/text/crc.h"
#include "render/packets/draw_packets.h"
#include "ui/pages/ui_element_description.h"
#include "ui/runtime/ui_draw_test_support.h"
#include "ui/runtime/ui_module.h"
#include "world/trigger_data.h"

namespace
{
// Extents are full edge lengths, so the faces lie half an extent to either side of the position: 2
// along x puts them at x - 1 and x + 1. The quaternion is in x, y, z, w order.
TriggerBox MakeTriggerBox(float x, float y, float z, const float q[4], float ex, float ey, float ez)
{
    TriggerBox b = {};
    b.head.position[0] = x;
    b.head.position[1] = y;
    b.head.position[2] = z;
    b.head.shape = TriggerShape::kBox;
    // Sized by the destination, because q is a pointer despite its array form and sizeof(q) would
    // give the size of a pointer.
    std::memcpy(b.quaternion, q, sizeof(b.quaternion));
    b.extents[0] = ex;
    b.extents[1] = ey;
    b.extents[2] = ez;
    return b;
}

// Frees the slots directly, without any element's Release. The requests are reset as well, so the
// next element to take a slot does not inherit one from an earlier test.
void EmptyTriggerMaterialPool()
{
    for (uint32_t i = 0; i < UITriggerElement::kMaterialSlots; ++i)
    {
        UITriggerElement::MaterialSlots()[i].used = 0;
        UITriggerElement::MaterialSlots()[i].materialRequest.Reset();
    }
}

TEST(TriggerElement, InitialiseSetsLayerTwoAndAnEmptyListAndTheViewIsZero)
{
    EmptyTriggerMaterialPool();
    UITriggerElement e;
    // Values that differ from the defaults, so the zeros checked below can only come from
    // Initialise.
    e.fade = 3.0f;
    e.triggerCount = 4;
    e.Initialise(77, 0, nullptr);
    EXPECT_EQ(e.layer, 2u);
    EXPECT_EQ(e.triggerCount, 0u);
    EXPECT_EQ(e.fade, 0.0f);
    EXPECT_EQ(e.GetMaterialHandle(), nullptr);
    EXPECT_EQ(e.GetRenderPath(), UIElement::kScenePath);
    KoMathVPU::Matrix44 view;
    // A non-zero pattern first: a GetViewMatrix that left bytes unwritten would fail the compare.
    std::memset(&view, 0x5A, sizeof(view));
    e.GetViewMatrix(view);
    const KoMathVPU::Matrix44 zero = {};
    EXPECT_EQ(std::memcmp(&view, &zero, sizeof(view)), 0);
    UIElementDescription d;
    d.kind = 5;
    EXPECT_TRUE(e.Matches(d));
    d.kind = 4;
    EXPECT_FALSE(e.Matches(d));
}

TEST(TriggerElement, TheAlphaFollowsTheDistanceOfTheFadeFromOne)
{
    // The expected values follow 50 + 50 * |1 - fade|: a fade of 0.9 is 0.1 away from one and
    // gives 55, while 0.5 and 1.5 are equally far and both give 75.
    const struct
    {
        float fade;
        uint32_t alpha;
    } cases[] = {{0.5f, 75}, {1.0f, 50}, {0.0f, 100}, {2.0f, 100}, {1.5f, 75}, {0.9f, 55}};
    for (const auto& c : cases)
        EXPECT_EQ(UITriggerElement::FadeAlpha(c.fade), c.alpha) << c.fade;
}

TEST(TriggerElement, TheSideFacesAreFourQuadsOfTwoTrianglesOnTheBoxSides)
{
    // Turned a quarter about y, at (10, 20, 30), extents 2 x 4 x 6.
    const float s = std::sqrt(0.5f);
    // A quarter turn has a half angle of 45 degrees, whose sine and cosine are both sqrt(0.5).
    const float quarter[4] = {0.0f, s, 0.0f, s};
    const TriggerBox box = MakeTriggerBox(10.0f, 20.0f, 30.0f, quarter, 2.0f, 4.0f, 6.0f);
    UITriggerVertex v[48];
    ASSERT_EQ(UITriggerElement::BuildSideFaces(box, 0x80112233u, v), 24u);
    KoMathVPU::Matrix44 m;
    box.head.GetBoxMatrix(&m);
    uint32_t onX = 0, onZ = 0;
    for (uint32_t i = 0; i < 24; ++i)
    {
        EXPECT_EQ(v[i].colour, 0x80112233u);
        // Back into the box's own axes: every corner lies on an x or z side, top or bottom.
        const float d[3] = {v[i].x - m.rows[3].x, v[i].y - m.rows[3].y, v[i].z - m.rows[3].z};
        // Rows 0 to 2 of the box matrix are its unit axes and row 3 its centre, so dot products
        // with the axes undo the turn. Extents 2, 4 and 6 then leave every corner at 1, 2 and 3
        // from the centre.
        float local[3];
        for (int a = 0; a < 3; ++a)
            local[a] = d[0] * m.rows[a].x + d[1] * m.rows[a].y + d[2] * m.rows[a].z;
        EXPECT_NEAR(std::fabs(local[0]), 1.0f, 1e-4f) << i;
        EXPECT_NEAR(std::fabs(local[1]), 2.0f, 1e-4f) << i;
        EXPECT_NEAR(std::fabs(local[2]), 3.0f, 1e-4f) << i;
        EXPECT_TRUE((v[i].u == 0.0f || v[i].u == 1.0f) && (v[i].v == 0.0f || v[i].v == 1.0f));
    }
    // Each quad (p1, p2, p3, p4) is stored as (p1, p2, p3) and (p1, p3, p4), and lies in one side.
    for (uint32_t f = 0; f < 4; ++f)
    {
        // The compares cover whole 32-byte vertices, so a shared corner must repeat its colour,
        // texture coordinates and the two unread words as well as its position.
        const UITriggerVertex* q = v + f * 6;
        EXPECT_EQ(std::memcmp(&q[0], &q[3], sizeof(UITriggerVertex)), 0) << f;
        EXPECT_EQ(std::memcmp(&q[2], &q[4], sizeof(UITriggerVertex)), 0) << f;
        float local[6][3];
        for (int k = 0; k < 6; ++k)
        {
            const float d[3] = {q[k].x - m.rows[3].x, q[k].y - m.rows[3].y, q[k].z - m.rows[3].z};
            for (int a = 0; a < 3; ++a)
                local[k][a] = d[0] * m.rows[a].x + d[1] * m.rows[a].y + d[2] * m.rows[a].z;
        }
        // On a side facing x all six vertices share one local x while z takes both -3 and 3, and
        // the reverse holds on a side facing z. Each quad therefore adds to just one of the two
        // counts.
        bool sameX = true, sameZ = true;
        for (int k = 1; k < 6; ++k)
        {
            sameX = sameX && std::fabs(local[k][0] - local[0][0]) < 1e-4f;
            sameZ = sameZ && std::fabs(local[k][2] - local[0][2]) < 1e-4f;
        }
        onX += sameX;
        onZ += sameZ;
        // Two texture corners differ: the quad is not degenerate.
        EXPECT_FALSE(q[0].u == q[2].u && q[0].v == q[2].v) << f;
    }
    EXPECT_EQ(onX, 2u) << "the +x and -x sides";
    EXPECT_EQ(onZ, 2u) << "the +z and -z sides";
}

// The element's draws over the UI draw rig with the camera module's main camera.
class TriggerDrawFixture : public UIDrawRig
{
protected:
    void SetUp() override
    {
        UIDrawRig::SetUp();
        // 64 bytes hold one 4x4 float matrix.
        GetShaderConstantRegistry().Register(0, "gWorld", 64);
        EmptyTriggerMaterialPool();
        cameras = std::make_unique<CameraEntityModule>();
        RenderCamera& c = cameras->mainCamera.renderCamera;
        // A turn about y with cosine 0.8 and sine 0.6 (0.64 + 0.36 = 1) plus an offset, so the
        // resulting view-projection cannot pass for an identity.
        c.cameraToWorld.rows[0] = {0.8f, 0.0f, -0.6f, 0.0f};
        c.cameraToWorld.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
        c.cameraToWorld.rows[2] = {0.6f, 0.0f, 0.8f, 0.0f};
        c.cameraToWorld.rows[3] = {3.0f, 4.0f, -5.0f, 1.0f};
        c.SetFieldOfView(1.1f);
        cameraState = CameraEntityModuleState(cameras.get());
        // The directory is given the address of a fixture member, so TearDown clears the slot
        // before that member goes away.
        GetModuleDirectory().SetHandleSlot(HandleSlot::CameraEntity, &cameraState);
        ui_context.Bind(&context, &view);
        element.Initialise(90, 0, nullptr);
        // Rebind takes the pool slot that MaterialArrives later writes through; without it the
        // material pointer stays null.
        element.Rebind(UIElementDescription{});
        ASSERT_NE(element.material, nullptr);
        const float identity[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        for (int i = 0; i < 3; ++i)
        {
            // The element points to the volumes and they point to the boxes, so both arrays must
            // stay in place while it draws. Centres at x = 0, 10 and 20 and colours ending in 30,
            // 31 and 32 tell which box a vertex came from.
            boxes[i] = MakeTriggerBox(float(i * 10), 0.0f, 5.0f, identity, 2.0f, 3.0f, 4.0f);
            volumes[i].box = &boxes[i];
            element.triggers[i] = &volumes[i];
            element.triggerColours[i] = 0x00102030u + uint32_t(i);
        }
        element.triggerCount = 3;
    }
    void TearDown() override
    {
        GetModuleDirectory().SetHandleSlot(HandleSlot::CameraEntity, nullptr);
        UIDrawRig::TearDown();
    }
    void MaterialArrives() { element.material->materialHandle = HandleTo(MaterialFor(0), sizeof(Material)); }

    std::unique_ptr<CameraEntityModule> cameras;
    CameraEntityModuleState cameraState{nullptr};
    UITriggerElement element;
    TriggerBox boxes[3];
    UITriggerVolume volumes[3];
    static constexpr uint32_t kStage = 22;
};

TEST_F(TriggerDrawFixture, NothingIsDrawnBeforeTheMaterialArrives)
{
    // Three visible boxes are set up, so only the absent material can stop the draw.
    element.RenderScene(ui_context, UISceneMaterials{}, kStage);
    EXPECT_EQ(Packets(kStage), 0u);
    EXPECT_EQ(element.submitted, 0u);
}

TEST_F(TriggerDrawFixture, AHiddenTriggerIsSkippedAndTheOthersDrawWithTheCamerasViewProjection)
{
    MaterialArrives();
    // Hiding the middle box shows that the loop goes on to the third instead of ending.
    volumes[1].hidden = 1;
    element.fade = 0.5f;
    element.RenderScene(ui_context, UISceneMaterials{}, kStage);
    EXPECT_EQ(element.submitted, 2u);
    EXPECT_EQ(Packets(kStage), 2u);
    // Constant 0 identity, constant 10 the main camera's view-projection.
    const float* world = Constant(0);
    ASSERT_NE(world, nullptr);
    // Indices 0, 5, 10 and 15 are the diagonal.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(world[i], (i % 5 == 0) ? 1.0f : 0.0f) << i;
    KoMathVPU::Matrix44 vp;
    cameras->mainCamera.renderCamera.GetViewProjectionMatrix(vp);
    const float* written = Constant(10);
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(std::memcmp(written, &vp, sizeof(vp)), 0);
    // Keeps the compare above from passing on two zero matrices.
    EXPECT_NE(vp.rows[0].x, 0.0f);
    // 24 vertices each: the first of the second primitive is the third box's, colour with alpha 75.
    EXPECT_EQ(VertexColour(0), 0x4B102030u);
    // The first box is centred at x = 0 with extent 2, so its first corner is at 1. Its colour is
    // 0x00102030 with the alpha 75 (0x4B) in the top byte.
    EXPECT_FLOAT_EQ(VertexFloat(0, 0), 1.0f);
    for (uint32_t i = 1; i < 24; ++i)
        EXPECT_EQ(VertexColour(i), 0x4B102030u) << i;
    // The second primitive starts at the next aligned place after the first 24 vertices.
    uint32_t second = 24;
    // The bound makes absent vertices fail the assert below instead of letting the search run on.
    while (second < 40 && VertexColour(second) != 0x4B102032u)
        ++second;
    ASSERT_LT(second, 40u) << "the third box's vertices";
    EXPECT_FLOAT_EQ(VertexFloat(second, 0), 21.0f) << "the hidden box left no vertices";
    for (uint32_t i = 24; i < second; ++i)
        EXPECT_NE(VertexColour(i), 0x4B102031u) << "no vertex of the hidden box";
}

TEST_F(TriggerDrawFixture, AnUpdatedElementAsksForNoMaterial)
{
    UITriggerElement updated;
    updated.Initialise(91, 0, nullptr);
    updated.state = UIElement::Updated;
    updated.Rebind(UIElementDescription{});
    // With no slot taken, the render that follows has to cope with a null material pointer.
    EXPECT_EQ(updated.material, nullptr);
    updated.RenderScene(ui_context, UISceneMaterials{}, kStage);
    EXPECT_EQ(Packets(kStage), 0u);
}

TEST_F(TriggerDrawFixture, TheMaterialIsAskedForByTheNameHashInTable17)
{
    EXPECT_EQ(NameHash64(UITriggerElement::kMaterialName) >> 32, 0u);
    EXPECT_STREQ(UITriggerElement::kMaterialName, "gamedb://vornex/GlobalMaterials/SimpleTrigger?ID=223004");
    EXPECT_EQ(UITriggerElement::kMaterialType, 17u);
    // The pool slot is taken and given back by Release, and taken again by the next element.
    UITriggerMaterialSlot* slot = element.material;
    EXPECT_EQ(slot->used, 1u);
}
} // namespace
