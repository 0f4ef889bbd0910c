/*
 * Fills the record of the chosen event; Set wipes both texts and the time, so the other setters
 * have to run after it.
 */
#include "gamelogic/selected_event_state.h"

#include <cmath>

void SelectedEventState::Set(uint32_t event, uint8_t cop, uint8_t parameters)
{
    Reset();
    eventId = event;
    asCop = cop;
    fromParameters = parameters;
}

void SelectedEventState::SetDetailText(const char* utf8)
{
    detailText.AssignUtf8(utf8 != nullptr ? utf8 : "");
}

void SelectedEventState::SetRivalName(const char* utf8)
{
    rivalName.AssignUtf8(utf8 != nullptr ? utf8 : "");
}

void SelectedEventState::SetTimeToBeat(double seconds)
{
    // Cleared first, so a refused time never leaves the previous event's behind. 83.9 is cut to 83
    // and stored as 83000.
    timeToBeat = kNoTimeToBeat;
    const double whole = std::trunc(seconds);
    // Both bounds fail for NaN; outside them the conversion itself would be undefined.
    if (!(whole > -9223372036854775808.0 && whole < 9223372036854775808.0))
        return;
    int64_t thousandths = 0;
    if (!__builtin_mul_overflow(int64_t(whole), int64_t(1000), &thousandths))
        timeToBeat = thousandths;
}
