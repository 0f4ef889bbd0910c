#include "resource/world_payload_types.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "resource/resource_relocation.h"

namespace
{
using WorldPayload::Format;

uint32_t ReadWord(const uint8_t* payload, uint32_t at)
{
    uint32_t v;
    std::memcpy(&v, payload + at, sizeof v);
    return v;
}

void WriteWord(uint8_t* payload, uint32_t at, uint32_t v)
{
    std::memcpy(payload + at, &v, sizeof v);
}

// A payload of `size` bytes whose references are counted from `base` (0 for offsets).
struct Span
{
    const uint8_t* payload;
    uint32_t size;
    uint32_t base;

    // The offset of `bytes` bytes the reference at `at` names, aligned to `alignment`; false
    // when they leave the payload.
    bool Locate(uint32_t at, uint64_t bytes, uint32_t alignment, uint32_t* offsetOut) const
    {
        const uint32_t value = ReadWord(payload, at);
        if (value < base)
            return false;
        const uint64_t offset = uint64_t(value) - base;
        if (offset % alignment != 0 || offset + bytes > size)
            return false;
        *offsetOut = uint32_t(offset);
        return true;
    }
    // An optional reference: 0 is absent and passes (offset left untouched, false in *present).
    bool LocateOptional(uint32_t at, uint64_t bytes, uint32_t alignment, uint32_t* offsetOut,
                        bool* present) const
    {
        *present = ReadWord(payload, at) != 0;
        return !*present || Locate(at, bytes, alignment, offsetOut);
    }
};

struct Interval
{
    uint64_t begin;
    uint64_t end;
};

bool Overlap(const Interval& a, const Interval& b)
{
    return a.begin < b.end && b.begin < a.end;
}

// References whose target has no stated size only need one byte of it inside the payload.
constexpr uint32_t kUnsizedTarget = 1;

bool CheckSized(const Span& s, uint32_t headerBytes)
{
    return s.size >= headerBytes;
}

bool CheckInstanceList(const Span& s, uint32_t recordBytes)
{
    if (!CheckSized(s, 12))
        return false;
    const int32_t count = int32_t(ReadWord(s.payload, 8));
    if (count < 0)
        return false;
    uint32_t offset = 0;
    bool present = false;
    return s.LocateOptional(4, uint64_t(count) * recordBytes, 16, &offset, &present);
}

bool CheckKeyedRecordList(const Span& s, uint32_t at, uint32_t headerBytes)
{
    const uint32_t count = ReadWord(s.payload, at);
    uint32_t keys = 0;
    uint32_t records = 0;
    bool present = false;
    if (!s.LocateOptional(at + 4, uint64_t(count) * 4, 4, &keys, &present))
        return false;
    // Readers fall back to record 0 even in an empty list, so an array is never shorter than it.
    const uint64_t recordRoom = uint64_t(count > 0 ? count : 1) * sizeof(KeyedRecord);
    if (!s.LocateOptional(at + 8, recordRoom, 4, &records, &present))
        return false;
    if (!present)
        return true;
    // Nothing fixes the references of the default record of an empty list: they must be absent.
    if (count == 0)
        return ReadWord(s.payload, records + 4) == 0 && ReadWord(s.payload, records + 8) == 0 &&
               !Overlap({0, headerBytes}, {records, records + sizeof(KeyedRecord)});
    // The records hold references: they may not lie over the header's.
    if (Overlap({0, headerBytes}, {records, records + uint64_t(count) * sizeof(KeyedRecord)}))
        return false;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t record = records + i * uint32_t(sizeof(KeyedRecord));
        const uint32_t items = ReadWord(s.payload, record);
        uint32_t unused = 0;
        if (!s.LocateOptional(record + 4, uint64_t(items) * sizeof(KeyedPlacement), 4, &unused, &present) ||
            !s.LocateOptional(record + 8, uint64_t(items) * 4, 4, &unused, &present))
            return false;
    }
    return true;
}

bool CheckGroundcover(const Span& s)
{
    if (!CheckSized(s, sizeof(GroundcoverCollection)))
        return false;
    // Another version is emptied, not followed.
    if (ReadWord(s.payload, 0) != GroundcoverCollection::kVersion)
        return true;
    const uint32_t layers = ReadWord(s.payload, 40);
    if (layers > GroundcoverCollection::kMaxLayers)
        return false;
    uint32_t unused = 0;
    bool present = false;
    if (!s.LocateOptional(60, kUnsizedTarget, 1, &unused, &present) ||
        !s.LocateOptional(48, kUnsizedTarget, 1, &unused, &present))
        return false;
    Interval taken[GroundcoverCollection::kMaxLayers + 1] = {{0, sizeof(GroundcoverCollection)}};
    uint32_t takenCount = 1;
    for (uint32_t l = 0; l < layers; ++l)
    {
        const uint32_t entry = 4 + l * uint32_t(sizeof(GroundcoverLayerEntry));
        const uint32_t count = ReadWord(s.payload, entry + 4);
        const uint64_t bytes = uint64_t(count) * uint32_t(sizeof(GroundcoverNode));
        uint32_t items = 0;
        if (!s.LocateOptional(entry, bytes, 4, &items, &present))
            return false;
        if (!present)
            continue;
        // Items hold references: no item word may be reached twice.
        const Interval mine = {items, items + bytes};
        for (uint32_t t = 0; t < takenCount; ++t)
            if (Overlap(mine, taken[t]))
                return false;
        taken[takenCount++] = mine;
        for (uint32_t i = 0; i < count; ++i)
            if (!s.LocateOptional(items + i * uint32_t(sizeof(GroundcoverNode)) +
                                      uint32_t(offsetof(GroundcoverNode, patches)),
                                  kUnsizedTarget, 1, &unused, &present))
                return false;
    }
    return true;
}

// Payloads whose references are single words with no walked arrays.
struct FlatReference
{
    uint32_t at;
    bool optional;
};
struct FlatFormat
{
    Format format;
    uint32_t headerBytes;
    FlatReference references[8];
    uint32_t referenceCount;
    bool ownUnfix;
};
constexpr FlatFormat FlatFormats[] = {
    {Format::AIData, 56, {{4, false}, {8, false}, {40, false}, {44, false}}, 4, true},
    {Format::VehicleSound,
     148,
     {{80, true}, {88, true}, {96, true}, {104, true}, {112, true}, {128, true}, {136, true}, {144, true}},
     8,
     true},
    {Format::CharacterSpec, 16, {{0, true}}, 1, false},
    {Format::CameraTake, 20, {{16, false}}, 1, true},
    {Format::CameraTakeList, 12, {{8, false}}, 1, true},
    {Format::CutsceneData, 84, {{68, true}, {76, true}, {72, true}, {80, true}}, 4, false},
};

const FlatFormat* FlatFormatOf(Format format)
{
    for (const FlatFormat& f : FlatFormats)
        if (f.format == format)
            return &f;
    return nullptr;
}

bool CheckFlat(const FlatFormat& f, const Span& s)
{
    if (!CheckSized(s, f.headerBytes))
        return false;
    for (uint32_t i = 0; i < f.referenceCount; ++i)
    {
        uint32_t offset = 0;
        bool present = false;
        const FlatReference& r = f.references[i];
        if (!(r.optional ? s.LocateOptional(r.at, kUnsizedTarget, 1, &offset, &present)
                         : s.Locate(r.at, kUnsizedTarget, 1, &offset)))
            return false;
    }
    return true;
}

