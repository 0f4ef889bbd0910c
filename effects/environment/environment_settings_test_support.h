/*
 * Lays out a resource entry and its MAIN data in one zeroed block, so tests can pass handles to
 * code that follows 32-bit addresses. The constructor points the entry at MAIN, the setters write
 * raw fields into a key's bytes, and Region links chosen keys into a keyframe array and returns a
 * handle to the region record. Handles and addresses given out all refer to that block, so they
 * must not outlive the object.
 */
#pragma once
// Environment region records and their settings keys in low memory behind one resource entry:
// two region records (A at MAIN offset 0, B at 0x60), their keyframe address arrays, and six
// settings key records of 0x400 bytes each from MAIN offset 0x300.
#include <cstdint>
#include <cstring>
#include <new>

#include "platform/virtual_memory.h"
#include "resource/environment_keyframes.h"
#include "resource/environment_settings_record.h"

namespace environment_test
{
class SettingsKeys
{
public:
    // The last key ends at MAIN offset 0x300 + 6 * 0x400 = 0x1B00, within the 0x2300 bytes left
    // for MAIN.
    static constexpr size_t kBlockBytes = 0x2400;
    static constexpr uint32_t kMainAt = 0x100;
    static constexpr uint32_t kKeys = 6;
    static constexpr uint32_t kFirstKeyAt = 0x300; // MAIN offset
    static constexpr uint32_t kKeyStride = 0x400;

    SettingsKeys()
    {
        // Low memory is needed because Address keeps just 32 bits of the pointer.
        m_block = static_cast<uint8_t*>(platform::AllocateLow(kBlockBytes));
        std::memset(m_block, 0, kBlockBytes);
        m_entry = new (m_block) ResourceEntry();
        m_entry->data[MAIN] = Address(kMainAt);
        m_entry->size[MAIN] = uint32_t(kBlockBytes - kMainAt);
    }
    ~SettingsKeys() { platform::Release(m_block, kBlockBytes); }
    SettingsKeys(const SettingsKeys&) = delete;
    SettingsKeys& operator=(const SettingsKeys&) = delete;

    uint32_t Address(uint32_t blockOffset) const
    {
        return uint32_t(reinterpret_cast<uintptr_t>(m_block)) + blockOffset;
    }
    uint8_t* Main(uint32_t offset) const { return m_block + kMainAt + offset; }

    DovResource::THandle Handle(uint32_t mainOffset) const
    {
        DovResource::THandle h;
        h.entry.Set(m_entry);
        h.offset = mainOffset;
        return h;
    }
    DovResource::THandle Key(uint32_t i) const { return Handle(kFirstKeyAt + i * kKeyStride); }
    uint8_t* KeyData(uint32_t i) const { return Main(kFirstKeyAt + i * kKeyStride); }

    // Groups count from 1; index counts floats within the group.
    void SetFloat(uint32_t key, uint32_t group, uint32_t index, float value)
    {
        std::memcpy(KeyData(key) + kSettingsGroupAt[group - 1] + 4 * index, &value, 4);
    }
    void SetCloudNumber(uint32_t key, uint32_t number) { std::memcpy(KeyData(key) + kSettingsCloudNumberAt, &number, 4); }
    void SetGroup9(uint32_t key, uint32_t a, uint32_t b)
    {
        std::memcpy(KeyData(key) + kSettingsGroup9At, &a, 4);
        std::memcpy(KeyData(key) + kSettingsGroup9At + 4, &b, 4);
    }
    void SetOverride(uint32_t key, uint32_t overrideKey)
    {
        const DovResource::THandle h = Key(overrideKey);
        // The override is a whole handle, stored at byte 32 of the key and naming another key of
        // this block.
        std::memcpy(static_cast<void*>(KeyData(key) + 32), &h, sizeof h);
    }

    // Region record r (0: A, 1: B) with the given keys at the given hours.
    DovResource::THandle Region(uint32_t r, std::initializer_list<uint32_t> keys, std::initializer_list<float> hours)
    {
        const uint32_t dataAt = r * 0x60;
        // A's array has 0x40 bytes before B's starts, so region A takes at most 16 keys.
        const uint32_t arrayAt = 0x200 + r * 0x40;
        auto* data = reinterpret_cast<EnvironmentData*>(Main(dataAt));
        data->keyframes.SetRaw(Address(kMainAt + arrayAt));
        data->keyframeCount = int32_t(keys.size());
        auto* array = reinterpret_cast<Ptr32<EnvironmentKeyframeRecord>*>(Main(arrayAt));
        auto h = hours.begin();
        uint32_t i = 0;
        for (uint32_t k : keys)
        {
            auto* record = reinterpret_cast<EnvironmentKeyframeRecord*>(KeyData(k));
            // The hour is kept in the key record itself, so a key shared by two regions has the
            // hour of the later call. There must be at least one hour per key.
            record->hours = *h++;
            array[i++].Set(record);
        }
        return Handle(dataAt);
    }

private:
    uint8_t* m_block = nullptr;
    ResourceEntry* m_entry = nullptr;
};
} // namespace environment_test
