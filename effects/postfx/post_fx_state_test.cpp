#include "effects/postfx/post_fx_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/memory/heap_test_support.h"
#include "core/memory/memory_heap.h"
#include "resource/binding/binding_manager.h"
#include "resource/loader/loader_test_support.h"
#include "resource/loader/resource_manager.h"

using DovResource::THandle;

namespace
{
// The values definitions bind to, published as "Fx".
struct BoundValues
{
    float factor = 0.0f;
    float target = 0.0f;
    uint8_t on = 1;
};

struct Bindings
{
    Bindings() : manager("Game Logic Module", &heap)
    {
        EXPECT_TRUE(heap.Init(block.data(), kHeapBytes));
        using Type = DovBinding::EBindingValueType;
        EXPECT_TRUE(manager.RegisterType("FxValues", sizeof(BoundValues), "test values"));
        manager.RegisterField("FxValues", "Factor", nullptr, offsetof(BoundValues, factor), 1, Type::Float, 0, "");
        manager.RegisterField("FxValues", "Target", nullptr, offsetof(BoundValues, target), 1, Type::Float, 0, "");
        manager.RegisterField("FxValues", "On", nullptr, offsetof(BoundValues, on), 1, Type::Bool, 0, "");
        EXPECT_TRUE(manager.RegisterObject("Fx", "FxValues", &values, "test values"));
    }
    static constexpr uint32_t kHeapBytes = 64 * 1024;
    CallerBlock block{kHeapBytes};
    MemoryHeap heap;
    DovBinding::BindingManager manager;
    BoundValues values;
};

// A POSTFX bundle in low memory: one MAIN block holding the root, the definitions, the settings
// resources and their records at offsets; the root and settings share one entry, and each
// definition is a resource of its own (the game tells definitions apart by their entry).
class PostFxBundle
{
public:
    static constexpr uint32_t kMainBytes = 1u << 15;
    static constexpr uint32_t kDefinitionsAt = 1024;
    static constexpr uint32_t kDefinitionStride = 512;
    static constexpr uint32_t kSettingsAt = 16384;
    static constexpr uint32_t kSettingsStride = 1024;

    PostFxBundle()
    {
        std::memset(block.Base(), 0, block.Size());
        entry = new (block.Base()) ResourceEntry();
        main = block.Base() + 256;
        entry->data[MAIN] = uint32_t(uintptr_t(main));
        entry->size[MAIN] = kMainBytes;
        for (uint32_t i = 0; i < kDefinitions; ++i)
        {
            definitionEntries[i] = new (entryBlock.Base() + i * 128) ResourceEntry();
            definitionEntries[i]->data[MAIN] = uint32_t(uintptr_t(main + DefinitionAt(i)));
            definitionEntries[i]->size[MAIN] = kDefinitionStride;
        }
    }
    static constexpr uint32_t kDefinitions = 16;
    THandle DefinitionHandle(uint32_t i) const
    {
        THandle h;
        h.entry = definitionEntries[i];
        return h;
    }
    // Which definition an entry holds, or -1.
    int32_t DefinitionOf(const THandle& h) const
    {
        for (uint32_t i = 0; i < kDefinitions; ++i)
            if (h.entry.Get() == definitionEntries[i])
                return int32_t(i);
        return -1;
    }

    THandle At(uint32_t offset) const
    {
        THandle h;
        h.entry = entry;
        h.offset = offset;
        return h;
    }
    uint32_t Address(uint32_t offset) const { return uint32_t(uintptr_t(main + offset)); }
    // A record word naming the record at `offset` of the block, from a resource whose MAIN block
    // starts at `base` of it: an address, or with `offsets` set the distance from that start, as
    // the bundle stores it and the plain records are loaded.
    uint32_t Word(uint32_t base, uint32_t offset) const { return offsets ? offset - base : Address(offset); }
    bool offsets = false;
    template <class T> void Put(uint32_t at, const T& v) { std::memcpy(main + at, &v, sizeof v); }

    // Root at 0 with the definitions 0..count-1.
    THandle Root(uint32_t count)
    {
        Put(32u, Word(0, 256));
        Put(36u, count);
        for (uint32_t i = 0; i < count; ++i)
            Put(256 + 8 * i, DefinitionHandle(i));
        return At(0);
    }
    static uint32_t DefinitionAt(uint32_t i) { return kDefinitionsAt + i * kDefinitionStride; }
    static uint32_t SettingsAt(uint32_t i) { return kSettingsAt + i * kSettingsStride; }

