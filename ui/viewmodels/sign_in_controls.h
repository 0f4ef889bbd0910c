#pragma once
// The bound controls of the sign-in pages: editable text, check box, command, list, date and
// scrolling message. The sign-in view model creates them by name when a page is entered. Lists
// and the parts of a date are offered to the UI's menus as menu lists. Main thread only.
#include <cstdint>

#include "core/text/fixed_string.h"
#include "core/text/fixed_wide_string.h"
#include "ui/viewmodels/sign_in_params_view_model.h"

namespace DovBinding
{
class BindingManager;
}

namespace DovViewModels
{
// The items of a list definition of the UI list bundles: each a "Value" text and a
// "DisplayString" text id. The page data owns it and keeps it while the page shows.
class SignInListItems
{
public:
    virtual uint32_t Count() const = 0;
    // Null reads as the empty text.
    virtual const char* Value(uint32_t i) const = 0;
    virtual uint32_t DisplayId(uint32_t i) const = 0;

protected:
    ~SignInListItems() = default;
};

// The menu list face of the list and number sources.
class SignInMenuList
{
public:
    virtual uint32_t Count() const = 0;
    virtual const char16_t* ItemText(uint32_t i) = 0;
    virtual uint32_t ItemNameId(uint32_t i) const = 0;
    virtual bool ItemFlag(uint32_t) const { return false; }
    virtual uint32_t ItemValue(uint32_t) const { return 0; }
    virtual void SetSelectedIndex(int32_t i) { selectedIndex = i; }
    virtual int32_t GetSelectedIndex() const { return selectedIndex; }
    virtual void Update() {}

    int32_t selectedIndex = -1;

protected:
    ~SignInMenuList() = default;
};

class SignInListSource : public SignInMenuList
{
public:
    static constexpr uint32_t kMaxItems = 256;

    // Order 0 .. n - 1 (the first 256 items); the last item whose value equals initialValue is
    // noted; sorted by collated display text when sort is set; the noted item selected, else 0.
    void Init(const SignInListItems* items, bool sort, const char* initialValue);
    uint32_t Count() const override { return OrderCount; }
    const char16_t* ItemText(uint32_t i) override;
    uint32_t ItemNameId(uint32_t i) const override;
    // The first position whose item has the value (or display id); nothing when none has.
    void SelectByValue(const char* value);
    void SelectByDisplayId(uint32_t id);
    // The item at a display position; null outside the order.
    const char* ValueAt(int32_t position) const;

    const SignInListItems* definition = nullptr;
    uint16_t Order[kMaxItems] = {};
    uint32_t OrderCount = 0;
    const SignInServices* owner = nullptr;
};

class SignInNumberSource : public SignInMenuList
{
public:
    void SetRange(int32_t min, int32_t max, int32_t initial);
    uint32_t Count() const override { return Max >= Min ? uint32_t(Max - Min + 1) : 0; }
    const char16_t* ItemText(uint32_t i) override;
    uint32_t ItemNameId(uint32_t) const override { return 0; }

    FixedWideStringN<21> ItemTextHolder;
    int32_t Min = 0;
    int32_t Max = -1;
    const SignInServices* owner = nullptr;
    uint32_t FormatId = 0;
    uint8_t IntegerFlag = 1;
};

// Days of the selected month: none past its length, none after today in the current month.
class SignInDaySource final : public SignInNumberSource
{
public:
    void SetSelectedIndex(int32_t i) override;

    int32_t month = 1;
    int32_t year = 2000;
    int32_t todayDay = 1;
    int32_t todayMonth = 1;
    int32_t todayYear = 2000;
};

// Months: none after the current one in the current year.
class SignInMonthSource final : public SignInListSource
{
public:
    void SetSelectedIndex(int32_t i) override;

    int32_t year = 2000;
    int32_t currentYear = 2000;
    int32_t currentMonth = 1;
};

class SignInControlViewModel
{
public:
    static constexpr float kHelpDelaySeconds = 1.0f;

    virtual void Update();
    virtual void Init(const SignInServices* services, const char* name, const char* visibleCondition,
                      const char* activeCondition);

    // A binding path read as a boolean; a null or empty path, or one that yields nothing, keeps
    // the default.
    bool EvaluateCondition(const char* path, bool defaultValue = true) const;
    bool IsVisible() const { return EvaluateCondition(VisibleCondition); }
    bool IsActive() const { return IsVisible() && EvaluateCondition(ActiveCondition); }
    bool IsSelected() const { return IsActive() && Selected != 0; }
    bool ShowHelp() const { return IsVisible() && HelpShown != 0; }
    void SetSelected(bool selected);

