#include "graphics/graphics_module.h"
#include "graphics/graphics_module_test_support.h"

#include "app/modules/module_directory.h"
#include "app/platform/config_file.h"
#include "player/system_module.h"
#include "render/device/capabilities.h"
#include "effects/text/string_renderer.h"
#include "resource/loader/bundle_test_support.h"
#include "resource/loader/resource_id.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
using namespace loader_test;

// The renderer's loads against a running loader whose streams hold no files: a load stays
// pending until the loader is stepped, and then ends failed, with empty handles.
class GraphicsLoadsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(
            rig.Start({LoadTable(kShaderBundleTable, 8, 1u << 16, 0),
                       LoadTable(kMaterialTable, 8, 1u << 16, 0), LoadTable(kTextureTable, 8, 1u << 16, 0)}));
        published.Publish(system, graphics, inbox);
        settings.width = 1280;
        settings.height = 720;
        graphics.Initialise(&settings);
    }
    void TearDown() override
    {
        // Nothing may still wait for an answer when the rig goes.
        rig.Frames(50);
        published.Restore();
    }
    // The entries of a list that is waiting for its answers.
    static std::vector<std::string> Names(const BundleLoadList& list)
    {
        std::vector<std::string> names;
        for (int32_t i = 0; i < list.count; ++i)
            names.push_back(list.entries[i]->name);
        return names;
    }

    LoadRig rig;
    ConfigFile settings{"", false};
    SystemModule system;
    GraphicsModule graphics;
    GraphicsInbox inbox;
    PublishedGraphicsModule published;
    ModuleHandle& graphicsHandle = published.graphicsHandle;
};

// A release forgets the text materials it had: the next lifetime's start asks for its own, where
// handles into the gone lifetime's resources would be drawn with.
TEST_F(GraphicsLoadsTest, AReleaseForgetsTheTextMaterialsForTheNextStart)
{
    StringRenderer::ResetMaterials();
    // Static: a handle's entry lies below 2 GiB.
    static uint8_t resource[64];
    static ResourceEntry entry = {};
    entry.data[MAIN] = uint32_t(reinterpret_cast<uintptr_t>(resource));
    DovResource::THandle handle;
    handle.entry.Set(&entry);
    for (uint32_t style = 0; style < kTextMaterialCount; ++style)
        StringRenderer::SetMaterial(style, handle);
    graphics.textMaterialsReady = 1;
    graphics.Release();
    for (uint32_t style = 0; style < kTextMaterialCount; ++style)
        EXPECT_TRUE(StringRenderer::MaterialHandle(style).IsNull()) << style;
    // The next start submits the acquire again rather than answering loaded at once.
    EXPECT_FALSE(StringRenderer::LoadMaterials());
    EXPECT_EQ(StringRenderer::MaterialList().count, 7);
    rig.Frames(5);
    StringRenderer::ResetMaterials();
}

TEST_F(GraphicsLoadsTest, TheCoreLoadPostsItsThreeBundlesAndWaitsForThem)
{
    EXPECT_FALSE(graphics.renderer.LoadCore(nullptr));
    EXPECT_EQ(graphics.renderer.coreLoadState, 2u);
    char shaders[kCoreBundleNameCapacity];
    std::snprintf(shaders, sizeof shaders, "shaders%u.bndl", GetDepthTechniqueIndex());
    ASSERT_EQ(graphics.renderer.bundleList.count, 3);
    EXPECT_EQ(
        Names(graphics.renderer.bundleList),
        (std::vector<std::string>{shaders, "GlobalTextureDictionary.bin", "GlobalMaterialDictionary.bndl"}));
    const uint32_t tables[3] = {16, 18, 17};
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(graphics.renderer.bundleList.entries[i]->table[0], tables[i]) << i;
        EXPECT_EQ(graphics.renderer.bundleList.entries[i]->flags, 16u) << i;
    }
    EXPECT_FALSE(graphics.renderer.LoadCore(nullptr)); // still waiting

    rig.Run(graphics.renderer.coreBundleStatus[2]);
    rig.Frames(5);
    // The bundles are missing: the load goes on with empty handles.
    EXPECT_TRUE(graphics.renderer.LoadCore(nullptr));
    EXPECT_EQ(graphics.renderer.loaded, 1);
    EXPECT_EQ(graphics.renderer.coreBundleStatus[0], LoadStatusFailed);
    EXPECT_FLOAT_EQ(graphics.renderer.blurDefaults[0], 0.1f);
    EXPECT_FLOAT_EQ(graphics.renderer.blurDefaults[3], 0.3f);
    EXPECT_FLOAT_EQ(graphics.renderer.blurDefaults[4], 8.0f);

    char name[kCoreBundleNameCapacity];
    FormatShaderBundleName(name, 5); // INTZ with ShadowMapLevel 3
    EXPECT_STREQ(name, "shaders5.bndl");
    graphics.renderer.coreLoadState = 6;
    EXPECT_FALSE(graphics.renderer.LoadCore(nullptr));
}

