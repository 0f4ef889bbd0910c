/*
 * Builds roadblock records by hand inside one zeroed memory block, so that code reading them by
 * 32-bit address can run without a real bundle. The constructor clears the block and writes the
 * three definitions; Layout and Segment then each open a new resource with Begin and fill it
 * through Put, Piece and WordList. Two bump allocators share the work: Allocate cuts the block,
 * Place cuts the current resource. Nothing is freed singly, and the pointers in a Built hold only
 * while the RoadblockRecords object lives.
 */
#pragma once
// Roadblock layout, segment and piece records as the roadblocks bundle holds them, built in low
// memory: one resource per layout or segment (the instance at the handle, its data, lists and
// piece records behind it) over three shared definitions.
#include <cstdint>
#include <cstring>
#include <vector>

#include "gamelogic/modes/roadblock_layouts.h"
#include "resource/loader/loader_test_support.h"
#include "resource/loader/resource_entry.h"
#include "resource/vastrel_definition.h"

namespace roadblock_test
{
// A model of 0 leaves out the piece only at a segment's centre; in a side list it still makes a
// piece record.
struct PieceValues
{
    uint32_t model = 0;
    float yaw = 0.0f;
};

// Where the last record's parts were put, for tests that spoil them.
struct Built
{
    DovResource::THandle handle;
    uint8_t* instance = nullptr;
    uint8_t* data = nullptr;
    uint8_t* firstList = nullptr;
    uint8_t* secondList = nullptr;
    std::vector<uint8_t*> pieces;
};

class RoadblockRecords
{
public:
    // Each resource takes 0x1000 bytes plus its entry, so 0x80000 bytes have room for fewer than
    // 128 of them beside the definitions.
    static constexpr size_t kBytes = 0x80000;
    static constexpr uint32_t kResourceBytes = 0x1000;
    // Data offsets of the fields.
    static constexpr uint32_t kLayoutCentre = 0, kLayoutSpacing = 4, kLayoutNegative = 8, kLayoutPositive = 20;
    // A list field takes a 12-byte header, so the second list starts at 12 + 12 = 24 and the
    // segment's data ends at 36.
    static constexpr uint32_t kSegmentCentre = 0, kSegmentStep = 4, kSegmentFirstStep = 8, kSegmentFirst = 12,
                              kSegmentSecond = 24;
    static constexpr uint32_t kPieceModel = 0, kPieceYaw = 4;

    RoadblockRecords()
    {
        // Must come before the first record is written. Fields that are not set later, such as the
        // centre of a segment without one, are read as this zero.
        std::memset(m_memory.Base(), 0, kBytes);
        using namespace RoadblockData;
        // In each record the fourth value is the field's offset in the data and the last its size:
        // 4 for a single word, 12 for a list header.
        m_layoutDefinition = Definition({{kLayoutCentreField, 0, 1, kLayoutCentre, 4},
                                         {kLayoutSpacingField, 0, 1, kLayoutSpacing, 4},
                                         {kLayoutNegativeField, kVastrelListFlag, 1, kLayoutNegative, 12},
                                         {kLayoutPositiveField, kVastrelListFlag, 1, kLayoutPositive, 12}});
        m_segmentDefinition = Definition({{kSegmentCentreField, 0, 1, kSegmentCentre, 4},
                                          {kSegmentStepField, 0, 1, kSegmentStep, 4},
                                          {kSegmentFirstStepField, 0, 1, kSegmentFirstStep, 4},
                                          {kSegmentFirstSideField, kVastrelListFlag, 1, kSegmentFirst, 12},
                                          {kSegmentSecondSideField, kVastrelListFlag, 1, kSegmentSecond, 12}});
        m_pieceDefinition =
            Definition({{kPieceModelField, 0, 1, kPieceModel, 4}, {kPieceYawField, 0, 1, kPieceYaw, 4}});
    }

    Built Layout(uint32_t centre, float spacing, const std::vector<uint32_t>& negative,
                 const std::vector<uint32_t>& positive)
    {
        // 32 bytes: the second list header starts at 20 and takes 12.
        Built b = Begin(m_layoutDefinition, 32);
        Put(b.data + kLayoutCentre, centre);
        Put(b.data + kLayoutSpacing, spacing);
        b.firstList = b.data + kLayoutNegative;
        b.secondList = b.data + kLayoutPositive;
        WordList(b.firstList, negative);
        WordList(b.secondList, positive);
        return b;
    }

    // A segment: centre model 0 for none.
    Built Segment(PieceValues centre, float step, float firstStep, const std::vector<PieceValues>& first,
                  const std::vector<PieceValues>& second)
    {
        Built b = Begin(m_segmentDefinition, 36);
        Put(b.data + kSegmentStep, step);
        Put(b.data + kSegmentFirstStep, firstStep);
        // Without a centre model the word stays 0 from the cleared block and no piece is made.
        // With one, the centre becomes pieces[0] and the side pieces follow: a centre, two first
        // and one second give indices 0, 1 to 2, and 3.
        if (centre.model != 0)
            Put(b.data + kSegmentCentre, Piece(b, centre));
        b.firstList = b.data + kSegmentFirst;
        b.secondList = b.data + kSegmentSecond;
        // The lists hold addresses of piece records, so the pieces are placed first and their
        // addresses collected before either list is written.
        std::vector<uint32_t> firstRefs, secondRefs;
        for (const PieceValues& p : first)
            firstRefs.push_back(Piece(b, p));
        for (const PieceValues& p : second)
            secondRefs.push_back(Piece(b, p));
        WordList(b.firstList, firstRefs);
        WordList(b.secondList, secondRefs);
        return b;
    }

