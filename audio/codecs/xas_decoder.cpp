/*
 * Expands 76-byte ADPCM blocks into 128 floats, by a scalar or an SSE routine, and serves them to
 * a packet queue one block group at a time. Decode opens the packet at the read index once
 * m_remaining is used up, turning its start frame into a byte cursor and a number of samples to
 * skip. Later calls carry on from that cursor, and m_end decides whether a group is decoded or
 * comes out as silence. Both block routines share ReadHeader and add their terms in the same
 * order, which keeps their results bit for bit equal.
 */
#include "audio/codecs/xas_decoder.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace ko::audio::core
{
namespace
{
// Weights of the previous sample (kC1) and the one before it (kC2), all in 64ths: 1.796875 is
// 115/64 and -0.8125 is -52/64.
constexpr float kC1[4] = {0.0f, 0.9375f, 1.796875f, 1.53125f};
constexpr float kC2[4] = {0.0f, 0.0f, -0.8125f, -0.859375f};
// nibble × 2^(12 − s) × 2^−15 for s = 0 .. 12.
constexpr float kScales[13] = {0.125f,         0.0625f,        0.03125f,        0.015625f,      0.0078125f,
                               0.00390625f,    0.001953125f,   0.0009765625f,   0.00048828125f, 0.000244140625f,
                               0.0001220703125f, 0.00006103515625f, 0.000030517578125f};
constexpr float kSampleScale = 1.0f / 32768.0f;

// Little-endian and signed: bytes F0 FF give -16.
int16_t Word(const uint8_t* b) { return int16_t(uint16_t(b[0] | b[1] << 8)); }

struct SubBlockHeader
{
    float first;
    float second;
    uint32_t predictor;
    uint32_t shift;
};

SubBlockHeader ReadHeader(const uint8_t* block, uint32_t k)
{
    const int16_t w0 = Word(block + 4 * k);
    const int16_t w1 = Word(block + 4 * k + 2);
    SubBlockHeader h;
    // The top 12 bits are the sample and the low 4 bits carry other fields, so they are masked off
    // before scaling: 0x7FFF counts as 0x7FF0, which is 32752.
    h.first = float(int16_t(w0 & int16_t(0xFFF0))) * kSampleScale;
    h.second = float(int16_t(w1 & int16_t(0xFFF0))) * kSampleScale;
    // Four predictors and thirteen shifts exist; other values are bad data kept in range.
    h.predictor = uint32_t(w0) & 3;
    h.shift = std::min<uint32_t>(uint32_t(w1) & 0xF, 12);
    return h;
}

int32_t Nibble(const uint8_t* block, uint32_t k, uint32_t j)
{
    // Sub-blocks are interleaved by byte. Sample 5 of sub-block 2 is in row 1, at byte 16 + 4 + 2
    // = 22, and being odd it takes the low nibble.
    const uint8_t byte = block[16 + 4 * ((j - 2) / 2) + k];
    const uint32_t n = (j % 2 == 0) ? byte >> 4 : byte & 0xF;
    // Sign-extends four bits: 9 becomes 1 - 8 = -7, and 7 becomes 15 - 8 = 7.
    return int32_t(n ^ 8) - 8;
}
} // namespace

void XasDecodeBlockScalar(const uint8_t* block, float* out)
{
    for (uint32_t k = 0; k < 4; ++k)
    {
        const SubBlockHeader h = ReadHeader(block, k);
        float* o = out + 32 * k;
        o[0] = h.first;
        o[1] = h.second;
        const float c1 = kC1[h.predictor], c2 = kC2[h.predictor], scale = kScales[h.shift];
        for (uint32_t j = 2; j < 32; ++j)
        {
            const float t = float(Nibble(block, k, j)) * scale;
            // The prediction feeds on decoded output, so the samples have to be made in order. The
            // sum runs left to right as in the vector routine; regrouping it could change the
            // rounding.
            o[j] = t + c1 * o[j - 1] + c2 * o[j - 2];
        }
    }
}

void XasDecodeBlockVector(const uint8_t* block, float* out)
{
    // Lane k belongs to sub-block k. _mm_load_ps needs the 16-byte alignment.
    alignas(16) float c1[4], c2[4], scale[4], p1[4], p2[4];
    for (uint32_t k = 0; k < 4; ++k)
    {
        const SubBlockHeader h = ReadHeader(block, k);
        c1[k] = kC1[h.predictor];
        c2[k] = kC2[h.predictor];
        scale[k] = kScales[h.shift];
        p2[k] = h.first;
        p1[k] = h.second;
        out[32 * k] = h.first;
        out[32 * k + 1] = h.second;
    }
    __m128 vc1 = _mm_load_ps(c1), vc2 = _mm_load_ps(c2), vs = _mm_load_ps(scale);
    __m128 prev = _mm_load_ps(p1), prev2 = _mm_load_ps(p2);
    // One row of four bytes gives two samples of each sub-block.
    for (uint32_t r = 0; r < 15; ++r)
    {
        const uint8_t* row = block + 16 + 4 * r;
        for (uint32_t half = 0; half < 2; ++half)
        {
            alignas(16) float t[4];
            for (uint32_t k = 0; k < 4; ++k)
            {
                const uint32_t n = half == 0 ? row[k] >> 4 : row[k] & 0xF;
                t[k] = float(int32_t(n ^ 8) - 8);
            }
            const __m128 v = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_load_ps(t), vs), _mm_mul_ps(vc1, prev)),
                                        _mm_mul_ps(vc2, prev2));
            alignas(16) float s[4];
            _mm_store_ps(s, v);
            // The last row, r = 14, gives samples 30 and 31.
            const uint32_t j = 2 + 2 * r + half;
            for (uint32_t k = 0; k < 4; ++k)
                out[32 * k + j] = s[k];
            // The older sample has to be saved before prev is overwritten.
            prev2 = prev;
            prev = v;
        }
    }
}

