/*
 * Copies a layout or segment record out of loaded game data into a plain struct, refusing it at
 * the first check that fails. OpenHandle gives the bounds of the resource's MAIN block, Record
 * finds fields through the instance's definition, and a field's address is held against those
 * bounds before it is read. A segment's side lists hold references, so each one opens a further
 * Record in the same block. Both public readers fill a local struct and copy it out once
 * everything has passed.
 */
#include "gamelogic/modes/roadblock_layouts.h"

#include <cmath>
#include <cstring>

#include "resource/loader/resource_manager.h"
#include "resource/loader/resource_table.h"
#include "resource/vastrel_definition.h"

namespace RoadblockData
{
namespace
{
// The resource's MAIN block, as addresses.
struct Block
{
    uint64_t begin = 0;
    uint64_t end = 0;

    // The remainder end - at is compared rather than at + bytes, which could wrap for a huge
    // count; at <= end must come first or the subtraction itself would wrap. In a block from 1000
    // to 1100, 4 bytes at 1096 fit and 4 at 1100 do not.
    bool Holds(uint64_t at, uint64_t bytes) const
    {
        return at >= begin && at <= end && bytes <= end - at && at % 4 == 0;
    }
};

template <class T> T Load(uint64_t at)
{
    T value;
    std::memcpy(&value, reinterpret_cast<const void*>(uintptr_t(at)), sizeof value);
    return value;
}

// One instance record of the block, read field by field with every address checked.
class Record
{
public:
    // False when the instance does not lie in the block or its definition is not a loaded
    // resource.
    bool Open(const Block& block, uint64_t address)
    {
        m_block = block;
        if (!block.Holds(address, sizeof(VastrelInstance)))
            return false;
        // The copy holds the instance's references, not the field values. Those are read from the
        // block on demand, so the block must stay loaded while the Record is used.
        std::memcpy(&m_instance, reinterpret_cast<const void*>(uintptr_t(address)), sizeof m_instance);
        return IsHeldResourceEntry(m_instance.definition.entry.Get(),
                                   ResourceTable::MaskLoaded | ResourceTable::MaskFixedUp) &&
               m_instance.GetDefinition() != nullptr;
    }

    // A 4-byte value: false when refused; `present` false (and out untouched) without the field.
    template <class T> bool Scalar(uint32_t nameHash, T& out, bool& present) const
    {
        static_assert(sizeof(T) == 4);
        present = false;
        const VastrelFieldRecord* f = m_instance.FindField(nameHash);
        if (f == nullptr)
            return true;
        // A count above 1 passes, and the first element is the one read.
        if ((f->type & kVastrelListFlag) != 0 || f->elementSize != 4 || f->count == 0)
            return false;
        const uint64_t at = uint64_t(m_instance.data.Raw()) + f->offset;
        if (!m_block.Holds(at, 4))
            return false;
        out = Load<T>(at);
        present = true;
        return true;
    }

    template <class T> bool Required(uint32_t nameHash, T& out) const
    {
        bool present = false;
        return Scalar(nameHash, out, present) && present;
    }

