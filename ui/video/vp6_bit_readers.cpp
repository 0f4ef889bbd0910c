/*
 * Reads bits from a compressed frame in two ways. The boolean decoder compares a 32-bit window of
 * the data with a split of its range placed in the top byte, then shifts to restore the range and
 * take in new bytes. The header and Huffman readers address plain bits by position. Both supply
 * zeros past the end, so a short frame gives callers no error signal.
 */
#include "ui/video/vp6_bit_readers.h"

namespace Vp6
{
namespace
{
uint32_t TakeByte(BoolDecoder& decoder)
{
    if (decoder.next >= decoder.end)
        return 0;
    return *decoder.next++;
}

void Shift(BoolDecoder& decoder)
{
    decoder.range <<= 1;
    decoder.value <<= 1;
    if (--decoder.bitCount == 0)
    {
        // Eight shifts have emptied the low eight bits, so the new byte can be ORed in without
        // disturbing the rest.
        decoder.value |= TakeByte(decoder);
        decoder.bitCount = 8;
    }
}
} // namespace

void BoolDecoderInit(BoolDecoder& decoder, const uint8_t* data, const uint8_t* end)
{
    decoder.next = data;
    decoder.end = end > data ? end : data;
    decoder.range = 255;
    decoder.value = 0;
    for (int i = 0; i < 4; ++i)
        decoder.value = (decoder.value << 8) | TakeByte(decoder);
    decoder.bitCount = 8;
}

namespace
{
// The decision against split: 1 takes the upper part of the range, 0 the lower.
uint32_t Decide(BoolDecoder& decoder, uint32_t split)
{
    const uint32_t bigSplit = split << 24;
    if (decoder.value >= bigSplit)
    {
        decoder.range -= split;
        decoder.value -= bigSplit;
        return 1;
    }
    decoder.range = split;
    return 0;
}
} // namespace

uint32_t DecodeBool(BoolDecoder& decoder, uint32_t probability)
{
    // A higher probability makes 0 likelier. Range 255 with probability 128 splits at 1 + (254 *
    // 128 >> 8) = 128: a 0 leaves range 128 and no shift, a 1 leaves 127 and one shift.
    const uint32_t bit = Decide(decoder, 1 + (((decoder.range - 1) * probability) >> 8));
    while (decoder.range < 128)
        Shift(decoder);
    return bit;
}

// Always exactly one shift, so no multiplication and no normalising loop.
uint32_t DecodeBoolEven(BoolDecoder& decoder)
{
    const uint32_t bit = Decide(decoder, (decoder.range + 1) >> 1);
    Shift(decoder);
    return bit;
}

uint32_t DecodeBits(BoolDecoder& decoder, uint32_t count)
{
    uint32_t v = 0;
    for (uint32_t i = 0; i < count; ++i)
        v = (v << 1) | DecodeBoolEven(decoder);
    return v;
}

uint32_t DecodeProbability7(BoolDecoder& decoder)
{
    const uint32_t v = DecodeBits(decoder, 7);
    // Results are 1 or an even number from 2 to 254, so a probability of 0 cannot come out.
    return v ? 2 * v : 1;
}

uint32_t HeaderBitReader::Read(uint32_t count)
{
    uint32_t v = 0;
    for (uint32_t i = 0; i < count; ++i, ++bitPosition)
    {
        const size_t byte = bitPosition / 8;
        // Bit position 10 is in byte 1, shifted right by 5.
        const uint32_t bit = byte < size ? (data[byte] >> (7 - bitPosition % 8)) & 1 : 0;
        v = (v << 1) | bit;
    }
    return v;
}

void HuffmanBitReader::Start(const uint8_t* partition, size_t partitionSize)
{
    data = partition;
    size = partitionSize;
    bitPosition = 0;
}

// Leaves the position alone, so HuffmanDecodeSymbol can look at six bits and then skip just those
// its code used.
uint32_t HuffmanBitReader::Peek(uint32_t count) const
{
    uint32_t v = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint64_t at = bitPosition + i;
        const uint64_t byte = at / 8;
        const uint32_t bit = byte < size ? (data[byte] >> (7 - at % 8)) & 1 : 0;
        v = (v << 1) | bit;
    }
    return v;
}

uint32_t HuffmanBitReader::ReadBit()
{
    return Read(1);
}

uint32_t HuffmanBitReader::Read(uint32_t count)
{
    const uint32_t v = Peek(count);
    bitPosition += count;
    return v;
}
} // namespace Vp6
