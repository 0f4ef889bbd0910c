// The roadblock layouts, segments and pieces as the roadblocks bundle holds them: instance records
// whose data, lists and piece references are 32-bit pointers into the resource. The input is the
// resource's bytes after a small header: which record the resource's first instance is, one byte
// per field of that record's definition that may move or reshape the field, and a fix-up list as
// the loader applies it (a word made an address in the resource, or a definition import put at a
// place). Only the three definitions count as loaded resources.
#include "fuzz/fuzz_harness.h"
#include "fuzz/resource_entry_support.h"
#include "gamelogic/modes/roadblock_layouts.h"
#include "resource/loader/resource_manager.h"
#include "resource/vastrel_definition.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace RoadblockData;

constexpr uint32_t kLayoutKind = 0, kSegmentKind = 1;

struct Definitions
{
    ResourceEntry* entries[3] = {};
    VastrelFieldRecord* fields[3] = {};
    uint32_t counts[3] = {};
};

const VastrelFieldRecord kLayoutFields[] = {{kLayoutCentreField, 0, 1, 0, 4},
                                            {kLayoutSpacingField, 0, 1, 4, 4},
                                            {kLayoutNegativeField, kVastrelListFlag, 1, 8, 12},
                                            {kLayoutPositiveField, kVastrelListFlag, 1, 20, 12}};
const VastrelFieldRecord kSegmentFields[] = {{kSegmentCentreField, 0, 1, 0, 4},
                                             {kSegmentStepField, 0, 1, 4, 4},
                                             {kSegmentFirstStepField, 0, 1, 8, 4},
                                             {kSegmentFirstSideField, kVastrelListFlag, 1, 12, 12},
                                             {kSegmentSecondSideField, kVastrelListFlag, 1, 24, 12}};
const VastrelFieldRecord kPieceFields[] = {{kPieceModelField, 0, 1, 0, 4}, {kPieceYawField, 0, 1, 4, 4}};
const VastrelFieldRecord* const kFields[3] = {kLayoutFields, kSegmentFields, kPieceFields};
const uint32_t kFieldCounts[3] = {4, 5, 2};

Definitions& Shared()
{
    static dovfuzz::LowBlock block(1 << 12);
    static Definitions d = []
    {
        Definitions out;
        // One block, carved by hand: each Zeros call starts the block again.
        uint8_t* base = block.Zeros(1 << 12);
        size_t used = 0;
        auto carve = [&](size_t bytes)
        {
            uint8_t* p = base + used;
            used += (bytes + 15) & ~size_t(15);
            return p;
        };
        for (uint32_t k = 0; k < 3; ++k)
        {
            auto* entry = reinterpret_cast<ResourceEntry*>(carve(sizeof(ResourceEntry)));
            const uint32_t bytes = uint32_t(sizeof(VastrelDefinition) + kFieldCounts[k] * sizeof(VastrelFieldRecord));
            uint8_t* at = carve(bytes);
            auto* definition = reinterpret_cast<VastrelDefinition*>(at);
            auto* fields = reinterpret_cast<VastrelFieldRecord*>(at + sizeof(VastrelDefinition));
            definition->fields = fields;
            definition->fieldCount = int32_t(kFieldCounts[k]);
            entry->data[MAIN] = uint32_t(reinterpret_cast<uintptr_t>(at));
            entry->size[MAIN] = bytes;
            out.entries[k] = entry;
            out.fields[k] = fields;
            out.counts[k] = kFieldCounts[k];
        }
        return out;
    }();
    return d;
}

bool HeldDefinition(const ResourceEntry* entry, uint32_t)
{
    const Definitions& d = Shared();
    return entry == d.entries[0] || entry == d.entries[1] || entry == d.entries[2];
}

