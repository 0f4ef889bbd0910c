#pragma once
#include <cstdint>

// Where spatial-partition queries put the entities they find: runs of u16 numbers, each headed
// by 0x8000 | its length. No pointers, so the block keeps its 32,924 bytes.
struct PartitionResultBlock
{
    static constexpr uint32_t kBytes = 32924;
    static constexpr uint32_t kHeaderBytes = 24;
    static constexpr uint32_t kEntries = (kBytes - kHeaderBytes) / 2;
    static constexpr uint16_t kRunHeader = 0x8000;

    uint32_t capacity;
    uint32_t used;
    uint32_t openRunStart;
    uint32_t openRunLength;
    uint32_t runCount;
    uint8_t inRun;
    uint8_t unused[3];
    uint16_t entries[kEntries];

    void Init()
    {
        capacity = kEntries;
        used = 0;
        openRunStart = 0;
        openRunLength = 0;
        runCount = 0;
        inRun = 0;
    }
    // Closes a run left open.
    void Finish()
    {
        if (inRun)
            CloseRun();
    }
    // Reserves the header; false when not even that fits.
    bool OpenRun()
    {
        if (inRun)
            CloseRun();
        if (used >= capacity)
            return false;
        openRunStart = used++;
        openRunLength = 0;
        inRun = 1;
        return true;
    }
    // False (and the number dropped) when the block is full.
    bool Append(uint16_t entity)
    {
        if (!inRun || used >= capacity || openRunLength >= 0x7FFF)
            return false;
        entries[used++] = entity;
        ++openRunLength;
        return true;
    }
    // Returns the run's number.
    uint32_t CloseRun()
    {
        if (!inRun)
            return runCount;
        entries[openRunStart] = uint16_t(kRunHeader | openRunLength);
        inRun = 0;
        return runCount++;
    }
    uint32_t GetOpenRunLength() const { return inRun ? openRunLength : 0; }
    // The numbers of run k and their count; null when there is no such run.
    const uint16_t* GetRun(uint32_t k, uint32_t* length) const
    {
        uint32_t at = 0;
        for (uint32_t run = 0; run < runCount && at < used; ++run)
        {
            const uint32_t n = entries[at] & 0x7FFFu;
            if (run == k)
            {
                *length = at + 1 + n <= used ? n : 0;
                return &entries[at + 1];
            }
            at += 1 + n;
        }
        *length = 0;
        return nullptr;
    }
};
static_assert(sizeof(PartitionResultBlock) == PartitionResultBlock::kBytes);
