/*
 * Turns queued Layer III frames into float samples, one frame per Decode call. Decode takes a
 * slot, lets the first frame of a new sound set the samples per call and empty the bit reservoir,
 * then passes the frame to DecodeFrame and steps on by its length. DecodeFrame reads the header
 * and side information, appends the main data to the reservoir's ring and rebuilds the granules,
 * partly from bytes that came with earlier frames, so frames have to arrive in stream order. A
 * frame that fails becomes silence of the same length, which keeps the output in time.
 */
#include "audio/codecs/layer3_frame_decoder.h"

#include <algorithm>
#include <cstring>

#include "audio/codecs/layer3_tables.h"
#include "audio/core/mixer.h"
#include "core/memory/allocator.h"

namespace ko::audio::core
{
namespace
{
// In kbit/s, row 0 for MPEG-1 and row 1 for the half-length kinds, so lsf picks the row. Index 0
// (free format) and index 15, which has no column, are turned away before the lookup.
const uint16_t kBitRates[2][15] = {
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
};
// The most bytes a frame takes: 160 kbit/s at 8 kHz, or 320 kbit/s at 32 kHz, padded.
constexpr uint32_t kUnknownFrameSpan = 2048;
} // namespace

int32_t ParseLayer3FrameHeader(uint32_t h, Layer3FrameHeader& out)
{
    // One test covers the 11 sync bits and the two layer bits, which must read 01 for Layer III.
    if ((h & 0xFFE60000u) != 0xFFE20000u)
        return -1;
    const uint32_t versionBits = (h >> 19) & 3;
    if (versionBits == 1)
        return -1; // reserved version
    const uint32_t bitRateIndex = (h >> 12) & 15, rateBits = (h >> 10) & 3;
    if (bitRateIndex == 0 || bitRateIndex == 15 || rateBits == 3)
        return -1;
    Layer3FrameHeader f;
    f.protection = uint8_t((h >> 16) & 1);
    f.channelMode = uint8_t((h >> 6) & 3);
    f.mpeg1Scalefactors = uint8_t((h >> 19) & 1);
    f.modeExtension = uint8_t((h >> 4) & 3);
    // Bit 20 clear means MPEG 2.5, which shares the short frame with MPEG-2. The rate table then
    // has three rows of three: MPEG-1 from 0, MPEG-2 from 3, MPEG 2.5 from 6.
    f.lsf = (h & (1u << 20)) != 0 ? uint8_t(1 - ((h >> 19) & 1)) : 1;
    f.rateIndex = uint8_t(rateBits + ((h & (1u << 20)) == 0 ? 6 : (f.lsf != 0 ? 3 : 0)));
    const uint32_t rate = kLayer3SampleRates[f.rateIndex];
    const uint32_t bitRate = kBitRates[f.lsf][bitRateIndex];
    // The division drops its fraction before the halving. 64 kbit/s at 22.05 kHz gives 417, halved
    // to 208, plus the padding bit.
    const uint32_t length = (uint32_t(uint16_t(bitRate * 144000u / rate)) >> f.lsf) + ((h >> 9) & 1);
    f.payloadLength = uint16_t(length - 4);
    out = f;
    return int32_t(kLayer3FrameSamples >> f.lsf);
}

Layer3FrameDecoder::Layer3FrameDecoder(const DecoderMemory& memory)
    : PacketQueue(memory.ring, memory.slots, memory.block, &Decode), m_system(memory.system)
{
    // The row and work arrays serve two channels at most, so other counts are clamped here.
    const uint32_t n = std::clamp<uint32_t>(memory.channels, 1, 2);
    SetChannelCount(uint8_t(n));
    m_state.channels = uint8_t(n);
    m_state.unitSamples = uint16_t(kLayer3FrameSamples);
    SetBuffered(true);
}

bool Layer3FrameDecoder::Init()
{
    // The order matters: m_system is tested before its allocator is used.
    if (m_system == nullptr || InternalBuffer() == nullptr || m_state.Build(m_state.channels, m_system->allocator) != 0)
        return false;
    m_state.unitSamples = uint16_t(kLayer3FrameSamples);
    return true;
}

uint32_t Layer3FrameDecoder::SizeQuery(uint32_t, uint32_t* alignment)
{
    if (alignment != nullptr)
        *alignment = uint32_t(alignof(Layer3FrameDecoder));
    return uint32_t(sizeof(Layer3FrameDecoder));
}

// 2048 exceeds the longest frame, 1441 bytes, so with an unknown length the size check in
// DecodeFrame passes any header that parses.
uint32_t Layer3FrameDecoder::Span() const { return m_bytesLeft < 0 ? kUnknownFrameSpan : uint32_t(m_bytesLeft); }

void Layer3FrameDecoder::StartStream(const uint8_t* frame, uint32_t span)
{
    if (span < 4)
        return;
    Layer3FrameHeader header;
    const uint32_t h = uint32_t(frame[0]) << 24 | uint32_t(frame[1]) << 16 | uint32_t(frame[2]) << 8 | frame[3];
    if (ParseLayer3FrameHeader(h, header) < 0)
        return;
    m_state.Reset();
    // Decode reads this right after the call to size its output, and it holds for the whole sound.
    m_state.unitSamples = uint16_t(header.lsf != 0 ? kLayer3GranuleSamples : kLayer3FrameSamples);
    m_reservoir.written = 0;
    m_reservoir.consumed = 0;
}

// Returns the number of granules written to rows, 2 for MPEG-1 and 1 otherwise, or -1. A failure
// in the second granule leaves the first one in rows; Decode overwrites it with silence.
int32_t Layer3FrameDecoder::DecodeFrame(const uint8_t* frame, uint32_t span, float* const* rows)
{
    if (span < 4)
        return -1;
    const uint32_t h = uint32_t(frame[0]) << 24 | uint32_t(frame[1]) << 16 | uint32_t(frame[2]) << 8 | frame[3];
    Layer3FrameHeader header;
    if (ParseLayer3FrameHeader(h, header) < 0)
        return -1;
    // Stored ahead of the size checks because Decode steps by this header even when the rest of
    // the frame fails.
    m_header = header;
    Layer3SharedState& s = m_state;
    s.unitLength = header.payloadLength;
    s.lsf = header.lsf;
    s.rateIndex = header.rateIndex;
    s.mpeg1Scalefactors = header.mpeg1Scalefactors;
    s.channelMode = header.channelMode;
    s.modeExtension = header.modeExtension;
    if (4u + header.payloadLength > span)
        return -1; // the frame runs past the slot's data

    const uint32_t crcBytes = header.protection == 0 ? 2 : 0;
    const uint32_t mono = header.channelMode == 3 ? 1 : 0;
    const uint32_t sideBytes = header.lsf == 0 ? (mono != 0 ? 17 : 32) : (mono != 0 ? 9 : 17);
    // Keeps the side reader inside the payload and the mainBytes subtraction below from wrapping.
    if (header.payloadLength < sideBytes + crcBytes)
        return -1;
    Layer3BitReader side;
    side.Start(frame + 4 + crcBytes, sideBytes);
    const uint32_t granules = header.lsf == 0 ? 2 : 1;
    uint32_t mainDataBegin = 0;
    if (header.lsf == 0)
    {
        mainDataBegin = side.Read(9);
        // Private bits, read only to move the reader on to the fields behind them.
        side.Read(s.channels == 1 ? 5 : 3);
        for (uint32_t ch = 0; ch < s.channels; ++ch)
            for (uint32_t i = 0; i < 4; ++i)
                s.scfsi[ch][i] = uint8_t(side.Read(1));
    }
    else
    {
        mainDataBegin = side.Read(8);
        side.Read(s.channels == 1 ? 1 : 2);
    }
    for (uint32_t gr = 0; gr < granules; ++gr)
        if (!ReadLayer3GranuleRecords(s, side, gr))
            return -1;

    // The frame's main data joins the reservoir.
    Layer3Reservoir& res = m_reservoir;
    const uint32_t mainBytes = header.payloadLength - sideBytes - crcBytes;
    const uint8_t* mainData = frame + 4 + crcBytes + sideBytes;
    const uint64_t before = res.written;
    for (uint32_t i = 0; i < mainBytes; ++i)
        res.ring[(before + i) % kLayer3ReservoirBytes] = mainData[i];
    // Counted before the start is checked, so a frame whose own data is gone still leaves its
    // bytes for the frames after it.
    res.written += mainBytes;
    // Main data that starts before what is still unread (after a start or a gap) is gone.
    if (mainDataBegin > before || before - mainDataBegin < res.consumed)
        return -1;
    // Cannot wrap after the check above. The length fits linear: at most 511 bytes back plus 1420
    // new ones (1437 less 17 of side information) make 1931 of 2048.
    const uint64_t start = before - mainDataBegin;
    const uint32_t length = uint32_t(res.written - start);
    for (uint32_t i = 0; i < length; ++i)
        res.linear[i] = res.ring[(start + i) % kLayer3ReservoirBytes];
    res.consumed = start;

    Layer3BitReader reader;
    reader.Start(res.linear, length);
    for (uint32_t gr = 0; gr < granules; ++gr)
    {
        for (uint32_t ch = 0; ch < s.channels; ++ch)
        {
            // Taken before the scalefactors, as the granule's coded bit length counts them
            // together with the Huffman data.
            const uint32_t part2Start = reader.position;
            if (s.mpeg1Scalefactors != 0)
                ReadLayer3ScalefactorsMpeg1(s, reader, ch, gr);
            else
                ReadLayer3ScalefactorsMpeg2(s, reader, ch, gr);
            if (!DecodeLayer3Huffman(s, reader, ch, gr, part2Start, m_work.spectra[ch], true))
                return -1;
            ApplyLayer3ScalefactorGains(s, ch, gr, m_work.spectra[ch]);
        }
        // With one channel both pointers name the same row. The second granule starts 576 samples
        // in.
        float* out[2] = {rows[0] + kLayer3GranuleSamples * gr, rows[s.channels > 1 ? 1 : 0] + kLayer3GranuleSamples * gr};
        ReconstructLayer3Granule(s, out, m_work, gr);
        // Rounded up to whole bytes, so a byte read in part counts as consumed.
        res.consumed = start + (reader.position + 7) / 8;
    }
    return int32_t(granules);
}

uint32_t Layer3FrameDecoder::Decode(PacketQueue* queue, SampleBuffer* output, uint32_t)
{
    auto* d = static_cast<Layer3FrameDecoder*>(queue);
    if (d->m_state.channelBuffer == nullptr || output->channelCount < d->m_state.channels)
        return 0;
    if (d->m_samplesLeft < 1)
    {
        const QueuedPacket& slot = *d->Slot(d->m_readIndex);
        // An endFrame of 0 marks an empty slot; the read index stays put until one is queued.
        if (slot.endFrame == 0)
            return 0;
        d->m_readIndex = uint8_t((d->m_readIndex + 1) % d->Capacity());
        if (slot.flagA == 0)
        {
            // Done here as well as through StartStream, which returns early when the first header
            // does not parse.
            d->m_state.pendingClears = d->m_state.channels;
            d->m_state.synthesisPhase[0] = d->m_state.synthesisPhase[1] = 1;
            d->m_newSound = 1;
        }
        d->m_data = static_cast<const uint8_t*>(slot.data);
        d->m_dataOffset = uint32_t(slot.word1);
        d->m_bytesLeft = int32_t(slot.word2) > 0 ? int32_t(slot.word2) : -1;
        d->m_samplesLeft = slot.endFrame > slot.startFrame ? int32_t(slot.endFrame - slot.startFrame) : 0;
        // A slot that stands for no samples is used up without output.
        if (d->m_samplesLeft < 1)
            return 0;
    }
    const uint8_t* frame = d->m_data != nullptr ? d->m_data + d->m_dataOffset : nullptr;
    const uint32_t span = frame != nullptr ? d->Span() : 0;
    if (d->m_newSound != 0)
    {
        // Has to run before unitSamples is read below, or the first frame would go out with the
        // previous sound's length.
        if (frame != nullptr)
            d->StartStream(frame, span);
        d->m_newSound = 0;
    }
    const uint32_t samples = d->m_state.unitSamples;
    float* rows[2] = {output->Channel(0), output->Channel(d->m_state.channels - 1)};
    const int32_t granules = frame != nullptr ? d->DecodeFrame(frame, span, rows) : -1;
    // A failure counts as nothing written, so the fill below silences the full frame. The
    // comparison there also keeps std::fill from getting an end before its start.
    const uint32_t written = granules < 0 ? 0 : uint32_t(granules) * kLayer3GranuleSamples;
    for (uint32_t c = 0; c < d->m_state.channels; ++c)
        if (written < samples)
            std::fill(output->Channel(c) + written, output->Channel(c) + samples, 0.0f);
    // The next frame follows the last header that parsed, and never lies past the data.
    const uint32_t advance = std::min<uint32_t>(4u + d->m_header.payloadLength, span);
    // As advance is capped by span, a known byte count stops at 0. Later calls then see a span of
    // 0 and give silence until the slot's samples run out.
    d->m_dataOffset += advance;
    if (d->m_bytesLeft >= 0)
        d->m_bytesLeft -= int32_t(advance);
    // May drop below zero when the slot's count is no multiple of the frame length; the next call
    // takes that as used up.
    d->m_samplesLeft -= int32_t(samples);
    return samples;
}
} // namespace ko::audio::core
