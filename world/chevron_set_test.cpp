/*
 * Checks a chevron store from record intake to draw packets: sorting by kind, staged loading,
 * collision panels for cars, the packed surface word, strip and board vertices, and batching.
 * Records are built as straight lines along x, so that expected coordinates, lengths and distances
 * can be worked out by hand. The collision tests read the triangles back from a command buffer
 * that the fixture owns, while the drawing tests count packets in a single draw slot. Most tests
 * that need a ready set write its state directly instead of going through the loader.
 */
#include "world/chevron_set.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "collision/volumes/scene_commands.h"
#include "resource/loader/loader_test_support.h"
#include "world/model_library.h"

using KoMathVPU::Vector4;
using VX::Scene::CachedTriangle;

namespace
{
// A straight record from `from` to `to`: P(t) = (to - from) t + from.
WorldShapeRecord ChevronStraight(uint32_t kind, Vector4 from, Vector4 to, Vector4 side = {0, 0, -1, 0})
{
    // The cubic and quadratic coefficients stay zero, which leaves P(t) linear. Equal steps in t
    // are then equal distances along the line.
    WorldShapeRecord r = {};
    // w is 0 here and the start point supplies w = 1, so each evaluated point keeps w = 1.
    r.curve[2] = {to.x - from.x, to.y - from.y, to.z - from.z, 0.0f};
    r.curve[3] = from;
    r.sideNormal = side;
    // The length is the exact distance, not the sum of ten chords that Set would store.
    // Zero-length records are possible, since nothing here divides by it.
    r.length =
        std::sqrt(r.curve[2].x * r.curve[2].x + r.curve[2].y * r.curve[2].y + r.curve[2].z * r.curve[2].z);
    r.kind = kind;
    return r;
}

// Reads the vector as four consecutive floats starting at x, so lane must be 0 to 3. In a cached
// triangle group the lane picks one of the four triangles.
float ChevronLane(const Vector4& v, uint32_t lane)
{
    return (&v.x)[lane];
}

// Gives each test a constructed set and its own scene buffer. The rig is declared before the set
// and is therefore destroyed after it.
class ChevronSetTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(rig.Start());
        set = std::make_unique<ChevronSet>();
        set->Construct();
        // With this pointer set, insertions land in the buffer the tests read; left null, the set
        // would look for the scene's inbox through the module directory.
        set->sceneCommands = scene.get();
    }
    void Add(const WorldShapeRecord& r) { set->AddRecord(&r); }
    // The tests give records different lengths and use them as identities, so one comparison
    // checks both which records remain and their order.
    std::vector<float> Lengths(const WorldShapeRecord* list, uint32_t n) const
    {
        std::vector<float> out;
        for (uint32_t i = 0; i < n; ++i)
            out.push_back(list[i].length);
        return out;
    }

    loader_test::ManagerRig rig;
    std::unique_ptr<ChevronSet> set;
    std::unique_ptr<VX::Scene::SceneCommandBuffer> scene = std::make_unique<VX::Scene::SceneCommandBuffer>();
};
} // namespace

TEST_F(ChevronSetTest, RecordsGoByKindAndRemovalKeepsTheirOrder)
{
    // Kinds run 0, 1, 2, 0, 1, 2 with lengths 1 to 6. Kind 0 goes to the lines, while kinds 1 and
    // 2 share the board list in order of arrival.
    for (uint32_t i = 0; i < 6; ++i)
        Add(ChevronStraight(i % 3, {0, 0, 0, 1}, {float(i + 1), 0, 0, 1}));
    EXPECT_EQ(Lengths(set->lines, set->lineCount), (std::vector<float>{1, 4}));
    EXPECT_EQ(Lengths(set->boards, set->boardCount), (std::vector<float>{2, 3, 5, 6}));
    set->RemoveKind(7);
    EXPECT_EQ(set->boardCount, 4u) << "no record of that kind: nothing changes";
    // Takes out lengths 2 and 5, which are interleaved with the kind 2 boards, so the survivors
    // have to close up without being reordered.
    set->RemoveKind(1);
    EXPECT_EQ(Lengths(set->boards, set->boardCount), (std::vector<float>{3, 6}));
    EXPECT_EQ(set->lineCount, 2u);
    set->RemoveKind(-1);
    EXPECT_EQ(set->lineCount, 0u);
    EXPECT_EQ(set->boardCount, 0u);

    // Both lists are overfilled, 60 into 48 and 20 into 16. Surplus records are dropped and the
    // counts stop at capacity.
    for (uint32_t i = 0; i < 60; ++i)
        Add(ChevronStraight(0, {0, 0, 0, 1}, {1, 0, 0, 1}));
    for (uint32_t i = 0; i < 20; ++i)
        Add(ChevronStraight(1, {0, 0, 0, 1}, {1, 0, 0, 1}));
    EXPECT_EQ(set->lineCount, 48u);
    EXPECT_EQ(set->boardCount, 16u);
}

