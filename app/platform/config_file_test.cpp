/*
 * Checks the settings object against real INI files in a temporary folder. A typical test writes a
 * file by hand, loads it into a fresh ConfigFile and compares the fields, or saves one object and
 * reads the result back through a second object or as raw bytes, so that a value has to pass
 * through the file to count. The processor count and the gamma device are shared by the whole
 * process: the fixture resets the first after every test, and the gamma test resets the second
 * itself. Load fills the pending display values, so the tests look there, and at the applied ones
 * only after an apply or a save.
 */
#include "app/platform/config_file.h"

#include "core/threads/thread.h"
#include "platform/profile_ini.h"
#include "platform/scoped_temp_folder.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <gtest/gtest.h>
#include <sstream>

namespace
{
// Reads in binary so that line ends compare byte for byte; a file that cannot be opened gives an
// empty string.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class ConfigFileTest : public ::testing::Test
{
protected:
    // The temporary stream closes at the end of the statement, so the text is on file before a
    // ConfigFile opens it. Each call replaces the earlier content.
    void Write(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    // The override is static and outlives the fixture, so a count forced by one test would
    // otherwise reach the next one's constructors.
    void TearDown() override { ThreadPlacement::SetProcessorCountOverride(0); }

    // Must stay declared before path, whose initialiser calls folder.File: members are initialised
    // in declaration order.
    platform::ScopedTempFolder folder;
    std::string path = folder.File("config.PRV11Save");
};

// The device takes a plain function pointer, which cannot capture anything, so RecordRamp leaves
// its results in these globals.
GammaRampTables g_ramp;
int g_rampCalls = 0;
void RecordRamp(void*, const GammaRampTables& ramp)
{
    g_ramp = ramp;
    ++g_rampCalls;
}
} // namespace

TEST_F(ConfigFileTest, DefaultsAsTabled)
{
    // The constructor reads the processor count, so the override has to come before each object.
    // The filters go on only above two processors: 2 gives 0 and 3 gives 1.
    ThreadPlacement::SetProcessorCountOverride(2);
    ConfigFile two("", false);
    EXPECT_EQ(two.highQualityFilters, 0);
    ThreadPlacement::SetProcessorCountOverride(3);
    ConfigFile c(path.c_str(), false);
    EXPECT_EQ(c.highQualityFilters, 1);
    EXPECT_TRUE(c.fullScreen);
    EXPECT_FALSE(c.forceAnisotropic);
    EXPECT_FALSE(c.hiResTextures);
    EXPECT_TRUE(c.motionBlur && c.depthOfField && c.fitToVertical);
    EXPECT_EQ(c.width, 800);
    EXPECT_EQ(c.height, 600);
    EXPECT_EQ(c.pendingWidth, 800);
    EXPECT_EQ(c.pendingHeight, 600);
    EXPECT_EQ(c.shadowMapLevel, -1);
    EXPECT_EQ(c.pendingShadowMapLevel, -1);
    EXPECT_FLOAT_EQ(c.gamma, 1.15f);
    EXPECT_EQ(c.speakerSetup, 0);
    EXPECT_EQ(c.webcam.GetLength(), 0u);
    EXPECT_STREQ(c.GetPath(), path.c_str());
    // The capacity of 260 includes the terminator, so 259 of the 400 characters remain.
    std::string longPath(400, 'p');
    ConfigFile cut(longPath.c_str(), true);
    EXPECT_EQ(std::string(cut.GetPath()), longPath.substr(0, 259));
}

TEST_F(ConfigFileTest, NewFileHasTheThirteenKeysInTableOrder)
{
    ThreadPlacement::SetProcessorCountOverride(8);
    ConfigFile c(path.c_str(), false);
    c.Load(); // no file: nothing read
    EXPECT_FALSE(c.FileExists());
    ASSERT_TRUE(c.Save());
    EXPECT_TRUE(c.FileExists());
    // Sections appear in the order of their first write, but a key joins its own section however
    // late it is written. Save writes Width after AdapterNumber and Webcam last of all, yet they
    // end up under Display and Settings.
    EXPECT_EQ(ReadAll(path),
              "[Display]\nForceAniso=false\nHiResTextures=false\nMotionBlur=true\nDepthOfField=true\n"
              "FitToVertical=true\nWidth=800\nHeight=600\nGammaRamp=1.150\n"
              "[Hardware]\nAdapterNumber=0\n"
              "[Settings]\nShadowMapLevel=-1\nWebcam=\n"
              "[Sound]\nSpeakerSetup=0\nHighQualFilters=1\n");
}

TEST_F(ConfigFileTest, OnlyLowerCaseTrueIsTrue)
{
    // MotionBlur, DepthOfField and FitToVertical default to true, so reading false here shows that
    // a key which is present with another word does not fall back to its default.
    Write("[Display]\nForceAniso=true\nHiResTextures=TRUE\nMotionBlur=1\nDepthOfField=false\nFitToVertical="
          "yes\n");
    ConfigFile c(path.c_str(), true);
    c.Load();
    EXPECT_TRUE(c.forceAnisotropic);
    EXPECT_FALSE(c.hiResTextures);
    EXPECT_FALSE(c.motionBlur);
    EXPECT_FALSE(c.depthOfField);
    EXPECT_FALSE(c.fitToVertical);
}

TEST_F(ConfigFileTest, ShadowLevelsClampAndMinusOneKeepsThePendingLevel)
{
    struct Case
    {
        const char* text;
        // The pending level starts at 1 to tell "kept" from "clamped to 0". Only -1 keeps it; 7 is
        // cut to 3 and -3 raised to 0, while "x" reads as the number 0 and so counts as a real
        // level.
        int32_t expected;
    } cases[] = {{"7", 3}, {"-3", 0}, {"2", 2}, {"0", 0}, {"-1", 1}, {"x", 0}};
    for (const Case& t : cases)
    {
        Write(std::string("[Settings]\nShadowMapLevel=") + t.text + "\n");
        ConfigFile c(path.c_str(), true);
        c.pendingShadowMapLevel = 1;
        c.Load();
        EXPECT_EQ(c.pendingShadowMapLevel, t.expected) << t.text;
        EXPECT_EQ(c.shadowMapLevel, -1) << "the applied level waits for the apply";
    }
}

TEST_F(ConfigFileTest, GammaClampsAndAMissingValueIsWrittenBack)
{
    struct Case
    {
        const char* text;
        // "abc" parses as 0, which is finite and therefore accepted, whereas "nan" and "inf" fail
        // the finite test and leave the 1.15 already held. 5 and -2 are clamped to the ends of the
        // range 0 to 3.
        float expected;
    } cases[] = {{"5", 3.0f}, {"-2", 0.0f}, {"2.2", 2.2f}, {"abc", 0.0f}, {"nan", 1.15f}, {"inf", 1.15f}};
    for (const Case& t : cases)
    {
        Write(std::string("[Display]\nGammaRamp=") + t.text + "\n");
        ConfigFile c(path.c_str(), true);
        c.Load();
        EXPECT_FLOAT_EQ(c.gamma, t.expected) << t.text;
    }
    // With no GammaRamp key, Load parses the default text "1.150" that it formatted from the
    // current gamma, and Save then writes the key out.
    Write("[Display]\nWidth=1024\n");
    ConfigFile c(path.c_str(), true);
    c.Load();
    EXPECT_FLOAT_EQ(c.gamma, 1.15f);
    ASSERT_TRUE(c.Save());
    char text[32];
    platform::ReadProfileString("Display", "GammaRamp", "", text, sizeof text, path.c_str());
    EXPECT_STREQ(text, "1.150");
}

TEST_F(ConfigFileTest, SizesAndNumbersThatCannotBeRightKeepTheirDefaults)
{
    // Each number sits just outside what Load accepts: sizes must be above 0, the adapter at least
    // 0 and the speaker setup from 0 to 2.
    Write("[Display]\nWidth=0\nHeight=-600\n[Hardware]\nAdapterNumber=-1\n[Sound]\nSpeakerSetup=-2\n");
    ConfigFile c(path.c_str(), true);
    c.Load();
    EXPECT_EQ(c.pendingWidth, 800);
    EXPECT_EQ(c.pendingHeight, 600);
    EXPECT_EQ(c.adapterNumber, 0);
    EXPECT_EQ(c.speakerSetup, 0);

    Write("[Display]\nWidth=1920\nHeight=1080\n[Hardware]\nAdapterNumber=2\n[Sound]\nSpeakerSetup=1\n"
          "HighQualFilters=0\n");
    ConfigFile d(path.c_str(), true);
    d.Load();
    EXPECT_EQ(d.pendingWidth, 1920);
    EXPECT_EQ(d.pendingHeight, 1080);
    EXPECT_EQ(d.width, 800) << "applied only on apply";
    EXPECT_EQ(d.adapterNumber, 2);
    EXPECT_EQ(d.speakerSetup, 1);
    EXPECT_EQ(d.highQualityFilters, 0);
}

TEST_F(ConfigFileTest, WebcamKeeps255CharactersAndRoundTrips)
{
    // The read buffer is 768 bytes and takes all 300 letters, so the cut to 255 happens in the
    // wide string, whose capacity of 256 includes the terminator.
    Write("[Settings]\nWebcam=" + std::string(300, 'w') + "\n");
    ConfigFile c(path.c_str(), true);
    c.Load();
    EXPECT_EQ(c.webcam.GetLength(), 255u);
    c.webcam.Assign(u"Front Camera");
    ASSERT_TRUE(c.Save());
    ConfigFile d(path.c_str(), true);
    d.Load();
    EXPECT_TRUE(d.webcam.Equals(u"Front Camera"));
}

TEST_F(ConfigFileTest, WebcamNameOutsideAsciiIsKeptAsUtf8)
{
    ConfigFile c(path.c_str(), false);
    c.webcam.Assign(u"Cam\u00e9ra \u03a9");
    ASSERT_TRUE(c.Save());
    std::ifstream in(path, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Looks at the raw bytes because a round trip alone would also pass if reading and writing
    // shared the same wrong encoding. U+00E9 is C3 A9 in UTF-8 and U+03A9 is CE A9.
    EXPECT_NE(file.find("Webcam=Cam\xc3\xa9ra \xce\xa9"), std::string::npos) << file;
    ConfigFile d(path.c_str(), true);
    d.Load();
    EXPECT_TRUE(d.webcam.Equals(u"Cam\u00e9ra \u03a9"));
}

TEST_F(ConfigFileTest, SaveWritesAppliedValuesNotPendingOnes)
{
    ConfigFile c(path.c_str(), false);
    c.pendingWidth = 1280;
    c.pendingHeight = 720;
    c.pendingShadowMapLevel = 2;
    ASSERT_TRUE(c.Save());
    EXPECT_EQ(platform::ReadProfileInt("Display", "Width", 0, path.c_str()), 800);
    // The fallback passed here is 0, which differs from both expected levels, -1 now and 2 after
    // the apply, so a key that was never written would show up.
    EXPECT_EQ(platform::ReadProfileInt("Settings", "ShadowMapLevel", 0, path.c_str()), -1);
    bool reset, reload;
    c.ApplyPendingDisplaySettings(reset, reload);
    ASSERT_TRUE(c.Save());
    EXPECT_EQ(platform::ReadProfileInt("Display", "Width", 0, path.c_str()), 1280);
    EXPECT_EQ(platform::ReadProfileInt("Display", "Height", 0, path.c_str()), 720);
    EXPECT_EQ(platform::ReadProfileInt("Settings", "ShadowMapLevel", 0, path.c_str()), 2);
}

TEST_F(ConfigFileTest, FailedSaveReportsFailureAndLeavesTheFileMissing)
{
    ConfigFile none("", false);
    EXPECT_FALSE(none.Save());
    EXPECT_FALSE(none.FileExists());
    // The folder "gone" is never created, so the path is valid text but no file can be opened
    // there.
    const std::string inside = folder.File("gone/config.PRV11Save");
    ConfigFile c(inside.c_str(), false);
    EXPECT_FALSE(c.Save());
    EXPECT_FALSE(c.FileExists());
    // A name that would break the file's lines fails that one write, and so the whole save.
    ConfigFile d(path.c_str(), false);
    // Webcam is the last key Save writes. The twelve writes before it have gone through by then,
    // and the one failure still keeps the file from counting as existing.
    d.webcam.Assign(u"cam\nWidth=1");
    EXPECT_FALSE(d.Save());
    EXPECT_FALSE(d.FileExists());
}

TEST_F(ConfigFileTest, AFailedSaveIsLoggedOnceWithThePathAndTheReason)
{
    const std::string inside = folder.File("gone/config.PRV11Save");
    ConfigFile c(inside.c_str(), false);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(c.Save());
    const std::string log = ::testing::internal::GetCapturedStderr();
    // Every write of this save fails, so comparing the whole captured text proves that there is a
    // single line and that it carries the first error, the one for a missing folder.
    const std::string line = "[settings] could not save \"" + inside + "\": No such file or directory\n";
    EXPECT_EQ(log, line);

    ConfigFile good(path.c_str(), false);
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(good.Save());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(ConfigFileTest, ASpeakerSetupOutsideStereoTo71IsTheDefault)
{
    // Values above the range go to the default and not to the nearest end: 3 becomes 0, not 2,
    // unlike the shadow level, which is clamped.
    const std::pair<const char*, int32_t> cases[] = {{"-2", 0}, {"0", 0}, {"1", 1}, {"2", 2},
                                                     {"3", 0},  {"77", 0}, {"x", 0}};
    for (const auto& [text, speakers] : cases)
    {
        Write(std::string("[Sound]\nSpeakerSetup=") + text + "\n");
        ConfigFile c(path.c_str(), true);
        c.speakerSetup = 1; // a value in memory is no default either
        c.Load();
        EXPECT_EQ(c.speakerSetup, speakers) << text;
        ASSERT_TRUE(c.Save());
        ConfigFile again(path.c_str(), true);
        again.Load();
        EXPECT_EQ(again.speakerSetup, speakers) << text;
        // The corrected number must reach the file as well. The line end in the search text stops
        // a longer number with the same first digit from matching.
        EXPECT_NE(ReadAll(path).find(std::string("SpeakerSetup=") + std::to_string(speakers) + "\n"),
                  std::string::npos);
    }
}

TEST_F(ConfigFileTest, AFileThatIsNoSettingsFileIsWrittenAnewNotAppendedTo)
{
    // This untouched first save is the reference that each rewritten file has to equal byte for
    // byte.
    ConfigFile fresh(folder.File("fresh.PRV11Save").c_str(), false);
    ASSERT_TRUE(fresh.Save());
    const std::string clean = ReadAll(folder.File("fresh.PRV11Save"));

    std::string garbage;
    // 97 is odd, so the low byte runs through all 256 values before it repeats, starting 13, 110,
    // 207, 48. The 700 bytes therefore hold zeros, line ends and control bytes, and are the same
    // in every run.
    for (int i = 0; i < 700; ++i)
        garbage.push_back(char((i * 97 + 13) & 0xFF));
    for (const std::string& text : {garbage, std::string("[Display]\nWidth=1024\n\x01\x02\n"),
                                    std::string("just some words\n")})
    {
        Write(text);
        ConfigFile c(path.c_str(), true);
        c.Load();
        ASSERT_TRUE(c.Save());
        // Save writes the applied sizes, so each of these files ends as a first run writes it.
        EXPECT_EQ(ReadAll(path), clean) << "only the settings, in order";
        // The rewritten file must now pass as a settings file, and another save must replace the
        // values in place without adding keys a second time.
        ConfigFile again(path.c_str(), true);
        again.Load();
        ASSERT_TRUE(again.Save());
        EXPECT_EQ(ReadAll(path), clean);
    }
    // A clean file with comments and blank lines keeps them.
    Write("; mine\n\n[Display]\nWidth=1024\n");
    ConfigFile kept(path.c_str(), true);
    kept.Load();
    ASSERT_TRUE(kept.Save());
    // A reverse search from position 0 can match only at the very start, so this is a "begins
    // with" test.
    EXPECT_EQ(ReadAll(path).rfind("; mine\n\n[Display]\n", 0), 0u);
}

TEST_F(ConfigFileTest, EachMissingKeyReadsItsTabledDefault)
{
    // Forces the computed default to 1, so that it differs from the 0 in the file; with two
    // processors or fewer both would be 0 and the last numeric case would prove nothing.
    ThreadPlacement::SetProcessorCountOverride(8); // high-quality filters default on
    // Every key set away from its default; each case leaves one out.
    const char* const lines[] = {
        "[Display]",         "ForceAniso=true",   "HiResTextures=true", "MotionBlur=false",
        "DepthOfField=false", "FitToVertical=false", "Width=1024",       "Height=768",
        "GammaRamp=2.000",   "[Hardware]",        "AdapterNumber=2",    "[Settings]",
        "ShadowMapLevel=2",  "Webcam=Cam",        "[Sound]",            "SpeakerSetup=2",
        "HighQualFilters=0",
    };
    // A flat copy of what Load sets. Width, height and shadow level are taken from the pending
    // fields. The initialisers below are positional, so their order has to follow the members.
    struct Values
    {
        bool forceAniso, hiRes, motionBlur, depthOfField, fitToVertical;
        int32_t adapter, width, height, shadowLevel;
        float gamma;
        int32_t speakers, highQuality;
        std::string webcam;
    };
    auto read = [](const ConfigFile& c)
    {
        char webcam[64];
        c.webcam.ToNarrow(webcam, sizeof webcam);
        return Values{c.forceAnisotropic, c.hiResTextures, c.motionBlur, c.depthOfField, c.fitToVertical,
                      c.adapterNumber, c.pendingWidth, c.pendingHeight, c.pendingShadowMapLevel, c.gamma,
                      c.speakerSetup, c.highQualityFilters, webcam};
    };
    const Values inFile = {true, true, false, false, false, 2, 1024, 768, 2, 2.0f, 2, 0, "Cam"};
    struct Case
    {
        const char* key;
        void (*expect)(Values&); // sets the one value that falls back to its default
    };
    // Each key keeps its "=" and is compared with the start of a line, so one line drops out and
    // the section headers stay. For "Width=" the file lacks Width=1024 and the pending width must
    // be 800.
    const Case cases[] = {
        {"ForceAniso=", [](Values& v) { v.forceAniso = false; }},
        {"HiResTextures=", [](Values& v) { v.hiRes = false; }},
        {"MotionBlur=", [](Values& v) { v.motionBlur = true; }},
        {"DepthOfField=", [](Values& v) { v.depthOfField = true; }},
        {"FitToVertical=", [](Values& v) { v.fitToVertical = true; }},
        {"AdapterNumber=", [](Values& v) { v.adapter = 0; }},
        {"Width=", [](Values& v) { v.width = 800; }},
        {"Height=", [](Values& v) { v.height = 600; }},
        {"ShadowMapLevel=", [](Values& v) { v.shadowLevel = -1; }},
        {"GammaRamp=", [](Values& v) { v.gamma = 1.15f; }},
        {"SpeakerSetup=", [](Values& v) { v.speakers = 0; }},
        {"HighQualFilters=", [](Values& v) { v.highQuality = 1; }},
        {"Webcam=", [](Values& v) { v.webcam.clear(); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.key);
        std::string text;
        for (const char* line : lines)
            if (std::strncmp(line, c.key, std::strlen(c.key)) != 0)
                text += std::string(line) + "\n";
        Write(text);
        ConfigFile config(path.c_str(), true);
        config.Load();
        // Starts from the complete file and changes one value, so the comparison also catches a
        // missing key that disturbs another setting.
        Values expected = inFile;
        c.expect(expected);
        const Values got = read(config);
        EXPECT_EQ(got.forceAniso, expected.forceAniso);
        EXPECT_EQ(got.hiRes, expected.hiRes);
        EXPECT_EQ(got.motionBlur, expected.motionBlur);
        EXPECT_EQ(got.depthOfField, expected.depthOfField);
        EXPECT_EQ(got.fitToVertical, expected.fitToVertical);
        EXPECT_EQ(got.adapter, expected.adapter);
        EXPECT_EQ(got.width, expected.width);
        EXPECT_EQ(got.height, expected.height);
        EXPECT_EQ(got.shadowLevel, expected.shadowLevel);
        EXPECT_FLOAT_EQ(got.gamma, expected.gamma);
        EXPECT_EQ(got.speakers, expected.speakers);
        EXPECT_EQ(got.highQuality, expected.highQuality);
        EXPECT_EQ(got.webcam, expected.webcam);
    }
}

TEST_F(ConfigFileTest, ApplySetsShadowSizesAndHandsOutTheFlagsOnce)
{
    struct Case
    {
        int32_t level;
        // Levels -1 and 0 both fall to the size of 2. Level 1 gives 512 and a tripled size of
        // 1536; level 3 gives 2048 and 6144.
        int32_t size;
    } cases[] = {{-1, 2}, {0, 2}, {1, 512}, {2, 1024}, {3, 2048}};
    for (const Case& t : cases)
    {
        ConfigFile c("", false);
        c.pendingShadowMapLevel = t.level;
        c.deviceResetNeeded = true;
        c.resourcesNeedReloading = true;
        c.displayChangePending = true;
        bool reset = false, reload = false;
        c.ApplyPendingDisplaySettings(reset, reload);
        EXPECT_EQ(c.shadowMapLevel, t.level);
        EXPECT_EQ(c.shadowMapSize, t.size);
        EXPECT_EQ(c.shadowMapSizeTimesThree, 3 * t.size);
        EXPECT_TRUE(reset && reload);
        EXPECT_FALSE(c.deviceResetNeeded || c.resourcesNeedReloading || c.displayChangePending);
        // Both variables still hold true from the first apply, so they turn false only because the
        // flags are assigned on every call, not merely raised.
        c.ApplyPendingDisplaySettings(reset, reload);
        EXPECT_FALSE(reset || reload);
    }
}

TEST_F(ConfigFileTest, GammaRampFollowsThePowerCurveOnlyOnACapableDevice)
{
    GammaRampDevice& device = GetGammaRampDevice();
    // The device record is one static object for the process, so the test starts from a blank one
    // and leaves a blank one behind.
    device = GammaRampDevice{};
    // The callback is set while the capability is still off, which shows that a callback alone is
    // not enough for a ramp to be sent.
    device.setGammaRamp = &RecordRamp;
    g_rampCalls = 0;
    ConfigFile c("", false);
    c.SetGammaRamp(2.0f);
    EXPECT_EQ(g_rampCalls, 0);
    EXPECT_FLOAT_EQ(c.gamma, 2.0f) << "stored in every case";

    device.fullScreenGammaCapable = true;
    c.SetGammaRamp(2.2f);
    ASSERT_EQ(g_rampCalls, 1);
    for (int i : {0, 1, 64, 128, 200, 255})
    {
        // Adding 0.5 before the cut to an integer rounds to nearest. The code under test widens
        // the float 2.2f, which is about 5e-8 away from this 2.2; that moves an entry by less than
        // 0.001.
        const uint16_t expected = uint16_t(std::pow(i / 255.0, 2.2) * 65535.0 + 0.5);
        EXPECT_EQ(g_ramp.red[i], expected) << i;
        EXPECT_EQ(g_ramp.green[i], expected);
        EXPECT_EQ(g_ramp.blue[i], expected);
    }
    EXPECT_EQ(g_ramp.red[255], 65535);
    EXPECT_EQ(g_ramp.red[0], 0);

    // Gamma 0 turns every entry white, the first included; NaN never reaches a conversion.
    GammaRampTables ramp;
    // pow(0, 0) is 1, so entry 0 comes to 65535.5 and is clamped to 65535.
    ConfigFile::BuildGammaRamp(0.0f, ramp);
    EXPECT_EQ(ramp.red[0], 65535);
    ConfigFile::BuildGammaRamp(std::nanf(""), ramp);
    // Entry 255 would not do for this check: pow(1, NaN) is 1, so that entry stays at 65535 even
    // for a NaN gamma.
    EXPECT_EQ(ramp.red[100], 0);
    device = GammaRampDevice{};
}
