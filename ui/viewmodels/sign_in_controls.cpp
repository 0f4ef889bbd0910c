// The controls are polymorphic; their bound fields are read at fixed offsets all the same.
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#include "ui/viewmodels/sign_in_controls.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/text/crc.h"
#include "core/time/date_time.h"
#include "resource/binding/binding_path.h"
#include "resource/binding/typed_binding_readers.h"
#include "ui/viewmodels/view_model_binding.h"

namespace DovViewModels
{
namespace
{
// Shared empty string that stands in for null text, so callers can use the result without a null
// check.
const char16_t kNoText[1] = {0};

// Doesn't return null: a missing owner, a missing callback or a null result each gives the empty
// string. Collate relies on this, as its fallback loop dereferences both arguments.
const char16_t* LookUp(const SignInServices* owner, uint32_t id)
{
    const char16_t* text = owner != nullptr && owner->lookUpText ? owner->lookUpText(id) : nullptr;
    return text != nullptr ? text : kNoText;
}

int Collate(const SignInServices* owner, const char16_t* a, const char16_t* b)
{
    if (owner != nullptr && owner->collate)
        return owner->collate(a, b);
    // Without a collator the texts are compared by UTF-16 code unit. The loop stops at the first
    // difference or at a shared terminator, so a string that is a prefix of another sorts before
    // it.
    for (;; ++a, ++b)
        if (*a != *b || *a == 0)
            return int(*a) - int(*b);
}

// Gives the local calendar date, taken from the owner's clock when it has one and from the system
// clock otherwise. SignInDateViewModel::Init uses this date as the upper limit for what can be
// picked.
void Today(const SignInServices* owner, int32_t& day, int32_t& month, int32_t& year)
{
    DateTime now;
    now.SetUseLocalTime(1);
    if (owner != nullptr && owner->now)
        owner->now(now);
    else
        now.SetToNow();
    day = int32_t(now.GetDay());
    month = int32_t(now.GetMonth());
    year = int32_t(now.GetYear());
}
} // namespace

int32_t SignInDaysInMonth(int32_t month, int32_t year)
{
    if (month == 4 || month == 6 || month == 9 || month == 11)
        return 30;
    // Gregorian leap rule: 2024 and 2000 give 29, while 1900 gives 28 because it divides by 100
    // but not by 400.
    if (month == 2)
        return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0) ? 29 : 28;
    // Any month outside 1 to 12 also lands here. The date control passes 0 or -1 when no month is
    // selected, and the day list then stays at its full length.
    return 31;
}

// ---- list source --------------------------------------------------------------------------------

void SignInListSource::Init(const SignInListItems* items, bool sort, const char* initialValue)
{
    // Set before the sort, because the comparison below reads the display ids through it.
    definition = items;
    // Items past kMaxItems are dropped without notice. A null list gives a count of zero, and the
    // selection then stays at -1.
    const uint32_t n = items != nullptr ? std::min(items->Count(), kMaxItems) : 0;
    OrderCount = n;
    uint32_t noted = 0;
    bool found = false;
    for (uint32_t i = 0; i < n; ++i)
    {
        // Order maps a shown position to an index in the definition. It starts as the identity,
        // and the sort rearranges this table while the definition stays as it is.
        Order[i] = uint16_t(i);
        const char* value = items->Value(i);
        if (initialValue != nullptr && std::strcmp(value != nullptr ? value : "", initialValue) == 0)
        {
            // The display id is kept rather than the index, since sorting may move the item to
            // another position. If several items share the value, the last one's id is kept.
            noted = items->DisplayId(i);
            found = true;
        }
    }
    // Sorts by the looked-up text, not by id or value. The stable sort leaves items with equal
    // text in definition order.
    if (sort && n > 1)
        std::stable_sort(Order, Order + n, [this](uint16_t a, uint16_t b) {
            return Collate(owner, LookUp(owner, definition->DisplayId(a)), LookUp(owner, definition->DisplayId(b))) <
                   0;
        });
    // Marks that nothing is selected yet, so the test below can tell whether the initial value was
    // found. The month source also skips its limit while the index is negative.
    selectedIndex = -1;
    if (found)
        SelectByDisplayId(noted);
    // With no match the first shown item is selected, which after sorting need not be the first in
    // the definition.
    if (selectedIndex < 0 && n > 0)
        SetSelectedIndex(0);
}