    // Definition i: drives what `drives` says (bits bloom, dof, motion blur, lens), weight w,
    // primary settings p, secondary s (-1: none), the three texts (empty: none).
    void Definition(uint32_t i, uint8_t drives, float weight, int32_t primary, int32_t secondary,
                    const char* condition = "", const char* factor = "", const char* target = "")
    {
        const uint32_t d = DefinitionAt(i);
        const char* texts[3] = {condition, factor, target};
        const uint32_t textAt[3] = {32, 56, 64};
        uint32_t place = 200;
        for (uint32_t k = 0; k < 3; ++k)
        {
            Put(d + textAt[k], place - textAt[k]);
            std::memcpy(main + d + place, texts[k], std::strlen(texts[k]) + 1);
            place += uint32_t(std::strlen(texts[k])) + 1;
        }
        Put(d + 40, primary >= 0 ? At(SettingsAt(uint32_t(primary))) : THandle());
        Put(d + 48, secondary >= 0 ? At(SettingsAt(uint32_t(secondary))) : THandle());
        Put(d + 104, weight);
        for (uint32_t k = 0; k < 4; ++k)
            main[d + 112 + k] = (drives >> k) & 1u;
    }
    // A shaping record at definition offset `at` (72, 80, 92, 96, 108), placed inside it.
    void Shape(uint32_t i, uint32_t at, uint32_t mode, float value)
    {
        const uint32_t d = DefinitionAt(i);
        const uint32_t record = d + 300 + (at - 72) * 2;
        Put(record + 32, mode);
        Put(record + 36, value);
        Put(d + at, Word(d, record));
    }
    void Smoothing(uint32_t i, uint32_t mode, float rate)
    {
        Put(DefinitionAt(i) + 76, mode);
        Put(DefinitionAt(i) + 100, rate);
    }
    // Colour-cube record k (0 or 1) of definition i.
    void ColourCube(uint32_t i, uint32_t k, uint64_t id, uint8_t clear)
    {
        const uint32_t d = DefinitionAt(i);
        const uint32_t record = d + 420 + 44 * k;
        Put(record + 32, id);
        main[record + 40] = clear;
        Put(d + 84 + 4 * k, Word(d, record));
    }
    // Settings resource j: each record's floats from `base` up, 0.5 apart at successive offsets.
    void Settings(uint32_t j, float base)
    {
        const uint32_t s = SettingsAt(j);
        const uint32_t recordAt[4] = {s + 64, s + 192, s + 320, s + 448}; // bloom, dof, motion blur, lens
        const uint32_t slot[4] = {32, 36, 40, 48};
        for (uint32_t r = 0; r < 4; ++r)
        {
            Put(s + slot[r], Word(0, recordAt[r]));
            for (uint32_t off = 32; off < 128; off += 4)
                Put(recordAt[r] + off, base + 0.5f * float(off - 32) / 4.0f);
        }
        // The motion-blur record's enabled word.
        Put(recordAt[2] + 36, uint32_t(base > 50.0f ? 1 : 0));
    }

