#include "audio/codecs/layer3_packet_decoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "audio/codecs/decoder_rows.h"
#include "audio/codecs/layer3_test_support.h"
#include "audio/core/audio_core_test_support.h"

namespace ko::audio::core
{
namespace
{
using namespace layer3_test;
using Bytes = std::vector<uint8_t>;

// A granule of silence: common byte (MPEG-1, 44.1 kHz, single channel or stereo), granule
// index 0 and all-zero records.
Bytes SilentGranule(uint32_t channels, uint32_t version = 3)
{
    BitWriter w;
    w.Put(version << 6 | (channels == 1 ? 3u : 0u) << 2, 8);
    w.Put(0, 1);
    for (uint32_t c = 0; c < channels; ++c)
        Record{}.Write(w, version != 3);
    w.Align();
    return w.bytes;
}

void Append(Bytes& to, const Bytes& from) { to.insert(to.end(), from.begin(), from.end()); }
void PutBe16(Bytes& to, uint32_t v)
{
    to.push_back(uint8_t(v >> 8));
    to.push_back(uint8_t(v));
}
void PutBe32(Bytes& to, uint32_t v)
{
    PutBe16(to, v >> 16);
    PutBe16(to, v & 0xFFFF);
}

// A version 1 packet: flag, granule, and a planar sample block when samples are given.
Bytes Tl31Packet(const Bytes& granule, const std::vector<std::vector<int16_t>>* block = nullptr, uint32_t origin = 0)
{
    Bytes p{uint8_t(block != nullptr ? 0xEE : 0x00)};
    Append(p, granule);
    if (block != nullptr)
    {
        PutBe32(p, uint32_t((*block)[0].size()));
        PutBe32(p, origin);
        for (const auto& channel : *block)
            for (int16_t v : channel)
                PutBe16(p, uint16_t(v));
    }
    return p;
}

// A version 2 packet with the extended header.
Bytes L32Packet(uint32_t mode, uint32_t value, const Bytes& granule, const std::vector<int16_t>& interleaved,
                uint32_t channels)
{
    const uint32_t frames = uint32_t(interleaved.size()) / channels;
    const uint32_t size = 6 + uint32_t(granule.size()) + 2 * uint32_t(interleaved.size());
    Bytes p;
    PutBe16(p, 0x8000 | (channels == 2 ? 0x4000u : 0u) | size);
    PutBe32(p, mode << 30 | value << 20 | frames << 10 | uint32_t(granule.size()));
    Append(p, granule);
    for (int16_t v : interleaved)
        PutBe16(p, uint16_t(v));
    return p;
}
// A version 2 packet without the extended header: the granule fills it.
Bytes L32Plain(const Bytes& granule)
{
    Bytes p;
    PutBe16(p, 2 + uint32_t(granule.size()));
    Append(p, granule);
    return p;
}

struct Rig
{
    SystemRig system;
    DecoderDescriptor* type;
    PacketQueue* decoder;
    uint32_t channels;
    std::vector<float> rows;
    SampleBuffer buffer;