TEST_F(ChevronSetTest, LoadAcquiresBothResourcesByNameHash)
{
    // The first call only queues the two requests and moves to state 2; it cannot report ready
    // yet.
    EXPECT_FALSE(set->Load());
    EXPECT_EQ(set->state, 2u);
    const ResourceAcquireEntry* line = set->acquireList.head;
    ASSERT_NE(line, nullptr);
    ASSERT_NE(line->next, nullptr);
    EXPECT_EQ(line->idLow, 0x71B7F21Cu);
    EXPECT_EQ(line->idHigh, 0u);
    EXPECT_EQ(line->next->idLow, 0xF7EA3B74u);
    // The list holds pointers to the set's own handle members, so the set must stay at the same
    // address while requests are pending.
    EXPECT_EQ(line->handleOut, &set->lineResource);
    EXPECT_EQ(line->next->handleOut, &set->boardMaterial);
    EXPECT_FALSE(set->Load()) << "pending";
    // Marks the list complete by hand in place of the loader, so the next call can move on from
    // pending to ready.
    set->acquireList.state = Contract::StateComplete;
    EXPECT_TRUE(set->Load());
    EXPECT_EQ(set->state, ChevronSet::kReady);
}

TEST(ChevronFold, FlatEdgesKeepOneAndFoldsTakeTheHalfAngleCosine)
{
    // up x side is (0, 1, 0). It points along e, so that fold counts, and against back, so that
    // one gives 1. At 90 degrees the value is cos(45) = 0.7071.
    const Vector4 up = {0, 0, 1, 0}, side = {1, 0, 0, 0}, e = {0, 1, 0, 0}, back = {0, -1, 0, 0};
    EXPECT_FLOAT_EQ(ChevronSet::FoldValue(up, up, e), 1.0f);
    EXPECT_NEAR(ChevronSet::FoldValue(up, side, e), 0.70710677f, 1e-5f);
    EXPECT_FLOAT_EQ(ChevronSet::FoldValue(up, side, back), 1.0f) << "folding the other way";
    // Here up x opposite is (0, -0.6, 0), so the edge has to be -y for the fold to count.
    const Vector4 opposite = {-0.6f, 0.0f, -0.8f, 0};
    // theta = acos(-0.8): cos(theta / 2) = sqrt((1 - 0.8) / 2).
    EXPECT_NEAR(ChevronSet::FoldValue(up, opposite, {0, -1, 0, 0}), std::sqrt(0.1f), 1e-5f);
}

