#include "effects/environment/environment_settings.h"

namespace
{
// The sub-record at address within block, or null when it does not lie whole inside.
const uint8_t* Within(const EnvironmentSettingsBlock& block, uint32_t address, uint32_t size)
{
    if (block.data == nullptr)
        return nullptr;
    const uint64_t start = reinterpret_cast<uintptr_t>(block.data);
    if (address < start || uint64_t(address) + size > start + block.bytes)
        return nullptr;
    return block.data + (address - start);
}
} // namespace

bool EnvironmentSettings::Read(const uint8_t* record, uint32_t bytes, const EnvironmentSettingsBlock* imported,
                               uint32_t importedCount)
{
    *this = {};
    if (record == nullptr || bytes < kSettingsRecordBytes)
        return false;
    EnvironmentSettings view;
    for (uint32_t i = 0; i < kSettingsSlotCount; ++i)
    {
        uint32_t address;
        std::memcpy(&address, record + kSettingsSlotsAt + 4 * i, sizeof address);
        const uint8_t* sub = Within({record, bytes}, address, kSettingsSubRecordBytes[i]);
        for (uint32_t k = 0; sub == nullptr && k < importedCount; ++k)
            sub = Within(imported[k], address, kSettingsSubRecordBytes[i]);
        if (sub == nullptr)
            return false;
        view.sub[i] = sub;
    }
    *this = view;
    return true;
}
