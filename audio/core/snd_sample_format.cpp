/*
 * Decodes the bit-packed header of a sample and finds where its blocks end, in both block layouts.
 * ParseSndSampleHeader pulls the fields through SndBitReader in stream order, since the early ones
 * decide which optional words follow. The boundary functions look at the bytes from a block's
 * start and answer with a code and a size. They keep no state, so a caller told to wait can ask
 * again with more bytes.
 */
#include "audio/core/snd_sample_format.h"

#include "audio/core/big_endian.h"
#include "audio/core/plugin.h"

namespace ko::audio::core
{
namespace
{

constexpr uint32_t kCodecTags[10] = {0, 0, PlugInId("P6B0"), PlugInId("TXm0"), PlugInId("Xas1"),
                                     PlugInId("TL31"), PlugInId("L32P"), PlugInId("L32S"), 0, PlugInId("Tsp0")};

SndBlockCode Version1(const uint8_t* bytes, uint32_t count, uint32_t* size, bool tolerant)
{
    *size = 0;
    if (count < 5)
        return kSndWaitForMore;
    const uint8_t kind = bytes[0];
    if (kind != 'D' && kind != 'E' && kind != 'H' && kind != 'U')
    {
        // Claiming all the bytes at hand: six bytes starting with 'X' give size 6 here and 0 in
        // the strict variant.
        if (tolerant)
            *size = count;
        return kSndLast;
    }
    const uint32_t blockSize = LoadTaggedSize24(bytes);
    // A block smaller than its own header would never move the walk on.
    const uint32_t smallest = kind == 'D' ? 8u : 4u;
    if (blockSize < smallest)
        return kSndLast;
    *size = blockSize;
    // The size is already set, so the caller learns how much to gather: a 'D' block of 10 bytes
    // with 8 present gives 10.
    if (count < blockSize)
        return kSndWaitForMore;
    return kind == 'E' ? kSndLast : kSndBlock;
}
} // namespace

bool SndBitReader::Read(uint32_t bits, uint32_t* out)
{
    *out = 0;
    if (bits == 0)
        return true;
    // The sum is made in 64 bits so that it cannot wrap. A refused read leaves the position where
    // it was.
    if (bits > 32 || uint64_t(m_bit) + bits > uint64_t(m_size) * 8)
        return false;
    uint64_t value = 0;
    for (uint32_t i = 0; i < bits; ++i, ++m_bit)
        value = value << 1 | ((m_data[m_bit >> 3] >> (7 - (m_bit & 7))) & 1);
    *out = uint32_t(value);
    return true;
}

uint32_t SndCodecTag(uint32_t codec) { return codec < 10 ? kCodecTags[codec] : 0; }

bool ParseSndSampleHeader(const uint8_t* data, uint32_t size, SndSampleHeader* out)
{
    *out = SndSampleHeader{};
    if (data == nullptr || size == 0)
        return false;
    uint32_t skip = 0;
    if (data[0] == 'H')
        skip = 4;
    if (size < skip)
        return false;
    SndBitReader bits(data + skip, size - skip);
    uint32_t version, codec, channels, rate, storage, loop, count;
    // The fixed fields add up to 64 bits and each optional word is 32, so the header ends on a
    // whole byte.
    if (!bits.Read(4, &version) || !bits.Read(4, &codec) || !bits.Read(6, &channels) || !bits.Read(18, &rate) ||
        !bits.Read(2, &storage) || !bits.Read(1, &loop) || !bits.Read(29, &count))
        return false;
    // Filled locally and copied at the end: a header cut short leaves *out at its defaults.
    SndSampleHeader h;
    h.version = uint8_t(version);
    h.codec = uint8_t(codec);
    h.channels = uint8_t(channels + 1);
    h.sampleRate = float(rate);
    h.storageType = uint8_t(storage);
    h.sampleCount = count;
    h.loopStart = -1;
    uint32_t v = 0;
    if (loop != 0)
    {
        if (!bits.Read(32, &v))
            return false;
        h.loopStart = int32_t(v);
    }
    if (storage == 2)
    {
        if (!bits.Read(32, &v))
            return false;
        h.ramSampleCount = v;
    }
    // With storage type 2 the offset is present only if the loop starts at or past the RAM
    // samples: 8000 against 4096 has one, 100 does not.
    if (loop != 0 && (storage == 1 || (storage == 2 && uint32_t(h.loopStart) >= h.ramSampleCount)))
    {
        if (!bits.Read(32, &v))
            return false;
        h.loopByteOffset = v;
    }
    h.bytes = bits.Position() / 8;
    // h.bytes leaves out the four wrapper bytes, so skip is added again.
    h.firstBlock = data + skip + h.bytes;
    *out = h;
    return true;
}

SndBlockCode SndVersion0Boundary(const uint8_t* bytes, uint32_t count, uint32_t* size)
{
    *size = 0;
    if (count < 8)
        return kSndWaitForMore;
    // The top bit marks the last block, the rest is the size: 0x80000008 is a last block of 8
    // bytes.
    const uint32_t word = LoadBigEndian32(bytes);
    const uint32_t blockSize = word & 0x7FFFFFFFu;
    // A block smaller than its header would loop for ever: the data ends here.
    if (blockSize < 8)
        return kSndLast;
    *size = blockSize;
    if (count < blockSize)
        return kSndWaitForMore;
    return (word & 0x80000000u) != 0 ? kSndLast : kSndBlock;
}

SndBlockCode SndVersion1Boundary(const uint8_t* bytes, uint32_t count, uint32_t* size)
{
    return Version1(bytes, count, size, false);
}

SndBlockCode SndVersion1BoundaryTolerant(const uint8_t* bytes, uint32_t count, uint32_t* size)
{
    return Version1(bytes, count, size, true);
}
} // namespace ko::audio::core
