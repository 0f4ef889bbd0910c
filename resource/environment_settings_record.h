#pragma once
// The settings keys of the environment data: a keyframe record (or the override it names) also
// carries the look of the sky, fog, clouds and exposure for its time of day, as ten groups the
// graphics code copies out and blends four at a time. The group contents are the graphics
// code's; this is their place in the record and the plain readers.
//
// Layout, bytes from the record's start (the keyframe's own fields come first):
//   0x20 override handle, 0x28 hours                  (the keyframe, see environment_keyframes.h)
//   0x2C u32 cloud texture number                      (group 10)
//   0x30 handle of two words                           (group 9)
//   0x40 group 1, 0xC0 group 2, 0x280 group 3, 0x2D0 group 4,
//   0x380 group 5, 0x3A0 group 6, 0x3B0 group 7, 0x3B8 group 8; 0x3D4 bytes in all.
#include <cstdint>

#include "resource/environment_keyframes.h"
#include "resource/loader/resource_handle.h"

// Floats of each group.
inline constexpr uint32_t kSettingsGroup1Floats = 29;  // seven vectors and a float
inline constexpr uint32_t kSettingsGroup2Floats = 112; // the cloud-layer block
inline constexpr uint32_t kSettingsGroup3Floats = 17;  // two vectors and nine floats
inline constexpr uint32_t kSettingsGroup4Floats = 44;
inline constexpr uint32_t kSettingsGroup5Floats = 8;
inline constexpr uint32_t kSettingsGroup6Floats = 3;
inline constexpr uint32_t kSettingsGroup7Floats = 2;
inline constexpr uint32_t kSettingsGroup8Floats = 7;

inline constexpr uint32_t kSettingsCloudNumberAt = 0x2C;
inline constexpr uint32_t kSettingsGroup9At = 0x30;
inline constexpr uint32_t kSettingsGroupAt[8] = {0x40, 0xC0, 0x280, 0x2D0, 0x380, 0x3A0, 0x3B0, 0x3B8};
inline constexpr uint32_t kSettingsKeyRecordBytes = 0x3D4;

struct alignas(16) SettingsGroup1
{
    float f[kSettingsGroup1Floats];
};
struct alignas(16) SettingsGroup2
{
    float f[kSettingsGroup2Floats];
};
// Laid out as the world's four-way blend takes it.
using SettingsGroup3 = EnvironmentBlendState;
static_assert(sizeof(SettingsGroup3) == kSettingsGroup3Floats * 4);
struct alignas(16) SettingsGroup4
{
    float f[kSettingsGroup4Floats];
};

// One key's groups, copied out of its record.
struct EnvironmentSettingsGroups
{
    SettingsGroup1 group1{};
    SettingsGroup2 group2{};
    SettingsGroup3 group3{};
    SettingsGroup4 group4{};
    float group5[kSettingsGroup5Floats] = {};
    float group6[kSettingsGroup6Floats] = {};
    float group7[kSettingsGroup7Floats] = {};
    float group8[kSettingsGroup8Floats] = {};
    DovResource::THandle group9{};
    uint32_t cloudTextureNumber = 0;
};

struct EnvironmentSettingsRecord
{
    // Copies the ten groups of the record the handle names. The record is outside input: one that
    // is missing or does not lie whole in its block gives all zeros and false.
    static bool Read(const DovResource::THandle& record, EnvironmentSettingsGroups& out);
    // The world's blend of four group-3 blocks.
    static void BlendGroup3(SettingsGroup3& out, const SettingsGroup3* const sources[4], const float weights[4])
    {
        BlendEnvironmentStates(&out, *sources[0], *sources[1], *sources[2], *sources[3], weights[0], weights[1],
                               weights[2], weights[3]);
    }
};