// The character record: {mesh table, skeleton, animations, mesh count}. The table holds the
// count's 32-bit words within the payload; a count with no table is refused.
constexpr uint32_t CharacterMeshCountAt = 12;

bool CheckCharacterSpec(const FlatFormat& f, const Span& s)
{
    if (!CheckFlat(f, s))
        return false;
    const uint32_t meshes = ReadWord(s.payload, CharacterMeshCountAt);
    uint32_t offset = 0;
    bool present = false;
    return s.LocateOptional(0, uint64_t(meshes) * 4, 4, &offset, &present) && (present || meshes == 0);
}

// AI road graph: every array whole in the payload, and every index the queries follow (links,
// cell ranges, section records) naming an element that is there.
constexpr uint32_t AIHeaderBytes = 56;
constexpr uint32_t AINodeBytes = 40;

bool CheckAIData(const Span& s)
{
    if (!CheckSized(s, AIHeaderBytes))
        return false;
    const uint32_t nodeCount = ReadWord(s.payload, 12);
    const int32_t width = int32_t(ReadWord(s.payload, 16));
    const int32_t height = int32_t(ReadWord(s.payload, 20));
    const uint32_t sectionCount = ReadWord(s.payload, 48);
    const uint32_t infoCount = ReadWord(s.payload, 52);
    // Node indexes are 16-bit, 0xFFFF meaning none; every node has its info record.
    if (nodeCount >= 0xFFFF || width < 0 || height < 0 || infoCount < nodeCount)
        return false;
    uint32_t nodes = 0, cells = 0, sections = 0, infos = 0;
    const uint64_t cellCount = uint64_t(width) * uint64_t(height);
    if (!s.Locate(4, uint64_t(nodeCount) * AINodeBytes, 4, &nodes) ||
        !s.Locate(8, cellCount * 4, 4, &cells) || !s.Locate(40, uint64_t(sectionCount) * 36, 4, &sections) ||
        !s.Locate(44, uint64_t(infoCount) * 16, 4, &infos))
        return false;
    // Indexes read from under the header's references would change when they move.
    if ((nodeCount > 0 && nodes < AIHeaderBytes) || (cellCount > 0 && cells < AIHeaderBytes) ||
        (infoCount > 0 && infos < AIHeaderBytes))
        return false;
    auto i16 = [&](uint32_t at)
    {
        int16_t v;
        std::memcpy(&v, s.payload + at, sizeof v);
        return v;
    };
    for (uint32_t n = 0; n < nodeCount; ++n)
    {
        const uint32_t node = nodes + n * AINodeBytes;
        const int8_t links = int8_t(s.payload[node + 36]);
        if (links < 0 || links > 4)
            return false;
        for (int32_t l = 0; l < links; ++l)
            if (i16(node + uint32_t(l) * 2) < 0 || uint32_t(i16(node + uint32_t(l) * 2)) >= nodeCount)
                return false;
        const uint32_t info = infos + n * 16;
        if (int8_t(s.payload[info + 12]) >= 1 &&
            (i16(info + 8) < 0 || uint32_t(i16(info + 8)) >= sectionCount))
            return false;
    }
    for (uint64_t c = 0; c < cellCount; ++c)
    {
        const int32_t count = i16(cells + uint32_t(c) * 4);
        const int32_t first = i16(cells + uint32_t(c) * 4 + 2);
        if (count < 0 || first < 0 || (count > 0 && uint32_t(first + count) > nodeCount))
            return false;
    }
    return true;
}

// Flow graph (the records of resource/hsm_data.h): nodes with their entries and child records,
// each with links, and parameters; then the descriptors with parameters. Parameters of type 6
// hold lists of further parameters, to any depth the data likes: the walk keeps its own stack
// with a depth cap, and every reference word may be reached once only, so no data can make it
// loop. Every text must end inside the payload. The walk lists the reference words in the order
// the fix-up moves them.
constexpr uint32_t HSMHeaderBytes = 32;
constexpr uint32_t HSMMaxDepth = 64;
constexpr uint16_t HSMListKind = 6;

class HSMWalk
{
public:
    HSMWalk(const Span& s, std::vector<uint32_t>* words)
        : m_s(s), m_words(words), m_claimed(s.size / 4 + 1, 0)
    {
    }

    bool Run()
    {
        if (!CheckSized(m_s, HSMHeaderBytes))
            return false;
        uint32_t nodes = 0, groups = 0, nodeCount = 0, groupCount = 0;
        if (!Array(0, 4, 56, &nodes, &nodeCount))
            return false;
        for (uint32_t n = 0; n < nodeCount; ++n)
            if (!Node(nodes + n * 56))
                return false;
        if (!Array(8, 12, 32, &groups, &groupCount))
            return false;
        for (uint32_t g = 0; g < groupCount; ++g)
        {
            const uint32_t group = groups + g * 32;
            uint32_t values = 0, valueCount = 0;
            if (!Text(group + 8) || !Text(group + 12) || !Text(group + 16) ||
                !Array(group + 20, group + 24, 16, &values, &valueCount) || !Values(values, valueCount))
                return false;
        }
        return true;
    }

private:
    // Claims a word: 1 for a reference, 2 for a count; a word claimed both ways, or a reference
    // claimed twice, fails.
    bool Claim(uint32_t at, uint8_t kind)
    {
        if (at % 4 != 0 || uint64_t(at) + 4 > m_s.size)
            return false;
        uint8_t& c = m_claimed[at / 4];
        if (c == 1 || (c != 0 && c != kind))
            return false;
        c = kind;
        return true;
    }
    bool Reference(uint32_t at)
    {
        if (!Claim(at, 1))
            return false;
        if (m_words != nullptr)
            m_words->push_back(at);
        return true;
    }
    // A reference to a NUL-terminated text, which must end inside the payload.
    bool Text(uint32_t at)
    {
        uint32_t offset = 0;
        return Reference(at) && m_s.Locate(at, kUnsizedTarget, 1, &offset) &&
               std::memchr(m_s.payload + offset, 0, m_s.size - offset) != nullptr;
    }
    // A reference at `at` to `count` (an i32 at countAt) elements of `bytes` each.
    bool Array(uint32_t at, uint32_t countAt, uint32_t bytes, uint32_t* offset, uint32_t* count)
    {
        if (!Reference(at) || !Claim(countAt, 2))
            return false;
        const int32_t n = int32_t(ReadWord(m_s.payload, countAt));
        *count = uint32_t(n);
        return n >= 0 && m_s.Locate(at, uint64_t(n) * bytes, 4, offset);
    }

