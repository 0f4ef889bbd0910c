#pragma once
// The environment settings record of the environment bundle as the time of day reads it: seven
// 32-bit words at 0x20 to 0x38, each naming a sub-record in the same resource (an offset from its
// start, or an address a fix-up made of one) or at the start of a resource it imports (an address). The record is outside input,
// so a view is only made when every sub-record lies whole inside one of those blocks.
#include <cstdint>
#include <cstring>

enum EnvironmentSettingsSlot : uint32_t
{
    kSettingsForcedLighting1 = 0,
    kSettingsForcedLighting2 = 1,
    kSettingsTiming = 2,
    kSettingsDayKey = 3,
    kSettingsNightKey = 4,
    kSettingsDayNightValues = 5,
    kSettingsOrbit = 6,
    kSettingsSlotCount = 7,
};

inline constexpr uint32_t kSettingsSlotsAt = 0x20;
inline constexpr uint32_t kSettingsRecordBytes = kSettingsSlotsAt + 4 * kSettingsSlotCount;

// Bytes each sub-record must hold: up to its last field read.
inline constexpr uint32_t kSettingsSubRecordBytes[kSettingsSlotCount] = {
    0x28, // forced lighting: azimuth 0x20, elevation 0x24
    0x28,
    0x38, // timing: up to the day ramp start at 0x34
    0x70, // lighting key: five colours from 0x20
    0x70,
    0x40, // day and night values: up to the day value at 0x3C
    0x4C, // orbit: up to the sunset hour at 0x48
};

// A loaded block a sub-record may lie in.
struct EnvironmentSettingsBlock
{
    const uint8_t* data = nullptr;
    uint32_t bytes = 0;
};

struct EnvironmentSettings
{
    const uint8_t* sub[kSettingsSlotCount] = {};

    // Fills the view from a settings resource of `bytes` bytes and the blocks it imports; false
    // (and an empty view) when the record is short or a sub-record is missing or reaches outside
    // every block.
    bool Read(const uint8_t* record, uint32_t bytes, const EnvironmentSettingsBlock* imported = nullptr,
              uint32_t importedCount = 0);
    bool IsValid() const { return sub[kSettingsOrbit] != nullptr; }

    float Float(EnvironmentSettingsSlot slot, uint32_t offset) const
    {
        float v;
        std::memcpy(&v, sub[slot] + offset, sizeof v);
        return v;
    }
};