void Run(const uint8_t* data, size_t size)
{
    static dovfuzz::LowBlock block(1 << 14);
    static dovfuzz::LowBlock entryBlock(1 << 10);
    Definitions& d = Shared();
    dovfuzz::Input in(data, size);
    const uint32_t kind = in.U8() & 1u;
    // Each definition's fields as they stand, or moved and reshaped by a byte of the input.
    for (uint32_t k = 0; k < 3; ++k)
        for (uint32_t f = 0; f < d.counts[k]; ++f)
        {
            VastrelFieldRecord r = kFields[k][f];
            const uint8_t tweak = in.U8();
            if ((tweak & 0x80) != 0)
            {
                r.offset = tweak & 0x3F;
                if ((tweak & 0x40) != 0)
                {
                    r.type ^= kVastrelListFlag;
                    r.elementSize = r.elementSize == 4 ? 12 : 4;
                }
            }
            d.fields[k][f] = r;
        }
    const uint32_t fixups = in.U8() % 48;
    struct Fixup
    {
        uint16_t at;
        uint8_t what;
    } list[48];
    for (uint32_t i = 0; i < fixups; ++i)
    {
        list[i].at = in.U16();
        list[i].what = in.U8();
    }
    size_t taken = 0;
    const uint8_t* image = in.Take(in.Remaining(), &taken);
    if (taken < sizeof(VastrelInstance))
        return;
    const dovfuzz::PlacedResource placed = dovfuzz::PlaceResource(block, entryBlock, image, taken);
    if (placed.bytes == nullptr)
        return;
    // The first instance is the record asked for: its definition import and its data pointer.
    auto* root = reinterpret_cast<VastrelInstance*>(placed.bytes);
    root->definition = {kind == kLayoutKind ? d.entries[kLayoutKind] : d.entries[kSegmentKind], 0};
    block.ResolveOffset(8);
    for (uint32_t i = 0; i < fixups; ++i)
    {
        const size_t at = size_t(list[i].at) & ~size_t(3);
        if (at < 12 || at + 8 > block.Used())
            continue;
        if (list[i].what % 4 == 0)
            block.ResolveOffset(at);
        else
        {
            const DovResource::THandle import{d.entries[list[i].what % 4 - 1], 0};
            std::memcpy(placed.bytes + at, &import, sizeof import);
        }
    }
    const ScopedHeldResourceEntryCheck held(HeldDefinition);
    if (kind == kLayoutKind)
    {
        Layout layout;
        const bool ok = ReadLayout(placed.handle, layout);
        DOV_FUZZ_CHECK(layout.negativeCount <= kMostListSegments && layout.positiveCount <= kMostListSegments);
        DOV_FUZZ_CHECK(std::isfinite(layout.spacing));
        if (!ok)
            DOV_FUZZ_CHECK(layout.centreSegment == 0 && layout.negativeCount == 0 && layout.positiveCount == 0);
    }
    else
    {
        Segment segment;
        const bool ok = ReadSegment(placed.handle, segment);
        DOV_FUZZ_CHECK(segment.firstSideCount <= kMostSidePieces && segment.secondSideCount <= kMostSidePieces);
        DOV_FUZZ_CHECK(std::isfinite(segment.step) && std::isfinite(segment.firstStep));
        for (uint32_t i = 0; i < segment.firstSideCount; ++i)
            DOV_FUZZ_CHECK(std::isfinite(segment.firstSide[i].yaw));
        for (uint32_t i = 0; i < segment.secondSideCount; ++i)
            DOV_FUZZ_CHECK(std::isfinite(segment.secondSide[i].yaw));
        if (!ok)
            DOV_FUZZ_CHECK(segment.hasCentre == 0 && segment.firstSideCount == 0 && segment.secondSideCount == 0);
    }
}

void PutAt(std::string& s, size_t at, uint32_t v)
{
    if (s.size() < at + 4)
        s.resize(at + 4, '\0');
    std::memcpy(&s[at], &v, 4);
}
void PutFloatAt(std::string& s, size_t at, float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    PutAt(s, at, bits);
}

// Header: kind, 11 untouched field bytes, then the fix-ups.
std::string Header(uint8_t kind, const std::vector<std::pair<uint16_t, uint8_t>>& fixups)
{
    std::string out;
    dovfuzz::PutU8(out, kind);
    for (int i = 0; i < 11; ++i)
        dovfuzz::PutU8(out, 0);
    dovfuzz::PutU8(out, uint8_t(fixups.size()));
    for (const auto& f : fixups)
    {
        dovfuzz::PutU16(out, f.first);
        dovfuzz::PutU8(out, f.second);
    }
    return out;
}

std::vector<std::string> Seeds()
{
    // A layout: data at 16 {centre 7, spacing 10, negative {64, 2, 4}, positive {76, 1, 4}}.
    std::string layout(96, '\0');
    PutAt(layout, 8, 16);
    PutAt(layout, 16, 7);
    PutFloatAt(layout, 20, 10.0f);
    PutAt(layout, 24, 64);
    PutAt(layout, 28, 2);
    PutAt(layout, 32, 4);
    PutAt(layout, 36, 76);
    PutAt(layout, 40, 1);
    PutAt(layout, 44, 4);
    PutAt(layout, 64, 8);
    PutAt(layout, 68, 9);
    PutAt(layout, 76, 11);
    // A segment: data at 16 {centre piece at 96, steps 2 and 3, first list {80, 2, 4}, second
    // list {88, 1, 4}}; pieces at 96, 128, 160, their data at 112, 144, 176.
    std::string segment(192, '\0');
    PutAt(segment, 8, 16);
    PutAt(segment, 16, 96);
    PutFloatAt(segment, 20, 2.0f);
    PutFloatAt(segment, 24, 3.0f);
    PutAt(segment, 28, 80);
    PutAt(segment, 32, 2);
    PutAt(segment, 36, 4);
    PutAt(segment, 40, 88);
    PutAt(segment, 44, 1);
    PutAt(segment, 48, 4);
    PutAt(segment, 80, 128);
    PutAt(segment, 84, 160);
    PutAt(segment, 88, 96);
    const uint32_t pieces[3] = {96, 128, 160};
    const uint32_t models[3] = {498762, 204530, 143052};
    for (uint32_t i = 0; i < 3; ++i)
    {
        PutAt(segment, pieces[i] + 8, pieces[i] + 16);
        PutAt(segment, pieces[i] + 16, models[i]);
        PutFloatAt(segment, pieces[i] + 20, 15.0f * float(i));
    }
    const std::vector<std::pair<uint16_t, uint8_t>> layoutFixups = {{24, 0}, {36, 0}};
    const std::vector<std::pair<uint16_t, uint8_t>> segmentFixups = {
        {16, 0}, {28, 0}, {40, 0}, {80, 0}, {84, 0}, {88, 0}, {96, 3}, {104, 0}, {128, 3}, {136, 0}, {160, 3}, {168, 0}};
    return {Header(0, layoutFixups) + layout, Header(1, segmentFixups) + segment};
}
} // namespace

DOV_FUZZ_HARNESS(roadblock_layouts, Run, Seeds)
