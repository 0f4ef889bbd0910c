/*
 * Encodes compressed frames for tests on the boolean-coded path. A caller fills one BoolEncoder
 * with the header fields, model flags and modes and another with block tokens, finishes both and
 * hands the bytes to AssembleFrame, which puts the frame header in front. Every bit must be
 * written in the order and with the probability the reader uses, because the probability decides
 * where the range is split; one difference garbles the rest of that partition. PutBlockTokens
 * takes its probabilities from a Vp6DecodeContext, which must therefore hold the models in force
 * for that block.
 */
#pragma once
// Test-side writers of compressed movie frames: a boolean encoder that mirrors the decoder's
// arithmetic, and the header and model writers, so tests and fuzz seeds build whole frames.
#include "ui/video/vp6_decode_context.h"

#include <cstdint>
#include <vector>

namespace Vp6::Testing
{
class BoolEncoder
{
public:
    // The probability, out of 256, is that of a 0 bit, which keeps the lower part of the range.
    // With range 255 and probability 128 the split is 1 + 127 = 128.
    void Put(uint32_t bit, uint32_t probability)
    {
        Encode(bit, 1 + (((m_range - 1) * probability) >> 8), false);
    }
    // Halves the range, rounding up, so exactly one shift follows. From range 255 a 0 bit gives
    // 128, doubled to 256, so the range lies between 128 and 256 from one call to the next.
    void PutEven(uint32_t bit) { Encode(bit, (m_range + 1) >> 1, true); }
    void PutBits(uint32_t value, uint32_t count)
    {
        for (uint32_t i = count; i-- > 0;)
            PutEven((value >> i) & 1);
    }
    std::vector<uint8_t> Finish() const
    {
        // The padding pushes out the bits still held in m_low: 32 zeros make at least 31 shifts,
        // and at most 24 are pending. Working on a copy leaves this encoder ready for more bits.
        BoolEncoder copy = *this;
        for (int i = 0; i < 32; ++i)
            copy.Put(0, 128);
        return copy.m_bytes;
    }

private:
    void Encode(uint32_t bit, uint32_t split, bool even)
    {
        if (bit)
        {
            m_low += split;
            m_range -= split;
        }
        else
            m_range = split;
        int shift = 0;
        if (even)
            shift = 1;
        else
            while ((m_range << shift) < 128)
                ++shift;
        m_range <<= shift;
        m_count += shift;
        if (m_count >= 0)
        {
            // The part of the shift that completes a byte. The count was negative before this
            // call, so offset is at least 1 and the shift by offset - 1 below is valid.
            const int offset = shift - m_count;
            // Tests the bit that would leave the 32-bit word, a carry into bytes already written.
            // It runs back through 0xFF bytes: 12 FF FF becomes 13 00 00.
            if ((m_low << (offset - 1)) & 0x80000000u)
            {
                int x = int(m_bytes.size()) - 1;
                while (x >= 0 && m_bytes[size_t(x)] == 0xFF)
                    m_bytes[size_t(x--)] = 0;
                if (x >= 0)
                    ++m_bytes[size_t(x)];
            }
            m_bytes.push_back(uint8_t(m_low >> (24 - offset)));
            m_low <<= offset;
            shift = m_count;
            m_low &= 0xFFFFFF;
            m_count -= 8;
        }
        m_low <<= shift;
    }

    uint32_t m_low = 0;
    uint32_t m_range = 255;
    int m_count = -24;
    std::vector<uint8_t> m_bytes;
};

// The fixed fields of a frame's mode partition, up to and including the Huffman flag.
inline void WriteKeyFrameFields(BoolEncoder& e, uint32_t rows, uint32_t columns, bool huffman)
{
    // Each size takes 8 bits, so a value above 255 would lose its high bits.
    e.PutBits(rows, 8);
    e.PutBits(columns, 8);
    e.PutBits(rows, 8);
    e.PutBits(columns, 8);
    e.PutBits(0, 2);
    e.Put(huffman, 128);
}

inline void WriteInterFrameFields(BoolEncoder& e, bool goldenRefresh, bool huffman)
{
    e.Put(goldenRefresh, 128);
    e.Put(huffman, 128);
}

// Coefficient models with no update at all.
inline void WriteUnchangedCoefficientModels(BoolEncoder& e)
{
    for (int pt = 0; pt < 2; ++pt)
        for (int node = 0; node < 11; ++node)
            e.Put(0, DcUpdateProbs[pt][node]);
    // A single 0 flag sits between the DC and run flags; nothing coded with ReorderUpdateProbs
    // follows it.
    e.Put(0, 128);
    for (int set = 0; set < 2; ++set)
        for (int node = 0; node < 14; ++node)
            e.Put(0, RunUpdateProbs[set][node]);
    for (int ct = 0; ct < 3; ++ct)
        for (int pt = 0; pt < 2; ++pt)
            for (int group = 0; group < 6; ++group)
                for (int node = 0; node < 11; ++node)
                    e.Put(0, AcUpdateProbs[ct][pt][group][node]);
}

inline void WriteUnchangedModeModels(BoolEncoder& e)
{
    for (int ctx = 0; ctx < 3; ++ctx)
    {
        e.Put(0, 174);
        e.Put(0, 254);
    }
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 17; ++k)
            e.Put(0, VectorUpdateProbs[c][k]);
}