TEST_F(ChevronSetTest, PanelsCoverTheSamplesNearTheCarAndFaceTheSideNormal)
{
    // 64 m is 16 panels of 4 m, the most the output array holds. From x = 10 the 25 m reach ends
    // at x = 35: the panel from 32 to 36 still has samples inside, the one from 36 does not, which
    // leaves nine.
    const WorldShapeRecord line = ChevronStraight(0, {0, 0, 0, 1}, {64, 0, 0, 1});
    CachedTriangle panels[ChevronSet::kPanels];
    // Samples every 2 m; a panel spans 4 m: those with a sample within 25 m of x = 10.
    ASSERT_EQ(ChevronSet::BuildPanels(line, {10, 0, 0, 1}, 0x1234, panels), 9u);
    // The data is laid out by component: vectors 0 to 2 are x, y, z of vertex 0 for four
    // triangles, 3 to 5 those of vertex 1, and 6 to 8 those of vertex 2. The heights show a panel
    // reaching from 2 m below the curve to 10 m above it.
    const CachedTriangle& p = panels[0];
    // Triangle 0: a lowered, a raised, b raised.
    EXPECT_FLOAT_EQ(ChevronLane(p.vectors[0], 0), 0.0f);
    EXPECT_FLOAT_EQ(ChevronLane(p.vectors[1], 0), -2.0f);
    EXPECT_FLOAT_EQ(ChevronLane(p.vectors[4], 0), 10.0f);
    EXPECT_FLOAT_EQ(ChevronLane(p.vectors[6], 0), 2.0f);
    EXPECT_FLOAT_EQ(ChevronLane(p.vectors[7], 0), 10.0f);
    // Triangle 3 ends at c = 4 m.
    EXPECT_FLOAT_EQ(ChevronLane(p.vectors[6], 3), 4.0f);
    // These two lanes carry integer bits, so they are copied out as bytes. As a float, 0xFFFFFFFF
    // is a NaN and would never compare equal.
    uint32_t bits = 0, word = 0;
    std::memcpy(&bits, &p.vectors[9].z, 4);
    std::memcpy(&word, &p.vectors[10].x, 4);
    EXPECT_EQ(bits, 0xFFFFFFFFu);
    EXPECT_EQ(word, 0x1234u);
    const float v11[4] = {0, 1, 0, 1}, v12[4] = {1, 1, 1, 1}, v13[4] = {1, 0, 1, 0};
    for (uint32_t lane = 0; lane < 4; ++lane)
    {
        EXPECT_FLOAT_EQ(ChevronLane(p.vectors[11], lane), v11[lane]) << lane;
        EXPECT_FLOAT_EQ(ChevronLane(p.vectors[12], lane), v12[lane]) << "flat: every fold 1, lane " << lane;
        EXPECT_FLOAT_EQ(ChevronLane(p.vectors[13], lane), v13[lane]) << lane;
    }
    EXPECT_FLOAT_EQ(ChevronLane(panels[1].vectors[13], 0), 1.0f) << "straight panels fold with 1";

    // The side normal reversed: the same triangles, vertices 1 and 2 swapped.
    const WorldShapeRecord flipped = ChevronStraight(0, {0, 0, 0, 1}, {64, 0, 0, 1}, {0, 0, 1, 0});
    CachedTriangle other[ChevronSet::kPanels];
    ASSERT_EQ(ChevronSet::BuildPanels(flipped, {10, 0, 0, 1}, 0, other), 9u);
    // Triangle 0 runs (0, -2), (0, 10), (2, 10), whose cross product points to -z, the default
    // side normal. Facing +z therefore needs the opposite winding, which the swap of vertices 1
    // and 2 gives.
    for (uint32_t axis = 0; axis < 3; ++axis)
        for (uint32_t lane = 0; lane < 4; ++lane)
        {
            EXPECT_FLOAT_EQ(ChevronLane(other[0].vectors[3 + axis], lane),
                            ChevronLane(p.vectors[6 + axis], lane));
            EXPECT_FLOAT_EQ(ChevronLane(other[0].vectors[6 + axis], lane),
                            ChevronLane(p.vectors[3 + axis], lane));
        }

    // A board samples 8 times; a car far from every sample gets none.
    const WorldShapeRecord board = ChevronStraight(1, {0, 0, 0, 1}, {16, 0, 0, 1});
    // 16 m in 8 steps is again 2 m per sample, so four 4 m panels, all within 25 m of x = 8.
    // Moving the car 40 m sideways puts every sample out of reach.
    EXPECT_EQ(ChevronSet::BuildPanels(board, {8, 0, 0, 1}, 0, panels), 4u);
    EXPECT_EQ(ChevronSet::BuildPanels(board, {8, 0, 40, 1}, 0, panels), 0u);
}

TEST_F(ChevronSetTest, CollisionGoesToQualifyingCarsWithin250Metres)
{
    set->state = ChevronSet::kReady;
    Add(ChevronStraight(0, {0, 0, 0, 1}, {64, 0, 0, 1}));
    const auto place = [&](uint32_t car, float x, uint32_t slot)
    {
        ChevronCarView& c = set->cars[car];
        // The four ones are active, hasVehicle, worldCollision and slotInUse, in declaration
        // order. Each call therefore restores flags that a test cleared earlier.
        c = {1, 1, 1, 1, slot, {x, 0, 0, 1}};
    };
    place(0, 10.0f, 5);
    place(1, 282.0f, 6); // exactly 250 m from P(0.5) = (32, 0, 0)
    place(2, 10.0f, 7);
    set->cars[2].worldCollision = 0;
    place(3, 10.0f, 8);
    set->cars[3].slotInUse = 0;
    set->UpdateCollision(nullptr);
    // All nine come from car 0, the same count BuildPanels gives for this line and position.
    ASSERT_EQ(scene->triangleInsertions.GetCount(), 9u);
    for (uint32_t i = 0; i < 9; ++i)
        EXPECT_EQ(scene->triangleInsertions[i].slot, 5u);

    // Not ready: nothing, and the acquisition is asked for.
    scene->triangleInsertions.Clear();
    // In state 0 the update inserts nothing but still drives the acquisition, which reaches state
    // 2 as after a first Load.
    set->state = 0;
    set->UpdateCollision(nullptr);
    EXPECT_EQ(scene->triangleInsertions.GetCount(), 0u);
    EXPECT_EQ(set->state, 2u);

    // The insertion list holds 128.
    set->state = ChevronSet::kReady;
    // Eight cars near four lines would give 8 * 4 * 9 = 288 panels; the list stops at 128 and the
    // rest are dropped.
    for (uint32_t car = 0; car < ChevronSet::kCars; ++car)
        place(car, 10.0f, car);
    for (uint32_t i = 0; i < 3; ++i)
        Add(ChevronStraight(0, {0, 0, 0, 1}, {64, 0, 0, 1}));
    set->UpdateCollision(nullptr);
    EXPECT_EQ(scene->triangleInsertions.GetCount(), 128u);
}

