/*
 * Checks how glow sprites are queued, sorted and written as camera-facing quads, and how corona
 * visibility queries become points. Payloads enter through Add, SortKeys orders their keys, and
 * EmitRun or Flush turns neighbouring keys into primitives; queries run separately from
 * BeginQueries through AddQuery to FlushCoronas. One fixture gives the batcher aligned storage,
 * another also gives it a view with render lists, and a third, derived from that one, adds a glow
 * template so that a whole pass can run. Results are read back from vertex memory, list entry
 * counts and the context's constant and sampler slots.
 */
#include "effects/effect_primitive_batcher.h"

#include <gtest/gtest.h>

#include <cstring>

#include <cmath>
#include <memory>
#include <vector>

#include "effects/effect_draw_test_support.h"
#include "effects/glow_passes.h"
#include "effects/glow_template.h"
#include "effects/pass_workspace.h"
#include "effects/render_interface_lists.h"
#include "platform/virtual_memory.h"
#include "resource/loader/resource_entry.h"

namespace batcher_tests
{
using KoMathVPU::Vector4;

// The cube faces take lists 3 to 8 and view slots 13 to 18, so they meet neither list 0 and slot 8
// of kEffects nor the lists and slots of the mirror and the reflection.
TEST(EffectPasses, TableAndModeMasks)
{
    EXPECT_EQ(EffectPasses::kEffects.renderList, 0u);
    EXPECT_EQ(EffectPasses::kEffects.viewSlot, 8u);
    EXPECT_EQ(EffectPasses::kEffects.mode, 0u);
    for (uint32_t f = 0; f < 6; ++f)
    {
        EXPECT_EQ(EffectPasses::CubeFace(f).renderList, 3 + f);
        EXPECT_EQ(EffectPasses::CubeFace(f).viewSlot, 13 + f);
        EXPECT_EQ(EffectPasses::CubeFace(f).mode, 1u);
    }
    EXPECT_EQ(EffectPasses::kMirror.renderList, 1u);
    EXPECT_EQ(EffectPasses::kMirror.viewSlot, 20u);
    EXPECT_EQ(EffectPasses::kMirror.mode, 3u);
    EXPECT_EQ(EffectPasses::kReflection.renderList, 2u);
    EXPECT_EQ(EffectPasses::kReflection.viewSlot, 19u);
    EXPECT_EQ(EffectPasses::kReflection.mode, 2u);
    // Each mode accepts its own feature bits: mode 0 takes 1 and 4, mode 1 takes 8, mode 2 takes
    // 16 and mode 3 takes 32. Features 7 in mode 1 hold just lower bits and are refused, and mode
    // 4 refuses even 63, where all six bits are set.
    const struct
    {
        uint32_t features, mode;
        bool drawn;
    } cases[] = {{1, 0, true},  {4, 0, true},   {8, 0, false}, {7, 1, false}, {8, 1, true},
                 {16, 2, true}, {32, 2, false}, {32, 3, true}, {63, 4, false}};
    for (const auto& c : cases)
        EXPECT_EQ(EffectPasses::IsDrawnInMode(c.features, c.mode), c.drawn) << c.features << " " << c.mode;
}

TEST(EffectPasses, TrailBrightnessIsHalfTheLuminanceAtMostOneOverTheSettingsFloat)
{
    EXPECT_FLOAT_EQ(EffectPasses::TrailBrightness({1, 1, 1, 0}, 1.0f), 0.5f);
    // Red weighs 0.33 in the luminance, and half of that is 0.165.
    EXPECT_FLOAT_EQ(EffectPasses::TrailBrightness({1, 0, 0, 0}, 1.0f), 0.165f);
    // Luminance 4 halves to 2, but the cap is 1 / 2.0, so 0.5 comes out.
    EXPECT_FLOAT_EQ(EffectPasses::TrailBrightness({4, 4, 4, 0}, 2.0f), 0.5f);
}

TEST(EffectPrimitiveBatcher, KeysColoursAndVisibility)
{
    // The group sits in the top four bits, the material index from bit 28 and the payload index at
    // the bottom, so a plain integer sort orders by group, then material, then payload.
    EXPECT_EQ(EffectPrimitiveBatcher::Key(3, 5, 7), (uint64_t(3) << 60) | (uint64_t(5) << 28) | 7u);
    // A sprite shows when at least one channel, alpha included, exceeds 0.05 after scaling.
    // Exactly 0.05 is still dark, and 0.1 x 0.5 lands on that same limit.
    EXPECT_FALSE(EffectPrimitiveBatcher::IsVisible({0.05f, 0.05f, 0.05f, 0.05f}, 1.0f));
    EXPECT_FALSE(EffectPrimitiveBatcher::IsVisible({0.1f, 0.1f, 0.1f, 0.1f}, 0.5f));
    EXPECT_TRUE(EffectPrimitiveBatcher::IsVisible({0.0f, 0.0f, 0.0f, 0.051f}, 1.0f));
    EXPECT_EQ(EffectPrimitiveBatcher::EncodeColour({1, 1, 1, 1}, 1.0f), 0xFFFFFFFFu);
    const uint32_t c = EffectPrimitiveBatcher::EncodeColour({0.25f, 0.0f, 1.0f, 0.5f}, 1.0f);
    // Red is the low byte. Gamma comes first and the multiplication by alpha second: 0.25 becomes
    // about 0.533, times 0.5 and 255.9 gives 68. The factor 255.9 lets truncation reach 255 for a
    // full channel.
    EXPECT_EQ(c & 0xFF, uint32_t(std::pow(0.25f, 0.4545f) * 0.5f * 255.9f));
    EXPECT_EQ((c >> 8) & 0xFF, 0u);
    EXPECT_EQ((c >> 16) & 0xFF, uint32_t(0.5f * 255.9f));
    EXPECT_EQ(c >> 24, uint32_t(0.5f * 255.9f));
    // The pass's scale takes a bright colour into range; alpha is coverage and keeps its value.
    const uint32_t bright = EffectPrimitiveBatcher::EncodeColour({3.0f, 0.5f, 0.0f, 1.0f}, 2.0f, 0.25f);
    EXPECT_EQ(bright & 0xFF, 255u) << "3 x 2 x 0.25 still held at one";
    // Green is 0.5 x 2 x 0.25 = 0.25 before gamma and about 0.533 after it, which encodes as 136.
    EXPECT_EQ((bright >> 8) & 0xFF, uint32_t(std::pow(0.25f, 0.4545f) * 255.9f));
    EXPECT_EQ(bright >> 24, uint32_t(1.0f * 255.9f));
}

TEST(EffectPrimitiveBatcher, AreasComeFromTheStorageAndAMissingOneIsNull)
{
    std::vector<uint8_t> storage(EffectPrimitiveBatcher::kStorageBytes + 16);
    // The vector promises no 16-byte alignment here, so the address is rounded up; the 16 spare
    // bytes keep the full storage size available behind it.
    uint8_t* base = reinterpret_cast<uint8_t*>((uintptr_t(storage.data()) + 15) & ~uintptr_t(15));
    auto batcher = std::make_unique<EffectPrimitiveBatcher>();
    batcher->SetUp(base, EffectPrimitiveBatcher::kStorageBytes);
    EXPECT_NE(batcher->payloads, nullptr);
    EXPECT_NE(batcher->secondPayload, nullptr);
    EXPECT_NE(batcher->keys, nullptr);
    ASSERT_NE(batcher->quadIndices, nullptr);
    // Quad q uses vertices 4q to 4q + 3 as two triangles, 1-2-0 and 0-2-3 relative to its first
    // vertex.
    const uint16_t quad1[6] = {5, 6, 4, 4, 6, 7};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(batcher->quadIndices[6 + i], quad1[i]);
    // Quad 79 is the last of the eighty a run can hold, and its final index is 319.
    EXPECT_EQ(batcher->quadIndices[6 * 79 + 5], 4 * 79 + 3);
    // Room for the sprites but not the second area: that one is null, the rest still fit.
    batcher->SetUp(base, 40000);
    EXPECT_NE(batcher->payloads, nullptr);
    EXPECT_EQ(batcher->secondPayload, nullptr);
    EXPECT_NE(batcher->keys, nullptr);
    // A thousand bytes cannot hold the 30,720-byte payload area, so Add has nowhere to write and
    // must report failure.
    batcher->SetUp(base, 1000);
    EXPECT_EQ(batcher->payloads, nullptr);
    EXPECT_FALSE(batcher->Add(0, 0, GlowPayload{}));
}

int g_flushes = 0;
// Stands in for the real flush and checks that it is called while all 384 keys are still queued.
// It leaves the batch as it is, so any emptying seen afterwards was done by Add.
void CountFlush(EffectPrimitiveBatcher* b, void*)
{
    EXPECT_EQ(b->keyCount, 384u);
    ++g_flushes;
}

TEST(EffectPrimitiveBatcher, TheThreeHundredAndEightyFifthKeyFlushesFirstAndKeysSortByGroup)
{
    std::vector<uint8_t> storage(EffectPrimitiveBatcher::kStorageBytes + 16);
    uint8_t* base = reinterpret_cast<uint8_t*>((uintptr_t(storage.data()) + 15) & ~uintptr_t(15));
    auto batcher = std::make_unique<EffectPrimitiveBatcher>();
    batcher->SetUp(base, EffectPrimitiveBatcher::kStorageBytes);
    batcher->flush = CountFlush;
    g_flushes = 0;
    // The payload area holds 30,720 / 48 = 640 payloads; the key limit comes first.
    for (uint32_t i = 0; i < 384; ++i)
        ASSERT_TRUE(batcher->Add(3 - i % 4, i % 7, GlowPayload{}));
    EXPECT_EQ(g_flushes, 0);
    ASSERT_TRUE(batcher->Add(2, 1, GlowPayload{}));
    EXPECT_EQ(g_flushes, 1);
    // The key that caused the flush is not lost: it becomes the first one of the new batch.
    EXPECT_EQ(batcher->keyCount, 1u);
    batcher->Add(0, 9, GlowPayload{});
    batcher->Add(1, 2, GlowPayload{});
    batcher->SortKeys();
    // The three keys were added in group order 2, 0, 1, and their groups must come out ascending
    // whatever their material indices are.
    EXPECT_EQ(batcher->keys[0] >> 60, 0u);
    EXPECT_EQ(batcher->keys[1] >> 60, 1u);
    EXPECT_EQ(batcher->keys[2] >> 60, 2u);
    // The first batch put 96 keys into each group, so a count of one shows that the group counts
    // restart together with the keys.
    EXPECT_EQ(batcher->groupCounts[2], 1u);
}

TEST(EffectPrimitiveBatcher, CoronaTexelsGoRowByRowAndStopAtTwoHundredAndFiftySix)
{
    auto batcher = std::make_unique<EffectPrimitiveBatcher>();
    batcher->BeginQueries(4, 2);
    float u = 0, v = 0;
    ASSERT_TRUE(batcher->NextTexel(&u, &v));
    // Texel centres are returned: (0 + 0.5) / 4 across and (0 + 0.5) / 2 down. Asking does not use
    // the texel up; AddQuery does, which is why the first query below lands on this same texel.
    EXPECT_FLOAT_EQ(u, 0.125f);
    EXPECT_FLOAT_EQ(v, 0.25f);
    const Vector4 camera = {0, 0, 0, 1};
    batcher->AddQuery({0, 0, 10, 1}, camera, 2.0f);
    const EffectPrimitiveBatcher::Query& q = batcher->queries[0];
    // The point moves 2 units from z 10 towards the camera at the origin. Its target is the texel
    // centre in clip space, 2 x 0.125 - 1 and 1 - 2 x 0.25, with y flipped because rows count
    // downwards.
    EXPECT_FLOAT_EQ(q.position.z, 8.0f);
    EXPECT_FLOAT_EQ(q.target[0], -0.75f);
    EXPECT_FLOAT_EQ(q.target[1], 0.5f);
    for (int i = 0; i < 3; ++i)
        batcher->AddQuery({0, 0, 10, 1}, camera, 2.0f);
    // Four queries fill the first row of the four-texel-wide target, so the fifth starts at the
    // left of the second row.
    ASSERT_TRUE(batcher->NextTexel(&u, &v));
    EXPECT_FLOAT_EQ(u, 0.125f);
    EXPECT_FLOAT_EQ(v, 0.75f);
    for (int i = 0; i < 4; ++i)
        batcher->AddQuery({0, 0, 10, 1}, camera, 2.0f);
    EXPECT_FALSE(batcher->NextTexel(&u, &v)); // the 4 x 2 target is full
    EXPECT_EQ(batcher->queryCount, 8u);

    // This target has over a million texels, so here the limit is the 256-entry query array and
    // not the target.
    batcher->BeginQueries(1024, 1024);
    for (int i = 0; i < 256; ++i)
        batcher->AddQuery({0, 0, 10, 1}, camera, 1.0f);
    EXPECT_FALSE(batcher->NextTexel(&u, &v));
    // A query beyond the limit is dropped without disturbing the count.
    batcher->AddQuery({0, 0, 10, 1}, camera, 1.0f);
    EXPECT_EQ(batcher->queryCount, 256u);
}
} // namespace batcher_tests

