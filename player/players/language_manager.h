#pragma once
// The language manager: the localised texts of the current language, looked up by text id, the
// switch to another language when the system module's SKU language changes, the language's
// decimal and thousands separators, the player's metric-units choice, and the formatting of
// numbers, times, dates and quantities for the UI. A member of the UI managers, which construct
// it, start its first load and update it every frame. Main thread only.
#include <cstdint>

#include "resource/binding/ui_binding_readers.h"
#include "resource/loader/request_lists.h"
#include "resource/loader/resource_handle.h"
#include "resource/localised_text_type.h"

class FixedWideString;
class DateTime;
class MemoryHeap;
namespace DovBinding
{
class BindingManager;
}

// One selectable language of the UI configuration: its id, the base name of its bundle and the
// name of its text resource.
struct LanguageDescriptor
{
    uint32_t languageId;
    const char* bundleBaseName;
    const char* textResourceName;
};

// The UI configuration's list of descriptors (read, not owned).
struct LanguageDescriptorList
{
    const LanguageDescriptor* const* items = nullptr;
    uint32_t count = 0;
};

// What the manager needs of the game-logic module that owns the UI managers: the binding manager
// that receives its bindings, and the UI options' metric-units byte.
struct LanguageManagerOwner
{
    DovBinding::BindingManager* bindings = nullptr;
    const uint8_t* metricUnits = nullptr;
};

class LanguageManager : public DovBinding::ILocalisedTextSource
{
public:
    static constexpr uint32_t kSlotCount = 56;
    static constexpr uint32_t kNotStarted = 0, kLoadWanted = 1, kLoading = 2, kLoaded = 3;
    // Room for "UI\LANGUAGE\" + base name + ".BNDL" and for name + ".lang"; a descriptor whose
    // names do not fit is refused.
    static constexpr uint32_t kNameCapacity = 128;
    static constexpr uint32_t kEnglish = 1;
    // The time value that means no time is set.
    static constexpr int64_t kNoTime = INT64_MIN;

    // The text ids of the 56 slots, in slot order.
    static const uint32_t kSlotIds[kSlotCount];

    // State 0, metric on, the slot ids set, the bindings registered with the owner's manager.
    void Construct(const LanguageManagerOwner& owner);
    // The first load request: nothing once loading has started; the requested language is
    // kept when none was. Always true.
    bool StartLoading(const LanguageDescriptorList* descriptors, uint32_t requested);
    // Every frame: the metric option, the load in progress, and a change of the SKU language.
    void Update(const LanguageDescriptorList* descriptors);

    // The text entry of an id, or null when no texts are loaded or the id is absent.
    virtual const LocalisedTextEntry* GetText(uint32_t id);
    virtual const LocalisedTextEntry* FindText(uint32_t id);

    // Slot 33 + (language - 1) for languages 1 to 8, else the number.
    void GetLanguageName(FixedWideString& out, int32_t language);

    // The formats of the UI's codes. Any other code leaves the output as it was.
    void FormatFloatValue(FixedWideString& out, float value, uint32_t code) override;
    void FormatIntegerValue(FixedWideString& out, int32_t value, uint32_t code) override;
    // Code 3 the unsigned race time, code 9 "MED"; other codes nothing.
    void FormatTimeValue(FixedWideString& out, int64_t microseconds, uint32_t code);
    // Code 36 the date; other codes nothing.
    void FormatDateValue(FixedWideString& out, const DateTime& date, uint32_t code);

    // Minutes, seconds and hundredths; signed, the minutes carry "+" or "-".
    void FormatRaceTime(FixedWideString& out, int64_t microseconds, bool withSign) override;
    void FormatTimeMed(FixedWideString& out, int64_t microseconds);
    void FormatTimeSecs(FixedWideString& out, int64_t microseconds);
    void FormatTimeHours(FixedWideString& out, int64_t microseconds);
    void FormatTimeHoursString(FixedWideString& out, int64_t microseconds);
    void FormatTimeHrsMinsSecs(FixedWideString& out, int64_t microseconds);
    void FormatTimeOfDay(FixedWideString& out, int64_t microseconds) override;
    void FormatDate(FixedWideString& out, const DateTime& date) override;
    void FormatVector(FixedWideString& out, float x, float y, float z);

