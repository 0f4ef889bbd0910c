/*
 * Runs the survey against a small machine built in a temporary folder, with fake processor,
 * display and file-system hooks. FixtureMachine writes the files and fills the source before each
 * of its tests, which may then remove files or swap hooks before calling Run. The tests outside
 * the fixture call the formatter, the brand reader and the parsers directly, and one surveys the
 * real machine. The fixture data are chosen so that a wrong pick, such as an adapter that is down,
 * changes an expected value.
 */
#include "player/system/hardware_survey.h"

#include "app/platform/config_file.h"
#include "platform/scoped_temp_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/statvfs.h>
#include <unistd.h>

namespace hardware_survey_test
{
namespace fs = std::filesystem;

void Write(const fs::path& path, const std::string& text)
{
    // Creates the whole chain of parent folders, so the fixture can name deep paths in any order.
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// An up adapter with its speed in Mb/s ("" for none); a wireless one has the wireless folder.
void Adapter(const fs::path& root, const char* name, const char* state, const char* speed, bool wireless)
{
    const fs::path folder = root / "sys/class/net" / name;
    Write(folder / "operstate", std::string(state) + "\n");
    // An empty speed writes no file at all, which makes the survey's read fail rather than its
    // parser.
    if (speed[0] != 0)
        Write(folder / "speed", std::string(speed) + "\n");
    if (wireless)
        fs::create_directories(folder / "wireless");
}

// A brand text in the three extended leaves, padded as processors pad it.
constexpr char kBrand[49] = "   Test Processor @ 3.00GHz  ";
// Announces leaves up to 0x80000008 and hands out kBrand in 16-byte slices: leaf 0x80000003 gives
// characters 16 to 31. The zeros that fill the rest of the array end the text early.
void FakeCpuid(uint32_t leaf, uint32_t (&out)[4])
{
    std::memset(out, 0, sizeof out);
    if (leaf == 0x80000000u)
        out[0] = 0x80000008u;
    else if (leaf >= 0x80000002u && leaf <= 0x80000004u)
        std::memcpy(out, kBrand + (leaf - 0x80000002u) * 16, 16);
}
// Announces 0x80000001 as the highest extended leaf, below the 0x80000004 that ReadProcessorBrand
// needs, so the brand leaves are never asked for.
void OldCpuid(uint32_t, uint32_t (&out)[4])
{
    std::memset(out, 0, sizeof out);
    out[0] = 0x80000001u;
}
bool Supported()
{
    return true;
}
uint32_t SixProcessors()
{
    return 6;
}

uint32_t g_displaysListed = 9;
// Writes no more than capacity entries but answers with the full nine, which makes the survey
// clamp the count itself. Entry 1 has a null name, and the numbers grow with the index so that a
// shifted entry shows.
uint32_t NineDisplays(HardwareSurveyDisplay* out, uint32_t capacity)
{
    static const char* const names[] = {"Card 0", nullptr, "Card 2", "Card 3", "Card 4",
                                        "Card 5", "Card 6", "Card 7", "Card 8"};
    for (uint32_t i = 0; i < capacity && i < g_displaysListed; ++i)
        out[i] = {names[i], 16 + i, int32_t(640 + i), int32_t(480 + i)};
    return g_displaysListed;
}

// Every mount point but d3 holds 5,000 MB with 1,234 MB free, in 4 kB blocks.
int FixedFileSystem(const char* path, struct statvfs* out)
{
    // The survey passes the rooted path, so the mount point is looked for inside it rather than
    // compared as a whole.
    if (std::strstr(path, "/mnt/d3") != nullptr)
        return -1;
    std::memset(out, 0, sizeof *out);
    out->f_frsize = 4096;
    // 256 blocks of 4096 bytes make exactly 1 MB, so the expected figures carry no rounding.
    out->f_blocks = 5000 * 256;
    out->f_bavail = 1234 * 256;
    return 0;
}

// A graphics layer that names its two adapters and leaves every other field as it found it.
uint32_t NamedDisplaysOnly(HardwareSurveyDisplay* out, uint32_t capacity)
{
    // Relies on the caller's entries already holding their defaults, which is what the test with
    // this hook checks.
    for (uint32_t i = 0; i < capacity && i < 2; ++i)
        out[i].name = i == 0 ? "Named 0" : "Named 1";
    return 2;
}

class FixtureMachine : public ::testing::Test
{
protected:
    // Must be declared before root, which is initialized from its path; members are built in the
    // order of declaration.
    platform::ScopedTempFolder folder;
    fs::path root{folder.Path()};
    HardwareSurveySource source;

    void SetUp() override
    {
        source.root = folder.Path().c_str();
        source.cpuid = {Supported, FakeCpuid};
        source.processorCount = SixProcessors;
        source.displays = NineDisplays;
        // MemTotal stands on the second line, so the parser has to step over a line before it
        // finds it.
        Write(root / "proc/meminfo", "MemFree:  1000 kB\nMemTotal:       16314932 kB\nBuffers: 3 kB\n");
        Write(root / "proc/sys/kernel/osrelease", "6.1.0-test-amd64\n");
        Write(root / "etc/os-release", "NAME=\"Test\"\nPRETTY_NAME=\"Test Linux 12 (shelf)\"\nID=test\n");
        Adapter(root, "lo", "unknown", "", false);
        Adapter(root, "eth0", "up", "100", false);
        Adapter(root, "wlan0", "up", "1000", true);
        // The fastest adapter by far, but down. If the state were ignored, the bandwidth would
        // read "9g" and the kind "wired".
        Adapter(root, "eth1", "down", "10000", false);
        // Parses as a valid number, so it is the comparison with 0 that must keep it from being
        // chosen.
        Adapter(root, "eth2", "up", "-1", false);
        // Nine block devices (one twice), a pseudo file system and one mount point missing.
        std::string mounts;
        for (int i = 0; i < 9; ++i)
        {
            const std::string point = "/mnt/d" + std::to_string(i);
            // /mnt/d3 is listed in the mount table but has no folder, so statvfs fails on it and
            // its disk must count with 0 MB.
            if (i != 3)
                fs::create_directories(root / ("mnt/d" + std::to_string(i)));
            mounts += "/dev/sd" + std::string(1, char('a' + i)) + " " + point + " ext4 rw 0 0\n";
            // The second /dev/sdb line checks that a repeated device is skipped, and the proc line
            // checks that a source outside /dev/ is.
            if (i == 1)
                mounts += "/dev/sdb /mnt/d1 ext4 ro 0 0\nproc /proc proc rw 0 0\n";
        }
        Write(root / "proc/mounts", mounts);
    }
};

TEST_F(FixtureMachine, TheSurveyReadsEveryGroup)
{
    HardwareSurvey survey;
    ConfigFile settings("", false);
    settings.speakerSetup = 2;
    survey.Run(&settings, source);
    EXPECT_EQ(survey.serviceAvailable, 1);
    // 1000 Mb/s are 1000000000 bits per second, and 1000000000 / 1048576 is 953 after the fraction
    // is dropped.
    EXPECT_STREQ(survey.networkBandwidth, "953m") << "1,000,000,000 / 2^20 of the faster adapter";
    EXPECT_STREQ(survey.networkKind, "wireless");
    EXPECT_STREQ(survey.networkThird, "unknown");
    EXPECT_STREQ(survey.operatingSystem, "Test Linux 12 (shelf)");
    EXPECT_STREQ(survey.servicePack, "6.1.0-test-amd64");
    EXPECT_EQ(survey.physicalMemory, 16314932ull * 1024);
    EXPECT_EQ(survey.processorCount, 6u);
    EXPECT_STREQ(survey.processorName, "Test Processor @ 3.00GHz");
    EXPECT_STREQ(survey.GetSpeakerSetupName(), "7.1");
    EXPECT_STREQ(HardwareSurvey::GetDirectXVersion(), "unknown");

    ASSERT_EQ(survey.displayCount, 8u) << "at most eight adapters";
    EXPECT_STREQ(survey.displayNames[0], "Card 0");
    EXPECT_STREQ(survey.displayNames[1], "unknown");
    EXPECT_STREQ(survey.displayNames[7], "Card 7");
    // The fake gives entry i a depth of 16 + i and a mode of 640 + i by 480 + i, hence 23 and
    // 647x487 for the last one kept.
    EXPECT_EQ(survey.bitsPerPixel[7], 23u);
    EXPECT_STREQ(survey.resolutions[7], "647x487");

    ASSERT_EQ(survey.diskCount, 8u) << "the first eight disks of nine";
    struct statvfs info;
    // The fixture's mount points are plain folders below this one, so they should report the size
    // of the same file system. The free figure may move between calls and is only compared with
    // the size.
    ASSERT_EQ(statvfs(folder.Path().c_str(), &info), 0);
    const uint32_t sizeMb = uint32_t(uint64_t(info.f_blocks) * info.f_frsize / 1048576);
    EXPECT_EQ(survey.diskSizeMb[0], sizeMb);
    EXPECT_GT(survey.diskSizeMb[0], 0u);
    EXPECT_LE(survey.diskFreeMb[0], survey.diskSizeMb[0]);
    // This also checks the skipped repeat: had /dev/sdb counted twice, the disk without media
    // would stand at index 4.
    EXPECT_EQ(survey.diskSizeMb[3], 0u) << "no media: 0 MB";
    EXPECT_EQ(survey.diskFreeMb[3], 0u);
    EXPECT_EQ(survey.diskSizeMb[7], sizeMb) << "the repeated device counts once";
}

// A survey closes every file it opens: run twice, it leaves no descriptor open behind it.
TEST_F(FixtureMachine, TheSurveyLeavesNoFileOpen)
{
    const auto openDescriptors = []
    {
        size_t n = 0;
        // The iterator's own descriptor is in both counts, so it cancels out in the comparison.
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd"))
            ++n;
        return n;
    };
    ConfigFile settings("", false);
    const size_t before = openDescriptors();
    // Each pass opens the adapter folder and the text files anew, so a missing close would raise
    // the count.
    for (int i = 0; i < 2; ++i)
    {
        HardwareSurvey survey;
        survey.Run(&settings, source);
        ASSERT_EQ(survey.serviceAvailable, 1);
    }
    EXPECT_EQ(openDescriptors(), before);
}

TEST_F(FixtureMachine, DiskFiguresAreWholeMegabytesOfEachFileSystem)
{
    source.fileSystem = FixedFileSystem;
    HardwareSurvey survey;
    survey.Run(nullptr, source);
    ASSERT_EQ(survey.diskCount, 8u);
    // Entry 3 also shows that one failing disk keeps its place with zeros and does not disturb
    // those after it.
    for (uint32_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ(survey.diskSizeMb[i], i == 3 ? 0u : 5000u) << i;
        EXPECT_EQ(survey.diskFreeMb[i], i == 3 ? 0u : 1234u) << i;
    }
}

TEST_F(FixtureMachine, AnAdapterListedByNameAloneHasNoModeOrDepth)
{
    source.displays = NamedDisplaysOnly;
    HardwareSurvey survey;
    survey.Run(nullptr, source);
    ASSERT_EQ(survey.displayCount, 2u);
    for (uint32_t i = 0; i < 2; ++i)
    {
        EXPECT_STREQ(survey.displayNames[i], i == 0 ? "Named 0" : "Named 1");
        EXPECT_EQ(survey.bitsPerPixel[i], 0u) << i;
        EXPECT_STREQ(survey.resolutions[i], "0x0") << i;
    }
    // Slots past displayCount are not written by the display survey and keep the capitalized
    // default.
    EXPECT_STREQ(survey.resolutions[2], "Unknown");
}

TEST_F(FixtureMachine, MissingGroupsKeepTheirDefaultsOrUnknown)
{
    // The proc folder itself stays, so Connect still succeeds and each group meets its own missing
    // file.
    fs::remove_all(root / "sys");
    fs::remove(root / "etc/os-release");
    fs::remove(root / "proc/sys/kernel/osrelease");
    fs::remove(root / "proc/meminfo");
    fs::remove(root / "proc/mounts");
    source.cpuid = {Supported, OldCpuid};
    source.displays = nullptr;
    HardwareSurvey survey;
    survey.Run(nullptr, source);
    EXPECT_EQ(survey.serviceAvailable, 1);
    EXPECT_STREQ(survey.networkBandwidth, "unknown");
    EXPECT_STREQ(survey.networkKind, "unknown");
    EXPECT_STREQ(survey.operatingSystem, "unknown");
    EXPECT_STREQ(survey.servicePack, "none");
    EXPECT_EQ(survey.physicalMemory, 0u);
    EXPECT_STREQ(survey.processorName, "unknown");
    EXPECT_EQ(survey.displayCount, 0u);
    EXPECT_EQ(survey.diskCount, 0u);
    EXPECT_STREQ(survey.GetSpeakerSetupName(), "stereo");

    // Adapters without a speed leave the bandwidth unknown and the kind wired.
    Adapter(root, "eth0", "up", "", false);
    // The same object is surveyed again. eth0 is up but has no speed file, so the kind comes from
    // the starting type, wired, and the bandwidth from a speed of 0.
    survey.Run(nullptr, source);
    EXPECT_STREQ(survey.networkBandwidth, "unknown");
    EXPECT_STREQ(survey.networkKind, "wired");
}

TEST_F(FixtureMachine, WithoutTheServiceEveryFieldStaysAtItsDefault)
{
    HardwareSurvey survey;
    // Fills the object with a non-zero pattern, so a field that Run fails to reset cannot pass by
    // having been zero already.
    std::memset(static_cast<void*>(&survey), 0x5A, sizeof survey);
    // Kept in a named string because the source holds only a pointer, which has to stay valid
    // through Run.
    const std::string missing = folder.Path() + "/absent";
    source.root = missing.c_str();
    survey.Run(nullptr, source);
    EXPECT_EQ(survey.serviceAvailable, 0);
    for (const char* text : {survey.networkBandwidth, survey.networkKind, survey.networkThird, survey.operatingSystem,
                             survey.servicePack, survey.processorName, survey.displayNames[0], survey.resolutions[7]})
        EXPECT_STREQ(text, "Unknown");
    EXPECT_EQ(survey.physicalMemory, 0u);
    EXPECT_EQ(survey.processorCount, 0u) << "the processor is not surveyed either";
    EXPECT_EQ(survey.displayCount, 0u);
    EXPECT_EQ(survey.diskCount, 0u);
    EXPECT_EQ(survey.bitsPerPixel[3] + survey.diskSizeMb[5] + survey.diskFreeMb[5], 0u);

    // A root whose "proc" is a plain file offers no service either.
    const fs::path flat = root / "flat";
    // stat succeeds on this path, so it is the folder test in Connect that has to refuse it.
    Write(flat / "proc", "not a folder\n");
    const std::string flatRoot = flat.string();
    source.root = flatRoot.c_str();
    HardwareSurvey second;
    second.Run(nullptr, source);
    EXPECT_EQ(second.serviceAvailable, 0);
}

TEST(HardwareSurvey, BandwidthTextsByTheirThresholds)
{
    // Each threshold appears with its exact value and with one more: 1048576 still gives "1024k",
    // while 1048577 gives "1m". Zero and negative speeds fall through to "unknown".
    const struct
    {
        int64_t speed;
        const char* text;
    } cases[] = {{100000000, "95m"},   {1000000000, "953m"}, {1073741824, "1024m"}, {1073741825, "1g"},
                 {10000000000, "9g"},  {1048576, "1024k"},   {1048577, "1m"},      {1025, "1k"},
                 {1024, "unknown"},    {0, "unknown"},       {-5, "unknown"}};
    for (const auto& c : cases)
    {
        char text[16];
        HardwareSurvey::FormatBandwidth(c.speed, text);
        EXPECT_STREQ(text, c.text) << c.speed;
    }
}

TEST(HardwareSurvey, ThisMachineAnswersFromItsOwnFiles)
{
    HardwareSurvey survey;
    // No source is given, so the default one applies: an empty root, the system's processor reader
    // and no display hook.
    survey.Run(nullptr);
    ASSERT_EQ(survey.serviceAvailable, 1);
    // MemTotal of /proc/meminfo, read here on its own.
    FILE* file = std::fopen("/proc/meminfo", "r");
    ASSERT_NE(file, nullptr);
    char line[256];
    unsigned long long kb = 0;
    // sscanf answers 1 only when the literal text matched and a number followed, so other lines
    // are passed over.
    while (std::fgets(line, sizeof line, file) != nullptr)
        if (std::sscanf(line, "MemTotal: %llu kB", &kb) == 1)
            break;
    std::fclose(file);
    EXPECT_EQ(survey.physicalMemory, uint64_t(kb) * 1024);
    EXPECT_EQ(survey.processorCount, uint32_t(sysconf(_SC_NPROCESSORS_ONLN)));
    // Only the capitalized default is ruled out. A processor without brand leaves gives "unknown",
    // which passes.
    EXPECT_STRNE(survey.processorName, "Unknown");
    // Even a machine with no usable adapter gives "wired", but /sys/class/net has to exist;
    // without it the kind is "unknown".
    EXPECT_EQ(std::string(survey.networkKind) == "wired" || std::string(survey.networkKind) == "wireless", true);
    EXPECT_LE(survey.diskCount, 8u);
    for (uint32_t i = 0; i < survey.diskCount; ++i)
        EXPECT_LE(survey.diskFreeMb[i], survey.diskSizeMb[i]);
}

TEST(HardwareSurvey, TheBrandTextComesThroughTheOneReader)
{
    char name[128];
    ASSERT_TRUE(ReadProcessorBrand({Supported, FakeCpuid}, name, sizeof name));
    EXPECT_STREQ(name, "Test Processor @ 3.00GHz");
    EXPECT_FALSE(ReadProcessorBrand({Supported, OldCpuid}, name, sizeof name));
    // The name from the successful call above must be gone, since a failed read leaves the text
    // empty.
    EXPECT_STREQ(name, "");
    EXPECT_FALSE(ReadProcessorBrand({nullptr, nullptr}, name, sizeof name));
    // Room for four characters and the terminator. "Test" comes out only if the three leading
    // spaces are dropped before the text is cut.
    char small[5];
    ASSERT_TRUE(ReadProcessorBrand({Supported, FakeCpuid}, small, sizeof small));
    EXPECT_STREQ(small, "Test");
}

TEST(HardwareSurvey, ManagementFileParsers)
{
    uint64_t bytes = 0;
    EXPECT_TRUE(HardwareSurveyText::ParseMemTotal("MemTotal: 4 kB\n", bytes));
    EXPECT_EQ(bytes, 4096u);
    // In turn: no text, another key, a negative number, no number, a number beyond 64 bits, and
    // the key not at the start of its line.
    for (const char* bad : {"", "MemFree: 4 kB\n", "MemTotal: -4 kB\n", "MemTotal: kB\n",
                            "MemTotal: 99999999999999999999 kB\n", "XMemTotal: 4 kB"})
        EXPECT_FALSE(HardwareSurveyText::ParseMemTotal(bad, bytes)) << bad;

    char value[8];
    EXPECT_TRUE(HardwareSurveyText::FindOsReleaseValue("A=1\nPRETTY_NAME='Long name here'\n", "PRETTY_NAME", value,
                                                       sizeof value));
    EXPECT_STREQ(value, "Long na") << "cut to the room";
    // The carriage return before the line feed must not become part of the value.
    EXPECT_TRUE(HardwareSurveyText::FindOsReleaseValue("PRETTY_NAME=plain\r\n", "PRETTY_NAME", value, sizeof value));
    EXPECT_STREQ(value, "plain");
    // The first line is shorter than the key asked for. The second begins with the whole key but
    // goes on with an X where '=' is needed.
    EXPECT_FALSE(HardwareSurveyText::FindOsReleaseValue("PRETTY=x\n", "PRETTY_NAME", value, sizeof value));
    EXPECT_FALSE(HardwareSurveyText::FindOsReleaseValue("PRETTY_NAMEX=x\n", "PRETTY_NAME", value, sizeof value));

    int64_t number = 0;
    EXPECT_TRUE(HardwareSurveyText::ParseInt64("1000\n", number));
    EXPECT_EQ(number, 1000);
    EXPECT_TRUE(HardwareSurveyText::ParseInt64("-1\n", number));
    // A negative speed is a valid number to the parser; leaving it out is up to the survey.
    EXPECT_EQ(number, -1);
    // The lone line feed has no digits, "10x" has a character left over, and the last number does
    // not fit 64 bits.
    for (const char* bad : {"", "\n", "10x", "99999999999999999999"})
        EXPECT_FALSE(HardwareSurveyText::ParseInt64(bad, number)) << bad;
}
} // namespace hardware_survey_test
