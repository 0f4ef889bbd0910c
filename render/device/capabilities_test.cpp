/*
 * Runs the capability probe, the display-mode list and the device snapshot against a scripted
 * adapter: a test edits Config(), runs one entry point, then reads gGpuCapabilities or gDeviceInfo
 * and, where the order of probes matters, the recorded call log. Setup leaves its results in
 * globals rather than returning them, so a test that runs it more than once shuts the device down
 * and clears the record, or reruns the fixture, in between. The script has to be in place before
 * the entry point runs. The quirk table is tested last, on hand-built records that need no device.
 */
#include "render/device/capabilities.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#include "app/platform/config_file.h"
#include "render/device/device_test_support.h"

using platform::FourCC;

namespace
{
constexpr uint32_t kIntz = FourCC('I', 'N', 'T', 'Z');
constexpr uint32_t kRawz = FourCC('R', 'A', 'W', 'Z');
constexpr uint32_t kDf24 = FourCC('D', 'F', '2', '4');
constexpr uint32_t kDf16 = FourCC('D', 'F', '1', '6');
constexpr uint32_t kNull = FourCC('N', 'U', 'L', 'L');
constexpr uint32_t kAtoc = FourCC('A', 'T', 'O', 'C');

// Builds the log line expected for one format probe, with adapter, device type and the X8R8G8B8
// display format (22) fixed. Usage 2 asks for depth and 1 for a render target; type 1 is a surface
// and 3 a texture. Check(2, 3, 75) gives "CheckDeviceFormat 0 1 22 2 3 75".
std::string Check(uint32_t usage, uint32_t type, uint32_t format)
{
    return "CheckDeviceFormat 0 1 22 " + std::to_string(usage) + " " + std::to_string(type) + " " +
           std::to_string(format);
}

// Holds back device creation until RunSetup, so that a test can script vendor, formats and caps
// first. The flag is set in the constructor because that runs before SetUp.
class CapabilitiesTest : public DeviceTest
{
protected:
    CapabilitiesTest() { createDevice = false; }
    void SetUp() override
    {
        DeviceTest::SetUp();
        // A level other than -1 keeps setup from choosing one by video memory, and level 2 gives
        // the technique index a base of 1 in the tests below.
        config.shadowMapLevel = 2;
    }
    // Also empties the accepted formats, so it has to come before the Accept calls of a test;
    // after them it would wipe them out.
    void Vendor(uint32_t vendor)
    {
        Config().identifier.vendorId = vendor;
        Config().formats.clear();
    }
    // Acceptance is by the whole triple: a format accepted as a depth surface is still refused as
    // a depth texture.
    void Accept(uint32_t usage, uint32_t type, uint32_t format)
    {
        Config().formats.push_back({usage, type, format});
    }
    // A failed ASSERT here leaves this helper only, and the calling test goes on to its own
    // expectations.
    void RunSetup()
    {
        ASSERT_TRUE(InitDeviceLayer());
        ASSERT_TRUE(CreateDevice(&settings));
        // Marked after device creation, so that Since reports the calls made by
        // SetupGraphicsDevice and not those of start-up.
        Mark();
        SetupGraphicsDevice(&config, 1, 0);
    }

    ConfigFile config{"", false};
};
} // namespace

// The device accepts both readable depth formats. RAWZ is asked for first and INTZ last, and INTZ
// is the one kept.
TEST_F(CapabilitiesTest, NvidiaProbesInOrderAndIntzBeatsRawz)
{
    Vendor(0x10DE);
    Accept(1, 1, kNull);
    Accept(2, 3, 75);
    Accept(0, 1, kAtoc);
    Accept(2, 1, kRawz);
    Accept(2, 1, kIntz);
    RunSetup();
    // Both call names go into one filter so that the trial texture shows its place: directly after
    // the null format is accepted and before the next probe.
    const Calls probes = Since({"CheckDeviceFormat", "CreateTexture"});
    EXPECT_EQ(probes, (Calls{Check(1, 1, kNull), "CreateTexture 2 2 1 0 " + std::to_string(kNull) + " 0",
                             Check(2, 3, 75), Check(0, 1, kAtoc), Check(2, 1, kRawz), Check(2, 1, kIntz)}));
    EXPECT_EQ(gGpuCapabilities.vendor, 2u);
    EXPECT_EQ(gGpuCapabilities.nullTargetFormat, kNull);
    EXPECT_EQ(gGpuCapabilities.shadowDepthFormat, 75u);
    EXPECT_EQ(gGpuCapabilities.alphaToCoverage, 1);
    EXPECT_EQ(gGpuCapabilities.isAti, 0);
    EXPECT_EQ(gGpuCapabilities.depthTextureFormat, kIntz);
    EXPECT_EQ(GetDepthTextureVariant(), 1u);
    // Shadow level 2 gives base 1 and INTZ adds 3, so the index is 4.
    EXPECT_EQ(GetDepthTechniqueIndex(), 4u);
    EXPECT_EQ(gGpuCapabilities.setupDone, 1);
    EXPECT_EQ(gGpuCapabilities.forceAniso, 1);
}