const char16_t* SignInListSource::ItemText(uint32_t i)
{
    return LookUp(owner, ItemNameId(i));
}

// Takes a shown position and goes through Order to the definition. A position past the end gives
// 0.
uint32_t SignInListSource::ItemNameId(uint32_t i) const
{
    return i < OrderCount && definition != nullptr ? definition->DisplayId(Order[i]) : 0;
}

// Null means there is no such position, while an item that has a null value gives an empty string.
// Commit depends on the difference: it ignores the first and stores the second.
const char* SignInListSource::ValueAt(int32_t position) const
{
    if (position < 0 || uint32_t(position) >= OrderCount || definition == nullptr)
        return nullptr;
    const char* value = definition->Value(Order[position]);
    return value != nullptr ? value : "";
}

// Selects the first shown item whose value matches exactly, including case. A null or unknown
// value leaves the selection as it was.
void SignInListSource::SelectByValue(const char* value)
{
    for (uint32_t i = 0; i < OrderCount && value != nullptr; ++i)
        if (std::strcmp(ValueAt(int32_t(i)), value) == 0)
        {
            SetSelectedIndex(int32_t(i));
            return;
        }
}

// Ids are compared in shown order, so when two items share an id the one shown first is selected.
// An unknown id changes nothing.
void SignInListSource::SelectByDisplayId(uint32_t id)
{
    for (uint32_t i = 0; i < OrderCount; ++i)
        if (ItemNameId(i) == id)
        {
            SetSelectedIndex(int32_t(i));
            return;
        }
}

// ---- number sources -------------------------------------------------------------------------------

void SignInNumberSource::SetRange(int32_t min, int32_t max, int32_t initial)
{
    Min = min;
    Max = max;
    // The index is the offset from Min: a range of 1990 to 2020 with initial 2000 gives index 10.
    // The inner max keeps the bounds in order, as std::clamp needs; if max is below min, the index
    // becomes 0.
    SetSelectedIndex(std::clamp(initial, min, std::max(min, max)) - min);
}

// The text is built in ItemTextHolder, which the next call overwrites, so a caller that needs two
// items at once must copy the first.
const char16_t* SignInNumberSource::ItemText(uint32_t i)
{
    ItemTextHolder.Clear(0);
    const SignInFormatValue value = {"%1", Min + int32_t(i), 0, 0, IntegerFlag};
    if (owner != nullptr && owner->format)
        owner->format(ItemTextHolder, FormatId, &value, 1);
    else
        ItemTextHolder.AppendInt(value.number);
    return ItemTextHolder.GetText();
}

// Takes a zero-based index, so day 1 is 0. month and year must be up to date before the call,
// because both limits are judged against them.
void SignInDaySource::SetSelectedIndex(int32_t i)
{
    const int32_t days = SignInDaysInMonth(month, year);
    // Past the end of the month the choice depends on the current selection. In a 28-day month,
    // index 30 becomes 0 when a later day was selected, but 27 when the first day was, so going
    // back from day 1 reaches the last day.
    if (i + 1 > days)
        i = selectedIndex != 0 ? 0 : days - 1;
    // In the current month, days after today are refused by the same wrapping. If today is the
    // 10th, index 10 becomes 0 when coming from index 9, and index 30 becomes 9 when coming from
    // index 0.
    if (month == todayMonth && year == todayYear && i > todayDay - 1)
        i = selectedIndex > 0 ? 0 : todayDay - 1;
    selectedIndex = i;
}

