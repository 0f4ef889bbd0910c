/*
 * Keeps page names by context in a small fixed table. Set cuts both names to sixteen characters
 * before it compares or stores them, and Find hands back the entry's own text, which the caller
 * does not own.
 */
#include "ui/pages/page_screen_links.h"

#include <cstring>

namespace
{
void CopyOverrideName(FixedString& out, const char* text)
{
    char cut[DefaultPageOverrides::kNameChars + 1];
    const size_t length = strnlen(text, DefaultPageOverrides::kNameChars);
    std::memcpy(cut, text, length);
    cut[length] = 0;
    out.Truncate(0);
    out.Append(cut);
}
} // namespace

bool DefaultPageOverrides::Set(const char* context, const char* page)
{
    if (context == nullptr || page == nullptr)
        return false;
    FixedStringN<kNameChars + 1> key;
    // The key is cut the way stored names are, so a twenty-letter context meets the entry it made
    // before instead of taking a second slot.
    CopyOverrideName(key, context);
    for (uint32_t i = 0; i < count; ++i)
    {
        if (std::strcmp(entries[i].context.GetText(), key.GetText()) == 0)
        {
            CopyOverrideName(entries[i].page, page);
            return true;
        }
    }
    // A full table keeps what it has.
    if (count >= kEntries)
        return false;
    CopyOverrideName(entries[count].context, context);
    CopyOverrideName(entries[count].page, page);
    ++count;
    return true;
}

const char* DefaultPageOverrides::Find(const char* context) const
{
    if (context == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < count; ++i)
        if (std::strcmp(entries[i].context.GetText(), context) == 0)
            return entries[i].page.GetText();
    return nullptr;
}