class BatcherDrawTest : public EffectDrawTest
{
protected:
    void SetUp() override
    {
        // Four vertices and six indices for each quad, enough for the longest run.
        SetUpDraw(4 * EffectPrimitiveBatcher::kQuads, 6 * EffectPrimitiveBatcher::kQuads);
        storage = std::vector<uint8_t>(EffectPrimitiveBatcher::kStorageBytes + 16);
        batcher = std::make_unique<EffectPrimitiveBatcher>();
        batcher->SetUp(reinterpret_cast<uint8_t*>((uintptr_t(storage.data()) + 15) & ~uintptr_t(15)),
                       EffectPrimitiveBatcher::kStorageBytes);
    }

    std::vector<uint8_t> storage;
    std::unique_ptr<EffectPrimitiveBatcher> batcher;
};

TEST_F(BatcherDrawTest, ARunWritesFourCornersPerPayloadAlongTheCameraAxes)
{
    // With right along z and up along y, the quads lie in the plane of constant x, so a mixed-up
    // axis shows at once in the expected corners.
    batcher->right = {0, 0, 1, 0};
    batcher->up = {0, 1, 0, 0};
    GlowPayload a{{10, 20, 30, 1}, {2, 3, 0, 0}, 0x11223344u, {}};
    GlowPayload b{{-5, 0, 0, 1}, {1, 1, 0, 0}, 0xAABBCCDDu, {}};
    // The payload of the later group goes in first; the sort must bring the other one to the
    // front, so vertices 0 to 3 belong to a and 4 to 7 to b.
    ASSERT_TRUE(batcher->Add(1, 7, b));
    ASSERT_TRUE(batcher->Add(0, 7, a));
    batcher->SortKeys();
    ASSERT_TRUE(batcher->EmitRun(&builder, material, 0, 2));
    const uint8_t* v = VertexData();
    // Corners run bottom left, bottom right, top right, top left, with t equal to 1 at the bottom.
    // The sizes are half extents: a has its centre at y 20, z 30 and sizes 2 and 3, so its first
    // corner is y 17, z 28.
    const struct
    {
        uint32_t vertex;
        float x, y, z, s, t;
        uint32_t colour;
    } cases[] = {{0, 10, 17, 28, 0, 1, 0x11223344u}, {1, 10, 17, 32, 1, 1, 0x11223344u},
                 {2, 10, 23, 32, 1, 0, 0x11223344u}, {3, 10, 23, 28, 0, 0, 0x11223344u},
                 {4, -5, -1, -1, 0, 1, 0xAABBCCDDu}, {6, -5, 1, 1, 1, 0, 0xAABBCCDDu}};
    for (const auto& c : cases)
    {
        float position[3], uv[2];
        uint32_t colour = 0;
        // A vertex takes 24 bytes: three position floats, the packed colour at byte 12 and two
        // texture coordinates at byte 16.
        std::memcpy(position, v + 24 * c.vertex, 12);
        std::memcpy(&colour, v + 24 * c.vertex + 12, 4);
        std::memcpy(uv, v + 24 * c.vertex + 16, 8);
        EXPECT_FLOAT_EQ(position[0], c.x) << c.vertex;
        EXPECT_FLOAT_EQ(position[1], c.y) << c.vertex;
        EXPECT_FLOAT_EQ(position[2], c.z) << c.vertex;
        EXPECT_FLOAT_EQ(uv[0], c.s) << c.vertex;
        EXPECT_FLOAT_EQ(uv[1], c.t) << c.vertex;
        EXPECT_EQ(colour, c.colour) << c.vertex;
    }
}