// With INTZ refused, RAWZ stays as the depth format. It is the one format that turns the texture
// variant to 2. The refused null and ATOC probes leave their fields at zero.
TEST_F(CapabilitiesTest, NvidiaWithRawzAlone)
{
    Vendor(0x10DE);
    Accept(2, 1, kRawz);
    RunSetup();
    EXPECT_EQ(gGpuCapabilities.depthTextureFormat, kRawz);
    EXPECT_EQ(GetDepthTextureVariant(), 2u);
    EXPECT_EQ(GetDepthTechniqueIndex(), 7u); // base 1 + 6
    EXPECT_EQ(gGpuCapabilities.nullTargetFormat, 0u);
    EXPECT_EQ(gGpuCapabilities.alphaToCoverage, 0);
}

// Each fallback is asked for directly after its first choice is refused or, for the shadow format,
// after 75 is: DF24 follows INTZ, and DF16 follows 75. Both fallbacks are depth textures, type 3.
TEST_F(CapabilitiesTest, AtiFallsBackToDf24AndDf16)
{
    Vendor(0x1002);
    Accept(2, 3, kDf24);
    Accept(2, 3, kDf16);
    RunSetup();
    EXPECT_EQ(Since({"CheckDeviceFormat"}), (Calls{Check(2, 1, kIntz), Check(2, 3, kDf24), Check(1, 1, kNull),
                                                   Check(2, 3, 75), Check(2, 3, kDf16)}));
    EXPECT_EQ(gGpuCapabilities.vendor, 1u);
    EXPECT_EQ(gGpuCapabilities.isAti, 1);
    // No ATOC probe appears in the log above; for this vendor the flag is set without asking the
    // device.
    EXPECT_EQ(gGpuCapabilities.alphaToCoverage, 1);
    EXPECT_EQ(gGpuCapabilities.depthTextureFormat, kDf24);
    EXPECT_EQ(gGpuCapabilities.shadowDepthFormat, kDf16);
    EXPECT_EQ(GetDepthTechniqueIndex(), 4u);
}

// Both first choices are accepted, so neither DF24 nor DF16 is asked for. This vendor is stored as
// kGpuVendorOther, yet it is probed for shadow format 75, which the unknown vendors in the next
// test are not. Code that reads only the vendor field cannot tell the two apart.
TEST_F(CapabilitiesTest, IntelTakesIntzAndD24S8WithoutTheFallbacks)
{
    Vendor(0x8086);
    Accept(2, 1, kIntz);
    Accept(2, 3, 75);
    Accept(1, 1, kNull);
    RunSetup();
    EXPECT_EQ(Since({"CheckDeviceFormat"}), (Calls{Check(2, 1, kIntz), Check(1, 1, kNull), Check(2, 3, 75)}));
    EXPECT_EQ(gGpuCapabilities.vendor, 0u);
    EXPECT_EQ(gGpuCapabilities.isAti, 0);
    EXPECT_EQ(gGpuCapabilities.alphaToCoverage, 0);
    EXPECT_EQ(gGpuCapabilities.depthTextureFormat, kIntz);
    EXPECT_EQ(gGpuCapabilities.shadowDepthFormat, 75u);
    EXPECT_EQ(gGpuCapabilities.nullTargetFormat, kNull);
}

TEST_F(CapabilitiesTest, OtherVendorsProbeTheReadableDepthAndTheNullTargetByWhatTheDeviceAccepts)
{
    // An unknown vendor (and an adapter naming none, as the OpenGL one does) is asked for the
    // readable depth formats (INTZ as a depth surface, else DF24 as a depth texture), then for a
    // colour-less target, made once as a 2 x 2 texture when the device accepts the format.
    struct Case
    {
        // The script of one case comes first (vendor, accepted depth formats, null target accepted
        // or not), then what setup should leave: the depth format, 0 for none, the technique index
        // and the exact calls.
        uint32_t vendor;
        std::vector<std::pair<uint32_t, uint32_t>> accepted; // {resource type, format} as depth
        bool null;
        uint32_t format;
        uint32_t technique;
        Calls probes;
    };
    const std::string made = "CreateTexture 2 2 1 0 " + std::to_string(kNull) + " 0";
    const Case cases[] = {
        {0x5333, {{1, kIntz}}, true, kIntz, 4, {Check(2, 1, kIntz), Check(1, 1, kNull), made}},
        {0, {{1, kIntz}, {3, kDf24}}, true, kIntz, 4, {Check(2, 1, kIntz), Check(1, 1, kNull), made}},
        {0, {{3, kDf24}}, false, kDf24, 4, {Check(2, 1, kIntz), Check(2, 3, kDf24), Check(1, 1, kNull)}},
        // INTZ as a texture only, DF24 as a surface only: neither is readable.
        {0x5333, {{3, kIntz}, {1, kDf24}}, false, 0, 1, {Check(2, 1, kIntz), Check(2, 3, kDf24), Check(1, 1, kNull)}},
        {0x5333, {}, true, 0, 1, {Check(2, 1, kIntz), Check(2, 3, kDf24), Check(1, 1, kNull), made}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.vendor);
        SCOPED_TRACE(c.format);
        // The fixture is rerun by hand to give each case a fresh device layer and log. The
        // framework's own SetUp comes before the first pass and its TearDown after the last, so
        // the calls stay paired.
        TearDown();
        SetUp();
        Vendor(c.vendor);
        for (const auto& [type, format] : c.accepted)
            Accept(2, type, format);
        if (c.null)
            Accept(1, 1, kNull);
        // What the vendors' own probes would take is there, and stays unasked.
        Accept(2, 3, 75);
        Accept(0, 1, kAtoc);
        RunSetup();
        EXPECT_EQ(Since({"CheckDeviceFormat", "CreateTexture"}), c.probes);
        EXPECT_EQ(gGpuCapabilities.depthTextureFormat, c.format);
        // With shadow level 2 the base is 1: INTZ or DF24 gives 1 + 3 = 4, and no readable depth
        // format gives 1 + 0 = 1.
        EXPECT_EQ(GetDepthTechniqueIndex(), c.technique);
        // Stays 0 although the device would accept 75, which shows that the probe was skipped and
        // not refused.
        EXPECT_EQ(gGpuCapabilities.shadowDepthFormat, 0u);
        EXPECT_EQ(gGpuCapabilities.nullTargetFormat, c.null ? kNull : 0u);
        EXPECT_EQ(gGpuCapabilities.alphaToCoverage, 0);
        EXPECT_EQ(gGpuCapabilities.setupDone, 1);
    }
}