void SignInMonthSource::SetSelectedIndex(int32_t i)
{
    // Months after the current one are refused in the current year. With currentMonth 5, index 5
    // becomes 0 when coming from index 4, and index 11 becomes 4 when coming from index 0. This
    // takes index + 1 as the month number, so the month list must be unsorted and start at
    // January.
    if (selectedIndex >= 0 && i >= 0 && year == currentYear && i > currentMonth - 1)
        i = selectedIndex > 0 ? 0 : currentMonth - 1;
    selectedIndex = i;
}

// ---- common part ---------------------------------------------------------------------------------

void SignInControlViewModel::Init(const SignInServices* services, const char* name, const char* visibleCondition,
                                  const char* activeCondition)
{
    owner = services;
    NameCrc = StringCrc32(name != nullptr ? name : "");
    VisibleCondition = visibleCondition;
    ActiveCondition = activeCondition;
    Title = Help = 0;
    SelectedSince = 0.0f;
    Selected = HelpShown = 0;
    Spare[0] = Spare[1] = 0;
}

// Falls back to defaultValue when the path is empty, there is no binding manager, the path doesn't
// parse or the read fails. A bad condition therefore acts like one that was not given.
bool SignInControlViewModel::EvaluateCondition(const char* path, bool defaultValue) const
{
    if (path == nullptr || path[0] == '\0' || owner == nullptr || owner->bindings == nullptr)
        return defaultValue;
    DovBinding::BindingPath parsed;
    parsed.Parse(path, owner->bindings);
    if (!parsed.IsValid())
        return defaultValue;
    DovBinding::BoolBindingReader reader(&parsed, owner->bindings);
    uint8_t value = defaultValue ? 1 : 0;
    reader.Read(&value);
    return reader.HasFailed() ? defaultValue : value != 0;
}

float SignInControlViewModel::Now() const
{
    const int64_t micros = owner != nullptr && owner->gameClockMicroseconds ? owner->gameClockMicroseconds() : 0;
    // Divides in double and narrows afterwards, so the large microsecond count is not rounded
    // before it becomes seconds.
    return float(double(micros) / 1000000.0);
}

void SignInControlViewModel::SetSelected(bool selected)
{
    Selected = selected ? 1 : 0;
    // Selecting a control that is already selected restarts the help delay, because the time is
    // taken again on each call.
    SelectedSince = selected ? Now() : 0.0f;
}

void SignInControlViewModel::Update()
{
    // Help appears once the control has been selected for longer than the delay. The flag changes
    // here and not in SetSelected, so after deselecting it stays set until the next Update.
    HelpShown = Selected != 0 && Now() - SelectedSince > kHelpDelaySeconds ? 1 : 0;
}

// ---- the kinds ------------------------------------------------------------------------------------

void SignInEditableTextViewModel::Create(uint32_t title, uint32_t help, const char* initialText,
                                         uint32_t keyboardTitle, uint32_t keyboardDescription, uint32_t maxLength)
{
    Title = title;
    Help = help;
    Text.Clear(0);
    Text.AppendNarrow(initialText != nullptr ? initialText : "");
    KeyboardTitle = LookUp(owner, keyboardTitle);
    KeyboardDescription = LookUp(owner, keyboardDescription);
    MaxLength = maxLength;
}

void SignInEditableTextViewModel::ReplaceText(const char16_t* text)
{
    Text.Assign(text != nullptr ? text : kNoText);
    // New text drops the earlier invalid mark, so whoever validates must mark the text again after
    // replacing it.
    Invalid = 0;
}

// Packs two flags into one number: 2 for checked plus 1 for selected, so checked but not selected
// is 2. The base update runs first to refresh the help flag. A change to IsTrue reaches
// SelectionState at the next call.
void SignInBooleanViewModel::Update()
{
    SignInControlViewModel::Update();
    const bool selected = IsSelected();
    if (IsTrue != 0)
        SelectionState = selected ? 3 : 2;
    else
        SelectionState = selected ? 1 : 0;
}

