/*
 * Packs trigger records, grid cells and cell lists into one block of memory, laid out as
 * TriggerData reads them, and returns a resource handle to it. A test fills the public vectors,
 * puts record indexes into cells with List and then calls Build, which reserves the arrays one
 * after another and writes them. Build can be called again after a change; it clears the block
 * first, so older pointers into it see the new contents.
 */
#pragma once
// The trigger tests' payload: a trigger payload in low memory, references fixed up, as a loaded
// trigger bundle holds it.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <vector>

#include "resource/loader/loader_test_support.h"
#include "resource/loader/resource_entry.h"
#include "world/trigger_data.h"

namespace trigger_test
{
// A trigger payload in low memory, references fixed up: a 10 x 10 grid of 10 m cells from the
// origin, with whatever records and cell lists a test adds.
class TriggerPayloadBuilder
{
public:
    struct Box
    {
        float x, y, z;
        uint32_t id;
        uint8_t kind, flags;
        float q[4];
        float extents[3];
    };
    struct Sphere
    {
        float x, y, z;
        uint32_t id;
        uint8_t kind, flags;
        float radius;
    };
    // Has no flags of its own: Build marks each point as directional.
    struct Point
    {
        float x, y, z;
        uint32_t id;
        uint8_t kind;
        float direction[3];
    };

    std::vector<Box> boxes;
    std::vector<Sphere> spheres;
    std::vector<Point> points;
    // One list per cell, row after row. Its size must equal width * height, because Build reserves
    // the cell array from the grid size but writes one cell per list.
    std::vector<std::vector<int16_t>> cells = std::vector<std::vector<int16_t>>(100);
    int32_t width = 10;
    int32_t height = 10;

    // Column 5 of row 6 is entry 6 * 10 + 5 = 65. The index is the running one over boxes, spheres
    // and points.
    void List(int32_t column, int32_t row, int16_t index)
    {
        cells[size_t(row * width + column)].push_back(index);
    }

    // Builds into the block (entry at 0, payload at 256) and returns its handle.
    DovResource::THandle Build(loader_test::LowBlock& block)
    {
        std::memset(block.Base(), 0, block.Size());
        auto* entry = new (block.Base()) ResourceEntry();
        uint8_t* base = block.Base() + 256;
        entry->data[MAIN] = uint32_t(uintptr_t(base));
        auto* d = reinterpret_cast<TriggerData*>(base);
        // The first 64 bytes are kept for the TriggerData header.
        uint32_t at = 64;
        auto take = [&](uint32_t bytes)
        {
            const uint32_t here = at;
            // Rounds up to 16 bytes, so one 24-byte sphere takes 32. A size of 0 takes nothing and
            // returns the next free offset.
            at += (bytes + 15) & ~15u;
            return here;
        };
        d->version = 8;
        d->boxCount = int32_t(boxes.size());
        d->sphereCount = int32_t(spheres.size());
        d->pointCount = int32_t(points.size());
        // These sizes must match the record types, since the loops below step by typed pointers.
        d->boxes = Address(base, take(48 * uint32_t(boxes.size())));
        d->spheres = Address(base, take(24 * uint32_t(spheres.size())));
        d->points = Address(base, take(32 * uint32_t(points.size())));
        d->cells = Address(base, take(8 * uint32_t(width * height)));
        d->gridWidth = width;
        d->gridHeight = height;
        d->originX = 0.0f;
        d->originZ = 0.0f;
        d->cellSizeX = 10.0f;
        d->cellSizeZ = 10.0f;
        for (size_t i = 0; i < boxes.size(); ++i)
        {
            auto* r = reinterpret_cast<TriggerBox*>(uintptr_t(d->boxes)) + i;
            const Box& b = boxes[i];
            Head(&r->head, b.x, b.y, b.z, b.id, b.kind, TriggerShape::kBox, b.flags);
            std::memcpy(r->quaternion, b.q, sizeof b.q);
            std::memcpy(r->extents, b.extents, sizeof b.extents);
        }
        for (size_t i = 0; i < spheres.size(); ++i)
        {
            auto* r = reinterpret_cast<TriggerSphere*>(uintptr_t(d->spheres)) + i;
            const Sphere& s = spheres[i];
            Head(&r->head, s.x, s.y, s.z, s.id, s.kind, TriggerShape::kSphere, s.flags);
            r->radius = s.radius;
        }
        for (size_t i = 0; i < points.size(); ++i)
        {
            auto* r = reinterpret_cast<TriggerPoint*>(uintptr_t(d->points)) + i;
            const Point& p = points[i];
            Head(&r->head, p.x, p.y, p.z, p.id, p.kind, TriggerShape::kPoint, TriggerShape::kDirectional);
            std::memcpy(r->direction, p.direction, sizeof p.direction);
        }
        for (size_t c = 0; c < cells.size(); ++c)
        {
            auto* cell = reinterpret_cast<TriggerCell*>(uintptr_t(d->cells)) + c;
            // An empty cell still gets an address inside the block, with a count of 0 and nothing
            // copied.
            const uint32_t list = take(2 * uint32_t(cells[c].size()));
            cell->indexes = Address(base, list);
            cell->count = int16_t(cells[c].size());
            if (!cells[c].empty())
                std::memcpy(base + list, cells[c].data(), 2 * cells[c].size());
        }
        // The payload starts 256 bytes into the block, so that offset counts towards the size.
        EXPECT_LT(at + 256, block.Size());
        // The handle points at the entry inside the block, so it is good for as long as the block
        // lives.
        DovResource::THandle h;
        h.entry = entry;
        return h;
    }

private:
    // Keeps the lower 32 bits, which is lossless because the block is in low memory.
    static uint32_t Address(uint8_t* base, uint32_t offset) { return uint32_t(uintptr_t(base + offset)); }
    static void Head(TriggerShape* h, float x, float y, float z, uint32_t id, uint8_t kind, uint8_t shape,
                     uint8_t flags)
    {
        h->position[0] = x;
        h->position[1] = y;
        h->position[2] = z;
        h->id = id;
        h->kind = kind;
        h->shape = shape;
        h->flags = flags;
    }
};
} // namespace trigger_test
