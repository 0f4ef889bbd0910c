#pragma once
#include <cstdint>

// The least of a page view model that its list items need: the text source the page owns.
class ViewModelTextSource
{
public:
    virtual uint32_t TextCount() { return 0; }
    // The localised text of an id, or null.
    virtual const char16_t* GetText(uint32_t textId) = 0;

protected:
    ~ViewModelTextSource() = default;
};

struct PageViewModel
{
    ViewModelTextSource* textSource = nullptr;
};

// Text id 0 has no text of its own; the pages show this one in its place.
constexpr uint32_t kFallbackTextId = 220906;

// Null without an owner (or when the owner has no text source); otherwise the owner's text for
// the id, 0 standing for the fallback text.
inline const char16_t* ViewModelTextLookup(const PageViewModel* owner, uint32_t textId)
{
    if (owner == nullptr || owner->textSource == nullptr)
        return nullptr;
    return owner->textSource->GetText(textId == 0 ? kFallbackTextId : textId);
}
