/*
 * Checks the AIFF encoding on its own and then whole takes through a real system update loop. The
 * fixture points the user's config folder at a temporary directory, builds a writer in raw memory
 * and drives it as a mixer would: queue an event, process a block, run the update. The files are
 * read back byte by byte and also through the soxi and sox command line tools, which have to be
 * installed for those checks to pass. The remaining tests cover gaps, repeated starts, refused
 * names and symbolic links.
 */
#include "audio/plugins/aiff_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "audio/core/audio_core_test_support.h"
#include "audio/plugins/plugin_test_support.h"

namespace ko::audio::core
{
namespace
{
// Returns what the command printed to standard output. A command that cannot run yields an empty
// string, so the caller's comparison fails instead of the helper.
std::string RunTool(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    pclose(pipe);
    return out;
}

// A file that cannot be opened gives an empty vector, so check the size before indexing into the
// result.
std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Does no bounds check: at + 3 must lie inside the vector.
uint32_t Be32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}
int16_t Be16(const std::vector<uint8_t>& b, size_t at)
{
    return int16_t(uint16_t(b[at] << 8 | b[at + 1]));
}

// Sample i of channel c of mix frame f: irregular, some beyond full scale.
float Signal(uint32_t f, uint32_t c, uint32_t i)
{
    // n runs on across blocks, so a block written twice or out of order no longer matches. Sample
    // 7 of the first block is the one beyond full scale; the others peak at 0.9.
    const uint32_t n = f * 256 + i;
    if (n == 7)
        return c == 0 ? 1.5f : -1.5f;
    // Frequency and phase both depend on the channel, so swapped channels would show.
    return 0.9f * std::sin(0.0137f * float(n) * float(c + 1) + float(c));
}

class AiffWriterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/dov_aiff_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
        // The old value is kept with a separate flag, so that TearDown can tell an unset variable
        // from an empty one.
        const char* old = std::getenv("XDG_CONFIG_HOME");
        saved = old != nullptr ? old : "";
        hadSaved = old != nullptr;
        ::setenv("XDG_CONFIG_HOME", root.c_str(), 1);
        // Where the debug-output folder ends up under the redirected config directory; the
        // trailing slash lets tests append a bare file name.
        folder = root + "/dovgame/debug-output/";
        rig = std::make_unique<SystemRig>();
        ASSERT_NE(rig->system, nullptr);
        Make(2);
    }
    void TearDown() override
    {
        // The writer goes first, since its release uses the system's allocator and timer list,
        // which the rig owns.
        if (w != nullptr)
            AiffWriter::OnRelease(w);
        rig.reset();
        if (hadSaved)
            ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        std::system(("rm -rf '" + root + "'").c_str());
    }
    void Make(uint8_t channels)
    {
        // An earlier instance must be released before memory is reassigned, because it lives in
        // that storage.
        if (w != nullptr)
            AiffWriter::OnRelease(w);
        const PlugInSpec plugIn = {nullptr, &AiffWriter::Descriptor(), channels};
        // The size is in 8-byte words: dividing rounds down, and the 2 extra words more than cover
        // the remainder.
        memory.assign(AiffWriter::GetInstanceSize(&plugIn) / 8 + 2, 0);
        w = static_cast<AiffWriter*>(InitInstance(memory.data(), nullptr, rig->system, plugIn, channels));
        ASSERT_NE(w, nullptr);
    }
    // The event only queues the command; the update runs it and opens the file. That update
    // appends no block unless a file was already open.
    void Start(const char* name)
    {
        ValueCell arg = ValueCell::FromText(name);
        static_cast<PlugIn*>(w)->OnEvent(AiffWriter::kEventStart, &arg);
        rig->system->Update();
    }
    // The update runs the queued stop, which finalises the file. The exact sizes expected below
    // also require that it adds no further block.
    void Stop()
    {
        static_cast<PlugIn*>(w)->OnEvent(AiffWriter::kEventStop, nullptr);
        rig->system->Update();
    }
    // One mix frame through the writer, then the update that writes it.
    void Frame(uint32_t f, bool produced = true)
    {
        // With produced false, Process is not called, so frameReady stays 0 and the update has to
        // write silence.
        if (produced)
        {
            for (uint32_t c = 0; c < 2; ++c)
                for (uint32_t i = 0; i < 256; ++i)
                    mix.In(c)[i] = Signal(f, c, i);
            const std::vector<float> before = mix.CopyInput();
            EXPECT_EQ(AiffWriter::Process(w, &mix.mixer, 0), 1u);
            EXPECT_EQ(mix.CopyInput(), before) << "the signal passes unchanged";
        }
        rig->system->Update();
    }
    const char* Text(const char* text)
    {
        // Each copy sits behind its own pointer, so earlier results stay valid when the vector
        // grows, and they live as long as the fixture.
        texts.push_back(std::make_unique<LowCopy>(std::vector<uint8_t>(text, text + std::strlen(text) + 1)));
        return reinterpret_cast<const char*>(texts.back()->data());
    }

    std::string root, saved, folder;
    bool hadSaved = false;
    std::unique_ptr<SystemRig> rig;
    FakeMix mix{48000.0f};
    std::vector<uint64_t> memory;
    AiffWriter* w = nullptr;
    std::vector<std::unique_ptr<LowCopy>> texts;
};