// Header bytes and partitions put together: key frames carry version and profile in byte 1.
inline std::vector<uint8_t> AssembleFrame(bool key, uint32_t q, bool interlaced,
                                          const std::vector<uint8_t>& modes,
                                          const std::vector<uint8_t>& coefficients)
{
    std::vector<uint8_t> frame;
    frame.push_back(uint8_t((key ? 0 : 0x80) | ((q & 63) << 1)));
    if (key)
        frame.push_back(uint8_t((6 << 3) | interlaced));
    // Counted from the start of the frame, including these two offset bytes: a key frame with 10
    // mode bytes gives 14, stored high byte first. Header and modes together must stay below 65536
    // bytes to fit.
    const size_t offset = frame.size() + 2 + modes.size();
    frame.push_back(uint8_t(offset >> 8));
    frame.push_back(uint8_t(offset));
    frame.insert(frame.end(), modes.begin(), modes.end());
    frame.insert(frame.end(), coefficients.begin(), coefficients.end());
    return frame;
}

// Mirrors the decoder's magnitude tree for tokens of size 2 or more.
inline void PutLargeMagnitude(BoolEncoder& e, const uint8_t* d, const uint8_t* t, uint32_t m)
{
    if (m <= 4)
    {
        e.Put(0, d[3]);
        e.Put(m != 2, d[4]);
        if (m != 2)
            e.Put(m - 3, t[5]);
        return;
    }
    e.Put(1, d[3]);
    static const uint32_t bias[6] = {5, 7, 11, 19, 35, 67};
    static const uint32_t bits[6] = {1, 2, 3, 4, 5, 11};
    // Finds the last category whose lower bound does not exceed m. For m = 20 that is category 3
    // (bound 19, 4 bits), with extra value 1, sent as 0001 from the highest bit down.
    int category = 5;
    while (category > 0 && m < bias[category])
        --category;
    switch (category)
    {
    case 0:
    case 1:
        e.Put(0, t[6]);
        e.Put(category, t[7]);
        break;
    case 2:
    case 3:
        e.Put(1, t[6]);
        e.Put(0, t[8]);
        e.Put(category - 2, t[9]);
        break;
    default:
        e.Put(1, t[6]);
        e.Put(1, t[8]);
        e.Put(category - 4, t[10]);
        break;
    }
    const uint32_t extra = m - bias[category];
    for (int bit = int(bits[category]) - 1; bit >= 0; --bit)
        e.Put((extra >> bit) & 1, kCategoryProbs[category][bit]);
}

// One block's tokens on the boolean path, from values by coefficient index; ctx is the count of
// non-zero DC neighbours. Mirrors the decoder's tree (runs only ever precede a coefficient).
inline void PutBlockTokens(BoolEncoder& e, const Vp6DecodeContext& m, uint32_t pt, uint32_t ctx,
                           const int16_t (&values)[64])
{
    const uint8_t* d = m.DcContextProbs[pt][ctx];
    const uint8_t* t = m.DcProbs[pt];
    uint32_t ct = 0;
    if (values[0] == 0)
        e.Put(0, d[0]);
    else
    {
        e.Put(1, d[0]);
        const uint32_t mag = uint32_t(values[0] < 0 ? -values[0] : values[0]);
        e.Put(mag > 1, d[2]);
        ct = mag > 1 ? 2 : 1;
        if (mag > 1)
            PutLargeMagnitude(e, d, t, mag);
        e.PutEven(values[0] < 0);
    }
    int last = 0;
    for (int i = 1; i < 64; ++i)
        if (values[i])
            last = i;
    uint32_t i = 1;
    while (i <= 63)
    {
        const uint8_t* a = m.AcProbs[pt][ct][CoefficientGroup[i]];
        // The end is marked by two 0 bits. When index 63 is non-zero the loop runs out instead and
        // no end mark is written.
        if (int(i) > last)
        {
            e.Put(0, a[0]);
            e.Put(0, a[1]);
            return;
        }
        if (values[i] == 0)
        {
            uint32_t z = 0;
            // Needs no bound: i is not past last, so a non-zero value ends the run.
            while (values[i + z] == 0)
                ++z;
            e.Put(0, a[0]);
            e.Put(1, a[1]);
            const uint8_t* r = m.RunProbs[i < 6 ? 0 : 1];
            if (z <= 4)
            {
                e.Put(0, r[0]);
                e.Put(z >= 3, r[1]);
                e.Put(z >= 3 ? z - 3 : z - 1, z >= 3 ? r[3] : r[2]);
            }
            else if (z <= 8)
            {
                e.Put(1, r[0]);
                e.Put(0, r[4]);
                e.Put(z >= 7, r[5]);
                e.Put(z >= 7 ? z - 7 : z - 5, z >= 7 ? r[7] : r[6]);
            }
            else
            {
                e.Put(1, r[0]);
                e.Put(1, r[4]);
                // Long runs send z - 9 lowest bit first. The longest run, indices 1 to 62, gives
                // 53 and fits in six bits.
                for (int k = 0; k < 6; ++k)
                    e.Put(((z - 9) >> k) & 1, r[8 + k]);
            }
            ct = 0;
            i += z;
            continue;
        }
        // After a run the next value is known to be non-zero, so this flag is left out. At index 1
        // a ct of 0 comes from a zero DC instead, and the flag is still needed.
        if (i < 2 || ct != 0)
            e.Put(1, a[0]);
        const uint32_t mag = uint32_t(values[i] < 0 ? -values[i] : values[i]);
        e.Put(mag > 1, a[2]);
        if (mag > 1)
            PutLargeMagnitude(e, a, a, mag);
        ct = mag > 1 ? 2 : 1;
        e.PutEven(values[i] < 0);
        ++i;
    }
}
} // namespace Vp6::Testing
