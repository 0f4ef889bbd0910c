/*
 * Checks the groundcover culler, from decoding one quantized instance up to running the whole cull
 * as a job. The first two tests feed tables of worked values to free functions. The fixture tests
 * build a small scene, walk it from a chosen eye, then read back the batches, the statistics and
 * the vertices written into a plain byte array that serves as vertex memory. Space in that array
 * is claimed through a counter in units of 16 bytes; a quad takes 11 units, 176 bytes, for its
 * four vertices. A new run replaces the statistics and batches, but the counter keeps its value
 * until a test resets it.
 */
#include "effects/groundcover/groundcover_culler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/jobs/job_scratch_buffers.h"
#include "effects/groundcover/groundcover_test_support.h"
#include "render/packets/render_camera.h"

namespace groundcover_culler_test
{
using KoMathVPU::Vector4;

// A stored coordinate is a fraction of the patch box, minimum + q / 65535 x extent, so 0 and 65535
// land exactly on the two faces. A divisor of 65536 would leave y at about 7.9999 and fail. The
// three axes use different bounds and values, so a mixed-up axis shows too.
TEST(GroundcoverInstances, PositionsAndDrawRadiiFromTheirBytes)
{
    GroundcoverPatch patch{};
    const float lo[3] = {-2.0f, 0.0f, 4.0f}, hi[3] = {6.0f, 8.0f, 12.0f};
    for (int k = 0; k < 3; ++k)
    {
        patch.instanceMin[k] = lo[k];
        patch.instanceMax[k] = hi[k];
    }
    GroundcoverInstance instance{};
    instance.position[0] = 0;
    instance.position[1] = 65535;
    instance.position[2] = 16384;
    const Vector4 p = GroundcoverInstancePosition(patch, instance);
    EXPECT_FLOAT_EQ(p.x, -2.0f);
    EXPECT_FLOAT_EQ(p.y, 8.0f);
    EXPECT_NEAR(p.z, 6.0000305f, 1e-5f); // 4 + 16384 / 65535 x 8
    EXPECT_EQ(p.w, 0.0f);

    // Each size byte gives its low seven bits, halved as an integer, and the halves are added
    // before the scaling. The order matters: halving the sum instead would turn the row {1, 1}
    // into 1 rather than 0. Bytes are read without a sign, which the rows with -123 and -1 pin
    // down.
    const struct
    {
        int8_t s1, s2;
        uint8_t shift;
        float radius;
    } radii[] = {
        {64, 64, 0, 62.992126f},    // (32 + 32) / 127 x 125
        {-123, 7, 2, 19.685039f},   // byte 0x85: 5 / 2 = 2, plus 3; x 4
        {127, 127, 0, 124.015748f}, // 63 + 63
        {1, 1, 5, 0.0f},            // both halves round down to 0
        {-1, 0, 0, 62.007874f},     // byte 0xFF: 127 / 2 = 63
    };
    for (const auto& r : radii)
    {
        instance.size1 = r.s1;
        instance.size2 = r.s2;
        EXPECT_NEAR(GroundcoverInstanceRadius(instance, r.shift), r.radius, 1e-4f)
            << int(r.s1) << " " << int(r.s2);
    }
}

// A box is a centre and three half axes in clip space. For the +w side, compare centre x - w with
// the sum of |axis x - axis w|. With the centre at x 2.4, w 1 the gap is 1.4: an axis with x 1, w
// -0.5 reaches 1.5, so the box stays, while w +0.5 leaves a reach of 0.5 and puts it outside.
// Equality is not outside, so a box that just touches is kept.
TEST(GroundcoverClipBoxes, StrictTestsOnEachAxisAndBehindTheEye)
{
    const struct
    {
        const char* what;
        Vector4 ax, ay, az, centre;
        bool outside;
    } cases[] = {
        {"around the origin", {0.5f, 0, 0, 0}, {0, 0.5f, 0, 0}, {0, 0, 0.5f, 0}, {0, 0, 0, 1}, false},
        {"touching +w from outside", {1, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {2, 0, 0, 1}, false},
        {"wholly above +w", {1, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {2.01f, 0, 0, 1}, true},
        {"touching -w from outside", {1, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {-2, 0, 0, 1}, false},
        {"wholly below -w", {1, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {-2.01f, 0, 0, 1}, true},
        {"y above", {0, 0, 0, 0}, {0, 0.5f, 0, 0}, {0, 0, 0, 0}, {0, 1.6f, 0, 1}, true},
        {"z lower bound is -w: inside", {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0.5f, 0}, {0, 0, -1.5f, 1}, false},
        {"z lower bound is -w: below", {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0.5f, 0}, {0, 0, -1.6f, 1}, true},
        {"w in the axes adds to the reach",
         {1, 0, 0, -0.5f},
         {0, 0, 0, 0},
         {0, 0, 0, 0},
         {2.4f, 0, 0, 1},
         false},
        {"and takes from it", {1, 0, 0, 0.5f}, {0, 0, 0, 0}, {0, 0, 0, 0}, {2.4f, 0, 0, 1}, true},
        {"behind the eye", {5, 0, 0, 0}, {0, 5, 0, 0}, {0, 0, 5, 0}, {0, 0, 0, -1}, true},
        {"reaching past the eye", {5, 0, 0, 1.5f}, {0, 5, 0, 0}, {0, 0, 5, 0}, {0, 0, 0, -1}, false},
    };
    // The rows behind the eye need a test on w itself. With centre w at -1 the gap to a side is 1
    // while the axes reach 5, so the side tests alone would keep the box. Giving one axis a w of
    // 1.5 lets the box reach w 0.5, and then it has to be kept.
    for (const auto& c : cases)
        EXPECT_EQ(IsClipBoxOutside(c.ax, c.ay, c.az, c.centre), c.outside) << c.what;
}

// Gives a test one layer with one node, one patch on that node and a block of 256 records. The raw
// pointers come from the scene and are of use only while it lives; a test that adds nodes or
// patches again works with the newly returned pointer.
class GroundcoverCullTest : public testing::Test
{
protected:
    void SetUp() override
    {
        scene = std::make_unique<GroundcoverScene>();
        nodes = scene->AddLayer(0, 1);
        patches = scene->AddPatches(nodes[0], 1);
        records = scene->AddBlock(0, 256);
        // Room for ten quads beyond the budget, so that in the budget test the quad limit stops
        // the culler and not the end of the span.
        span.assign(size_t(GroundcoverMaxQuads + 10) * 176, 0);
        output = std::make_unique<GroundcoverJobOutput>();
    }
    // One run with the eye at `eye`.
    void Run(const Vector4& eye)
    {
        // The parameters are built from scratch, so a matrix or planes set earlier are lost. Tests
        // that need their own put them in after this call and then run the culler directly. The
        // counter is passed on as it stands, so a second run claims space behind the first.
        parameters = OpenViewParameters(eye, span.data(), &counter, uint32_t(span.size() / 16), output.get());
        // The tests place the collection in slots 5, 0 and 63, so the culler cannot take it for
        // granted that the first entry is the one in use.
        parameters.collections[5] = scene->collection;
        culler.Run(parameters);
    }
    const GroundcoverVertex* Vertices(const GroundcoverBatch& batch) const
    {
        // Batch offsets count bytes from the start of the span. Within a batch, quad q starts at
        // vertex 4q.
        return reinterpret_cast<const GroundcoverVertex*>(span.data() + batch.byteOffset);
    }

    std::unique_ptr<GroundcoverScene> scene;
    GroundcoverNode* nodes = nullptr;
    GroundcoverPatch* patches = nullptr;
    GroundcoverInstance* records = nullptr;
    std::vector<uint8_t> span;
    uint32_t counter = 0;
    std::unique_ptr<GroundcoverJobOutput> output;
    GroundcoverJobParameters parameters;
    GroundcoverCuller culler;
};

// One instance at the box minimum (0, 0, 0); each row puts the eye at minus its offset, so the
// instance lies at exactly that offset from it, with the camera looking along +z.
TEST_F(GroundcoverCullTest, InstancesSurviveFacingTheirRadiusAndFade)
{
    // Sizes 64 and 64 at shift 0 give a radius of 62.99, so 56.69 is 0.9 of it and d2 / r2 is
    // 0.81. The fade shrinks the drawn size there, to 64 x 0.95 / 127 = 0.479, and is still 1 at
    // 0.7. With sizes 0 at the eye both distance and radius are 0: the instance survives, and a
    // quad of size 0 is written.
    const struct
    {
        const char* what;
        Vector4 offset;
        int8_t s1, s2;
        uint8_t shift;
        bool survives;
        float fade;
    } cases[] = {
        {"ahead, well inside", {0, 0, 10, 0}, 64, 64, 0, true, 1.0f},
        {"on the forward plane", {10, 0, 0, 0}, 64, 64, 0, true, 1.0f},
        {"a hair behind it", {10, 0, -0.001f, 0}, 64, 64, 0, false, 0},
        {"at the eye with sizes 0", {0, 0, 0, 0}, 0, 0, 0, true, 0.0f},
        {"d2 / r2 = 0.81", {0, 0, 56.692913f, 0}, 64, 64, 0, true, 0.95f},
        {"d2 / r2 = 0.7", {0, 0, 52.703f, 0}, 64, 64, 0, true, 1.0f},
        {"past its radius", {0, 0, 63.1f, 0}, 64, 64, 0, false, 0},
        {"shift 1 doubles it", {0, 0, 100, 0}, 64, 64, 1, true, 1.0f},
        {"and shift 0 does not", {0, 0, 100, 0}, 64, 64, 0, false, 0},
    };
    for (const auto& c : cases)
    {
        records[0].size1 = c.s1;
        records[0].size2 = c.s2;
        records[0].orientation[0] = 127;
        records[0].orientation[1] = -127;
        records[0].orientation[2] = 0;
        records[0].variation = 64;
        records[0].colour = 0x11223344u;
        patches[0].sizeShift = c.shift;
        counter = 0;
        Run(Vector4{-c.offset.x, -c.offset.y, -c.offset.z, 1.0f});
        // An instance counts as tested even if it is then dropped. This tells a rejected instance
        // from a patch that was never opened.
        EXPECT_EQ(output->statistics.instancesTested, 1u) << c.what;
        ASSERT_EQ(output->batchCount, c.survives ? 1u : 0u) << c.what;
        if (!c.survives)
            continue;
        const GroundcoverVertex* v = Vertices(output->batches[0]);
        // The corners run around the quad. The renderer's index pattern, 0-1-2 and 2-3-0, relies
        // on this order; swapping two corners would fold the quad over itself.
        const uint16_t corners[4][2] = {
            {0x0000, 0x0000}, {0x3C00, 0x0000}, {0x3C00, 0x3C00}, {0x0000, 0x3C00}};
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_EQ(v[k].position[0], 0.0f) << c.what;
            EXPECT_EQ(v[k].position[2], 0.0f) << c.what;
            // Signed bytes are divided by 127, so 127 and -127 become exactly 1 and -1, and the
            // variation of 64 becomes 0.504. The colour is passed through unchanged.
            EXPECT_FLOAT_EQ(v[k].orientation[0], 1.0f) << c.what;
            EXPECT_FLOAT_EQ(v[k].orientation[1], -1.0f) << c.what;
            EXPECT_EQ(v[k].orientation[2], 0.0f) << c.what;
            EXPECT_NEAR(v[k].size[0], float(c.s1) * c.fade / 127.0f, 2e-5f) << c.what;
            EXPECT_NEAR(v[k].size[1], float(c.s2) * c.fade / 127.0f, 2e-5f) << c.what;
            EXPECT_FLOAT_EQ(v[k].variation, 64.0f / 127.0f) << c.what;
            EXPECT_EQ(v[k].colour, 0x11223344u) << c.what;
            EXPECT_EQ(v[k].corner[0], corners[k][0]) << c.what << " corner " << k;
            EXPECT_EQ(v[k].corner[1], corners[k][1]) << c.what << " corner " << k;
        }
    }
}

TEST_F(GroundcoverCullTest, APatchIsSkippedPastItsDrawDistanceAndOutsideTheView)
{
    // The box spans x 0 to 4; 125 x 0.8 = 100 from its nearest face.
    patches[0].maxInstanceSize = 0.8f;
    records[0].size1 = records[0].size2 = 127;
    patches[0].sizeShift = 3;
    // The distance is taken to the box and not to its centre: from x 104 the face at x 4 is
    // exactly 100 away and passes, while the centre at x 2 would be 102 away. From inside the box
    // the distance is 0.
    const struct
    {
        const char* what;
        float eyeX;
        uint32_t tested;
    } cases[] = {{"exactly at 125 x the size", 104.0f, 1},
                 {"a hair further", 104.01f, 0},
                 {"inside the box", 2.0f, 1}};
    for (const auto& c : cases)
    {
        Run(Vector4{c.eyeX, 2.0f, 2.0f, 1.0f});
        EXPECT_EQ(output->statistics.instancesTested, c.tested) << c.what;
    }

    // A real camera: the patch in front of it is kept, the one behind it is not even tested.
    RenderCamera camera{};
    camera.InitializeDefault();
    camera.LookAt(Vector4{0.0f, 2.0f, -10.0f, 1.0f}, Vector4{0.0f, 1.0f, 0.0f, 0.0f},
                  Vector4{0.0f, 2.0f, 0.0f, 1.0f});
    Run(Vector4{0.0f, 2.0f, -10.0f, 1.0f});
    // The camera's matrix goes in after Run, which would overwrite it, and the culler is then
    // called again with the same eye.
    parameters.viewProjection = camera.frustumMatrix;
    culler.Run(parameters);
    EXPECT_EQ(output->statistics.instancesTested, 1u) << "ahead of the camera";
    camera.LookAt(Vector4{0.0f, 2.0f, -10.0f, 1.0f}, Vector4{0.0f, 1.0f, 0.0f, 0.0f},
                  Vector4{0.0f, 2.0f, -20.0f, 1.0f});
    // Only the matrix changes. The eye is still 10 from the box, far below the limit of 100, so
    // the count of 0 comes from the view test and not from the draw distance.
    parameters.viewProjection = camera.frustumMatrix;
    culler.Run(parameters);
    EXPECT_EQ(output->statistics.instancesTested, 0u) << "behind the camera";
    // To the side: at 9 to 11 ahead the view reaches x = 16 to 19.6 (16:9, x scale 0.5625). A
    // box at x 8 to 9 is in it, one at 20 to 22 is not.
    patches[0].instanceMin[0] = 8.0f;
    patches[0].instanceMax[0] = 9.0f;
    patches[0].instanceMin[2] = -1.0f;
    patches[0].instanceMax[2] = 1.0f;
    camera.LookAt(Vector4{0.0f, 2.0f, -10.0f, 1.0f}, Vector4{0.0f, 1.0f, 0.0f, 0.0f},
                  Vector4{0.0f, 2.0f, 0.0f, 1.0f});
    parameters.viewProjection = camera.frustumMatrix;
    culler.Run(parameters);
    EXPECT_EQ(output->statistics.instancesTested, 1u) << "just inside the view's edge";
    // The box's far side is 11 ahead, where the view ends at x 19.6, short of 20. The box is about
    // 22 from the eye, so again the distance is not what drops it.
    patches[0].instanceMin[0] = 20.0f;
    patches[0].instanceMax[0] = 22.0f;
    culler.Run(parameters);
    EXPECT_EQ(output->statistics.instancesTested, 0u) << "just past it";
    // A node outside the view skips its patches and its children.
    nodes[0].boxMin[2] = -60.0f;
    nodes[0].boxMax[2] = -50.0f;
    camera.LookAt(Vector4{0.0f, 2.0f, -10.0f, 1.0f}, Vector4{0.0f, 1.0f, 0.0f, 0.0f},
                  Vector4{0.0f, 2.0f, 0.0f, 1.0f});
    parameters.viewProjection = camera.frustumMatrix;
    culler.Run(parameters);
    EXPECT_EQ(output->statistics.instancesTested, 0u) << "the node's box is behind the camera";
}

TEST_F(GroundcoverCullTest, OnlyPatchesNotWhollyInsideTestTheirInstancesAgainstThePlanes)
{
    // A tall box: x and z 0 to 2, y 0 to 20, centre y 10, half width 1. Instance 0 at y 0,
    // instance 1 at y 20.
    for (int k = 0; k < 3; ++k)
        patches[0].instanceMax[k] = k == 1 ? 20.0f : 2.0f;
    patches[0].maxInstanceSize = 1.0f;
    patches[0].instanceCount = 2;
    const struct
    {
        const char* what;
        float planeY;     // outside when y > planeY
        uint16_t secondY; // instance 1's quantized height
        uint32_t inside, quads;
    } cases[] = {
        // The centre is 2 below the plane, more than the half width: wholly inside, so the
        // instance 8 above the plane is kept.
        {"wholly inside skips the plane test", 12.0f, 65535, 1, 2},
        // 0.5 below: not wholly inside; the instance 9.5 above it is dropped.
        {"not wholly inside drops the instance outside", 10.5f, 65535, 0, 1},
        // y 10.99, within its maximum size (1) of the plane: kept.
        {"an instance within its size of the plane", 10.5f, 36000, 0, 2},
    };
    for (const auto& c : cases)
    {
        // Heights are fractions of the box's 20 units: 65535 is y 20, and 36000 is 36000 / 65535 x
        // 20 = 10.99, only 0.49 above the plane at 10.5.
        records[1].position[1] = c.secondY;
        Run(Vector4{1.0f, 10.0f, -5.0f, 1.0f});
        // The four planes are stored by component: their x parts, y parts, z parts and distances,
        // one lane per plane. Lane 0 is the plane under test. The other three have a zero normal
        // and a distance of 1.0e6, so they cut nothing.
        parameters.planes[0] = {0, 0, 0, 0};
        parameters.planes[1] = {1.0f, 0, 0, 0};
        parameters.planes[2] = {0, 0, 0, 0};
        parameters.planes[3] = {c.planeY, 1.0e6f, 1.0e6f, 1.0e6f};
        culler.Run(parameters);
        EXPECT_EQ(output->statistics.insidePatches, c.inside) << c.what;
        EXPECT_EQ(output->statistics.quads, c.quads) << c.what;
    }
}

TEST_F(GroundcoverCullTest, TheQuadBudgetCutsOneBatchAndSkipsEveryLaterPatch)
{
    // 156 patches of 128 and one of 22 make 19,990 quads; then 30 survivors, then 5.
    const uint32_t n = 159;
    patches = scene->AddPatches(nodes[0], n);
    for (uint32_t i = 0; i < n; ++i)
        patches[i].instanceCount = i < 156 ? 128 : i == 156 ? 22 : i == 157 ? 30 : 5;
    Run(Vector4{2.0f, 2.0f, -10.0f, 1.0f});
    // An assert, because the lines below index batches 156 and 157. When the patch of 30 comes up,
    // 19,990 quads are already in, so 10 of its quads fit and make 40 vertices.
    ASSERT_EQ(output->batchCount, 158u);
    EXPECT_EQ(output->batches[156].vertexCount, 88u);
    EXPECT_EQ(output->batches[157].vertexCount, 40u) << "the batch loses its last 20 quads";
    EXPECT_EQ(output->statistics.quads, 20000u);
    EXPECT_EQ(output->statistics.batches, 158u);
    // The patch of 30 is tested in full before its batch is cut, so all 30 count here.
    EXPECT_EQ(output->statistics.instancesTested, 156u * 128 + 22 + 30) << "the last patch is not looked at";
    // Batches follow each other in the span: 11 units per quad.
    EXPECT_EQ(output->batches[157].byteOffset, 19990u * 176);
    // The cut comes before the claim: the last batch takes 10 x 11 units and not 30 x 11, so the
    // counter ends exactly at the budget.
    EXPECT_EQ(counter, 20000u * 11);
}

TEST_F(GroundcoverCullTest, NoMoreThan256BatchesAndNoBatchWithoutVertexSpace)
{
    patches = scene->AddPatches(nodes[0], 300);
    Run(Vector4{2.0f, 2.0f, -10.0f, 1.0f});
    EXPECT_EQ(output->batchCount, 256u);
    // Of 300 patches with one instance each, 256 are tested: once the batch list is full, the
    // remaining patches are not opened.
    EXPECT_EQ(output->statistics.instancesTested, 256u);

    // Room for 25 quads: two patches of 10 fit, the third claim fails and the fourth too (the
    // counter stays past the capacity).
    patches = scene->AddPatches(nodes[0], 4);
    for (uint32_t i = 0; i < 4; ++i)
        patches[i].instanceCount = 10;
    counter = 0;
    // Built here because Run always offers the whole span. The capacity is 275 units and a patch
    // claims 110, so the claims end at 110, 220, 330 and 440, and only the first two fit. A failed
    // claim is not given back, yet its quads stay out of the statistics.
    parameters =
        OpenViewParameters(Vector4{2.0f, 2.0f, -10.0f, 1.0f}, span.data(), &counter, 25 * 11, output.get());
    parameters.collections[0] = scene->collection;
    culler.Run(parameters);
    EXPECT_EQ(output->batchCount, 2u);
    EXPECT_EQ(counter, 4u * 110);
    EXPECT_EQ(output->statistics.quads, 20u);
}

TEST_F(GroundcoverCullTest, APatchOfMoreThan128InstancesDrawsItsFirst128)
{
    // Without the clamp the staging area (128 quads) would be overrun.
    patches[0].instanceCount = 200;
    Run(Vector4{2.0f, 2.0f, -10.0f, 1.0f});
    ASSERT_EQ(output->batchCount, 1u);
    EXPECT_EQ(output->batches[0].vertexCount, 512u);
    EXPECT_EQ(output->statistics.instancesTested, 128u);
    // The block's records carry their index in the colour, so vertex 508, the first of the last
    // quad, has to come from record 127.
    EXPECT_EQ(Vertices(output->batches[0])[4 * 127].colour, 0xFF000000u | 127);
}

TEST_F(GroundcoverCullTest, BatchesNameTheirRecordSlotTechniqueAndShiftInWalkOrder)
{
    // Layer 0: root with patch A and children 2 then 1; node 1 holds B, node 2 holds C (decal).
    // Layer 1 has no nodes; layer 2 holds D. Expected order: A, C, B, D.
    nodes = scene->AddLayer(0, 3);
    nodes[0].childCount = 2;
    nodes[0].children[0] = 2;
    nodes[0].children[1] = 1;
    GroundcoverPatch* a = scene->AddPatches(nodes[0], 1);
    GroundcoverPatch* b = scene->AddPatches(nodes[1], 1);
    GroundcoverPatch* c = scene->AddPatches(nodes[2], 1);
    scene->collection->layerCount = 3;
    GroundcoverPatch* d = scene->AddPatches(scene->AddLayer(2, 1)[0], 1);
    GroundcoverInstance* second = scene->AddBlock(2, 4);
    // The flags show which bit matters. C has only the bit of value 2 and gets slot 3 and
    // technique 22; B has the other seven bits, 0xFD, and still gets slot 2 and technique 13, as
    // with no flags at all.
    const struct
    {
        GroundcoverPatch* patch;
        uint32_t material;
        uint8_t flags, shift;
        uint16_t block, first;
        uint32_t instances;
    } setup[] = {
        {a, 1, 0, 3, 0, 0, 1}, {b, 3, 0xFD, 0, 2, 1, 3}, {c, 0, 2, 7, 0, 0, 2}, {d, 2, 0, 1, 0, 0, 1}};
    for (const auto& s : setup)
    {
        s.patch->materialIndex = s.material;
        s.patch->flags = s.flags;
        s.patch->sizeShift = s.shift;
        s.patch->blockIndex = s.block;
        s.patch->firstInstance = s.first;
        s.patch->instanceCount = s.instances;
    }
    Run(Vector4{2.0f, 2.0f, -10.0f, 1.0f});
    // Offsets add up the quads of the batches before: A has 1, C has 2 and B has 3, so the batches
    // start at quads 0, 1, 3 and 6.
    const struct
    {
        uint32_t offset;
        uint32_t material;
        uint16_t vertices;
        uint8_t slot, technique, shift;
    } expected[] = {
        {0, 1, 4, 2, 13, 3}, {176, 0, 8, 3, 22, 7}, {3 * 176, 3, 12, 2, 13, 0}, {6 * 176, 2, 4, 2, 13, 1}};
    ASSERT_EQ(output->batchCount, 4u);
    for (uint32_t i = 0; i < 4; ++i)
    {
        const GroundcoverBatch& batch = output->batches[i];
        EXPECT_EQ(batch.byteOffset, expected[i].offset) << i;
        EXPECT_EQ(batch.materialRecord, scene->materials + expected[i].material) << i;
        EXPECT_EQ(batch.vertexCount, expected[i].vertices) << i;
        EXPECT_EQ(batch.viewSlot, expected[i].slot) << i;
        EXPECT_EQ(batch.technique, expected[i].technique) << i;
        EXPECT_EQ(batch.sizeShift, expected[i].shift) << i;
    }
    // B reads block 2 from its second record on.
    EXPECT_EQ(Vertices(output->batches[2])[0].colour, second[1].colour);
    // B's first instance is 1, so its three quads are records 1 to 3, and vertex 8 opens the third
    // of them.
    EXPECT_EQ(Vertices(output->batches[2])[8].colour, second[3].colour);
    // A switched-off layer count hides layer 2.
    scene->collection->layerCount = 2;
    Run(Vector4{2.0f, 2.0f, -10.0f, 1.0f});
    EXPECT_EQ(output->batchCount, 3u);
}

TEST_F(GroundcoverCullTest, ChildLinksThatLoopEndAtTheDepthBound)
{
    // Data that never went through the load check: the root is its own child.
    nodes[0].childCount = 1;
    nodes[0].children[0] = 0;
    Run(Vector4{2.0f, 2.0f, -10.0f, 1.0f});
    // Each visit to the root adds one batch, so the batch count equals the number of levels
    // walked, with the root itself as the first.
    EXPECT_EQ(output->batchCount, kGroundcoverMaxTreeDepth);
    // A child index past the array is not followed.
    nodes[0].children[0] = 7;
    Run(Vector4{2.0f, 2.0f, -10.0f, 1.0f});
    // The node array holds one node, so index 7 is skipped while the root's own patch is still
    // drawn.
    EXPECT_EQ(output->batchCount, 1u);
}

TEST(GroundcoverJobEntry, RunsTheCullerInABorrowedScratchBufferAndGivesItBack)
{
    ASSERT_TRUE(InitJobScratchBuffers(4096));
    GroundcoverScene scene;
    GroundcoverNode* nodes = scene.AddLayer(0, 1);
    scene.AddPatches(nodes[0], 1);
    scene.AddBlock(0, 1);
    std::vector<uint8_t> span(176);
    uint32_t counter = 0;
    auto output = std::make_unique<GroundcoverJobOutput>();
    GroundcoverJobParameters p =
        OpenViewParameters(Vector4{2, 2, -10, 1}, span.data(), &counter, 11, output.get());
    p.collections[63] = scene.collection;
    // The parameters travel as an address in an integer plus their size, in the same order in
    // which the renderer hands them to AddJob. The object has to stay alive until the job is done.
    GroundcoverJob(0, reinterpret_cast<uintptr_t>(&p), sizeof p, 0);
    EXPECT_EQ(output->batchCount, 1u);
    EXPECT_EQ(output->statistics.quads, 1u);
    // All seven buffers are free again.
    void* held[JobScratchBufferCount];
    // Holding the full number of buffers at once works only if the job returned the one it
    // borrowed. They go back before the pool is freed.
    for (void*& h : held)
        EXPECT_NE(h = AcquireJobScratchBuffer(), nullptr);
    for (void* h : held)
        ReleaseJobScratchBuffer(h);
    FreeJobScratchBuffers();
}
} // namespace groundcover_culler_test