TEST_F(GraphicsLoadsTest, PrepareWaitsInStageTwoForTheCoreLoad)
{
    EXPECT_FALSE(graphics.Prepare());
    EXPECT_EQ(graphics.state, 2u);
    EXPECT_EQ(graphicsHandle.flags & ModuleHandle::kBusy, 0);
    EXPECT_FALSE(graphics.Prepare());
    EXPECT_EQ(graphics.state, 2u);
    rig.Run(graphics.renderer.coreBundleStatus[2]);
    rig.Frames(5);
    // The environment's and the post-processing state's bundles are asked for and answer,
    // missing, over the next frames: both end without data and the module runs.
    uint32_t calls = 0;
    while (calls < 100 && !graphics.Prepare())
    {
        ++calls;
        rig.Frames(1);
    }
    EXPECT_TRUE(graphics.IsRunning());
    EXPECT_GT(calls, 1u);
    EXPECT_EQ(graphics.environment.loadState, Environment::kLoadDone);
    EXPECT_FALSE(graphics.environment.settings.IsValid());
    EXPECT_EQ(graphics.postFxState.loadState, 3u);
    EXPECT_EQ(graphics.postFxState.entryCount, 0u);
    bool environmentAsked = false, postFxAsked = false;
    for (const std::string& name : rig.opens)
    {
        environmentAsked = environmentAsked || name.find("ENVIRONMENT.BNDL") != std::string::npos;
        postFxAsked = postFxAsked || name.find("POSTFX.BNDL") != std::string::npos;
    }
    EXPECT_TRUE(environmentAsked);
    EXPECT_TRUE(postFxAsked);
}

TEST_F(GraphicsLoadsTest, AShutdownDuringTheCoreLoadWaitsForTheBundlesAndThenEnds)
{
    EXPECT_FALSE(graphics.Prepare());
    ASSERT_EQ(graphics.state, 2u);
    ASSERT_EQ(graphics.renderer.coreLoadState, 2u);

    EXPECT_FALSE(graphics.Shutdown());
    EXPECT_FALSE(graphics.Shutdown());
    EXPECT_EQ(graphics.state, 2u);
    // The bundles come in during the shutdown.
    rig.Run(graphics.renderer.coreBundleStatus[2]);
    rig.Frames(5);
    EXPECT_TRUE(graphics.Shutdown());
    EXPECT_EQ(graphics.state, 0u);
    EXPECT_EQ(graphics.renderer.coreLoadState, 0u);
    EXPECT_EQ(graphics.renderer.loaded, 0);
}

