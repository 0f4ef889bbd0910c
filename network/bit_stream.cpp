/*
 * Packs values of up to 64 bits one after another into a caller's buffer and reads them back,
 * filling each 64-bit word from its lowest bit. The Serialise methods work in both directions:
 * IsWriting decides whether the value is stored or filled in, so writer and reader must make the
 * same calls with the same bounds. A transfer that does not fit sets error, moves no position and
 * leaves the value alone. Later calls still run, and here only the Init methods clear error.
 */
#include "network/bit_stream.h"

#include <cmath>
#include <cstring>

namespace
{
// Shared by all streams. Only the pointer is kept, so the map must stay alive while installed;
// null means entity references travel without mapping.
const NetworkIdentityMap* g_networkIdentityMap = nullptr;

// Only whole bytes inside the buffer are touched: a buffer whose size is not a multiple of eight
// still ends in a partial word, and the part past its end belongs to someone else.
int32_t BytesInWord(int32_t capacityBits, int32_t index)
{
    // A buffer of 12 bytes gives 8 for word 0, 4 for word 1 and 0 for word 2.
    const int32_t bytes = capacityBits / 8 - index * 8;
    return bytes >= 8 ? 8 : (bytes > 0 ? bytes : 0);
}
} // namespace

void InstallNetworkIdentityMap(const NetworkIdentityMap* map)
{
    g_networkIdentityMap = map;
}

const NetworkIdentityMap* InstalledNetworkIdentityMap()
{
    return g_networkIdentityMap;
}

uint64_t BitStream::LoadWord(int32_t index) const
{
    // Bytes past the end of the buffer read as zero. Copying also means the buffer need not be
    // aligned to eight bytes.
    uint64_t value = 0;
    std::memcpy(&value, reinterpret_cast<const unsigned char*>(words) + index * 8,
                static_cast<size_t>(BytesInWord(capacity, index)));
    return value;
}

void BitStream::StoreWord(int32_t index, uint64_t value)
{
    std::memcpy(reinterpret_cast<unsigned char*>(words) + index * 8, &value,
                static_cast<size_t>(BytesInWord(capacity, index)));
}

void BitStream::InitForWrite(void* buffer, int32_t bytes)
{
    // The upper bound keeps bytes * 8 within 32 bits. A refused buffer gets capacity 0, so later
    // transfers fail on their size check and do not touch the pointer.
    if (buffer == nullptr || bytes < 0 || bytes > INT32_MAX / 8)
        bytes = 0;
    words = static_cast<uint64_t*>(buffer);
    writePosition = 0;
    readPosition = 0;
    capacity = bytes * 8;
    mode = kModeWrite;
    savedPosition = 0;
    error = 0;
}

void BitStream::InitForRead(const void* buffer, int32_t bytes)
{
    if (buffer == nullptr || bytes < 0 || bytes > INT32_MAX / 8)
        bytes = 0;
    // Reading never stores through the pointer.
    words = static_cast<uint64_t*>(const_cast<void*>(buffer));
    capacity = bytes * 8;
    // The whole buffer counts as written, because ReadBits takes writePosition as the end of the
    // data.
    writePosition = capacity;
    readPosition = 0;
    mode = 0;
    savedPosition = 0;
    error = 0;
}

bool BitStream::WriteBits(uint64_t value, int32_t count)
{
    // Comparing with the room left, rather than adding count to the position, cannot overflow.
    if (count < 0 || count > 64 || writePosition < 0 || count > capacity - writePosition)
    {
        error = 1;
        return false;
    }
    if (count == 0)
        return true;
    // Stray high bits would spill into the space of the next value. A count of 64 is left out
    // because a shift by 64 is undefined.
    if (count < 64)
        value &= (uint64_t{1} << count) - 1;

    const int32_t index = writePosition / 64;
    const int32_t offset = writePosition % 64;
    // Keep the bits already written below the position; everything above it is new data.
    const uint64_t kept = offset == 0 ? 0 : (LoadWord(index) & ((uint64_t{1} << offset) - 1));
    StoreWord(index, kept | (value << offset));
    // With offset 60 and count 10, four bits go into the top of this word and value >> 4 puts the
    // other six into the next. The offset is above 0 here, so the shift stays below 64.
    if (offset + count > 64)
        StoreWord(index + 1, value >> (64 - offset)); // the rest of that word is cleared
    writePosition += count;
    return true;
}

