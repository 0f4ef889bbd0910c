/*
 * Builds localised messages by replacing named placeholders such as "{score}" with the values of
 * typed parameters. Format looks a string up by id, copies the text around the placeholders, and
 * has ReadPlaceholder turn each closed one into a name hash and a parsed modifier. The parameter
 * with the same hash then writes itself through its virtual AppendValue, using the language and
 * competitors held in the shared UIMessageFormatContext. Initialise has to run first, since
 * without a language Format can only write the id in digits. Parameters are matched by the hash
 * their setters store, so those must run before formatting.
 */
#include "ui/managers/localised_text_formatter.h"

#include <cmath>
#include <cstring>

#include "core/text/crc.h"
#include "player/players/language_manager.h"
#include "resource/binding/binding_operators.h"
#include "resource/binding/binding_path.h"
#include "resource/binding/ui_binding_readers.h"

namespace
{
// Ids that have no string show as plain digits.
constexpr NumberFormat kIdFormat{0, 0, 0, 0};

// Room for one formatted value before it is appended to the message.
using ValueText = FixedWideStringN<256>;

// Toward zero; values outside the 32-bit range have no integer and give 0.
int32_t TruncateToInt(float value)
{
    // NaN fails both comparisons and so gives 0 too. The test must come before the cast, because
    // converting an out-of-range float to int32_t is undefined. The upper bound is exclusive, as
    // 2147483648 is one more than int32_t can hold.
    if (!(value > -2147483648.0f && value < 2147483648.0f))
        return 0;
    return int32_t(value);
}

void AppendRange(FixedWideString& out, const char16_t* begin, const char16_t* end)
{
    for (const char16_t* p = begin; p < end; ++p)
        out.AppendChar(*p);
}

// Stops at the terminator and gives null when the unit does not occur. Format uses that null both
// to end its loop and to notice a brace that never closes.
const char16_t* FindUnit(const char16_t* from, char16_t unit)
{
    for (const char16_t* p = from; *p != 0; ++p)
        if (*p == unit)
            return p;
    return nullptr;
}

// A placeholder read: the hash of its name and, when it has one, its parsed modifier.
struct Placeholder
{
    // An empty name, as in "{}", leaves 0 here, which matches a parameter whose own name is empty
    // or was never set.
    uint32_t nameHash = 0;
    // Stays false when a "(...)" part is present but does not parse to a valid path; the value is
    // then formatted as if it had no modifier.
    bool hasModifier = false;
    DovBinding::BindingPath modifier;
};

// SetName and ReadPlaceholder both hash through here, so the two sides compared in Format agree.
uint32_t NameHash(const char* name)
{
    return name != nullptr && name[0] != 0 ? StringCrc32(name) : 0;
}

// The placeholder from '{' to '}' inclusive, as 8-bit text: the name starts after the leading
// '{' and ' ' characters; a "(...)" modifier is taken out and the text after it joined to the
// text before it; the name ends at the first ' ' or '}'.
void ReadPlaceholder(const char16_t* open, const char16_t* close, const DovBinding::BindingManager* bindings,
                     Placeholder& out)
{
    char text[LocalisedTextFormatter::kPlaceholderCapacity];
    uint32_t length = 0;
    // One byte is kept for the terminator, so at most 127 characters are read. A longer
    // placeholder loses its '}', and the searches below then stop at length instead. Characters
    // above 127 become '?' and are hashed as such.
    for (const char16_t* p = open; p <= close && length + 1 < sizeof text; ++p)
        text[length++] = *p > 127 ? '?' : char(*p);
    text[length] = 0;

    uint32_t start = 0;
    while (start < length && (text[start] == '{' || text[start] == ' '))
        ++start;
    uint32_t brace = start;
    while (brace < length && text[brace] != '}')
        ++brace;

    char name[LocalisedTextFormatter::kPlaceholderCapacity];
    uint32_t nameLength = 0;
    // For "{sc(ADD:3)ore}" start is 1, paren 3, closeParen 9 and rest 10, which gives the name
    // "score" and the modifier "(ADD:3)". Without a '(' both paren and rest equal brace, and the
    // second copy loop adds nothing.
    uint32_t paren = start;
    while (paren < brace && text[paren] != '(')
        ++paren;
    uint32_t rest = paren;
    if (paren < brace)
    {
        uint32_t closeParen = paren;
        while (closeParen < brace && text[closeParen] != ')')
            ++closeParen;
        rest = closeParen < brace ? closeParen + 1 : brace;
        // The modifier is parsed behind a one-letter name, as "M(ADD:3)" in the example above. One
        // without a ')' runs up to the brace. The two extra bytes leave room for the letter and
        // the terminator.
        char path[LocalisedTextFormatter::kPlaceholderCapacity + 2] = "M";
        const uint32_t modifierLength = (closeParen < brace ? closeParen + 1 : brace) - paren;
        std::memcpy(path + 1, text + paren, modifierLength);
        path[1 + modifierLength] = 0;
        out.modifier.Parse(path, bindings);
        out.hasModifier = out.modifier.IsValid();
    }
    for (uint32_t i = start; i < paren; ++i)
        name[nameLength++] = text[i];
    for (uint32_t i = rest; i < brace; ++i)
        name[nameLength++] = text[i];
    name[nameLength] = 0;
    // Spaces become terminators, so the hash covers only the text before the first one: "score
    // more" is looked up as "score". A space before the modifier ends the name in the same way.
    for (uint32_t i = 0; i < nameLength; ++i)
        if (name[i] == ' ')
            name[i] = 0;
    out.nameHash = NameHash(name);
}
} // namespace