    bool Node(uint32_t node)
    {
        uint32_t first = 0, firstCount = 0, second = 0, secondCount = 0, values = 0, valueCount = 0;
        if (!Array(node + 16, node + 20, 24, &first, &firstCount) ||
            !Array(node + 24, node + 28, 24, &second, &secondCount) ||
            !Array(node + 32, node + 36, 16, &values, &valueCount) || !Text(node + 40))
            return false;
        for (uint32_t i = 0; i < firstCount; ++i)
        {
            const uint32_t record = first + i * 24;
            uint32_t entries = 0, entryCount = 0;
            if (!Array(record + 12, record + 16, 24, &entries, &entryCount))
                return false;
            for (uint32_t e = 0; e < entryCount; ++e)
                if (!Text(entries + e * 24 + 16))
                    return false;
        }
        for (uint32_t i = 0; i < secondCount; ++i)
        {
            const uint32_t record = second + i * 24;
            uint32_t elements = 0, elementCount = 0;
            if (!Array(record + 8, record + 12, 32, &elements, &elementCount) || !Text(record + 16))
                return false;
            for (uint32_t e = 0; e < elementCount; ++e)
            {
                const uint32_t element = elements + e * 32;
                uint32_t items = 0, itemCount = 0;
                if (!Array(element + 20, element + 24, 24, &items, &itemCount))
                    return false;
                for (uint32_t k = 0; k < itemCount; ++k)
                    if (!Text(items + k * 24 + 16))
                        return false;
            }
        }
        return Values(values, valueCount);
    }

    // Value arrays, walked with a stack of their own; each value's data reference is moved,
    // then its pairs or element references.
    bool Values(uint32_t values, uint32_t count)
    {
        struct Pending
        {
            uint32_t values;
            uint32_t count;
            uint32_t depth;
        };
        std::vector<Pending> stack = {{values, count, 0}};
        while (!stack.empty())
        {
            const Pending p = stack.back();
            stack.pop_back();
            // Later arrays go on the stack first, so the walk keeps the data's order.
            std::vector<Pending> nested;
            for (uint32_t v = 0; v < p.count; ++v)
            {
                const uint32_t value = p.values + v * 16;
                // The kind and count share a word, read as a count.
                if (!Claim(value + 12, 2))
                    return false;
                uint16_t kind;
                int16_t elements;
                std::memcpy(&kind, m_s.payload + value + 12, 2);
                std::memcpy(&elements, m_s.payload + value + 14, 2);
                const uint32_t pairBytes = kind == HSMListKind ? 8 : 4;
                uint32_t data = 0;
                if (elements < 0 || !Reference(value + 8) ||
                    !m_s.Locate(value + 8, uint64_t(elements) * pairBytes, 4, &data))
                    return false;
                for (int32_t e = 0; e < elements; ++e)
                {
                    if (kind != HSMListKind)
                    {
                        if (!Text(data + uint32_t(e) * 4))
                            return false;
                        continue;
                    }
                    const uint32_t pair = data + uint32_t(e) * 8;
                    if (!Reference(pair) || !Claim(pair + 4, 2))
                        return false;
                    int16_t inner;
                    std::memcpy(&inner, m_s.payload + pair + 4, 2);
                    uint32_t innerValues = 0;
                    if (inner < 0 || p.depth + 1 > HSMMaxDepth ||
                        !m_s.Locate(pair, uint64_t(inner) * 16, 4, &innerValues))
                        return false;
                    nested.push_back({innerValues, uint32_t(inner), p.depth + 1});
                }
            }
            stack.insert(stack.end(), nested.rbegin(), nested.rend());
        }
        return true;
    }

    const Span& m_s;
    std::vector<uint32_t>* m_words;
    std::vector<uint8_t> m_claimed;
};

bool CheckHSMData(const Span& s)
{
    return HSMWalk(s, nullptr).Run();
}

void MoveHSMData(uint8_t* payload, const Span& s, int32_t delta)
{
    std::vector<uint32_t> words;
    if (!HSMWalk(s, &words).Run())
        return;
    for (uint32_t at : words)
        WriteWord(payload, at, ReadWord(payload, at) + uint32_t(delta));
}

// The character list's entries are fixed only when it has some.
constexpr uint32_t CharacterListBytes = 12;
bool CharacterListHasEntries(const uint8_t* payload)
{
    return ReadWord(payload, 8) != 0;
}

// Trigger data: box (48-byte), sphere (24) and point (32) records, then the grid's 8-byte cells,
// each naming a list of i16 trigger indexes.
constexpr uint32_t TriggerHeaderBytes = 56;
struct TriggerArray
{
    uint32_t at;
    uint32_t countAt;
    uint32_t recordBytes;
};
constexpr TriggerArray TriggerArrays[3] = {{4, 8, 48}, {12, 16, 24}, {20, 24, 32}};
constexpr uint32_t TriggerCellsAt = 28;
constexpr uint32_t TriggerCellBytes = 8;

// The cell count, or false when the grid's figures are negative or too large for the payload.
bool TriggerCellCount(const Span& s, uint32_t* count)
{
    const int32_t width = int32_t(ReadWord(s.payload, 32));
    const int32_t height = int32_t(ReadWord(s.payload, 36));
    if (width < 0 || height < 0)
        return false;
    const uint64_t n = uint64_t(width) * uint64_t(height);
    if (n * TriggerCellBytes > s.size)
        return false;
    *count = uint32_t(n);
    return true;
}

bool CheckTriggerData(const Span& s)
{
    if (!CheckSized(s, TriggerHeaderBytes))
        return false;
    uint32_t offset = 0;
    int64_t total = 0;
    for (const TriggerArray& a : TriggerArrays)
    {
        const int32_t count = int32_t(ReadWord(s.payload, a.countAt));
        if (count < 0 || !s.Locate(a.at, uint64_t(count) * a.recordBytes, 4, &offset))
            return false;
        total += count;
    }
    // Trigger indexes are signed 16-bit: every record must be reachable by one.
    if (total >= 32768)
        return false;
    uint32_t cellCount = 0;
    uint32_t cells = 0;
    if (!TriggerCellCount(s, &cellCount) ||
        !s.Locate(TriggerCellsAt, uint64_t(cellCount) * TriggerCellBytes, 4, &cells))
        return false;
    // The cells hold references: they may not lie over the header's.
    if (cellCount > 0 &&
        Overlap({0, TriggerHeaderBytes}, {cells, cells + uint64_t(cellCount) * TriggerCellBytes}))
        return false;
    for (uint32_t i = 0; i < cellCount; ++i)
    {
        const uint32_t cell = cells + i * TriggerCellBytes;
        int16_t indexes = 0;
        std::memcpy(&indexes, s.payload + cell + 4, sizeof indexes);
        if (indexes < 0 || !s.Locate(cell, uint64_t(indexes) * 2, 2, &offset))
            return false;
        // Every listed index must name a record.
        for (int16_t k = 0; k < indexes; ++k)
        {
            int16_t index = 0;
            std::memcpy(&index, s.payload + offset + 2u * uint32_t(k), sizeof index);
            if (index < 0 || index >= total)
                return false;
        }
    }
    return true;
}

// Payloads of nested record arrays: a reference in a record names `count` elements (the count
// read from the same record), and elements may hold references of their own.
struct RecordLayout;
struct RefLayout
{
    uint32_t at;
    bool optional;
    uint32_t countAt;   // with countBytes 0 the target has no stated size
    uint8_t countBytes; // 1: u8, 2: i16, 4: i32 (or u32 when unsignedCount)
    bool unsignedCount;
    uint32_t elementBytes;
    const RecordLayout* elements; // null: the elements hold no references
    int32_t onlyWhenNonZeroAt;    // -1, or the record word that must be non-zero for this reference
    uint32_t alignment = 4;       // of a sized target's offset
};
struct RecordLayout
{
    const RefLayout* refs;
    uint32_t refCount;
    // Bytes of which one must be non-zero for the record's references to be walked (-1: none).
    int8_t activeByteA = -1;
    int8_t activeByteB = -1;
};
struct NestedFormat
{
    Format format;
    uint32_t headerBytes;
    RecordLayout header;
    bool ownUnfix;
};

