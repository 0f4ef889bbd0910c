/*
 * Requests the UI system's fonts once through the bundle group, then looks at each record on every
 * Update until its data is there and passes it to registerFont. RequestFont takes a group
 * reference and ReleaseFont gives one back. The default registerFont fills a table shared by all
 * managers, which Release leaves alone.
 */
#include "ui/runtime/ui_font_manager.h"

#include <cstdio>

#include "gamelogic/game_logic_managers.h"

namespace
{
struct RegisteredFont
{
    const Font* font;
    uint32_t fontId;
};
constexpr uint32_t kRegistryCapacity = 32;
RegisteredFont g_registeredFonts[kRegistryCapacity];
uint32_t g_registeredCount = 0;

// An id already in the table gets the new pointer, so a reloaded font replaces its old data
// instead of taking a second entry.
void RegisterInTable(const Font* font, uint32_t fontId)
{
    for (uint32_t i = 0; i < g_registeredCount; ++i)
        if (g_registeredFonts[i].fontId == fontId)
        {
            g_registeredFonts[i].font = font;
            return;
        }
    if (g_registeredCount < kRegistryCapacity)
        g_registeredFonts[g_registeredCount++] = {font, fontId};
}

// Twelve characters hold the longest result, "-2147483648" with its terminator. The id is printed
// as signed, so 4294967295 becomes "-1".
void DecimalName(uint32_t id, char (&out)[12])
{
    std::snprintf(out, sizeof(out), "%d", int32_t(id));
}
} // namespace

UIFontManager::UIFontManager() : group("UI\\FONTS\\", "BNDL", kFontTypeCode), registerFont(RegisterInTable)
{
    Reset();
}

// Does not touch the group: references still held must be given back or the group reset
// separately.
void UIFontManager::Reset()
{
    for (FontRecord& f : fonts)
        f = {nullptr, 0, 0};
    for (uint32_t& id : requestedIds)
        id = 0;
    fontCount = 0;
    requestedCount = 0;
    started = 0;
    listBuilt = 0;
}

DovResource::THandle* UIFontManager::RequestFont(uint32_t fontId)
{
    for (uint32_t i = 0; i < fontCount; ++i)
        if (fonts[i].fontId == fontId)
        {
            // Another reference to the same bundle; the group counts it.
            char name[12];
            DecimalName(fontId, name);
            group.AddRef(name);
            return fonts[i].handle;
        }
    // Tested before AddRef, so that a full table takes no reference it could not record.
    if (fontCount >= kFonts)
        return nullptr;
    char name[12];
    DecimalName(fontId, name);
    DovResource::THandle* handle = group.AddRef(name);
    if (handle == nullptr)
        return nullptr;
    fonts[fontCount++] = {handle, fontId, 0};
    return handle;
}

void UIFontManager::ReleaseFont(uint32_t fontId)
{
    char name[12];
    DecimalName(fontId, name);
    // The record stays until the group reports the bundle released.
    if (!group.ReleaseByName(name))
        return;
    for (uint32_t i = 0; i < fontCount; ++i)
        if (fonts[i].fontId == fontId)
        {
            for (uint32_t j = i + 1; j < fontCount; ++j)
                fonts[j - 1] = fonts[j];
            --fontCount;
            return;
        }
}

void UIFontManager::ReleaseAll()
{
    for (uint32_t i = 0; i < requestedCount; ++i)
        ReleaseFont(requestedIds[i]);
    // Lets the next Update request the list again.
    listBuilt = 0;
    requestedCount = 0;
}

void UIFontManager::Release()
{
    ReleaseAll();
    group.Reset();
    Reset();
}

void UIFontManager::Update(const GameUISystem* ui)
{
    if (listBuilt == 0 && ui != nullptr && ui->fontCount != 0)
    {
        // The records hold eight fonts; a longer list from the managers stops there.
        const uint32_t n = ui->fontCount < kFonts ? ui->fontCount : kFonts;
        for (uint32_t i = 0; i < n; ++i)
        {
            const uint32_t id = ui->fontIds[i];
            bool requested = false;
            // A list of 5, 5, 7 requests 5 once, which matches the single release per id in
            // ReleaseAll.
            for (uint32_t r = 0; r < requestedCount; ++r)
                requested = requested || requestedIds[r] == id;
            if (requested || requestedCount >= kFonts)
                continue;
            if (RequestFont(id) != nullptr)
                requestedIds[requestedCount++] = id;
        }
        listBuilt = 1;
    }
    group.Update();
    for (uint32_t i = 0; i < fontCount; ++i)
    {
        FontRecord& f = fonts[i];
        if (f.registered != 0 || f.handle == nullptr)
            continue;
        const uint8_t* data = f.handle->GetData();
        // Not loaded yet; the next Update looks again.
        if (data == nullptr)
            continue;
        if (registerFont != nullptr)
            registerFont(reinterpret_cast<const Font*>(data), f.fontId);
        f.registered = 1;
    }
}

const Font* UIFontManager::FindRegisteredFont(uint32_t fontId)
{
    for (uint32_t i = 0; i < g_registeredCount; ++i)
        if (g_registeredFonts[i].fontId == fontId)
            return g_registeredFonts[i].font;
    return nullptr;
}

void UIFontManager::ClearRegisteredFonts()
{
    g_registeredCount = 0;
}