TEST_F(BatcherDrawTest, ARunHoldsAtMostEightyQuadsAndMustLieInsideTheKeys)
{
    for (uint32_t i = 0; i < 81; ++i)
        ASSERT_TRUE(batcher->Add(0, 1, GlowPayload{{float(i), 0, 0, 1}, {1, 1, 0, 0}, 0xFFFFFFFFu, {}}));
    batcher->SortKeys();
    // Keys 80 and 81 are asked for but 80 is the last one, so the whole run is refused instead of
    // being shortened to fit.
    EXPECT_FALSE(batcher->EmitRun(&builder, material, 80, 2));
    EXPECT_FALSE(batcher->EmitRun(&builder, material, 0, 0));
    // All 81 keys exist, so this request is valid; it is cut to the eighty-quad limit and still
    // succeeds.
    ASSERT_TRUE(batcher->EmitRun(&builder, material, 0, 81));
    const uint8_t* v = VertexData();
    float x = 0;
    // The first corner of the eightieth quad lies one half extent left of its centre at x 79.
    std::memcpy(&x, v + 24 * (4 * 79), 4);
    EXPECT_FLOAT_EQ(x, 79.0f - 1.0f);
}

namespace batcher_flush_tests
{
using KoMathVPU::Vector4;

// The batcher drawing into a view of 23 slots (the corona slot is 12).
class BatcherFlushTest : public EffectDrawTest
{
protected:
    void SetUp() override
    {
        SetUpDraw(4 * EffectPrimitiveBatcher::kQuads, 6 * EffectPrimitiveBatcher::kQuads);
        storage = std::vector<uint8_t>(EffectPrimitiveBatcher::kStorageBytes + 16);
        batcher = std::make_unique<EffectPrimitiveBatcher>();
        batcher->SetUp(reinterpret_cast<uint8_t*>((uintptr_t(storage.data()) + 15) & ~uintptr_t(15)),
                       EffectPrimitiveBatcher::kStorageBytes);
        lists.Initialize(23, arena.Make<RenderPacketBuffer>(23), nullptr, memory);
        context.Initialize(&lists.commands);
        view.Initialize(&lists, &context, uintptr_t(&builder), uintptr_t(context.constants.values),
                        uintptr_t(context.samplers.values));
        // The depth target's size reaches the shader through this named constant; the corona test
        // reads it back from slot 97.
        ASSERT_TRUE(GetShaderConstantRegistry().Register(97, "gTextureDimensions", 16));
    }
    static GlowPayload At(float x) { return GlowPayload{{x, 0, 0, 1}, {1, 1, 0, 0}, 0xFFFFFFFFu, {}}; }