TEST(AiffFormatTest, RatesAndTheHeaderTable)
{
    struct Case
    {
        uint32_t rate;
        std::vector<uint8_t> bytes;
    };
    // 22050 is half of 44100, so both share the mantissa 0xAC44 and differ by one in the exponent.
    // Rate 1 is the smallest case: exponent 0x3FFF with just the top mantissa bit set.
    for (const Case& c : {Case{48000, {0x40, 0x0E, 0xBB, 0x80, 0, 0, 0, 0, 0, 0}},
                          Case{44100, {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}},
                          Case{1, {0x3F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0}},
                          Case{22050, {0x40, 0x0D, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}}})
    {
        uint8_t out[10];
        EncodeAiffRate(c.rate, out);
        EXPECT_EQ(std::vector<uint8_t>(out, out + 10), c.bytes) << c.rate;
    }
    uint8_t h[kAiffHeaderBytes];
    // 2 channels * 2560 frames * 2 bytes = 10240 bytes of samples, hence 10240 + 74 = 10314 for
    // FORM and 10240 + 8 = 10248 for SSND.
    WriteAiffHeader(h, 2, 2560, 48000);
    const std::vector<uint8_t> b(h, h + kAiffHeaderBytes);
    EXPECT_EQ(std::string(h, h + 4), "FORM");
    EXPECT_EQ(Be32(b, 4), 10314u);
    EXPECT_EQ(std::string(h + 8, h + 16), "AIFFCOMM");
    EXPECT_EQ(Be32(b, 16), 18u);
    EXPECT_EQ(Be16(b, 20), 2);
    EXPECT_EQ(Be32(b, 22), 2560u);
    EXPECT_EQ(Be16(b, 26), 16);
    EXPECT_EQ(std::string(h + 38, h + 42), "INST");
    EXPECT_EQ(Be32(b, 42), 20u);
    EXPECT_EQ((std::vector<uint8_t>(h + 46, h + 66)),
              (std::vector<uint8_t>{60, 0, 0, 127, 0, 127, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(std::string(h + 66, h + 70), "SSND");
    EXPECT_EQ(Be32(b, 70), 10248u);
    // Zero offset and block size: the samples follow the header directly.
    EXPECT_EQ(Be32(b, 74), 0u);
    EXPECT_EQ(Be32(b, 78), 0u);
}

TEST_F(AiffWriterTest, TenFramesMakeAFileTheAudioToolsRead)
{
    const PlugInDescriptor& d = AiffWriter::Descriptor();
    EXPECT_STREQ(d.name, "AiffWriter");
    EXPECT_EQ(d.id, 0x41695730u); // 'AiW0'
    EXPECT_EQ(d.kind, kKindEffect);
    EXPECT_EQ(d.eventCount, 2);
    EXPECT_EQ(d.attributeCount, 0);
    EXPECT_STREQ(d.events[0].info->symbolicName, "EVENT_START");
    EXPECT_STREQ(d.events[0].info->parameterBlockName, "StartParam");
    EXPECT_STREQ(d.values[0].info->symbolicName, "STARTPARAM_FILENAME");
    // One block for two channels: 256 samples of 2 bytes are 512 bytes a channel, aligned to 16.
    EXPECT_TRUE(rig->allocator.Has("ko::audio::core::AiffWriter::mpBuf", 2 * 512, 16));

    Start(Text("take.aiff"));
    ASSERT_TRUE(w->timerRegistered);
    EXPECT_STREQ(w->timer.name, "AiffWriter");
    // While writing, the header is the placeholder.
    Frame(0);
    // Read while the writer still has the file open, before Stop replaces the header.
    std::vector<uint8_t> partial = ReadAll(folder + "take.aiff");
    ASSERT_GE(partial.size(), kAiffHeaderBytes);
    EXPECT_EQ(std::string(partial.begin(), partial.begin() + 12), std::string("PlaceHolder\0", 12));
    EXPECT_EQ(std::vector<uint8_t>(partial.begin() + 12, partial.begin() + 82), std::vector<uint8_t>(70, 0));
    for (uint32_t f = 1; f < 10; ++f)
        Frame(f);
    Stop();
    EXPECT_FALSE(w->timerRegistered);

    const std::string path = folder + "take.aiff";
    const std::vector<uint8_t> file = ReadAll(path);
    // Exactly ten blocks of 256 stereo frames at 4 bytes each, 10322 bytes in all. An extra block
    // from the opening or stopping update would show here.
    ASSERT_EQ(file.size(), 82u + 10 * 256 * 4);
    EXPECT_EQ(Be32(file, 4), 10314u);
    EXPECT_EQ(Be16(file, 20), 2);
    EXPECT_EQ(Be32(file, 22), 2560u);
    EXPECT_EQ(Be16(file, 26), 16);
    EXPECT_EQ((std::vector<uint8_t>(file.begin() + 28, file.begin() + 38)),
              (std::vector<uint8_t>{0x40, 0x0E, 0xBB, 0x80, 0, 0, 0, 0, 0, 0}));
    // 1.5 and -1.5 are clipped; every sample is the input × 32767, rounded.
    EXPECT_EQ(Be16(file, 82 + 7 * 4), 32767);
    // The second channel sits 2 bytes after the first in the same frame. Clipping happens before
    // scaling, so -1.5 ends at -32767 and not at -32768.
    EXPECT_EQ(Be16(file, 82 + 7 * 4 + 2), -32767);
    // 97 is odd and so shares no factor with 256, which makes the checks fall at changing
    // positions within the blocks.
    for (uint32_t n = 0; n < 2560; n += 97)
        for (uint32_t c = 0; c < 2; ++c)
        {
            if (n == 7)
                continue;
            // Frame 97 of channel 1 is read at 82 + (97 * 2 + 1) * 2 = 472.
            ASSERT_EQ(Be16(file, 82 + (n * 2 + c) * 2),
                          int16_t(std::lround(double(Signal(n / 256, c, n % 256)) * 32767.0)))
                    << n << " " << c;
        }

    // The system's audio tools read it as written.
    EXPECT_EQ(RunTool("soxi -c '" + path + "'"), "2\n");
    EXPECT_EQ(RunTool("soxi -r '" + path + "'"), "48000\n");
    EXPECT_EQ(RunTool("soxi -s '" + path + "'"), "2560\n");
    EXPECT_EQ(RunTool("soxi -b '" + path + "'"), "16\n");
    EXPECT_EQ(RunTool("soxi -t '" + path + "'"), "aiff\n");
    // Asks for raw big-endian 16-bit samples, the layout already used in the file, so the output
    // can be compared byte for byte with everything after the header.
    const std::string raw = RunTool("sox '" + path + "' -t raw -e signed-integer -b 16 -B - 2>/dev/null");
    ASSERT_EQ(raw.size(), 10u * 256 * 4);
    EXPECT_EQ(std::vector<uint8_t>(raw.begin(), raw.end()), std::vector<uint8_t>(file.begin() + 82, file.end()));
}

TEST_F(AiffWriterTest, AFrameWithoutOutputAppendsSilenceAndStartStopWhenIdleOrBusyDoNothing)
{
    Stop(); // no file: nothing
    EXPECT_FALSE(w->timerRegistered);
    EXPECT_EQ(AiffWriter::OnQuery(w), 0u) << "no client, no cost";
    Start(Text("gap.aiff"));
    Frame(0);
    // The client is still registered, so the missing block becomes 1024 zero bytes.
    Frame(1, false);
    Frame(2);
    Start(Text("other.aiff")); // already open: ignored, and its update wrote a silent frame
    EXPECT_NE(access((folder + "other.aiff").c_str(), F_OK), 0);
    Stop();
    const std::vector<uint8_t> file = ReadAll(folder + "gap.aiff");
    // Four blocks of 1024 bytes: frame 0, the gap, frame 2, and the silence written during the
    // ignored start.
    ASSERT_EQ(file.size(), 82u + 4 * 1024);
    EXPECT_EQ(Be32(file, 22), 1024u);
    // The last block begins after three others, at 3 * 1024 = 3072.
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 82 + 3072, file.end()), std::vector<uint8_t>(1024, 0));
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 82 + 1024, file.begin() + 82 + 2048), std::vector<uint8_t>(1024, 0));
    // Frame 2 starts at the third block, so the gap took up its full length and later audio kept
    // its place.
    EXPECT_EQ(Be16(file, 82 + 2048), int16_t(std::lround(double(Signal(2, 0, 0)) * 32767.0)));
    EXPECT_EQ(RunTool("soxi -s '" + folder + "gap.aiff'"), "1024\n");
    // A second take into the same name starts over.
    Start(Text("gap.aiff"));
    Frame(5);
    Stop();
    // One block only: the longer first take was truncated when the file was opened again.
    EXPECT_EQ(ReadAll(folder + "gap.aiff").size(), 82u + 1024);
}

