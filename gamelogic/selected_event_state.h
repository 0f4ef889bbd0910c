#pragma once
#include <cstdint>

#include "core/text/fixed_wide_string.h"

// The event chosen for play, with what the menus gave with it: a rival's name and a second text
// beside a time to beat, the event id, and the ids and flags the game flow and the UI actions
// fill in.
struct SelectedEventState
{
    static constexpr uint32_t kRivalNameUnits = 32;
    static constexpr uint32_t kDetailTextUnits = 141;
    static constexpr int64_t kNoTimeToBeat = INT64_MIN;

    SelectedEventState() { Reset(); }

    // The defaults, all but fromParameters and extraValue. Inline: the module's data, which
    // holds this record, is built by tests of the modules below game logic.
    void Reset()
    {
        rivalName.AssignUtf8("<INVALID NAME>");
        detailText.AssignUtf8("");
        timeToBeat = kNoTimeToBeat;
        eventId = 0;
        selectionId = 0;
        cartierValue = 0;
        selectionFlag = 0;
        asCop = 0;
    }
    // Reset, then the three.
    void Set(uint32_t event, uint8_t cop, uint8_t parameters);
    void SetDetailText(const char* utf8);
    void SetRivalName(const char* utf8);
    // Whole seconds (truncated toward zero) in thousandths. NaN, and a time whose thousandths do
    // not fit 64 bits, leave the time unset.
    void SetTimeToBeat(double seconds);
    bool HasTimeToBeat() const { return timeToBeat != kNoTimeToBeat; }

    FixedWideStringN<kRivalNameUnits> rivalName;
    FixedWideStringN<kDetailTextUnits> detailText;
    int64_t timeToBeat = kNoTimeToBeat;
    uint32_t extraValue = 0;
    uint32_t eventId = 0;
    uint32_t selectionId = 0;
    uint32_t cartierValue = 0;
    uint8_t selectionFlag = 0;
    uint8_t asCop = 0;
    uint8_t fromParameters = 0;
};