    std::vector<uint8_t> storage;
    std::unique_ptr<EffectPrimitiveBatcher> batcher;
    RenderListSet lists{};
    RenderContext context{};
    RenderView view{};
};

TEST_F(BatcherFlushTest, OnePrimitivePerMaterialRunOfAtMostEightyQuads)
{
    // The second argument of Add indexes this table, so 1 and 2 can draw, 0 and 3 are null and 4
    // upwards is out of range.
    const Material* materials[4] = {nullptr, material, material, nullptr};
    for (int i = 0; i < 85; ++i)
        ASSERT_TRUE(batcher->Add(0, 2, At(float(i))));
    ASSERT_TRUE(batcher->Add(2, 1, At(100)));
    ASSERT_TRUE(batcher->Add(1, 3, At(200))); // a null material: dropped
    ASSERT_TRUE(batcher->Add(3, 9, At(300))); // past the table: dropped
    // The 85 quads of one material split into runs of 80 and 5, and the group 2 quad makes the
    // third primitive. The keys that cannot draw are consumed too, so nothing is left for the next
    // flush.
    EXPECT_EQ(batcher->Flush(&view, 8, 0, materials, 4), 3u);
    EXPECT_EQ(ListEntryCount(lists.buffers[8]), 3u);
    EXPECT_EQ(batcher->keyCount, 0u);
    EXPECT_EQ(batcher->groupCounts[0], 0u);
    EXPECT_EQ(batcher->Flush(&view, 8, 0, materials, 4), 0u);
    // A primitive the view does not take (a slot past its lists) is not counted as drawn.
    ASSERT_TRUE(batcher->Add(0, 2, At(1)));
    // The view has slots 0 to 22, so 23 is the first it refuses. The batch is emptied all the same
    // and does not carry over.
    EXPECT_EQ(batcher->Flush(&view, 23, 0, materials, 4), 0u);
    EXPECT_EQ(batcher->keyCount, 0u);
}

TEST_F(BatcherFlushTest, CoronaQueriesAreOnePointPrimitiveAfterTheDepthTargetsSize)
{
    const Vector4 camera{0, 0, 0, 1};
    // These are plain numbers used as addresses, never dereferenced here. They are small because
    // the sampler binding stores each address in 32 bits.
    const auto* depth = reinterpret_cast<const KoRaster*>(uintptr_t(0x1000));
    const auto* point = reinterpret_cast<const SamplerState*>(uintptr_t(0x2000));
    // With no queries queued there is nothing to draw, and the call reports that.
    EXPECT_FALSE(batcher->FlushCoronas(&view, &context, material, 0, 640, 360, depth, point));
    batcher->BeginQueries(4, 2);
    for (int i = 0; i < 3; ++i)
        batcher->AddQuery({0, 0, 10, 1}, camera, 2.0f);
    ASSERT_TRUE(batcher->FlushCoronas(&view, &context, material, 0, 640, 360, depth, point));
    EXPECT_EQ(batcher->queryCount, 0u);
    EXPECT_EQ(ListEntryCount(lists.buffers[12]), 1u);
    const auto* d = reinterpret_cast<const float*>(uintptr_t(context.constants.values[97]));
    ASSERT_NE(d, nullptr);
    // The reciprocals come in swapped order: one over the height is third and one over the width
    // is fourth.
    EXPECT_EQ(d[0], 640.0f);
    EXPECT_EQ(d[1], 360.0f);
    EXPECT_FLOAT_EQ(d[2], 1.0f / 360.0f);
    EXPECT_FLOAT_EQ(d[3], 1.0f / 640.0f);
    // The slot is two 32-bit words, texture then state, as the packets read it.
    const auto* binding = reinterpret_cast<const uint32_t*>(uintptr_t(context.samplers.values[0]));
    EXPECT_EQ(binding[0], 0x1000u);
    EXPECT_EQ(binding[1], 0x2000u);
    // The third point: moved 2 towards the camera, at the third texel's target.
    float position[3], uv[2];
    // A query is a single vertex, so the third starts at byte 48. Its texture coordinate fields
    // carry the target position: the third texel's centre is u 0.625, v 0.25, giving 0.25 and 0.5.
    std::memcpy(position, VertexData() + 24 * 2, 12);
    std::memcpy(uv, VertexData() + 24 * 2 + 16, 8);
    EXPECT_FLOAT_EQ(position[2], 8.0f);
    EXPECT_FLOAT_EQ(uv[0], 2.0f * 0.625f - 1.0f);
    EXPECT_FLOAT_EQ(uv[1], 1.0f - 2.0f * 0.25f);

    // A depth target without rows draws nothing, and its queries are gone; one row is enough.
    lists.Reset();
    batcher->BeginQueries(4, 2);
    batcher->AddQuery({0, 0, 10, 1}, camera, 2.0f);
    EXPECT_FALSE(batcher->FlushCoronas(&view, &context, material, 0, 640, 0, depth, point));
    EXPECT_EQ(batcher->queryCount, 0u);
    EXPECT_EQ(ListEntryCount(lists.buffers[12]), 0u);
    // BeginQueries is not repeated: the 4 x 2 target size survives the failed flush, so queries
    // can be added straight away.
    batcher->AddQuery({0, 0, 10, 1}, camera, 2.0f);
    EXPECT_TRUE(batcher->FlushCoronas(&view, &context, material, 0, 640, 1, depth, point));
    EXPECT_EQ(ListEntryCount(lists.buffers[12]), 1u);
}
// A whole pass over a list of point glows whose template's elements use the test material.
class GlowPassRunTest : public BatcherFlushTest
{
protected:
    void SetUp() override
    {
        BatcherFlushTest::SetUp();
        // Resource entries hold their data addresses in 32 bits, so the template and its entry
        // must live in low memory or the casts below would cut their addresses short.
        low = static_cast<uint8_t*>(platform::AllocateLow(kLowBytes));
        ASSERT_NE(low, nullptr);
        // Zeroing leaves each glow list with a count of 0, so a list that a test does not fill
        // through Give draws nothing.
        std::memset(low, 0, kLowBytes);
        auto* entry = reinterpret_cast<ResourceEntry*>(low);
        entry->data[MAIN] = uint32_t(uintptr_t(material));
        entry->size[MAIN] = 64;
        materialHandle.entry = entry;
        glow = reinterpret_cast<GlowTemplate*>(low + 256);
        glow->scale = 1.0f;
        elements = reinterpret_cast<GlowElement*>(low + 512);
        glowHandle.entry = reinterpret_cast<ResourceEntry*>(low + 2048);
        glowHandle.entry->data[MAIN] = uint32_t(uintptr_t(glow));
        glowHandle.entry->size[MAIN] = sizeof(GlowTemplate);
        workspace.assign(PassWorkspace::kBytes + 16, 0);
        list = std::make_unique<RenderList>();
        list->Reset();
        frame.workspace = reinterpret_cast<uint8_t*>((uintptr_t(workspace.data()) + 15) & ~uintptr_t(15));
        frame.view = &view;
        frame.context = &context;
    }
    void TearDown() override
    {
        platform::Release(low, kLowBytes);
        BatcherFlushTest::TearDown();
    }
    // Puts one element into the template's list of the given kind. Each kind needs a slot of its
    // own, since reusing one would overwrite the element an earlier list still points to.
    void Give(uint32_t kind, uint32_t slot)
    {
        elements[slot] = GlowElement{{0, 0, 0, 0}, {1, 1, 1, 1}, {1, 1, 0.5f, 0}, materialHandle};
        glow->lists[kind].elements = &elements[slot];
        glow->lists[kind].count = 1;
    }