    // The words of a list of 4-byte elements, at most `capacity` of them (the rest are dropped):
    // false when refused; an absent field is an empty list.
    bool Words(uint32_t nameHash, uint32_t* out, uint32_t capacity, uint32_t& count) const
    {
        count = 0;
        const VastrelFieldRecord* f = m_instance.FindField(nameHash);
        if (f == nullptr)
            return true;
        if ((f->type & kVastrelListFlag) == 0 || f->elementSize != sizeof(VastrelListHeader) || f->count == 0)
            return false;
        const uint64_t at = uint64_t(m_instance.data.Raw()) + f->offset;
        if (!m_block.Holds(at, sizeof(VastrelListHeader)))
            return false;
        const VastrelListHeader header = Load<VastrelListHeader>(at);
        if (header.count == 0)
            return true;
        const uint64_t elements = header.elements.Raw();
        // The last element needs its first word, not a full stride: 3 elements at stride 8 take 2
        // * 8 + 4 = 20 bytes. The product is formed in 64 bits and covers the full count, even
        // where the capacity cuts the copy. A count of 0 has returned above, so count - 1 cannot
        // wrap.
        if (header.elementSize < 4 || header.elementSize % 4 != 0 ||
            !m_block.Holds(elements, uint64_t(header.count - 1) * header.elementSize + 4))
            return false;
        count = header.count < capacity ? header.count : capacity;
        for (uint32_t i = 0; i < count; ++i)
            out[i] = Load<uint32_t>(elements + uint64_t(i) * header.elementSize);
        return true;
    }

private:
    Block m_block{};
    VastrelInstance m_instance{};
};

// The bounds take in the whole MAIN block, not just the bytes behind the handle, because piece
// references may lead elsewhere in it. handle.entry is read after the null check on the data.
bool OpenHandle(const DovResource::THandle& handle, Block& block, uint64_t& address)
{
    const uint8_t* at = handle.GetData();
    if (at == nullptr || handle.GetBytes() < sizeof(VastrelInstance))
        return false;
    block.begin = uint64_t(uintptr_t(handle.entry->Main()));
    block.end = block.begin + handle.entry->size[MAIN];
    address = uint64_t(uintptr_t(at));
    return true;
}

// May leave out half written on failure, so callers pass a struct they drop when it returns false.
bool ReadPiece(const Block& block, uint32_t address, Piece& out)
{
    Record piece;
    return address != 0 && piece.Open(block, address) && piece.Required(kPieceModelField, out.modelKey) &&
           piece.Required(kPieceYawField, out.yaw) && std::isfinite(out.yaw);
}

// One bad piece refuses the whole side. out needs room for kMostSidePieces, the capacity the
// reference list is cut to.
bool ReadSide(const Record& segment, const Block& block, uint32_t nameHash, Piece* out, uint32_t& count)
{
    uint32_t references[kMostSidePieces] = {};
    if (!segment.Words(nameHash, references, kMostSidePieces, count))
        return false;
    for (uint32_t i = 0; i < count; ++i)
        if (!ReadPiece(block, references[i], out[i]))
            return false;
    return true;
}
} // namespace

bool ReadLayout(const DovResource::THandle& handle, Layout& out)
{
    out = Layout{};
    Block block;
    uint64_t address = 0;
    Record layout;
    Layout read;
    const bool ok = OpenHandle(handle, block, address) && layout.Open(block, address) &&
                    layout.Required(kLayoutCentreField, read.centreSegment) &&
                    layout.Required(kLayoutSpacingField, read.spacing) && std::isfinite(read.spacing) &&
                    layout.Words(kLayoutNegativeField, read.negative, kMostListSegments, read.negativeCount) &&
                    layout.Words(kLayoutPositiveField, read.positive, kMostListSegments, read.positiveCount);
    if (ok)
        out = read;
    return ok;
}

bool ReadSegment(const DovResource::THandle& handle, Segment& out)
{
    out = Segment{};
    Block block;
    uint64_t address = 0;
    Record segment;
    Segment read;
    bool hasCentreField = false;
    uint32_t centre = 0;
    bool ok = OpenHandle(handle, block, address) && segment.Open(block, address) &&
              segment.Required(kSegmentStepField, read.step) && std::isfinite(read.step) &&
              segment.Required(kSegmentFirstStepField, read.firstStep) && std::isfinite(read.firstStep) &&
              segment.Scalar(kSegmentCentreField, centre, hasCentreField) &&
              ReadSide(segment, block, kSegmentFirstSideField, read.firstSide, read.firstSideCount) &&
              ReadSide(segment, block, kSegmentSecondSideField, read.secondSide, read.secondSideCount);
    // A null centre reference is a segment without a centre piece; any other must lead to one.
    if (ok && hasCentreField && centre != 0)
    {
        // hasCentre is set even if the piece fails, which has no effect since read is then not
        // copied out.
        ok = ReadPiece(block, centre, read.centre);
        read.hasCentre = 1;
    }
    if (ok)
        out = read;
    return ok;
}
} // namespace RoadblockData