// The post-processing state and the renderer's late load ask for the one post-processing bundle
// by the same name, so the loader (which knows a bundle by its name's checksum) loads it once.
TEST_F(GraphicsLoadsTest, ThePostProcessingBundleIsAskedForByOneNameOnly)
{
    graphics.renderer.LoadLate(true);
    ASSERT_EQ(graphics.renderer.bundleList.count, 1);
    EXPECT_FALSE(graphics.postFxState.LoadBundle());
    const BundleLoadList& state = graphics.postFxState.loadRequest.loadList;
    ASSERT_EQ(state.count, 1);
    const std::string late = graphics.renderer.bundleList.entries[0]->name, asked = state.entries[0]->name;
    EXPECT_EQ(asked, late);
    EXPECT_EQ(ResourceId::FromName(asked.c_str()).low, ResourceId::FromName(late.c_str()).low);
    EXPECT_EQ(state.entries[0]->table[0], graphics.renderer.bundleList.entries[0]->table[0]);
}

TEST_F(GraphicsLoadsTest, TheLateLoadTakesThePostProcessingBundleAndThenTheGlobalResources)
{
    GraphicsRenderer& r = graphics.renderer;
    r.LoadLate(false);
    EXPECT_EQ(r.lateLoadState, 1u);
    EXPECT_EQ(r.bundleList.count, 0); // nothing submitted until the resource module is ready

    r.LoadLate(true);
    EXPECT_EQ(r.lateLoadState, 2u);
    EXPECT_EQ(Names(r.bundleList), std::vector<std::string>{"POSTFX/POSTFX.BNDL"});
    EXPECT_EQ(r.bundleList.entries[0]->table[0], 18u);
    EXPECT_EQ(r.bundleList.entries[0]->flags, 16u);
    rig.Run(r.coreBundleStatus[3]);
    rig.Frames(5);

    r.LoadLate(true);
    EXPECT_EQ(r.lateLoadState, 3u);
    ASSERT_EQ(r.acquireList.count, 38);
    struct Case
    {
        uint32_t index;
        const char* name;
        uint32_t table;
    };
    const Case cases[] = {
        {0, "gamedb://vornex/Sandlot/GlobalTextures/wetroad_puddle_map.tga?ID=669000", 18},
        {2, "gamedb://vornex/Sandlot/GlobalTextures/ReferenceImage.tga?ID=234008", 18},
        {3, "gamedb://vornex/GlobalMaterials/BlobbyCarShadow.Material?ID=5094", 17},
        {27,
         "gamedb://vornex/GlobalMaterials/"
         "LightBuffer_KeylightAndAmbient_ProjectedShadowTexture_LowQuality?ID=226135",
         17},
        {36, "gamedb://vornex/GlobalMaterials/New_Sky?ID=562018", 17},
        {37, "gamedb://vornex/GlobalMaterials/BlitBilateralUpsample?ID=234309", 17},
    };
    for (const Case& c : cases)
    {
        EXPECT_STREQ(GlobalResourceNames()[c.index].name, c.name) << c.index;
        EXPECT_EQ(GlobalResourceNames()[c.index].table, c.table) << c.index;
        EXPECT_STREQ(r.acquireList.entries[c.index]->name, c.name) << c.index;
        EXPECT_EQ(r.acquireList.entries[c.index]->table, c.table) << c.index;
        EXPECT_EQ(r.acquireList.entries[c.index]->handleOut, &r.globalResources[c.index]) << c.index;
    }
    r.LoadLate(true);
    EXPECT_EQ(r.lateLoadState, 3u); // waiting for the acquires

    for (int i = 0; i < 50 && Contract::IsPending(r.acquireList.state); ++i)
        rig.Frames(1);
    r.LoadLate(true);
    EXPECT_EQ(r.lateLoadState, 7u);
    EXPECT_EQ(r.postFxResourcesReady, 1);
    EXPECT_EQ(r.lateResourcesReady, 1);
    EXPECT_EQ(r.lateResourcesPointer, &r.globalResources[3]);
}
} // namespace

