/*
 * Checks the render target table in two stages. The early tests need no device: they run the
 * describing functions on chosen inputs and compare sizes, formats, sharing and program constants
 * with expected rows. The fixture tests then create real targets, programs and samplers over the
 * software device, and follow them through release, recreation and failing calls. The last two
 * swap in an allocator that records what it hands out and gets back, to pin down where records
 * live and who returns them. The table is one global object, so every fixture test must leave it
 * empty and its report flags cleared.
 */
#include "graphics/render_target_table.h"

#include "app/platform/config_file.h"
#include "core/memory/default_allocator.h"
#include "graphics/graphics_renderer.h"
#include "platform/shader_constant_table.h"
#include "platform/virtual_memory.h"
#include "render/device/device_test_support.h"
#include "render/device/embedded_programs.h"
#include "render/device/render_states.h"
#include "render/packets/shader_constant_registry.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <sys/mman.h>
#include <vector>

namespace
{
// The baseline the description tests start from: depth textures present, shadow level 1 and a
// texture limit large enough for that level. Tests that need another device change single fields
// of the result, so a new default here shifts the expected values in several tests at once.
RenderTargetInputs Inputs(uint32_t w, uint32_t h)
{
    RenderTargetInputs in{};
    in.renderWidth = w;
    in.renderHeight = h;
    in.maxTextureSize = 4096;
    in.shadowMapLevel = 1;
    in.depthTextureFormat = kFormatIntz;
    in.shadowDepthFormat = kFormatD24S8;
    return in;
}

// Runs the describer and indexes its output by entry number. The raw output is ordered so that
// sources come before the entries sharing them, not by number, so tests that care about order must
// read the array itself instead of this map. An entry that is not described is simply missing from
// the map.
std::map<uint32_t, RenderTargetEntryDescription> Describe(const RenderTargetInputs& in)
{
    RenderTargetEntryDescription out[kRenderTargetEntries];
    // The count returned, not the array's capacity, bounds the loop below: slots past it hold no
    // description.
    const uint32_t n = DescribeRenderTargets(in, out, kRenderTargetEntries);
    std::map<uint32_t, RenderTargetEntryDescription> byEntry;
    for (uint32_t i = 0; i < n; ++i)
        byEntry[out[i].entry] = out[i];
    return byEntry;
}

// Each row gives a render size, an entry and the size and level count expected of it. The odd
// sizes pin down the rounding and the lower bounds, which a round size such as 1280 by 720 would
// not show.
TEST(RenderTargetTableTest, SizesFollowTheRenderSize)
{
    struct Case
    {
        uint32_t w, h, entry, width, height, levels;
    };
    // Divisions round down: at 1000 by 600 entry 53 is a sixteenth, 62.5 by 37.5 cut to 62 by 37.
    // Lower bounds apply to each axis alone: entry 21 at 800 by 300 would be 400 by 150, and only
    // the height is raised, to 180. Entry 46 at 8 by 8 would come to zero and is held at 1. Entry
    // 5 carries a full mip chain, so 128 gives 8 levels and 256 gives 9. Its size, like that of
    // entries 6 and 7, doubles between widths 1024 and 1025.
    const Case cases[] = {
        {1024, 768, 6, 64, 64, 1},     {1024, 768, 7, 16, 16, 1},     {1024, 768, 8, 16, 16, 1},
        {1024, 768, 5, 128, 128, 8},   {1025, 768, 6, 128, 128, 1},   {1025, 768, 7, 32, 32, 1},
        {1025, 768, 8, 16, 16, 1},     {1025, 768, 5, 256, 256, 9},   {1000, 600, 53, 62, 37, 1},
        {1000, 600, 54, 62, 37, 1},    {1000, 600, 55, 15, 9, 1},     {1000, 600, 56, 15, 9, 1},
        {1000, 600, 19, 250, 150, 1},  {1280, 720, 20, 640, 360, 1},  {800, 300, 21, 400, 180, 1},
        {600, 300, 22, 320, 180, 1},   {200, 100, 23, 80, 45, 1},     {1280, 720, 23, 320, 180, 1},
        {1280, 720, 15, 1280, 720, 1}, {1280, 720, 16, 640, 360, 1},  {1280, 720, 58, 512, 128, 1},
        {1280, 720, 57, 16, 16, 1},    {1280, 720, 4, 256, 256, 1},   {1280, 720, 1, 1280, 720, 1},
        {1280, 720, 0, 1280, 720, 1},  {1280, 720, 63, 1280, 720, 1}, {1280, 720, 49, 640, 360, 1},
        {1280, 720, 51, 320, 180, 1},  {1280, 720, 24, 64, 64, 1},    {1280, 720, 27, 1, 1, 1},
        // The post-processing chain's: bloom level 0 at a quarter, the half-size downsample and
        // the two depth-of-field targets at half, the quarter-size downsample, bloom level 1 and
        // its scratch at an eighth, level 2 and its scratch at a sixteenth.
        {1280, 720, 38, 320, 180, 1},  {1280, 720, 39, 640, 360, 1},  {1280, 720, 40, 640, 360, 1},
        {1280, 720, 41, 640, 360, 1},  {1280, 720, 42, 320, 180, 1},  {1280, 720, 43, 160, 90, 1},
        {1280, 720, 44, 160, 90, 1},   {1280, 720, 45, 80, 45, 1},    {1280, 720, 46, 80, 45, 1},
        {1000, 600, 43, 125, 75, 1},   {1000, 600, 45, 62, 37, 1},    {8, 8, 46, 1, 1, 1},
    };
    for (const Case& c : cases)
    {
        const auto table = Describe(Inputs(c.w, c.h));
        // Must stop the test here, because the lookup by at() below throws for an entry that was
        // not described.
        ASSERT_EQ(table.count(c.entry), 1u) << c.entry;
        const RenderTargetSetDescription& d = table.at(c.entry).set;
        EXPECT_EQ(d.width, c.width) << c.w << " wide, entry " << c.entry;
        EXPECT_EQ(d.height, c.height) << c.w << " wide, entry " << c.entry;
        EXPECT_EQ(d.levels, c.levels) << c.w << " wide, entry " << c.entry;
    }
    // The environment cube, the sky-only cube and the irradiance cube are cubes at every size;
    // the entries beside them stay flat.
    for (uint32_t w : {1024u, 1920u})
    {
        // One width from each side of the step between 1024 and 1025, so that the layout is shown
        // not to change along with the sizes.
        const auto table = Describe(Inputs(w, 720));
        for (uint32_t e : {6u, 7u, 8u})
            EXPECT_EQ(table.at(e).set.layout, kTargetCube) << w << " wide, entry " << e;
        for (uint32_t e : {5u, 14u, 15u})
            EXPECT_EQ(table.at(e).set.layout, kTargetFlat) << w << " wide, entry " << e;
    }
}

// Pins the surface formats and the links between entries. A share field holds the number of the
// entry whose surface is borrowed, and a negative value means that nothing is shared.
TEST(RenderTargetTableTest, FormatsAndSharing)
{
    const auto t = Describe(Inputs(1280, 720));
    const RenderTargetSetDescription& g = t.at(1).set;
    EXPECT_EQ(g.colour[0].format, 21u);
    EXPECT_EQ(g.colour[1].format, 21u);
    EXPECT_EQ(g.colour[2].format, 21u);
    EXPECT_EQ(g.colour[3].format, 114u);
    EXPECT_EQ(g.depth.format, kFormatIntz);
    // Entry 0 borrows both colour and depth from entry 1, yet still describes its own colour and
    // depth formats, which have to agree with those of its source.
    EXPECT_EQ(t.at(0).shareColour, 1);
    EXPECT_EQ(t.at(0).shareDepth, 1);
    EXPECT_EQ(t.at(0).set.colour[0].enabled, 1);
    EXPECT_EQ(t.at(0).set.colour[0].format, 21u);
    EXPECT_EQ(t.at(0).set.depth.format, kFormatIntz);
    // The inset view: three surfaces of 21 over a depth texture.
    EXPECT_EQ(t.at(62).set.colour[0].format, 21u);
    EXPECT_EQ(t.at(62).set.faces, 3u);
    EXPECT_EQ(t.at(62).set.depth.enabled, 1);
    EXPECT_EQ(t.at(62).set.depth.format, kFormatIntz);
    EXPECT_EQ(t.at(63).shareDepth, 1);
    EXPECT_EQ(t.at(63).set.colour[0].format, 113u);
    EXPECT_EQ(t.at(18).shareColour, 17);
    EXPECT_EQ(t.at(5).set.colour[0].format, 113u);
    EXPECT_EQ(t.at(5).set.depth.format, 75u);
    EXPECT_EQ(t.at(15).set.systemMemoryCopy, 1);
    // The shadow maps draw into their depth alone: without a colour-less format on the device
    // they name no colour; with one, their first colour target is a plain surface of it.
    RenderTargetInputs colourless = Inputs(1280, 720);
    // Only this field differs from the baseline, so every difference between the two tables comes
    // from the colour-less format.
    colourless.nullTargetFormat = platform::FourCC('N', 'U', 'L', 'L');
    const auto withNull = Describe(colourless);
    for (uint32_t e : {3u, 4u})
    {
        EXPECT_EQ(t.at(e).set.colour[0].enabled, 0) << e;
        EXPECT_EQ(t.at(e).set.depth.format, 75u) << e;
        const RenderTargetSetDescription& m = withNull.at(e).set;
        EXPECT_EQ(m.colour[0].enabled, 1) << e;
        EXPECT_EQ(m.colour[0].texture, 0) << e;
        EXPECT_EQ(m.colour[0].format, colourless.nullTargetFormat) << e;
        EXPECT_EQ(m.colour[1].enabled, 0) << e;
        EXPECT_EQ(m.depth.enabled, 1) << e;
        EXPECT_EQ(m.depth.texture, 1) << e;
        EXPECT_EQ(m.depth.format, 75u) << e;
    }
    // No other entry takes it.
    for (const auto& [e, d] : withNull)
        EXPECT_TRUE(e == 3 || e == 4 || d.set.colour[0].format != colourless.nullTargetFormat) << e;
    for (uint32_t e : {24u, 25u, 26u, 27u})
        EXPECT_EQ(t.at(e).set.colour[0].format, 114u) << e;
    for (uint32_t e : {28u, 29u})
        EXPECT_EQ(t.at(e).set.colour[0].format, 113u) << e;
    // Without a hardware depth-texture format the depth is a D24S8 surface.
    RenderTargetInputs plain = Inputs(1280, 720);
    // Zero stands for a device without such a format. Entry 1 then changes from kFormatIntz to
    // format 75.
    plain.depthTextureFormat = 0;
    EXPECT_EQ(Describe(plain).at(1).set.depth.format, 75u);

    // Every source is described before an entry that shares it.
    RenderTargetEntryDescription out[kRenderTargetEntries];
    // Read as an array this time, since the order of the descriptions is what is being checked.
    const uint32_t n = DescribeRenderTargets(Inputs(1280, 720), out, kRenderTargetEntries);
    std::map<uint32_t, uint32_t> position;
    for (uint32_t i = 0; i < n; ++i)
        position[out[i].entry] = i;
    for (uint32_t i = 0; i < n; ++i)
        for (int32_t source : {out[i].shareColour, out[i].shareDepth})
            if (source >= 0)
            {
                // Strictly less, so an entry naming itself as its source fails too. A source that
                // was never described makes at() throw, which also fails the test. Creation
                // depends on this order: a sharing entry needs its source's surface to exist
                // already.
                EXPECT_LT(position.at(uint32_t(source)), i) << out[i].entry;
            }
}

// Covers the choice of atlas size by level and device limit, then the way entry 3 splits that
// atlas into slices.
TEST(RenderTargetTableTest, TheShadowAtlasFallsBackAboveTheDeviceLimit)
{
    struct Case
    {
        int32_t level;
        uint32_t max, width, height;
    };
    // Unbounded, levels 1 to 3 give 512, 1024 and 2048 wide, each three times as tall. Level 2
    // with a limit of 2048 cannot have 3072 rows and drops to 512 by 1536. Level 3 with a limit of
    // 4096 cannot have 6144 rows and turns into a wide 3072 by 1024. The size 512 by 1536 is the
    // last step down: the rows with limits 1024 and 512 still expect it.
    const Case cases[] = {
        {0, 4096, 2, 6},      {1, 4096, 512, 1536},  {2, 4096, 1024, 3072}, {3, 8192, 2048, 6144},
        {2, 2048, 512, 1536}, {3, 4096, 3072, 1024}, {1, 1024, 512, 1536},  {1, 512, 512, 1536},
    };
    for (const Case& c : cases)
    {
        uint32_t w = 0, h = 0;
        ShadowAtlasSize(c.level, c.max, &w, &h);
        EXPECT_EQ(w, c.width) << "level " << c.level << " max " << c.max;
        EXPECT_EQ(h, c.height) << "level " << c.level << " max " << c.max;
    }
    // Three slices of the atlas height.
    RenderTargetInputs in = Inputs(1280, 720);
    in.shadowMapLevel = 2;
    in.maxTextureSize = 2048;
    // Taken by value, because the map returned by Describe is a temporary that dies at the end of
    // this statement; a reference into it would dangle.
    const RenderTargetSetDescription atlas = Describe(in).at(3).set;
    EXPECT_EQ(atlas.width, 512u);
    // The atlas for these inputs is 512 by 1536, and 1536 / 3 gives the 512 rows of one face.
    EXPECT_EQ(atlas.height, 512u);
    EXPECT_EQ(atlas.faces, 3u);
    EXPECT_EQ(atlas.layout, kTargetStrip);
}

// Builds every full-screen program from its embedded source and reads the constant table back out
// of the tokens. Drawing code looks constants up by these names and binds textures by these
// sampler indices, so renaming or reordering them in a program source breaks the passes without a
// build error.
TEST(RenderTargetTableTest, TheProgramsNameTheirConstantsAndSamplers)
{
    // Register set 2: float4 constants; 3: samplers.
    struct Case
    {
        uint32_t slot;
        uint8_t pixel;
        uint32_t set;
        std::vector<std::pair<std::string, uint32_t>> names;
    };
    // Vertex programs are checked by their float constants and pixel programs by their samplers,
    // so each group below lists names of one register set only.
    const std::vector<std::pair<std::string, uint32_t>> quad = {{"gOffsetXYZ", 0}, {"gRightUp", 1}};
    const std::vector<std::pair<std::string, uint32_t>> uv = {
        {"gOffsetXYZ", 0}, {"gRightUp", 1}, {"gUVOffsets", 2}, {"gUVScales", 3}};
    // Both cube vertex programs, slots 10 and 12, take gFaceAndLod at register 4, the index the
    // creation test expects to find stored in the table.
    const std::vector<std::pair<std::string, uint32_t>> face = {
        {"gOffsetXYZ", 0}, {"gRightUp", 1}, {"gColourShift", 2}, {"gColourScale", 3}, {"gFaceAndLod", 4}};
    const std::vector<std::pair<std::string, uint32_t>> overlay = {{"BaseSampler", 0}, {"OverlaySampler", 1}};
    // The bound ties the rows to the slot count: with fewer slots the list no longer compiles, and
    // with more the extra rows would be zeroed and need filling in.
    const Case cases[kFullScreenProgramSlots] = {
        {1, 0, 2, quad},
        {2, 1, 3, {{"DiffuseSampler", 0}}},
        {3, 1, 3, {{"DiffuseSampler", 0}}},
        {4, 1, 3, {{"DiffuseSampler", 0}}},
        {5, 0, 2, uv},
        {6, 1, 3, overlay},
        {7, 0, 2, uv},
        {8, 1, 3, overlay},
        {9, 1, 3, {{"BaseSampler", 0}, {"OverlaySampler", 1}, {"DepthSampler", 2}}},
        {10, 0, 2, face},
        {11, 1, 3, {{"DiffuseSampler", 0}}},
        {12, 0, 2, face},
        {13, 1, 3, {{"CubeMapSampler", 0}}},
        {14, 1, 3, {{"CubeMapSampler", 0}}},
    };
    for (const Case& c : cases)
    {
        const FullScreenProgramDefinition& d = FullScreenProgram(c.slot);
        EXPECT_EQ(d.pixel, c.pixel) << c.slot;
        const std::vector<uint32_t> tokens = BuildEmbeddedProgram(d.source, 1);
        ASSERT_FALSE(tokens.empty()) << c.slot;
        // The first token of Direct3D 9 byte code is its version: FFFF in the high half marks a
        // pixel shader and FFFE a vertex shader, and 0300 is shader model 3.0.
        EXPECT_EQ(tokens[0], c.pixel ? 0xFFFF0300u : 0xFFFE0300u) << c.slot;
        platform::ShaderConstantTable* table = nullptr;
        // The length is passed in bytes, four for each token.
        platform::ReadShaderConstantTable(tokens.data(), uint32_t(tokens.size() * 4), 0, &table);
        // The loop indexes the expected names by the table's count, so a mismatch has to end the
        // test before that loop can run past the vector.
        ASSERT_EQ(table->ConstantCount(), c.names.size()) << c.slot;
        for (uint32_t i = 0; i < table->ConstantCount(); ++i)
        {
            platform::ShaderConstantInfo info{};
            uint32_t n = 1;
            table->GetConstantDesc(table->GetConstant(0, i), &info, &n);
            EXPECT_STREQ(info.name, c.names[i].first.c_str()) << c.slot;
            EXPECT_EQ(info.registerIndex, c.names[i].second) << c.slot;
            EXPECT_EQ(info.registerSet, c.set) << c.slot;
            EXPECT_EQ(info.registerCount, 1u) << c.slot;
        }
        table->Release();
    }
}

// ---- over the software device

class RenderTargetCreationTest : public DeviceTest
{
protected:
    // The base class goes first, as the active settings copied below are read from the device
    // globals. The window size is then set to 1000 by 600, which does not divide evenly and gives
    // the created targets recognisable sizes.
    void SetUp() override
    {
        DeviceTest::SetUp();
        config.shadowMapLevel = 1;
        // Points at a member of the fixture, so it is valid only as long as this fixture object
        // lives.
        gGpuCapabilities.config = &config;
        present = GetDeviceGlobals().active;
        present.windowWidth = 1000;
        present.windowHeight = 600;
        // The table outlives each test, so the count has to start from zero for the exact
        // comparisons below.
        GetRenderTargetTable().failures = 0;
    }
    // Targets and programs are released while the device still exists, hence the base class comes
    // last. Programs go back to the default allocator here, so a test that created them from its
    // own allocator must release them itself before it ends.
    void TearDown() override
    {
        ReleaseTargetRecords(GetRenderTargetTable());
        ReleaseFullScreenPrograms(GetRenderTargetTable(), Allocator());
        RenderTargetTable& t = GetRenderTargetTable();
        t.failures = 0;
        // The flags suppress repeated reports; left set, they would carry one test's failures into
        // the next one's expectations.
        std::fill(std::begin(t.targetReported), std::end(t.targetReported), 0);
        std::fill(std::begin(t.programReported), std::end(t.programReported), 0);
        std::fill(std::begin(t.samplerReported), std::end(t.samplerReported), 0);
        DeviceTest::TearDown();
    }
    static CoreAllocator* Allocator() { return ko::core::GetDefaultAllocator(); }
    // Identifies which embedded variant a live shader was built from by reading its byte code back
    // from the device, so the test sees what was really created and not what was requested.
    static int32_t Variant(const ShaderProgram* p)
    {
        uint32_t bytes = 0;
        // With no buffer the call only yields the size; the second call then fills a vector of
        // exactly that many bytes.
        p->shader->GetFunction(nullptr, &bytes);
        std::vector<uint8_t> tokens(bytes);
        p->shader->GetFunction(tokens.data(), &bytes);
        return EmbeddedProgramVariant(tokens.data(), bytes);
    }
    ConfigFile config{"", false};
    PresentSettings present{};
};

// The plain successful path: everything is made from the default allocator with no failure
// counted, and each group of results is then sampled.
TEST_F(RenderTargetCreationTest, CreatesTargetsProgramsAndSamplers)
{
    RenderTargetTable& t = GetRenderTargetTable();
    CreateTargetsAndPrograms(t, present, Allocator(), 0);
    EXPECT_EQ(t.failures, 0u);
    EXPECT_EQ(t.renderWidth, 1000u);
    EXPECT_EQ(t.renderHeight, 600u);
    EXPECT_EQ(t.mode, 2u);
    ASSERT_NE(t.Entry(53), nullptr);
    // The window's 1000 pixels divided by 16 give 62.5, cut to 62; entry 55 divides by 64 and gets
    // 15.
    EXPECT_EQ(t.Entry(53)->width, 62u);
    EXPECT_EQ(t.Entry(55)->width, 15u);
    EXPECT_EQ(t.Entry(2), nullptr); // not an entry of the table
    // The main target draws into the G-buffer's first colour surface.
    EXPECT_EQ(t.Entry(0)->Surfaces(0, 0)->colour[0].Get(), &t.Entry(1)->targets[0][0]);
    ASSERT_NE(t.Texture(58), nullptr);

    for (uint32_t slot = 1; slot <= kFullScreenProgramSlots; ++slot)
    {
        // Slots are numbered from 1 while the array starts at 0, hence the subtraction here and
        // wherever a program is fetched.
        const ShaderProgram* p = t.programs[slot - 1];
        ASSERT_NE(p, nullptr) << slot;
        EXPECT_EQ(p->kind, int32_t(FullScreenProgram(slot).pixel)) << slot;
        // Vertex programs have a single form, reported as variant 0. Pixel programs report 1 here
        // and 2 when the depth format is kFormatRawz.
        EXPECT_EQ(Variant(p), FullScreenProgram(slot).pixel ? 1 : 0) << slot;
    }
    for (uint32_t k = 0; k < 2; ++k)
    {
        // Index 0 belongs to the mip filter's vertex program in slot 10 and index 1 to the cube
        // face program in slot 12. The passes skip the upload when the found flag is zero.
        EXPECT_EQ(t.faceAndLodFound[k], 1) << k;
        EXPECT_EQ(t.faceAndLod[k].registerIndex, 4) << k;
    }
    ASSERT_NE(t.pointSampler, nullptr);
    ASSERT_NE(t.linearSampler, nullptr);
    // The two states differ only in their fourth and fifth words, 1 for point and 2 for linear.
    // The comparison covers all nine words, so any other change to a state fails as well.
    const uint32_t point[9] = {3, 3, 1, 1, 1, 1, 0, 1, 0};
    const uint32_t linear[9] = {3, 3, 1, 2, 2, 1, 0, 1, 0};
    EXPECT_EQ(std::memcmp(t.pointSampler, point, sizeof point), 0);
    EXPECT_EQ(std::memcmp(t.linearSampler, linear, sizeof linear), 0);
}

TEST_F(RenderTargetCreationTest, RawzPicksTheSecondPixelVariant)
{
    // Set before creation, since that is when the pixel variant is chosen.
    gGpuCapabilities.depthTextureFormat = kFormatRawz;
    Config().failingCalls = {}; // RAWZ textures may not exist on the device; the programs do
    RenderTargetTable& t = GetRenderTargetTable();
    CreateTargetsAndPrograms(t, present, Allocator(), 0);
    // A slot that was not created is passed over, because Variant reads through the program
    // pointer.
    for (uint32_t slot = 1; slot <= kFullScreenProgramSlots; ++slot)
        if (t.programs[slot - 1] != nullptr)
        {
            EXPECT_EQ(Variant(t.programs[slot - 1]), FullScreenProgram(slot).pixel ? 2 : 0) << slot;
        }
}

// Releases and rebuilds the targets alone, with the programs left in place. Entry 0 draws into a
// surface owned by entry 1, so entry 1 has to be rebuilt first although its number is higher.
TEST_F(RenderTargetCreationTest, RecreationMakesNewSurfacesSourcesFirst)
{
    RenderTargetTable& t = GetRenderTargetTable();
    CreateTargetsAndPrograms(t, present, Allocator(), 0);
    ReleaseRenderTargets(t);
    EXPECT_EQ(t.Entry(1), nullptr);
    EXPECT_EQ(t.Texture(58), nullptr);
    RecreateRenderTargets(t);
    ASSERT_NE(t.Entry(1), nullptr);
    ASSERT_NE(t.Entry(0), nullptr);
    EXPECT_NE(t.Entry(1)->targets[0][0].surface.Get(), nullptr);
    // Compares addresses: the rebuilt entry 0 must refer to the colour target inside the rebuilt
    // entry 1.
    EXPECT_EQ(t.Entry(0)->Surfaces(0, 0)->colour[0].Get(), &t.Entry(1)->targets[0][0]);
}

// A failed creation leaves its own slot null and the rest goes on. The reported fields act as
// flags that stay at 1, while the failure count keeps rising.
TEST_F(RenderTargetCreationTest, WhatCannotBeMadeStaysNullAndIsReportedOnce)
{
    Config().failingCalls = {"CreatePixelShader", "CreateTexture"};
    RenderTargetTable& t = GetRenderTargetTable();
    CreateTargetsAndPrograms(t, present, Allocator(), 0);
    EXPECT_GT(t.failures, 0u);
    // Index 1 is slot 2, a pixel program, and so hit by the failing call; index 0 below is slot 1.
    EXPECT_EQ(t.programs[1], nullptr);
    EXPECT_NE(t.programs[0], nullptr); // a vertex program
    EXPECT_EQ(t.Entry(58), nullptr);
    EXPECT_EQ(t.Texture(58), nullptr);
    EXPECT_EQ(t.programReported[1], 1);
    EXPECT_EQ(t.targetReported[58], 1);
    // A second failure of the same object is counted but not written again.
    const uint32_t failures = t.failures;
    ReleaseRenderTargets(t);
    ReleaseFullScreenPrograms(t, Allocator());
    CreateTargetsAndPrograms(t, present, Allocator(), 0);
    // The same calls fail in the second round, so the total doubles exactly. That only holds
    // because both releases above emptied the table and made the second round try everything
    // again.
    EXPECT_EQ(t.failures, 2 * failures);
    EXPECT_EQ(t.programReported[1], 1);
}
} // namespace

