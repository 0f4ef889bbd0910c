#pragma once
// Environment settings records built in low memory, as the environment bundle's fix-up leaves
// them: the seven sub-record addresses at 0x20 to 0x38, each sub-record in the same resource.
#include <cstdint>
#include <cstring>

#include "effects/environment/environment_settings.h"
#include "resource/loader/loader_test_support.h"

namespace environment_test
{
class SettingsRecord
{
public:
    static constexpr uint32_t kSubRecordStride = 0x80;
    static constexpr uint32_t kFirstSubRecordAt = 0x40;
    static constexpr uint32_t kBytes = kFirstSubRecordAt + kSettingsSlotCount * kSubRecordStride;

    SettingsRecord() : m_block(kBytes), m_data(m_block.Base())
    {
        std::memset(m_data, 0, kBytes);
        for (uint32_t i = 0; i < kSettingsSlotCount; ++i)
            SetSlotAddress(i, Address() + kFirstSubRecordAt + i * kSubRecordStride);
    }

    uint8_t* Data() const { return m_data; }
    uint32_t Address() const { return uint32_t(reinterpret_cast<uintptr_t>(m_data)); }
    void SetSlotAddress(uint32_t slot, uint32_t address)
    {
        std::memcpy(m_data + kSettingsSlotsAt + 4 * slot, &address, 4);
    }
    void Set(EnvironmentSettingsSlot slot, uint32_t offset, float value)
    {
        std::memcpy(m_data + kFirstSubRecordAt + slot * kSubRecordStride + offset, &value, 4);
    }
    void SetColour(EnvironmentSettingsSlot slot, uint32_t offset, float r, float g, float b, float a)
    {
        Set(slot, offset, r);
        Set(slot, offset + 4, g);
        Set(slot, offset + 8, b);
        Set(slot, offset + 12, a);
    }
    // An orbit with sunrise and sunset hours and no azimuth swing.
    void SetOrbit(float sunrise, float sunset)
    {
        Set(kSettingsOrbit, 0x44, sunrise);
        Set(kSettingsOrbit, 0x48, sunset);
    }
    EnvironmentSettings View() const
    {
        EnvironmentSettings view;
        view.Read(m_data, kBytes);
        return view;
    }

private:
    loader_test::LowBlock m_block;
    uint8_t* m_data;
};
} // namespace environment_test