// The texture limit is the smaller of the two sides, here 2048 of 4096 x 2048. The filter and
// gamma flags follow the caps bits: the default caps give 1, and zeroed caps give 0.
TEST_F(CapabilitiesTest, CapsBitsAndTextureSize)
{
    Config().caps.maxTextureWidth = 4096;
    Config().caps.maxTextureHeight = 2048;
    RunSetup();
    EXPECT_EQ(gGpuCapabilities.maxTextureSize, 2048u);
    EXPECT_EQ(gGpuCapabilities.anisotropicMagnify, 1);
    EXPECT_EQ(gGpuCapabilities.fullscreenGamma, 1);
    EXPECT_EQ(FullScreenGammaCapable, 1);
    // RunSetup creates a device again, so the first one is shut down, and the record is cleared so
    // that flags of 1 from the first run cannot carry over into the second.
    ShutdownDevice();
    ResetGpuCapabilities();
    Config().caps.textureFilterCaps = 0;
    Config().caps.caps2 = 0;
    RunSetup();
    EXPECT_EQ(gGpuCapabilities.anisotropicMagnify, 0);
    EXPECT_EQ(gGpuCapabilities.fullscreenGamma, 0);
}

TEST_F(CapabilitiesTest, ShaderModelThreePasses)
{
    // The low word holds the shader version as major and minor bytes, so 0x0300 is 3.0, the lowest
    // version the game accepts. Setup then runs to its end and sets setupDone.
    Config().caps.pixelShaderVersion = 0xFFFF0300u;
    RunSetup();
    EXPECT_EQ(gGpuCapabilities.setupDone, 1);
}

TEST_F(CapabilitiesTest, ShaderModelTwoEndsTheProcessAfterTheBox)
{
    // The threadsafe style starts the test binary afresh for the child process, which runs this
    // test again up to the EXPECT_EXIT statement. The device set up below therefore exists in the
    // child too.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    Config().caps.pixelShaderVersion = 0xFFFF0200u;
    ASSERT_TRUE(InitDeviceLayer());
    ASSERT_TRUE(CreateDevice(&settings));
    // -882 as a process status is its low byte.
    EXPECT_EXIT(SetupGraphicsDevice(&config, 0, 0), testing::ExitedWithCode(142),
                "GPU Error.*This machines GPU does not support Shader Model 3, which is required to run this "
                "game\\.\n\nThe game will now terminate");
}

TEST_F(CapabilitiesTest, VideoMemoryChoosesTheShadowLevelWhenUnset)
{
    const struct
    {
        bool present;
        uint32_t memory;
        uint32_t megabytes;
        // 256 MB still gives level 1 and 257 MB gives level 2. Without the library the size reads
        // as 0 MB, whatever the driver entry holds, and that also gives level 1.
        int32_t level;
    } cases[] = {{true, 256u << 20, 256, 1}, {true, 257u << 20, 257, 2}, {false, 1u << 30, 0, 1}};
    for (const auto& c : cases)
    {
        platform::ResetVideoMemoryConfig();
        platform::GetVideoMemoryConfig().libraryPresent = c.present;
        platform::GetVideoMemoryConfig().drivers[0].localVideoMemory = c.memory;
        // -1 means unset. It is put back on each pass because setup writes its choice into the
        // config, and the next pass would otherwise find a level already chosen.
        config.shadowMapLevel = -1;
        config.pendingWidth = config.width;
        config.pendingHeight = config.height;
        RunSetup();
        EXPECT_EQ(gGpuCapabilities.videoMemoryMB, c.megabytes);
        EXPECT_EQ(config.shadowMapLevel, c.level);
        // The shadow map size follows the chosen level: 512 for level 1 and 1024 for level 2.
        EXPECT_EQ(config.shadowMapSize, c.level == 1 ? 512 : 1024);
        ShutdownDevice();
        ResetGpuCapabilities();
    }
    // A chosen level stays.
    config.shadowMapLevel = 3;
    // The video memory script is still that of the last case, which would choose level 1, so a 3
    // that survives shows the level was left alone.
    RunSetup();
    EXPECT_EQ(config.shadowMapLevel, 3);
}