TEST(ChevronSurface, TheWordCarriesTheBarrierIndexAndItsFlags)
{
    // Addresses inside this block are stored as 32-bit values, so it has to lie in low memory. The
    // entry sits at its start and the resource data begins 256 bytes in.
    loader_test::LowBlock block{1 << 12};
    std::memset(block.Base(), 0, block.Size());
    auto* entry = new (block.Base()) ResourceEntry();
    uint8_t* main = block.Base() + 256;
    entry->data[MAIN] = uint32_t(uintptr_t(main));
    entry->size[MAIN] = uint32_t(block.Size() - 256);
    // Writes an eight-byte handle, entry and offset, into the data at the given position.
    auto handle = [&](uint32_t at, uint32_t offset)
    {
        DovResource::THandle h;
        h.entry = entry;
        h.offset = offset;
        std::memcpy(main + at, &h, 8);
    };
    // Library at 0, table at 64 (three entries, 96 bytes each from 128); the barrier is entry 2.
    handle(32, 128 + 2 * 96);
    const uint32_t table = uint32_t(uintptr_t(main + 64)), count = 3;
    std::memcpy(main + 48, &table, 4);
    std::memcpy(main + 52, &count, 4);
    // The entries start at 128, 224 and 320. The barrier handle also holds 320, so the search
    // matches index 2.
    for (uint32_t e = 0; e < 3; ++e)
        handle(64 + 8 * e, 128 + 96 * e);
    uint8_t* barrier = main + 128 + 2 * 96;
    barrier[76] = 1; // 1
    // Any non-zero byte sets its flag, so 9 contributes just the 8 bit. The word becomes 512 + 1 +
    // 8 + 32 = 553, or 617 with the 64 for kind 2.
    barrier[79] = 9; // 8
    barrier[81] = 1; // 32
    ModelLibrary models;
    DovResource::THandle library;
    library.entry = entry;
    ASSERT_TRUE(models.Init(library));
    EXPECT_EQ(ChevronSet::SurfaceWord(&models, 0), (2u << 8) | 1u | 8u | 32u);
    EXPECT_EQ(ChevronSet::SurfaceWord(&models, 2), (2u << 8) | 1u | 8u | 32u | 64u);
    barrier[76] = 0;
    barrier[80] = 1; // 2
    barrier[78] = 1; // 4
    barrier[77] = 1; // 16
    // Bytes 79 and 81 are still set from above, so 8 and 32 appear again beside the three new
    // flags.
    EXPECT_EQ(ChevronSet::SurfaceWord(&models, 1), (2u << 8) | 2u | 4u | 8u | 16u | 32u);
    handle(32, 1000); // no entry matches
    // Without a match the whole word is 0; even the 64 for kind 2 is left out.
    EXPECT_EQ(ChevronSet::SurfaceWord(&models, 2), 0u);
}

// --- Drawing ------------------------------------------------------------------------------------

#include "world/world_draw_test_support.h"

