#pragma once
// Writes zone list resources in their stored form (offsets from the first byte) for the tests
// and the fuzz harness, and loads one into low memory as the loader would.
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/virtual_memory.h"
#include "resource/zone_list_type.h"
#include "resource/zone_list.h"

namespace zone_list_test
{
struct CellOutline
{
    std::vector<std::pair<float, float>> points; // (x, z)
    std::vector<std::pair<int32_t, uint32_t>> list1; // (cell index or -1, flags)
    std::vector<std::pair<int32_t, uint32_t>> list2;
    int32_t zone = 0;
    int32_t district = 0;
};

inline void Put32(std::vector<uint8_t>& out, size_t at, uint32_t value)
{
    std::memcpy(out.data() + at, &value, 4);
}

// Header, points, neighbour entries, cells, then the per-cell words last.
inline std::vector<uint8_t> BuildZoneList(const std::vector<CellOutline>& cells)
{
    size_t pointBytes = 0, entryBytes = 0;
    for (const CellOutline& c : cells)
    {
        pointBytes += c.points.size() * sizeof(ZonePoint);
        entryBytes += (c.list1.size() + c.list2.size()) * sizeof(ZoneNeighbour);
    }
    const size_t pointsAt = 32;
    const size_t entriesAt = pointsAt + pointBytes;
    const size_t cellsAt = entriesAt + entryBytes;
    const size_t wordsAt = cellsAt + cells.size() * sizeof(ZoneCell);
    std::vector<uint8_t> out(wordsAt + 2 * cells.size(), 0);
    Put32(out, 0, uint32_t(pointsAt));
    Put32(out, 4, uint32_t(cellsAt));
    Put32(out, 8, uint32_t(entriesAt));
    Put32(out, 12, uint32_t(wordsAt));
    Put32(out, 16, uint32_t(cells.size()));
    size_t point = pointsAt, entry = entriesAt;
    for (size_t i = 0; i < cells.size(); ++i)
    {
        const CellOutline& c = cells[i];
        const size_t cell = cellsAt + i * sizeof(ZoneCell);
        Put32(out, cell + 0, c.points.empty() ? 0 : uint32_t(point));
        for (const auto& p : c.points)
        {
            std::memcpy(out.data() + point, &p.first, 4);
            std::memcpy(out.data() + point + 4, &p.second, 4);
            point += sizeof(ZonePoint);
        }
        const std::vector<std::pair<int32_t, uint32_t>>* lists[2] = {&c.list1, &c.list2};
        for (int which = 0; which < 2; ++which)
        {
            Put32(out, cell + 4 + 4 * which, lists[which]->empty() ? 0 : uint32_t(entry));
            for (const auto& n : *lists[which])
            {
                Put32(out, entry, n.first < 0 ? 0 : uint32_t(cellsAt + size_t(n.first) * sizeof(ZoneCell)));
                Put32(out, entry + 4, n.second);
                entry += sizeof(ZoneNeighbour);
            }
        }
        Put32(out, cell + 12, uint32_t(c.zone));
        Put32(out, cell + 16, uint32_t(c.district));
        const int16_t counts[3] = {int16_t(c.points.size()), int16_t(c.list1.size()), int16_t(c.list2.size())};
        std::memcpy(out.data() + cell + 22, counts, sizeof counts);
    }
    return out;
}

// A block of low memory holding a copy of the bytes, fixed up as the loader does (the bytes are
// resolved and checked); `ok` tells whether the fix-up accepted them.
class LoadedZoneList
{
public:
    explicit LoadedZoneList(const std::vector<uint8_t>& bytes, size_t spare = 0)
        : m_size(bytes.size() + spare + 64), m_base(static_cast<uint8_t*>(platform::AllocateLow(m_size)))
    {
        if (m_base == nullptr)
            return;
        std::memcpy(m_base, bytes.data(), bytes.size());
        const ResourceDeltas bases = {int32_t(reinterpret_cast<uintptr_t>(m_base)), 0, 0, 0};
        type.ResolveWithin(m_base, bases, uint32_t(bytes.size()));
        ok = type.FixUpWithin(m_base, uint32_t(bytes.size()));
    }
    ~LoadedZoneList()
    {
        if (m_base != nullptr)
            platform::Release(m_base, m_size);
    }
    LoadedZoneList(const LoadedZoneList&) = delete;
    LoadedZoneList& operator=(const LoadedZoneList&) = delete;

    ZoneList& List() const { return *reinterpret_cast<ZoneList*>(m_base); }
    uint8_t* Base() const { return m_base; }
    size_t Capacity() const { return m_size; }

    ZoneListResourceType type;
    bool ok = false;

private:
    size_t m_size;
    uint8_t* m_base;
};

inline CellOutline Square(float x0, float z0, float x1, float z1, int32_t zone)
{
    CellOutline c;
    c.points = {{x0, z0}, {x1, z0}, {x1, z1}, {x0, z1}};
    c.zone = zone;
    return c;
}
} // namespace zone_list_test