    // The formatted-text reader's names for the same formats.
    const char16_t* LookUpString(uint32_t stringId) override;
    void FormatSeconds(FixedWideString& out, int64_t microseconds) override { FormatTimeSecs(out, microseconds); }
    void FormatHours(FixedWideString& out, int64_t microseconds) override { FormatTimeHours(out, microseconds); }
    void FormatHoursMinutesSeconds(FixedWideString& out, int64_t microseconds) override
    {
        FormatTimeHrsMinsSecs(out, microseconds);
    }
    void FormatHoursString(FixedWideString& out, int64_t microseconds) override
    {
        FormatTimeHoursString(out, microseconds);
    }
    void FormatMediumTime(FixedWideString& out, int64_t microseconds) override { FormatTimeMed(out, microseconds); }
    void FormatVector(FixedWideString& out, const KoMathVPU::Vector3& vector) override
    {
        FormatVector(out, vector.x, vector.y, vector.z);
    }
    void FormatDefaultTime(FixedWideString& out, int64_t microseconds) override
    {
        FormatTimeValue(out, microseconds, 3);
    }
    void FormatDefaultDate(FixedWideString& out, const DateTime& date) override { FormatDateValue(out, date, 36); }

    // The slot's text, or null before the first load; the empty text while a language change
    // is under way.
    const char16_t* SlotText(uint32_t slot);
    bool IsMetric() const { return metric != 0; }
    bool IsEnglish() const { return currentLanguage == kEnglish; }
    // The four-character language-and-region code of the current language, first character in
    // the high byte ("en_us" gives 'enUS'); 0 for a language whose locale text names no region.
    uint32_t GetLocaleWord() const;

    LanguageManagerOwner owner;
    uint32_t currentLanguage = 0;
    uint32_t requestedLanguage = 0;
    const LocalisedText* texts = nullptr;
    uint32_t state = kNotStarted;
    uint8_t reloadPending = 0;
    BundleUnloadList unloadList;
    BundleResourceRequest loadRequest;
    uint32_t loadStatus = 0;
    DovResource::THandle loadedHandle;
    uint8_t metric = 1;
    LocalisedTextEntry emptyText = {};
    const LocalisedTextEntry* slotTexts[kSlotCount] = {};
    uint32_t slotIds[kSlotCount] = {};
    // The SKU language the present texts were asked for, and the bundle they came in: a change
    // is judged against the first and the second is what goes at the change.
    uint32_t loadedSkuLanguage = 0;
    char loadedBundle[kNameCapacity] = {};
    // Where the UI's text items take their text buffers; none until the UI managers give one.
    MemoryHeap* stringHeap = nullptr;

private:
    bool LoadStep(const LanguageDescriptorList* descriptors);
    void ResolveSlots();
    // The texts as the handle finds them now; a move of the block re-resolves the slots.
    const LocalisedText* CurrentTexts();
    const LocalisedTextEntry* Lookup(const LocalisedText* table, uint32_t id) const;
    uint32_t SkuLanguage() const;
    static const LanguageDescriptor* FindDescriptor(const LanguageDescriptorList* descriptors, uint32_t language);
    // out = the slot's text with its placeholders replaced by the arguments.
    void FormatSlot(FixedWideString& out, uint32_t slot, const FixedWideString* const* arguments, uint32_t count);
    void FormatSlotNumber(FixedWideString& out, uint32_t slot, int64_t value, uint8_t group, int8_t minDigits);
    void FormatSlotFloat(FixedWideString& out, uint32_t slot, float value, uint8_t group, int8_t minDigits,
                         int8_t decimals);
};

// Copies text into out, "%1".."%9" replaced by arguments[d - 1] (dropped when absent), "%%" as
// one '%', "%0" ending it; cut to the output's capacity and always terminated.
void SubstituteLocalisedArguments(FixedWideString& out, const char16_t* text,
                                  const FixedWideString* const* arguments, uint32_t count);
