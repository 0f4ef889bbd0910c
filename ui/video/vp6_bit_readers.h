#pragma once
// The bit-level readers of a compressed movie frame: the boolean decoder of each partition, the
// header bit reader of the first bytes and the Huffman reader of the coefficient partition. The
// frame is outside input: every byte taken past its end reads as zero.
#include <cstddef>
#include <cstdint>

namespace Vp6
{
struct BoolDecoder
{
    uint32_t range = 0;
    uint32_t value = 0;
    // Further one-bit shifts before the next byte is taken (1 to 8).
    int32_t bitCount = 0;
    const uint8_t* next = nullptr;
    const uint8_t* end = nullptr;
};

// Range 255, the first four bytes big-endian, bit count 8. [data, end) is the partition; an
// empty or inverted range is a partition of zero bytes.
void BoolDecoderInit(BoolDecoder& decoder, const uint8_t* data, const uint8_t* end);
uint32_t DecodeBool(BoolDecoder& decoder, uint32_t probability);
uint32_t DecodeBoolEven(BoolDecoder& decoder);
uint32_t DecodeBits(BoolDecoder& decoder, uint32_t count);
uint32_t DecodeProbability7(BoolDecoder& decoder);
// P(p): one bit of probability p, the short name the models read best with.
inline uint32_t P(BoolDecoder& decoder, uint32_t probability)
{
    return DecodeBool(decoder, probability);
}

// Most significant bit first over the frame's first bytes; reads of up to 16 bits.
struct HeaderBitReader
{
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t bitPosition = 0;

    uint32_t Read(uint32_t count);
};

// The coefficient partition as big-endian 32-bit words, most significant bit first.
struct HuffmanBitReader
{
    const uint8_t* data = nullptr;
    size_t size = 0;
    uint64_t bitPosition = 0;

    void Start(const uint8_t* partition, size_t partitionSize);
    uint32_t ReadBit();
    uint32_t Read(uint32_t count);
    uint32_t Peek(uint32_t count) const;
    void Skip(uint32_t count) { bitPosition += count; }
};
} // namespace Vp6
