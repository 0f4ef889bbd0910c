/*
 * Turns values found along a binding path into what the UI draws: localised text, packed colours
 * and textures. A read passes its output to the base class, the value arrives in the On... handler
 * for its type, and that handler formats it and writes the output. The path's modifiers choose the
 * format; where a handler supports arithmetic, it runs before that choice. The text reader also
 * keeps state between reads: the last string identifier it looked up and the text found for it.
 * Medal identifiers go through the same lookup as string identifiers, so the two share that cache.
 */
#include "resource/binding/ui_binding_readers.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "core/text/fixed_wide_string.h"
#include "resource/binding/binding_operators.h"

namespace DovBinding
{
namespace
{
// The first of the keywords in the modifier list, or none.
uint32_t FirstCode(const BindingPath* path, const uint32_t (*table)[2], size_t count, uint32_t fallback)
{
    if (path == nullptr)
        return fallback;
    // The outer loop walks the path, so the order of the modifiers decides and not the order of
    // the table: (CUR, SPEED) gives the currency code although SPEED stands first in both tables.
    // Modifiers that are not in the table, such as ADD:1, are passed over.
    for (uint32_t i = 0; i < path->modifierCount; ++i)
        for (size_t k = 0; k < count; ++k)
            if (path->modifiers[i].nameHash == table[k][0])
                return table[k][1];
    return fallback;
}

// Two code points from Unicode's private use area that password masking leaves as they are.
constexpr char16_t kPasswordKeep0 = 0xE045, kPasswordKeep1 = 0xE046;

// Cuts towards zero: 2.9 gives 2 and -2.9 gives -2.
int32_t TruncateInt(float value)
{
    // Casting a float outside the range of int32_t is undefined, so such values give 0. The test
    // is written as a negated range because comparisons with NaN are false, which sends NaN here
    // as well.
    if (!(value > -2147483648.0f && value < 2147483648.0f))
        return 0;
    return int32_t(value);
}
} // namespace

// ---- formatted text -----------------------------------------------------------------------

void FormattedTextBindingReader::Read(FixedWideString& out, uint32_t extra)
{
    m_extra = extra;
    // ShowString sets this flag during the evaluation, so it has to be cleared before EvaluateInto
    // and tested after it.
    m_lookedUp = 0;
    EvaluateInto(&out);
    // A read that went through no string lookup drops the cached text. The next string identifier
    // is then looked up afresh, even if it is the one shown before.
    if (!m_lookedUp)
    {
        m_cachedId = 0;
        m_cachedText = nullptr;
    }
    // Masking works in place on the finished text, so it applies whichever handler wrote it. The
    // length stays the same: "abc" becomes "***".
    if (Modifiers() != nullptr && HasModifier(Modifiers(), ModifierHash::Password))
    {
        char16_t* text = out.GetText();
        for (uint32_t i = 0; text != nullptr && text[i] != 0; ++i)
            if (text[i] != kPasswordKeep0 && text[i] != kPasswordKeep1)
                text[i] = u'*';
    }
    m_extra = 0;
}

// Empties the text before reporting the failure, so the caller does not go on showing what an
// earlier read left in the output.
void FormattedTextBindingReader::Failure()
{
    if (Out() != nullptr)
        Out()->Assign(u"");
    Fail();
}

// Shows a localised string through a cache of one entry. When there is no text, a medal fails the
// read, while a plain string identifier only empties the output.
void FormattedTextBindingReader::ShowString(uint32_t stringId, bool failWhenMissing)
{
    // The cache keeps the pointer that the lookup returned, not a copy of the text. A null result
    // is remembered too, so repeating a missing identifier costs no second lookup. Identifier 0
    // matches the empty cache and therefore counts as missing without a lookup.
    if (stringId != m_cachedId)
    {
        m_cachedId = stringId;
        m_cachedText = m_strings != nullptr ? m_strings->LookUpString(stringId) : nullptr;
    }
    // Set on a cache hit as well; otherwise Read would throw the entry away after the second read
    // of the same string.
    m_lookedUp = 1;
    if (m_cachedText == nullptr)
    {
        if (failWhenMissing)
            OnNull();
        else if (Out() != nullptr)
            Out()->Assign(u"");
        return;
    }
    if (Out() != nullptr)
        m_assignResult = Out()->AssignReportTruncation(m_cachedText) ? 1 : 0;
}

// Works on the value as it was bound, before arithmetic. The cop key is tested first and so wins
// when both keys are present.
bool FormattedTextBindingReader::Medal(int32_t value)
{
    const BindingPath* modifiers = Modifiers();
    uint32_t first = 0;
    if (HasModifier(modifiers, copMedalKey))
        first = kCopMedalStrings;
    else if (HasModifier(modifiers, racerMedalKey))
        first = kRacerMedalStrings;
    else
        return false;
    // Medals count from 1 while the strings are consecutive from the first identifier: cop medal 2
    // is 597727 + 1 = 597728. Any other value fails the read but still returns true, so the caller
    // does not format the number over the emptied text.
    if (value < 1 || value > 3)
        OnIndexOutOfRange(uint32_t(value));
    else
        ShowString(first + uint32_t(value - 1), true);
    return true;
}

// The word that goes with TIME picks the formatter, written either as (TIME, SPLIT) or as
// (TIME:MED). An unknown word is treated like no word and gives the race time without a sign.
void FormatTimeByModifiers(ILocalisedTextSource& strings, FixedWideString& out, const BindingPath* modifiers,
                           int64_t microseconds)
{
    const int32_t at = FindModifier(modifiers, ModifierHash::Time);
    const uint32_t kind = at >= 0 ? ArgumentHash(modifiers, at) : 0;
    if (kind == ModifierHash::Med)
        strings.FormatMediumTime(out, microseconds);
    else if (kind == ModifierHash::Split)
        strings.FormatRaceTime(out, microseconds, true);
    else if (kind == ModifierHash::Secs)
        strings.FormatSeconds(out, microseconds);
    else if (kind == ModifierHash::Hours)
        strings.FormatHours(out, microseconds);
    else if (kind == ModifierHash::HoursString)
        strings.FormatHoursString(out, microseconds);
    else if (kind == ModifierHash::HrsMinsSecs)
        strings.FormatHoursMinutesSeconds(out, microseconds);
    else if (kind == ModifierHash::OfDay)
        strings.FormatTimeOfDay(out, microseconds);
    else
        strings.FormatRaceTime(out, microseconds, false);
}

// The metres are passed on unconverted; only the format code changes with the word after DIST. An
// unknown word gives the plain distance code, 23.
void FormatDistanceByModifiers(ILocalisedTextSource& strings, FixedWideString& out, const BindingPath* modifiers,
                               float metres)
{
    const int32_t at = FindModifier(modifiers, ModifierHash::Dist);
    const uint32_t kind = at >= 0 ? ArgumentHash(modifiers, at) : 0;
    uint32_t code = FormatCode::kDistance;
    if (kind == ModifierHash::Long)
        code = FormatCode::kLongDistance;
    else if (kind == ModifierHash::LongFullword)
        code = FormatCode::kLongDistanceFullword;
    else if (kind == ModifierHash::LongRounded)
        code = FormatCode::kLongDistanceRounded;
    else if (kind == ModifierHash::Fullword)
        code = FormatCode::kDistanceFullword;
    else if (kind == ModifierHash::Noword)
        code = FormatCode::kDistanceNoword;
    else if (kind == ModifierHash::LongNoword)
        code = FormatCode::kLongDistanceNoword;
    strings.FormatFloatValue(out, metres, code);
}

// TIME, DIST, INT and RAW are absent from the table because OnFloat deals with them before asking
// for a code. A keyword known only to the integer table, such as GEAR, has no effect here and
// leaves code 12.
uint32_t FloatFormatCode(const BindingPath* modifiers)
{
    static const uint32_t kCodes[][2] = {
        {ModifierHash::Speed, FormatCode::kSpeed}, {ModifierHash::Cur, FormatCode::kCurrency},
        {ModifierHash::Pct, FormatCode::kPercentage}, {ModifierHash::Year, FormatCode::kYear},
        {ModifierHash::Weight, FormatCode::kWeight}, {ModifierHash::Price, FormatCode::kPrice}};
    return FirstCode(modifiers, kCodes, std::size(kCodes), FormatCode::kPlainNumber);
}

// RAW has a code of its own here, whereas OnFloat writes a raw float directly. WEIGHT and PRICE
// are known only to the float table and leave code 13.
uint32_t IntegerFormatCode(const BindingPath* modifiers)
{
    static const uint32_t kCodes[][2] = {
        {ModifierHash::Speed, FormatCode::kSpeed},         {ModifierHash::Gear, FormatCode::kGear},
        {ModifierHash::Cur, FormatCode::kCurrency},        {ModifierHash::Pct, FormatCode::kPercentage},
        {ModifierHash::AsOrdinal, FormatCode::kAsOrdinal}, {ModifierHash::WithOrdinal, FormatCode::kWithOrdinal},
        {ModifierHash::Raw, FormatCode::kRawInteger},      {ModifierHash::Year, FormatCode::kYear},
        {ModifierHash::Bounty, FormatCode::kBounty}};
    return FirstCode(modifiers, kCodes, std::size(kCodes), FormatCode::kInteger);
}

// Checks both pointers itself, because OnTimeMicroseconds calls it without having tested them.
void FormattedTextBindingReader::FormatTime(int64_t microseconds)
{
    if (m_strings != nullptr && Out() != nullptr)
        FormatTimeByModifiers(*m_strings, *Out(), Modifiers(), microseconds);
}

void FormattedTextBindingReader::FormatDistance(float metres)
{
    if (m_strings != nullptr && Out() != nullptr)
        FormatDistanceByModifiers(*m_strings, *Out(), Modifiers(), metres);
}

void FormattedTextBindingReader::OnFloat(float value)
{
    if (Out() == nullptr || m_strings == nullptr)
        return;
    const BindingPath* modifiers = Modifiers();
    if (modifiers == nullptr)
    {
        m_strings->FormatFloatValue(*Out(), value, FormatCode::kPlainNumber);
        return;
    }
    // Arithmetic comes first so that the chosen format sees the result: 2.5 with (ADD:1, SPEED) is
    // shown as the speed 3.5. After it TIME, DIST, INT and RAW are tried in this fixed order,
    // wherever they stand in the path; only the remaining keywords compete by position.
    value = ApplyArithmetic(modifiers, value);
    if (HasModifier(modifiers, ModifierHash::Time))
    {
        // The value is in seconds and the formatters take microseconds. The product is formed in
        // double, since a float's 24 bits would round larger times: 12.5 becomes 12500000.
        FormatTime(int64_t(double(value) * 1000000.0));
        return;
    }
    if (HasModifier(modifiers, ModifierHash::Dist))
    {
        FormatDistance(value);
        return;
    }
    const int32_t intAt = FindModifier(modifiers, ModifierHash::Int);
    if (intAt >= 0)
    {
        // The fraction is cut before POS drops the sign: -2.5 becomes -2 and then 2.
        int32_t integer = TruncateInt(value);
        if (ArgumentHash(modifiers, intAt) == ModifierHash::Pos && integer < 0)
            integer = integer == INT32_MIN ? INT32_MAX : -integer;
        m_strings->FormatIntegerValue(*Out(), integer, FormatCode::kInteger);
        return;
    }
    if (HasModifier(modifiers, ModifierHash::Raw))
    {
        // Writes two decimals without a format code, so 2.5 shows as 2.50.
        Out()->SetFloat(value, 2, false, 0, 0);
        return;
    }
    m_strings->FormatFloatValue(*Out(), value, FloatFormatCode(modifiers));
}

// A medal is tried before anything else, since it replaces the number by a string.
void FormattedTextBindingReader::OnInt32(int32_t value)
{
    if (Medal(value) || Out() == nullptr || m_strings == nullptr)
        return;
    const BindingPath* modifiers = Modifiers();
    // Only an arithmetic modifier takes the value through float; otherwise it stays exact (a
    // float holds 24 bits, so 123456789 would show as 123456792).
    const bool arithmetic = HasArithmetic(modifiers);
    const float modified = ApplyArithmetic(modifiers, float(value));
    if (HasModifier(modifiers, ModifierHash::Time))
    {
        // Without arithmetic the seconds are multiplied as 64-bit integers, which holds any
        // int32_t value exactly: 123456789 gives 123456789000000.
        FormatTime(arithmetic ? int64_t(double(modified) * 1000000.0) : int64_t(value) * 1000000);
        return;
    }
    if (HasModifier(modifiers, ModifierHash::Dist))
    {
        // Distances go through float even without arithmetic, because the distance formatter takes
        // a float.
        FormatDistance(modified);
        return;
    }
    // The result of arithmetic is cut, not rounded: 3 with MULT:2.5 is 7.5 and shows as 7.
    m_strings->FormatIntegerValue(*Out(), arithmetic ? TruncateInt(modified) : value, IntegerFormatCode(modifiers));
}

void FormattedTextBindingReader::OnInt16(int16_t value)
{
    if (Medal(value))
        return;
    OnInt32(value);
}

void FormattedTextBindingReader::OnUInt32(uint32_t value)
{
    if (Medal(int32_t(value)) || Out() == nullptr)
        return;
    const BindingPath* modifiers = Modifiers();
    // With DATE the number is taken as Unix time in seconds and shown as a date.
    if (HasModifier(modifiers, ModifierHash::Date))
    {
        ::DateTime date;
        date.SetUnixTime(value);
        if (m_strings != nullptr)
            m_strings->FormatDate(*Out(), date);
        return;
    }
    // Written without the language source, so it works when that is null. Digits are grouped
    // unless RAW is given: 1234567 shows as 1,234,567 or as 1234567.
    Out()->SetInt(int64_t(value), !HasModifier(modifiers, ModifierHash::Raw), 0, 0);
}

void FormattedTextBindingReader::OnInt64(int64_t value)
{
    // The medal is read from the low 32 bits, so 0x100000002 counts as medal 2. The number itself
    // keeps its full width below.
    if (Medal(int32_t(uint32_t(uint64_t(value)))) || Out() == nullptr)
        return;
    const BindingPath* modifiers = Modifiers();
    // Integer arithmetic keeps large values exact where a float could not: 5000000000 with ADD:1.9
    // gives 5000000001.
    value = ApplyIntegerArithmetic(modifiers, value);
    Out()->SetInt(value, !HasModifier(modifiers, ModifierHash::Raw), 0, 0);
}

// The value is already in microseconds, so it is not scaled as in OnFloat and OnInt32.
void FormattedTextBindingReader::OnTimeMicroseconds(int64_t value)
{
    if (HasModifier(Modifiers(), ModifierHash::Time))
        FormatTime(value);
    else if (m_strings != nullptr && Out() != nullptr)
        m_strings->FormatDefaultTime(*Out(), value);
}

void FormattedTextBindingReader::OnDateTime(::DateTime value)
{
    if (m_strings == nullptr || Out() == nullptr)
        return;
    if (HasModifier(Modifiers(), ModifierHash::Date))
        m_strings->FormatDate(*Out(), value);
    else
        m_strings->FormatDefaultDate(*Out(), value);
}

void FormattedTextBindingReader::OnVector3(const KoMathVPU::Vector3* value)
{
    if (m_strings != nullptr && Out() != nullptr)
        m_strings->FormatVector(*Out(), *value);
}

// A missing string is no failure here: the output is emptied and the read succeeds.
void FormattedTextBindingReader::OnStringId(uint32_t value) { ShowString(value, false); }

// The game's 8-bit texts are UTF-8, so they are decoded like the UTF-8 code: widening the
// bytes one by one would show every accented letter as two stray units.
void FormattedTextBindingReader::OnText(const char* value)
{
    if (Out() != nullptr)
        Out()->AssignUtf8(value != nullptr ? value : "");
}

void FormattedTextBindingReader::OnUtf8Text(const char* value)
{
    // A null text leaves the output untouched, unlike OnText, which empties it.
    if (Out() != nullptr && value != nullptr)
        Out()->AssignUtf8(value);
}

void FormattedTextBindingReader::OnWideText(const FixedWideString* value)
{
    // A missing string object fails the read, while an object without a text buffer counts as an
    // empty string.
    if (value == nullptr)
    {
        OnNull();
        return;
    }
    if (Out() != nullptr)
        m_assignResult = Out()->AssignReportTruncation(value->GetText() != nullptr ? value->GetText() : u"") ? 1 : 0;
}

// ---- colour -------------------------------------------------------------------------------

void ColourBindingReader::Read(uint32_t* colour)
{
    EvaluateInto(colour);
}
void ColourBindingReader::Store(uint32_t value)
{
    StoreOutput<uint32_t>(value);
}
void ColourBindingReader::Failure()
{
    // White is also a valid colour, so only the failure state tells a failed read from a white
    // value.
    Store(kWhite);
    Fail();
}
uint32_t ColourBindingReader::ByHash(uint32_t hash)
{
    // White remains only when there is no palette. With one, an unknown hash gives the palette's
    // own default colour.
    uint32_t colour = kWhite;
    if (m_palette != nullptr)
        m_palette->GetColourByHash(colour, hash);
    return colour;
}
void ColourBindingReader::OnInt32(int32_t value)
{
    uint32_t colour = kWhite;
    if (m_palette != nullptr)
        m_palette->GetColourByIndex(colour, value);
    Store(colour);
}
void ColourBindingReader::OnBool(uint8_t value)
{
    const BindingPath* modifiers = Modifiers();
    // The modifiers are read by position: the first names the colour for true, the second the one
    // for false. With fewer than two the result is white, and the read does not fail.
    if (modifiers == nullptr || modifiers->modifierCount < 2)
    {
        Store(kWhite);
        return;
    }
    Store(ByHash(modifiers->modifiers[value != 0 ? 0 : 1].nameHash));
}
void ColourBindingReader::OnFloat(float value)
{
    const BindingPath* modifiers = Modifiers();
    int32_t at = FindModifier(modifiers, ModifierHash::Lerp);
    bool hsv = false;
    if (at < 0)
    {
        at = FindModifier(modifiers, ModifierHash::HsvLerp);
        hsv = at >= 0;
    }
    // Expects the keyword, two bounds and two colour names in a row, so a keyword at 0 needs at
    // least five modifiers. The sign has to be tested first: a missing keyword, -1, would wrap to
    // 3 in the unsigned sum, and modifiers may be null then.
    if (at < 0 || uint32_t(at) + 4 >= modifiers->modifierCount)
    {
        OnNull();
        return;
    }
    const float t = LerpFactor(value, NextNumber(modifiers, at, 1), NextNumber(modifiers, at, 2));
    const uint32_t from = ByHash(modifiers->modifiers[at + 3].nameHash);
    const uint32_t to = ByHash(modifiers->modifiers[at + 4].nameHash);
    Store(hsv ? HsvLerpColour(from, to, t) : LerpColour(from, to, t));
}

namespace
{
// Cuts the fraction, so 127.5 gives 127. The negated comparison sends NaN to 0 together with zero
// and negative values, which keeps the cast defined.
uint32_t ClampByte(float v)
{
    if (!(v > 0.0f))
        return 0;
    if (v > 255.0f)
        return 255;
    return uint32_t(v);
}

struct Hsv
{
    float h, s, v;
};

// Takes channels in 0..1 and returns the hue as a fraction of a full turn: red is 0, green 2/6 and
// blue 4/6. Greys get hue 0 and black saturation 0, which avoids dividing by zero.
Hsv ToHsv(float r, float g, float b)
{
    const float maximum = std::max({r, g, b});
    const float minimum = std::min({r, g, b});
    const float delta = maximum - minimum;
    Hsv out{0.0f, maximum > 0.0f ? delta / maximum : 0.0f, maximum};
    if (delta > 0.0f)
    {
        if (maximum == r)
            out.h = (g - b) / delta;
        else if (maximum == g)
            out.h = 2.0f + (b - r) / delta;
        else
            out.h = 4.0f + (r - g) / delta;
        out.h /= 6.0f;
        // Reds that lean to blue come out negative: (1, 0, 0.5) gives -0.5 / 6, about -0.083, and
        // is moved up to 0.917.
        if (out.h < 0.0f)
            out.h += 1.0f;
    }
    return out;
}

void FromHsv(const Hsv& c, float& r, float& g, float& b)
{
    if (c.s <= 0.0f)
    {
        r = g = b = c.v;
        return;
    }
    float h = c.h * 6.0f;
    // A full turn is red again. Without this, hue 1 would give sector 6, fall into the default
    // case and come out as magenta.
    if (h >= 6.0f)
        h = 0.0f;
    const int sector = int(h);
    const float f = h - float(sector);
    // Within a sector one channel stays at the value and one at the lowest level p, while the
    // third falls along q or rises along t as f grows.
    const float p = c.v * (1.0f - c.s);
    const float q = c.v * (1.0f - c.s * f);
    const float t = c.v * (1.0f - c.s * (1.0f - f));
    switch (sector)
    {
    case 0:
        r = c.v, g = t, b = p;
        break;
    case 1:
        r = q, g = c.v, b = p;
        break;
    case 2:
        r = p, g = c.v, b = t;
        break;
    case 3:
        r = p, g = q, b = c.v;
        break;
    case 4:
        r = t, g = p, b = c.v;
        break;
    // Sector 5, from magenta back to red.
    default:
        r = c.v, g = p, b = q;
        break;
    }
}

float Channel(uint32_t colour, int byte) { return float((colour >> (8 * byte)) & 0xFF); }
} // namespace

// Blends the four bytes separately, alpha included.
uint32_t LerpColour(uint32_t from, uint32_t to, float t)
{
    uint32_t out = 0;
    for (int byte = 0; byte < 4; ++byte)
    {
        const float a = Channel(from, byte), b = Channel(to, byte);
        out |= ClampByte(a + (b - a) * t) << (8 * byte);
    }
    return out;
}

uint32_t HsvLerpColour(uint32_t from, uint32_t to, float t)
{
    const Hsv a = ToHsv(Channel(from, 0) / 255.0f, Channel(from, 1) / 255.0f, Channel(from, 2) / 255.0f);
    const Hsv b = ToHsv(Channel(to, 0) / 255.0f, Channel(to, 1) / 255.0f, Channel(to, 2) / 255.0f);
    // The hue runs straight between the two numbers and does not take the shorter way round the
    // circle, so red (0) to blue (4/6) passes through green (2/6).
    const Hsv mixed{a.h + (b.h - a.h) * t, a.s + (b.s - a.s) * t, a.v + (b.v - a.v) * t};
    float r, g, bl;
    FromHsv(mixed, r, g, bl);
    // Alpha has no part in HSV and is blended linearly, still in the range 0..255.
    const float alpha = Channel(from, 3) + (Channel(to, 3) - Channel(from, 3)) * t;
    return ClampByte(r * 255.0f) | ClampByte(g * 255.0f) << 8 | ClampByte(bl * 255.0f) << 16 |
           ClampByte(alpha) << 24;
}

// ---- image --------------------------------------------------------------------------------

void ImageBindingReader::OnStringId(uint32_t value)
{
    // Without an image table the texture is null.
    m_texture = m_images != nullptr ? m_images->GetTextureById(value) : nullptr;
}
void ImageBindingReader::OnText(const char* value)
{
    // A null name gives a null texture and is not passed to the table.
    m_texture = m_images != nullptr && value != nullptr ? m_images->GetTextureByName(value) : nullptr;
}
} // namespace DovBinding