bool BitStream::ReadBits(uint64_t& value, int32_t count)
{
    if (count < 0 || count > 64 || readPosition < 0 || count > writePosition - readPosition)
    {
        error = 1;
        return false;
    }
    if (count == 0)
    {
        value = 0;
        return true;
    }
    const int32_t index = readPosition / 64;
    const int32_t offset = readPosition % 64;
    uint64_t result = LoadWord(index) >> offset;
    // Undoes the split made by WriteBits: the next word supplies the bits above the first 64 -
    // offset.
    if (offset + count > 64)
        result |= LoadWord(index + 1) << (64 - offset);
    if (count < 64)
        result &= (uint64_t{1} << count) - 1;
    value = result;
    readPosition += count;
    return true;
}

// A step is twice the precision, so a value is off by at most the precision. From 0 to 10 with
// precision 0.5, scaled is 10.5, which makes 11 steps and 4 bits. Equal bounds still take 1 bit,
// unlike in the integer version.
int32_t BitStream::BitCountForRange(float minimum, float maximum, float precision)
{
    // Counted in double precision over the single-precision bounds, as the values are.
    const double scaled = double(maximum - minimum) / (2.0 * double(precision)) + 0.5;
    // Keep the float-to-integer step defined: NaN sends nothing, an absurdly fine range takes
    // the widest transfer, an inverted one the narrowest.
    if (std::isnan(scaled))
        return 0;
    if (scaled >= 9.2e18)
        return 64;
    if (scaled <= -9.2e18)
        return 1;
    const int64_t steps = static_cast<int64_t>(std::floor(scaled)) + 1;
    if (steps == 0)
        return 0;
    if (steps < 0)
        return 1;
    int32_t bits = 1;
    while (bits < 64 && (uint64_t{1} << bits) < static_cast<uint64_t>(steps))
        ++bits;
    return bits;
}

// Counts the binary digits of the span: -5 to 5 spans 10, which takes 4 bits. Equal or inverted
// bounds take none, and a ranged read then yields the minimum.
int32_t BitStream::BitCountForIntegerRange(int64_t minimum, int64_t maximum)
{
    uint64_t span = maximum > minimum ? uint64_t(maximum - minimum) : 0;
    int32_t bits = 0;
    while (span != 0)
    {
        ++bits;
        span >>= 1;
    }
    return bits;
}

void BitStream::SerialiseBool(uint8_t& value)
{
    if (IsWriting())
    {
        WriteBits(value != 0 ? 1 : 0, 1);
        return;
    }
    uint64_t bit = 0;
    if (ReadBits(bit, 1))
        value = uint8_t(bit);
}

void BitStream::SerialiseBool(bool& value)
{
    uint8_t byte = value ? 1 : 0;
    SerialiseBool(byte);
    value = byte != 0;
}

// Sends the distance from the minimum. The value must lie within the bounds, as nothing clamps it:
// with 0 to 7, a 12 would go out in 3 bits and come back as 4.
void BitStream::SerialiseRangedUInt(uint32_t& value, uint32_t minimum, uint32_t maximum)
{
    const int32_t bits = BitCountForIntegerRange(minimum, maximum);
    if (IsWriting())
    {
        WriteBits(uint64_t(uint32_t(value - minimum)), bits);
        return;
    }
    uint64_t raw = 0;
    if (ReadBits(raw, bits))
        value = uint32_t(minimum + uint32_t(raw));
}

void BitStream::SerialiseRangedInt(int32_t& value, int32_t minimum, int32_t maximum)
{
    const int32_t bits = BitCountForIntegerRange(minimum, maximum);
    if (IsWriting())
    {
        // Subtracting as unsigned avoids signed overflow when the bounds are far apart. For -2 in
        // -5 to 5 it sends 3, and the read adds the minimum back the same way.
        WriteBits(uint64_t(uint32_t(value) - uint32_t(minimum)), bits);
        return;
    }
    uint64_t raw = 0;
    if (ReadBits(raw, bits))
        value = int32_t(uint32_t(minimum) + uint32_t(raw));
}

