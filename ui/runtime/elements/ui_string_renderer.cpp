/*
 * Backs the text style with its comparison and its effect setter, and hands out the one set of
 * text settings. An element fills a style, applies the effect and then compares the result with
 * the one it last built with, so a field left out of the comparison would leave an old layout on
 * screen.
 */
#include "ui/runtime/elements/ui_string_renderer.h"

#include "app/modules/module_directory.h"
#include "ui/runtime/ui_colour.h"

bool operator==(const UIStringStyle& a, const UIStringStyle& b)
{
    return a.font == b.font && a.wrapWidth == b.wrapWidth && a.lineSpacing == b.lineSpacing && a.size == b.size &&
           a.colour == b.colour && a.secondColour == b.secondColour && a.flags == b.flags &&
           a.horizontalAlignment == b.horizontalAlignment && a.verticalAlignment == b.verticalAlignment &&
           a.effectiveSize == b.effectiveSize && a.tintColour == b.tintColour && a.effectWidth == b.effectWidth &&
           a.caretIndex == b.caretIndex && a.effectMode == b.effectMode && a.firstEffectValue == b.firstEffectValue &&
           a.effectValue == b.effectValue && a.secondEffectValue == b.secondEffectValue &&
           a.effectColour.x == b.effectColour.x && a.effectColour.y == b.effectColour.y &&
           a.effectColour.z == b.effectColour.z && a.effectColour.w == b.effectColour.w;
}

void SetTextEffect(UIStringStyle& style, uint32_t kind, uint32_t colour, float value)
{
    switch (kind)
    {
    // Neither kind touches effectMode, so the mode already in the style stays.
    case 0:
    case 6:
        style.secondEffectValue = value;
        break;
    case 1:
        style.firstEffectValue = value;
        style.effectMode = 1;
        break;
    case 2:
    case 4:
    case 5:
        style.effectValue = value;
        style.effectMode = kind;
        DovUI::UnpackColour(colour, style.effectColour);
        break;
    default:
        break;
    }
}

// Picks the arena at each call, so a changed setting applies from the next working buffer on.
StackArena& UIStringRendering::WorkingArena() const
{
    return workingArena != nullptr ? *workingArena : GetModuleDirectory().GetUpdateOutput();
}

UIStringRendering& GetUIStringRendering()
{
    static UIStringRendering rendering;
    return rendering;
}