    uint32_t Title = 0;
    uint32_t Help = 0;
    const char* VisibleCondition = nullptr;
    const char* ActiveCondition = nullptr;
    const SignInServices* owner = nullptr;
    float SelectedSince = 0.0f;
    uint32_t NameCrc = 0;
    uint8_t Selected = 0;
    uint8_t HelpShown = 0;
    uint8_t Spare[2] = {};

protected:
    ~SignInControlViewModel() = default;
    float Now() const;
};

class SignInEditableTextViewModel final : public SignInControlViewModel
{
public:
    void Create(uint32_t title, uint32_t help, const char* initialText, uint32_t keyboardTitle,
                uint32_t keyboardDescription, uint32_t maxLength);
    // The text the player typed (or the virtual keyboard returned); the mark goes.
    void ReplaceText(const char16_t* text);
    bool IsInvalid() const { return IsVisible() && Invalid != 0; }

    FixedWideStringN<257> Text;
    const char16_t* KeyboardTitle = nullptr;
    const char16_t* KeyboardDescription = nullptr;
    uint32_t MaxLength = 0;
    uint8_t Invalid = 0;
};

class SignInBooleanViewModel final : public SignInControlViewModel
{
public:
    void Update() override;
    int32_t GetSelectionState() const { return IsVisible() ? SelectionState : 4; }

    int32_t SelectionState = 0;
    uint8_t IsTrue = 0;
};

class SignInCommandViewModel final : public SignInControlViewModel
{
};

class SignInListViewModel final : public SignInControlViewModel
{
public:
    static constexpr uint32_t kValueCapacity = 32;

    void Init(const SignInServices* services, const char* name, const char* visibleCondition,
              const char* activeCondition) override;
    void Create(uint32_t title, uint32_t help, const SignInListItems* items, bool sort, const char* initialValue);
    // The source ready for the menu: its item re-selected by the committed value.
    SignInListSource* PrepareSource();
    // With commit: the selected item's display id and value (31 characters at most) are taken.
    void Commit(bool commit);

    SignInListSource Source;
    FixedStringN<kValueCapacity> ValueText;
    uint32_t CurrentDisplayId = 0;
};

class SignInDateViewModel final : public SignInControlViewModel
{
public:
    static constexpr uint32_t kDayFormat = 1054038;
    static constexpr uint32_t kYearFormat = 1054039;
    static constexpr int32_t kYearSpan = 125;
    static constexpr const char* kMonthMenu = "SignInStateDateMonth";
    static constexpr const char* kDayMenu = "SignInStateDateDay";

    void Init(const SignInServices* services, const char* name, const char* visibleCondition,
              const char* activeCondition) override;
    void Create(uint32_t title, uint32_t formatId, uint32_t help, const SignInListItems* months, int32_t initialDay,
                const char* initialMonthValue, int32_t initialYear);
    void Update() override;
    // The date editor opens: the sources select the date.
    void Open();
    void Commit(bool commit);
    void FormatDateText();

    SignInDaySource DaySource;
    SignInMonthSource MonthSource;
    SignInNumberSource YearSource;
    FixedWideStringN<64> DisplayText;
    uint32_t FormatId = 0;
    uint32_t MonthNameId = 0;
    int32_t Day = 1;
    int32_t Month = 1;
    int32_t Year = 2000;
    uint8_t Editing = 0;

private:
    void TakeFromSources();
    void LearnDate(int32_t month, int32_t year);
};

class SignInMessageViewModel
{
public:
    static constexpr uint32_t kPathCapacity = 256;

    void Init(const SignInServices* services, const char* name);
    // The holder at TextPath[i + FirstLine + 1], or the empty text.
    const FixedWideString* Text(uint32_t i) const;
    float ScrollValue() const { return LineCount != 0 ? float(FirstLine) / float(LineCount) : 0.0f; }
    void Scroll(bool up);
    void SetSelected(bool selected);

    const SignInServices* owner = nullptr;
    const char* TextPath = nullptr;
    int32_t LineCount = 0;
    int32_t FirstLine = 0;
    uint32_t Title = 0;
    uint32_t Help = 0;
    float SelectedSince = 0.0f;
    uint32_t NameCrc = 0;
    uint8_t IsSelected = 0;
    uint8_t IsInvalid = 0;
    uint8_t ScrollUp = 0;
    uint8_t ScrollDown = 0;
};

// Registers the six control types with their properties.
bool RegisterSignInControlTypes(DovBinding::BindingManager& manager);
void RegisterSignInEditableTextType(DovBinding::BindingManager& manager);
void RegisterSignInBooleanType(DovBinding::BindingManager& manager);
void RegisterSignInCommandType(DovBinding::BindingManager& manager);
void RegisterSignInListType(DovBinding::BindingManager& manager);
void RegisterSignInDateType(DovBinding::BindingManager& manager);
void RegisterSignInMessageType(DovBinding::BindingManager& manager);

// 29 February by the leap rule; 30 days in April, June, September and November.
int32_t SignInDaysInMonth(int32_t month, int32_t year);
} // namespace DovViewModels
