#pragma once
// Least version of the UI managers' description of one page element, as far as the UI module's
// element store reads it: which element class it wants, the word that class is initialised with,
// where it sorts and draws, whether it is shown, and the two store slots it links to. The managers'
// layouts fill the real ones; tests fill these.
#include <cstdint>

struct UIElementDescription
{
    static constexpr uint32_t kNoSlot = 0x7fffffff;
    static constexpr uint32_t kKinds = 8;

    // The element class: 0 to 7.
    uint32_t GetKind() const { return kind; }

    uint32_t kind = 0;
    uint32_t parameterWord = 0;
    int32_t sortKey = 0;
    // The visual record's count word: the element is drawn while it is above 1.
    uint32_t visibility = 2;
    // Render layer, 0 to 6.
    uint32_t layer = 0;
    // Store slots the element draws with (overlay elements), kNoSlot or negative for none.
    int32_t linkedSlots[2] = {int32_t(kNoSlot), int32_t(kNoSlot)};
};