// The wrong driver is listed first and has more memory (1 GB against 300 MB), so neither taking
// the first entry nor taking the largest would pass. The match is by monitor handle.
TEST_F(CapabilitiesTest, TheVideoMemorySearchMatchesTheAdaptersMonitor)
{
    platform::VideoMemoryConfig& video = platform::GetVideoMemoryConfig();
    video.drivers.clear();
    platform::DisplayDriverEntry other;
    other.guid.bytes[0] = 1;
    other.monitor = 0x77;
    other.localVideoMemory = 1u << 30;
    platform::DisplayDriverEntry ours;
    ours.guid.bytes[0] = 2;
    ours.monitor = Config().monitor;
    ours.localVideoMemory = 300u << 20;
    video.drivers = {other, ours};
    platform::VideoMemoryCallLog().clear();
    RunSetup();
    EXPECT_EQ(gGpuCapabilities.videoMemoryMB, 300u);
    // The matching driver is created by its GUID. Two objects are released, the created one and
    // the interface queried from it, and both go before the library is freed, since their code
    // lives in it.
    EXPECT_EQ(platform::VideoMemoryCallLog(),
              (Calls{"LoadSystemLibrary ddraw.dll", "FindLibraryEntry DirectDrawEnumerateExA",
                     "EnumerateDisplayDrivers 1", "FindLibraryEntry DirectDrawCreate",
                     "CreateDisplayObject guid", "QueryNewestInterface", "GetAvailableVideoMemory 268451840",
                     "ReleaseDisplayObject", "ReleaseDisplayObject", "FreeSystemLibrary"}));

    // Any missing piece gives 0.
    for (int missing = 0; missing < 3; ++missing)
    {
        ShutdownDevice();
        ResetGpuCapabilities();
        // One piece is broken per pass while the other two work: 0 removes the creation entry
        // point, 1 makes creation fail, 2 makes the interface query fail. Setup still completes.
        video.hasCreate = missing != 0;
        video.createFails = missing == 1;
        video.queryFails = missing == 2;
        RunSetup();
        EXPECT_EQ(gGpuCapabilities.videoMemoryMB, 0u) << missing;
    }
}

// Needs no device: the index is computed from gGpuCapabilities alone, as a base from the shadow
// level plus an addend from the depth format. Level 3 with RAWZ gives 2 + 6 = 8.
TEST(DepthTechniqueTest, IndexFromShadowLevelAndDepthFormat)
{
    ConfigFile config{"", false};
    const int32_t levels[] = {0, 1, 2, 3, -1, 7};
    // Level 0 has base 0 and level 3 has base 2. The unset level -1 and the out-of-range 7 get the
    // same base 1 as levels 1 and 2.
    const uint32_t bases[] = {0, 1, 1, 2, 1, 1};
    const uint32_t formats[] = {0, kIntz, kDf24, kRawz};
    const uint32_t adds[] = {0, 3, 3, 6};
    for (int l = 0; l < 6; ++l)
        for (int f = 0; f < 4; ++f)
        {
            config.shadowMapLevel = levels[l];
            gGpuCapabilities.config = &config;
            gGpuCapabilities.depthTextureFormat = formats[f];
            EXPECT_EQ(GetDepthTechniqueIndex(), bases[l] + adds[f]) << levels[l] << " " << f;
            // Variant 1 is also the answer when there is no depth texture at all, so it does not
            // prove that one is available.
            EXPECT_EQ(GetDepthTextureVariant(), formats[f] == kRawz ? 2u : 1u);
        }
    // Without a config the base is 1. Clearing the pointer also keeps the global from pointing at
    // this test's local config after it returns.
    gGpuCapabilities.config = nullptr;
    gGpuCapabilities.depthTextureFormat = 0;
    EXPECT_EQ(GetDepthTechniqueIndex(), 1u);
}

class DisplayModeTest : public DeviceTest
{
protected:
    // Replaces the adapter's modes and rebuilds the list, so a test can call it several times and
    // see just the latest modes.
    void Modes(std::initializer_list<platform::GraphicsDisplayMode> modes)
    {
        Config().modes = modes;
        BuildDisplayModeList();
    }
    // Copies the rows into arrays, which compare by value. A count of 0 leaves the list pointer
    // unread.
    std::vector<std::array<uint32_t, 4>> List() const
    {
        std::vector<std::array<uint32_t, 4>> out;
        for (uint32_t i = 0; i < gGpuCapabilities.displayModeCount; ++i)
        {
            const DisplayModeEntry& e = gGpuCapabilities.displayModes[i];
            out.push_back({e.index, e.width, e.height, e.refresh});
        }
        return out;
    }
};

