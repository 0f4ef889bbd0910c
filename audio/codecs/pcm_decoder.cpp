/*
 * Turns queued packets of plain samples into one float row per output channel. Decode opens the
 * next packet once the current one has run out, pins its data for the length of the call, converts
 * the frames and pads the rest with silence. The cursor and the count of remaining frames carry
 * the position from one call to the next. All formats go through the single-sample conversion
 * except P6B0, which has a vector path that must give the same values.
 */
#include "audio/codecs/pcm_decoder.h"

#include <emmintrin.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace ko::audio::core
{
namespace
{
// Indexed by the enum's value, so the order must follow PcmFormat exactly.
constexpr PcmFormatInfo kFormats[] = {
    {PlugInId("F3B0"), 4}, {PlugInId("F3L0"), 4}, {PlugInId("P6B0"), 2},
    {PlugInId("P6L0"), 2}, {PlugInId("P2B0"), 3}, {PlugInId("P2L0"), 3},
    {PlugInId("P8S0"), 1}, {PlugInId("P8U0"), 1}, {PlugInId("PFN0"), 4},
};
// Slightly more than 1 / 32768: the lowest sample comes out as -1.000030517578125, while P6B0
// reaches exactly -1.
constexpr float kP6L0Scale = float(1.0 / 32768.0 + 1.0 / 1073741824.0);
} // namespace

const PcmFormatInfo& GetPcmFormatInfo(PcmFormat format) { return kFormats[uint32_t(format)]; }

float ConvertPcmSample(PcmFormat format, const uint8_t* b)
{
    switch (format)
    {
    case PcmFormat::F3B0: return std::bit_cast<float>(uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]);
    case PcmFormat::F3L0:
    case PcmFormat::PFN0: return std::bit_cast<float>(uint32_t(b[3]) << 24 | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | b[0]);
    // The cast to int16_t brings in the sign: bytes 80 00 become -32768 and then -1.
    case PcmFormat::P6B0: return float(int16_t(uint16_t(b[0] << 8 | b[1]))) * (1.0f / 32768.0f);
    case PcmFormat::P6L0: return float(int16_t(uint16_t(b[1] << 8 | b[0]))) * kP6L0Scale;
    case PcmFormat::P2B0:
        // The three bytes fill the top of the word, so their sign bit lands in bit 31 and the
        // scale is 2^-31.
        return float(int32_t(uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8)) * (1.0f / 2147483648.0f);
    case PcmFormat::P2L0:
        return float(int32_t(uint32_t(b[2]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[0]) << 8)) * (1.0f / 2147483648.0f);
    case PcmFormat::P8S0: return float(int8_t(b[0])) * 0.0078125f;
    case PcmFormat::P8U0: return float(int32_t(b[0]) - 128) * 0.0078125f;
    }
    return 0.0f;
}

void ConvertP6B0(const uint8_t* source, uint32_t stride, uint32_t count, float* out, bool vector)
{
    uint32_t i = 0;
    // The aligned stores below need a 16-byte boundary; other rows are left to the scalar loop.
    if (vector && (reinterpret_cast<uintptr_t>(out) & 15) == 0)
    {
        const __m128 scale = _mm_set1_ps(1.0f / 32768.0f);
        for (; i + 8 <= count; i += 8)
        {
            // Samples of one channel lie a stride apart, so they are gathered before loading.
            alignas(16) uint16_t raw[8];
            for (uint32_t k = 0; k < 8; ++k)
                std::memcpy(&raw[k], source + (i + k) * stride, 2);
            __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(raw));
            // Byte swap, then sign-extend each half by an arithmetic shift.
            v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
            // Unpacking a value with itself puts it in both halves of a 32-bit lane, and the shift
            // keeps the upper one with its sign: 0x80008000 becomes -32768.
            const __m128i lo = _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16);
            const __m128i hi = _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16);
            _mm_store_ps(out + i, _mm_mul_ps(_mm_cvtepi32_ps(lo), scale));
            _mm_store_ps(out + i + 4, _mm_mul_ps(_mm_cvtepi32_ps(hi), scale));
        }
    }
    for (; i < count; ++i)
        out[i] = ConvertPcmSample(PcmFormat::P6B0, source + i * stride);
}

PcmDecoder::PcmDecoder(PcmFormat format, const DecoderMemory& memory)
    : PacketQueue(memory.ring, memory.slots, nullptr, &Decode), m_format(format),
      m_width(GetPcmFormatInfo(format).width)
{
    // At least one channel keeps the frame size above 0 for the division in Decode. Clamping
    // before the cast stops 256 from turning into 0.
    SetChannelCount(uint8_t(std::clamp<uint32_t>(memory.channels, 1, 64)));
}

uint32_t PcmDecoder::Decode(PacketQueue* queue, SampleBuffer* output, uint32_t n)
{
    auto* d = static_cast<PcmDecoder*>(queue);
    const uint32_t channels = d->GetChannelCount();
    const uint32_t frameBytes = channels * d->m_width;
    // The count goes below 0 when a call asked for more than was left, which also means that the
    // packet is finished.
    if (d->m_remaining <= 0)
    {
        const QueuedPacket* slot = d->Slot(d->m_ownReadIndex);
        // Nothing to read: nothing changes.
        if (slot == nullptr || slot->endFrame == 0)
            return 0;
        d->m_ownReadIndex = uint8_t((d->m_ownReadIndex + 1) % d->Capacity());
        d->m_data = static_cast<const uint8_t*>(slot->data);
        d->m_reference = slot->reference;
        d->m_cursor = uint32_t(slot->word1);
        uint32_t end = slot->endFrame;
        // The packet never reads past its bytes.
        if (slot->word2 != 0)
            end = std::min<uint32_t>(end, uint32_t(slot->word2 / frameBytes));
        // The end is now the smaller of the two limits: with 2-byte frames and 10 bytes, an end of
        // 8 becomes 5.
        d->m_remaining = int32_t(end);
        if ((d->m_format == PcmFormat::P6B0 || d->m_format == PcmFormat::P6L0) && slot->startFrame != 0)
        {
            // The end counts from the first frame of the data, so skipped frames come off the
            // count as well as moving the cursor.
            d->m_remaining = int32_t(end) - int32_t(slot->startFrame);
            d->m_cursor += slot->startFrame * frameBytes;
        }
    }
    // The position is kept as an offset, so after a swap reading goes on at the same place in the
    // new data.
    const DataPin pin(d->m_reference);
    const uint8_t* data = pin.Base(d->m_data);
    // The packet stays open with its position unchanged, so the next call tries again.
    if (data == nullptr)
        return 0;
    const uint32_t readable = d->m_remaining > 0 ? std::min<uint32_t>(n, uint32_t(d->m_remaining)) : 0;
    const uint8_t* source = data + d->m_cursor;
    for (uint32_t c = 0; c < channels && c < output->channelCount; ++c)
    {
        float* row = output->Channel(c);
        const uint8_t* first = source + c * d->m_width;
        if (d->m_format == PcmFormat::P6B0)
            ConvertP6B0(first, frameBytes, readable, row, GlobalCpuFeatures.sse != 0);
        else
            for (uint32_t i = 0; i < readable; ++i)
                row[i] = ConvertPcmSample(d->m_format, first + i * frameBytes);
        // One call never crosses into the next packet; the rest of the row is silence and still
        // counts in the returned n.
        std::fill(row + readable, row + n, 0.0f);
    }
    // The cursor moves by whole frames, including channels the output has no row for.
    d->m_cursor += frameBytes * readable;
    d->m_remaining -= int32_t(n);
    return n;
}
} // namespace ko::audio::core
