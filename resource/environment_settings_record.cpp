/*
 * Copies the settings groups of one keyframe record out of the loader's block into separate
 * structures.
 */
#include "resource/environment_settings_record.h"

#include <cstring>

bool EnvironmentSettingsRecord::Read(const DovResource::THandle& record, EnvironmentSettingsGroups& out)
{
    // Cleared first, so a refused record leaves zeros.
    out = EnvironmentSettingsGroups{};
    const uint8_t* data = record.GetData();
    // One check covers every copy below: the last group starts at 0x3B8 and its 7 floats end at
    // 0x3D4.
    if (data == nullptr || record.GetBytes() < kSettingsKeyRecordBytes)
        return false;
    // Same order as kFloats and kSettingsGroupAt, which share its index.
    void* const groups[8] = {out.group1.f, out.group2.f, &out.group3, out.group4.f,
                             out.group5,   out.group6,   out.group7,  out.group8};
    constexpr uint32_t kFloats[8] = {kSettingsGroup1Floats, kSettingsGroup2Floats, kSettingsGroup3Floats,
                                     kSettingsGroup4Floats, kSettingsGroup5Floats, kSettingsGroup6Floats,
                                     kSettingsGroup7Floats, kSettingsGroup8Floats};
    for (uint32_t g = 0; g < 8; ++g)
        std::memcpy(groups[g], data + kSettingsGroupAt[g], kFloats[g] * sizeof(float));
    std::memcpy(static_cast<void*>(&out.group9), data + kSettingsGroup9At, sizeof out.group9);
    std::memcpy(&out.cloudTextureNumber, data + kSettingsCloudNumberAt, sizeof out.cloudTextureNumber);
    return true;
}
