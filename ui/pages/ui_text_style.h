#pragma once
// The UI managers' text style as the text elements keep it: filled from a text-style data
// instance, or set from the element's description when it names none.
#include <cstdint>

namespace DovResource
{
struct THandle;
}

struct UITextStyle
{
    static constexpr float kDefaultLineSpacing = 30.0f;
    static constexpr int32_t kNoCaret = -1;

    uint32_t fontId = 0;
    const DovResource::THandle* font = nullptr;
    float size = 0.0f;
    uint32_t colour = 0xffffffffu;
    uint32_t secondColour = 0;
    // 0 plain, 2 the first effect colour, 5 the second (the glow).
    uint32_t effectMode = 0;
    uint8_t lineSpacingSwitch = 0;
    float lineSpacing = kDefaultLineSpacing;
    // What SetTextEffect applies to the built style, and the effect's width.
    uint32_t effectKind = 3;
    float effectValue = 0.0f;
    float effectWidth = 0.0f;
    int32_t caretIndex = kNoCaret;

    // The cleared style of an element whose description names no style instance: font id 0, size
    // 0, colour white, second colour 0, effect mode 0, line spacing off (the rest kept).
    void Clear()
    {
        fontId = 0;
        font = nullptr;
        size = 0.0f;
        colour = 0xffffffffu;
        secondColour = 0;
        effectMode = 0;
        lineSpacingSwitch = 0;
    }
};

// Where the UI managers fill a text style from its data instance (two words). False when the
// instance gives no style; the style is then left as it was.
class UITextStyleSource
{
public:
    virtual bool Fill(const uint32_t instance[2], UITextStyle& out) const = 0;

protected:
    ~UITextStyleSource() = default;
};