constexpr RefLayout RoadSegmentIndexes[] = {{24, false, 28, 4, false, 4, nullptr, -1}};
// The segment's control points: a byte count at 28 of 16-byte points, read as vectors, so on a
// 16-byte boundary.
constexpr RefLayout SegmentReference[] = {{24, false, 28, 1, true, 16, nullptr, -1, 16}};
constexpr RefLayout ListSegmentIndexes[] = {{4, false, 8, 4, false, 4, nullptr, -1}};
constexpr RecordLayout MapRoad = {RoadSegmentIndexes, 1};
constexpr RecordLayout MapSegment = {SegmentReference, 1};
constexpr RecordLayout MapList = {ListSegmentIndexes, 1};
constexpr RefLayout RoadMapHeader[] = {{4, false, 8, 4, false, 32, &MapRoad, -1},
                                       {12, false, 16, 4, false, 48, &MapSegment, -1},
                                       {20, false, 24, 4, false, 12, &MapList, -1}};

constexpr RefLayout LanePoints[] = {{20, false, 24, 4, true, 32, nullptr, -1}};
constexpr RecordLayout NetworkLane = {LanePoints, 1};
constexpr RefLayout RoadLanes[] = {{40, false, 44, 2, false, 32, &NetworkLane, -1}};
constexpr RecordLayout NetworkRoad = {RoadLanes, 1};
constexpr RefLayout RoadNetworkHeader[] = {{4, false, 12, 4, false, 48, &NetworkRoad, -1},
                                           {8, false, 16, 4, false, 24, nullptr, -1}};

constexpr RefLayout ReverbEntryReference[] = {{4, true, 0, 0, false, 0, nullptr, -1}};
constexpr RecordLayout ReverbEntry = {ReverbEntryReference, 1};
constexpr RefLayout ReverbRoadEntries[] = {{52, false, 56, 4, false, 12, &ReverbEntry, -1}};
constexpr RecordLayout ReverbRoad = {ReverbRoadEntries, 1};
constexpr RefLayout ReverbHeader[] = {{48, false, 52, 4, false, 60, &ReverbRoad, -1}};

constexpr RefLayout CutsceneReference[] = {{0, false, 0, 0, false, 0, nullptr, -1}};
constexpr RecordLayout CutsceneEntry = {CutsceneReference, 1};
constexpr RefLayout CutsceneListHeader[] = {{12, false, 16, 4, false, 4, &CutsceneEntry, 8},
                                            {8, true, 0, 0, false, 0, nullptr, -1}};

constexpr RefLayout TrafficItemReference[] = {{0, false, 0, 0, false, 0, nullptr, -1}};
constexpr RecordLayout TrafficItem = {TrafficItemReference, 1};
constexpr RefLayout TrafficItemListItems[] = {{4, false, 0, 4, true, 40, &TrafficItem, -1}};
constexpr RecordLayout TrafficItemList = {TrafficItemListItems, 1};
constexpr RefLayout TrafficZoneReferences[] = {
    {16, false, 0, 0, false, 0, nullptr, -1}, {32, false, 0, 0, false, 0, nullptr, -1},
    {20, false, 0, 0, false, 0, nullptr, -1}, {24, false, 0, 0, false, 0, nullptr, -1},
    {28, false, 0, 0, false, 0, nullptr, -1}, {40, false, 0, 0, false, 0, nullptr, -1},
    {44, false, 0, 0, false, 0, nullptr, -1}, {48, false, 0, 0, false, 0, nullptr, -1},
    {52, false, 0, 0, false, 0, nullptr, -1}, {56, false, 0, 0, false, 0, nullptr, -1},
    {60, false, 0, 0, false, 0, nullptr, -1}, {36, false, 0, 0, false, 0, nullptr, -1}};
// A zone whose bytes 0 and 5 are both 0 is empty and keeps its words.
constexpr RecordLayout TrafficZone = {TrafficZoneReferences, 12, 0, 5};
constexpr RefLayout TrafficZoneEntry[] = {{0, false, 0, 0, false, 64, &TrafficZone, -1}};
constexpr RecordLayout TrafficZoneTableEntry = {TrafficZoneEntry, 1};
constexpr RefLayout TrafficHeader[] = {
    {8, false, 0, 0, false, 8, &TrafficItemList, -1}, {12, false, 2, 2, true, 4, &TrafficZoneTableEntry, -1},
    {44, false, 0, 0, false, 0, nullptr, -1},         {48, false, 0, 0, false, 0, nullptr, -1},
    {52, false, 0, 0, false, 0, nullptr, -1},         {56, false, 0, 0, false, 0, nullptr, -1},
    {60, false, 0, 0, false, 0, nullptr, -1},         {64, false, 0, 0, false, 0, nullptr, -1},
    {68, false, 0, 0, false, 0, nullptr, -1},         {16, false, 0, 0, false, 0, nullptr, -1},
    {24, false, 0, 0, false, 0, nullptr, -1}};

constexpr RefLayout VehicleListHeader[] = {{12, false, 4, 4, true, 96, nullptr, -1},
                                           {16, false, 8, 4, true, 16, nullptr, -1}};
constexpr RefLayout WheelListHeader[] = {{4, false, 0, 4, true, 72, nullptr, -1}};

constexpr NestedFormat NestedFormats[] = {
    {Format::VehicleList, 32, {VehicleListHeader, 2}, true},
    {Format::WheelList, 16, {WheelListHeader, 1}, true},
    {Format::TrafficLaneData, 72, {TrafficHeader, 11}, true},
    {Format::RoadMapData, 28, {RoadMapHeader, 3}, false},
    {Format::RoadNetworkData, 20, {RoadNetworkHeader, 2}, false},
    {Format::ReverbRoadData, 56, {ReverbHeader, 1}, true},
    {Format::CutsceneList, 20, {CutsceneListHeader, 2}, false},
};

const NestedFormat* NestedFormatOf(Format format)
{
    for (const NestedFormat& f : NestedFormats)
        if (f.format == format)
            return &f;
    return nullptr;
}

// The element count of a reference, or false when it is negative.
bool ElementCount(const uint8_t* payload, uint32_t record, const RefLayout& r, uint64_t* count)
{
    if (r.countBytes == 0)
    {
        // A single record, or a target with no stated size.
        *count = r.elements != nullptr ? 1 : 0;
        return true;
    }
    if (r.countBytes == 1)
    {
        *count = payload[record + r.countAt];
        return true;
    }
    if (r.countBytes == 2)
    {
        int16_t n;
        std::memcpy(&n, payload + record + r.countAt, sizeof n);
        if (r.unsignedCount)
        {
            *count = uint16_t(n);
            return true;
        }
        *count = uint64_t(n < 0 ? 0 : n);
        return n >= 0;
    }
    const uint32_t n = ReadWord(payload, record + r.countAt);
    *count = n;
    return r.unsignedCount || int32_t(n) >= 0;
}