// Keeps modes of format 22 from 800 x 600 upwards, one row per size. A 60 Hz mode replaces a rate
// seen earlier, so 1024 x 768 goes from 85 to 60; for 800 x 600, which has no 60, the first rate
// of 72 stays. The smaller size comes out first although it was listed later, and the indexes
// follow the final order.
TEST_F(DisplayModeTest, OneEntryPerSizeWithSixtyHertzKept)
{
    Modes({{1024, 768, 85, 22},
           {640, 480, 60, 22},
           {1024, 768, 60, 22},
           {1024, 768, 75, 22},
           {800, 600, 72, 22},
           {800, 600, 56, 22},
           {1280, 720, 60, 21}});
    using Row = std::array<uint32_t, 4>;
    EXPECT_EQ(List(), (std::vector<Row>{{0, 800, 600, 72}, {1, 1024, 768, 60}}));

    // One pixel short on either side is enough to drop a mode, as 799 x 600 and 800 x 599 show.
    // 800 x 600 itself is kept, as above.
    Modes({{1024, 768, 85, 22}, {1024, 768, 75, 22}, {799, 600, 60, 22}, {800, 599, 60, 22}});
    EXPECT_EQ(List(), (std::vector<Row>{{0, 1024, 768, 85}}));

    Modes({});
    EXPECT_TRUE(List().empty());
}

// The three values are read as the wish and overwritten with the choice. The result is true just
// for an exact match of size and refresh rate; on false the caller still gets values it can use.
TEST_F(DisplayModeTest, SelectFindsClampsAndFallsBack)
{
    Modes({{800, 600, 60, 22},
           {1024, 768, 60, 22},
           {1280, 1024, 75, 22},
           {1920, 1080, 60, 22},
           {2560, 1600, 60, 22}});
    struct Case
    {
        uint32_t w, h, r;
        bool exact;
        uint32_t ow, oh, orate;
    };
    // 1280 x 1024 at 60 finds the size but takes its listed 75 Hz. 3000 x 2000 ends at 1920 x 1080
    // although 2560 x 1600 would fit. 1500 x 900 gets 1024 x 768, because 1280 x 1024 is too high.
    // 100 x 100, smaller than every mode, gets 800 x 600.
    for (const Case c :
         {Case{1024, 768, 60, true, 1024, 768, 60}, Case{1280, 1024, 60, false, 1280, 1024, 75},
          Case{3000, 2000, 60, false, 1920, 1080, 60}, Case{1500, 900, 60, false, 1024, 768, 60},
          Case{100, 100, 60, false, 800, 600, 60}})
    {
        uint32_t w = c.w, h = c.h, r = c.r;
        EXPECT_EQ(SelectDisplayMode(&w, &h, &r), c.exact) << c.w << "x" << c.h;
        EXPECT_EQ(w, c.ow) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.oh) << c.w << "x" << c.h;
        EXPECT_EQ(r, c.orate) << c.w << "x" << c.h;
    }
    Modes({});
    // With an empty list the fallback is a fixed 800 x 600 with refresh 0, not the size that was
    // asked for.
    uint32_t w = 1024, h = 768, r = 60;
    EXPECT_FALSE(SelectDisplayMode(&w, &h, &r));
    EXPECT_EQ(w, 800u);
    EXPECT_EQ(h, 600u);
    EXPECT_EQ(r, 0u);
}

// The record is packed to one byte, so each offset is the plain sum of the sizes before it, and a
// changed field moves all that follow. The mode table, for example, starts at 1040 and takes 256 *
// 92 = 23552 bytes, which puts textureFormats at 24592; its 59 * 4 bytes end the record at 24828.
TEST(DeviceInfoLayoutTest, OffsetsAsTabled)
{
    static_assert(sizeof(DeviceInfo) == 24828);
    EXPECT_EQ(offsetof(DeviceInfo, valid), 304u);
    EXPECT_EQ(offsetof(DeviceInfo, combinedId), 308u);
    EXPECT_EQ(offsetof(DeviceInfo, vendorId), 312u);
    EXPECT_EQ(offsetof(DeviceInfo, deviceId), 316u);
    EXPECT_EQ(offsetof(DeviceInfo, driverVersionLow), 320u);
    EXPECT_EQ(offsetof(DeviceInfo, adapter), 328u);
    EXPECT_EQ(offsetof(DeviceInfo, quirk332), 332u);
    EXPECT_EQ(offsetof(DeviceInfo, quirk356), 356u);
    EXPECT_EQ(offsetof(DeviceInfo, osMajor), 360u);
    EXPECT_EQ(offsetof(DeviceInfo, servicePackMajor), 376u);
    EXPECT_EQ(offsetof(DeviceInfo, servicePack), 380u);
    EXPECT_EQ(offsetof(DeviceInfo, description), 508u);
    EXPECT_EQ(offsetof(DeviceInfo, currentMode), 1020u);
    EXPECT_EQ(offsetof(DeviceInfo, modeCount), 1036u);
    EXPECT_EQ(offsetof(DeviceInfo, modes), 1040u);
    EXPECT_EQ(offsetof(DeviceInfo, textureFormats), 24592u);
    EXPECT_EQ(sizeof(AdapterModeRecord), 92u);
}