    static constexpr size_t kLowBytes = 4096;
    uint8_t* low = nullptr;
    DovResource::THandle materialHandle, glowHandle;
    GlowTemplate* glow = nullptr;
    GlowElement* elements = nullptr;
    std::vector<uint8_t> workspace;
    std::unique_ptr<RenderList> list;
    GlowPassFrame frame;
};

TEST_F(GlowPassRunTest, AnAuxiliaryPassDrawsItsModesElementsIntoItsSlot)
{
    Give(kGlowSprites, 0);
    Give(kGlowMode2, 1);
    const KoMathVPU::Matrix44 at = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 10, 1}}};
    list->AddPoint(at, glowHandle, 1.0f);
    // Mode 2 picks the element of the second list and leaves the sprite alone, so a single
    // primitive is expected, and no corona queries are made.
    frame.mode = 2;
    frame.viewSlot = 19;
    EXPECT_EQ(GlowPasses::RunGlowPass(frame, *list, {}, {}, {}), 1u);
    EXPECT_EQ(ListEntryCount(lists.buffers[19]), 1u);
    EXPECT_EQ(ListEntryCount(lists.buffers[12]), 0u);
}

TEST_F(GlowPassRunTest, TheMainViewDrawsItsGlowsThenTheirCoronaQueriesAndReadsTheVisibilityTarget)
{
    Give(kGlowSprites, 0);
    Give(kGlowHalos, 1);
    const KoMathVPU::Matrix44 at = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 10, 1}}};
    list->AddPoint(at, glowHandle, 1.0f);
    // Two glows at the same place share a template, so their quads merge into the same runs and
    // the primitive count does not grow with the number of points.
    list->AddPoint(at, glowHandle, 1.0f);
    frame.mode = 0;
    frame.viewSlot = 8;
    frame.corona = material;
    frame.visibilityWidth = frame.visibilityHeight = 16;
    frame.visibilityTexture = reinterpret_cast<const KoRaster*>(uintptr_t(0x3000));
    frame.visibilitySampler = reinterpret_cast<const SamplerState*>(uintptr_t(0x4000));
    frame.depthWidth = 64;
    frame.depthHeight = 32;
    AmbientGlowInputs ambient;
    ambient.glow = glow;
    ambient.factor = {0, 0, 0, 0}; // the ambient sprite goes dark, its halo takes the second factor
    ambient.reference = 5.0f;
    // The sum of two glow runs and one corona primitive. Sprites and halos stay in separate runs
    // although their elements use the same material.
    EXPECT_EQ(GlowPasses::RunGlowPass(frame, *list, {}, {}, ambient), 3u);
    EXPECT_EQ(ListEntryCount(lists.buffers[8]), 2u) << "the sprites' run and the halos' run";
    EXPECT_EQ(ListEntryCount(lists.buffers[12]), 1u);
    // The visibility target is bound to sampler slot 2 as two 32-bit words, texture first and
    // sampler state second.
    const auto* slot = reinterpret_cast<const uint32_t*>(uintptr_t(context.samplers.values[2]));
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot[0], 0x3000u);
    EXPECT_EQ(slot[1], 0x4000u);
}
} // namespace batcher_flush_tests
