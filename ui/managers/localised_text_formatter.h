#pragma once
// Feedback texts are localised strings with named placeholders in braces ("{score}", or
// "{time(TIME:SECS)}" with a format modifier). Callers fill typed message parameters on the stack
// and hand an array of pointers to the formatter, which replaces each placeholder by the value
// of the parameter of that name. Main thread only; nothing here allocates.
#include <cstdint>

#include "core/text/fixed_wide_string.h"

class LanguageManager;
namespace DovBinding
{
class BindingManager;
class BindingPath;
} // namespace DovBinding

// What the gamer-tag parameter reads of the game logic's competitors, filled in by whoever
// holds them (the game logic sits above the UI managers).
struct UIMessageCompetitors
{
    const void* context = nullptr;
    // False for an index outside the table or a slot that is not active.
    bool (*isActive)(const void* context, int32_t competitor) = nullptr;
    bool (*isCop)(const void* context, int32_t competitor) = nullptr;
    const FixedWideString* (*getName)(const void* context, int32_t competitor) = nullptr;
};

// The three things every parameter may need to write its value.
struct UIMessageFormatContext
{
    LanguageManager* language = nullptr;
    DovBinding::BindingManager* bindings = nullptr;
    const UIMessageCompetitors* competitors = nullptr;
};

// One named value of a message. The name is kept as its hash only.
class UIMessageParameter
{
public:
    // Appends the value to out, formatted by the placeholder's modifier (null: none).
    virtual void AppendValue(const UIMessageFormatContext& context, const DovBinding::BindingPath* modifier,
                             FixedWideString& out) const = 0;

    uint32_t nameHash = 0;

protected:
    ~UIMessageParameter() = default;
    // StringCrc32 of the name; the empty or missing name gives 0.
    void SetName(const char* name);
};

class NumberMessageParameter : public UIMessageParameter
{
public:
    // Plain numbers (screen sizes) skip the localised number formats.
    void Set(const char* name, float number, uint8_t isPlain);
    void SetInteger(const char* name, int32_t number, uint8_t isPlain);
    void AppendValue(const UIMessageFormatContext& context, const DovBinding::BindingPath* modifier,
                     FixedWideString& out) const override;

    float value = 0.0f;
    uint8_t plain = 0;
    uint8_t integer = 0;
};

class GamerTagMessageParameter : public UIMessageParameter
{
public:
    static constexpr char16_t kCopMark = 0xF03F;
    static constexpr char16_t kRacerMark = 0xF03D;
    static constexpr char16_t kEndMark = 0xF012;

    void Set(const char* name, int32_t competitorIndex, uint8_t withMark);
    void AppendValue(const UIMessageFormatContext& context, const DovBinding::BindingPath* modifier,
                     FixedWideString& out) const override;

    int32_t competitor = -1;
    uint8_t mark = 0;
};

class StringIdMessageParameter : public UIMessageParameter
{
public:
    void Set(const char* name, uint32_t id);
    void AppendValue(const UIMessageFormatContext& context, const DovBinding::BindingPath* modifier,
                     FixedWideString& out) const override;

    uint32_t stringId = 0;
};

class TextMessageParameter : public UIMessageParameter
{
public:
    static constexpr uint32_t kCapacity = 32;

    void Set(const char* name, const char16_t* value);
    void SetWithNameId(uint32_t readyNameHash, const char16_t* value);
    void AppendValue(const UIMessageFormatContext& context, const DovBinding::BindingPath* modifier,
                     FixedWideString& out) const override;

    FixedWideStringN<kCapacity> text;
};

class LanguageNameMessageParameter : public UIMessageParameter
{
public:
    void Set(const char* name, int32_t languageNumber);
    void AppendValue(const UIMessageFormatContext& context, const DovBinding::BindingPath* modifier,
                     FixedWideString& out) const override;

    int32_t language = 0;
};

class TimeMessageParameter : public UIMessageParameter
{
public:
    void Set(const char* name, uint64_t timeMicroseconds);
    void AppendValue(const UIMessageFormatContext& context, const DovBinding::BindingPath* modifier,
                     FixedWideString& out) const override;

    uint64_t microseconds = 0;
};

class ListMessageParameter : public UIMessageParameter
{
public:
    // The array stays the caller's; it must outlive the formatting.
    void Set(const char* name, UIMessageParameter* const* items, uint32_t itemCount, uint32_t separatorId);
    void AppendValue(const UIMessageFormatContext& context, const DovBinding::BindingPath* modifier,
                     FixedWideString& out) const override;

    uint32_t separator = 0;
    UIMessageParameter* const* parameters = nullptr;
    uint32_t count = 0;
};

class LocalisedTextFormatter
{
public:
    // Placeholders longer than this are cut before their name is read.
    static constexpr uint32_t kPlaceholderCapacity = 128;

    void Initialise(LanguageManager* language, DovBinding::BindingManager* bindings,
                    const UIMessageCompetitors* competitors);
    void Reset();
    // Once a language has loaded it stays ready.
    bool IsReady();
    // The text of the string id with every placeholder that names a parameter replaced; the id in
    // decimal when the language has no such string; the text unchanged without parameters. The
    // output is cut to its capacity.
    void Format(FixedWideString& out, uint32_t stringId, UIMessageParameter* const* parameters, uint32_t count) const;
    void FormatOne(FixedWideString& out, uint32_t stringId, UIMessageParameter* parameter) const;
    void FormatTwo(FixedWideString& out, uint32_t stringId, UIMessageParameter* first,
                   UIMessageParameter* second) const;

    const UIMessageFormatContext& GetContext() const { return m_context; }

    uint32_t ready = 0;

private:
    UIMessageFormatContext m_context;
};

// A string of the language, or the id in decimal when it has none.
void AppendLocalisedString(const UIMessageFormatContext& context, uint32_t stringId, FixedWideString& out);