namespace rtt_samplers
{
// Hands out blocks of one mapping: by default one the system places where it likes (above 4 GiB
// here), so every record it gives lies out of a 32-bit slot's reach; with `low`, one below 2 GiB.
// Notes the blocks of target records and every block that comes back.
class MappedBlocks final : public CoreAllocator
{
public:
    // Makes the whole mapping up front; blocks are later cut from it in order. If no mapping can
    // be had the base is null, and every request is then answered with null blocks.
    explicit MappedBlocks(bool low = false) : m_low(low)
    {
        if (low)
        {
            m_base = static_cast<uint8_t*>(platform::AllocateLow(kBytes));
            return;
        }
        void* p = mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // mmap signals failure with MAP_FAILED, which is not null, so it is turned into null here
        // to leave the other methods one value to test.
        m_base = p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
    }
    // Each kind of mapping goes back through the counterpart of the call that made it. Records
    // still in use at this point would be left pointing at unmapped memory, so tests release the
    // table's contents before this object goes out of scope.
    ~MappedBlocks() override
    {
        if (m_base == nullptr)
            return;
        if (m_low)
            platform::Release(m_base, kBytes);
        else
            munmap(m_base, kBytes);
    }
    // Cuts one block for each memory kind with a non-zero size, moving a single offset forward. A
    // kind that is empty or no longer fits gets null.
    ko::core::MemoryBlocks* AllocateBlocks(ko::core::MemoryBlocks* out, const ko::core::MemoryRequirements* r,
                                           const char* tag) override
    {
        for (uint32_t k = 0; k < ko::core::MemoryKindCount; ++k)
        {
            out->blocks[k] = nullptr;
            // The extra 128 covers the rounding done afterwards, which can move the offset by up
            // to 127 bytes.
            if (r->kinds[k].size == 0 || m_base == nullptr || m_used + r->kinds[k].size + 128 > kBytes)
                continue;
            // Rounds the offset up to a multiple of 128: 130 becomes 256, and 256 stays as it is.
            m_used = (m_used + 127) & ~size_t(127);
            out->blocks[k] = m_base + m_used;
            std::memset(out->blocks[k], 0xCD, r->kinds[k].size); // a record must not trust fresh memory
            m_used += r->kinds[k].size;
            ++handed;
            // The tag is what tells target records from the other blocks, so the tests' counts
            // depend on this exact text.
            if (tag != nullptr && std::strcmp(tag, "RenderTargetSet") == 0)
                targetRecords.push_back(out->blocks[k]);
        }
        return out;
    }
    // Only notes the blocks and never reuses them. Each address is therefore handed out once, and
    // the number of times it appears in the list is the number of times it was freed.
    void FreeBlocks(ko::core::MemoryBlocks blocks) override
    {
        for (void* b : blocks.blocks)
            if (b != nullptr)
                freed.push_back(b);
    }
    bool High() const { return m_base != nullptr && uintptr_t(m_base) >= platform::LowMemoryLimit; }
    bool Holds(const void* p) const { return m_base != nullptr && p >= m_base && p < m_base + kBytes; }
    size_t Freed(const void* p) const { return size_t(std::count(freed.begin(), freed.end(), p)); }
    uint32_t handed = 0;
    std::vector<void*> freed;
    std::vector<void*> targetRecords;

private:
    // 128 MiB. Since nothing is reused, this has to hold everything a test requests over all its
    // rounds.
    static constexpr size_t kBytes = size_t(1) << 27;
    bool m_low;
    uint8_t* m_base = nullptr;
    size_t m_used = 0;
};
} // namespace rtt_samplers