void SignInListViewModel::Init(const SignInServices* services, const char* name, const char* visibleCondition,
                               const char* activeCondition)
{
    SignInControlViewModel::Init(services, name, visibleCondition, activeCondition);
    Source.owner = services;
    Source.selectedIndex = -1;
}

void SignInListViewModel::Create(uint32_t title, uint32_t help, const SignInListItems* items, bool sort,
                                 const char* initialValue)
{
    Title = title;
    Help = help;
    ValueText.Truncate(0);
    ValueText.Append(initialValue != nullptr ? initialValue : "");
    Source.owner = owner;
    Source.Init(items, sort, ValueText.GetText());
    // The index is raised to 0 so that -1 is not cast to a huge unsigned position; the test below
    // then clears the id if nothing was selected.
    CurrentDisplayId = Source.ItemNameId(uint32_t(std::max(Source.selectedIndex, 0)));
    if (Source.selectedIndex < 0)
        CurrentDisplayId = 0;
}

// Moves the selection back to the committed value before the list is shown. A cancelled edit
// leaves the source on the item last browsed, and this undoes it.
SignInListSource* SignInListViewModel::PrepareSource()
{
    Source.SelectByValue(ValueText.GetText());
    return &Source;
}

void SignInListViewModel::Commit(bool commit)
{
    const char* value = Source.ValueAt(Source.selectedIndex);
    // A cancel or an empty list leaves both the shown id and the stored value untouched.
    if (!commit || value == nullptr)
        return;
    CurrentDisplayId = Source.ItemNameId(uint32_t(Source.selectedIndex));
    ValueText.Truncate(0);
    ValueText.Append(value);
}

void SignInDateViewModel::Init(const SignInServices* services, const char* name, const char* visibleCondition,
                               const char* activeCondition)
{
    SignInControlViewModel::Init(services, name, visibleCondition, activeCondition);
    Today(services, Day, Month, Year);
    DisplayText.Clear(0);
    DaySource.owner = YearSource.owner = MonthSource.owner = services;
    DaySource.FormatId = kDayFormat;
    DaySource.IntegerFlag = 1;
    // The day and month sources each keep their own copy of today's date, taken once here. The
    // limits don't move if midnight passes while the control exists.
    DaySource.todayDay = Day;
    DaySource.month = DaySource.todayMonth = Month;
    DaySource.year = DaySource.todayYear = Year;
    // The month source has no items until Create supplies them, so until then lookups on it give
    // null or 0.
    MonthSource.definition = nullptr;
    MonthSource.OrderCount = 0;
    MonthSource.selectedIndex = -1;
    MonthSource.year = MonthSource.currentYear = Year;
    MonthSource.currentMonth = Month;
    YearSource.FormatId = kYearFormat;
    YearSource.IntegerFlag = 1;
    Editing = 0;
}

// Turns the three selections into a date: day index 14 is the 15th, the month comes from the
// item's value text, and the year is Min plus the index. Without a month item, Month becomes 0.
void SignInDateViewModel::TakeFromSources()
{
    Day = DaySource.selectedIndex + 1;
    MonthNameId = MonthSource.ItemNameId(uint32_t(std::max(MonthSource.selectedIndex, 0)));
    const char* value = MonthSource.ValueAt(MonthSource.selectedIndex);
    Month = value != nullptr ? std::atoi(value) : 0;
    Year = YearSource.Min + YearSource.selectedIndex;
}