void UIMessageParameter::SetName(const char* name)
{
    nameHash = NameHash(name);
}

void AppendLocalisedString(const UIMessageFormatContext& context, uint32_t stringId, FixedWideString& out)
{
    // The id is widened to 64 bits for printing so that it stays unsigned: 0xFFFFFFFF shows as
    // 4294967295, not -1.
    const char16_t* text = context.language != nullptr ? context.language->LookUpString(stringId) : nullptr;
    if (text != nullptr)
        out.AppendText(text);
    else
        out.AppendInt64(int64_t(stringId), kIdFormat);
}

// ---- the parameter kinds ------------------------------------------------------------------------

void NumberMessageParameter::Set(const char* name, float number, uint8_t isPlain)
{
    SetName(name);
    value = number;
    plain = isPlain;
    integer = 0;
}

void NumberMessageParameter::SetInteger(const char* name, int32_t number, uint8_t isPlain)
{
    SetName(name);
    value = float(number);
    plain = isPlain;
    integer = 1;
}

// A value within 0.001 above a whole number counts as that number (12.0004 is 12); any other
// fraction goes through the float formats.
void NumberMessageParameter::AppendValue(const UIMessageFormatContext& context,
                                         const DovBinding::BindingPath* modifier, FixedWideString& out) const
{
    using namespace DovBinding;
    // 11.9996 is 0.9996 above 11 and takes the float branch, while 12.0004 is only 0.0004 above 12
    // and does not. For NaN or infinity the difference is NaN, so the comparison is false and
    // TruncateToInt gives 0.
    const bool fractional = integer == 0 && value - std::floor(value) >= 0.001f;
    // Plain numbers are finished before the language check, so they need no language and ignore
    // the modifier.
    if (plain != 0)
    {
        if (fractional)
            out.AppendFloat(value);
        else
            out.AppendInt(TruncateToInt(value));
        return;
    }
    if (context.language == nullptr)
        return;
    LanguageManager& language = *context.language;
    ValueText text;
    if (fractional)
    {
        // The branch was picked from the original value, before the arithmetic: 2.5 with MULT:2
        // becomes 5 and still prints as a float. The modifiers are tested in order, so Time wins
        // over Dist, Int and Raw.
        const float v = ApplyArithmetic(modifier, value);
        // The number counts as seconds and is passed on in microseconds, so 2.5 becomes 2500000.
        // The product is made in double to keep digits that a float would round away.
        if (HasModifier(modifier, ModifierHash::Time))
            FormatTimeByModifiers(language, text, modifier, int64_t(double(v) * 1000000.0));
        else if (HasModifier(modifier, ModifierHash::Dist))
            FormatDistanceByModifiers(language, text, modifier, v);
        else if (HasModifier(modifier, ModifierHash::Int))
            language.FormatIntegerValue(text, TruncateToInt(v), FormatCode::kInteger);
        else if (HasModifier(modifier, ModifierHash::Raw))
            text.SetFloat(v, 2, false, 0, 0);
        else
            language.FormatFloatValue(text, v, FloatFormatCode(modifier));
    }
    else
    {
        // The 64-bit type matters for times: 3000 seconds is already 3000000000 microseconds, too
        // much for 32 bits.
        const int64_t v = ApplyIntegerArithmetic(modifier, TruncateToInt(value));
        if (HasModifier(modifier, ModifierHash::Time))
            FormatTimeByModifiers(language, text, modifier, v * 1000000);
        else if (HasModifier(modifier, ModifierHash::Dist))
            FormatDistanceByModifiers(language, text, modifier, value);
        else
            language.FormatIntegerValue(text, int32_t(v), IntegerFormatCode(modifier));
    }
    out.AppendText(text);
}