bool Inactive(const uint8_t* payload, uint32_t record, const RecordLayout& layout)
{
    if (layout.activeByteA < 0)
        return false;
    return payload[record + uint32_t(layout.activeByteA)] == 0 &&
           payload[record + uint32_t(layout.activeByteB)] == 0;
}

bool Skipped(const uint8_t* payload, uint32_t record, const RefLayout& r)
{
    return r.onlyWhenNonZeroAt >= 0 && ReadWord(payload, record + uint32_t(r.onlyWhenNonZeroAt)) == 0;
}

// Every reference word is claimed once: a word two references would move fails the check.
bool CheckRecord(const Span& s, uint32_t record, uint32_t recordBytes, const RecordLayout& layout,
                 std::vector<uint8_t>& claimed)
{
    if (layout.activeByteA >= 0 &&
        (uint32_t(layout.activeByteA) >= recordBytes || uint32_t(layout.activeByteB) >= recordBytes))
        return false;
    if (Inactive(s.payload, record, layout))
        return true;
    for (uint32_t i = 0; i < layout.refCount; ++i)
    {
        const RefLayout& r = layout.refs[i];
        if (r.at + 4 > recordBytes || (r.countBytes != 0 && r.countAt + r.countBytes > recordBytes))
            return false;
        if (Skipped(s.payload, record, r))
            continue;
        const uint32_t word = (record + r.at) / 4;
        if ((record + r.at) % 4 != 0 || claimed[word] != 0)
            return false;
        claimed[word] = 1;
        // A count read from a word some reference moves would change with the fix-up.
        if (r.countBytes != 0)
        {
            const uint32_t countWord = (record + r.countAt) / 4;
            if (claimed[countWord] == 1)
                return false;
            claimed[countWord] = 2;
        }
        uint64_t count = 0;
        if (!ElementCount(s.payload, record, r, &count))
            return false;
        const uint64_t bytes =
            r.countBytes == 0 && r.elements == nullptr ? kUnsizedTarget : count * r.elementBytes;
        uint32_t offset = 0;
        bool present = true;
        const uint32_t alignment = r.countBytes == 0 && r.elements == nullptr ? 1 : r.alignment;
        if (!(r.optional ? s.LocateOptional(record + r.at, bytes, alignment, &offset, &present)
                         : s.Locate(record + r.at, bytes, alignment, &offset)))
            return false;
        if (!present || r.elements == nullptr)
            continue;
        for (uint64_t e = 0; e < count; ++e)
            if (!CheckRecord(s, offset + uint32_t(e) * r.elementBytes, r.elementBytes, *r.elements, claimed))
                return false;
    }
    return true;
}

// `claimed` is left marking every reference word (1) and count word (2) of an accepted payload.
bool CheckNested(const NestedFormat& f, const Span& s, std::vector<uint8_t>& claimed)
{
    if (!CheckSized(s, f.headerBytes))
        return false;
    claimed.assign(s.size / 4 + 1, 0);
    return CheckRecord(s, 0, f.headerBytes, f.header, claimed);
}

bool CheckNested(const NestedFormat& f, const Span& s)
{
    std::vector<uint8_t> claimed;
    return CheckNested(f, s, claimed);
}

// Vehicle graphics: a header of 40 bytes, 80-byte part records (16-byte aligned for their
// vector at 32), and the embedded keyed list at 28.
constexpr uint32_t GraphicsHeaderBytes = 40;
constexpr uint32_t GraphicsPartBytes = 80;

bool CheckVehicleGraphics(const Span& s)
{
    if (!CheckSized(s, GraphicsHeaderBytes))
        return false;
    uint32_t offset = 0, parts = 0;
    bool present = false;
    const uint32_t count = s.payload[19];
    if (!s.Locate(0, kUnsizedTarget, 1, &offset) ||
        !s.Locate(12, uint64_t(count) * GraphicsPartBytes, 16, &parts) ||
        !s.LocateOptional(24, kUnsizedTarget, 1, &offset, &present) ||
        !CheckKeyedRecordList(s, 28, GraphicsHeaderBytes))
        return false;
    if (count == 0)
        return true;
    // The parts hold references and take their flags: not over the header or the keyed records.
    const Interval mine = {parts, parts + uint64_t(count) * GraphicsPartBytes};
    if (Overlap(mine, {0, GraphicsHeaderBytes}))
        return false;
    uint32_t records = 0;
    if (s.LocateOptional(36, 0, 1, &records, &present) && present &&
        Overlap(mine, {records, records + uint64_t(std::max<uint32_t>(ReadWord(s.payload, 28), 1)) *
                                              sizeof(KeyedRecord)}))
        return false;
    for (uint32_t i = 0; i < count; ++i)
        if (!s.LocateOptional(parts + i * GraphicsPartBytes, kUnsizedTarget, 1, &offset, &present))
            return false;
    return true;
}

// Traffic zones: only where each zone lies and whether it holds something is read here; the
// traffic system checks the reach of a zone's roads, markers, lane links and junctions itself
// when the data arrives, and again when it moves.
bool CheckTrafficZones(const Span& s, const std::vector<uint8_t>& references)
{
    uint16_t zones = 0;
    std::memcpy(&zones, s.payload + 2, sizeof zones);
    uint32_t table = 0;
    if (!s.Locate(12, uint64_t(zones) * 4, 4, &table))
        return false;
    for (uint32_t z = 0; z < zones; ++z)
    {
        uint32_t zone = 0;
        if (!s.Locate(table + 4 * z, 64, 4, &zone))
            return false;
        // Its active bytes (0 and 5) are read as data: not from a reference word, such as the
        // table's own entries, which a move changes.
        if (references[zone / 4] == 1 || references[zone / 4 + 1] == 1)
            return false;
    }
    return true;
}

bool CheckFormat(Format format, const Span& s)
{
    if (format == Format::TrafficLaneData)
    {
        std::vector<uint8_t> references;
        return CheckNested(*NestedFormatOf(format), s, references) && CheckTrafficZones(s, references);
    }
    if (format == Format::AIData)
        return CheckAIData(s);
    if (format == Format::HSMData)
        return CheckHSMData(s);
    if (format == Format::VehicleGraphicsSpec)
        return CheckVehicleGraphics(s);
    if (const NestedFormat* nested = NestedFormatOf(format); nested != nullptr)
        return CheckNested(*nested, s);
    if (const FlatFormat* flat = FlatFormatOf(format); flat != nullptr)
        return format == Format::CharacterSpec ? CheckCharacterSpec(*flat, s) : CheckFlat(*flat, s);
    uint32_t offset = 0;
    bool present = false;
    switch (format)
    {
    case Format::ZoneHeader:
        return CheckSized(s, sizeof(ZoneHeader)) &&
               s.Locate(40, uint64_t(ReadWord(s.payload, 36)) * sizeof(DovResource::THandle), 4, &offset);
    case Format::DynamicInstanceList:
        return CheckInstanceList(s, sizeof(DynamicInstance));
    case Format::LightInstanceList:
        return CheckInstanceList(s, sizeof(ZoneLightRecord));
    case Format::WorldObject:
        return CheckSized(s, sizeof(WorldObject)) && s.Locate(16, kUnsizedTarget, 1, &offset) &&
               CheckKeyedRecordList(s, 20, sizeof(WorldObject));
    case Format::GroundcoverCollection:
        return CheckGroundcover(s);
    case Format::GroundcoverInstances:
        return true;
    case Format::SurfaceSounds:
        return CheckSized(s, sizeof(SurfaceSounds)) && s.Locate(8, kUnsizedTarget, 1, &offset) &&
               s.Locate(32, kUnsizedTarget, 1, &offset) &&
               s.LocateOptional(40, kUnsizedTarget, 1, &offset, &present) &&
               s.Locate(48, kUnsizedTarget, 1, &offset);
    case Format::TriggerData:
        return CheckTriggerData(s);
    case Format::CharacterList:
        return CheckSized(s, CharacterListBytes) &&
               (!CharacterListHasEntries(s.payload) || s.Locate(0, kUnsizedTarget, 1, &offset));
    case Format::ControlMesh:
        return true;
    default:
        return false;
    }
}