TEST_F(GraphicsLoadsTest, TheStartAsksForTheTextMaterialsAndTheFramesKeepAskingUntilTheyAreIn)
{
    StringRenderer::ResetMaterials();
    // The environment and post-processing count as loaded here, so no frame passes between the
    // text list's ask and the checks below.
    graphics.environment.loadState = Environment::kLoadDone;
    graphics.postFxState.loadState = 3;
    EXPECT_FALSE(graphics.Prepare());
    rig.Run(graphics.renderer.coreBundleStatus[2]);
    rig.Frames(5);
    uint32_t calls = 0;
    while (calls < 10 && !graphics.Prepare())
        ++calls;
    ASSERT_TRUE(graphics.IsRunning()) << "a world without text materials still starts";
    ResourceAcquireList& list = StringRenderer::MaterialList();
    EXPECT_EQ(list.count, 7);
    EXPECT_EQ(list.entries[0]->table, 17u);
    EXPECT_EQ(graphics.textMaterialsReady, 0);
    rig.Frames(5);
    ASSERT_FALSE(Contract::IsPending(list.state)) << "answered: not found";
    graphics.FrameUpdate(0); // the failed load is noted
    graphics.FrameUpdate(0); // and asked for again
    EXPECT_EQ(list.state, Contract::StateWaiting);
    EXPECT_EQ(graphics.textMaterialsReady, 0);
    rig.Frames(5);
    StringRenderer::ResetMaterials();
}

namespace
{
using namespace loader_test;

// A colour cube's fix-up as the renderer's: the texels' offset becomes their address.
class TestColourCubeType : public ResourceType
{
public:
    TestColourCubeType() { SetInfo(0x52, 1, "KoColourCubeResourceType", 7); }
    void ResolvePointers(const ResourceDeltas& deltas, void* record) override
    {
        uint32_t texels;
        std::memcpy(&texels, static_cast<uint8_t*>(record) + 4, 4);
        texels += uint32_t(deltas[MAIN]);
        std::memcpy(static_cast<uint8_t*>(record) + 4, &texels, 4);
    }
};

// The frame's tint cubes are found by the ids the post-processing state chose, among the loaded
// colour cubes; a resource of another type under the id is no cube.
TEST(GraphicsTintCubes, TheCollationFindsTheStatesColourCubesByTheirIds)
{
    TestColourCubeType cubeType;
    LoadRig rig;
    rig.handlers[1] = &cubeType;
    ASSERT_TRUE(rig.Start({LoadTable(5, 8, 1u << 16, 0)}));
    BundleResource cube;
    cube.id = ResourceId::Numbered(7001, 0, 0);
    cube.typeId = 0x52;
    cube.main.assign(16 + 3 * 16 * 16 * 16, 0);
    cube.main[0] = 16;
    cube.main[4] = 16;
    for (size_t i = 16; i < cube.main.size(); ++i)
        cube.main[i] = uint8_t(i * 7);
    BundleResource plain;
    plain.id = ResourceId::Numbered(7002, 0, 0);
    plain.typeId = LoadRig::PlainType;
    plain.main = Pattern(64, 3);
    rig.files["CUBES.BNDL"] = WriteBundle({cube, plain}, false);
    ASSERT_EQ(rig.Load("CUBES.BNDL", 5), uint32_t(LoadStatusDone));

    GraphicsModule graphics;
    graphics.postFxFrame.colourCubeIds[0] = ResourceId::Numbered(7001, 0, 0).Value();
    graphics.postFxFrame.colourCubeIds[1] = ResourceId::Numbered(7002, 0, 0).Value();
    graphics.tintCubes[0].data = &graphics; // the state has no entries: no default cube
    FindTintCubes(graphics);
    EXPECT_EQ(graphics.tintCubes[0].data, nullptr);
    ASSERT_NE(graphics.tintCubes[1].data, nullptr);
    const auto* header = static_cast<const ColourCubeHeader*>(graphics.tintCubes[1].data);
    EXPECT_EQ(header->edge, 16u);
    ASSERT_NE(header->texels.Get(), nullptr);
    EXPECT_EQ(std::memcmp(header->texels.Get(), cube.main.data() + 16, 3 * 16 * 16 * 16), 0);
    EXPECT_EQ(graphics.tintCubes[2].data, nullptr) << "a plain resource under the id";
    rig.Frames(20);
}
} // namespace