    loader_test::LowBlock block{kMainBytes + 4096};
    loader_test::LowBlock entryBlock{kDefinitions * 128};
    ResourceEntry* definitionEntries[kDefinitions] = {};
    ResourceEntry* entry = nullptr;
    uint8_t* main = nullptr;
};

// The value settings resource `base` gives at record offset `off`.
float SettingValue(float base, uint32_t off)
{
    return base + 0.5f * float(off - 32) / 4.0f;
}

// Loads the bundle's root as LoadBundle would once its request has answered.
void TakeRoot(PostFxState& state, const THandle& root)
{
    state.bundleRoot = root;
    state.loadState = 2;
    state.loadRequest.state = Contract::StateComplete;
    ASSERT_TRUE(state.LoadBundle());
}

void ExpectResetOutputs(const PostFxOutputs& o)
{
    EXPECT_EQ(o.colourCubeIds[0], 0u);
    EXPECT_EQ(o.colourCubeIds[1], 0u);
    EXPECT_EQ(o.colourCubeWeights[0], 0.0f);
    EXPECT_EQ(o.colourCubeWeights[1], 0.0f);
    for (float v : o.bloom.values)
        EXPECT_EQ(v, 0.0f);
    for (uint32_t i = 0; i < 20; ++i)
        EXPECT_EQ(o.lens[i], i == 17 ? 1.0f : i == 18 ? 2.0f : 0.0f) << i;
    for (uint32_t r = 0; r < 4; ++r)
        for (uint32_t c = 0; c < 4; ++c)
        {
            EXPECT_EQ((&o.depthOfField.matrix.rows[r].x)[c], r == c ? 1.0f : 0.0f);
            EXPECT_EQ((&o.depth.matrix.rows[r].x)[c], r == c ? 1.0f : 0.0f);
        }
    EXPECT_EQ(o.depthOfField.d[0], 0.0f);
    EXPECT_EQ(o.depthOfField.d[1], 10000.0f);
    EXPECT_EQ(o.depthOfField.d[2], 100.0f);
    for (float v : o.depthOfField.further)
        EXPECT_EQ(v, 0.0f);
    const float blur[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(o.motionBlur.values[i], blur[i]) << i;
    EXPECT_FALSE(o.motionBlur.enabled);
    EXPECT_EQ(o.haze.values[0], 10000.0f);
    for (uint32_t i = 1; i < 8; ++i)
        EXPECT_EQ(o.haze.values[i], 0.0f) << i;
    for (uint32_t i = 64; i < 80; ++i)
        EXPECT_EQ(o.haze.further[i], 0) << i;
    EXPECT_EQ(o.depth.values[0], 10000.0f);
    EXPECT_EQ(o.depth.values[1], 0.0f);
    EXPECT_EQ(o.depth.values[2], 0.0f);
    for (float v : o.depth.further)
        EXPECT_EQ(v, 0.0f);
}

class PostFxStateTest : public testing::Test
{
protected:
    void SetUp() override { state.bindingManager = &bindings.manager; }
    // Settings 0 from 1.0, settings 1 from 101.0 (motion blur enabled).
    void TwoSettings()
    {
        bundle.Settings(0, 1.0f);
        bundle.Settings(1, 101.0f);
    }

    Bindings bindings;
    PostFxBundle bundle;
    PostFxState state;
    PostFxUpdateInputs inputs;
};
} // namespace

TEST_F(PostFxStateTest, InitialiseSetsTheDefaults)
{
    state.motionBlurMax = 5.0f;
    state.photoD1 = 0.0f;
    state.Initialise();
    EXPECT_EQ(state.motionBlurMax, 0.1f);
    EXPECT_EQ(state.motionBlurMin, 0.0f);
    EXPECT_EQ(state.photoD0, 300.0f);
    EXPECT_EQ(state.photoD1, 350.0f);
    EXPECT_EQ(state.photoD2, 590.0f);
    const float limits[6] = {1.0f, 800.0f, 50.0f, 5.0f, 15.0f, 5.0f};
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(state.photoLimits[i], limits[i]) << i;
    EXPECT_EQ(state.depthSettings.x, 1.0f);
    EXPECT_EQ(state.depthSettings.y, 0.0f);
    EXPECT_EQ(state.depthSettings.z, 0.0f);
    EXPECT_EQ(state.depthSettings.w, 0.0f);
    EXPECT_TRUE(state.bloomEnabled);
    EXPECT_FALSE(state.lockMotionBlur);
    EXPECT_FALSE(state.photoModeActive);
    EXPECT_EQ(state.photoBrightness, 0.0f);
    EXPECT_EQ(state.hazeSettings[1].w, 0.0f);
    EXPECT_TRUE(state.bundleRoot.IsNull());
    EXPECT_EQ(state.entryCount, 0u);
    EXPECT_EQ(state.loadState, 0u);
    const float defaults[26] = {0.65f, 0.2f, 1.0f, 0.4f, 0.4f, 0.4f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.98f, 1.0f,
                                0.98f, 1.0f, 0.34f, 0.34f, 0.3f, 0.3f, 1.0f, 0.5f, 0.3f, 0.7f, 0.55f, 1.0f, 2.0f};
    for (uint32_t i = 0; i < 26; ++i)
        EXPECT_EQ(state.settingsDefaults[i], defaults[i]) << i;
    ExpectResetOutputs(state.outputs);
}

TEST_F(PostFxStateTest, WithoutALoaderTheBundleEndsWithNoEntries)
{
    EXPECT_TRUE(state.LoadBundle());
    EXPECT_EQ(state.loadState, 3u);
    EXPECT_EQ(state.entryCount, 0u);
    EXPECT_TRUE(state.LoadBundle());
    state.loadState = 4;
    EXPECT_FALSE(state.LoadBundle());
    // A root that a failed load left empty: no entries, still loaded.
    state.Initialise();
    TakeRoot(state, THandle());
    EXPECT_EQ(state.entryCount, 0u);
    EXPECT_EQ(state.loadState, 3u);
}

TEST_F(PostFxStateTest, TheBundleGivesAtMostTwelveSoundEntries)
{
    TwoSettings();
    for (uint32_t i = 0; i < 14; ++i)
        bundle.Definition(i, 1, 0.25f, 0, -1);
    TakeRoot(state, bundle.Root(14));
    EXPECT_EQ(state.entryCount, 12u);
    EXPECT_EQ(state.bundleEntryCount, 12u);
    for (uint32_t i = 0; i < 12; ++i)
    {
        EXPECT_EQ(bundle.DefinitionOf(state.entries[i].definition), int32_t(i)) << i;
        EXPECT_EQ(state.entries[i].weight, 0.25f) << i;
    }
}

TEST_F(PostFxStateTest, UnsoundDefinitionsAreNotTaken)
{
    TwoSettings();
    for (uint32_t i = 0; i < 6; ++i)
        bundle.Definition(i, 1, 1.0f, 0, -1);
    const uint32_t d1 = PostFxBundle::DefinitionAt(1), d2 = PostFxBundle::DefinitionAt(2),
                   d3 = PostFxBundle::DefinitionAt(3), d4 = PostFxBundle::DefinitionAt(4);
    // 1: a text distance past the resource; 2: a text with no terminator before the end;
    // 3: a shaping record (at an offset) running off the resource's end; 4: a colour-cube record
    // (at an address) running off its end.
    bundle.Put(d1 + 56, uint32_t(1u << 20));
    bundle.Put(d2 + 64, PostFxBundle::kDefinitionStride - 1 - 64);
    bundle.main[d2 + PostFxBundle::kDefinitionStride - 1] = 'x';
    bundle.Put(d3 + 72, PostFxBundle::kDefinitionStride - 20);
    bundle.Put(d4 + 88, bundle.Address(PostFxBundle::kMainBytes - 20));
    TakeRoot(state, bundle.Root(6));
    ASSERT_EQ(state.entryCount, 2u);
    EXPECT_EQ(bundle.DefinitionOf(state.entries[0].definition), 0);
    EXPECT_EQ(bundle.DefinitionOf(state.entries[1].definition), 5);
    // A root whose array runs past the resource gives none.
    PostFxState other;
    bundle.Put(36u, uint32_t(0x10000000));
    TakeRoot(other, bundle.At(0));
    EXPECT_EQ(other.entryCount, 0u);
}

TEST_F(PostFxStateTest, NoEntriesKeepTheResetBlocks)
{
    state.SetHazeSettings({1, 2, 3, 4}, {5, 6, 7, 8});
    state.SetDepthSettings({0.05f, 2.0f, 3.0f, 4.0f});
    EXPECT_EQ(state.depthSettings.x, 0.1f);
    state.outputs.bloom.values[3] = 9.0f;
    state.Update(inputs);
    ExpectResetOutputs(state.outputs);
    // The amounts follow the reset motion-blur block.
    EXPECT_EQ(state.motionBlurMax, 1.0f);
    EXPECT_EQ(state.motionBlurMin, 0.0f);
    EXPECT_EQ(state.GetDefaultColourCube(), 0u);
}

TEST_F(PostFxStateTest, EachEntryMovesTheBlocksItDrivesByItsWeight)
{
    TwoSettings();
    bundle.Definition(0, 0xF, 1.0f, 0, -1);
    bundle.Definition(1, 0x1, 0.5f, 1, -1); // bloom only
    TakeRoot(state, bundle.Root(2));
    state.SetHazeSettings({1, 2, 3, 4}, {5, 6, 7, 8});
    state.SetDepthSettings({2.0f, 3.0f, 4.0f, 5.0f});
    state.Update(inputs);
    const PostFxOutputs& o = state.outputs;
    // Bloom: the first entry's values, then half-way to the second's (100 further).
    const uint32_t bloomAt[13] = {32, 36, 40, 48, 76, 84, 80, 60, 52, 72, 64, 56, 0};
    for (uint32_t i = 0; i < 12; ++i)
        EXPECT_FLOAT_EQ(o.bloom.values[i], SettingValue(1.0f, bloomAt[i]) + 50.0f) << i;
    EXPECT_EQ(o.bloom.values[12], 0.0f);
    // The other blocks only from the first.
    EXPECT_FLOAT_EQ(o.depthOfField.d[0], SettingValue(1.0f, 32));
    EXPECT_FLOAT_EQ(o.depthOfField.d[1], SettingValue(1.0f, 36));
    EXPECT_FLOAT_EQ(o.depthOfField.d[2], SettingValue(1.0f, 40));
    const uint32_t blurAt[4] = {48, 44, 40, 32};
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(o.motionBlur.values[i], SettingValue(1.0f, blurAt[i])) << i;
    EXPECT_FALSE(o.motionBlur.enabled);
    const uint32_t lensAt[20] = {112, 0, 0, 0, 48, 52, 56, 60, 64, 68, 72, 76, 32, 36, 80, 84, 108, 104, 100, 96};
    for (uint32_t i = 0; i < 20; ++i)
        EXPECT_FLOAT_EQ(o.lens[i], lensAt[i] != 0 ? SettingValue(1.0f, lensAt[i]) : 0.0f) << i;
    EXPECT_FLOAT_EQ(state.motionBlurMax, SettingValue(1.0f, 44));
    EXPECT_FLOAT_EQ(state.motionBlurMin, SettingValue(1.0f, 32));
    // With entries the frame's haze and depth settings come through.
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(o.haze.values[i], float(i + 1)) << i;
    EXPECT_EQ(o.depth.values[0], 2.0f);
    EXPECT_EQ(o.depth.values[2], 4.0f);
}

TEST_F(PostFxStateTest, AHalfWeightMovesEachBlockHalfWayFromItsResetValues)
{
    TwoSettings();
    bundle.Definition(0, 0xF, 0.5f, 0, -1);
    TakeRoot(state, bundle.Root(1));
    state.Update(inputs);
    const PostFxOutputs& o = state.outputs;
    // From (0, 10000, 100) half-way to the settings' depth of field.
    EXPECT_FLOAT_EQ(o.depthOfField.d[0], 0.5f * SettingValue(1.0f, 32));
    EXPECT_FLOAT_EQ(o.depthOfField.d[1], 10000.0f + (SettingValue(1.0f, 36) - 10000.0f) * 0.5f);
    EXPECT_FLOAT_EQ(o.depthOfField.d[2], 100.0f + (SettingValue(1.0f, 40) - 100.0f) * 0.5f);
    // From (1, 1, 0, 0) for motion blur, with the flag taken from the settings at one half.
    EXPECT_FLOAT_EQ(o.motionBlur.values[0], 1.0f + (SettingValue(1.0f, 48) - 1.0f) * 0.5f);
    EXPECT_FLOAT_EQ(o.motionBlur.values[3], 0.5f * SettingValue(1.0f, 32));
    // The lens from its reset fisheye (0, 1, 2, 0), the bloom from 0.
    EXPECT_FLOAT_EQ(o.lens[17], 1.0f + (SettingValue(1.0f, 104) - 1.0f) * 0.5f);
    EXPECT_FLOAT_EQ(o.lens[0], 0.5f * SettingValue(1.0f, 112));
    EXPECT_FLOAT_EQ(o.bloom.values[4], 0.5f * SettingValue(1.0f, 76));
    // Each update starts again from the reset blocks: at weight 0 nothing of the last one stays.
    state.entries[0].weight = 0.0f;
    state.Update(inputs);
    for (uint32_t i = 0; i < 20; ++i)
        EXPECT_EQ(o.lens[i], i == 17 ? 1.0f : i == 18 ? 2.0f : 0.0f) << i;
    EXPECT_EQ(o.bloom.values[4], 0.0f);
    EXPECT_EQ(o.depthOfField.d[1], 10000.0f);
    EXPECT_EQ(o.motionBlur.values[0], 1.0f);
}

TEST_F(PostFxStateTest, BlendFactorsMixThePrimaryAndSecondarySettings)
{
    TwoSettings();
    struct Case
    {
        float factor;
        bool secondary;
        float expectedOffset; // how far toward the secondary's +100
    };
    const Case cases[] = {{1.0f, true, 0.0f}, {0.0f, true, 0.0f}, {0.25f, true, 75.0f}, {0.25f, false, 0.0f},
                          {0.75f, true, 25.0f}};
    for (const Case& c : cases)
    {
        PostFxBundle b;
        b.Settings(0, 1.0f);
        b.Settings(1, 101.0f);
        b.Definition(0, 0x7, 1.0f, 0, c.secondary ? 1 : -1, "", "Fx.Factor");
        PostFxState s;
        s.bindingManager = &bindings.manager;
        bindings.values.factor = c.factor;
        TakeRoot(s, b.Root(1));
        s.Update(inputs);
        EXPECT_FLOAT_EQ(s.outputs.bloom.values[0], SettingValue(1.0f, 32) + c.expectedOffset) << c.factor;
        EXPECT_FLOAT_EQ(s.outputs.depthOfField.d[0], SettingValue(1.0f, 32) + c.expectedOffset) << c.factor;
        // The enabled flag comes from the side that weighs at least half.
        EXPECT_EQ(s.outputs.motionBlur.enabled, c.expectedOffset >= 50.0f) << c.factor;
    }
}

TEST_F(PostFxStateTest, WeightsFollowTheirTargetByTheSmoothingMode)
{
    TwoSettings();
    for (uint32_t i = 0; i < 3; ++i)
    {
        bundle.Definition(i, 0x1, 0.2f, 0, -1, "", "", "Fx.Target");
        bundle.Smoothing(i, i, 2.0f);
    }
    bundle.Definition(3, 0x1, 0.2f, 0, -1, "", "", "Fx.Missing");
    TakeRoot(state, bundle.Root(4));
    bindings.values.target = 0.9f;
    state.Tick(0.25f, false, inputs); // not frozen: no update
    EXPECT_EQ(state.entries[0].weight, 0.2f);
    EXPECT_EQ(state.accumulatedTime, 0.25f);
    state.Tick(0.0f, true, inputs);
    EXPECT_EQ(state.accumulatedTime, 0.0f);
    EXPECT_FLOAT_EQ(state.entries[0].weight, 0.9f);                      // immediate
    EXPECT_FLOAT_EQ(state.entries[1].weight, 0.7f);                      // 0.2 + 2 x 0.25
    EXPECT_FLOAT_EQ(state.entries[2].weight, 0.9f - 0.7f * std::exp(-0.5f)); // exponential
    EXPECT_EQ(state.entries[3].weight, 0.0f);                            // unreadable target: 0
    // Linear does not pass the target, and weights stay in [0, 1].
    state.Tick(1.0f, true, inputs);
    EXPECT_FLOAT_EQ(state.entries[1].weight, 0.9f);
    bindings.values.target = 7.0f;
    state.Tick(1.0f, true, inputs);
    EXPECT_EQ(state.entries[0].weight, 1.0f);
    EXPECT_EQ(state.entries[1].weight, 1.0f);
}

TEST_F(PostFxStateTest, ShapingColourCubesAndTheCondition)
{
    TwoSettings();
    bundle.Definition(0, 0x1, 0.5f, 0, -1, "Fx.On");
    bundle.Shape(0, 72, 1, 2.0f);  // bloom: weight squared
    bundle.Shape(0, 80, 2, 3.0f);  // colour cubes: three times, limited to 1
    bundle.ColourCube(0, 0, 0x0000000500000007ull, 0);
    bundle.ColourCube(0, 1, 0x0000000900000000ull, 1); // low word 0: none, and clear set
    TakeRoot(state, bundle.Root(1));
    state.outputs.colourCubeIds[1] = 44;
    state.Update(inputs);
    EXPECT_FLOAT_EQ(state.outputs.bloom.values[0], SettingValue(1.0f, 32) * 0.25f);
    EXPECT_EQ(state.outputs.colourCubeIds[0], 0x0000000500000007ull);
    EXPECT_EQ(state.outputs.colourCubeWeights[0], 1.0f);
    EXPECT_EQ(state.outputs.colourCubeIds[1], 0u);
    EXPECT_EQ(state.outputs.colourCubeWeights[1], 0.0f);
    EXPECT_EQ(state.GetDefaultColourCube(), 0x0000000500000007ull);
    // Not active: the cubes are left alone, the blocks still blend.
    bindings.values.on = 0;
    state.Update(inputs);
    EXPECT_EQ(state.outputs.colourCubeIds[0], 0u);
    EXPECT_FLOAT_EQ(state.outputs.bloom.values[0], SettingValue(1.0f, 32) * 0.25f);
    // Weight 0: nothing at all.
    state.entries[0].weight = 0.0f;
    bindings.values.on = 1;
    state.Update(inputs);
    EXPECT_EQ(state.outputs.bloom.values[0], 0.0f);
    EXPECT_EQ(state.outputs.colourCubeWeights[0], 0.0f);
}

// A later entry whose colour-cube record names none clears the weight an earlier one set when its
// clear flag is set, keeping the id; without the flag it leaves both alone.
TEST_F(PostFxStateTest, AColourCubeRecordOfNoneClearsOnlyWithItsFlag)
{
    TwoSettings();
    for (uint32_t i = 0; i < 3; ++i)
        bundle.Definition(i, 0x0, 0.75f, 0, -1);
    bundle.ColourCube(0, 0, 0x0000000300000011ull, 0);
    bundle.ColourCube(0, 1, 0x0000000400000022ull, 0);
    bundle.ColourCube(1, 0, 0x0000000800000000ull, 1); // none, clear set
    bundle.ColourCube(1, 1, 0x0000000800000000ull, 0); // none, clear not set
    TakeRoot(state, bundle.Root(2));
    state.Update(inputs);
    EXPECT_EQ(state.outputs.colourCubeIds[0], 0x0000000300000011ull);
    EXPECT_EQ(state.outputs.colourCubeWeights[0], 0.0f);
    EXPECT_EQ(state.outputs.colourCubeIds[1], 0x0000000400000022ull);
    EXPECT_EQ(state.outputs.colourCubeWeights[1], 0.75f);
}

TEST_F(PostFxStateTest, CameraOverridesAndTheMotionBlurLock)
{
    TwoSettings();
    bundle.Definition(0, 0xF, 1.0f, 0, -1);
    TakeRoot(state, bundle.Root(1));
    CameraPostFxValues camera;
    camera.depthOfField[0] = 7.0f;
    camera.depthOfField[1] = 0.01f;
    camera.depthOfField[2] = 9.0f;
    camera.motionBlurMax = 0.8f;
    camera.fisheye[0] = 1.5f;
    camera.fisheye[1] = 2.5f;
    camera.fisheye[2] = 3.5f;
    inputs.camera = &camera;
    state.Update(inputs);
    EXPECT_EQ(state.outputs.depthOfField.d[0], 7.0f);
    EXPECT_EQ(state.outputs.depthOfField.d[1], 0.1f);
    EXPECT_EQ(state.outputs.depthOfField.d[2], 9.0f);
    EXPECT_EQ(state.outputs.motionBlur.values[1], 0.8f);
    EXPECT_FLOAT_EQ(state.outputs.motionBlur.values[3], SettingValue(1.0f, 32)); // min not above 0
    EXPECT_EQ(state.outputs.lens[16], 1.5f);
    EXPECT_EQ(state.outputs.lens[18], 3.5f);
    EXPECT_EQ(state.motionBlurMax, 0.8f);
    // A fisheye that is not a number is not taken; nor a depth of field of 0.
    camera.fisheye[0] = std::nanf("");
    camera.depthOfField[0] = 0.0f;
    state.lockMotionBlur = true;
    state.motionBlurMax = 0.3f;
    state.Update(inputs);
    EXPECT_FLOAT_EQ(state.outputs.lens[16], SettingValue(1.0f, 108));
    EXPECT_FLOAT_EQ(state.outputs.depthOfField.d[0], SettingValue(1.0f, 32));
    EXPECT_EQ(state.motionBlurMax, 0.3f);
}

TEST_F(PostFxStateTest, PhotoModeValues)
{
    struct Case
    {
        float d, f;
        float d0, d1;
    };
    // s = (0.5 d + 0.5)(1 - 0.5 (0.5 f + 0.5)); d0 = 1 + 799 s, d1 = 50 - 45 sqrt(0.5 f + 0.5).
    const Case cases[] = {{1.0f, 1.0f, 400.5f, 5.0f},
                          {1.0f, -1.0f, 800.0f, 50.0f},
                          {-1.0f, 0.0f, 1.0f, 50.0f - 45.0f * std::sqrt(0.5f)},
                          // s = 0.75 x 0.5.
                          {0.5f, 1.0f, 1.0f + 799.0f * 0.375f, 5.0f},
                          // Out of range: held to [-1, 1] first, so the square root has an answer.
                          {3.0f, -5.0f, 800.0f, 50.0f}};
    for (const Case& c : cases)
    {
        PostFxState s;
        PostFxUpdateInputs in;
        in.photoModeActive = true;
        const float values[6] = {0.5f, -0.5f, 0.25f, 0.9f, c.d, c.f};
        std::memcpy(in.photoValues, values, sizeof values);
        s.Update(in);
        EXPECT_FLOAT_EQ(s.photoD0, c.d0) << c.d << "," << c.f;
        EXPECT_FLOAT_EQ(s.photoD1, c.d1) << c.d << "," << c.f;
        const float sv = (c.d0 - 1.0f) / 799.0f;
        EXPECT_FLOAT_EQ(s.photoD2, 15.0f - 10.0f * sv);
        EXPECT_FLOAT_EQ(s.photoBrightness, 0.3f);
        EXPECT_FLOAT_EQ(s.photoContrast, -0.2f);
        // The reset block's amounts (1 and 0), times 2 m.
        EXPECT_FLOAT_EQ(s.motionBlurMax, 0.5f);
        EXPECT_EQ(s.motionBlurMin, 0.0f);
        EXPECT_TRUE(s.photoModeActive);
        EXPECT_TRUE(s.photoMotionBlur);
    }
    PostFxState s;
    PostFxUpdateInputs in;
    in.photoModeActive = true;
    in.photoValues[1] = 0.5f;
    s.Update(in);
    EXPECT_FLOAT_EQ(s.photoContrast, 0.4f);
    in.photoModeActive = false;
    s.Update(in);
    EXPECT_FALSE(s.photoModeActive);
    EXPECT_FALSE(s.photoMotionBlur);
}

TEST_F(PostFxStateTest, DynamicEntriesFollowTheGameLogicsList)
{
    TwoSettings();
    for (uint32_t i = 0; i < 5; ++i)
        bundle.Definition(i, 0x1, 0.1f * float(i + 1), 0, -1);
    TakeRoot(state, bundle.Root(1)); // definition 0 from the bundle
    ActivePostFxList list;
    inputs.activeList = &list;
    const auto offsets = [this] {
        std::string s;
        for (uint32_t i = 0; i < state.entryCount; ++i)
            s += std::to_string(bundle.DefinitionOf(state.entries[i].definition));
        return s;
    };
    list.count = 2;
    list.handles[0] = bundle.DefinitionHandle((1));
    list.handles[1] = bundle.DefinitionHandle((2));
    state.Update(inputs);
    EXPECT_EQ(offsets(), "012");
    state.entries[2].weight = 0.77f; // kept as long as the entry lives
    // The list changes order and gains one: entries move, keeping their state.
    list.count = 3;
    list.handles[0] = bundle.DefinitionHandle((2));
    list.handles[1] = bundle.DefinitionHandle((3));
    list.handles[2] = bundle.DefinitionHandle((1));
    state.Update(inputs);
    EXPECT_EQ(offsets(), "0231");
    EXPECT_EQ(state.entries[1].weight, 0.77f);
    EXPECT_FLOAT_EQ(state.entries[2].weight, 0.4f);
    // Removed items go; the bundle's entry stays.
    list.count = 1;
    list.handles[0] = bundle.DefinitionHandle((3));
    state.Update(inputs);
    EXPECT_EQ(offsets(), "03");
    list.count = 0;
    state.Update(inputs);
    EXPECT_EQ(offsets(), "0");
    EXPECT_EQ(state.bundleEntryCount, 1u);
}

TEST(PostFxShapes, ShapeWeightAndTheApproaches)
{
    const struct
    {
        uint32_t mode;
        float value, weight, expected;
    } cases[] = {{0, 9.0f, 0.4f, 0.4f}, {1, 2.0f, 0.5f, 0.25f}, {2, 0.5f, 0.8f, 0.4f},
                 {2, 4.0f, 0.5f, 1.0f}, {2, -1.0f, 0.5f, 0.0f}, {7, 3.0f, 0.3f, 0.3f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(ShapeWeight(c.weight, PostFxShapingRecord{c.mode, c.value}), c.expected) << c.mode;
    EXPECT_EQ(ShapeWeight(1.5f, PostFxShapingRecord{}), 1.0f);
    EXPECT_FLOAT_EQ(ApproachLinear(0.0f, 1.0f, 2.0f, 0.25f), 0.5f);
    EXPECT_FLOAT_EQ(ApproachLinear(0.9f, 1.0f, 2.0f, 0.25f), 1.0f);
    EXPECT_FLOAT_EQ(ApproachLinear(1.0f, 0.2f, 2.0f, 0.25f), 0.5f);
    EXPECT_FLOAT_EQ(ApproachLinear(0.3f, 0.2f, 2.0f, 0.25f), 0.2f);
    EXPECT_FLOAT_EQ(ApproachExponential(1.0f, 0.0f, 1.0f, 1.0f), std::exp(-1.0f));
    EXPECT_FLOAT_EQ(ApproachExponential(0.0f, 2.0f, 3.0f, 0.0f), 0.0f);
}

// The bundle stores each record word as the distance from its resource's start, and the plain
// records come loaded as stored: such words read as the same records as addresses do, so a blend
// over them gives the same outputs, record by record.
TEST(PostFxStateRecordWords, OffsetsAsTheBundleStoresThemReadAsAddressesDo)
{
    Bindings bindings;
    bindings.values.factor = 0.25f;
    PostFxOutputs outputs[2];
    uint64_t cubes[2] = {};
    for (uint32_t mode = 0; mode < 2; ++mode)
    {
        PostFxBundle bundle;
        bundle.offsets = mode == 1;
        bundle.Settings(0, 1.0f);
        bundle.Settings(1, 101.0f);
        // Every block from settings 0 towards 1 by the bound factor, shaped; then bloom and depth
        // of field from settings 1 over it.
        bundle.Definition(0, 0xF, 0.5f, 0, 1, "", "Fx.Factor", "");
        bundle.Shape(0, 72, 1, 2.0f);
        bundle.Shape(0, 108, 2, 1.5f);
        bundle.ColourCube(0, 0, 0x0000000500000007ull, 0);
        bundle.Definition(1, 0x3, 0.75f, 1, -1);
        PostFxState state;
        state.bindingManager = &bindings.manager;
        TakeRoot(state, bundle.Root(2));
        ASSERT_EQ(state.entryCount, 2u) << "mode " << mode;
        state.Update(PostFxUpdateInputs());
        outputs[mode] = state.outputs;
        cubes[mode] = state.GetDefaultColourCube();
    }
    const PostFxOutputs& a = outputs[0];
    const PostFxOutputs& b = outputs[1];
    EXPECT_EQ(cubes[1], 0x0000000500000007ull);
    EXPECT_EQ(cubes[0], cubes[1]);
    EXPECT_EQ(b.colourCubeIds[0], 0x0000000500000007ull);
    EXPECT_EQ(a.colourCubeWeights[0], b.colourCubeWeights[0]);
    for (uint32_t i = 0; i < PostFxParameters::kFloats; ++i)
        EXPECT_EQ(a.bloom.values[i], b.bloom.values[i]) << "bloom " << i;
    for (uint32_t i = 0; i < kPostFxLensFloats; ++i)
        EXPECT_EQ(a.lens[i], b.lens[i]) << "lens " << i;
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(a.depthOfField.d[i], b.depthOfField.d[i]) << "depth of field " << i;
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(a.motionBlur.values[i], b.motionBlur.values[i]) << "motion blur " << i;
    EXPECT_EQ(a.motionBlur.enabled, b.motionBlur.enabled);
    // And the blend read the records: the settings' values, not the reset ones.
    EXPECT_GT(b.bloom.values[0], 1.0f);
    EXPECT_GT(b.lens[4], 1.0f);
    EXPECT_GT(b.depthOfField.d[0], 1.0f);
}

namespace
{
// A loader's answer for the bundle's handle sites: every site an import filled, but the ones
// listed, whose handles hold the file's bytes.
struct UnfilledSite
{
    const ResourceEntry* owner;
    uint32_t site;
};
std::vector<UnfilledSite> g_unfilled;

const ResourceEntry* FilledFrom(const ResourceEntry* owner, uint32_t site, bool, bool* known)
{
    *known = true;
    for (const UnfilledSite& u : g_unfilled)
        if (u.owner == owner && u.site == site)
            return nullptr;
    DovResource::THandle stored;
    std::memcpy(static_cast<void*>(&stored), owner->Main() + site, sizeof stored);
    return stored.entry.Get();
}
} // namespace

// A handle of the root's array or a definition's settings that no import filled names nothing:
// the definition is not taken, and a definition whose primary settings are such drives nothing.
TEST_F(PostFxStateTest, HandlesNoImportFilledNameNothing)
{
    TwoSettings();
    bundle.Definition(0, 0x1, 1.0f, 0, -1);
    bundle.Definition(1, 0x1, 1.0f, 1, -1);
    bundle.Definition(2, 0x1, 1.0f, 1, -1);
    const THandle root = bundle.Root(3);
    g_unfilled = {{bundle.entry, 256 + 8}, {bundle.definitionEntries[2], 40}};
    ScopedImportSiteLookup lookup(FilledFrom);
    TakeRoot(state, root);
    ASSERT_EQ(state.entryCount, 2u);
    EXPECT_EQ(bundle.DefinitionOf(state.entries[0].definition), 0);
    EXPECT_EQ(bundle.DefinitionOf(state.entries[1].definition), 2);
    state.Update(inputs);
    // Only definition 0's settings reach the bloom; definition 2 adds nothing over them.
    EXPECT_FLOAT_EQ(state.outputs.bloom.values[0], SettingValue(1.0f, 32));
    g_unfilled.clear();
}
