/*
 * Looks up a sample position in a big-endian seek table and works out where decoding has to start
 * and how many decoded samples to drop. The entries are either four plain 32-bit words or four
 * run-coded streams of deltas. The streams share one reader, so they must be advanced in the same
 * order for each entry. The walk sums sample counts and byte sizes until an entry ends past the
 * position.
 */
#include "audio/core/seek_table.h"
#include "audio/core/big_endian.h"

#include <algorithm>
#include <cstdint>

namespace ko::audio::core
{
namespace
{

// One run-coded stream over the shared cursor.
struct RunStream
{
    int32_t accumulator = 0;
    int32_t remaining = 0;
    bool repeat = false;

    // A header h of 0 or more is followed by one delta, and the new sum is given h + 1 times; a
    // negative h announces 1 - h values with a delta each. From a sum of 10, h = 2 and delta 5
    // give 15, 15, 15, while h = -2 announces three separate deltas.
    bool Next(SeekVarintReader& reader, int32_t* out)
    {
        if (remaining <= 0)
        {
            int32_t h = 0;
            if (!reader.Read(&h))
                return false;
            if (h >= 0)
            {
                int32_t delta = 0;
                if (!reader.Read(&delta))
                    return false;
                // Added as unsigned so that a corrupt delta wraps instead of overflowing a signed
                // integer.
                accumulator = int32_t(uint32_t(accumulator) + uint32_t(delta));
                repeat = true;
                // Widened to 64 bits because h + 1 would overflow for the largest h.
                remaining = int32_t(std::min<int64_t>(int64_t(h) + 1, INT32_MAX));
            }
            else
            {
                repeat = false;
                remaining = int32_t(std::min<int64_t>(1 - int64_t(h), INT32_MAX));
            }
        }
        if (!repeat)
        {
            int32_t delta = 0;
            if (!reader.Read(&delta))
                return false;
            accumulator = int32_t(uint32_t(accumulator) + uint32_t(delta));
        }
        *out = accumulator;
        --remaining;
        return true;
    }
};

// Leaves headerPreRoll, preRoll and last as they were.
void Clear(SeekPosition* r)
{
    r->header = nullptr;
    r->data = nullptr;
    r->firstSample = 0;
    r->drop = 0;
    r->aSum = 0;
    r->lowBits = 0;
}
} // namespace

// The first byte sets the length, and each length starts where the shorter one ends: one byte
// reaches magnitude 95, two start at 96, three at 6240. The lowest bit is the sign, giving
// -magnitude - 1, so 0x05 is magnitude 2 and reads as -3. A first byte of 0xFF means a plain
// 32-bit value follows. With too few bytes left, the cursor does not move.
bool SeekVarintReader::Read(int32_t* out)
{
    if (m_at >= m_end)
        return false;
    const uint8_t b0 = m_at[0];
    uint32_t length = b0 <= 0xBF ? 1 : (b0 <= 0xEF ? 2 : (b0 <= 0xFB ? 3 : (b0 <= 0xFE ? 4 : 5)));
    if (uint32_t(m_end - m_at) < length)
        return false;
    const uint8_t* b = m_at;
    m_at += length;
    if (length == 5)
    {
        *out = int32_t(LoadBigEndian32(b + 1));
        return true;
    }
    uint32_t magnitude = 0;
    uint8_t sign = 0;
    switch (length)
    {
    case 1:
        magnitude = b0 >> 1;
        sign = b0 & 1;
        break;
    case 2:
        magnitude = 96 + ((uint32_t(b0 & 0x3F) << 7) | (b[1] >> 1));
        sign = b[1] & 1;
        break;
    case 3:
        magnitude = 6240 + ((uint32_t(b0 & 0x0F) << 15) | (uint32_t(b[1]) << 7) | (b[2] >> 1));
        sign = b[2] & 1;
        break;
    default:
        magnitude = 399456 + ((uint32_t(b0 & 3) << 23) | (uint32_t(b[1]) << 15) | (uint32_t(b[2]) << 7) | (b[3] >> 1));
        sign = b[3] & 1;
        break;
    }
    *out = sign != 0 ? -int32_t(magnitude) - 1 : int32_t(magnitude);
    return true;
}

const uint8_t* GetEmbeddedHeader(const uint8_t* table, uint32_t size)
{
    return table != nullptr && size >= 12 && table[0] == 1 ? table + 12 : nullptr;
}

void FindSeekPosition(SeekPosition* result, const uint8_t* table, uint32_t size, int32_t position)
{
    *result = SeekPosition{};
    if (table == nullptr || size < 8 || table[0] > 1)
    {
        Clear(result);
        return;
    }
    const uint8_t version = table[0];
    const uint8_t coding = table[1] >> 4;
    result->lowBits = table[1] & 0x0F;
    result->headerPreRoll = int32_t(uint32_t(table[2]) << 8 | table[3]);
    uint32_t dataOffset = 0;
    uint32_t entriesOffset = 8;
    if (version == 0)
        dataOffset = LoadBigEndian32(table + 4);
    else
    {
        if (size < 12)
        {
            Clear(result);
            return;
        }
        entriesOffset = LoadBigEndian32(table + 4);
        dataOffset = LoadBigEndian32(table + 8);
        result->header = table + 12;
    }
    const uint8_t* dataStart = dataOffset != 0 ? table + dataOffset : nullptr;
    // With an unknown coding the header fields stay filled in, but data stays null.
    if (coding > 1)
        return;
    if (entriesOffset > size)
    {
        Clear(result);
        return;
    }

    const int32_t preRoll = result->headerPreRoll;
    // Decoding begins preRoll samples early, but not before sample 0.
    const int32_t target = std::max(int32_t(int64_t(position) - preRoll), 0);
    int64_t start = 0;
    uint64_t bytes = 0;
    int32_t a = 0;
    const uint8_t* cursor = table + entriesOffset;
    const uint8_t* end = table + size;
    SeekVarintReader reader(cursor, end);
    RunStream streams[4];
    // Runs repeat without reading bytes, so the byte size alone does not end a walk: no sample
    // holds more blocks than this.
    constexpr uint32_t kMostEntries = 1u << 24;
    for (uint32_t entry = 0; entry < kMostEntries; ++entry)
    {
        int32_t e[4];
        if (coding == 0)
        {
            if (uint32_t(end - cursor) < 16)
                break;
            for (int i = 0; i < 4; ++i)
                e[i] = int32_t(LoadBigEndian32(cursor + 4 * i));
            cursor += 16;
        }
        else
        {
            bool ok = true;
            for (int i = 0; i < 4 && ok; ++i)
                ok = streams[i].Next(reader, &e[i]);
            if (!ok)
                break;
        }
        const int32_t A = e[0], B = e[1], C = e[2], D = e[3];
        if (C < 0)
            break;
        // An entry with D == 1 also replaces an earlier match, as long as the walk has not passed
        // the position, so decoding can start closer to it.
        if ((start <= target && target < start + C) || D == 1)
        {
            result->data = B != 0 && dataStart != nullptr ? dataStart + bytes : nullptr;
            result->firstSample = int32_t(start);
            // For position 1000, pre-roll 100 and an entry starting at 512, used is 100 and drop
            // is 1000 - 100 - 512 = 388. If the entry starts at 960, only 40 samples precede the
            // position, so used is 40 and drop is 0.
            const int32_t used = int32_t(std::min<int64_t>(int64_t(position) - start, preRoll));
            result->preRoll = used;
            result->drop = int32_t(int64_t(position) - used - start);
            result->aSum = a;
            result->last = D == 1 ? 1 : 0;
        }
        start += C;
        if (position < start)
            return;
        // Added after the match, so data and aSum cover only the entries before the chosen one.
        bytes += uint32_t(B);
        a = int32_t(uint32_t(a) + uint32_t(A));
    }
    // Reached when the entries end, or turn invalid, before the position is covered; a match made
    // on the way is discarded.
    Clear(result);
}
} // namespace ko::audio::core