// Moves one reference; `optional` keeps a 0 at 0.
void Move(uint8_t* payload, uint32_t at, int32_t delta, bool optional)
{
    const uint32_t value = ReadWord(payload, at);
    if (optional && value == 0)
        return;
    WriteWord(payload, at, value + uint32_t(delta));
}

// Where the records of the reference at `at` lie, read before it moves; false when absent.
bool RecordsAt(const Span& s, uint32_t at, uint32_t* offset)
{
    bool present = false;
    return s.LocateOptional(at, 0, 1, offset, &present) && present;
}

void MoveTriggerCells(uint8_t* payload, const Span& s, int32_t delta)
{
    uint32_t cellCount = 0;
    uint32_t cells = 0;
    if (!TriggerCellCount(s, &cellCount) || !RecordsAt(s, TriggerCellsAt, &cells))
        return;
    for (uint32_t i = 0; i < cellCount; ++i)
        Move(payload, cells + i * TriggerCellBytes, delta, false);
}

// A checked record's references and their elements; `back` walks elements before their array.
void MoveRecord(uint8_t* payload, const Span& s, uint32_t record, const RecordLayout& layout, int32_t delta,
                bool back)
{
    if (Inactive(payload, record, layout))
        return;
    for (uint32_t i = 0; i < layout.refCount; ++i)
    {
        const RefLayout& r = layout.refs[i];
        if (Skipped(payload, record, r))
            continue;
        uint32_t offset = 0;
        const bool present = RecordsAt(s, record + r.at, &offset);
        if (!back)
            Move(payload, record + r.at, delta, r.optional);
        uint64_t count = 0;
        if (present && r.elements != nullptr && ElementCount(payload, record, r, &count))
            for (uint64_t e = 0; e < count; ++e)
                MoveRecord(payload, s, offset + uint32_t(e) * r.elementBytes, *r.elements, delta, back);
        if (back)
            Move(payload, record + r.at, delta, r.optional);
    }
}

void MoveKeyedRecords(uint8_t* payload, const Span& s, uint32_t at, int32_t delta)
{
    const uint32_t count = ReadWord(payload, at);
    uint32_t records = 0;
    const bool haveRecords = RecordsAt(s, at + 8, &records);
    Move(payload, at + 8, delta, true);
    Move(payload, at + 4, delta, true);
    if (!haveRecords)
        return;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t record = records + i * uint32_t(sizeof(KeyedRecord));
        Move(payload, record + 4, delta, true);
        Move(payload, record + 8, delta, true);
    }
}

// What the culling follows in a collection that passed its reference check: every node's child
// count and child indexes, its patch array whole, each patch's material record and instance
// block table entry inside the collection, and trees that reach no node twice (a cycle would
// recurse without end) and no deeper than the culling walks. A collection that fails loads
// empty, like one of another version, and its zone loads as usual.
struct GroundcoverTreeWalk
{
    uint32_t node;
    uint32_t nextChild;
};

bool GroundcoverPatchesUsable(const Span& s, uint32_t node)
{
    const uint32_t patchCount = ReadWord(s.payload, node + uint32_t(offsetof(GroundcoverNode, patchCount)));
    if (patchCount == 0)
        return true;
    uint32_t patches = 0;
    if (ReadWord(s.payload, node + uint32_t(offsetof(GroundcoverNode, patches))) == 0 ||
        !s.Locate(node + uint32_t(offsetof(GroundcoverNode, patches)),
                  uint64_t(patchCount) * sizeof(GroundcoverPatch), 4, &patches))
        return false;
    for (uint32_t i = 0; i < patchCount; ++i)
    {
        const uint32_t patch = patches + i * uint32_t(sizeof(GroundcoverPatch));
        const uint32_t material =
            ReadWord(s.payload, patch + uint32_t(offsetof(GroundcoverPatch, materialIndex)));
        uint16_t block = 0;
        std::memcpy(&block, s.payload + patch + offsetof(GroundcoverPatch, blockIndex), sizeof block);
        uint32_t unused = 0;
        if (ReadWord(s.payload, 48) == 0 || ReadWord(s.payload, 60) == 0 ||
            !s.Locate(48, (uint64_t(material) + 1) * sizeof(GroundcoverMaterialRecord), 4, &unused) ||
            !s.Locate(60, (uint64_t(block) + 1) * 4, 4, &unused))
            return false;
    }
    return true;
}

bool GroundcoverLayerUsable(const Span& s, uint32_t nodes, uint32_t nodeCount)
{
    GroundcoverTreeWalk stack[kGroundcoverMaxTreeDepth];
    uint32_t depth = 1, visits = 1;
    stack[0] = {0, 0};
    if (!GroundcoverPatchesUsable(s, nodes))
        return false;
    while (depth > 0)
    {
        GroundcoverTreeWalk& top = stack[depth - 1];
        const uint32_t at = nodes + top.node * uint32_t(sizeof(GroundcoverNode));
        const uint32_t children = ReadWord(s.payload, at + uint32_t(offsetof(GroundcoverNode, childCount)));
        if (children > GroundcoverNode::kMaxChildren)
            return false;
        if (top.nextChild == children)
        {
            --depth;
            continue;
        }
        const uint32_t child = ReadWord(s.payload, at + 4 * top.nextChild++);
        // A node reached twice means the links are not a tree: with a cycle they never end.
        if (child >= nodeCount || ++visits > nodeCount || depth == kGroundcoverMaxTreeDepth ||
            !GroundcoverPatchesUsable(s, nodes + child * uint32_t(sizeof(GroundcoverNode))))
            return false;
        stack[depth++] = {child, 0};
    }
    return true;
}

bool GroundcoverTreesUsable(const Span& s)
{
    const uint32_t layers = ReadWord(s.payload, 40);
    for (uint32_t l = 0; l < layers && l < GroundcoverCollection::kMaxLayers; ++l)
    {
        const uint32_t entry = 4 + l * uint32_t(sizeof(GroundcoverLayerEntry));
        const uint32_t count = ReadWord(s.payload, entry + 4);
        uint32_t nodes = 0;
        if (count == 0 || ReadWord(s.payload, entry) == 0)
            continue;
        if (!s.Locate(entry, uint64_t(count) * sizeof(GroundcoverNode), 4, &nodes) ||
            !GroundcoverLayerUsable(s, nodes, count))
            return false;
    }
    return true;
}