void SignInDateViewModel::Create(uint32_t title, uint32_t formatId, uint32_t help, const SignInListItems* months,
                                 int32_t initialDay, const char* initialMonthValue, int32_t initialYear)
{
    Title = title;
    FormatId = formatId;
    Help = help;
    // Unsorted, because the month source's limit treats the position as the month number.
    MonthSource.Init(months, false, initialMonthValue);
    const int32_t current = MonthSource.currentYear;
    // The newest year offered is the current one, and a later initialYear is clamped to it.
    YearSource.SetRange(current - kYearSpan, current, initialYear);
    // The day's rules judge the day against the month and year it is created with.
    const char* month = MonthSource.ValueAt(MonthSource.selectedIndex);
    LearnDate(month != nullptr ? std::atoi(month) : 0, YearSource.Min + YearSource.selectedIndex);
    DaySource.SetRange(1, 31, initialDay);
    // Reads the date back from the sources instead of keeping the arguments, so Day, Month and
    // Year hold what was accepted after clamping and wrapping.
    TakeFromSources();
    FormatDateText();
}

// Passes the month and year to the sources whose limits depend on them. It doesn't recheck their
// selections; callers do that by selecting again.
void SignInDateViewModel::LearnDate(int32_t month, int32_t year)
{
    MonthSource.year = year;
    DaySource.month = month;
    DaySource.year = year;
}

void SignInDateViewModel::FormatDateText()
{
    DisplayText.Clear(0);
    // The day and year travel as numbers, while the month travels as a string id so that its name
    // can be looked up. Without a formatter the text stays empty.
    const SignInFormatValue values[3] = {
        {"day", Day, 0, 0, 0}, {"month", 0, MonthNameId, 1, 0}, {"year", Year, 0, 0, 1}};
    if (owner != nullptr && owner->format)
        owner->format(DisplayText, FormatId, values, 3);
}

void SignInDateViewModel::Open()
{
    char month[16];
    // Matched as text against the month values, so those must be plain decimals: month 3 finds "3"
    // but not "03".
    std::snprintf(month, sizeof month, "%d", Month);
    // The sources judge the selection against the date being edited, not one an earlier edit
    // left behind.
    LearnDate(Month, Year);
    MonthSource.SelectByValue(month);
    DaySource.SetSelectedIndex(Day - DaySource.Min);
    YearSource.SetSelectedIndex(Year - YearSource.Min);
    // From here Update keeps the three sources consistent, until Commit ends the edit.
    Editing = 1;
}

// While editing, rechecks the selections from the year down to the day, since each limit depends
// on the parts above it. With January 31 selected, changing the month to a 28-day February moves
// the day to the 1st.
void SignInDateViewModel::Update()
{
    SignInControlViewModel::Update();
    if (Editing == 0)
        return;
    const char* before = MonthSource.ValueAt(MonthSource.selectedIndex);
    const int32_t monthBefore = before != nullptr ? std::atoi(before) : -1;
    MonthSource.year = YearSource.Min + YearSource.selectedIndex;
    // Selecting the same index again is what applies the limit under the new year. In the current
    // year with currentMonth 5, a December selection falls back to January.
    MonthSource.SetSelectedIndex(MonthSource.selectedIndex);
    const char* after = MonthSource.ValueAt(MonthSource.selectedIndex);
    const int32_t monthAfter = after != nullptr ? std::atoi(after) : -1;
    // The menu is told only when the limit moved the selection; a month the user picked was
    // already in place before the comparison.
    if (monthAfter != monthBefore && owner != nullptr && owner->selectMenuItem)
        owner->selectMenuItem(kMonthMenu, MonthSource.selectedIndex);
    const int32_t dayBefore = DaySource.selectedIndex;
    // Must follow the month check, so the day is judged against the month that remains after any
    // correction.
    DaySource.month = monthAfter;
    DaySource.year = MonthSource.year;
    DaySource.SetSelectedIndex(DaySource.selectedIndex);
    if (DaySource.selectedIndex != dayBefore && owner != nullptr && owner->selectMenuItem)
        owner->selectMenuItem(kDayMenu, DaySource.selectedIndex);
}

// On cancel the sources keep their browsed positions, but Day, Month and Year are unchanged, and
// the next Open sets the sources from them again.
void SignInDateViewModel::Commit(bool commit)
{
    if (commit)
    {
        TakeFromSources();
        FormatDateText();
    }
    Editing = 0;
}