void BitStream::SerialiseRangedUInt16(uint16_t& value, uint16_t minimum, uint16_t maximum)
{
    // The narrow versions go through a wider copy. If the read fails the copy is unchanged, so
    // writing it back does no harm.
    uint32_t wide = value;
    SerialiseRangedUInt(wide, minimum, maximum);
    value = uint16_t(wide);
}

void BitStream::SerialiseRangedUInt8(uint8_t& value, uint8_t minimum, uint8_t maximum)
{
    uint32_t wide = value;
    SerialiseRangedUInt(wide, minimum, maximum);
    value = uint8_t(wide);
}

void BitStream::SerialiseRangedInt16(int16_t& value, int16_t minimum, int16_t maximum)
{
    int32_t wide = value;
    SerialiseRangedInt(wide, minimum, maximum);
    value = int16_t(wide);
}

void BitStream::SerialiseRangedInt8(int8_t& value, int8_t minimum, int8_t maximum)
{
    int32_t wide = value;
    SerialiseRangedInt(wide, minimum, maximum);
    value = int8_t(wide);
}

void BitStream::SerialiseInt32(int32_t& value)
{
    // A ranged value from the smallest 32-bit integer: value - min is the value with its sign bit
    // turned over.
    constexpr uint32_t kSignBit = 0x80000000u;
    if (IsWriting())
    {
        // This maps 0 to 0x80000000 and -1 to 0x7FFFFFFF; the same turn on reading restores the
        // value.
        WriteBits(uint64_t(uint32_t(value) ^ kSignBit), 32);
        return;
    }
    uint64_t raw = 0;
    if (ReadBits(raw, 32))
        value = int32_t(uint32_t(raw) ^ kSignBit);
}

void BitStream::SerialiseUInt64(uint64_t& value)
{
    uint8_t bytes[8];
    // The bytes are taken lowest first by shifting, so their order does not depend on the machine.
    for (int32_t i = 0; i < 8; ++i)
        bytes[i] = uint8_t(value >> (8 * i));
    SerialiseBytes(bytes, 8);
    // An error from an earlier call also keeps the value as it was, even if these eight bytes were
    // read.
    if (!IsWriting() && error == 0)
    {
        uint64_t read = 0;
        for (int32_t i = 0; i < 8; ++i)
            read |= uint64_t(bytes[i]) << (8 * i);
        value = read;
    }
}

void BitStream::SerialiseBytes(void* bytes, int32_t count)
{
    if (count <= 0 || bytes == nullptr)
        return;
    unsigned char* p = static_cast<unsigned char*>(bytes);
    if (IsWriting())
    {
        // Checked for the whole block in advance, so no WriteBits below can fail halfway. The sum
        // is done in 64 bits because count * 8 may exceed 32.
        if (int64_t(count) * 8 > int64_t(capacity) - writePosition)
        {
            error = 1; // nothing of a block that does not fit
            return;
        }
        for (int32_t i = 0; i < count; ++i)
            WriteBits(p[i], 8);
        return;
    }
    if (int64_t(count) * 8 > int64_t(writePosition) - readPosition)
    {
        error = 1;
        return;
    }
    for (int32_t i = 0; i < count; ++i)
    {
        uint64_t raw = 0;
        ReadBits(raw, 8);
        p[i] = uint8_t(raw);
    }
}

// A reference takes 64 bits with or without a map, so both ends must agree on whether one is
// installed.
void BitStream::SerialiseEntityReference(uint32_t& local)
{
    uint64_t identity = 0;
    if (IsWriting())
    {
        const NetworkIdentityMap* map = g_networkIdentityMap;
        identity = map != nullptr ? map->ToNetwork(local) : uint64_t(local);
        SerialiseUInt64(identity);
        return;
    }
    const uint8_t before = error;
    SerialiseUInt64(identity);
    if (error != before || error != 0)
        return;
    // The result is held here until the lookup succeeds, so a failure leaves local unchanged,
    // although the 64 bits have been consumed by then.
    uint32_t mapped = 0;
    if (const NetworkIdentityMap* map = g_networkIdentityMap; map != nullptr)
    {
        if (!map->ToLocal(identity, mapped))
        {
            error = 1;
            return;
        }
    }
    else
    {
        // Without a map the identity is the local number itself, so one that needs more than 32
        // bits is an error rather than being cut short.
        if (identity > UINT32_MAX)
        {
            error = 1;
            return;
        }
        mapped = uint32_t(identity);
    }
    local = mapped;
}