// The layers' items and then their arrays (un-fix order); the fix-up order is the reverse and
// touches the same words, each once.
void MoveGroundcoverLayers(uint8_t* payload, const Span& s, int32_t delta)
{
    const uint32_t layers = ReadWord(payload, 40);
    for (uint32_t l = 0; l < layers && l < GroundcoverCollection::kMaxLayers; ++l)
    {
        const uint32_t entry = 4 + l * uint32_t(sizeof(GroundcoverLayerEntry));
        uint32_t items = 0;
        if (RecordsAt(s, entry, &items))
        {
            const uint32_t count = ReadWord(payload, entry + 4);
            for (uint32_t i = 0; i < count; ++i)
                Move(payload,
                     items + i * uint32_t(sizeof(GroundcoverNode)) +
                         uint32_t(offsetof(GroundcoverNode, patches)),
                     delta, true);
        }
        Move(payload, entry, delta, true);
    }
}

} // namespace

bool WorldPayload::Check(Format format, const uint8_t* payload, uint32_t size, uint32_t base)
{
    if (payload == nullptr)
        return false;
    return CheckFormat(format, Span{payload, size, base});
}

void WorldPayload::Fix(Format format, uint8_t* payload, uint32_t size, uint32_t base, int32_t delta)
{
    const Span s{payload, size, base};
    switch (format)
    {
    case Format::ZoneHeader:
        Move(payload, 40, delta, false);
        break;
    case Format::DynamicInstanceList:
    case Format::LightInstanceList:
        Move(payload, 4, delta, true);
        break;
    case Format::WorldObject:
        Move(payload, 16, delta, false);
        MoveKeyedRecords(payload, s, 20, delta);
        break;
    case Format::GroundcoverCollection:
        if (ReadWord(payload, 0) != GroundcoverCollection::kVersion)
        {
            // Loads as an empty collection.
            WriteWord(payload, 40, 0);
            WriteWord(payload, 52, 0);
            break;
        }
        // Trees the culling cannot follow load empty too; the two references still move, so
        // the un-fix and every later move treat the payload as any other of version 3.
        if (!GroundcoverTreesUsable(s))
        {
            WriteWord(payload, 40, 0);
            WriteWord(payload, 52, 0);
        }
        Move(payload, 60, delta, true);
        Move(payload, 48, delta, true);
        MoveGroundcoverLayers(payload, s, delta);
        break;
    case Format::GroundcoverInstances:
        break;
    case Format::SurfaceSounds:
        Move(payload, 8, delta, false);
        Move(payload, 32, delta, false);
        Move(payload, 40, delta, true);
        Move(payload, 48, delta, false);
        break;
    case Format::TriggerData:
        // The cells are found through the grid reference before it moves; each word moves once,
        // so the result is that of 28, 4, 12, 20 and then the cells.
        MoveTriggerCells(payload, s, delta);
        Move(payload, TriggerCellsAt, delta, false);
        for (const TriggerArray& a : TriggerArrays)
            Move(payload, a.at, delta, false);
        break;
    case Format::CharacterList:
        if (CharacterListHasEntries(payload))
            Move(payload, 0, delta, false);
        break;
    case Format::HSMData:
        MoveHSMData(payload, s, delta);
        break;
    case Format::VehicleGraphicsSpec:
    {
        uint32_t parts = 0;
        const bool haveParts = RecordsAt(s, 12, &parts);
        Move(payload, 0, delta, false);
        Move(payload, 12, delta, false);
        for (uint32_t i = 0; haveParts && i < payload[19]; ++i)
        {
            uint8_t* part = payload + parts + i * GraphicsPartBytes;
            Move(payload, parts + i * GraphicsPartBytes, delta, true);
            float x, z;
            std::memcpy(&x, part + 32, sizeof x);
            std::memcpy(&z, part + 40, sizeof z);
            part[24] = x < 0.0f ? 1 : 0;
            part[25] = z > 0.0f ? 1 : 0;
        }
        Move(payload, 24, delta, true);
        MoveKeyedRecords(payload, s, 28, delta);
        break;
    }
    default:
        if (const FlatFormat* flat = FlatFormatOf(format); flat != nullptr)
            for (uint32_t i = 0; i < flat->referenceCount; ++i)
                Move(payload, flat->references[i].at, delta, flat->references[i].optional);
        if (const NestedFormat* nested = NestedFormatOf(format); nested != nullptr)
            MoveRecord(payload, s, 0, nested->header, delta, false);
        break;
    }
}

void WorldPayload::Unfix(Format format, uint8_t* payload, uint32_t size, uint32_t base, int32_t delta)
{
    const Span s{payload, size, base};
    switch (format)
    {
    case Format::ZoneHeader:
        Move(payload, 40, -delta, false);
        break;
    case Format::DynamicInstanceList:
    {
        // No run-time address survives a move.
        uint32_t instances = 0;
        if (RecordsAt(s, 4, &instances))
        {
            const int32_t count = int32_t(ReadWord(payload, 8));
            for (int32_t i = 0; i < count; ++i)
                WriteWord(payload, instances + uint32_t(i) * uint32_t(sizeof(DynamicInstance)) + 64, 0);
        }
        Move(payload, 4, -delta, true);
        break;
    }
    case Format::LightInstanceList:
        Move(payload, 4, -delta, true);
        break;
    case Format::GroundcoverCollection:
        // A collection of another version was never fixed up.
        if (ReadWord(payload, 0) != GroundcoverCollection::kVersion)
            break;
        MoveGroundcoverLayers(payload, s, -delta);
        Move(payload, 48, -delta, true);
        Move(payload, 60, -delta, true);
        break;
    case Format::SurfaceSounds:
        Move(payload, 8, -delta, false);
        Move(payload, 32, -delta, false);
        Move(payload, 40, -delta, true);
        Move(payload, 48, -delta, false);
        break;
    case Format::TriggerData:
        MoveTriggerCells(payload, s, -delta);
        for (const TriggerArray& a : TriggerArrays)
            Move(payload, a.at, -delta, false);
        Move(payload, TriggerCellsAt, -delta, false);
        break;
    case Format::CharacterList:
        if (CharacterListHasEntries(payload))
            Move(payload, 0, -delta, false);
        break;
    case Format::HSMData:
        // The loader's un-fix leaves the payload alone; moves go through the relocation, which
        // fixes the address form again.
        break;
    default:
        if (const FlatFormat* flat = FlatFormatOf(format); flat != nullptr && flat->ownUnfix)
            for (uint32_t i = 0; i < flat->referenceCount; ++i)
                Move(payload, flat->references[i].at, -delta, flat->references[i].optional);
        if (const NestedFormat* nested = NestedFormatOf(format); nested != nullptr && nested->ownUnfix)
            MoveRecord(payload, s, 0, nested->header, -delta, true);
        break;
    }
}

// --- Handler ------------------------------------------------------------------------------------

namespace
{
CameraTakePreparation g_cameraTakePreparation = nullptr;
} // namespace

