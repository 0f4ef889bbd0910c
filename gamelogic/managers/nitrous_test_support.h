#pragma once
// A nitrous tuning record built in low memory, as a loaded and fixed-up resource holds it: the
// record, then its balancing, ramp and eleven rule sub-records, each referenced by its 32-bit
// address. Tests write the fields by byte and install the record into a manager's handle.
#include <cstring>

#include "gamelogic/managers/nitrous_manager.h"
#include "platform/virtual_memory.h"
#include "resource/loader/resource_entry.h"

namespace nitrous_test
{
class TuningRecord
{
public:
    static constexpr uint32_t kBytes = 4096;
    static constexpr uint32_t kRecordBytes = 128;
    static constexpr uint32_t kSubBytes = 64;
    // Sub-record order after the record: balancing, ramp, then the rules by kind.
    TuningRecord() : m_memory(static_cast<uint8_t*>(platform::AllocateLow(kBytes)))
    {
        std::memset(m_memory, 0, kBytes);
        m_entry = reinterpret_cast<ResourceEntry*>(m_memory);
        m_entry->data[MAIN] = uint32_t(uintptr_t(Main()));
        m_entry->size[MAIN] = kRecordBytes + 13 * kSubBytes;
        Link(NitrousManager::Tuning::kBalancing, Balancing());
        Link(NitrousManager::Tuning::kRamp, Ramp());
        for (uint32_t k = 0; k < NitrousRecord::kKinds; ++k)
            Link(NitrousManager::Tuning::RuleByte(NitrousEarnKind(k)), Rule(NitrousEarnKind(k)));
    }
    ~TuningRecord() { platform::Release(m_memory, kBytes); }
    TuningRecord(const TuningRecord&) = delete;
    TuningRecord& operator=(const TuningRecord&) = delete;

    uint8_t* Main() const { return m_memory + 256; }
    uint8_t* Balancing() const { return Main() + kRecordBytes; }
    uint8_t* Ramp() const { return Balancing() + kSubBytes; }
    uint8_t* Rule(NitrousEarnKind kind) const { return Ramp() + kSubBytes * (1 + uint32_t(kind)); }

    static void Put(uint8_t* p, uint32_t byte, float v) { std::memcpy(p + byte, &v, 4); }
    static void PutWord(uint8_t* p, uint32_t byte, uint32_t v) { std::memcpy(p + byte, &v, 4); }
    void Set(uint32_t byte, float v) const { Put(Main(), byte, v); }
    void Link(uint32_t byte, const void* target) const { PutWord(Main(), byte, uint32_t(uintptr_t(target))); }
    // A rule's float fields from byte 36 on, and its enabled byte.
    void SetRule(NitrousEarnKind kind, std::initializer_list<float> values, uint32_t enabledByte) const
    {
        uint32_t byte = 36;
        for (float v : values)
        {
            Put(Rule(kind), byte, v);
            byte += 4;
        }
        Rule(kind)[enabledByte] = 1;
    }
    void Install(DovResource::THandle& handle) const
    {
        handle.entry = m_entry;
        handle.offset = 0;
    }

private:
    uint8_t* m_memory;
    ResourceEntry* m_entry;
};
} // namespace nitrous_test