    Rig(DecoderDescriptor* t, uint32_t c, uint32_t capacity = 40000)
        : type(t), decoder(CreateDecoder(t, uint8_t(c), 4, system.system)), channels(c), rows(size_t(capacity) * c, 99.0f),
          buffer{system.system, rows.data(), 0, uint16_t(std::min<uint32_t>(capacity, 65535)), c}
    {
    }
    ~Rig()
    {
        if (decoder != nullptr)
            DestroyDecoder(decoder);
    }
    Layer3PacketDecoder& D() { return *static_cast<Layer3PacketDecoder*>(decoder); }
    bool Queue(const Bytes& data, uint32_t first, uint32_t end, uint8_t continuation, const Bytes* table = nullptr,
               uint32_t offset = 0, int32_t byteCount = -2)
    {
        const uint32_t count = byteCount == -2 ? uint32_t(data.size()) - offset : uint32_t(byteCount);
        return decoder->Enqueue(data.data(), count, offset, table != nullptr ? uintptr_t(table->data()) : 0, end,
                                continuation, first, 0, table != nullptr ? uint32_t(table->size()) : 0) != nullptr;
    }
    // Reads n frames; channel c's samples.
    std::vector<std::vector<float>> Read(uint32_t n, uint32_t* got = nullptr)
    {
        const uint32_t r = decoder->Read(&buffer, n);
        if (got != nullptr)
            *got = r;
        std::vector<std::vector<float>> out(channels);
        for (uint32_t c = 0; c < channels; ++c)
            out[c].assign(buffer.Channel(c), buffer.Channel(c) + r);
        return out;
    }
    // One decode call straight into the rows.
    uint32_t DecodeOnce() { return Layer3PacketDecoder::Decode(decoder, &buffer, 576); }
};

// The repacked reference files as TL31 groups; streams in order, groups as many as all have.
struct Tl31Sound
{
    Bytes data;
    Bytes seekTable; // one entry per group
    uint32_t groups = 0;
};
Tl31Sound Tl31FromFiles(const std::vector<std::pair<const unsigned char*, size_t>>& files)
{
    std::vector<std::vector<Bytes>> streams;
    uint32_t groups = ~0u;
    for (const auto& f : files)
    {
        streams.push_back(RepackGranules(f.first, f.second));
        groups = std::min<uint32_t>(groups, uint32_t(streams.back().size()));
    }
    Tl31Sound s;
    s.groups = groups;
    for (uint32_t g = 0; g < groups; ++g)
    {
        const size_t before = s.data.size();
        for (const auto& stream : streams)
            Append(s.data, Tl31Packet(stream[g]));
        PutBe16(s.seekTable, uint32_t(s.data.size() - before));
    }
    return s;
}

double SnrAgainst(const std::vector<float>& got, const FixtureSignal& s, uint32_t c, uint32_t inputFrom, uint32_t from,
                  uint32_t to, double* gainOut = nullptr)
{
    double cross = 0, sig = 0;
    for (uint32_t i = from; i < to; ++i)
    {
        cross += got[i] * s.At(inputFrom + i, c);
        sig += s.At(inputFrom + i, c) * s.At(inputFrom + i, c);
    }
    const double gain = cross / std::max(sig, 1e-30);
    double err = 0;
    for (uint32_t i = from; i < to; ++i)
    {
        const double d = got[i] - gain * s.At(inputFrom + i, c);
        err += d * d;
    }
    if (gainOut != nullptr)
        *gainOut = gain;
    return 10 * std::log10(gain * gain * sig / std::max(err, 1e-30));
}

TEST(Layer3PacketDecoderTest, SizesAllocationsAndRows)
{
    uint32_t alignment = 0;
    EXPECT_EQ(Layer3PacketDecoder::SizeQuery(1, &alignment), uint32_t(sizeof(Layer3PacketDecoder)));
    EXPECT_EQ(Layer3PacketDecoder::SizeQuery(7, nullptr), uint32_t(sizeof(Layer3PacketDecoder)));
    EXPECT_EQ(alignment, uint32_t(alignof(Layer3PacketDecoder)));
    {
        Rig r(GetTl31DecoderRow(), 5);
        ASSERT_NE(r.decoder, nullptr);
        EXPECT_EQ(r.D().Streams(), 3);
        EXPECT_EQ(r.D().Core(0)->channels, 2);
        EXPECT_EQ(r.D().Core(1)->channels, 2);
        EXPECT_EQ(r.D().Core(2)->channels, 1);
        EXPECT_EQ(r.D().Core(2)->owner, r.system.system);
        EXPECT_EQ(r.D().Core(3), nullptr);
        EXPECT_TRUE(r.system.allocator.Has(kLayer3CoresAllocationName, uint32_t(3 * sizeof(Layer3Core)), 16));
        EXPECT_TRUE(r.system.allocator.Has("ko::audio::core::Layer3SharedState", 2 * 4608, 16));
        EXPECT_TRUE(r.system.allocator.Has("ko::audio::core::Layer3SharedState", 4608, 16));
        EXPECT_EQ(r.D().StartDrop(), 1105);
    }
    SystemRig rig;
    const int64_t before = rig.allocator.Outstanding();
    EXPECT_EQ(CreateDecoder(GetTl31DecoderRow(), uint8_t(0), 4, rig.system), nullptr);
    // Every allocation in turn fails: nothing is made and nothing stays allocated.
    for (int64_t fail = 0; fail < 5; ++fail)
    {
        rig.allocator.FailAt(int64_t(rig.allocator.RequestCount()) + fail);
        EXPECT_EQ(CreateDecoder(GetL32sDecoderRow(), uint8_t(3), 4, rig.system), nullptr) << fail;
        EXPECT_EQ(rig.allocator.Outstanding(), before) << fail;
    }
    rig.allocator.FailAt(-1);
    PacketQueue* made = CreateDecoder(GetL32sDecoderRow(), uint8_t(3), 4, rig.system);
    ASSERT_NE(made, nullptr) << "five allocations: object, block rows, cores, two channel buffers";
    DestroyDecoder(made);
    EXPECT_EQ(rig.allocator.Outstanding(), before);
    DecoderRegistry* registry = GetDecoderRegistry(rig.system);
    RegisterDefaultDecoders(registry);
    EXPECT_EQ(FindDecoder(registry, PlugInId("TL31")), GetTl31DecoderRow());
    RegisterAudioDecoders(registry);
    EXPECT_EQ(FindDecoder(registry, PlugInId("L32P")), GetL32pDecoderRow());
    EXPECT_EQ(FindDecoder(registry, PlugInId("L32S")), GetL32sDecoderRow());
    EXPECT_EQ(FindDecoder(registry, PlugInId("MP30")), GetMp30DecoderRow());
    EXPECT_NE(GetL32pDecoderRow(), GetL32sDecoderRow());
    EXPECT_NE(GetTl31DecoderRow(), GetL32pDecoderRow());
}

TEST(Layer3PacketDecoderTest, RepackedReferenceGranulesDecodeToTheInputFromSampleZero)
{
    // Stream 0: the stereo file; stream 1: the mono burst file; three channels.
    const Tl31Sound s = Tl31FromFiles({{kLayer3Fixture_stereo44_nores, sizeof kLayer3Fixture_stereo44_nores},
                                       {kLayer3Fixture_bursts44_nores, sizeof kLayer3Fixture_bursts44_nores}});
    ASSERT_GT(s.groups, 18u);
    const uint32_t total = s.groups * 576 - 1105;
    Rig r(GetTl31DecoderRow(), 3);
    ASSERT_TRUE(r.Queue(s.data, 0, total, 0));
    uint32_t got = 0;
    const auto out = r.Read(total, &got);
    ASSERT_EQ(got, total);
    EXPECT_EQ(r.D().BytesLeft(), 0) << "every byte of the slot was read";
    // The start delay is dropped: output sample n is input sample n.
    const uint32_t to = total - 1152;
    for (uint32_t c = 0; c < 2; ++c)
    {
        double gain = 0;
        const double snr = SnrAgainst(out[c], kStereo44, c, 0, 1152, to, &gain);
        EXPECT_GT(snr, 35) << c;
        EXPECT_GT(gain, 0.94);
        EXPECT_LT(gain, 1.005);
        EXPECT_LT(SnrAgainst(out[c], kStereo44, c, 1, 1152, to), snr - 10) << "one sample off";
    }
    EXPECT_GT(SnrAgainst(out[2], kBursts44, 0, 0, 1152, to), 20);

    // The same sound split over two slots, the second continuing the first, is the same sound.
    Rig split(GetTl31DecoderRow(), 3);
    const uint32_t firstGroups = 9;
    uint32_t firstBytes = 0;
    for (uint32_t g = 0; g < firstGroups; ++g)
        firstBytes += uint32_t(s.seekTable[2 * g] << 8 | s.seekTable[2 * g + 1]);
    const Bytes head(s.data.begin(), s.data.begin() + firstBytes);
    ASSERT_TRUE(split.Queue(head, 0, firstGroups * 576 - 1105, 0));
    ASSERT_TRUE(split.Queue(s.data, 0, total - (firstGroups * 576 - 1105), 1, nullptr, firstBytes));
    const auto joined = split.Read(total, &got);
    ASSERT_EQ(got, total);
    for (uint32_t c = 0; c < 3; ++c)
        for (uint32_t i = 0; i < total; ++i)
            ASSERT_EQ(joined[c][i], out[c][i]) << c << " " << i;

    // Starting at sample 3000 skips (3000 + 1105) / 576 = 7 groups by the seek table and trims
    // the 73 samples left; after the filterbank has settled the sound is the input's.
    Rig skip(GetTl31DecoderRow(), 3);
    ASSERT_TRUE(skip.Queue(s.data, 3000, total, 0, &s.seekTable));
    const auto late = skip.Read(total - 3000, &got);
    ASSERT_EQ(got, total - 3000);
    EXPECT_GT(SnrAgainst(late[0], kStereo44, 0, 3000, 1152, got - 1152), 35);
    EXPECT_GT(SnrAgainst(late[1], kStereo44, 1, 3000, 1152, got - 1152), 35);
}

TEST(Layer3PacketDecoderTest, StartDelayFirstCallsAndSampleBlocks)
{
    // Ten silent groups; the second one carries a 10-sample block at o = 0.
    const std::vector<std::vector<int16_t>> block = {{1000, -2000, 3000, 4, 5, 6, 7, 8, 9, -32768},
                                                     {-1, -2, -3, -4, -5, -6, -7, -8, -9, 32767}};
    Bytes data;
    for (uint32_t g = 0; g < 10; ++g)
        Append(data, g == 1 ? Tl31Packet(SilentGranule(2), &block) : Tl31Packet(SilentGranule(2)));
    Rig r(GetTl31DecoderRow(), 2);
    ASSERT_TRUE(r.Queue(data, 0, 10 * 576 - 1105, 0));
    EXPECT_EQ(r.DecodeOnce(), 47u) << "two groups: 576 and then 529 samples of the start delay dropped";
    EXPECT_EQ(r.D().StartDrop(), 0);
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t i = 0; i < 10; ++i)
            EXPECT_EQ(r.buffer.Channel(c)[i], float(block[c][i]) / 32768.0f) << c << " " << i;
    EXPECT_EQ(r.buffer.Channel(0)[10], 0.0f);
    EXPECT_EQ(r.DecodeOnce(), 576u);
    EXPECT_EQ(r.D().DataOffset(), 3 * (1 + SilentGranule(2).size()) + 8 + 2 * 10 * 2);
    // A block that would pass the row's end is cut at it; a count past the packet is not read.
    Bytes bad;
    Append(bad, Tl31Packet(SilentGranule(1)));
    const std::vector<std::vector<int16_t>> four = {{1, 2, 3, 4}};
    Append(bad, Tl31Packet(SilentGranule(1), &four, 574));
    bad[bad.size() - 4 * 2 - 8 + 3] = 200; // k = 200: more samples than the packet holds
    Rig m(GetTl31DecoderRow(), 1);
    ASSERT_TRUE(m.Queue(bad, 0, 47, 0));
    EXPECT_EQ(m.DecodeOnce(), 47u);
    EXPECT_EQ(m.D().BytesLeft(), 0);
}

TEST(Layer3PacketDecoderTest, TheCommonByteSelectsTheRateAndTheScalefactorWay)
{
    struct Case
    {
        uint32_t version, rate;
        uint8_t rateIndex, lsf;
    };
    // Version index 3 is MPEG-1, 2 MPEG-2, 0 MPEG 2.5; the reserved 1 reads as MPEG-2, and the
    // reserved rate 3 as the last of its row.
    const Case cases[] = {{3, 0, 0, 0}, {3, 1, 1, 0}, {3, 2, 2, 0}, {2, 0, 3, 1}, {2, 1, 4, 1}, {2, 2, 5, 1},
                          {0, 0, 6, 1}, {0, 1, 7, 1}, {0, 2, 8, 1}, {1, 1, 4, 1}, {3, 3, 2, 0}, {0, 3, 8, 1}};
    for (const Case& k : cases)
    {
        BitWriter w;
        w.Put(k.version << 6 | k.rate << 4 | 1 << 2 | 3, 8);
        w.Put(0, 1);
        Record{}.Write(w, k.version != 3);
        Record{}.Write(w, k.version != 3);
        w.Align();
        const Bytes packet = L32Plain(w.bytes);
        Rig r(GetL32pDecoderRow(), 2);
        ASSERT_TRUE(r.Queue(packet, 0, 576, 0));
        EXPECT_EQ(r.DecodeOnce(), 576u);
        const Layer3Core& core = *r.D().Core(0);
        EXPECT_EQ(core.rateIndex, k.rateIndex) << k.version << " " << k.rate;
        EXPECT_EQ(core.lsf, k.lsf) << k.version << " " << k.rate;
        EXPECT_EQ(core.mpeg1Scalefactors, 1 - k.lsf);
        EXPECT_EQ(core.channelMode, 1);
        EXPECT_EQ(core.modeExtension, 3);
        EXPECT_EQ(core.unitLength, w.bytes.size());
    }
}

TEST(Layer3PacketDecoderTest, SkipToSampleByTheSeekTable)
{
    Bytes data;
    Bytes table;
    const Bytes packet = Tl31Packet(SilentGranule(1));
    for (uint32_t g = 0; g < 40; ++g)
    {
        Append(data, packet);
        PutBe16(table, uint32_t(packet.size()));
    }
    {
        // First sample 40 on a new sound: one group skipped, then 529 + 40 dropped.
        Rig r(GetTl31DecoderRow(), 1);
        ASSERT_TRUE(r.Queue(data, 40, 40 * 576 - 1105, 0, &table));
        EXPECT_EQ(r.DecodeOnce(), 576u - 529 - 40);
        EXPECT_EQ(r.D().DataOffset(), 2 * packet.size());
        EXPECT_EQ(r.D().StartDrop(), 0);
        EXPECT_EQ(r.D().Trim(), 0);
    }
    {
        // First sample 10000: (10000 + 1105) / 576 = 19 groups for 9839 samples, 161 trimmed.
        Rig r(GetTl31DecoderRow(), 1);
        ASSERT_TRUE(r.Queue(data, 10000, 40 * 576 - 1105, 0, &table));
        EXPECT_EQ(r.DecodeOnce(), 576u - 161);
        EXPECT_EQ(r.D().DataOffset(), 20 * packet.size());
        EXPECT_EQ(r.D().BytesLeft(), int32_t(20 * packet.size()));
    }
    {
        // A seek table shorter than the groups to skip stops at its end.
        const Bytes shortTable(table.begin(), table.begin() + 6);
        Rig r(GetTl31DecoderRow(), 1);
        ASSERT_TRUE(r.Queue(data, 10000, 40 * 576 - 1105, 0, &shortTable));
        EXPECT_EQ(r.DecodeOnce(), 576u - 161);
        EXPECT_EQ(r.D().DataOffset(), 4 * packet.size());
    }
    // L32S at 20000: 36 groups, three table entries of ten groups and six by size fields.
    const Bytes granule = SilentGranule(2);
    Bytes l32;
    Bytes l32Table;
    std::vector<uint32_t> groupStart;
    for (uint32_t g = 0; g < 50; ++g)
    {
        groupStart.push_back(uint32_t(l32.size()));
        Append(l32, L32Plain(granule));
        Append(l32, L32Packet(1, 0, SilentGranule(1), {}, 1));
    }
    groupStart.push_back(uint32_t(l32.size()));
    for (uint32_t e = 0; e < 5; ++e)
        PutBe16(l32Table, groupStart[10 * e + 10] - groupStart[10 * e]);
    {
        Rig r(GetL32sDecoderRow(), 3);
        ASSERT_TRUE(r.Queue(l32, 20000, 50 * 576, 0, &l32Table));
        EXPECT_EQ(r.DecodeOnce(), 576u - (20000 - (36 * 576 - 1105)));
        EXPECT_EQ(r.D().DataOffset(), groupStart[37]);
    }
    {
        // Without the table every group is walked by its size fields.
        Rig r(GetL32sDecoderRow(), 3);
        ASSERT_TRUE(r.Queue(l32, 20000, 50 * 576, 0));
        EXPECT_EQ(r.DecodeOnce(), 576u - (20000 - (36 * 576 - 1105)));
        EXPECT_EQ(r.D().DataOffset(), groupStart[37]);
    }
    {
        // A trim of one sample is used up by the first packet.
        Rig r(GetL32pDecoderRow(), 3);
        ASSERT_TRUE(r.Queue(l32, 1, 50 * 576, 0));
        EXPECT_EQ(r.DecodeOnce(), 575u);
        EXPECT_EQ(r.D().Trim(), 0);
        EXPECT_EQ(r.DecodeOnce(), 576u);
    }
    {
        // L32P counts from the first group without the start delay: 20000 / 576 = 34 groups.
        Rig r(GetL32pDecoderRow(), 3);
        ASSERT_TRUE(r.Queue(l32, 20000, 50 * 576, 0, &l32Table));
        EXPECT_EQ(r.DecodeOnce(), 576u - (20000 - 34 * 576));
        EXPECT_EQ(r.D().DataOffset(), groupStart[35]);
    }
}

TEST(Layer3PacketDecoderTest, Version2ModesAndBlocks)
{
    const Bytes g1 = SilentGranule(1);
    std::vector<int16_t> hundred(100);
    for (uint32_t i = 0; i < 100; ++i)
        hundred[i] = int16_t(300 * i - 15000);
    struct Case
    {
        const char* name;
        Bytes packet;
        uint32_t delivered;
        float first;  // sample 0
        float at99;   // sample 99
        float at100;  // sample 100
    };
    const Case cases[] = {
        {"mode 1, no granule, k = 100", L32Packet(1, 0, {}, hundred, 1), 100, -15000 / 32768.0f, 14700 / 32768.0f, 0},
        {"mode 2, granule, v = 100, block at 100", L32Packet(2, 100, g1, hundred, 1), 576, 0.0f, 0.0f,
         -15000 / 32768.0f},
        {"mode 0, granule, v = 100, block at 100", L32Packet(0, 100, g1, hundred, 1), 476, -15000 / 32768.0f,
         14700 / 32768.0f, 0.0f},
        {"mode 3, no granule", L32Packet(3, 0, {}, {}, 1), 576, 0, 0, 0},
        {"mode 2, no granule, k = 100", L32Packet(2, 0, {}, hundred, 1), 200, -15000 / 32768.0f, 14700 / 32768.0f, 0},
    };
    for (const Case& k : cases)
    {
        Bytes data = k.packet;
        Append(data, L32Plain(g1));
        Rig r(GetL32pDecoderRow(), 1);
        ASSERT_TRUE(r.Queue(data, 0, 100000, 0));
        EXPECT_EQ(r.DecodeOnce(), k.delivered) << k.name;
        EXPECT_EQ(r.buffer.Channel(0)[0], k.first) << k.name;
        EXPECT_EQ(r.buffer.Channel(0)[99], k.at99) << k.name;
        if (k.delivered > 100)
        {
            EXPECT_EQ(r.buffer.Channel(0)[100], k.at100) << k.name;
        }
        EXPECT_EQ(r.D().DataOffset(), k.packet.size()) << k.name;
    }
    // Mode 0 with v = 576 delivers nothing: the call goes on to the next group.
    Bytes skip = L32Packet(0, 576, g1, {}, 1);
    Append(skip, L32Plain(g1));
    Rig r(GetL32pDecoderRow(), 1);
    ASSERT_TRUE(r.Queue(skip, 0, 100000, 0));
    EXPECT_EQ(r.DecodeOnce(), 576u);
    EXPECT_EQ(r.D().DataOffset(), skip.size());
    // A stereo block is interleaved, left first.
    Bytes stereo = L32Packet(1, 0, {}, {100, -100, 200, -200}, 2);
    Rig s(GetL32pDecoderRow(), 2);
    ASSERT_TRUE(s.Queue(stereo, 0, 2, 0));
    EXPECT_EQ(s.DecodeOnce(), 2u);
    EXPECT_EQ(s.buffer.Channel(0)[1], 200 / 32768.0f);
    EXPECT_EQ(s.buffer.Channel(1)[0], -100 / 32768.0f);
    EXPECT_EQ(s.buffer.Channel(1)[1], -200 / 32768.0f);
}

TEST(Layer3PacketDecoderTest, SlotsResetsAndTheEndOfTheData)
{
    // An empty slot (end equal to first) delivers nothing; the next slot plays.
    const Bytes g1 = SilentGranule(1);
    Bytes data;
    for (uint32_t i = 0; i < 4; ++i)
        Append(data, L32Packet(1, 0, {}, {int16_t(1000 * (i + 1))}, 1));
    Rig r(GetL32pDecoderRow(), 1);
    ASSERT_TRUE(r.Queue(data, 5, 5, 0));
    ASSERT_TRUE(r.Queue(data, 0, 2, 1, nullptr, 8));
    uint32_t got = 0;
    r.Read(10, &got);
    EXPECT_EQ(got, 0u);
    const auto out = r.Read(10, &got);
    ASSERT_EQ(got, 2u);
    EXPECT_EQ(out[0][0], 2000 / 32768.0f);
    EXPECT_EQ(out[0][1], 3000 / 32768.0f);

    // Data that ends before the slot's samples do: the rest is silence, nothing is read past it.
    const Bytes packet = Tl31Packet(SilentGranule(1));
    Bytes three;
    for (uint32_t i = 0; i < 3; ++i)
        Append(three, packet);
    Rig cut(GetTl31DecoderRow(), 1);
    ASSERT_TRUE(cut.Queue(three, 0, 5000, 0));
    const auto rest = cut.Read(5000, &got);
    EXPECT_EQ(got, 5000u);
    for (float v : rest[0])
        ASSERT_EQ(v, 0.0f);
    // Version 2 size fields of 0 still advance past their header.
    Bytes zeros(64, 0);
    Rig z(GetL32sDecoderRow(), 1);
    ASSERT_TRUE(z.Queue(zeros, 0, 700, 0));
    z.Read(700, &got);
    EXPECT_EQ(got, 700u);
    EXPECT_EQ(z.D().DataOffset(), 4u);

    // A new sound after a loud one starts from clear history: silence decodes to exact zeros.
    const Tl31Sound loud = Tl31FromFiles({{kLayer3Fixture_bursts44_nores, sizeof kLayer3Fixture_bursts44_nores}});
    Bytes quiet;
    for (uint32_t i = 0; i < 4; ++i)
        Append(quiet, packet);
    Rig again(GetTl31DecoderRow(), 1);
    ASSERT_TRUE(again.Queue(loud.data, 0, 6 * 576 - 1105, 0));
    ASSERT_TRUE(again.Queue(quiet, 0, 4 * 576 - 1105, 0));
    {
        // Each new sound drops its start delay again: the first call gives 47 samples.
        Rig twice(GetTl31DecoderRow(), 1);
        ASSERT_TRUE(twice.Queue(quiet, 0, 47, 0));
        ASSERT_TRUE(twice.Queue(quiet, 0, 47, 0));
        EXPECT_EQ(twice.DecodeOnce(), 47u);
        EXPECT_EQ(twice.D().DataOffset(), 2 * packet.size());
        EXPECT_EQ(twice.DecodeOnce(), 47u);
        EXPECT_EQ(twice.D().DataOffset(), 2 * packet.size());
        EXPECT_EQ(twice.D().StartDrop(), 0);
    }
    const auto both = again.Read(10 * 576 - 2 * 1105, &got);
    ASSERT_EQ(got, 10u * 576 - 2 * 1105);
    float loudest = 0;
    for (uint32_t i = 0; i < 6 * 576 - 1105; ++i)
        loudest = std::max(loudest, std::fabs(both[0][i]));
    EXPECT_GT(loudest, 0.3f);
    for (uint32_t i = 6 * 576 - 1105; i < got; ++i)
        ASSERT_EQ(both[0][i], 0.0f) << i;
}
} // namespace
} // namespace ko::audio::core
