#pragma once
// The colour-cube texture that the UI runtime colour-grades UI scenes with: it follows the number
// game logic sets, every frame, looking the record up in the game data's colour-cube list and
// loading the cube's bundle from "UI\COLOURCUBES\". Main thread only.
#include <cstdint>

#include "resource/loader/resource_handle.h"
#include "ui/runtime/ui_resource_sets.h"

class UIColourCubeSelector
{
public:
    static constexpr uint32_t kCategory = 10;
    // The game data's list: entry handles (array at 32, count at 36).
    static constexpr uint32_t kListOffset = 32;
    static constexpr uint32_t kNumberOffset = 16;
    static constexpr uint32_t kRecordIdOffset = 32;
    static constexpr uint32_t kSettingsOffset = 40;
    static constexpr uint32_t kBundleNumberOffset = 32;
    static constexpr uint32_t kUseBundleOffset = 36;

    UIColourCubeSelector() : slot("UI\\COLOURCUBES\\", "BNDL", kCategory) {}
    void Initialise();
    // cubeList: the game data's colour-cube list record (the null handle: none).
    void Update(const DovResource::THandle& cubeList);
    void Release();

    bool IsColourCubeActive() const { return ColourCubeNumber != 0; }
    DovResource::THandle GetColourCubeTexture() const { return texture; }
    // The 64-bit id of the held record, 0 when there is none.
    uint64_t GetColourCubeRecordId() const;

    uint32_t ColourCubeNumber = 0;
    DovResource::THandle record;
    DovResource::THandle texture;
    uint32_t currentBundle = 0;
    UIBundleSlot slot;

private:
    void ResetSlot();
};