// ---- message ------------------------------------------------------------------------------------

void SignInMessageViewModel::Init(const SignInServices* services, const char* name)
{
    owner = services;
    NameCrc = StringCrc32(name != nullptr ? name : "");
    TextPath = nullptr;
    LineCount = FirstLine = 0;
    Title = Help = 0;
    SelectedSince = 0.0f;
    IsSelected = IsInvalid = ScrollUp = ScrollDown = 0;
}

// Returns line i of the visible window. It doesn't return null: a missing binding, an overlong
// path or a failed lookup gives the shared empty string.
const FixedWideString* SignInMessageViewModel::Text(uint32_t i) const
{
    static FixedWideStringN<1> empty;
    if (TextPath == nullptr || owner == nullptr || owner->bindings == nullptr)
        return &empty;
    char path[kPathCapacity];
    // Bound lines count from 1: with FirstLine 4, i 0 reads "[5]". The sum is done in 64 bits so
    // that a large i cannot overflow.
    const int n = std::snprintf(path, sizeof path, "%s[%lld]", TextPath,
                                static_cast<long long>(int64_t(i) + FirstLine + 1));
    // snprintf returns the length it needed, so a value at or above the buffer size means the path
    // was cut and would name something else.
    if (n < 0 || size_t(n) >= sizeof path)
        return &empty;
    DovBinding::BindingPath parsed;
    parsed.Parse(path, owner->bindings);
    const FixedWideString* found = nullptr;
    if (parsed.IsValid())
    {
        DovBinding::WideTextBindingReader reader(&parsed, owner->bindings);
        reader.Read(&found);
    }
    return found != nullptr ? found : &empty;
}

void SignInMessageViewModel::Scroll(bool up)
{
    if (up)
    {
        FirstLine = std::max(FirstLine - 1, 0);
        ScrollUp = 1;
    }
    else
    {
        // Stops with the last line at the top of the window. With LineCount 0 the inner min gives
        // -1, and the outer max brings it back to 0.
        FirstLine = std::max(std::min(FirstLine + 1, LineCount - 1), 0);
        // Set even when FirstLine was already at its limit, so the flag reports the request and
        // not a movement.
        ScrollDown = 1;
    }
}

void SignInMessageViewModel::SetSelected(bool selected)
{
    IsSelected = selected ? 1 : 0;
    const int64_t micros = owner != nullptr && owner->gameClockMicroseconds ? owner->gameClockMicroseconds() : 0;
    SelectedSince = selected ? float(double(micros) / 1000000.0) : 0.0f;
}

// ---- binding ------------------------------------------------------------------------------------