void GamerTagMessageParameter::Set(const char* name, int32_t competitorIndex, uint8_t withMark)
{
    SetName(name);
    competitor = competitorIndex;
    mark = withMark;
}

void GamerTagMessageParameter::AppendValue(const UIMessageFormatContext& context, const DovBinding::BindingPath*,
                                           FixedWideString& out) const
{
    const UIMessageCompetitors* c = context.competitors;
    // Missing competitors, a missing isActive callback and an inactive index all end here, before
    // any mark is written. The other two callbacks are optional.
    if (c == nullptr || c->isActive == nullptr || !c->isActive(c->context, competitor))
    {
        out.AppendText(u"INVALID COMPETITOR");
        return;
    }
    // Without isCop the racer mark is used. When no name can be had, the marks are still written
    // with nothing between them.
    if (mark != 0)
        out.AppendChar(c->isCop != nullptr && c->isCop(c->context, competitor) ? kCopMark : kRacerMark);
    if (const FixedWideString* name = c->getName != nullptr ? c->getName(c->context, competitor) : nullptr)
        out.AppendText(*name);
    if (mark != 0)
        out.AppendChar(kEndMark);
}

void StringIdMessageParameter::Set(const char* name, uint32_t id)
{
    SetName(name);
    stringId = id;
}

void StringIdMessageParameter::AppendValue(const UIMessageFormatContext& context, const DovBinding::BindingPath*,
                                           FixedWideString& out) const
{
    AppendLocalisedString(context, stringId, out);
}

void TextMessageParameter::Set(const char* name, const char16_t* value)
{
    SetName(name);
    // Null is stored as empty text, so the placeholder is replaced by nothing rather than left
    // standing.
    text.Assign(value != nullptr ? value : u"");
}

// For callers that already hold the hash. It must equal what NameHash gives for the placeholder's
// name, or Format finds no match and leaves the placeholder in the text.
void TextMessageParameter::SetWithNameId(uint32_t readyNameHash, const char16_t* value)
{
    nameHash = readyNameHash;
    text.Assign(value != nullptr ? value : u"");
}

void TextMessageParameter::AppendValue(const UIMessageFormatContext&, const DovBinding::BindingPath*,
                                       FixedWideString& out) const
{
    out.AppendText(text);
}

void LanguageNameMessageParameter::Set(const char* name, int32_t languageNumber)
{
    SetName(name);
    language = languageNumber;
}

void LanguageNameMessageParameter::AppendValue(const UIMessageFormatContext& context,
                                               const DovBinding::BindingPath*, FixedWideString& out) const
{
    // Language numbers run from 1 to 8, so the default of 0 also shows ERROR.
    if (language < 1 || language > 8)
    {
        out.AppendText(u"ERROR");
        return;
    }
    if (context.language == nullptr)
        return;
    ValueText text;
    context.language->GetLanguageName(text, language);
    out.AppendText(text);
}

void TimeMessageParameter::Set(const char* name, uint64_t timeMicroseconds)
{
    SetName(name);
    microseconds = timeMicroseconds;
}

void TimeMessageParameter::AppendValue(const UIMessageFormatContext& context,
                                       const DovBinding::BindingPath* modifier, FixedWideString& out) const
{
    if (context.language == nullptr)
        return;
    ValueText text;
    // Without a TIME modifier any other modifier is ignored and the default time format is used.
    if (DovBinding::HasModifier(modifier, DovBinding::ModifierHash::Time))
        DovBinding::FormatTimeByModifiers(*context.language, text, modifier, int64_t(microseconds));
    else
        context.language->FormatDefaultTime(text, int64_t(microseconds));
    out.AppendText(text);
}