TEST(DeviceInfoLayoutTest, TheProbeListInSlotOrder)
{
    // The order matters because textureFormats[i] holds the answer for kProbeFormats[i]. The list
    // is not sorted (81 follows 83, and MET1 stands between 110 and 111), so sorting it would
    // shift slots.
    const uint32_t expected[59] = {20,
                                   21,
                                   22,
                                   23,
                                   24,
                                   25,
                                   26,
                                   27,
                                   28,
                                   29,
                                   30,
                                   31,
                                   32,
                                   33,
                                   34,
                                   35,
                                   36,
                                   40,
                                   41,
                                   50,
                                   51,
                                   52,
                                   60,
                                   61,
                                   62,
                                   63,
                                   64,
                                   67,
                                   FourCC('U', 'Y', 'V', 'Y'),
                                   FourCC('R', 'G', 'B', 'G'),
                                   FourCC('Y', 'U', 'Y', '2'),
                                   FourCC('G', 'R', 'G', 'B'),
                                   FourCC('D', 'X', 'T', '1'),
                                   FourCC('D', 'X', 'T', '2'),
                                   FourCC('D', 'X', 'T', '3'),
                                   FourCC('D', 'X', 'T', '4'),
                                   FourCC('D', 'X', 'T', '5'),
                                   70,
                                   71,
                                   73,
                                   75,
                                   77,
                                   79,
                                   80,
                                   82,
                                   83,
                                   81,
                                   100,
                                   101,
                                   102,
                                   110,
                                   FourCC('M', 'E', 'T', '1'),
                                   111,
                                   112,
                                   113,
                                   114,
                                   115,
                                   116,
                                   117};
    for (int i = 0; i < 59; ++i)
        EXPECT_EQ(kProbeFormats[i], expected[i]) << i;
}

// Adds nothing of its own and, unlike CapabilitiesTest, leaves the base fixture's createDevice
// setting alone.
class DeviceInfoTest : public DeviceTest
{
};

TEST_F(DeviceInfoTest, TheSnapshotHoldsIdentityModesAndFormats)
{
    Config().identifier.vendorId = 0x10DE;
    Config().identifier.deviceId = 0x12345;
    Config().identifier.driverVersionLow = 7;
    Config().identifier.driverVersionHigh = 9;
    std::strcpy(Config().identifier.description, "Adapter X");
    Config().modes = {{1024, 768, 60, 22},
                      {1024, 768, 75, 22},
                      {1024, 768, 60, 22},
                      {800, 600, 60, 23},
                      {1024, 768, 85, 21}};
    // These are plain textures (usage 0, type 3), chosen to land in slots 1, 32 and 58, the last
    // being the end of the table.
    Config().formats = {{0, 3, 21}, {0, 3, FourCC('D', 'X', 'T', '1')}, {0, 3, 117}};
    ASSERT_TRUE(UpdateDeviceInfo(nullptr));
    const DeviceInfo& info = *gDeviceInfo;
    EXPECT_EQ(info.valid, 1u);
    // The vendor goes in the high 16 bits and the low 16 bits of the device id below it, so
    // 0x12345 is cut to 0x2345. The deviceId field keeps the full value.
    EXPECT_EQ(info.combinedId, 0x10DE2345u);
    EXPECT_EQ(info.deviceId, 0x12345u);
    EXPECT_EQ(info.driverVersionLow, 7u);
    EXPECT_EQ(info.driverVersionHigh, 9u);
    EXPECT_STREQ(info.description, "Adapter X");
    EXPECT_GE(info.osMajor, 6u);
    EXPECT_EQ(info.quirk356, 1u); // NVIDIA with device id 0x100 or above
    EXPECT_EQ(info.currentMode.format, 22u);
    // R5G6B5 first, then A8R8G8B8, then X8R8G8B8; repeats kept.
    ASSERT_EQ(info.modeCount, 3u);
    EXPECT_EQ(info.modes[0].format, 23u);
    EXPECT_EQ(info.modes[1].format, 21u);
    // Three enumerated modes of the same size and format share one record, and their rates are
    // kept in the order they were listed. The same size in format 21 has a record of its own.
    const AdapterModeRecord& m = info.modes[2];
    EXPECT_EQ(m.valid, 1u);
    EXPECT_EQ(m.refreshCount, 3u);
    EXPECT_EQ(m.refresh[0], 60u);
    EXPECT_EQ(m.refresh[1], 75u);
    EXPECT_EQ(m.refresh[2], 60u);
    EXPECT_EQ(m.highestRefresh, 75u);
    EXPECT_EQ(m.lowestRefresh, 60u);
    for (uint32_t i = 0; i < kProbeFormatCount; ++i)
    {
        // An accepted format is stored as its own code and a refused one as 0, so a slot can be
        // tested for non-zero.
        const uint32_t want = i == 1 ? 21u : i == 32 ? FourCC('D', 'X', 'T', '1') : i == 58 ? 117u : 0u;
        EXPECT_EQ(info.textureFormats[i], want) << i;
    }
}