namespace
{
// T sets how many bytes are written, so it must match the value type in the property row: uint8_t
// for Bool, int32_t for Int32. Callers name T explicitly so that a bool result is widened to the
// intended type.
template <class T> bool ControlWrite(void* out, const T& value)
{
    std::memcpy(out, &value, sizeof value);
    return true;
}

// The void pointer must be the address of the SignInControlViewModel part, since a cast from void*
// makes no adjustment. The message rows avoid these getters and read the message's own fields.
const SignInControlViewModel& Control(void* object)
{
    return *static_cast<const SignInControlViewModel*>(object);
}

bool GetIsVisible(void* object, void* out, uint32_t)
{
    return ControlWrite<uint8_t>(out, Control(object).IsVisible());
}
bool GetIsActive(void* object, void* out, uint32_t)
{
    return ControlWrite<uint8_t>(out, Control(object).IsActive());
}
bool GetIsSelected(void* object, void* out, uint32_t)
{
    return ControlWrite<uint8_t>(out, Control(object).IsSelected());
}
bool GetShowHelp(void* object, void* out, uint32_t)
{
    return ControlWrite<uint8_t>(out, Control(object).ShowHelp());
}
bool GetTextInvalid(void* object, void* out, uint32_t)
{
    return ControlWrite<uint8_t>(out, static_cast<const SignInEditableTextViewModel*>(object)->IsInvalid());
}
bool GetEnteredText(void* object, void* out, uint32_t)
{
    // Hands out the address of the control's own string, so the pointer is good only while the
    // control lives.
    return ControlWrite<const FixedWideString*>(out, &static_cast<SignInEditableTextViewModel*>(object)->Text);
}
bool GetSelectionState(void* object, void* out, uint32_t)
{
    return ControlWrite<int32_t>(out, static_cast<const SignInBooleanViewModel*>(object)->GetSelectionState());
}
bool GetDateText(void* object, void* out, uint32_t)
{
    return ControlWrite<const FixedWideString*>(out, &static_cast<SignInDateViewModel*>(object)->DisplayText);
}
bool GetMessageText(void* object, void* out, uint32_t index)
{
    return ControlWrite<const FixedWideString*>(out, static_cast<const SignInMessageViewModel*>(object)->Text(index));
}
bool GetScrollValue(void* object, void* out, uint32_t)
{
    return ControlWrite<float>(out, static_cast<const SignInMessageViewModel*>(object)->ScrollValue());
}

#define SIGN_IN_COMMON_ROWS(Kind)                                                                                      \
    {"Title", nullptr, offsetof(Kind, Title), nullptr, 1, EBindingValueType::StringId, 0, "Title string id"},          \
        {"Help", nullptr, offsetof(Kind, Help), nullptr, 1, EBindingValueType::StringId, 0, "Help string id"},         \
        {"IsVisible", nullptr, 0, GetIsVisible, 1, EBindingValueType::Bool, 1, "Is the control visible"},              \
        {"IsActive", nullptr, 0, GetIsActive, 1, EBindingValueType::Bool, 1, "Is the control active"},                 \
        {"IsSelected", nullptr, 0, GetIsSelected, 1, EBindingValueType::Bool, 1, "Is the control selected"},           \
        {"ShowHelp", nullptr, 0, GetShowHelp, 1, EBindingValueType::Bool, 1, "Should we be showing the help text"}

// Rows come in two forms: an offset with no getter, which reads the field directly, or a getter
// with offset 0. For an offset row the field's type must fit the declared value type, as nothing
// converts it.
const ViewModelPropertyRow kEditableRows[] = {
    SIGN_IN_COMMON_ROWS(SignInEditableTextViewModel),
    {"IsInvalid", nullptr, 0, GetTextInvalid, 1, EBindingValueType::Bool, 1, "Is the contents of the control invalid"},
    {"GetText", nullptr, 0, GetEnteredText, 1, EBindingValueType::WideTextPointer, 1, "Entered Text"},
};
const ViewModelPropertyRow kBooleanRows[] = {
    SIGN_IN_COMMON_ROWS(SignInBooleanViewModel),
    {"IsTrue", nullptr, offsetof(SignInBooleanViewModel, IsTrue), nullptr, 1, EBindingValueType::Bool, 0,
     "Is the control checked"},
    {"SelectionState", nullptr, 0, GetSelectionState, 1, EBindingValueType::Int32, 1, "Selection state of the control"},
};
const ViewModelPropertyRow kCommandRows[] = {SIGN_IN_COMMON_ROWS(SignInCommandViewModel)};
// GetText is a string id here, whereas the editable and date rows give a text pointer under the
// same name.
const ViewModelPropertyRow kListRows[] = {
    SIGN_IN_COMMON_ROWS(SignInListViewModel),
    {"GetText", nullptr, offsetof(SignInListViewModel, CurrentDisplayId), nullptr, 1, EBindingValueType::StringId, 0,
     "Text string id"},
};
const ViewModelPropertyRow kDateRows[] = {
    SIGN_IN_COMMON_ROWS(SignInDateViewModel),
    {"GetText", nullptr, 0, GetDateText, 1, EBindingValueType::WideTextPointer, 1, "Text string id"},
};
// Text is the one indexed row: its getter receives the line number within the window and adds the
// scroll position itself. Prompts reads the Help field.
const ViewModelPropertyRow kMessageRows[] = {
    {"Title", nullptr, offsetof(SignInMessageViewModel, Title), nullptr, 1, EBindingValueType::StringId, 0,
     "Title string id"},
    {"Prompts", nullptr, offsetof(SignInMessageViewModel, Help), nullptr, 1, EBindingValueType::StringId, 0,
     "Help string id"},
    {"IsSelected", nullptr, offsetof(SignInMessageViewModel, IsSelected), nullptr, 1, EBindingValueType::Bool, 0,
     "Is the control selected"},
    {"IsInvalid", nullptr, offsetof(SignInMessageViewModel, IsInvalid), nullptr, 1, EBindingValueType::Bool, 0,
     "Is the contents of the control invalid"},
    {"Text", nullptr, 0, GetMessageText, 100000, EBindingValueType::WideTextPointer, 2, "Entered Text"},
    {"ScrollUp", nullptr, offsetof(SignInMessageViewModel, ScrollUp), nullptr, 1, EBindingValueType::Bool, 0,
     "Do we want to scroll the message text up?"},
    {"ScrollDown", nullptr, offsetof(SignInMessageViewModel, ScrollDown), nullptr, 1, EBindingValueType::Bool, 0,
     "Do we want to scroll the message text down?"},
    {"ScrollValue", nullptr, 0, GetScrollValue, 1, EBindingValueType::Float, 1, "Current scroll value"},
};
#undef SIGN_IN_COMMON_ROWS

// N is deduced from the array, so adding a row to a table needs no change to a count.
template <uint32_t N>
void Register(DovBinding::BindingManager& manager, const char* type, uint32_t size, const char* description,
              const ViewModelPropertyRow (&rows)[N])
{
    const ViewModelTypeTable table = {type, size, description, nullptr, 0, rows, N, nullptr, nullptr};
    RegisterViewModelType(manager, table, nullptr);
}
} // namespace