    // The address of a byte of the current resource, and one outside it.
    uint32_t Address(const uint8_t* p) const { return uint32_t(reinterpret_cast<uintptr_t>(p)); }
    // The start of the block belongs to the layout definition's entry, made first by the
    // constructor, so this address is inside the block but in front of every resource's span.
    uint32_t Outside() const { return Address(m_memory.Base() + 8); }
    ResourceEntry* Entry(const Built& b) const { return b.handle.entry.Get(); }

    // The number of bytes written follows the argument's type, so callers pass exactly 32-bit
    // values for 4-byte fields. Copying also puts no alignment demand on the address.
    template <class T> static void Put(uint8_t* at, T value) { std::memcpy(at, &value, sizeof value); }
    template <class T> static T Get(const uint8_t* at)
    {
        T value;
        std::memcpy(&value, at, sizeof value);
        return value;
    }

private:
    // Sizes are rounded up to a multiple of 16 to keep later offsets aligned: 36 bytes advance the
    // offset by 48.
    uint8_t* Allocate(uint32_t bytes)
    {
        uint8_t* p = m_memory.Base() + m_used;
        m_used += (bytes + 15) & ~15u;
        return p;
    }

    // The header and its field records share one allocation, so the entry's size covers both. The
    // records are copied into the block because the caller's list is a temporary.
    ResourceEntry* Definition(const std::vector<VastrelFieldRecord>& fields)
    {
        auto* entry = reinterpret_cast<ResourceEntry*>(Allocate(sizeof(ResourceEntry)));
        const uint32_t bytes = uint32_t(sizeof(VastrelDefinition) + fields.size() * sizeof(VastrelFieldRecord));
        uint8_t* at = Allocate(bytes);
        auto* definition = reinterpret_cast<VastrelDefinition*>(at);
        auto* records = reinterpret_cast<VastrelFieldRecord*>(at + sizeof(VastrelDefinition));
        std::memcpy(records, fields.data(), fields.size() * sizeof(VastrelFieldRecord));
        definition->fields = records;
        definition->fieldCount = int32_t(fields.size());
        entry->data[MAIN] = Address(at);
        entry->size[MAIN] = bytes;
        return entry;
    }

    // A new resource of its own: the instance at its start, its data behind.
    Built Begin(ResourceEntry* definition, uint32_t dataBytes)
    {
        auto* entry = reinterpret_cast<ResourceEntry*>(Allocate(sizeof(ResourceEntry)));
        // From here Place serves the new resource, so a record's pieces and lists must all be
        // placed before the next Begin.
        m_resource = Allocate(kResourceBytes);
        m_resourceUsed = 0;
        entry->data[MAIN] = Address(m_resource);
        // The size is the whole span, not the part in use, so addresses in the unused tail still
        // count as inside the resource.
        entry->size[MAIN] = kResourceBytes;
        Built b;
        b.handle = {entry, 0};
        // The first Place after the reset returns offset 0, which is where the handle expects the
        // instance; the order of these two calls matters.
        b.instance = Place(sizeof(VastrelInstance));
        b.data = Place(dataBytes);
        auto* instance = reinterpret_cast<VastrelInstance*>(b.instance);
        instance->definition = {definition, 0};
        instance->data = b.data;
        return b;
    }
    uint8_t* Place(uint32_t bytes)
    {
        uint8_t* p = m_resource + m_resourceUsed;
        m_resourceUsed += (bytes + 15) & ~15u;
        return p;
    }
    // Appends a piece to the current resource, notes it in b.pieces in call order, and returns the
    // 32-bit address that a list or centre word stores. Its 8 data bytes are the model and the
    // yaw.
    uint32_t Piece(Built& b, const PieceValues& piece)
    {
        uint8_t* instance = Place(sizeof(VastrelInstance));
        uint8_t* data = Place(8);
        auto* record = reinterpret_cast<VastrelInstance*>(instance);
        record->definition = {m_pieceDefinition, 0};
        record->data = data;
        Put(data + kPieceModel, piece.model);
        Put(data + kPieceYaw, piece.yaw);
        b.pieces.push_back(instance);
        return Address(instance);
    }
    // A list header {elements, count, stride 4} at `header`; no elements for an empty list.
    void WordList(uint8_t* header, const std::vector<uint32_t>& words)
    {
        // Three words take 12 bytes, advance the resource by 16, and give the header {address, 3,
        // 4}. An empty list uses no space and gets {0, 0, 4}.
        uint8_t* elements = words.empty() ? nullptr : Place(uint32_t(4 * words.size()));
        for (size_t i = 0; i < words.size(); ++i)
            Put(elements + 4 * i, words[i]);
        Put(header, elements != nullptr ? Address(elements) : 0u);
        Put(header + 4, uint32_t(words.size()));
        Put(header + 8, 4u);
    }

    // Has to lie in low memory, since Address keeps only the lower 32 bits of a pointer.
    loader_test::LowBlock m_memory{kBytes};
    uint32_t m_used = 0;
    uint8_t* m_resource = nullptr;
    uint32_t m_resourceUsed = 0;
    ResourceEntry* m_layoutDefinition = nullptr;
    ResourceEntry* m_segmentDefinition = nullptr;
    ResourceEntry* m_pieceDefinition = nullptr;
};
} // namespace roadblock_test