void ListMessageParameter::Set(const char* name, UIMessageParameter* const* items, uint32_t itemCount,
                               uint32_t separatorId)
{
    SetName(name);
    parameters = items;
    // A null array forces the count to 0, so AppendValue can index the array without checking it.
    count = items != nullptr ? itemCount : 0;
    separator = separatorId;
}

void ListMessageParameter::AppendValue(const UIMessageFormatContext& context,
                                       const DovBinding::BindingPath* modifier, FixedWideString& out) const
{
    // The list's modifier is handed to its items, so one TIME:SECS formats every time in it. Item
    // names are not looked at. A list must not contain itself, as the call below would then
    // recurse without end.
    for (uint32_t i = 0; i < count; ++i)
    {
        if (i > 0)
            AppendLocalisedString(context, separator, out);
        if (parameters[i] != nullptr)
            parameters[i]->AppendValue(context, modifier, out);
    }
}

// ---- the formatter ------------------------------------------------------------------------------

void LocalisedTextFormatter::Initialise(LanguageManager* language, DovBinding::BindingManager* bindings,
                                        const UIMessageCompetitors* competitors)
{
    // Only pointers are stored, so the objects behind them must outlive their use here. Clearing
    // ready makes IsReady look at the new language's state.
    m_context = UIMessageFormatContext{language, bindings, competitors};
    ready = 0;
}

// Afterwards Format writes ids as digits until Initialise supplies a language again. The ready
// flag keeps its value.
void LocalisedTextFormatter::Reset()
{
    m_context.bindings = nullptr;
    m_context.language = nullptr;
}

bool LocalisedTextFormatter::IsReady()
{
    if (ready == 0 && m_context.language != nullptr && m_context.language->state == LanguageManager::kLoaded)
        ready = 1;
    return ready != 0;
}

void LocalisedTextFormatter::Format(FixedWideString& out, uint32_t stringId, UIMessageParameter* const* parameters,
                                    uint32_t count) const
{
    // Cleared first because everything below appends; an earlier message would otherwise stay in
    // front.
    out.Assign(u"");
    const char16_t* text = m_context.language != nullptr ? m_context.language->LookUpString(stringId) : nullptr;
    if (text == nullptr)
    {
        out.AppendInt64(int64_t(stringId), kIdFormat);
        return;
    }
    if (count == 0 || parameters == nullptr)
    {
        out.AppendText(text);
        return;
    }
    const char16_t* p = text;
    // p marks the first character not yet written, and each round moves it past a '}'. Inserted
    // values are not scanned again, so braces inside a player's name are not taken for
    // placeholders.
    while (const char16_t* open = FindUnit(p, u'{'))
    {
        const char16_t* close = FindUnit(open, u'}');
        // A brace that never closes: the rest of the text stays as it is.
        if (close == nullptr)
            break;
        AppendRange(out, p, open);
        Placeholder placeholder;
        ReadPlaceholder(open, close, m_context.bindings, placeholder);
        const UIMessageParameter* match = nullptr;
        // The first parameter wins when two share a name, and null entries are skipped.
        for (uint32_t i = 0; i < count && match == nullptr; ++i)
            if (parameters[i] != nullptr && parameters[i]->nameHash == placeholder.nameHash)
                match = parameters[i];
        if (match != nullptr)
            match->AppendValue(m_context, placeholder.hasModifier ? &placeholder.modifier : nullptr, out);
        else
            AppendRange(out, open, close + 1);
        p = close + 1;
    }
    // Writes what is left: the text after the last placeholder, including a brace that never
    // closes.
    out.AppendText(p);
}

// A null parameter is allowed: Format skips it and the placeholders stay as written.
void LocalisedTextFormatter::FormatOne(FixedWideString& out, uint32_t stringId, UIMessageParameter* parameter) const
{
    UIMessageParameter* parameters[1] = {parameter};
    Format(out, stringId, parameters, 1);
}

void LocalisedTextFormatter::FormatTwo(FixedWideString& out, uint32_t stringId, UIMessageParameter* first,
                                       UIMessageParameter* second) const
{
    UIMessageParameter* parameters[2] = {first, second};
    Format(out, stringId, parameters, 2);
}
