/*
 * Turns queued slots of Layer-III packets into float rows, one channel per row, with at most one
 * granule of 576 samples per call. Decode loads a slot when the previous one is used up, lets
 * SkipToSample move the byte cursor near the start sample, then walks packet groups, one packet
 * per stream, until a group delivers samples. DecodePacket parses a packet and cuts its rows, and
 * DecodeGranule does the Layer-III work. They share the cursor (m_dataOffset, m_bytesLeft) and two
 * counts of samples still to discard (m_startDrop, m_trim). Init must succeed first, or Decode
 * returns 0.
 */
#include "audio/codecs/layer3_packet_decoder.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "audio/core/mixer.h"
#include "core/memory/allocator.h"

namespace ko::audio::core
{
namespace
{
// A version 1 packet whose first byte has this value may carry a block of 16-bit samples after its
// granule.
constexpr uint32_t kBlockFlag = 0xEE;
// The most bytes one packet can take: a version 2 packet's size field, or a version 1 granule
// with the largest sample block.
constexpr uint32_t kUnknownSpan = 8192;
// Packet groups one call walks at most while they deliver nothing and the data has no known end.
constexpr uint32_t kMaxSilentGroups = 4096;
// Maps 16-bit samples to -1.0 up to just below 1.0: 16384 becomes 0.5.
constexpr float kPcmWordScale = 1.0f / 32768.0f;
// What the first two groups of a TL31 sound deliver after the start delay.
constexpr int32_t kFirstCallSamples = 2 * int32_t(kLayer3GranuleSamples) - kLayer3StartDelay;

uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
// The cast to int16_t restores the sign: bytes FF FE give -2.
int16_t Be16(const uint8_t* p) { return int16_t(uint16_t(p[0] << 8 | p[1])); }
IAllocator* AllocatorOf(System* system) { return system != nullptr ? system->allocator : nullptr; }
} // namespace

// Streams carry two channels each, rounded up: 5 channels make 3 streams. m_streams is computed
// from m_channels, so m_channels must stay declared before it in the class.
Layer3PacketDecoder::Layer3PacketDecoder(const DecoderMemory& memory, Layer3PacketVariant variant)
    : PacketQueue(memory.ring, memory.slots, memory.block, &Decode), m_system(memory.system),
      m_variant(uint8_t(variant)), m_channels(uint8_t(std::clamp<uint32_t>(memory.channels, 1, 64))),
      m_streams(uint8_t((m_channels + 1) / 2))
{
    SetChannelCount(m_channels);
    // One pending reset per stream; DecodePacket uses one up for each granule it decodes until
    // none are left.
    m_resetCount = m_streams;
}

Layer3PacketDecoder::~Layer3PacketDecoder()
{
    IAllocator* allocator = AllocatorOf(m_system);
    if (m_cores != nullptr)
    {
        // Only the cores that were constructed are destroyed, so this also works after Init has
        // failed part way.
        for (uint32_t s = 0; s < m_coresBuilt; ++s)
            m_cores[s].~Layer3Core();
        // m_cores is set only after Init has found an allocator, so the pointer is not tested
        // again.
        allocator->Free(m_cores, 0);
    }
}

bool Layer3PacketDecoder::Init()
{
    IAllocator* allocator = AllocatorOf(m_system);
    if (allocator == nullptr)
        return false;
    if (InternalBuffer() == nullptr || InternalBuffer()->samples == nullptr)
        return false;
    SetBuffered(true);
    m_cores = static_cast<Layer3Core*>(
        allocator->Allocate(uint32_t(m_streams * sizeof(Layer3Core)), kLayer3CoresAllocationName, 0, 16, 0));
    if (m_cores == nullptr)
        return false;
    // A failed Build does not end the loop: each core is still constructed, and the failure shows
    // only in the result.
    bool ok = true;
    for (uint32_t s = 0; s < m_streams; ++s)
    {
        Layer3Core* core = new (&m_cores[s]) Layer3Core;
        // Counted before Build runs, so that the destructor also covers a core whose Build failed.
        ++m_coresBuilt;
        core->owner = m_system;
        // The last stream takes what remains: 5 channels are split 2, 2, 1.
        const uint32_t channels = std::min<uint32_t>(m_channels - 2 * s, 2);
        // Build stands left of the && so that it runs even after an earlier failure.
        ok = core->Build(channels, allocator) == 0 && ok;
    }
    return ok;
}

uint32_t Layer3PacketDecoder::SizeQuery(uint32_t, uint32_t* alignment)
{
    if (alignment != nullptr)
        *alignment = uint32_t(alignof(Layer3PacketDecoder));
    // The cores are not part of this size; Init allocates them separately.
    return uint32_t(sizeof(Layer3PacketDecoder));
}

uint32_t Layer3PacketDecoder::Span() const { return m_bytesLeft < 0 ? kUnknownSpan : uint32_t(m_bytesLeft); }

// Decodes one granule into the rows. The reading order is fixed by the bit stream: common byte,
// granule bit, side records, then scalefactors and Huffman data channel by channel. The rows are
// built only once the spectra of all the core's channels are ready.
void Layer3PacketDecoder::DecodeGranule(Layer3Core& core, Layer3BitReader& reader, float* const* rows)
{
    // Two bits each, from the top: version, sample rate, channel mode, mode extension. 0xD4 gives
    // 3, 1, 1, 0.
    const uint32_t common = reader.Read(8);
    const uint32_t version = common >> 6;
    core.lsf = version == 3 ? 0 : 1;
    // The reserved version index is read the MPEG-2 way throughout.
    core.mpeg1Scalefactors = version == 3 ? 1 : 0;
    // Three rates per version: 0 to 2 for version 3, 3 to 5 for versions 2 and 1, 6 to 8 for
    // version 0. The reserved rate 3 is read as 2, which keeps the index within its group.
    core.rateIndex = uint8_t(std::min<uint32_t>((common >> 4) & 3, 2) + (version == 3 ? 0 : (version == 0 ? 6 : 3)));
    core.channelMode = uint8_t((common >> 2) & 3);
    core.modeExtension = uint8_t(common & 3);
    const uint32_t gr = reader.Read(1);
    // Only the second granule of an MPEG-1 frame can reuse scalefactors of the first, so only
    // there are these four flags per channel present.
    if (core.lsf == 0 && gr == 1)
        for (uint32_t ch = 0; ch < core.channels; ++ch)
            for (uint32_t i = 0; i < 4; ++i)
                core.scfsi[ch][i] = uint8_t(reader.Read(1));
    ReadLayer3GranuleRecords(core, reader, gr); // a failure leaves the records as far as read
    for (uint32_t ch = 0; ch < core.channels; ++ch)
    {
        // Taken before the scalefactors because a Layer-III channel's length field counts
        // scalefactor and Huffman bits together.
        const uint32_t part2Start = reader.position;
        if (core.mpeg1Scalefactors != 0)
            ReadLayer3ScalefactorsMpeg1(core, reader, ch, gr);
        else
            ReadLayer3ScalefactorsMpeg2(core, reader, ch, gr);
        DecodeLayer3Huffman(core, reader, ch, gr, part2Start, m_work.spectra[ch], false);
        ApplyLayer3ScalefactorGains(core, ch, gr, m_work.spectra[ch]);
    }
    ReconstructLayer3Granule(core, rows, m_work, gr);
    reader.AlignToByte();
    // DecodePacket needs this for version 1 packets, which have no size field: the end of the
    // granule is known only after decoding it.
    core.unitLength = uint16_t(std::min<uint32_t>(reader.position / 8, 0xFFFF));
}

// Reports what was dropped and trimmed but leaves m_startDrop and m_trim alone. Decode updates
// them after the whole group, so that each stream of a group is cut by the same amounts.
Layer3PacketDecoder::PacketResult Layer3PacketDecoder::DecodePacket(const uint8_t* packet, uint32_t span,
                                                                     float* const* rows, Layer3Core& core)
{
    PacketResult r;
    const uint32_t channels = core.channels;
    constexpr int32_t kRow = int32_t(kLayer3GranuleSamples);
    const bool version1 = m_variant == uint8_t(Layer3PacketVariant::Tl31);
    uint32_t mode = 0, value = 0, frames = 0;
    const uint8_t* granule = nullptr;
    uint32_t granuleBytes = 0;
    uint32_t blockFlag = 0;
    if (version1)
    {
        if (span < 1)
            return r;
        blockFlag = packet[0];
        r.consumed = 1;
        granule = packet + 1;
        granuleBytes = span - 1;
    }
    else
    {
        if (span < 2)
        {
            // Too short for a header: using up the remainder lets Decode see the end of the data.
            r.consumed = span;
            return r;
        }
        // The top bit marks an extended header of 6 bytes, the low 12 bits give the packet size
        // with its header: 0x8123 is an extended packet of 291 bytes.
        const uint32_t header = uint32_t(packet[0]) << 8 | packet[1];
        const bool extended = (header & 0x8000) != 0;
        const uint32_t headerBytes = extended ? 6 : 2;
        // A size below its own header would stand still: it covers the header at least.
        r.consumed = std::min(std::max(header & 0xFFF, headerBytes), span);
        if (extended)
        {
            if (span < 6)
            {
                r.consumed = span;
                return r;
            }
            // Fields from the top: 2 bits mode, 10 bits value, 10 bits frames, 10 bits granule
            // size. 0x40A01864 gives mode 1, value 10, 6 frames, 100 bytes.
            const uint32_t word = Be32(packet + 2);
            mode = word >> 30;
            value = std::min<uint32_t>((word >> 20) & 0x3FF, kLayer3GranuleSamples);
            frames = (word >> 10) & 0x3FF;
            granuleBytes = word & 0x3FF;
        }
        else
            granuleBytes = r.consumed - 2;
        granuleBytes = std::min(granuleBytes, span - headerBytes);
        // Only an extended packet can be without a granule; its rows then start as silence.
        granule = granuleBytes > 0 || !extended ? packet + headerBytes : nullptr;
    }

    core.owner = m_system;
    const bool hasGranule = granule != nullptr;
    if (hasGranule)
    {
        if (m_resetCount > 0)
        {
            core.Reset();
            --m_resetCount;
        }
        Layer3BitReader reader;
        reader.Start(granule, granuleBytes);
        DecodeGranule(core, reader, rows);
    }
    else
        for (uint32_t c = 0; c < channels; ++c)
            std::fill(rows[c], rows[c] + kRow, 0.0f);

    int32_t shift = 0, zeroCount = 0;
    if (version1)
    {
        r.delivered = kRow;
        // With the full delay of 1105, the first granule is dropped whole (576) and the second
        // loses 529 and delivers 47.
        if (m_startDrop > 0)
        {
            r.dropped = std::min(m_startDrop, kRow);
            shift = r.dropped;
            r.delivered = kRow - shift;
        }
    }
    else
    {
        // Mode 0 cuts the first value samples of the row: value 100 leaves 476 of a granule.
        // Without a granule the length comes from frames, except in mode 3, which delivers a full
        // row.
        if (hasGranule)
            r.delivered = mode == 0 ? kRow - int32_t(value) : kRow;
        else
            r.delivered = mode == 3 ? kRow : (mode == 2 ? 2 * int32_t(frames) : int32_t(frames));
        shift = mode == 0 ? int32_t(value) : 0;
        zeroCount = mode == 2 ? int32_t(value) : 0;
    }
    // Trimming comes on top of the cuts above. With 576 samples on hand, a trim of 100 delivers
    // 476; a trim of 600 delivers none and leaves 24 for the next group.
    if (m_trim > 0)
    {
        if (m_trim < r.delivered)
        {
            r.trimmed = m_trim;
            r.delivered -= m_trim;
            shift += m_trim;
        }
        else
        {
            r.trimmed = r.delivered;
            r.delivered = 0;
        }
    }

    // Uncompressed samples, kept inside the rows and the packet.
    if (version1)
    {
        r.consumed = std::min<uint32_t>(r.consumed + core.unitLength, span);
        if (blockFlag == kBlockFlag && span - r.consumed >= 8)
        {
            const uint8_t* block = packet + r.consumed;
            // The origin counts from the first sample kept after the start delay. Adding the
            // dropped samples cancels the later shift: with 529 dropped, origin 10 is written at
            // 539 and moves back to 10.
            const uint64_t count = Be32(block), origin = uint64_t(Be32(block + 4)) + uint64_t(r.dropped);
            const uint64_t blockBytes = 8 + 2 * count * channels;
            const uint64_t available = (span - r.consumed - 8) / (2 * channels);
            const uint64_t readable = std::min(count, available);
            for (uint32_t c = 0; c < channels; ++c)
            {
                const uint8_t* samples = block + 8 + 2 * count * c;
                for (uint64_t i = 0; i < readable && origin + i < kLayer3GranuleSamples; ++i)
                    rows[c][origin + i] = float(Be16(samples + 2 * i)) * kPcmWordScale;
            }
            r.consumed = uint32_t(std::min<uint64_t>(r.consumed + blockBytes, span));
        }
    }
    else if (frames > 0)
    {
        // Frames are nonzero only with an extended header, hence the 6. These samples are
        // interleaved by channel, and r.consumed already covers them through the size field.
        const uint32_t headerBytes = 6 + granuleBytes;
        const uint32_t readable = span > headerBytes ? (span - headerBytes) / (2 * channels) : 0;
        const uint8_t* samples = packet + headerBytes;
        for (uint32_t i = 0; i < frames && i < readable && value + i < kLayer3GranuleSamples; ++i)
            for (uint32_t c = 0; c < channels; ++c)
                rows[c][value + i] = float(Be16(samples + 2 * (i * channels + c))) * kPcmWordScale;
    }

    // Keeps shift plus delivered within one row for the move below. A shift can exceed a row, so
    // it is capped too, or the upper bound would fall below 0.
    r.delivered = std::clamp(r.delivered, 0, kRow - std::min(shift, kRow));
    if (r.delivered > 0 && shift > 0)
        for (uint32_t c = 0; c < channels; ++c)
            std::memmove(rows[c], rows[c] + shift, size_t(r.delivered) * sizeof(float));
    // Leading silence of mode 2, less what the trim already removed: value 200 with 50 trimmed
    // clears 150 samples. It must follow the move, which would otherwise shift the cleared part.
    if (zeroCount - shift > 0)
        for (uint32_t c = 0; c < channels; ++c)
            std::fill(rows[c], rows[c] + std::min(zeroCount - shift, kRow), 0.0f);
    return r;
}

// Passes over whole groups without decoding them. On entry m_trim holds the start sample; on
// return it holds what is left to discard from the decoded output.
void Layer3PacketDecoder::SkipToSample(const QueuedPacket& slot)
{
    const int32_t target = m_trim;
    const bool fromStart = m_firstCall != 0 && m_variant != uint8_t(Layer3PacketVariant::L32p);
    // Targets below 47 lie in the second group's output. The first group is skipped, so its 576
    // samples come off the delay and 529 remain to be dropped.
    if (fromStart && target < kFirstCallSamples)
        m_startDrop -= int32_t(kLayer3GranuleSamples);
    else
        m_startDrop = 0;
    int32_t groups = 0, covered = 0;
    if (fromStart)
    {
        // Sample 1000 of a new sound: (1000 + 1105) / 576 skips 3 groups, which cover 3 * 576 -
        // 1105 = 623 samples, and leaves a trim of 377.
        groups = (target + kLayer3StartDelay) / int32_t(kLayer3GranuleSamples);
        covered = groups > 1 ? groups * int32_t(kLayer3GranuleSamples) - kLayer3StartDelay : 0;
    }
    else
    {
        groups = target / int32_t(kLayer3GranuleSamples);
        covered = groups * int32_t(kLayer3GranuleSamples);
    }
    m_trim = target - covered;
    // TL31 tables have one entry per group, the others one per ten groups. For 25 groups that is 2
    // entries, and the loop below walks the last 5.
    const int32_t entries = m_variant == uint8_t(Layer3PacketVariant::Tl31) ? groups : (groups - 1) / 10;

    // Whole groups by the seek table, as far as the table reaches.
    int64_t bytes = 0;
    const auto* table = reinterpret_cast<const uint8_t*>(slot.word3);
    const uint32_t tableBytes = slot.word6;
    int32_t summed = 0;
    for (; table != nullptr && summed < entries && uint32_t(2 * summed + 2) <= tableBytes; ++summed)
        bytes += Be16(table + 2 * summed);
    const uint32_t span = Span();
    bytes = std::clamp<int64_t>(bytes, 0, span);
    // The rest of the groups, and those the table does not reach, by the version 2 size fields.
    if (m_variant != uint8_t(Layer3PacketVariant::Tl31) && m_data != nullptr)
        for (int32_t g = 0; g < groups - 10 * summed; ++g)
            for (uint32_t s = 0; s < m_streams; ++s)
            {
                if (uint64_t(bytes) + 2 > span)
                    break;
                const uint8_t* p = m_data + m_dataOffset + bytes;
                const uint32_t header = uint32_t(p[0]) << 8 | p[1];
                // The same minimum as in DecodePacket, so that skipping and decoding agree on
                // where the next packet starts.
                const uint32_t size = std::max<uint32_t>(header & 0xFFF, (header & 0x8000) != 0 ? 6 : 2);
                bytes = std::min<int64_t>(bytes + size, span);
            }
    m_dataOffset += uint32_t(bytes);
    if (m_bytesLeft >= 0)
        m_bytesLeft -= int32_t(bytes);
}

// Returns the number of samples written per channel, or 0 when no slot can be played. The
// requested count is ignored.
uint32_t Layer3PacketDecoder::Decode(PacketQueue* queue, SampleBuffer* output, uint32_t)
{
    auto* d = static_cast<Layer3PacketDecoder*>(queue);
    if (d->m_cores == nullptr || d->m_coresBuilt < d->m_streams)
        return 0;
    if (d->m_samplesLeft < 1)
    {
        const QueuedPacket& slot = *d->Slot(d->m_readIndex);
        // A slot with end 0 counts as empty; the read index stays on it, so the next call looks
        // there again.
        if (slot.endFrame == 0)
            return 0;
        d->m_readIndex = uint8_t((d->m_readIndex + 1) % d->Capacity());
        // A new sound resets the cores and restores the start delay; a continued one keeps the
        // decoder state.
        if (slot.flagA == 0)
        {
            d->m_resetCount = d->m_streams;
            d->m_firstCall = 1;
            d->m_startDrop = kLayer3StartDelay;
            d->m_trim = 0;
            d->m_bytesLeft = 0;
        }
        d->m_data = static_cast<const uint8_t*>(slot.data);
        d->m_dataOffset = uint32_t(slot.word1);
        // -1 stands for unknown length and must stay distinct from 0, which means the data is used
        // up.
        d->m_bytesLeft = int32_t(slot.word2) > 0 ? int32_t(slot.word2) : -1;
        d->m_trim = int32_t(slot.startFrame);
        d->m_samplesLeft = slot.endFrame > slot.startFrame ? int32_t(slot.endFrame - slot.startFrame) : 0;
        if (d->m_trim > 0)
            d->SkipToSample(slot);
        if (d->m_samplesLeft < 1)
            return 0;
    }

    if (output->channelCount < d->m_channels)
        return 0;
    const uint32_t channels = d->m_channels;
    int32_t delivered = 0;
    bool exhausted = d->m_data == nullptr;
    // Several groups may be needed before one delivers: the first call of a TL31 sound played from
    // sample 0 walks two and returns 47.
    for (uint32_t group = 0; !exhausted; ++group)
    {
        PacketResult last;
        for (uint32_t s = 0; s < d->m_streams; ++s)
        {
            Layer3Core& core = d->m_cores[s];
            // A last stream with a single channel gets the same row twice, as there is no further
            // channel to point to.
            float* rows[2] = {output->Channel(2 * s), output->Channel(std::min(2 * s + 1, channels - 1))};
            last = d->DecodePacket(d->m_data + d->m_dataOffset, d->Span(), rows, core);
            d->m_dataOffset += last.consumed;
            // DecodePacket never consumes more than Span(), so a known length stops at 0 and
            // cannot turn into the unknown marker.
            if (d->m_bytesLeft >= 0)
                d->m_bytesLeft -= int32_t(last.consumed);
        }
        d->m_firstCall = 0;
        if (d->m_startDrop > 0)
            d->m_startDrop -= last.dropped;
        if (d->m_trim > 0)
            d->m_trim -= last.trimmed;
        // The last stream's result stands for the whole group.
        if (last.delivered > 0)
        {
            delivered = last.delivered;
            break;
        }
        exhausted = d->m_bytesLeft == 0 || (d->m_bytesLeft < 0 && group + 1 >= kMaxSilentGroups);
    }
    if (delivered == 0)
    {
        // The data ended before the slot's samples did: the rest of the slot is silence.
        delivered = std::min<int32_t>(d->m_samplesLeft, int32_t(kLayer3GranuleSamples));
        for (uint32_t c = 0; c < channels; ++c)
            std::fill(output->Channel(c), output->Channel(c) + delivered, 0.0f);
    }
    // The slot's end can fall inside a granule: with 100 samples left, a full row returns 100 and
    // the remainder is not kept.
    const int32_t result = std::min(delivered, d->m_samplesLeft);
    d->m_samplesLeft -= result;
    return uint32_t(result);
}
} // namespace ko::audio::core