void XasDecodeBlock(const uint8_t* block, float* out)
{
    if (GlobalCpuFeatures.sse != 0)
        XasDecodeBlockVector(block, out);
    else
        XasDecodeBlockScalar(block, out);
}

XasDecoder::XasDecoder(const DecoderMemory& memory) : PacketQueue(memory.ring, memory.slots, memory.block, &Decode)
{
    SetChannelCount(uint8_t(std::clamp<uint32_t>(memory.channels, 1, 64)));
    SetBuffered(true);
}

// The requested count is ignored: a call writes a whole block to each row, so rows need room for
// 128 samples.
uint32_t XasDecoder::Decode(PacketQueue* queue, SampleBuffer* output, uint32_t)
{
    auto* d = static_cast<XasDecoder*>(queue);
    const uint32_t channels = d->GetChannelCount();
    uint32_t skip = 0;
    if (d->m_remaining <= 0)
    {
        // An end frame of 0 marks a slot with nothing to play.
        const QueuedPacket* slot = d->Slot(d->ReadIndex());
        if (slot == nullptr || slot->endFrame == 0)
            return 0;
        const uint32_t f = slot->startFrame;
        const uint32_t whole = f / kXasBlockSamples;
        // Start frame 300 is two whole groups and 44 samples. In stereo the cursor then moves 2 *
        // 2 * 76 = 304 bytes past word1.
        skip = f - whole * kXasBlockSamples;
        d->m_cursor = uint32_t(slot->word1) + channels * whole * kXasBlockBytes;
        // With a byte count the packet never reads past its bytes; past them it is silence.
        d->m_end = slot->word2 != 0 ? uint64_t(slot->word1) + slot->word2 : UINT64_MAX;
        // An end at or before the first sample leaves nothing; a count past what an int holds is cut.
        const uint32_t span = slot->endFrame > f ? slot->endFrame - f : 0;
        d->m_remaining = int32_t(std::min<uint32_t>(span, uint32_t(INT32_MAX)));
        d->m_data = static_cast<const uint8_t*>(slot->data);
        d->m_reference = slot->reference;
    }
    // The pin lasts until this call returns, so the address is looked up afresh each time. When
    // there is none, the cursor has not moved and the next call tries the same group again.
    const DataPin pin(d->m_reference);
    const uint8_t* data = pin.Base(d->m_data);
    if (data == nullptr)
        return 0;
    for (uint32_t c = 0; c < channels && c < output->channelCount; ++c)
    {
        float* row = output->Channel(c);
        // The whole group has to fit, not just this channel's block, so the channels fall silent
        // together. The 64-bit sum can't wrap.
        if (uint64_t(d->m_cursor) + uint64_t(channels) * kXasBlockBytes <= d->m_end)
            XasDecodeBlock(data + d->m_cursor + c * kXasBlockBytes, row);
        else
            std::fill(row, row + kXasBlockSamples, 0.0f);
        // The ranges overlap, hence memmove. Only the call that opens a packet has a skip.
        if (skip > 0)
            std::memmove(row, row + skip, (kXasBlockSamples - skip) * sizeof(float));
    }
    d->m_cursor += channels * kXasBlockBytes;
    const uint32_t produced = skip > 0 ? kXasBlockSamples - skip : kXasBlockSamples;
    // This may go below zero on the last group: 300 samples run 300, 172, 44, -84, and the next
    // call opens a packet again.
    d->m_remaining -= int32_t(produced);
    return produced;
}
} // namespace ko::audio::core