TEST_F(AiffWriterTest, OnlyPlainNamesInTheDebugFolderAreWrittenAndLinksAreNotFollowed)
{
    // Empty text, the two dot names, and names holding each of the refused characters: slash,
    // backslash and colon.
    for (const char* bad : {"", ".", "..", "../escape.aiff", "/tmp/abs.aiff", "sub/x.aiff", "a\\b.aiff", "C:x.aiff"})
    {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(AiffWriter::IsPlainFileName(bad));
        const uint32_t before = rig->system->commandBuffer.WriteOffset();
        ValueCell arg = ValueCell::FromText(Text(bad));
        static_cast<PlugIn*>(w)->OnEvent(AiffWriter::kEventStart, &arg);
        // An unchanged offset shows the name was refused in OnEvent itself, before anything was
        // queued.
        EXPECT_EQ(rig->system->commandBuffer.WriteOffset(), before) << "no command";
    }
    // The two sides of the limit: 129 characters are refused and 128 accepted.
    EXPECT_FALSE(AiffWriter::IsPlainFileName(std::string(129, 'a').c_str()));
    EXPECT_TRUE(AiffWriter::IsPlainFileName(std::string(128, 'a').c_str()));
    // A command sized for the name: header words and the name with its terminator, to 8 bytes.
    const uint32_t before = rig->system->commandBuffer.WriteOffset();
    ValueCell arg = ValueCell::FromText(Text(std::string(100, 'n').c_str()));
    static_cast<PlugIn*>(w)->OnEvent(AiffWriter::kEventStart, &arg);
    // 20 bytes of handler, writer and size, then 100 characters and a terminator: 121 rounds up to
    // 128.
    EXPECT_EQ(rig->system->commandBuffer.WriteOffset() - before, (20u + 101u + 7u) / 8u * 8u);
    rig->system->Update();
    Stop();

    // A link in the folder is refused, and its target left as it was.
    ASSERT_EQ(std::system(("mkdir -p '" + folder + "'").c_str()), 0);
    // The target lies outside the debug-output folder, so only following the link could change it.
    const std::string target = root + "/target.bin";
    { std::ofstream(target) << "keep"; }
    ASSERT_EQ(::symlink(target.c_str(), (folder + "link.aiff").c_str()), 0);
    Start(Text("link.aiff"));
    // The failed open makes StartCommand return before it stores a file or registers the timer
    // client.
    EXPECT_FALSE(w->timerRegistered);
    EXPECT_EQ(w->file, -1);
    std::ifstream in(target);
    std::string content;
    in >> content;
    EXPECT_EQ(content, "keep");
}
} // namespace
} // namespace ko::audio::core
