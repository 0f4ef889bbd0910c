// The language manager's formats: numbers, quantities in the player's units, times and dates,
// each written into a slot text's placeholders.
#include <cmath>

#include "core/text/fixed_wide_string.h"
#include "core/time/date_time.h"
#include "player/players/language_manager.h"

namespace
{
// Slots of the formats.
enum Slot : uint32_t
{
    kPercentSlot = 2,
    kGroupedIntegerSlot = 4,
    kNegativePriceSlot = 5,
    kSpeedMetricSlot = 6,
    kSpeedImperialSlot = 7,
    kGearReverseSlot = 8,
    kGearNeutralSlot = 9,
    kDateSlot = 10,
    kHrsMinsSecsSlot = 11,
    kHoursSlot = 12,
    kRaceTimeSlot = 13,
    kSecsSlot = 14,
    kMedOneMinuteSlot = 15,
    kMedSlot = 16,
    kHoursStringOneOneSlot = 17,
    kHoursStringOneHourSlot = 18,
    kHoursStringOneMinuteSlot = 19,
    kHoursStringSlot = 20,
    kTimeOfDay24Slot = 21,
    kTimeOfDay12Slot = 22,
    kTimeOfDay12OtherSlot = 23,
    kUnsetTimeSlot = 24,
    kOrdinalSlot = 25,
    kLanguageNameSlot = 33,
    kMetresSlot = 42,
    kMetresFullSlot = 43,
    kYardsSlot = 44,
    kYardsFullSlot = 45,
    kKilometresSlot = 46,
    kKilometresFullSlot = 47,
    kMilesSlot = 48,
    kMilesFullSlot = 49,
    kDistanceNowordSlot = 50,
    kKilogramsSlot = 51,
    kPoundsSlot = 52,
    kYearZeroSlot = 53,
    kVectorSlot = 54,
    kBountySlot = 55,
};

// 0.44704 metres a second to the mile an hour, times 3600 seconds, times 0.001 kilometres to the
// metre: about 1.609, so 60 becomes about 96.6.
constexpr float kMphToKmh = 0.44704f * 3600.0f * 0.001f;
constexpr float kMetresToYards = 1.0936133f;
constexpr float kMetresToKilometres = 0.001f;
constexpr float kMetresToMiles = 0.000621371f;
constexpr float kKilogramsToPounds = 2.2046225f;

// Room for one number argument: 26 characters, a sign and the fraction.
using Argument = FixedWideStringN<48>;

// The group and the minimum digits differ between callers and must be given; decimals and sign
// mode stay 0 unless asked for. FormatRaceTime is the one caller here that sets a sign mode.
NumberFormat Format(uint8_t group, int8_t minDigits, int8_t decimals = 0, uint32_t signMode = 0)
{
    NumberFormat f;
    f.groupDigits = group;
    f.signMode = signMode;
    f.minimumDigits = minDigits;
    f.decimals = decimals;
    return f;
}

// Add a half and round toward minus infinity, on the float.
float Rounded(float value)
{
    // Halves go up on both sides of zero: 2.5 gives 3, and -2.5 gives -2.
    return std::floor(value + 0.5f);
}

// The integer part; a value past the 32-bit range stays at its end, NaN gives 0.
int32_t Truncated(float value)
{
    // NaN is the one value that differs from itself. It must be caught first, because it fails
    // both range tests below and converting it to an integer is undefined.
    if (!(value == value))
        return 0;
    // As a float this limit is 2147483648, one past INT32_MAX. The next float below it is
    // 2147483520, so whatever passes the test fits the conversion.
    if (value >= 2147483647.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return int32_t(value);
}

// The same clamp for 64 bits, used when seconds become microseconds: a huge or infinite number of
// seconds ends at the limit of int64_t instead of in an undefined conversion.
int64_t TruncatedWide(double value)
{
    if (!(value == value))
        return 0;
    if (value >= 9.2233720368547758e18)
        return INT64_MAX;
    if (value <= -9.2233720368547758e18)
        return INT64_MIN;
    return int64_t(value);
}

// Callers keep the returned Argument in a named local, because the argument arrays hold only its
// address and it must live until FormatSlot has returned.
Argument Integer(int64_t value, const NumberFormat& format)
{
    Argument a;
    a.AppendInt64(value, format);
    return a;
}

Argument Real(float value, const NumberFormat& format)
{
    Argument a;
    a.AppendFloat(value, format);
    return a;
}

// One significant figure.
float OneSignificantFigure(float value)
{
    // 347 has exponent 2, so it is divided by 100, rounded to 3 and scaled back to 300; 96 becomes
    // 100. Values below 10 have exponent 0 or less and are rounded to a whole number, so 0.7 gives
    // 1. Zero and negative values skip the logarithm, which has no finite result for them.
    const int e = value > 0.0f ? int(std::log10(value)) : 0;
    if (e > 0)
    {
        const float scale = std::pow(10.0f, float(e));
        return Rounded(value / scale) * scale;
    }
    return Rounded(value);
}

// The hours are the whole count and can pass 23; FormatTimeOfDay wraps them itself. Minutes and
// seconds are what is left over and stay within 59.
struct Clock
{
    int64_t hours;
    int64_t minutes;
    int64_t seconds;
};

// Parts of a second are dropped first. 3725900000 microseconds are 3725 seconds, which split into
// 1 hour, 2 minutes and 5 seconds.
Clock Split(int64_t microseconds)
{
    const int64_t seconds = microseconds / 1000000;
    const int64_t hours = seconds / 3600;
    const int64_t minutes = (seconds - hours * 3600) / 60;
    return {hours, minutes, seconds - hours * 3600 - minutes * 60};
}
} // namespace

// Writes the text into the buffer of out from its start, putting arguments[0] to arguments[8] in
// place of %1 to %9 and one percent sign in place of %%. The buffer is written while the text and
// the arguments are being read, so none of them may lie in out itself. Output that does not fit is
// cut off, and the result still ends in a zero.
void SubstituteLocalisedArguments(FixedWideString& out, const char16_t* text,
                                  const FixedWideString* const* arguments, uint32_t count)
{
    char16_t* buffer = out.GetText();
    const uint32_t capacity = out.GetCapacity();
    // With no capacity there is not even room for the closing zero, so nothing is written.
    if (buffer == nullptr || capacity == 0)
        return;
    uint32_t length = 0;
    const auto put = [&](char16_t unit)
    {
        // One unit is held back for the closing zero: a capacity of 8 takes 7 characters. False
        // tells the caller to stop.
        if (length + 1 >= capacity)
            return false;
        buffer[length++] = unit;
        return true;
    };
    for (const char16_t* p = text; p != nullptr && *p != 0;)
    {
        // Looking at p[1] is within the text, since p[0] is not the closing zero. One digit is
        // read, so %12 is argument 1 followed by the character 2.
        if (p[0] == u'%' && p[1] >= u'0' && p[1] <= u'9')
        {
            const uint32_t digit = uint32_t(p[1] - u'0');
            // %0 ends the output here, and the rest of the text is dropped.
            if (digit == 0)
                break;
            p += 2;
            // Placeholders count from 1 and the array from 0. A number above count, or a null
            // entry, puts in nothing and the text goes on after the placeholder.
            const FixedWideString* argument = digit - 1 < count ? arguments[digit - 1] : nullptr;
            const char16_t* units = argument != nullptr ? argument->GetText() : nullptr;
            bool room = true;
            for (uint32_t k = 0; units != nullptr && units[k] != 0 && room; ++k)
                room = put(units[k]);
            if (!room)
                break;
            continue;
        }
        // A percent sign followed by neither a digit nor another percent sign falls through and is
        // copied as an ordinary character.
        if (p[0] == u'%' && p[1] == u'%')
        {
            if (!put(u'%'))
                break;
            p += 2;
            continue;
        }
        if (!put(*p++))
            break;
    }
    // put never lets length pass capacity - 1, so this index is inside the buffer after an early
    // break too.
    buffer[length] = 0;
}

// The common end of the slot formats. It empties out before the arguments are read, so an argument
// must not be out. A null slot text is accepted and leaves out empty.
void LanguageManager::FormatSlot(FixedWideString& out, uint32_t slot, const FixedWideString* const* arguments,
                                 uint32_t count)
{
    out.Assign(u"");
    SubstituteLocalisedArguments(out, SlotText(slot), arguments, count);
}

// The number becomes %1 of the slot's text. The array points at the local a, which is enough
// because FormatSlot finishes with it before returning.
void LanguageManager::FormatSlotNumber(FixedWideString& out, uint32_t slot, int64_t value, uint8_t group,
                                       int8_t minDigits)
{
    const Argument a = Integer(value, Format(group, minDigits));
    const FixedWideString* arguments[] = {&a};
    FormatSlot(out, slot, arguments, 1);
}

void LanguageManager::FormatSlotFloat(FixedWideString& out, uint32_t slot, float value, uint8_t group,
                                      int8_t minDigits, int8_t decimals)
{
    const Argument a = Real(value, Format(group, minDigits, decimals));
    const FixedWideString* arguments[] = {&a};
    FormatSlot(out, slot, arguments, 1);
}

// Languages 1 to 8 sit in consecutive slots, so language 3 reads slot 35. Any other number is
// shown as the number itself.
void LanguageManager::GetLanguageName(FixedWideString& out, int32_t language)
{
    if (language >= 1 && language <= 8)
    {
        FormatSlot(out, kLanguageNameSlot + uint32_t(language - 1), nullptr, 0);
        return;
    }
    out.Assign(u"");
    out.AppendInt(language, Format(1, 0));
}

// The code picks both the text and the unit the value is taken to be in: seconds for 3 and 9,
// miles an hour for 19, metres for 23 to 30, kilograms for 34. A code without a case leaves out as
// it was.
void LanguageManager::FormatFloatValue(FixedWideString& out, float value, uint32_t code)
{
    const bool metricUnits = metric != 0;
    switch (code)
    {
    case 3:
        // The multiplication is done in double, which holds far more digits than the float, and
        // TruncatedWide bounds the result.
        FormatRaceTime(out, TruncatedWide(double(value) * 1000000.0), false);
        return;
    case 9:
        FormatTimeMed(out, TruncatedWide(double(value) * 1000000.0));
        return;
    case 12:
        out.Assign(u"");
        out.AppendFloat(value, Format(1, 0, 2));
        return;
    case 13:
        out.Assign(u"");
        out.AppendInt(Truncated(value), Format(1, 0));
        return;
    case 16:
        FormatSlotFloat(out, kPercentSlot, value, 0, 1, 0);
        return;
    case 17:
        FormatSlotNumber(out, kGroupedIntegerSlot, Truncated(value), 1, 0);
        return;
    case 18:
        // The test is on the truncated value, so -0.5 counts as 0 and is shown as a number. From
        // -1 down the fixed text is used, which gets no argument.
        if (Truncated(value) >= 0)
            FormatSlotNumber(out, kGroupedIntegerSlot, Truncated(value), 1, 0);
        else
            FormatSlot(out, kNegativePriceSlot, nullptr, 0);
        return;
    case 19:
    {
        // The value comes in miles an hour and is converted for metric only. Negative speeds are
        // then shown as 0.
        float speed = metricUnits ? value * kMphToKmh : value;
        if (speed < 0.0f)
            speed = 0.0f;
        FormatSlotFloat(out, metricUnits ? kSpeedMetricSlot : kSpeedImperialSlot, speed, 1, 0, 0);
        return;
    }
    case 23:
    case 24:
    {
        // Rounding comes before Truncated, which would otherwise just cut the fraction. 100 metres
        // are 109.36 yards and show as 109; 110 metres are 120.3 and show as 120.
        const float shown = Rounded(metricUnits ? value : value * kMetresToYards);
        const uint32_t slot = code == 23 ? (metricUnits ? kMetresSlot : kYardsSlot)
                                         : (metricUnits ? kMetresFullSlot : kYardsFullSlot);
        FormatSlotNumber(out, slot, Truncated(shown), 1, 1);
        return;
    }
    case 25:
        // The same figure as codes 23 and 24, but one slot serves both units, so the text can't
        // tell them apart.
        FormatSlotNumber(out, kDistanceNowordSlot, Truncated(Rounded(metricUnits ? value : value * kMetresToYards)),
                         1, 1);
        return;
    case 27:
    case 28:
    case 29:
    {
        float shown = value * (metricUnits ? kMetresToKilometres : kMetresToMiles);
        int8_t decimals = 1;
        // Code 29 gives a coarse distance: 34700 metres are 34.7 kilometres, shown as 30 without a
        // decimal. Codes 27 and 28 keep one decimal.
        if (code == 29)
        {
            shown = OneSignificantFigure(shown);
            decimals = 0;
        }
        // Only code 28 takes the full slots; 27 and 29 share the other pair.
        const uint32_t slot = code == 28 ? (metricUnits ? kKilometresFullSlot : kMilesFullSlot)
                                         : (metricUnits ? kKilometresSlot : kMilesSlot);
        FormatSlotFloat(out, slot, shown, 1, 1, decimals);
        return;
    }
    case 30:
        FormatSlotFloat(out, kDistanceNowordSlot, value * (metricUnits ? kMetresToKilometres : kMetresToMiles), 1, 1,
                        1);
        return;
    case 33:
        // Only an exact zero takes this text; 0.5 goes on to the number below.
        if (value == 0.0f)
        {
            FormatSlot(out, kYearZeroSlot, nullptr, 0);
            return;
        }
        out.Assign(u"");
        out.AppendInt(Truncated(value), Format(0, 0));
        return;
    case 34:
        // The value comes in kilograms: 1500 stays as it is in metric and is about 3306.9 in
        // pounds.
        FormatSlotFloat(out, metricUnits ? kKilogramsSlot : kPoundsSlot,
                        metricUnits ? value : value * kKilogramsToPounds, 1, 1, 1);
        return;
    default:
        return;
    }
}

// Handles the codes whose value is a whole number, and passes those shared with FormatFloatValue
// on to it, so that both use the same slots and units. Unlisted codes leave out untouched.
void LanguageManager::FormatIntegerValue(FixedWideString& out, int32_t value, uint32_t code)
{
    switch (code)
    {
    case 13:
        out.Assign(u"");
        out.AppendInt(value, Format(1, 0));
        return;
    case 15:
        out.Assign(u"");
        out.AppendInt(value, Format(0, 0));
        return;
    case 16:
    case 17:
    case 19:
    case 33:
        FormatFloatValue(out, float(value), code);
        return;
    case 20:
        // -1 and 0 are shown as words and other gears as numbers. The words are assigned directly,
        // without FormatSlot, so a percent sign in them is not read as a placeholder.
        if (value == -1 || value == 0)
        {
            // The texts as they stand.
            const char16_t* text = SlotText(value == -1 ? kGearReverseSlot : kGearNeutralSlot);
            out.Assign(text != nullptr ? text : u"");
            return;
        }
        out.Assign(u"");
        out.AppendInt(value, Format(1, 0));
        return;
    case 31:
        // The eight texts fill slots 25 to 32, and the language names start at 33. Without the
        // upper limit, 9 would show a language name.
        if (value >= 1 && value <= 8)
            FormatSlot(out, kOrdinalSlot + uint32_t(value - 1), nullptr, 0);
        else
            out.Assign(u"");
        return;
    case 32:
        GetLanguageName(out, value);
        return;
    case 35:
        FormatSlotNumber(out, kBountySlot, value, 1, 1);
        return;
    default:
        return;
    }
}

// Only codes 3 and 9 are times here; others leave out as it was.
void LanguageManager::FormatTimeValue(FixedWideString& out, int64_t microseconds, uint32_t code)
{
    if (code == 3)
        FormatRaceTime(out, microseconds, false);
    else if (code == 9)
        FormatTimeMed(out, microseconds);
}

void LanguageManager::FormatDateValue(FixedWideString& out, const DateTime& date, uint32_t code)
{
    if (code == 36)
        FormatDate(out, date);
}

// Shows minutes, seconds and hundredths as %1, %2 and %3. The unset time goes through the same
// text as a real one, with filler for figures, so both have the same layout.
void LanguageManager::FormatRaceTime(FixedWideString& out, int64_t microseconds, bool withSign)
{
    Argument minutes, seconds, hundredths;
    if (microseconds == kNoTime)
    {
        // Each figure is the filler character: once for the minutes, twice for the others.
        const char16_t* filler = SlotText(kUnsetTimeSlot);
        FixedWideStringN<4> m, s, h;
        m.AppendText(filler != nullptr ? filler : u"");
        for (int i = 0; i < 2; ++i)
        {
            s.AppendText(filler != nullptr ? filler : u"");
            h.AppendText(filler != nullptr ? filler : u"");
        }
        minutes.Assign(m);
        seconds.Assign(s);
        hundredths.Assign(h);
    }
    else
    {
        // The time is rounded to hundredths before it is split, so a carry reaches every figure.
        // 83456000 microseconds give 8345.6, rounded to 8346: 1 minute, 23 seconds, 46 hundredths.
        // 59.996 seconds give 6000, which is 1 minute and 0 seconds, not 60 seconds.
        const double magnitude = std::fabs(double(microseconds)) / 1000000.0 * 100.0;
        const int64_t h = int64_t(Rounded(float(magnitude)));
        const int64_t m = h / 6000;
        const int64_t s = (h - m * 6000) / 100;
        // The figures come from the magnitude, so the sign has to come from the format: 1 for a
        // negative time, 2 for zero or more. Only the minutes carry it. Without withSign, a
        // negative time looks like the positive one.
        const uint32_t signMode = !withSign ? 0 : (microseconds < 0 ? 1 : 2);
        minutes = Integer(m, Format(0, 1, 0, signMode));
        seconds = Integer(s, Format(0, 2));
        hundredths = Integer(h % 100, Format(0, 2));
    }
    const FixedWideString* arguments[] = {&minutes, &seconds, &hundredths};
    FormatSlot(out, kRaceTimeSlot, arguments, 3);
}

void LanguageManager::FormatTimeMed(FixedWideString& out, int64_t microseconds)
{
    const float t = float(double(microseconds) / 1000000.0);
    // Negative times get this fixed mark in place of a slot text.
    if (t < 0.0f)
    {
        out.Assign(u"#INV#");
        return;
    }
    // Rounded to whole seconds before the split: 59.5 becomes 60, which is 1 minute and 00
    // seconds.
    const int64_t s = int64_t(Rounded(t));
    const int64_t m = s / 60;
    const Argument seconds = Integer(s % 60, Format(0, 2));
    // This text has the minute written into it, so the seconds are its %1; in the general text
    // they are %2.
    if (m == 1)
    {
        const FixedWideString* arguments[] = {&seconds};
        FormatSlot(out, kMedOneMinuteSlot, arguments, 1);
        return;
    }
    const Argument minutes = Integer(m, Format(0, 1));
    const FixedWideString* arguments[] = {&minutes, &seconds};
    FormatSlot(out, kMedSlot, arguments, 2);
}

void LanguageManager::FormatTimeSecs(FixedWideString& out, int64_t microseconds)
{
    // An unset time leaves out as it was, and the other clock formats below do the same. A caller
    // that reuses a string must clear it first.
    if (microseconds == kNoTime)
        return;
    // The seconds are not split into minutes, so 75340000 microseconds give 75 and 34.
    const int64_t whole = microseconds / 1000000;
    const double fraction = double(microseconds) / 1000000.0 - double(whole);
    const Argument seconds = Integer(whole, Format(0, 1));
    const Argument hundredths = Integer(int64_t(Rounded(float(std::fabs(fraction * 100.0)))), Format(0, 2));
    const FixedWideString* arguments[] = {&seconds, &hundredths};
    FormatSlot(out, kSecsSlot, arguments, 2);
}

// Seconds are dropped, not rounded: 3725 seconds show hours 01 and minutes 02.
void LanguageManager::FormatTimeHours(FixedWideString& out, int64_t microseconds)
{
    if (microseconds == kNoTime)
        return;
    const Clock c = Split(microseconds);
    const Argument hours = Integer(c.hours, Format(0, 2));
    const Argument minutes = Integer(c.minutes, Format(0, 2));
    const FixedWideString* arguments[] = {&hours, &minutes};
    FormatSlot(out, kHoursSlot, arguments, 2);
}

void LanguageManager::FormatTimeHrsMinsSecs(FixedWideString& out, int64_t microseconds)
{
    if (microseconds == kNoTime)
        return;
    const Clock c = Split(microseconds);
    const Argument hours = Integer(c.hours, Format(0, 2));
    const Argument minutes = Integer(c.minutes, Format(0, 2));
    const Argument seconds = Integer(c.seconds, Format(0, 2));
    const FixedWideString* arguments[] = {&hours, &minutes, &seconds};
    FormatSlot(out, kHrsMinsSecsSlot, arguments, 3);
}

void LanguageManager::FormatTimeHoursString(FixedWideString& out, int64_t microseconds)
{
    if (microseconds == kNoTime)
        return;
    const Clock c = Split(microseconds);
    const Argument hours = Integer(c.hours, Format(0, 1));
    const Argument minutes = Integer(c.minutes, Format(0, 1));
    // The texts for a single hour or a single minute take only the other figure, as their %1. One
    // hour and 20 minutes passes just 20; 3 hours and 1 minute passes just 3.
    if (c.hours == 1 && c.minutes != 1)
    {
        const FixedWideString* arguments[] = {&minutes};
        FormatSlot(out, kHoursStringOneHourSlot, arguments, 1);
        return;
    }
    if (c.hours > 1 && c.minutes == 1)
    {
        const FixedWideString* arguments[] = {&hours};
        FormatSlot(out, kHoursStringOneMinuteSlot, arguments, 1);
        return;
    }
    const FixedWideString* arguments[] = {&hours, &minutes};
    // One hour and one minute has a text of its own.
    FormatSlot(out, c.hours == 1 && c.minutes == 1 ? kHoursStringOneOneSlot : kHoursStringSlot, arguments, 2);
}

void LanguageManager::FormatTimeOfDay(FixedWideString& out, int64_t microseconds)
{
    if (microseconds == kNoTime)
        return;
    const Clock c = Split(microseconds);
    // Split does not wrap the hours, so 25 becomes 1 here. The remainder keeps the sign of the
    // hours, so a negative one is moved up by 24.
    int64_t hourOfDay = c.hours % 24;
    if (hourOfDay < 0)
        hourOfDay += 24;
    const Argument minutes = Integer(c.minutes, Format(0, 2));
    const Argument seconds = Integer(c.seconds, Format(0, 2));
    // The metric setting also chooses the 24-hour clock.
    if (metric != 0)
    {
        const Argument hours = Integer(hourOfDay, Format(0, 2));
        const FixedWideString* arguments[] = {&hours, &minutes, &seconds};
        FormatSlot(out, kTimeOfDay24Slot, arguments, 3);
        return;
    }
    const uint32_t slot = hourOfDay >= 1 && hourOfDay <= 12 ? kTimeOfDay12Slot : kTimeOfDay12OtherSlot;
    // 15 is shown as 3 and 0 as 12, while 1 to 12 stay as they are.
    const int64_t shown = hourOfDay >= 13 ? hourOfDay % 12 : (hourOfDay == 0 ? 12 : hourOfDay);
    const Argument hours = Integer(shown, Format(0, 1));
    const FixedWideString* arguments[] = {&hours, &minutes, &seconds};
    FormatSlot(out, slot, arguments, 3);
}

// The numbers are always passed as day, month, year; the slot's text decides the order shown by
// where it puts %1, %2 and %3. Two is a minimum of digits, so a four-digit year is kept whole.
void LanguageManager::FormatDate(FixedWideString& out, const DateTime& date)
{
    const Argument day = Integer(date.GetDay(), Format(0, 2));
    const Argument month = Integer(date.GetMonth(), Format(0, 2));
    const Argument year = Integer(date.GetYear(), Format(0, 2));
    const FixedWideString* arguments[] = {&day, &month, &year};
    FormatSlot(out, kDateSlot, arguments, 3);
}

// The three components are shown without decimals.
void LanguageManager::FormatVector(FixedWideString& out, float x, float y, float z)
{
    const Argument a = Real(x, Format(1, 0, 0));
    const Argument b = Real(y, Format(1, 0, 0));
    const Argument c = Real(z, Format(1, 0, 0));
    const FixedWideString* arguments[] = {&a, &b, &c};
    FormatSlot(out, kVectorSlot, arguments, 3);
}