// With every offered block out of a 32-bit slot's reach, creation must still succeed and place the
// sampler states and target records low. The test then checks that refused blocks return to the
// allocator and that the low replacements never do.
TEST_F(RenderTargetCreationTest, SamplerStatesAndTargetRecordsStayLowWhateverTheAllocatorHands)
{
    rtt_samplers::MappedBlocks high;
    // The system chooses the address, and a mapping that happens to lie low would not exercise the
    // fallback at all.
    if (!high.High())
        GTEST_SKIP() << "the system placed the mapping below 2 GiB";
    RenderTargetTable& t = GetRenderTargetTable();
    CreateTargetsAndPrograms(t, present, &high, 0);
    EXPECT_EQ(t.failures, 0u);
    const uint32_t point[9] = {3, 3, 1, 1, 1, 1, 0, 1, 0};
    const uint32_t linear[9] = {3, 3, 1, 2, 2, 1, 0, 1, 0};
    const SamplerState* states[2] = {t.pointSampler, t.linearSampler};
    const uint32_t* words[2] = {point, linear};
    for (uint32_t k = 0; k < 2; ++k)
    {
        ASSERT_NE(states[k], nullptr) << k;
        // Tests the end of the state and not just its start, so that no part of it crosses the
        // limit.
        EXPECT_LE(uintptr_t(states[k]) + sizeof(SamplerState), platform::LowMemoryLimit) << k;
        EXPECT_EQ(std::memcmp(states[k], words[k], sizeof point), 0) << k;
        // A slot takes the address as it stands.
        uint8_t slot[16] = {};
        WriteSamplerSlot(slot, states[k], nullptr);
        uint32_t written = 0;
        // The address sits in the four bytes at offset 4 of the slot. It equals the full pointer
        // only because the state lies below the limit.
        std::memcpy(&written, slot + 4, sizeof written);
        EXPECT_EQ(written, uint32_t(uintptr_t(states[k]))) << k;
    }
    // The target records too: each entry's low static record serves.
    uint32_t entries = 0;
    for (uint32_t e = 0; e < kRenderTargetEntries; ++e)
        if (t.entries[e] != nullptr)
        {
            ++entries;
            // The raw array gives the record itself, while Entry also requires that the target on
            // it has been made; both are checked.
            EXPECT_LE(uintptr_t(t.entries[e]) + sizeof(RenderTargetSet), platform::LowMemoryLimit) << e;
            EXPECT_NE(t.Entry(e), nullptr) << e;
        }
    ASSERT_GT(entries, 0u);
    // The refused records went back at once; the low ones are never given to the allocator.
    EXPECT_GE(high.freed.size(), entries + 2u);
    const size_t returned = high.freed.size();
    ReleaseTargetRecords(t);
    // No growth in the list means the static records were dropped without being passed to the
    // allocator.
    EXPECT_EQ(high.freed.size(), returned);
    // Must happen while this allocator is alive, with the same allocator the programs were created
    // from; the fixture's own release would use the default one.
    ReleaseFullScreenPrograms(t, &high);
    EXPECT_EQ(t.pointSampler, nullptr);
    EXPECT_EQ(t.linearSampler, nullptr);
    // The pointers were saved before the release and are only compared as addresses here, not
    // read.
    for (const SamplerState* state : states)
        EXPECT_EQ(std::count(high.freed.begin(), high.freed.end(), static_cast<const void*>(state)), 0);
}