TEST_F(DeviceInfoTest, ModeSlotsAndRefreshesAreBounded)
{
    Config().modes.clear();
    for (uint32_t i = 0; i < 300; ++i)
        Config().modes.push_back({800 + i, 600, 60, 22});
    // Inserting at the front reverses the order, so the rates run from 66 down to 50. Being format
    // 21, these modes are recorded ahead of the 300 in format 22 and take slot 0.
    for (uint32_t r = 0; r < 17; ++r)
        Config().modes.insert(Config().modes.begin(), {640, 480, 50 + r, 21});
    ASSERT_TRUE(UpdateDeviceInfo(nullptr));
    EXPECT_EQ(gDeviceInfo->modeCount, 256u);
    const AdapterModeRecord& first = gDeviceInfo->modes[0];
    EXPECT_EQ(first.width, 640u);
    EXPECT_EQ(first.refreshCount, 16u); // the 17th is dropped
    EXPECT_EQ(first.refresh[0], 66u);   // enumerated from 66 down
    EXPECT_EQ(first.highestRefresh, 66u);
    // 50 is the 17th rate, and the lowest rate leaves it out too, so the range covers just the
    // stored ones.
    EXPECT_EQ(first.lowestRefresh, 51u);
    // Slot 0 is taken, which leaves 255 slots for the 300 wider modes: i = 0 to 254 fit and the
    // remaining 45 are dropped.
    EXPECT_EQ(gDeviceInfo->modes[255].width, 800u + 254);
}

TEST_F(DeviceInfoTest, AFailedBuildZeroesTheRecordAndNamesTheCall)
{
    const struct
    {
        const char* failing;
        const char* text;
    } cases[] = {
        {"GetDirect3D", "IDirect3DDevice9_GetDirect3D failed: err = 0x8876086c\n"},
        {"GetCreationParameters", "IDirect3DDevice9_GetCreationParameters failed: err = 0x8876086c\n"},
        {"GetAdapterIdentifier", "IDirect3D9_GetAdapterIdentifier failed: err = 0x8876086c\n"},
        {"GetDeviceCaps", "IDirect3DDevice9_GetDeviceCaps failed: err = 0x8876086c\n"},
    };
    for (const auto& c : cases)
    {
        // The assignment replaces the list, so a single call fails on each pass.
        Config().failingCalls = {c.failing};
        char text[128] = "";
        DeviceInfoSink sink{text, sizeof text};
        EXPECT_FALSE(UpdateDeviceInfo(&sink)) << c.failing;
        EXPECT_STREQ(text, c.text);
        // The record itself remains after a failure but is zeroed throughout, so valid reads 0 and
        // no half-filled data is left to use.
        const auto* bytes = reinterpret_cast<const uint8_t*>(gDeviceInfo);
        EXPECT_EQ(std::count(bytes, bytes + sizeof(DeviceInfo), 0), ptrdiff_t(sizeof(DeviceInfo)))
            << c.failing;
    }
    char text[64] = "";
    DeviceInfoSink sink{text, sizeof text};
    EXPECT_FALSE(BuildDeviceInfo(nullptr, &sink));
    EXPECT_STREQ(text, "pDevice is NULL\n");
    EXPECT_FALSE(BuildDeviceInfo(nullptr, nullptr)); // no sink: nothing written, no harm
}

namespace
{
DeviceInfo* g_hooked = nullptr;
// The hook type is a plain function pointer with no context argument, so the record it receives is
// passed to the test through a global.
void Hook(DeviceInfo* info)
{
    g_hooked = info;
}
} // namespace

TEST_F(DeviceInfoTest, TheHookSeesEachBuild)
{
    deviceInfoHook = Hook;
    ASSERT_TRUE(UpdateDeviceInfo(nullptr));
    EXPECT_EQ(g_hooked, gDeviceInfo);
    // A null hook is allowed: the build succeeds and the step is skipped.
    deviceInfoHook = nullptr;
    EXPECT_TRUE(UpdateDeviceInfo(nullptr));
    // Puts the quirk table back, because the hook outlives the test and the snapshot test expects
    // quirk356 to be set by it.
    deviceInfoHook = ApplyDeviceQuirks;
}

