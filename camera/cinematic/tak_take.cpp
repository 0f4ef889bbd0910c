/*
 * Packs a take into one block of memory and plays it back as values over a normalised time from 0
 * to 1. A block holds a header, control index tables, key time tables and then one packed value
 * block per element. Attach turns the header counts into pointers, SetTime finds the current key
 * of each category, and EvaluateTrack rebuilds cubic segments on a key change and evaluates them
 * into values. When the assembly track has keys, it picks a sub-take whose other tracks replace
 * those of the main take. Attach leaves old keys and segments behind, so a forced SetTime has to
 * follow it.
 */
#include "camera/cinematic/tak_take.h"

#include <cmath>
#include <cstring>

#include "camera/cinematic/tak_math.h"
#include "camera/cinematic/tak_memory.h"
#include "camera/cinematic/tak_system.h"

namespace TAK
{
namespace
{
// Key 0 has the implied index 0 and the last key the implied index controlCount - 2, so just the
// keys between them are stored. Five keys take 3 entries.
uint32_t ControlEntries(uint32_t n)
{
    return n > 2 ? n - 2 : 0;
}

// Key 0 is implied to start at 0, which leaves n - 1 stored start times. ControlIndex and
// CodeOfKey rely on these two counts when they turn a key into an entry.
uint32_t TimeEntries(uint32_t n)
{
    return n > 1 ? n - 1 : 0;
}

uint64_t Align4(uint64_t v)
{
    return (v + 3) & ~uint64_t{3};
}

uint16_t Read16(const uint8_t* table, uint32_t i)
{
    return static_cast<uint16_t>(table[2 * i] | (table[2 * i + 1] << 8));
}

// Bits [o, o + w) of the block, the bit at o most significant; read byte by byte.
uint32_t ReadBits(const uint8_t* block, uint32_t index, uint32_t width)
{
    // The product is widened to 64 bits because index * width can overflow 32 bits. For index 1
    // and width 12, first is 12, so bytes 1 and 2 are gathered and spare is 0; the value is the
    // low nibble of byte 1 followed by byte 2.
    const uint64_t first = static_cast<uint64_t>(index) * width;
    const uint64_t firstByte = first / 8;
    const uint64_t endByte = (first + width + 7) / 8;
    // A field of up to 32 bits that starts inside a byte can touch five bytes, which is more than
    // a 32-bit accumulator would hold.
    uint64_t gathered = 0;
    for (uint64_t b = firstByte; b < endByte; ++b)
        gathered = (gathered << 8) | block[b];
    const uint32_t spare = static_cast<uint32_t>(endByte * 8 - (first + width));
    // Width 32 gets a constant of its own, and the other masks are built in 64 bits so that the
    // shift stays defined.
    const uint64_t mask = width >= 32 ? 0xFFFFFFFFull : ((uint64_t{1} << width) - 1);
    return static_cast<uint32_t>((gathered >> spare) & mask);
}

void WriteBits(uint8_t* block, uint32_t index, uint32_t width, uint32_t value)
{
    // Mirrors the arithmetic of ReadBits, so a value written at an index reads back from the same
    // bits. Bits of value above width are dropped by the mask.
    const uint64_t first = static_cast<uint64_t>(index) * width;
    const uint64_t firstByte = first / 8;
    const uint64_t endByte = (first + width + 7) / 8;
    const uint32_t spare = static_cast<uint32_t>(endByte * 8 - (first + width));
    const uint64_t mask = (width >= 32 ? 0xFFFFFFFFull : ((uint64_t{1} << width) - 1)) << spare;
    const uint64_t bits = (static_cast<uint64_t>(value) << spare) & mask;
    // Runs from the last byte to the first, and keep preserves the bits of neighbouring values.
    // For index 0 and width 12 the mask is 0xFFF0, so byte 1 is written in its high nibble while
    // its low nibble, the start of value 1, survives.
    for (uint64_t b = endByte; b-- > firstByte;)
    {
        const uint32_t shift = static_cast<uint32_t>((endByte - 1 - b) * 8);
        const uint8_t keep = static_cast<uint8_t>(~(mask >> shift));
        block[b] = static_cast<uint8_t>((block[b] & keep) | static_cast<uint8_t>(bits >> shift));
    }
}

// Per-key elements have one value per key, the others one per control point. Attach walks the
// elements in the same order with the same size rule, so the two must change together.
uint64_t ValueBytes(const TAKTakeData& block)
{
    uint64_t size = 0;
    for (uint32_t e = 0; e < kElementCount; ++e)
        if (const TAKElementDesc* d = Descriptor(e))
        {
            const TAKCounts& c = block.counts[d->category];
            size += d->BlockSize(d->perKey != 0 ? c.keyCount : c.controlCount);
        }
    return size;
}

// The tables are sets of 16-bit entries, padded so that the value blocks start on a multiple of 4.
// A single category with 5 keys has 3 + 4 entries, 14 bytes; after a 116-byte header that ends at
// 130 and is padded to 132.
uint64_t TablesEnd(const TAKTakeData& block)
{
    uint64_t entries = 0;
    for (const TAKCounts& c : block.counts)
        entries += ControlEntries(c.keyCount) + TimeEntries(c.keyCount);
    return Align4(TAKTakeData::kHeaderSize + 2 * entries);
}

float ToReal(const TAKElementDesc& d, TAKValue v)
{
    return d.IsReal() ? v.f : static_cast<float>(v.i);
}
} // namespace

// Maps 0..1 onto the full 16-bit range, clamping first so that the cast can't wrap. 0.25 gives
// 16383.75 and is stored as 16384; KeyTime divides by 65535 to get back.
uint16_t TimeCode(float t)
{
    return static_cast<uint16_t>(RoundHalfUp(Clamp(t, 0.0f, 1.0f) * 65535.0f));
}

// ---- TAKTakeData --------------------------------------------------------------------------------

uint32_t TAKTakeData::Size() const
{
    const uint64_t size = TablesEnd(*this) + ValueBytes(*this);
    // Saturates rather than wraps, so that huge counts can't come out as a small size and slip
    // past the comparison in Check.
    return size > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(size);
}

uint32_t TAKTakeData::MaxSize()
{
    // Room for 199 keys in every category: 116 + 16 x (197 + 198) x 2.
    uint32_t s = 12756;
    for (uint32_t e = 0; e < kElementCount; ++e)
        if (const TAKElementDesc* d = Descriptor(e))
        {
            // 200 control points go with 199 keys, enough for each key's segment to join the next:
            // n segments in a row need n + 1 points.
            const uint32_t c = d->perKey != 0 ? 199 : 200;
            s = static_cast<uint32_t>(Align4(s + (c * d->bits + 7) / 8));
        }
    return s;
}

// The block must have been allocated with MaxSize() bytes, since the payload is cleared up to that
// limit. Zero counts mean no keys, so elements read as their defaults once it is attached.
void TAKTakeData::InitNewTake()
{
    next = prev = 0;
    id = 0xFFFFFFFFu;
    std::memset(name, 0, sizeof(name));
    std::strcpy(name, "New Take");
    group = 0;
    duration = 1.0f;
    owned = 1;
    std::memset(counts, 0, sizeof(counts));
    std::memset(Payload(), 0, MaxSize() - kHeaderSize);
}

// The first 8 bytes don't take part, and neither does anything beyond Size(), so leftovers in a
// larger allocation make no difference.
bool TAKTakeData::Equals(const TAKTakeData& other) const
{
    const uint32_t size = Size();
    if (size != other.Size())
        return false;
    return std::memcmp(reinterpret_cast<const uint8_t*>(this) + 8,
                       reinterpret_cast<const uint8_t*>(&other) + 8, size - 8) == 0;
}

// The destination needs room for other.Size() bytes. Its counts may change here, and with them the
// place of each table, so a TAKTake attached to the destination must be attached again before it
// is used.
void TAKTakeData::CopyFrom(const TAKTakeData& other)
{
    group = other.group;
    duration = other.duration;
    id = other.id;
    std::memcpy(name, other.name, sizeof(name));
    std::memmove(reinterpret_cast<uint8_t*>(this) + 52, reinterpret_cast<const uint8_t*>(&other) + 52,
                 other.Size() - 52);
}

// Tests the rules the playback code relies on without checking them itself: the block fits,
// control indexes stay in range and key times don't go backwards.
bool TAKTakeData::Check(uint32_t available) const
{
    // The header test has to come first, because Size() reads the counts from the header.
    if (available < kHeaderSize || Size() > available)
        return false;
    const uint8_t* controls = Payload();
    uint64_t controlEntries = 0;
    for (const TAKCounts& c : counts)
        controlEntries += ControlEntries(c.keyCount);
    // The index tables of all categories come before the first time table, so two cursors advance
    // side by side through the loop below.
    const uint8_t* times = controls + 2 * controlEntries;
    for (uint32_t g = 0; g < kCategoryCount; ++g)
    {
        const uint32_t n = counts[g].keyCount, m = counts[g].controlCount;
        // Control points matter only where they hold values: a category of per-key elements
        // alone (the assembly, tag and overlay tracks) may have none.
        if (CategoryRecord(g).interpolatedCount > 0)
        {
            // The last key reads from controlCount - 2, which would fall below zero with fewer
            // than two points.
            if (n > 0 && m < 2)
                return false;
            // Key k's segment reads control points index(k) and index(k) + 1.
            for (uint32_t i = 0; i < ControlEntries(n); ++i)
                if (Read16(controls, i) + 1u >= m)
                    return false;
        }
        uint16_t previous = 0;
        for (uint32_t i = 0; i < TimeEntries(n); ++i)
        {
            const uint16_t t = Read16(times, i);
            // Equal times pass and give a key of no length. Falling times would break the binary
            // search in FindKey.
            if (t < previous)
                return false;
            previous = t;
        }
        // Both cursors move on even for a category whose control points were not checked, as its
        // entries still take up space.
        controls += 2 * ControlEntries(n);
        times += 2 * TimeEntries(n);
    }
    return true;
}

// ---- TAKTake ------------------------------------------------------------------------------------

TAKTake::TAKTake()
{
    for (TAKTrack& track : tracks)
        track.currentKey = 0xFFFF;
    Attach(nullptr, false);
    // Forced, so that the comparison with the earlier time is skipped and the segments and values
    // are filled with defaults.
    SetTime(0.0f, true);
}

// The size passed to Free is MaxSize(), so a block with owned set to 1 must have been allocated at
// that size, as NewTake does. Other blocks are left to their holder.
TAKTake::~TAKTake()
{
    if (data != nullptr && data->owned == 1)
        Free(data, TAKTakeData::MaxSize(), "TAKTakeData");
    data = nullptr;
}

// Points the tracks and value blocks into a block without copying it, so the block must outlive
// its use here. With keepAssembly the assembly track and its elements stay on the main take while
// the rest move to the sub-take. It frees nothing: NewTake releases an owned block before it calls
// this.
TAKTakeData* TAKTake::Attach(TAKTakeData* block, bool keepAssembly)
{
    if (block == nullptr)
    {
        for (uint32_t g = 0; g < kCategoryCount; ++g)
            if (!(keepAssembly && g == kAssembly))
                tracks[g] = TAKTrack{0, 0, 0xFFFF, nullptr, nullptr};
        for (uint32_t e = 0; e < kElementCount; ++e)
        {
            const TAKElementDesc* d = Descriptor(e);
            if (keepAssembly && d != nullptr && d->category == kAssembly)
                continue;
            values[e].u = 0;
            valueBlocks[e] = nullptr;
        }
        subData = nullptr;
        if (!keepAssembly)
            data = nullptr;
        return nullptr;
    }

    uint8_t* c1 = block->Payload();
    uint64_t controlEntries = 0;
    for (const TAKCounts& c : block->counts)
        controlEntries += ControlEntries(c.keyCount);
    uint8_t* c2 = c1 + 2 * controlEntries;
    for (uint32_t g = 0; g < kCategoryCount; ++g)
    {
        const uint32_t n = block->counts[g].keyCount;
        if (!(keepAssembly && g == kAssembly))
        {
            // currentKey is left alone here, so it may refer to a key of the previous block until
            // SetTime runs.
            tracks[g].keyCount = static_cast<uint16_t>(n);
            tracks[g].controlCount = block->counts[g].controlCount;
            tracks[g].controlIndexes = c1;
            tracks[g].keyTimes = c2;
        }
        // The cursors step over the assembly tables even when those are kept, or the later
        // categories would point at the wrong entries.
        c1 += 2 * ControlEntries(n);
        c2 += 2 * TimeEntries(n);
    }
    uint8_t* v = reinterpret_cast<uint8_t*>(block) + TablesEnd(*block);
    for (uint32_t e = 0; e < kElementCount; ++e)
    {
        const TAKElementDesc* d = Descriptor(e);
        if (d == nullptr)
            continue;
        if (!(keepAssembly && d->category == kAssembly))
            valueBlocks[e] = v;
        const TAKCounts& c = block->counts[d->category];
        // Advances for a skipped assembly element too, using the counts of this block and not
        // those in tracks.
        v += d->BlockSize(d->perKey != 0 ? c.keyCount : c.controlCount);
    }
    if (keepAssembly)
    {
        subData = block;
    }
    else
    {
        data = block;
        subData = nullptr;
    }
    return block;
}

// Allocates before it frees, so a failed allocation returns false with the current take still
// attached and playable.
bool TAKTake::NewTake()
{
    const uint32_t size = TAKTakeData::MaxSize();
    auto* block = static_cast<TAKTakeData*>(Allocate(size, "TAKTakeData"));
    if (block == nullptr)
        return false;
    if (data != nullptr && data->owned == 1)
        Free(data, size, "TAKTakeData");
    block->InitNewTake();
    Attach(block, false);
    SetTime(0.0f, true);
    return true;
}

uint32_t TAKTake::ValueCount(const TAKElementDesc& d) const
{
    const TAKTrack& track = tracks[d.category];
    return d.perKey != 0 ? track.keyCount : track.controlCount;
}

// Decodes one stored value in its native form, real or integer. index is a key for per-key
// elements and a control point for the others, and it is compared with the attached counts before
// a byte is read.
TAKValue TAKTake::RawValueAt(uint32_t element, uint32_t index) const
{
    const TAKElementDesc* d = Descriptor(element);
    if (d == nullptr)
        return TAKValue::Int(0);
    const uint8_t* block = valueBlocks[element];
    // Keys or control points the block does not hold read as the default.
    if (block == nullptr || tracks[d->category].keyCount == 0 || index >= ValueCount(*d))
        return d->defaultValue;
    switch (d->type)
    {
    case kRawReal:
    {
        uint32_t word = 0;
        // Raw reals are stored low byte first and assembled bytewise, so neither alignment nor the
        // byte order of the machine matters. The bit-packed types are stored most significant bit
        // first.
        for (uint32_t b = 0; b < 4; ++b)
            word |= static_cast<uint32_t>(block[4 * index + b]) << (8 * b);
        TAKValue slot;
        slot.u = word;
        return slot;
    }
    case kSignedInteger:
    {
        uint32_t raw = ReadBits(block, index, d->bits);
        // Extends the sign bit through the upper bits. With 8 bits, 0xF0 has its top bit set and
        // becomes 0xFFFFFFF0, which is -16.
        if (d->bits < 32 && (raw & (1u << (d->bits - 1))) != 0)
            raw |= ~((1u << d->bits) - 1);
        TAKValue slot;
        slot.u = raw;
        return slot;
    }
    case kUnsignedInteger:
    case kTag:
    {
        TAKValue slot;
        slot.u = ReadBits(block, index, d->bits);
        return slot;
    }
    case kQuantised:
        return TAKValue::Real(d->Dequantise(ReadBits(block, index, d->bits)));
    default:
        return d->defaultValue;
    }
}

float TAKTake::ValueAt(uint32_t element, uint32_t index) const
{
    const TAKElementDesc* d = Descriptor(element);
    return d != nullptr ? ToReal(*d, RawValueAt(element, index)) : 0.0f;
}

int32_t TAKTake::IntValueAt(uint32_t element, uint32_t index) const
{
    const TAKElementDesc* d = Descriptor(element);
    if (d == nullptr)
        return 0;
    const TAKValue v = RawValueAt(element, index);
    return d->IsReal() ? RoundHalfUp(v.f) : v.i;
}

float TAKTake::GetFloat(uint32_t element) const
{
    const TAKElementDesc* d = Descriptor(element);
    return d != nullptr && element < kElementCount ? ToReal(*d, values[element]) : 0.0f;
}

int32_t TAKTake::GetInt(uint32_t element) const
{
    const TAKElementDesc* d = Descriptor(element);
    if (d == nullptr || element >= kElementCount)
        return 0;
    return d->IsReal() ? RoundHalfUp(values[element].f) : values[element].i;
}

// Changes the stored data alone: segments and values keep the old figures until the key changes or
// SetTime is forced. A missing block or an index out of range is ignored.
void TAKTake::SetValue(uint32_t element, uint32_t index, TAKValue value)
{
    const TAKElementDesc* d = Descriptor(element);
    if (d == nullptr || valueBlocks[element] == nullptr || index >= ValueCount(*d))
        return;
    uint8_t* block = valueBlocks[element];
    switch (d->type)
    {
    case kRawReal:
        for (uint32_t b = 0; b < 4; ++b)
            block[4 * index + b] = static_cast<uint8_t>(value.u >> (8 * b));
        break;
    case kSignedInteger:
    case kUnsignedInteger:
    case kTag:
        WriteBits(block, index, d->bits, value.u);
        break;
    case kQuantised:
        WriteBits(block, index, d->bits, d->Quantise(value.f));
        break;
    default:
        break;
    }
}

// Start of a key in 16-bit time units. Any key from keyCount on gives 65535, so key + 1 serves as
// the end of a key even for the last one. With 3 keys, keys 1 and 2 read entries 0 and 1, and key
// 3 gives 65535.
uint32_t TAKTake::CodeOfKey(uint32_t category, uint32_t key) const
{
    const TAKTrack& track = tracks[category];
    if (key == 0)
        return 0;
    if (key < track.keyCount)
        return Read16(track.keyTimes, key - 1);
    return 65535;
}

float TAKTake::KeyTime(uint32_t category, uint32_t key) const
{
    if (category >= kCategoryCount)
        return 0.0f;
    return static_cast<float>(CodeOfKey(category, key)) / 65535.0f;
}

float TAKTake::KeyDuration(uint32_t category, uint32_t key) const
{
    // 0xFFFF stands for no current key, which counts as spanning the whole take.
    if (key == 0xFFFF)
        return 1.0f;
    return KeyTime(category, key + 1) - KeyTime(category, key);
}

// First of the two control points a key runs between; the second is the one after it. With 4 keys,
// key 0 gives 0, keys 1 and 2 read entries 0 and 1, and key 3 gives controlCount - 2.
uint16_t TAKTake::ControlIndex(uint32_t category, uint32_t key) const
{
    const TAKTrack& track = tracks[category];
    if (key == 0)
        return 0;
    if (key + 2 <= track.keyCount)
        return Read16(track.controlIndexes, key - 1);
    return static_cast<uint16_t>(track.controlCount - 2);
}

void TAKTake::SetKeyTime(uint32_t category, uint32_t key, float t)
{
    if (category >= kCategoryCount)
        return;
    TAKTrack& track = tracks[category];
    // Key 0 has no entry because its start is fixed at 0. The caller keeps the times in rising
    // order, as the new one isn't compared with its neighbours.
    if (key < 1 || key >= track.keyCount)
        return;
    const uint16_t code = TimeCode(t);
    uint8_t* entry = const_cast<uint8_t*>(track.keyTimes) + 2 * (key - 1);
    entry[0] = static_cast<uint8_t>(code);
    entry[1] = static_cast<uint8_t>(code >> 8);
}

void TAKTake::SetControlIndex(uint32_t category, uint32_t key, uint16_t index)
{
    if (category >= kCategoryCount)
        return;
    TAKTrack& track = tracks[category];
    // The first and last keys have implied indexes and can't be set. For the rest, index + 1 must
    // stay below controlCount, the condition Check tests.
    if (key < 1 || key + 2 > track.keyCount)
        return;
    uint8_t* entry = const_cast<uint8_t*>(track.controlIndexes) + 2 * (key - 1);
    entry[0] = static_cast<uint8_t>(index);
    entry[1] = static_cast<uint8_t>(index >> 8);
}

// Tells whether a key shares no control point with the key after or before it. Indexes 3 and 4
// share point 4 and are continuous; 3 and 5 use points 3, 4 and 5, 6, which is a cut. The outer
// ends of the track count as cuts.
bool TAKTake::IsCut(uint32_t category, uint32_t key, bool after) const
{
    const int32_t n = tracks[category].keyCount;
    const int32_t neighbour = static_cast<int32_t>(key) + (after ? 1 : -1);
    if (neighbour < 0 || neighbour > n - 1)
        return true;
    const int32_t a = ControlIndex(category, key);
    const int32_t b = ControlIndex(category, static_cast<uint32_t>(neighbour));
    return a - b > 1 || b - a > 1;
}

float TAKTake::Duration() const
{
    return data != nullptr ? data->duration : 0.0f;
}

float TAKTake::SubDuration() const
{
    return subData != nullptr ? subData->duration : 0.0f;
}

// ---- Evaluation ---------------------------------------------------------------------------------

TAKTake::KeySpan TAKTake::FindKey(uint32_t category, float t)
{
    TAKTrack& track = tracks[category];
    const uint32_t n = track.keyCount;
    if (n == 0)
    {
        // Reports a change just once when a track loses its keys, which makes EvaluateTrack load
        // the defaults.
        const bool changed = track.currentKey != 0xFFFF;
        track.currentKey = 0xFFFF;
        return KeySpan{0xFFFF, 0.0f, 1.0f, changed};
    }
    const uint32_t code = TimeCode(t);
    const uint32_t k = track.currentKey;
    // Tries the last key found first, since playback tends to stay within it. A key covers its
    // start but not its end, except for the last key, which also takes code 65535.
    if (k < n)
    {
        const uint32_t s = CodeOfKey(category, k), e = CodeOfKey(category, k + 1);
        if (s <= code && (code < e || (k == n - 1 && code <= e)))
            return KeySpan{static_cast<uint16_t>(k), static_cast<float>(s) / 65535.0f,
                           static_cast<float>(e) / 65535.0f, false};
    }
    // Looks for the last key that starts at or before code, narrowing s and e with it. For starts
    // 0, 20000 and 40000 and code 32768, mid 1 gives e = 40000, then mid 0 gives s = 20000, so key
    // 1 is found. Where several keys start together, the last of them wins.
    uint32_t lo = 0, hi = n - 1, s = 0, e = 65535;
    while (lo < hi)
    {
        const uint32_t mid = lo + (hi - lo) / 2;
        const uint32_t c = CodeOfKey(category, mid + 1);
        if (code < c)
        {
            hi = mid;
            e = c;
        }
        else
        {
            lo = mid + 1;
            s = c;
        }
    }
    const bool changed = lo != track.currentKey;
    track.currentKey = static_cast<uint16_t>(lo);
    return KeySpan{static_cast<uint16_t>(lo), static_cast<float>(s) / 65535.0f,
                   static_cast<float>(e) / 65535.0f, changed};
}

// Slope at one end of the key's segment, measured per whole segment and not per unit of time. It
// reads p0 and p1 from segments, so EvaluateTrack must set these first.
float TAKTake::Tangent(uint32_t element, uint32_t category, uint32_t key, bool atEnd) const
{
    const TAKSegment& segment = segments[element];
    const float chord = segment.p1 - segment.p0;
    const TAKElementDesc* d = Descriptor(element);
    // Without the cubic flag both slopes equal the chord, which makes the segment a straight line:
    // from 2 to 6, a and b come to 0 and c to 4.
    if (d == nullptr || d->cubicElement == kNoElement || RawValueAt(d->cubicElement, key).i == 0)
        return chord;
    const int32_t n = tracks[category].keyCount;
    const uint32_t c = ControlIndex(category, key);
    const uint32_t p = c + (atEnd ? 1 : 0);
    const int32_t j = static_cast<int32_t>(key) + (atEnd ? 1 : -1);
    float tangent = chord;
    if (j >= 0 && j <= n - 1)
    {
        const uint32_t cj = ControlIndex(category, static_cast<uint32_t>(j));
        // The neighbour counts only if it meets this key at the same control point: its first
        // point at our end, or its second point at our start. Across a cut the slope stays the
        // plain chord.
        const bool shared = atEnd ? p == cj : p == cj + 1;
        if (shared)
        {
            const float neighbourChord = ValueAt(element, cj + 1) - ValueAt(element, cj);
            const float dk = KeyDuration(category, key), dj = KeyDuration(category, static_cast<uint32_t>(j));
            float wk = 1.0f, wj = 0.0f;
            // Blends the two chords so that the shorter key weighs more, and rescales the
            // neighbour's chord to this key's length. With dk = 0.2 and dj = 0.6, wk is 0.75 and
            // wj is 0.25 x 0.2 / 0.6, about 0.083. Equal lengths give one half each. The
            // thresholds keep the divisions away from zero.
            if (dj + dk > 0.00001f)
            {
                wk = dj / (dj + dk);
                wj = 1.0f - wk;
            }
            if (dj > 0.00001f)
                wj = wj * dk / dj;
            tangent = neighbourChord * wj + chord * wk;
        }
    }
    if (d->tangentElement != kNoElement)
        tangent *= ValueAt(d->tangentElement, p);
    return tangent;
}

// Evaluates one category at t and tells whether its key changed, which SetTime uses to refresh the
// sub-take tracks.
bool TAKTake::EvaluateTrack(uint32_t category, float t, bool force)
{
    const KeySpan span = FindKey(category, t);
    const TAKCategoryRecord& record = CategoryRecord(category);
    const uint32_t n = tracks[category].keyCount;
    if (span.changed || force)
    {
        const uint32_t k = span.key;
        // With no keys, k is 0xFFFF and must not be used as an index, so each use below is guarded
        // by n.
        const uint32_t c = n > 0 ? ControlIndex(category, k) : 0;
        for (uint32_t i = 0; i < record.interpolatedCount; ++i)
        {
            const uint32_t e = record.interpolated[i];
            if (e >= kInterpolatedElementCount)
                continue; // the category table lists only elements that have a segment
            TAKSegment& s = segments[e];
            if (n == 0)
            {
                const TAKElementDesc* d = Descriptor(e);
                s.p0 = s.p1 = d != nullptr ? d->DefaultReal() : 0.0f;
                s.t0 = s.t1 = 0.0f;
            }
            else
            {
                s.p0 = ValueAt(e, c);
                s.p1 = ValueAt(e, c + 1);
                s.t0 = Tangent(e, category, k, false);
                s.t1 = Tangent(e, category, k, true);
            }
            // Cubic Hermite coefficients: the curve passes through p0 at u = 0 and p1 at u = 1,
            // with slopes t0 and t1 there.
            s.a = s.t1 + s.t0 - 2.0f * (s.p1 - s.p0);
            s.b = 3.0f * (s.p1 - s.p0) - s.t1 - 2.0f * s.t0;
            s.c = s.t0;
            s.d = s.p0;
        }
        for (uint32_t i = 0; i < record.perKeyCount; ++i)
        {
            const uint32_t e = record.perKey[i];
            const TAKElementDesc* d = Descriptor(e);
            // Per-key values hold for the length of the key, so they are read on a change and not
            // on each call.
            values[e] = n == 0 ? (d != nullptr ? d->defaultValue : TAKValue::Int(0)) : RawValueAt(e, k);
        }
    }
    // A key of no length (two keys at one time) sits at its end.
    const float length = span.end - span.start;
    const float u = length != 0.0f ? (t - span.start) / length : 1.0f;
    for (uint32_t i = 0; i < record.interpolatedCount; ++i)
    {
        const uint32_t e = record.interpolated[i];
        if (e >= kInterpolatedElementCount)
            continue;
        const TAKSegment& s = segments[e];
        const float x = ((s.a * u + s.b) * u + s.c) * u + s.d;
        const TAKElementDesc* d = Descriptor(e);
        if (d == nullptr || d->IsReal())
            values[e].f = x;
        else
            values[e].i = TruncateToInt(x) + (x - std::floor(x) >= 0.5f ? 1 : 0);
    }
    return span.changed;
}

// Moves playback to t. The result is true only if the assembly track moved to another key; a take
// played without that track returns false. An unchanged t is skipped unless forced, so edits to
// the data need force to show.
bool TAKTake::SetTime(float t, bool force, bool plainTake)
{
    t = Clamp(t, 0.0f, 1.0f);
    if (!force && t == time)
        return false;
    time = t;
    if (tracks[kAssembly].keyCount > 0 && !plainTake)
    {
        // Has to run first: it brings TAKE_NUMBER and TAKE_START up to date for the steps below.
        const bool changed = EvaluateTrack(kAssembly, t, force);
        if (values[CONTAINS_SUBTAKE].i == 0)
        {
            values[SHAKE_AMPLITUDE].f = 0.0f;
            values[SHAKE_FREQUENCY].f = 0.0f;
            return changed;
        }
        SelectSubTake(values[TAKE_NUMBER].u, false);
        // Converts main-take time into sub-take time by the ratio of the durations. With durations
        // 10 and 4, a key starting at 0.2, TAKE_START 0.1 and t = 0.3, local is 0.1 + 0.1 x 2.5 =
        // 0.35. The clamp holds the sub-take at its end if the key lasts longer.
        float local = t;
        if (subData != nullptr && subData->duration != 0.0f)
            local = values[TAKE_START].f +
                    (t - KeyTime(kAssembly, tracks[kAssembly].currentKey)) * (Duration() / subData->duration);
        localTime = Clamp(local, 0.0f, 1.0f);
        for (uint32_t g = 0; g < kCategoryCount; ++g)
            if (g != kAssembly)
                EvaluateTrack(g, localTime, changed || force);
        return changed;
    }
    for (uint32_t g = 0; g < kCategoryCount; ++g)
        EvaluateTrack(g, t, force);
    return false;
}

void TAKTake::SelectSubTake(uint32_t index, bool evaluate)
{
    TAKGroup* group = data != nullptr ? GroupOfBlock(data) : nullptr;
    if (group == nullptr)
        return;
    // If no block is found for the index, the tracks attached before stay in use.
    TAKTakeData* entry = BlockAt(group->takes, index);
    if (entry != nullptr && subData == entry)
        return;
    if (entry != nullptr)
        Attach(entry, true);
    // Plain playback here keeps SetTime from going through the assembly track, which would select
    // a sub-take again by TAKE_NUMBER.
    if (evaluate)
        SetTime(0.0f, true, true);
}

void TAKTake::PlayAt(TAKTakeData* block, float t)
{
    Attach(block, false);
    // Forced because the time may equal the previous one while the block behind it is new.
    SetTime(t, true, false);
}
} // namespace TAK