// The counterpart of the test above: blocks within reach are used as they are, and each of them
// goes back exactly once, whether through a second creation or an explicit release.
TEST_F(RenderTargetCreationTest, TargetRecordsComeFromTheAllocatorAndGoBackWhenTheTableIsMadeAgain)
{
    ko::core::MemoryBlocks none{};
    EXPECT_EQ(CreateTargetRecord(nullptr, 0, none), nullptr) << "no allocator, no record";

    // Low memory, so the records handed out are accepted and the static fallback is not needed.
    rtt_samplers::MappedBlocks low(true);
    RenderTargetTable& t = GetRenderTargetTable();
    CreateTargetsAndPrograms(t, present, &low, 0);
    EXPECT_EQ(t.failures, 0u);
    std::vector<RenderTargetSet*> first;
    for (uint32_t e = 0; e < kRenderTargetEntries; ++e)
        if (t.entries[e] != nullptr)
        {
            first.push_back(t.entries[e]);
            EXPECT_TRUE(low.Holds(t.entries[e])) << e;
            EXPECT_NE(t.Entry(e), nullptr) << "made on its record: " << e;
        }
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(low.targetRecords.size(), first.size()) << "one record per present entry";
    // A sharing entry points at its source's record: entry 63 shares entry 1's depth.
    ASSERT_NE(t.entries[63], nullptr);
    // The table keeps the source as an entry number, while the record's description keeps it as a
    // pointer to the other record.
    EXPECT_EQ(t.shareDepth[63], 1);
    EXPECT_EQ(t.entries[63]->description.shareDepth, t.entries[1]);

    // Made again: the first records go back, once each, and new ones serve.
    ReleaseFullScreenPrograms(t, &low);
    // No ReleaseTargetRecords comes before this call: creation itself has to return the records of
    // the first round. Programs are released by hand just above.
    CreateTargetsAndPrograms(t, present, &low, 0);
    for (RenderTargetSet* r : first)
        EXPECT_EQ(low.Freed(r), 1u);
    // The list keeps growing over both rounds, so it holds the first and the second set together.
    EXPECT_EQ(low.targetRecords.size(), 2 * first.size());
    std::vector<RenderTargetSet*> second;
    for (uint32_t e = 0; e < kRenderTargetEntries; ++e)
        if (t.entries[e] != nullptr)
            second.push_back(t.entries[e]);
    EXPECT_EQ(second.size(), first.size());

    // Frees the second set and clears the raw array, unlike ReleaseRenderTargets, after which the
    // targets can be recreated.
    ReleaseTargetRecords(t);
    for (uint32_t e = 0; e < kRenderTargetEntries; ++e)
        EXPECT_EQ(t.entries[e], nullptr) << e;
    for (RenderTargetSet* r : second)
        EXPECT_EQ(low.Freed(r), 1u);
    // Done before the allocator and its mapping go away at the end of the test.
    ReleaseFullScreenPrograms(t, &low);
}
