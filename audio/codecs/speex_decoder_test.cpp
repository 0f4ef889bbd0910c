/*
 * Checks the decoder against the Speex library and against the speexdec tool. Helpers code a
 * generated signal into frames and decode them to reference samples; the same frames are then
 * packed into packets, queued with Enqueue and taken out again. DecodeOnce fetches a single frame
 * group, while Read runs across groups up to the packet's end sample. The references keep the
 * codec delay, so sample i of a new stream is compared with ref[509 + i], and its first group
 * gives 640 - 509 = 131 samples.
 */
#include "audio/codecs/speex_decoder.h"

#include <gtest/gtest.h>

#include "audio/codecs/decoder_rows.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "audio/codecs/speex_test_support.h"
#include "audio/core/audio_core_test_support.h"

namespace ko::audio::core
{
namespace
{
namespace st = speex_test;

// One decoder in a system of its own, with the block that DecodeOnce fills: one row of 640 floats
// per channel.
struct SpeexDecoderRig
{
    explicit SpeexDecoderRig(uint32_t channels) : decoder(static_cast<OtSpeexDec*>(CreateDecoder(GetSpeexDecoderRow(), uint8_t(channels), 4, rig.system))) {}
    ~SpeexDecoderRig() { DestroyDecoder(decoder); }
    // One decode call straight into a block of its own.
    uint32_t DecodeOnce(uint32_t channels)
    {
        // The fill of -7 lies outside the signal's range, so a position the decoder leaves
        // unwritten fails the comparison instead of passing for silence.
        block.assign(size_t(channels) * 640, -7.0f);
        SampleBuffer out{nullptr, block.data(), 0, 640, channels};
        return OtSpeexDec::Decode(decoder, &out, 1);
    }
    // Has to stay above decoder: members are initialised in the order of declaration, and the
    // decoder is created from rig.system.
    SystemRig rig;
    OtSpeexDec* decoder;
    std::vector<float> block;
};

// The ASSERT leaves only this helper, so a mismatch gives one message with its position and the
// calling test goes on. The tolerance of 1e-6 is about 0.03 of a 16-bit step, as a step is
// 1/32768.
void ExpectNear(const float* got, const float* want, uint32_t n, const char* what)
{
    for (uint32_t i = 0; i < n; ++i)
        ASSERT_NEAR(got[i], want[i], 1e-6f) << what << " at " << i;
}

TEST(SpeexDecoderTest, ANewStreamDropsTheCodecDelayAndThenGivesWholeFrames)
{
    const auto frames = st::EncodeFrames(st::Signal(640 * 4, 1), 8.0f);
    const auto ref = st::DecodeFrames(frames);
    const auto packet = st::Frame({frames}, 0, 4);
    SpeexDecoderRig t(1);
    ASSERT_NE(t.decoder, nullptr);
    // The end sample counts what is left after the trim: 131 from the first group and 640 from
    // each of the other three, 2051 in all.
    ASSERT_NE(t.decoder->Enqueue(packet.data(), packet.size(), 0, 0, 131 + 3 * 640, 0, 0, 0, 0), nullptr);
    EXPECT_EQ(t.DecodeOnce(1), 131u);
    // Position i holds decoded sample 509 + i, scaled to full scale 1.0.
    ExpectNear(t.block.data(), ref.data() + 509, 131, "first group");
    EXPECT_GT(*std::max_element(t.block.begin(), t.block.begin() + 131), 0.05f) << "a signal, not silence";
    for (uint32_t g = 1; g < 4; ++g)
    {
        EXPECT_EQ(t.DecodeOnce(1), 640u);
        // The 509 samples are lost once only, so group g starts exactly at decoded sample 640 * g.
        ExpectNear(t.block.data(), ref.data() + 640 * g, 640, "later group");
    }
}

TEST(SpeexDecoderTest, TheDriverHandsOutThePacketUpToItsEndSample)
{
    const auto frames = st::EncodeFrames(st::Signal(640 * 3, 2), 6.0f);
    const auto ref = st::DecodeFrames(frames);
    const auto packet = st::Frame({frames}, 0, 3);
    SpeexDecoderRig t(1);
    // A short stream: the first call gives 100 of its 131.
    t.decoder->Enqueue(packet.data(), packet.size(), 0, 0, 100, 0, 0, 0, 0);
    EXPECT_EQ(t.DecodeOnce(1), 100u);
    ExpectNear(t.block.data(), ref.data() + 509, 100, "short");

    SpeexDecoderRig r(1);
    // The three groups could give 131 + 2 * 640 = 1411 samples, but the slot promises 1000, and
    // that is where reading has to stop.
    r.decoder->Enqueue(packet.data(), packet.size(), 0, 0, 1000, 0, 0, 0, 0);
    std::vector<float> out(1024, -3.0f);
    SampleBuffer buffer{nullptr, out.data(), 0, 1024, 1};
    // Reads of 300 and 700 cross the group boundaries; the packet ends at 1000.
    EXPECT_EQ(r.decoder->Read(&buffer, 300), 300u);
    // These 300 are the 131 of the first group and 169 of the second, so the next read has to
    // resume in the middle of a group.
    ExpectNear(out.data(), ref.data() + 509, 300, "read 1");
    EXPECT_EQ(r.decoder->Read(&buffer, 800), 700u);
    // Sample 300 of the stream is decoded sample 509 + 300 = 809. The read asks for 800 and gets
    // the 700 still left: 471 from the second group and 229 from the third.
    ExpectNear(out.data(), ref.data() + 809, 700, "read 2");
    EXPECT_EQ(r.decoder->Slot(0)->endFrame, 0u) << "the slot is done";
}

TEST(SpeexDecoderTest, AContinuationPacketKeepsTheStatesAndDoesNotTrim)
{
    const auto frames = st::EncodeFrames(st::Signal(640 * 5, 3), 8.0f);
    const auto ref = st::DecodeFrames(frames);
    const auto first = st::Frame({frames}, 0, 2);
    const auto second = st::Frame({frames}, 2, 3);
    SpeexDecoderRig t(1);
    t.decoder->Enqueue(first.data(), first.size(), 0, 0, 131 + 640, 0, 0, 0, 0);
    // The 1 is the continuation flag. Nothing is trimmed from such a packet, so its three groups
    // count in full: 3 * 640 = 1920.
    t.decoder->Enqueue(second.data(), second.size(), 0, 0, 1920, 1, 0, 0, 0);
    EXPECT_EQ(t.DecodeOnce(1), 131u);
    EXPECT_EQ(t.DecodeOnce(1), 640u);
    for (uint32_t g = 2; g < 5; ++g)
    {
        EXPECT_EQ(t.DecodeOnce(1), 640u) << g;
        // The reference was decoded in one run over all five frames, so a match across the packet
        // boundary shows that the states were carried on.
        ExpectNear(t.block.data(), ref.data() + 640 * g, 640, "continued");
    }
}

TEST(SpeexDecoderTest, StereoGroupsReadEachChannelsFrameInTurn)
{
    const auto left = st::EncodeFrames(st::Signal(640 * 3, 4), 8.0f);
    const auto right = st::EncodeFrames(st::Signal(640 * 3, 9), 4.0f);
    ASSERT_NE(left[0].size(), right[0].size()) << "frames of different lengths show the read order";
    const auto refL = st::DecodeFrames(left), refR = st::DecodeFrames(right);
    const auto packet = st::Frame({left, right}, 0, 3);
    SpeexDecoderRig t(2);
    t.decoder->Enqueue(packet.data(), packet.size(), 0, 0, 131 + 1280, 0, 0, 0, 0);
    std::vector<float> out(2 * 2048);
    SampleBuffer buffer{nullptr, out.data(), 0, 2048, 2};
    // Asks for more than there is: the packet ends after 131 + 2 * 640 = 1411 samples per channel.
    EXPECT_EQ(t.decoder->Read(&buffer, 2000), 1411u);
    ExpectNear(buffer.Channel(0), refL.data() + 509, 1411, "left");
    ExpectNear(buffer.Channel(1), refR.data() + 509, 1411, "right");
}

TEST(SpeexDecoderTest, ANewStreamRestartsTheStates)
{
    const auto a = st::EncodeFrames(st::Signal(640 * 2, 5), 8.0f);
    const auto b = st::EncodeFrames(st::Signal(640 * 2, 6), 8.0f);
    const auto refB = st::DecodeFrames(b);
    const auto pa = st::Frame({a}, 0, 2), pb = st::Frame({b}, 0, 2);
    SpeexDecoderRig t(1);
    t.decoder->Enqueue(pa.data(), pa.size(), 0, 0, 771, 0, 0, 0, 0);
    t.decoder->Enqueue(pb.data(), pb.size(), 0, 0, 771, 0, 0, 0, 0);
    // A third stream queued before the second began: no spare is left for it.
    t.decoder->Enqueue(pa.data(), pa.size(), 0, 0, 771, 0, 0, 0, 0);
    EXPECT_NE(t.decoder->SpareState(0), nullptr);
    EXPECT_EQ(t.DecodeOnce(1), 131u);
    EXPECT_EQ(t.DecodeOnce(1), 640u);
    EXPECT_EQ(t.DecodeOnce(1), 131u) << "the second stream is trimmed again";
    // Copied because the next call overwrites the block. Only the first 131 values are valid here;
    // the next group is inserted right behind them, which makes 771 samples in a row.
    std::vector<float> second = t.block;
    EXPECT_EQ(t.DecodeOnce(1), 640u);
    second.insert(second.begin() + 131, t.block.begin(), t.block.end());
    // The second stream decodes as from fresh states, made when its packet was queued.
    ExpectNear(second.data(), refB.data() + 509, 771, "second stream");
    // The library's reset control alone would not do: it leaves the states as they were.
    st::Decoder carried;
    std::vector<float> carriedOut(640 * 4);
    // The counter-check: one decoder runs through both streams without new states. The second
    // stream's output starts at 2 * 640 = 1280, and the same 509 are skipped there.
    for (uint32_t g = 0; g < 4; ++g)
    {
        const std::string& f = g < 2 ? a[g] : b[g - 2];
        carried.Frame(reinterpret_cast<const uint8_t*>(f.data()), uint32_t(f.size()), carriedOut.data() + 640 * g);
    }
    double carriedError = 0;
    for (uint32_t i = 0; i < 771; ++i)
        carriedError += std::fabs(double(carriedOut[1280 + 509 + i]) - refB[509 + i]);
    // A clear difference over the 771 samples shows that the comparison of the second stream would
    // have failed on carried-over states.
    EXPECT_GT(carriedError, 1.0);

    const auto refA = st::DecodeFrames(a);
    // The second stream has used up the spare, so the third one must get its states when it
    // starts, and still has to decode as from new.
    EXPECT_EQ(t.decoder->SpareState(0), nullptr);
    EXPECT_EQ(t.DecodeOnce(1), 131u);
    ExpectNear(t.block.data(), refA.data() + 509, 131, "third stream");
    EXPECT_EQ(t.DecodeOnce(1), 640u);
    ExpectNear(t.block.data(), refA.data() + 640, 640, "third stream");
}

TEST(SpeexDecoderTest, AnUnreadableFrameSilencesTheRestOfItsPacketOnly)
{
    const auto frames = st::EncodeFrames(st::Signal(640 * 4, 7), 8.0f);
    const auto ref = st::DecodeFrames(frames);
    struct Case
    {
        const char* what;
        uint32_t badGroup;
        bool cutSize;  // the slot's byte count ends inside the bad group's frame
        bool cutGroup; // the packet's bytes end right before the bad group's length byte
    };
    for (const Case c : {Case{"length byte 128 or more", 1, false, false}, Case{"frame past the packet's bytes", 2, true, false},
                         Case{"no bytes left for the length byte", 2, false, true}})
    {
        SCOPED_TRACE(c.what);
        auto packet = st::Frame({frames}, 0, 3);
        size_t at = 0;
        // Each earlier frame takes its own bytes and one length byte, so this ends on the length
        // byte of the bad group.
        for (uint32_t g = 0; g < c.badGroup; ++g)
            at += frames[g].size() + 1;
        uint32_t size = uint32_t(packet.size());
        if (c.cutSize)
            size = uint32_t(at + frames[c.badGroup].size()); // one byte short
        else if (c.cutGroup)
        {
            size = uint32_t(at);
            packet.resize(at); // nothing behind the last byte, so a read past it is seen
            packet.shrink_to_fit();
        }
        else
            packet[at] = 0x90;
        const auto next = st::Frame({frames}, 3, 1);
        SpeexDecoderRig t(1);
        // The end sample still promises all three groups, whatever the byte count says, so silence
        // has to fill the missing part.
        t.decoder->Enqueue(packet.data(), size, 0, 0, 131 + 1280, 0, 0, 0, 0);
        // Queued as a continuation, so it brings no fresh states: decoding has to resume on the
        // ones the bad packet left.
        t.decoder->Enqueue(next.data(), next.size(), 0, 0, 640, 1, 0, 0, 0);
        EXPECT_EQ(t.DecodeOnce(1), 131u);
        for (uint32_t g = 1; g < 3; ++g)
        {
            EXPECT_EQ(t.DecodeOnce(1), 640u) << "the counts stay as the slot gives them";
            if (g < c.badGroup)
                ExpectNear(t.block.data(), ref.data() + 640 * g, 640, "before");
            else
                for (float v : t.block)
                    ASSERT_EQ(v, 0.0f);
        }
        EXPECT_EQ(t.DecodeOnce(1), 640u);
        // Only the level is checked, not the samples: the decoder has missed frames that the
        // reference decoder was given, so their states differ.
        EXPECT_GT(*std::max_element(t.block.begin(), t.block.end()), 0.01f) << "the next packet decodes";
    }
}

TEST(SpeexDecoderTest, CreationRefusesBadCountsAndLeavesNothingOnFailure)
{
    SystemRig rig;
    EXPECT_EQ(static_cast<OtSpeexDec*>(CreateDecoder(GetSpeexDecoderRow(), uint8_t(0), 4, rig.system)), nullptr);
    EXPECT_EQ(static_cast<OtSpeexDec*>(CreateDecoder(GetSpeexDecoderRow(), uint8_t(65), 4, rig.system)), nullptr);
    const int64_t before = rig.allocator.Outstanding();
    // FailAt takes the number of a request counted from the allocator's start. The count is read
    // again in each pass, because the failed attempt before it made requests too.
    for (int64_t fail = 0; fail < 2; ++fail)
    {
        const size_t requests = rig.allocator.Requests().size();
        rig.allocator.FailAt(int64_t(requests) + fail);
        EXPECT_EQ(static_cast<OtSpeexDec*>(CreateDecoder(GetSpeexDecoderRow(), uint8_t(2), 4, rig.system)), nullptr) << fail;
        EXPECT_EQ(rig.allocator.Outstanding(), before);
    }
    // No request has the number -1, so allocation works again from here on.
    rig.allocator.FailAt(-1);
    OtSpeexDec* d = static_cast<OtSpeexDec*>(CreateDecoder(GetSpeexDecoderRow(), uint8_t(64), 4, rig.system));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(d) % 16, 0u);
    const auto requests = rig.allocator.Requests();
    const auto& r = requests.back();
    EXPECT_EQ(r.tag, "Decoder block storage");
    // 640 floats of 4 bytes for each of the 64 channels, the largest count accepted.
    EXPECT_EQ(r.size, 640u * 64u * 4u);
    EXPECT_EQ(r.alignment, 128u);
    for (uint32_t c = 0; c < 64; ++c)
        ASSERT_NE(d->State(c), nullptr);
    EXPECT_NE(d->State(0), d->State(63));
    DestroyDecoder(d);
    EXPECT_EQ(rig.allocator.Outstanding(), before);
}

// A file of the Debian speex tools: speexenc codes our signal, speexdec decodes the file, and our
// decoder, fed the file's packets, gives speexdec's samples.
TEST(SpeexDecoderTest, DecodesWhatTheSpeexToolsEncodeAsTheirDecoderDoes)
{
    const auto signal = st::Signal(32000, 11);
    std::vector<int16_t> pcm(signal.begin(), signal.end());
    const std::string raw = st::TempPath("in.raw"), spx = st::TempPath("out.spx"), dec = st::TempPath("dec.raw");
    st::WriteFile(raw, pcm.data(), pcm.size() * 2);
    // A missing tool fails the test here; it is not skipped.
    ASSERT_TRUE(st::Run("speexenc -u --rate 32000 --le --16bit --quality 8 '" + raw + "' '" + spx + "' 2>/dev/null"))
        << "speexenc (Debian package speex) is needed";
    ASSERT_TRUE(st::Run("speexdec '" + spx + "' '" + dec + "' 2>/dev/null"));
    const auto packets = st::OggPackets(st::ReadFile(spx));
    const auto decodedBytes = st::ReadFile(dec);
    std::remove(raw.c_str());
    std::remove(spx.c_str());
    std::remove(dec.c_str());
    ASSERT_GT(packets.size(), 40u);
    ASSERT_EQ(packets[0].substr(0, 8), "Speex   ");
    // The first two packets of a Speex file are its header and its comments, not audio.
    std::vector<std::string> audio(packets.begin() + 2, packets.end());
    std::vector<int16_t> theirs(decodedBytes.size() / 2);
    std::memcpy(theirs.data(), decodedBytes.data(), theirs.size() * 2);

    const auto packet = st::Frame({audio}, 0, uint32_t(audio.size()));
    // The first packet gives 131 samples and each further one 640; 50 packets would give 131 + 49
    // * 640 = 31491.
    const uint32_t total = 131 + 640 * uint32_t(audio.size() - 1);
    SpeexDecoderRig t(1);
    t.decoder->Enqueue(packet.data(), packet.size(), 0, 0, total, 0, 0, 0, 0);
    std::vector<float> ours(total);
    SampleBuffer buffer{nullptr, ours.data(), 0, uint16_t(std::min<uint32_t>(total, 65535)), 1};
    ASSERT_LT(total, 65535u);
    ASSERT_EQ(t.decoder->Read(&buffer, int32_t(total)), total);
    // speexdec drops its own count of leading samples: find where our first sample lies in its output.
    int best = 0;
    double bestError = 1e300;
    // If speexdec drops D leading samples, the right offset is 509 - D. The range covers D = 0,
    // where it is 509, up to more than a whole frame.
    for (int offset = -509; offset <= 640; ++offset)
    {
        double e = 0;
        // Measured over 2000 samples past the start of the signal. A position outside the tool's
        // output costs 1e6, so an offset that runs off its end cannot win.
        for (uint32_t i = 1000; i < 3000; ++i)
        {
            const int64_t j = int64_t(i) + offset;
            const double theirsValue = j >= 0 && j < int64_t(theirs.size()) ? theirs[size_t(j)] : 1e6;
            e += std::fabs(double(ours[i]) * 32768.0 - theirsValue);
        }
        if (e < bestError)
            bestError = e, best = offset;
    }
    uint32_t compared = 0;
    for (uint32_t i = 0; i < total; ++i)
    {
        const int64_t j = int64_t(i) + best;
        if (j < 0 || j >= int64_t(theirs.size()))
            continue;
        // Rounded and limited to the 16-bit range like the tool's samples; the tolerance of 1
        // allows for different rounding.
        const double mine = std::clamp(std::round(double(ours[i]) * 32768.0), -32768.0, 32767.0);
        ASSERT_NEAR(mine, double(theirs[size_t(j)]), 1.0) << "sample " << i;
        ++compared;
    }
    // Positions without a counterpart are skipped above, so this makes sure that the loop really
    // compared nearly the whole second.
    EXPECT_GT(compared, 30000u);
}
} // namespace
} // namespace ko::audio::core
