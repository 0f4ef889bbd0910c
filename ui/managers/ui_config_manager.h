#pragma once
// The UI configuration: the record of "UI\UICONFIG.BNDL" and what the whole UI asks of it (the
// named colours, the font styles, the language table, the HUD aspect correction, the compliance
// terms and the loading-screen lists).
#include <cstdint>

#include "resource/loader/request_lists.h"
#include "resource/loader/resource_handle.h"
#include "ui/managers/ui_environment.h"

namespace DovBinding
{
class BindingManager;
}
class UICameraManager;

// A resolved text style, handed to the element renderer.
struct FontStyle
{
    const void* pointer = nullptr;
    uint32_t pointerFlags = 0;
    uint8_t valid = 0;
    uint32_t font = 0;
    uint32_t unwritten = 0;
    float size = 0.0f;
    uint32_t colour = 0;
    uint32_t secondColour = 0;
    uint32_t alignment = 0;
    uint8_t byte121 = 0;
    float float88 = 30.0f;
    uint8_t wrap = 0;
    float float32 = 0.0f;
    float float92 = 0.0f;
    float float52 = 0.0f;
    float slant = 0.0f;
    uint8_t byte120 = 0;
    float float56 = 0.0f;
    int32_t last = -1;
};

// Bound as "HudAspectCorrection": the four published values, then the four computed ones.
struct HudAspectCorrection
{
    int32_t Left = 0;
    int32_t Right = 0;
    int32_t Top = 0;
    int32_t Bottom = 0;
    int32_t computedLeft = 0;
    int32_t computedRight = 0;
    int32_t computedTop = 0;
    int32_t computedBottom = 0;
};

class UIConfigManager;
struct ComplianceTermsBindingWrapper
{
    UIConfigManager* owner = nullptr;
    void Initialise(DovBinding::BindingManager* manager, UIConfigManager* config);
};

class UIConfigManager
{
public:
    static constexpr uint32_t kMaxColours = 70;
    static constexpr uint32_t kMaxFontStyles = 64;
    static constexpr uint32_t kDefaultColour = 0xFFFF00FFu;
    static constexpr uint32_t kConfigResource = 249075;
    static constexpr uint32_t kConfigKey = 0x1000000;
    static constexpr const char* kBundleName = "UI\\UICONFIG.BNDL";
    // The record's fields run to the count of the font-style list at 140.
    static constexpr uint32_t kRecordBytes = 148;

    void Initialise(DovBinding::BindingManager* manager);
    bool Load(uint32_t category, uint32_t furtherCategory, const UIEnvironment& env);
    // `cameras` may be null; its main camera's reshaped flag zeroes the published correction.
    void Update(const UIEnvironment& env, const UICameraManager* cameras);
    bool IsLoaded() const { return loadState == 2; }

    uint32_t FindColour(const char* name) const;
    uint32_t GetColour(int32_t index) const;
    int32_t FindColourNumber(const char* name) const;
    uint32_t GetFontStyleCount() const { return fontStyleCount; }
    bool GetFontStyle(uint32_t index, FontStyle& out, const UIEnvironment& env) const;
    // With `owner`, the record's resource: its language overrides are read only inside it.
    static void ResolveFontStyle(const uint8_t* record, FontStyle& out, const UIEnvironment& env,
                                 const DovResource::THandle* owner = nullptr);
    DovResource::THandle FindLanguageEntry(uint32_t languageId) const;
    uint32_t GetLanguageCode(uint32_t languageSetting) const;
    const char* GetLanguageName(uint32_t languageSetting) const;
    uint64_t FindPair(uint32_t key) const;
    uint64_t FindInputEntry(uint32_t list, uint32_t key) const;
    DovResource::THandle GetInputItemsHandle() const;
    DovResource::THandle GetInputTextHandle() const;
    uint8_t GetLanguageFlag70() const;
    const char* GetComplianceText(uint32_t nameHash) const;
    const uint8_t* Record() const { return Config().GetData(); }
    // The record when its resource holds all of its fields (kRecordBytes); else the null handle.
    DovResource::THandle Config() const
    {
        return record.GetBytes() >= kRecordBytes ? record : DovResource::THandle();
    }
    DovResource::THandle GetRecordHandle(uint32_t offset) const;
    const uint32_t* GetColourTable() const { return coloursB; }
    uint32_t GetColourCount() const { return coloursBCount; }
    // Called on the configuration's own data at load and when the screen size changes.
    static void ComputeAspectCorrection(HudAspectCorrection& hud, uint32_t width, uint32_t height);
    // Rebuilds every table from the loaded record.
    void BuildTables(const UIEnvironment& env);

    BundleResourceRequest request;
    BundleUnloadList unloadList;
    uint32_t category = 0;
    uint32_t requestStatus = 3;
    uint32_t loadState = 0;
    uint32_t language = 0;
    DovResource::THandle record;
    DovResource::THandle colourTable;
    uint32_t colourCount = 0;
    ComplianceTermsBindingWrapper complianceTerms;
    uint32_t colourHashes[kMaxColours] = {};
    uint32_t colourHashCount = 0;
    uint32_t coloursA[kMaxColours] = {};
    uint32_t coloursACount = 0;
    uint32_t coloursB[kMaxColours] = {};
    uint32_t coloursBCount = 0;
    uint32_t lastScreenSize[2] = {};
    HudAspectCorrection hudAspectCorrection;
    const char* Platform = "PC";
    uint8_t IsPlatformPC = 1;
    uint8_t IsPlatformX360 = 0;
    uint8_t IsPlatformPS3 = 0;
    DovResource::THandle fontStyles[kMaxFontStyles] = {};
    uint32_t fontStyleCount = 0;
    int32_t NumberOfMonitors = 1;
    uint8_t IsHighDef = 1;
    uint8_t subtitlesFlag = 0;
    uint8_t languageFlag = 0;

private:
    void CopyLanguageFlags();
};