TEST(ChevronStrips, OneQuadPer7MetresFadedAtBothEnds)
{
    // The counts fit ceil(L * (1.0f / 7.0f)) points with one quad between neighbours. In float, 14
    // and 70 give exactly 2 and 10, but 21 gives slightly over 3, hence four points and three
    // quads. Rearranging that arithmetic can change the count at multiples of 7.
    const struct
    {
        float length;
        uint32_t vertices;
    } cases[] = {{0.0f, 0},   {7.0f, 0},   {14.0f, 6},    {14.1f, 12},
                 {21.0f, 18}, {70.0f, 54}, {455.0f, 384}, {500.0f, 384}};
    for (const auto& c : cases)
    {
        WorldShapeRecord r = ChevronStraight(0, {0, 0, 0, 1}, {c.length, 0, 0, 1});
        ChevronVertex v[ChevronSet::kStripVertices];
        EXPECT_EQ(ChevronSet::BuildLineStrip(r, v), c.vertices) << c.length;
    }

    // 20 m: three points, two quads of 10 m; u grows by 10 / 7 per quad.
    WorldShapeRecord r = ChevronStraight(0, {0, 1, 0, 1}, {20.0f, 1, 0, 1});
    ChevronVertex v[ChevronSet::kStripVertices];
    ASSERT_EQ(ChevronSet::BuildLineStrip(r, v), 12u);
    // First quad: p bottom, p top, c top, p bottom, c top, c bottom.
    EXPECT_FLOAT_EQ(v[0].y, 1.0f);
    EXPECT_FLOAT_EQ(v[1].y, 4.5f);
    EXPECT_FLOAT_EQ(v[2].x, 10.0f);
    EXPECT_FLOAT_EQ(v[2].y, 4.5f);
    EXPECT_FLOAT_EQ(v[5].y, 1.0f);
    EXPECT_FLOAT_EQ(v[0].u, 0.0f);
    EXPECT_FLOAT_EQ(v[0].v, 1.0f);
    EXPECT_FLOAT_EQ(v[1].v, 0.0f);
    EXPECT_FLOAT_EQ(v[2].u, 10.0f / 7.0f);
    EXPECT_FLOAT_EQ(v[11].u, 20.0f / 7.0f);
    // Alpha 0 for p on the first quad and c on the last, opaque white elsewhere.
    const uint32_t expected[12] = {0x00FFFFFFu, 0x00FFFFFFu, 0xFFFFFFFFu, 0x00FFFFFFu,
                                   0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
                                   0x00FFFFFFu, 0xFFFFFFFFu, 0x00FFFFFFu, 0x00FFFFFFu};
    for (uint32_t i = 0; i < 12; ++i)
        EXPECT_EQ(v[i].colour, expected[i]) << i;
}

