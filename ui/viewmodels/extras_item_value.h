#pragma once
// The "Value" text of an extras list item, read from the UI configuration data.
#include <cstdint>

namespace DovViewModels
{
// An extras item's "Value": a type and a number.
struct ExtrasItemValue
{
    enum Type : int32_t
    {
        kNone = -1,
        kCredits = 0,
        kTutorial = 1,
        kWeapon = 2,
        kTrailer = 3,
    };
    int32_t type = kNone;
    int32_t number = 0;
};
// "TYPE:number"; when the text holds a brace, only the part between "PC{" and the next "}" (or the
// end of the text) counts. Null and unknown types give kNone.
ExtrasItemValue ParseExtrasItemValue(const char* text);
} // namespace DovViewModels