// Calls the table directly, so the test fills in the ids that a build would have supplied. Each
// row gives an id and the values expected afterwards. 0x10025300 keeps its raster bits although
// ids on either side of it lose one, and 0x12345678 stands for an id with no entry.
TEST(DeviceQuirksTest, EffectsByIdExplicitBeforeRanges)
{
    struct Case
    {
        uint32_t id;
        uint32_t rasterCleared;
        uint32_t maxTextures;
        uint32_t pixelShader;
        uint32_t q332, q336, q340, q348, q352;
        bool guardZero;
    };
    const uint32_t ps = 0xFFFF0300u, noPs = 0xFFFF0000u, all = 0x100100, w = 0x100000;
    const Case cases[] = {
        {0x10025144, all, 8, ps, 0, 0, 5, 0, 0, false}, {0x10025157, all, 8, noPs, 0, 0, 5, 0, 0, false},
        {0x10024742, w, 1, ps, 0, 0, 5, 0, 0, false},   {0x10024C49, w, 1, ps, 0, 0, 5, 0, 0, false},
        {0x1002474F, w, 1, ps, 0, 0, 5, 0, 0, false},   {0x10024C53, w, 1, ps, 0, 0, 5, 0, 0, false},
        {0x10024C57, 0, 8, noPs, 0, 0, 5, 0, 0, false}, {0x10DE0171, 0, 8, noPs, 0, 0, 5, 0, 0, false},
        {0x1033002A, 0, 1, ps, 0, 0, 5, 1, 0, false},   {0x104C3D07, w, 1, ps, 0, 0, 5, 0, 1, false},
        {0x121A0001, 0, 1, ps, 1, 0, 5, 0, 0, false},   {0x10DE002C, 0, 8, ps, 1, 0, 5, 0, 0, false},
        {0x3D3D000A, 0, 8, ps, 1, 0, 5, 0, 0, false},   {0x80867800, 0, 1, ps, 0, 0, 5, 0, 0, false},
        {0x53338A22, 0, 8, ps, 1, 1, 5, 0, 0, false},   {0x53338A21, 0, 8, ps, 1, 1, 0, 0, 0, false},
        {0x53339102, 0, 8, noPs, 1, 1, 5, 0, 0, true},  {0x12D20019, w, 1, ps, 0, 0, 5, 1, 1, false},
        {0x10025300, 0, 8, ps, 0, 0, 5, 0, 0, false},   {0x10025341, w, 8, ps, 0, 0, 5, 0, 0, false},
        {0x100252FE, w, 8, ps, 0, 0, 5, 0, 0, false},   {0x10DE0101, 0, 8, ps, 0, 0, 5, 0, 0, false},
        {0x121A0004, 0, 8, ps, 0, 0, 5, 0, 0, false},   {0x12345678, 0, 8, ps, 0, 0, 5, 0, 0, false},
    };
    for (const Case& c : cases)
    {
        DeviceInfo info{};
        info.combinedId = c.id;
        info.vendorId = c.id >> 16;
        info.deviceId = c.id & 0xFFFF;
        // All bits start set, so the complement afterwards is exactly what was cleared: 0xFFEFFEFF
        // left over means 0x100100 was removed.
        info.caps.rasterCaps = 0xFFFFFFFFu;
        info.caps.maxSimultaneousTextures = 8;
        info.caps.pixelShaderVersion = ps;
        // Both blend bits are present here, so a quirk348 of 1 in the table comes from the id and
        // not from the blend check tested at the end.
        info.caps.sourceBlendCaps = 0x10;
        info.caps.destinationBlendCaps = 0x2;
        info.caps.guardBandLeft = info.caps.guardBandRight = 5.0f;
        // A non-zero start shows whether the field is written: it stays 5 for all the ids here but
        // 0x53338A21, which sets it to 0.
        info.quirk340 = 5;
        ApplyDeviceQuirks(&info);
        EXPECT_EQ(~info.caps.rasterCaps, c.rasterCleared) << std::hex << c.id;
        EXPECT_EQ(info.caps.maxSimultaneousTextures, c.maxTextures) << std::hex << c.id;
        EXPECT_EQ(info.caps.pixelShaderVersion, c.pixelShader) << std::hex << c.id;
        EXPECT_EQ(info.quirk332, c.q332) << std::hex << c.id;
        EXPECT_EQ(info.quirk336, c.q336) << std::hex << c.id;
        EXPECT_EQ(info.quirk340, c.q340) << std::hex << c.id;
        EXPECT_EQ(info.quirk348, c.q348) << std::hex << c.id;
        EXPECT_EQ(info.quirk352, c.q352) << std::hex << c.id;
        EXPECT_EQ(info.quirk344, 0u);
        EXPECT_EQ(info.caps.guardBandLeft == 0.0f, c.guardZero) << std::hex << c.id;
        EXPECT_EQ(info.quirk356, info.vendorId == 0x10DE && info.deviceId >= 0x100 ? 1u : 0u)
            << std::hex << c.id;
    }
    // Without source-alpha and ONE blending, 348 is set.
    DeviceInfo info{};
    // The destination caps stay 0, so one missing half is enough to set the flag.
    info.caps.sourceBlendCaps = 0x10;
    ApplyDeviceQuirks(&info);
    EXPECT_EQ(info.quirk348, 1u);
}