TEST(ChevronStrips, ABoardRepeatsItsTextureAlongItsLength)
{
    // L = 100: r = ceil(2) + 0.5 = 2.5, h = 100 / 2.5 / 2 = 20.
    WorldShapeRecord r = ChevronStraight(1, {0, 0, 0, 1}, {100.0f, 0, 0, 1});
    ChevronVertex v[6];
    ASSERT_EQ(ChevronSet::BuildBoard(r, v), 6u);
    // The corner order matches a strip quad: P(0) bottom, P(0) top, P(1) top, then P(0) bottom,
    // P(1) top, P(1) bottom. v is 1 along the bottom and 0 along the top.
    const float expected[6][5] = {{0, 0, 0, 0, 1}, {0, 20, 0, 0, 0},      {100, 20, 2.5f, 0, 0},
                                  {0, 0, 0, 0, 1}, {100, 20, 2.5f, 0, 0}, {100, 0, 2.5f, 1, 0}};
    for (uint32_t i = 0; i < 6; ++i)
    {
        EXPECT_FLOAT_EQ(v[i].x, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(v[i].y, expected[i][1]) << i;
        EXPECT_FLOAT_EQ(v[i].u, expected[i][2]) << i;
        EXPECT_FLOAT_EQ(v[i].v, i == 5 ? 1.0f : expected[i][4]) << i;
    }
    // L = 10: r = ceil(0.2) + 0.5 = 1.5.
    WorldShapeRecord small = ChevronStraight(1, {0, 0, 0, 1}, {10.0f, 0, 0, 1});
    // The height is half the length of one repeat, so a short board is also a low one: 10 / 1.5 /
    // 2 = 3.33 m.
    ChevronSet::BuildBoard(small, v);
    EXPECT_FLOAT_EQ(v[2].u, 1.5f);
    EXPECT_FLOAT_EQ(v[1].y, 10.0f / 1.5f / 2.0f);
}

namespace
{
// Adds a ready set, with a material for each kind, to the drawing rig, so Draw can run without any
// loading.
class ChevronDraw : public WorldDrawRig
{
protected:
    void SetUp() override
    {
        WorldDrawRig::SetUp();
        set = std::make_unique<ChevronSet>();
        set->Construct();
        // State and handles are filled in after Construct, which would reset them to state 0 with
        // nothing acquired.
        set->state = ChevronSet::kReady;
        set->lineResource = HandleTo(MaterialFor(ChevronSet::kLineTechnique), sizeof(Material));
        set->boardMaterial = HandleTo(MaterialFor(ChevronSet::kBoardTechnique), sizeof(Material));
        inputs.eyePosition = {0.0f, 0.0f, 0.0f, 1.0f};
        // The 2 tells this matrix apart from the identity world matrix when the constants are read
        // back.
        inputs.viewProjection.rows[0].x = 2.0f;
    }
    uint32_t Packets() const { return ListEntryCount(wide.buffers[ChevronSet::kDrawSlot]); }
    void Add(const WorldShapeRecord& r) { set->AddRecord(&r); }

    std::unique_ptr<ChevronSet> set;
    ChevronDrawInputs inputs;
};
} // namespace

TEST_F(ChevronDraw, LinesGoInBatchesOf96AndOnlyNearTheEye)
{
    // 455 m: 64 quads, 384 vertices, four batches; its midpoint at 227.5 m.
    Add(ChevronStraight(0, {0, 0, 0, 1}, {455.0f, 0, 0, 1}));
    // Midpoint 600 m away: not drawn.
    Add(ChevronStraight(0, {590.0f, 0, 0, 1}, {610.0f, 0, 0, 1}));
    // Short: never drawn.
    Add(ChevronStraight(0, {0, 0, 0, 1}, {7.0f, 0, 0, 1}));
    set->SetShaderVectors({1, 2, 3, 4}, {5, 6, 7, 8});
    set->Draw(&context, &view, inputs);
    // 384 / 96 = 4 packets, all from the first line. The second has its midpoint at exactly 600 m,
    // whose square equals the limit, so the limit itself is out even though the line's near end is
    // at 590 m.
    EXPECT_EQ(Packets(), 4u);
    // The constant slots hold addresses of the data, not the data. Slot 136 leads to the second
    // vector passed to SetShaderVectors.
    const auto* b = reinterpret_cast<const float*>(uintptr_t(context.constants.values[136]));
    ASSERT_NE(b, nullptr);
    EXPECT_FLOAT_EQ(b[0], 5.0f);
    const auto* vp = reinterpret_cast<const float*>(uintptr_t(context.constants.values[10]));
    ASSERT_NE(vp, nullptr);
    EXPECT_FLOAT_EQ(vp[0], 2.0f);
    // The world matrix is the identity, since strip vertices are already in world coordinates.
    const auto* world = reinterpret_cast<const float*>(uintptr_t(context.constants.values[0]));
    ASSERT_NE(world, nullptr);
    EXPECT_FLOAT_EQ(world[0], 1.0f);
    EXPECT_FLOAT_EQ(world[1], 0.0f);
}

TEST_F(ChevronDraw, BoardsAreOneQuadAndAKindWithoutItsResourceIsSkipped)
{
    Add(ChevronStraight(1, {0, 0, 0, 1}, {20.0f, 0, 0, 1}));
    // 70 m gives 54 vertices, which fit in one batch of 96.
    Add(ChevronStraight(0, {0, 0, 0, 1}, {70.0f, 0, 0, 1}));
    set->Draw(&context, &view, inputs);
    EXPECT_EQ(Packets(), 2u) << "one line batch, one board";

    // Empties the recorded packets, so each count covers a single Draw.
    wide.Reset();
    // The state stays ready while the handle is empty, so Draw must check each kind's resource as
    // well as the state.
    set->boardMaterial = DovResource::THandle();
    set->Draw(&context, &view, inputs);
    EXPECT_EQ(Packets(), 1u) << "the board material never arrived";
    wide.Reset();
    set->lineResource = DovResource::THandle();
    set->Draw(&context, &view, inputs);
    EXPECT_EQ(Packets(), 0u);
}

TEST_F(ChevronDraw, NothingBeforeReadyOrWithoutRecords)
{
    set->Draw(&context, &view, inputs);
    EXPECT_EQ(Packets(), 0u);
    Add(ChevronStraight(1, {0, 0, 0, 1}, {20.0f, 0, 0, 1}));
    // Now a record exists but the acquisition is still pending, so the state alone has to stop the
    // draw.
    set->state = 2;
    set->Draw(&context, &view, inputs);
    EXPECT_EQ(Packets(), 0u);
    EXPECT_EQ(context.constants.values[135], 0u) << "no shader input written either";
}
