/*
 * Checks the format handlers and their registry on byte arrays built here and on files made by the
 * sox and lame command-line tools, which must be installed for the two fixture tests. WalkFile
 * plays the part of a streaming caller: it offers a growing window to cut, passes each unit to
 * info and gathers the samples, frame counts and format. The file-based tests repeat the walk with
 * several window sizes, since the result must not depend on how the bytes arrive. Header builds
 * small AIFF headers whose fields the tests then bend.
 */
#include "audio/plugins/generic_formats.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "audio/core/audio_core_test_support.h"
#include "audio/core/plugin.h"
#include "platform/scoped_temp_folder.h"

namespace ko::audio::core
{
namespace
{
// A file that cannot be opened gives an empty vector, not an error; the tests notice through their
// later checks.
std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// True when the command exits with 0. Its output is thrown away, so a failing tool shows up just
// as a failed assertion.
bool Shell(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Returns what the command prints, without trailing newlines and blanks, so that a number can be
// converted directly. Empty when the command cannot be started.
std::string Output(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char buffer[256];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

// Everything a walk of Cut and Info gives for a whole file, in pieces of at most piece bytes
// offered at a time.
struct Walk
{
    std::vector<uint8_t> samples;
    uint32_t frames = 0;
    uint32_t units = 0;
    // Counts the units flagged as first. A sound with samples must give exactly 1, however it was
    // split.
    uint32_t firsts = 0;
    uint32_t lastResult = 0;
    // Starts with values no handler reports, so a test can tell a format that was never written
    // from the error format with its zeros and -1.
    GenericFormatInfo format{-1.0f, 0xFFFFFFFFu, 0xFFFFFFFFu, -2};
};
// Offers the file as a caller with a growing buffer would. It stops on kCutEnd, at the end of the
// file, or when cut wants more and nothing is left to offer.
Walk WalkFile(const GenericFormatDesc& desc, const std::vector<uint8_t>& file, uint32_t preferred, uint32_t piece)
{
    Walk w;
    // One state for cut and one for info, because the AIFF handler advances both through the same
    // header and frames. Sixteen zeroed bytes cover the 8 and 4 that the descriptors ask for.
    uint64_t stateA[2] = {}, stateB[2] = {};
    size_t at = 0;
    size_t offered = std::min<size_t>(piece, file.size());
    // Bounds the walk, so a cut that kept returning units of no bytes could not hang the test.
    for (int guard = 0; guard < 100000; ++guard)
    {
        uint32_t take = 0;
        const uint32_t result = desc.cut(stateA, file.data() + at, uint32_t(offered), preferred, &take);
        w.lastResult = result;
        if (result == kCutEnd)
        {
            // What ends the data is still given to Info: an error tells there the format it found.
            const uint8_t* data = nullptr;
            uint32_t bytes = 0, frames = 0;
            uint8_t first = 0;
            if (take > 0)
                desc.info(stateB, file.data() + at, take, &data, &bytes, &frames, &first, &w.format);
            if (bytes > 0)
                w.samples.insert(w.samples.end(), data, data + bytes);
            w.frames += frames;
            break;
        }
        if (result == kCutNeedMore)
        {
            // The rest of the file is already on offer, so asking again would repeat the same
            // answer forever; an incomplete last frame ends up here.
            if (at + offered >= file.size())
                break;
            offered = std::min(file.size() - at, offered + piece);
            continue;
        }
        // A unit larger than the offer would make the subtraction in the next window size wrap.
        EXPECT_LE(take, offered);
        const uint8_t* data = nullptr;
        uint32_t bytes = 0, frames = 0;
        uint8_t first = 0;
        desc.info(stateB, file.data() + at, take, &data, &bytes, &frames, &first, &w.format);
        if (bytes > 0)
            w.samples.insert(w.samples.end(), data, data + bytes);
        w.frames += frames;
        w.firsts += first;
        ++w.units;
        at += take;
        // Bytes that cut left over stay in the window and a new piece is added: with 1000 offered
        // and 998 taken, the next offer is 1002 bytes, or less near the end of the file.
        offered = std::min(file.size() - at, offered - take + piece);
        if (at >= file.size())
            break;
    }
    return w;
}

// gtest builds a new fixture for every test, so each test has its own folder object; within one
// test, later cases overwrite the files of earlier ones.
class GenericFormatsTest : public ::testing::Test
{
protected:
    std::string Path(const char* name) const { return folder.Path() + "/" + name; }
    platform::ScopedTempFolder folder;
};

// Pins the numbers the registry and its callers rely on: the ids, the bytes needed to decide and
// the size of the state to provide.
TEST(GenericFormats, HandlerDescriptors)
{
    const GenericFormatDesc& aiff = *AiffFormat::GetFormatDesc();
    EXPECT_EQ(aiff.id, 0x41494646u); // 'AIFF'
    EXPECT_EQ(aiff.identifyBytes, 12u);
    EXPECT_EQ(aiff.stateBytes, 8u);
    EXPECT_EQ(aiff.lastWord, 0u);
    const GenericFormatDesc& mp3 = *Mp3Format::GetFormatDesc();
    EXPECT_EQ(mp3.id, 0x4D503300u); // 'MP3' and a zero byte
    EXPECT_EQ(mp3.identifyBytes, 4096u);
    EXPECT_EQ(mp3.stateBytes, 4u);
    EXPECT_EQ(mp3.lastWord, 3u);
}

// Follows one registry from creation through two registrations to identification.
TEST(GenericFormats, TheRegistryKeepsCopiesInRegistrationOrder)
{
    SystemRig rig;
    GenericFormatRegistry* registry = GenericFormatRegistry::GetInstance(rig.system);
    ASSERT_NE(registry, nullptr);
    EXPECT_EQ(rig.system->FindObject(PlugInId("GFR0")), registry);
    // The second call must find the registered object instead of making another one.
    EXPECT_EQ(GenericFormatRegistry::GetInstance(rig.system), registry);
    EXPECT_EQ(registry->system, rig.system);
    EXPECT_EQ(registry->counter, 0u);
    EXPECT_EQ(registry->head, nullptr);
    ASSERT_TRUE(registry->RegisterFormat(AiffFormat::GetFormatDesc()));
    EXPECT_EQ(registry->largestIdentifyBytes, 12u);
    EXPECT_EQ(registry->largestStateBytes, 8u);
    ASSERT_TRUE(registry->RegisterFormat(Mp3Format::GetFormatDesc()));
    EXPECT_EQ(registry->largestIdentifyBytes, 4096u);
    // The 4 bytes of the MP3 state do not lower the maximum of 8 that AIFF set.
    EXPECT_EQ(registry->largestStateBytes, 8u);
    ASSERT_NE(registry->head, nullptr);
    EXPECT_EQ(registry->head->desc.id, PlugInId("AIFF"));
    // The node must hold its own copy, not the handler's static descriptor.
    EXPECT_NE(&registry->head->desc, AiffFormat::GetFormatDesc());
    EXPECT_EQ(registry->head->next->desc.id, PlugInId("MP3\0"));
    EXPECT_EQ(registry->tail, registry->head->next);
    EXPECT_FALSE(registry->RegisterFormat(nullptr));
    // Identification in order: 12 bytes of junk may still be MP3; 4096 decide.
    int32_t result = 0;
    // 0x11 repeated contains neither an ID3 tag nor a frame header, so size alone decides between
    // the two answers.
    std::vector<uint8_t> junk(4096, 0x11);
    EXPECT_EQ(registry->Identify(junk.data(), 12, &result), nullptr);
    EXPECT_EQ(result, kProbeNeedMore);
    EXPECT_EQ(registry->Identify(junk.data(), 4096, &result), nullptr);
    EXPECT_EQ(result, kProbeNotThis);
    const uint8_t form[12] = {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'A', 'I', 'F', 'F'};
    // Twelve bytes are enough here although the largest identify size is 4096: a match is returned
    // at once.
    EXPECT_EQ(registry->Identify(form, 12, &result)->id, PlugInId("AIFF"));
    EXPECT_EQ(GenericFormatRegistry::GetInstance(nullptr), nullptr);
}

// The probe is tried one byte short, at exactly 12 bytes, and with the AIFC form type, which it
// must refuse.
TEST(GenericFormats, AiffProbeAndRate)
{
    const GenericFormatDesc& aiff = *AiffFormat::GetFormatDesc();
    const uint8_t form[12] = {'F', 'O', 'R', 'M', 1, 2, 3, 4, 'A', 'I', 'F', 'F'};
    const uint8_t aifc[12] = {'F', 'O', 'R', 'M', 1, 2, 3, 4, 'A', 'I', 'F', 'C'};
    EXPECT_EQ(aiff.probe(form, 11), kProbeNeedMore);
    EXPECT_EQ(aiff.probe(form, 12), kProbeMatch);
    EXPECT_EQ(aiff.probe(aifc, 12), kProbeNotThis);
    const uint8_t r48000[10] = {0x40, 0x0E, 0xBB, 0x80, 0, 0, 0, 0, 0, 0};
    const uint8_t r44100[10] = {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};
    // Same mantissa as 44100 with the exponent one lower, hence half the rate. For 8000 the
    // mantissa starts with 0xFA00, 64000, and the exponent is three below that of 48000, which
    // divides by 8.
    const uint8_t r22050[10] = {0x40, 0x0D, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};
    const uint8_t r8000[10] = {0x40, 0x0B, 0xFA, 0x00, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(DecodeAiffRate(r48000), 48000.0f);
    EXPECT_EQ(DecodeAiffRate(r44100), 44100.0f);
    EXPECT_EQ(DecodeAiffRate(r22050), 22050.0f);
    EXPECT_EQ(DecodeAiffRate(r8000), 8000.0f);
}

// A header of our own: FORM, chunks, then COMM and SSND.
std::vector<uint8_t> Header(uint32_t bits, uint32_t channels, uint32_t frames, std::vector<uint8_t> before = {},
                            uint32_t offset = 0)
{
    // The sizes of FORM and SSND stay 0, because the parser does not read them. The channel count
    // and the bits fill their low bytes only, and the rate is fixed at 48000.
    std::vector<uint8_t> h = {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'A', 'I', 'F', 'F'};
    h.insert(h.end(), before.begin(), before.end());
    const uint8_t comm[26] = {'C', 'O', 'M', 'M', 0, 0, 0, 18, 0, uint8_t(channels), uint8_t(frames >> 24),
                              uint8_t(frames >> 16), uint8_t(frames >> 8), uint8_t(frames), 0, uint8_t(bits), 0x40,
                              0x0E, 0xBB, 0x80, 0, 0, 0, 0, 0, 0};
    h.insert(h.end(), comm, comm + 26);
    const uint8_t ssnd[16] = {'S', 'S', 'N', 'D', 0, 0, 0, 0, uint8_t(offset >> 24), uint8_t(offset >> 16),
                              uint8_t(offset >> 8), uint8_t(offset), 0, 0, 0, 0};
    h.insert(h.end(), ssnd, ssnd + 16);
    // The gap that the SSND offset announces must really be there, or the parser asks for more
    // bytes.
    h.resize(h.size() + offset, 0);
    return h;
}

// Runs each sample depth through the parser and a full walk, then goes through the limits of the
// header one at a time.
TEST(GenericFormats, AiffHeaders)
{
    struct Case
    {
        uint32_t bits;
        uint32_t result;
        uint32_t tag;
    };
    const Case cases[] = {{8, kAiffHeaderOk, PlugInId("P8S0")},
                          {16, kAiffHeaderOk, PlugInId("P6B0")},
                          {24, kAiffHeaderOk, PlugInId("P2B0")},
                          {32, kAiffHeaderError, 0},
                          {12, kAiffHeaderError, 0}};
    for (const Case& c : cases)
    {
        std::vector<uint8_t> file = Header(c.bits, 2, 3);
        // Three stereo frames of samples, 12 bytes at 16 bits. The refused depths get theirs too,
        // so that the depth is what fails and not a lack of data.
        file.resize(file.size() + 3 * 2 * c.bits / 8, 0x5A);
        AiffHeader h{};
        EXPECT_EQ(ParseAiffHeader(file.data(), uint32_t(file.size()), &h), c.result) << c.bits;
        // A piece of 4096 offers the whole file at once, so the accepted cases finish in a single
        // unit.
        const Walk w = WalkFile(*AiffFormat::GetFormatDesc(), file, 2048, 4096);
        EXPECT_EQ(w.format.decoderTag, c.tag) << c.bits;
        if (c.result == kAiffHeaderOk)
        {
            EXPECT_EQ(h.dataStart, 12u + 26u + 16u);
            EXPECT_EQ(h.channels, 2u);
            EXPECT_EQ(h.frames, 3u);
            EXPECT_EQ(w.format.sampleRate, 48000.0f);
            EXPECT_EQ(w.format.channels, 2u);
            EXPECT_EQ(w.format.totalFrames, 3);
            EXPECT_EQ(w.frames, 3u);
            EXPECT_EQ(w.firsts, 1u);
        }
        else
        {
            // A refused header ends the walk in its first step, and the format must be the zeros
            // that info writes for an error, not the starting values of Walk.
            EXPECT_EQ(w.lastResult, kCutEnd);
            EXPECT_EQ(w.format.sampleRate, 0.0f);
            EXPECT_EQ(w.format.channels, 0u);
            EXPECT_EQ(w.format.totalFrames, -1);
            EXPECT_EQ(w.frames, 0u);
        }
    }
    AiffHeader h{};
    // An odd-sized chunk is padded; the data offset counts.
    std::vector<uint8_t> odd = {'C', 'O', 'M', 'T', 0, 0, 0, 3, 'a', 'b', 'c', 0};
    std::vector<uint8_t> file = Header(16, 1, 1, odd, 6);
    file.push_back(0x12);
    file.push_back(0x34);
    EXPECT_EQ(ParseAiffHeader(file.data(), uint32_t(file.size()), &h), kAiffHeaderOk);
    // This makes 72. Of the prefixes below, 40 bytes end inside COMM, 60 inside the SSND fields
    // and 71 one byte before the samples.
    EXPECT_EQ(h.dataStart, 12u + 12u + 26u + 16u + 6u);
    // Cut short: more is needed.
    for (uint32_t n : {0u, 11u, 20u, 40u, 60u, 71u})
        EXPECT_EQ(ParseAiffHeader(file.data(), n, &h), n < 12 ? kAiffHeaderNeedMore : kAiffHeaderNeedMore) << n;
    // A chunk past 4096 bytes, a data offset past 4096, SSND before COMM, no channels.
    std::vector<uint8_t> big = {'C', 'O', 'M', 'T', 0, 0, 0x10, 0x01};
    // Size 4097 is one past the limit and odd, so a pad byte follows the contents.
    big.resize(8 + 0x1001 + 1, 0);
    file = Header(16, 1, 1, big);
    EXPECT_EQ(ParseAiffHeader(file.data(), uint32_t(file.size()), &h), kAiffHeaderError);
    file = Header(16, 1, 1, {}, 4097);
    EXPECT_EQ(ParseAiffHeader(file.data(), uint32_t(file.size()), &h), kAiffHeaderError);
    // An offset of exactly 4096 is allowed. The file ends where the samples would begin, which
    // also shows that the parser does not wait for a sample byte.
    file = Header(16, 1, 1, {}, 4096);
    EXPECT_EQ(ParseAiffHeader(file.data(), uint32_t(file.size()), &h), kAiffHeaderOk);
    // All 16 bytes of SSND are present, so the missing COMM is what causes the error.
    const uint8_t early[28] = {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'A', 'I', 'F', 'F', 'S', 'S',
                               'N', 'D', 0,   0,   0, 8, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(ParseAiffHeader(early, 28, &h), kAiffHeaderError);
    file = Header(16, 0, 1);
    EXPECT_EQ(ParseAiffHeader(file.data(), uint32_t(file.size()), &h), kAiffHeaderError);
    // 256 channels (the high byte set): more than the handler keeps.
    file = Header(16, 0, 1);
    // Byte 20 is the high half of COMM's channel count, so the count becomes 0x0100. Kept in one
    // byte that would turn into 0, and the frame size with it.
    file[12 + 8] = 1;
    EXPECT_EQ(ParseAiffHeader(file.data(), uint32_t(file.size()), &h), kAiffHeaderError);
    EXPECT_EQ(WalkFile(*AiffFormat::GetFormatDesc(), file, 2048, 4096).lastResult, kCutEnd);
    // 255 is the largest count that fits the byte, and it must still be accepted.
    file[12 + 9] = 255;
    file[12 + 8] = 0;
    EXPECT_EQ(ParseAiffHeader(file.data(), uint32_t(file.size()), &h), kAiffHeaderOk);
    // Many small chunks push the header past 4096 bytes.
    std::vector<uint8_t> many;
    // 600 empty chunks of 8 bytes take 4800 bytes. The walk gives up at 12 + 511 x 8 = 4100,
    // before it reaches COMM.
    for (int i = 0; i < 600; ++i)
    {
        const uint8_t pad[8] = {'P', 'A', 'D', ' ', 0, 0, 0, 0};
        many.insert(many.end(), pad, pad + 8);
    }
    file = Header(16, 1, 1, many);
    EXPECT_EQ(ParseAiffHeader(file.data(), uint32_t(file.size()), &h), kAiffHeaderError);
}

// Compares the walk with what sox itself extracts from the same file, byte for byte.
TEST_F(GenericFormatsTest, AiffFilesThatSoxWritesGiveTheirSamples)
{
    struct Case
    {
        uint32_t bits, channels, rate;
        uint32_t tag;
    };
    const Case cases[] = {{8, 1, 22050, PlugInId("P8S0")},
                          {16, 2, 44100, PlugInId("P6B0")},
                          {24, 2, 48000, PlugInId("P2B0")},
                          {16, 6, 32000, PlugInId("P6B0")}};
    for (const Case& c : cases)
    {
        const std::string aiff = Path("in.aiff"), raw = Path("out.raw");
        ASSERT_TRUE(Shell("sox -n -r " + std::to_string(c.rate) + " -c " + std::to_string(c.channels) + " -b " +
                        std::to_string(c.bits) + " '" + aiff + "' synth 0.37 sine 300-2000 sine 440"));
        // Big-endian signed output matches the way AIFF stores samples, and the handler passes
        // them on unconverted, so no swapping is needed before comparing.
        ASSERT_TRUE(Shell("sox '" + aiff + "' -t raw -e signed-integer -B '" + raw + "'"));
        const std::vector<uint8_t> file = ReadFile(aiff);
        const std::vector<uint8_t> expected = ReadFile(raw);
        // stoul throws on empty text, so a soxi that cannot run fails the test here.
        const uint32_t frames = uint32_t(std::stoul(Output("soxi -s '" + aiff + "'")));
        ASSERT_GT(frames, 0u);
        const GenericFormatDesc& d = *AiffFormat::GetFormatDesc();
        EXPECT_EQ(d.probe(file.data(), uint32_t(file.size())), kProbeMatch);
        // 77 is not a multiple of the 4-, 6- and 12-byte frames used here, so partial frames must
        // carry over from one offer to the next.
        for (uint32_t piece : {uint32_t(file.size()), 1000u, 77u})
        {
            const Walk w = WalkFile(d, file, 2048, piece);
            EXPECT_EQ(w.format.decoderTag, c.tag);
            EXPECT_EQ(w.format.sampleRate, float(c.rate));
            EXPECT_EQ(w.format.channels, c.channels);
            // The total comes from the header, while w.frames is summed over the units; both must
            // agree with soxi.
            EXPECT_EQ(w.format.totalFrames, int32_t(frames));
            EXPECT_EQ(w.frames, frames) << c.bits << " piece " << piece;
            EXPECT_EQ(w.firsts, 1u);
            EXPECT_TRUE(w.samples == expected) << c.bits << " piece " << piece;
            // Even the smallest case, 8-bit mono at 22050 Hz for 0.37 s, has about 8158 bytes of
            // samples, several times the preferred 2048.
            EXPECT_GT(w.units, 1u);
        }
    }
    // 32-bit integer samples are not taken.
    const std::string wide = Path("wide.aiff");
    ASSERT_TRUE(Shell("sox -n -r 44100 -c 1 -b 32 '" + wide + "' synth 0.05 sine 440"));
    const Walk w = WalkFile(*AiffFormat::GetFormatDesc(), ReadFile(wide), 2048, 100000);
    EXPECT_EQ(w.lastResult, kCutEnd);
    // 0 and not the starting 0xFFFFFFFF, so info did report the failure.
    EXPECT_EQ(w.format.decoderTag, 0u);
    EXPECT_TRUE(w.samples.empty());
}

// Uses real encoder output, where frame lengths may vary through padding and a tag may stand
// before the first frame.
TEST_F(GenericFormatsTest, Mp3FilesThatLameWritesAreIdentifiedAndCutIntoFrames)
{
    struct Case
    {
        uint32_t rate, channels;
        const char* options;
        uint32_t samplesPerFrame;
    };
    // 44100 and 48000 Hz are MPEG-1 rates with 1152 samples in a frame; 22050 Hz belongs to
    // MPEG-2, which has 576. The last case puts an ID3 tag in front.
    const Case cases[] = {{44100, 2, "-b 128", 1152}, {22050, 1, "-b 32", 576}, {48000, 2, "--id3v2-only --tt Dov -b 192", 1152}};
    for (const Case& c : cases)
    {
        const std::string wav = Path("in.wav"), mp3 = Path("out.mp3");
        ASSERT_TRUE(Shell("sox -n -r " + std::to_string(c.rate) + " -c " + std::to_string(c.channels) + " -b 16 '" +
                        wav + "' synth 0.5 sine 440"));
        ASSERT_TRUE(Shell(std::string("lame --quiet ") + c.options + " '" + wav + "' '" + mp3 + "'"));
        const std::vector<uint8_t> file = ReadFile(mp3);
        ASSERT_GT(file.size(), 2000u);
        const GenericFormatDesc& d = *Mp3Format::GetFormatDesc();
        EXPECT_EQ(d.probe(file.data(), uint32_t(file.size())), kProbeMatch);
        const bool tagged = file[0] == 'I' && file[1] == 'D' && file[2] == '3';
        EXPECT_EQ(tagged, std::string(c.options).find("id3v2") != std::string::npos);
        // Pieces of 3000 bytes exceed the 1443 that cut needs before it searches past a tag.
        for (uint32_t piece : {uint32_t(file.size()), 3000u})
        {
            const Walk w = WalkFile(d, file, 2048, piece);
            EXPECT_EQ(w.format.decoderTag, PlugInId("MP30"));
            EXPECT_EQ(w.format.sampleRate, float(c.rate));
            EXPECT_EQ(w.format.channels, c.channels);
            // A Layer III frame header does not say how long the stream is, so the total stays
            // unknown.
            EXPECT_EQ(w.format.totalFrames, -1);
            EXPECT_EQ(w.firsts, 1u);
            // Every frame is a whole frame of the stream: at least the half second, in whole frames.
            EXPECT_EQ(w.frames % c.samplesPerFrame, 0u);
            EXPECT_GE(w.frames, c.rate / 2);
            // The encoder adds delay and padding around the sound, so a few extra frames are
            // allowed. At 44100 Hz half a second is 22050 samples: 20 frames is the least that
            // covers it, and 23 the most that passes.
            EXPECT_LE(w.frames, c.rate / 2 + 4 * c.samplesPerFrame);
            Mp3FrameHeader first{};
            // The gathered bytes must start on a frame header, which fails if any part of a tag
            // was passed on as sound.
            ASSERT_TRUE(ParseMp3FrameHeader(w.samples.data(), &first));
            EXPECT_EQ(first.rate, c.rate);
            EXPECT_EQ(first.samples, c.samplesPerFrame);
            // The tag is not sample data: all else is.
            EXPECT_LE(w.samples.size(), file.size());
            // Up to 4096 bytes may be missing when there is a tag; without one, every byte of the
            // file must come back.
            EXPECT_GE(w.samples.size() + (tagged ? 4096u : 0u), file.size());
        }
    }
}

// Works on frames made of a header and zeros, which is enough because the handler looks at headers
// and lengths and does not decode the contents.
TEST(GenericFormats, Mp3ProbeCutAndHeaders)
{
    const GenericFormatDesc& d = *Mp3Format::GetFormatDesc();
    // MPEG-1 Layer III, 128 kbit/s, 44100 Hz, stereo: 417 bytes; with padding 418.
    const uint8_t h128[4] = {0xFF, 0xFB, 0x90, 0x00};
    Mp3FrameHeader h{};
    ASSERT_TRUE(ParseMp3FrameHeader(h128, &h));
    // 144 x 128000 / 44100 is 417.96, cut down to 417; the padding bit adds one byte.
    EXPECT_EQ(h.bytes, 417u);
    EXPECT_EQ(h.samples, 1152u);
    EXPECT_EQ(h.rate, 44100u);
    EXPECT_EQ(h.channels, 2u);
    // 0x92 differs from 0x90 by the padding bit, and 0xC0 sets channel mode 3, which is mono.
    const uint8_t padded[4] = {0xFF, 0xFB, 0x92, 0xC0};
    ASSERT_TRUE(ParseMp3FrameHeader(padded, &h));
    EXPECT_EQ(h.bytes, 418u);
    EXPECT_EQ(h.channels, 1u);
    // MPEG-2, 64 kbit/s, 22050 Hz: 72000 x 64 / 22050 = 208 bytes, 576 samples.
    const uint8_t mpeg2[4] = {0xFF, 0xF3, 0x80, 0x00};
    ASSERT_TRUE(ParseMp3FrameHeader(mpeg2, &h));
    EXPECT_EQ(h.bytes, 208u);
    EXPECT_EQ(h.samples, 576u);
    EXPECT_EQ(h.rate, 22050u);
    // Free format, bit rate 15, rate index 3, the reserved version and Layer II are not taken.
    const uint8_t rejected[][4] = {{0xFF, 0xFB, 0x00, 0x00}, {0xFF, 0xFB, 0xF0, 0x00}, {0xFF, 0xFB, 0x9C, 0x00},
                                   {0xFF, 0xEB, 0x90, 0x00}, {0xFF, 0xFD, 0x90, 0x00}};
    for (const auto& r : rejected)
        EXPECT_FALSE(ParseMp3FrameHeader(r, &h));

    // Even a valid header is not judged below five bytes.
    EXPECT_EQ(d.probe(h128, 4), kProbeNeedMore);
    std::vector<uint8_t> junk(4096, 0x22);
    EXPECT_EQ(d.probe(junk.data(), 100), kProbeNeedMore);
    EXPECT_EQ(d.probe(junk.data(), 4096), kProbeNotThis);
    // The tag identifier anywhere in the first 4096 bytes.
    std::vector<uint8_t> tagged = junk;
    // The tag stands at 2000, far from the start, with no frame near it, so the tag alone must
    // give the match.
    tagged[2000] = 'I';
    tagged[2001] = 'D';
    tagged[2002] = '3';
    EXPECT_EQ(d.probe(tagged.data(), 4096), kProbeMatch);
    // Three chained frames after junk; two are not enough.
    std::vector<uint8_t> frames = junk;
    frames.resize(1000);
    for (int k = 0; k < 3; ++k)
    {
        const size_t at = frames.size();
        frames.resize(at + 417, 0);
        std::copy(h128, h128 + 4, frames.begin() + long(at));
    }
    EXPECT_EQ(d.probe(frames.data(), uint32_t(frames.size())), kProbeMatch);
    // Without the last 417 bytes the data ends at 1834, exactly where the third header would
    // begin. Two headers do not match, and below 4096 bytes the answer is to wait.
    EXPECT_EQ(d.probe(frames.data(), uint32_t(frames.size() - 417)), kProbeNeedMore);

    // Cut: junk is taken up to the first chained pair once 1443 bytes are in hand, searching
    // no further than the bytes offered less 1443.
    for (int k = 0; k < 3; ++k)
    {
        const size_t at = frames.size();
        frames.resize(at + 417, 0);
        std::copy(h128, h128 + 4, frames.begin() + long(at));
    }
    uint32_t early = 0, cut = 0;
    // 2442 less 1443 lets the search reach offset 999, one short of the first frame; a single byte
    // more lets it reach 1000.
    EXPECT_EQ(d.cut(&early, frames.data(), 1000 + 1442, 2048, &cut), kCutNeedMore);
    EXPECT_EQ(d.cut(&early, frames.data(), 1000 + 1443, 2048, &cut), kCutGiven);
    EXPECT_EQ(cut, 1000u);
    // One state is enough for both functions here, because the MP3 cut ignores its state; the AIFF
    // handler would need two.
    uint32_t state = 0, out = 0;
    EXPECT_EQ(d.cut(&state, frames.data(), 1442, 2048, &out), kCutNeedMore);
    EXPECT_EQ(d.cut(&state, frames.data(), uint32_t(frames.size()), 2048, &out), kCutGiven);
    EXPECT_EQ(out, 1000u);
    const uint8_t* data = nullptr;
    uint32_t bytes = 0, samples = 0;
    uint8_t first = 0;
    GenericFormatInfo info{};
    // The unit is the skipped junk: it must give no samples and must not use up the first flag,
    // which the later call with real frames expects.
    d.info(&state, frames.data(), out, &data, &bytes, &samples, &first, &info);
    EXPECT_EQ(bytes, 0u);
    EXPECT_EQ(first, 0);
    // Then the frames, whole: a frame cut short waits.
    EXPECT_EQ(d.cut(&state, frames.data() + 1000, 3 * 417, 2048, &out), kCutGiven);
    EXPECT_EQ(out, 3u * 417u);
    EXPECT_EQ(d.cut(&state, frames.data() + 1000, 6 * 417, 2048, &out), kCutGiven);
    EXPECT_EQ(out, 5u * 417u); // whole frames up to the preferred size
    // The first frame already reaches the preferred size, so the other two stay for the next call.
    EXPECT_EQ(d.cut(&state, frames.data() + 1000, 3 * 417, 417, &out), kCutGiven);
    EXPECT_EQ(out, 417u);
    // One byte short of a whole frame: the header is valid, so cut waits instead of searching past
    // it.
    EXPECT_EQ(d.cut(&state, frames.data() + 1000, 416, 2048, &out), kCutNeedMore);
    d.info(&state, frames.data() + 1000, 3 * 417, &data, &bytes, &samples, &first, &info);
    EXPECT_EQ(bytes, 3u * 417u);
    EXPECT_EQ(samples, 3u * 1152u);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(info.sampleRate, 44100.0f);
    EXPECT_EQ(info.decoderTag, PlugInId("MP30"));
    // The same state has already handed out samples, so the flag must not be raised a second time.
    d.info(&state, frames.data() + 1000, 417, &data, &bytes, &samples, &first, &info);
    EXPECT_EQ(first, 0);
}
} // namespace
} // namespace ko::audio::core
