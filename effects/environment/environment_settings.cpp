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

// The sub-record a slot word of the record names. The bundle stores the word as an offset from
// the record's start and the plain type the record comes as has no fix-up to make it an address,
// so a loaded word below the record's size is still that offset; a larger word can only be an
// address some fix-up made real.
const uint8_t* InRecord(const EnvironmentSettingsBlock& record, uint32_t word, uint32_t size)
{
    if (word != 0 && word < record.bytes)
        return uint64_t(word) + size <= record.bytes ? record.data + word : nullptr;
    return Within(record, word, size);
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
        const uint8_t* sub = InRecord({record, bytes}, address, kSettingsSubRecordBytes[i]);
        for (uint32_t k = 0; sub == nullptr && k < importedCount; ++k)
            sub = Within(imported[k], address, kSettingsSubRecordBytes[i]);
        if (sub == nullptr)
            return false;
        view.sub[i] = sub;
    }
    *this = view;
    return true;
}