void RegisterSignInEditableTextType(DovBinding::BindingManager& manager)
{
    Register(manager, "SignInEditableTextViewModel", sizeof(SignInEditableTextViewModel), "TextBox Bindings",
             kEditableRows);
}
void RegisterSignInBooleanType(DovBinding::BindingManager& manager)
{
    Register(manager, "SignInBooleanViewModel", sizeof(SignInBooleanViewModel), "Boolean Bindings", kBooleanRows);
}
void RegisterSignInCommandType(DovBinding::BindingManager& manager)
{
    Register(manager, "SignInCommandViewModel", sizeof(SignInCommandViewModel), "Command Bindings", kCommandRows);
}
void RegisterSignInListType(DovBinding::BindingManager& manager)
{
    Register(manager, "SignInListViewModel", sizeof(SignInListViewModel), "List Bindings", kListRows);
}
void RegisterSignInDateType(DovBinding::BindingManager& manager)
{
    Register(manager, "SignInDateViewModel", sizeof(SignInDateViewModel), "Date Bindings", kDateRows);
}
void RegisterSignInMessageType(DovBinding::BindingManager& manager)
{
    Register(manager, "SignInMessageViewModel", sizeof(SignInMessageViewModel), "TextBox Bindings", kMessageRows);
}

// Registers every control kind in this group, so a new kind needs its call added here. The result
// is true in all cases and says nothing about whether a registration succeeded.
bool RegisterSignInControlTypes(DovBinding::BindingManager& manager)
{
    RegisterSignInEditableTextType(manager);
    RegisterSignInBooleanType(manager);
    RegisterSignInCommandType(manager);
    RegisterSignInListType(manager);
    RegisterSignInDateType(manager);
    RegisterSignInMessageType(manager);
    return true;
}
} // namespace DovViewModels