void SetCameraTakePreparation(CameraTakePreparation prepare)
{
    g_cameraTakePreparation = prepare;
}

void WorldPayloadResourceType::ResolvePointersWithin(const ResourceDeltas& deltas, void* record,
                                                     uint32_t size)
{
    auto* payload = static_cast<uint8_t*>(record);
    if (!WorldPayload::Check(m_format, payload, size, 0))
        return;
    WorldPayload::Fix(m_format, payload, size, 0, deltas[0]);
    // Arrival only: a move fixes the address form again without preparing the take twice.
    if (m_format == Format::CameraTake && g_cameraTakePreparation != nullptr)
    {
        // The check above keeps the fixed reference inside the payload.
        const uintptr_t take = uintptr_t(ReadWord(payload, 16));
        const uintptr_t at = take - reinterpret_cast<uintptr_t>(payload);
        if (take >= reinterpret_cast<uintptr_t>(payload) && at < size)
            g_cameraTakePreparation(reinterpret_cast<void*>(take), uint32_t(size - at));
    }
}

void WorldPayloadResourceType::UnresolvePointersWithin(const ResourceDeltas& deltas, void* record,
                                                       uint32_t size)
{
    auto* payload = static_cast<uint8_t*>(record);
    const uint32_t base = uint32_t(reinterpret_cast<uintptr_t>(record));
    if (WorldPayload::Check(m_format, payload, size, base))
        WorldPayload::Unfix(m_format, payload, size, base, deltas[0]);
}

bool WorldPayloadResourceType::FixUpWithin(void* record, uint32_t size)
{
    return WorldPayload::Check(m_format, static_cast<const uint8_t*>(record), size,
                               uint32_t(reinterpret_cast<uintptr_t>(record)));
}

void WorldPayloadResourceType::RelocateWithin(const uint32_t oldBases[ko::core::MemoryKindCount],
                                              const uint32_t newBases[ko::core::MemoryKindCount],
                                              uint32_t unused, void* record, uint32_t kind,
                                              const uint32_t sizes[ko::core::MemoryKindCount])
{
    (void)unused;
    // Every reference points into the payload's own block.
    if (kind != ko::core::MemoryKindMain)
        return;
    auto* payload = static_cast<uint8_t*>(record);
    const uint32_t size = sizes[ko::core::MemoryKindMain];
    const uint32_t oldBase = oldBases[ko::core::MemoryKindMain];
    if (WorldPayload::Check(m_format, payload, size, oldBase))
        WorldPayload::Fix(m_format, payload, size, oldBase, int32_t(newBases[kind] - oldBase));
}

// --- Instance flags -----------------------------------------------------------------------------

uint32_t BuildInstanceRenderFlags(uint32_t* out, uint8_t value, const DovResource::THandle& record,
                                  bool extraFlag)
{
    uint32_t word = uint32_t(value) << 8 | (extraFlag ? 1u << 6 : 0u);
    if (const uint8_t* r = record.GetData(); r != nullptr)
    {
        constexpr uint32_t kBytes[6] = {76, 80, 78, 79, 77, 81};
        for (uint32_t bit = 0; bit < 6; ++bit)
            if (r[kBytes[bit]] != 0)
                word |= 1u << bit;
    }
    if (out != nullptr)
        *out = word;
    return word;
}

// --- Keyed records ------------------------------------------------------------------------------

const KeyedRecord* KeyedRecordList::Find(uint32_t key) const
{
    const uint32_t* keyArray = keys.Get();
    for (uint32_t i = 0; keyArray != nullptr && i < count; ++i)
        if (keyArray[i] == key)
            return records.Get() != nullptr ? records.Get() + i : nullptr;
    return records.Get();
}

bool KeyedRecordList::Contains(uint32_t key) const
{
    const uint32_t* keyArray = keys.Get();
    for (uint32_t i = 0; keyArray != nullptr && i < count; ++i)
        if (keyArray[i] == key)
            return true;
    return false;
}

// --- Vehicle and wheel lists ----------------------------------------------------------------------

void WorldListResourceType::GetMemoryRequirements(ko::core::MemoryRequirements* out, const void* record) const
{
    for (ko::core::MemoryRequirements::Pair& kind : out->kinds)
        kind = {0, 1};
    const uint64_t bytes = RequiredBytes(static_cast<const uint8_t*>(record));
    out->kinds[ko::core::MemoryKindMain] = {bytes > 0xFFFFFFF0u ? ResourceSizeUnmeetable : uint32_t(bytes),
                                            16};
}

uint64_t WorldListResourceType::RequiredBytes(const uint8_t* payload) const
{
    if (m_typeId == VehicleListTypeId)
        return (uint64_t(ReadWord(payload, 4)) * 6 + ReadWord(payload, 8) + 2) * 16;
    return uint64_t(ReadWord(payload, 0)) * 72 + 16;
}

bool WorldListResourceType::Acceptable(const uint8_t* payload, uint32_t size, uint32_t base) const
{
    // Check first: it makes sure the header is there before its counts are read.
    return WorldPayload::Check(Format(), payload, size, base) && RequiredBytes(payload) <= size;
}

void WorldListResourceType::ResolveWithin(void* record, const ResourceDeltas& deltas, uint32_t size)
{
    auto* payload = static_cast<uint8_t*>(record);
    if (Acceptable(payload, size, 0))
    {
        WorldPayload::Fix(Format(), payload, size, 0, deltas[0]);
        return;
    }
    // Refused: its header is cleared, so the fix-up cannot take the stored words for addresses
    // that happen to lie in the block, and the load fails.
    const uint32_t header = m_typeId == VehicleListTypeId ? 32u : 16u;
    if (payload != nullptr)
        std::memset(payload, 0, size < header ? size : header);
}

void WorldListResourceType::UnresolveWithin(void* record, const ResourceDeltas& deltas, uint32_t size)
{
    auto* payload = static_cast<uint8_t*>(record);
    const uint32_t base = uint32_t(reinterpret_cast<uintptr_t>(record));
    if (Acceptable(payload, size, base))
        WorldPayload::Unfix(Format(), payload, size, base, deltas[0]);
}

void WorldListResourceType::RelocateWithin(void* record, const uint32_t oldBases[ko::core::MemoryKindCount],
                                           const uint32_t newBases[ko::core::MemoryKindCount], uint32_t unused,
                                           uint32_t kind, const uint32_t sizes[ko::core::MemoryKindCount])
{
    (void)unused;
    // Both references point into the list's own block, which the load found to hold at least
    // what the header asks for. They are checked over the whole block, as the load checked them:
    // a reference past what the header asks for, but inside the block, moves with it too.
    if (kind != ko::core::MemoryKindMain || record == nullptr || sizes[kind] < 16)
        return;
    auto* payload = static_cast<uint8_t*>(record);
    const uint32_t oldBase = oldBases[kind];
    if (Acceptable(payload, sizes[kind], oldBase))
        WorldPayload::Fix(Format(), payload, sizes[kind], oldBase, int32_t(newBases[kind] - oldBase));
}

bool WorldListResourceType::FixUpWithin(void* record, uint32_t size)
{
    return Acceptable(static_cast<const uint8_t*>(record), size,
                      uint32_t(reinterpret_cast<uintptr_t>(record)));
}
