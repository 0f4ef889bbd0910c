#pragma once
// The UI module's fonts: the UI managers' font list is requested once, each font's bundle
// "UI\FONTS\<id>.BNDL" is loaded through a bundle group, and each font that has loaded is
// registered once with the text system.
#include <cstdint>

#include "ui/runtime/bundle_group.h"

struct Font;
struct GameUISystem;

class UIFontManager
{
public:
    static constexpr uint32_t kFonts = 8;
    static constexpr uint32_t kFontTypeCode = 12;

    struct FontRecord
    {
        DovResource::THandle* handle;
        uint32_t fontId;
        uint8_t registered;
    };

    // How a loaded font reaches the text system: the font data and its new glyph cache slot. The
    // renderer's text layout installs its own; the default keeps the fonts in a table of the UI's.
    using RegisterFontFunction = void (*)(const Font* font, uint32_t fontId);

    UIFontManager();

    // Counts 0, both flags 0, the group emptied.
    void Reset();
    // The font list once, the group's update, then every newly loaded font registered.
    void Update(const GameUISystem* ui);
    // The handle of the font's bundle; null when the group or the eight records are full (the
    // font then counts as not loaded).
    DovResource::THandle* RequestFont(uint32_t fontId);
    void ReleaseFont(uint32_t fontId);
    void ReleaseAll();
    // ReleaseAll and the group reset.
    void Release();

    // The registered font of that id, or null.
    static const Font* FindRegisteredFont(uint32_t fontId);
    static void ClearRegisteredFonts();

    FontRecord fonts[kFonts];
    uint32_t fontCount = 0;
    uint32_t requestedIds[kFonts];
    uint32_t requestedCount = 0;
    uint8_t started = 0;
    uint8_t listBuilt = 0;
    BundleGroup group;
    RegisterFontFunction registerFont;
};
