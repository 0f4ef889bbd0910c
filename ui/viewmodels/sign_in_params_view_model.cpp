// The controls are polymorphic; the bound fields are read at fixed offsets all the same.
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#include "ui/viewmodels/sign_in_params_view_model.h"

#include <algorithm>
#include <cstring>

#include "core/memory/memory_heap.h"
#include "core/time/date_time.h"
#include "platform/secret_wipe.h"
#include "ui/viewmodels/sign_in_controls.h"
#include "ui/viewmodels/sign_in_view_model.h"
#include "ui/viewmodels/view_model_binding.h"

namespace DovViewModels
{
namespace
{
constexpr char16_t kRegisteredSign = 0x00AE;
constexpr char16_t kCopyrightSign = 0x00A9;
// Both glyph codes lie in Unicode's private use area, so they show as the two signs only in a font
// that draws them there.
constexpr char16_t kFontRegisteredGlyph = 0xE069;
constexpr char16_t kFontCopyrightGlyph = 0xE06A;
constexpr char16_t kPasswordMask = u'*';

struct ResultStatus
{
    int32_t result;
    int32_t status;
};
// Each result occurs once, so the order of the rows does not affect the lookup. Statuses 2 and 3
// are absent here: OnPageEntered sets those, and 1 is what an unlisted result gets.
constexpr ResultStatus kStatusTable[] = {{0, 0},   {23, 5},  {11, 8},  {12, 9},  {13, 10}, {20, 23}, {18, 4},
                                         {25, 11}, {26, 12}, {27, 13}, {35, 14}, {36, 15}, {34, 16}, {37, 17},
                                         {38, 18}, {21, 19}, {39, 21}, {42, 20}, {41, 22}};

bool Is(const char* page, const char* name)
{
    return std::strcmp(page, name) == 0;
}

// True when the page equals at least one of the names; the fold stops at the first match. Names
// compare with case, so "pclogin" is not "PCLogin".
template <class... Names> bool IsAny(const char* page, Names... names)
{
    return (Is(page, names) || ...);
}
} // namespace

// Overwrites the secrets stored inside the object. The terms chunks and receive buffers are not
// touched here, so they have to go back beforehand, while TextHeap still exists.
SignInParamsViewModel::~SignInParamsViewModel()
{
    WipePasswords();
    platform::WipeSecret(&RememberedAccount, sizeof RememberedAccount);
}

// Puts the record back to its starting values and may be called again on a used one. TextHeap and
// the two receive buffers keep their values. The remembered account is wiped without a save
// request, so a stored account must be loaded after this call, not before it.
void SignInParamsViewModel::Init(const SignInServices* services)
{
    owner = services;
    DateTime today;
    today.SetUseLocalTime(1);
    // Both the services and their clock may be missing; the date then comes from the system.
    if (services != nullptr && services->now)
        services->now(today);
    else
        today.SetToNow();
    BirthDay = int32_t(today.GetDay());
    BirthMonth = int32_t(today.GetMonth());
    BirthYear = int32_t(today.GetYear());
    // Append adds to what is there, so the text is cut to nothing first; otherwise a second Init
    // would join "gb" to the old country.
    Country.Truncate(0);
    Country.Append("gb");
    Language.Truncate(0);
    Language.Append("en");
    RememberMe = 1;
    Gender = 1;
    Status = 0;
    SdkErrorCode = -1;
    NeedToReviewTofS = FirstUseInTitle = OtInfo = ShareInfo = ShareUsage = EMailHasOtAccount = AccountCreated = 0;
    EMail.Clear(0);
    NewEMail.Clear(0);
    Persona.Clear(0);
    WipePasswords();
    TofSLines = SignInTextLines{};
    PrivacyLines = SignInTextLines{};
    TermsLimit = kDefaultTermsLimit;
    for (FixedStringN<129>& text : TermsTexts)
        text.Truncate(0);
    DefaultControl.Truncate(0);
    platform::WipeSecret(&RememberedAccount, sizeof RememberedAccount);
    // The flag is cleared after the wipe, so the empty block does not count as a change and does
    // not replace the stored account. ClearRememberedAccount does the opposite.
    RememberedAccountChanged = 0;
}

void SignInParamsViewModel::ClearStatus()
{
    Status = 0;
    SdkErrorCode = -1;
}

void SignInParamsViewModel::RequestSave() const
{
    if (owner != nullptr && owner->requestSave)
        owner->requestSave();
}

// Stores the block and, unless deferSave is set, marks it changed and asks for a save. With
// RememberMe off nothing is touched, yet the result is still true, so a caller cannot tell from it
// whether the account was kept.
bool SignInParamsViewModel::SetRememberedAccount(const LoginParameters& block, bool deferSave)
{
    if (RememberMe == 0)
        return true;
    std::memcpy(&RememberedAccount, &block, sizeof RememberedAccount);
    // The flag is set before the save is requested, so a writer that runs during the request
    // already sees the change. A deferred call also clears a flag left by an earlier one.
    RememberedAccountChanged = deferSave ? 0 : 1;
    if (!deferSave)
        RequestSave();
    return true;
}

// Entry for the profile reader. The bytes go through an aligned local copy, which is wiped
// afterwards because it holds the token; the RememberMe rule of the other overload applies here
// too.
void SignInParamsViewModel::SetRememberedAccount(const uint8_t block[kBlockBytes], bool deferSave)
{
    LoginParameters copy;
    std::memcpy(&copy, block, sizeof copy);
    SetRememberedAccount(copy, deferSave);
    platform::WipeSecret(&copy, sizeof copy);
}

// The result is true even when no account is stored; the caller then gets a block of zeros and has
// to check the contents.
bool SignInParamsViewModel::GetRememberedAccount(LoginParameters& out) const
{
    std::memset(&out, 0, sizeof out);
    std::memcpy(&out, &RememberedAccount, sizeof out);
    return true;
}

// Leaves the changed flag alone; the profile writer clears it with ClearChangedAccount once it has
// taken the bytes.
void SignInParamsViewModel::CopyRememberedAccount(uint8_t out[kBlockBytes]) const
{
    std::memset(out, 0, kBlockBytes);
    std::memcpy(out, &RememberedAccount, kBlockBytes);
}

void SignInParamsViewModel::ClearRememberedAccount()
{
    platform::WipeSecret(&RememberedAccount, sizeof RememberedAccount);
    RememberedAccountChanged = 1;
    RequestSave();
}

// Result 20, for example, gives 23, the status that GetDeactivated looks for, while result 19 is
// not listed and gives kStatusOther.
int32_t SignInParamsViewModel::SignInStatusFromResult(int32_t result)
{
    for (const ResultStatus& entry : kStatusTable)
        if (entry.result == result)
            return entry.status;
    return kStatusOther;
}

// Covers the full capacity and not just the current length, since a longer earlier text can leave
// characters behind the terminator. Capacity counts characters, hence the factor for bytes. The
// zeroed texts then read as empty.
void SignInParamsViewModel::WipePasswords()
{
    platform::WipeSecret(Password.GetText(), Password.GetCapacity() * sizeof(char16_t));
    platform::WipeSecret(NewPassword.GetText(), NewPassword.GetCapacity() * sizeof(char16_t));
    platform::WipeSecret(MaskedPassword.GetText(), MaskedPassword.GetCapacity() * sizeof(char16_t));
}

// A null text empties the chosen password. The text is copied before CopyPassword wipes the
// target, so it may even point into the password being replaced; the local copy is wiped at the
// end.
void SignInParamsViewModel::SetPasswordText(bool newPassword, const char16_t* text)
{
    FixedWideString& target = newPassword ? NewPassword : Password;
    FixedWideStringN<65> source;
    if (text != nullptr)
        source.Assign(text);
    CopyPassword(target, &source);
    platform::WipeSecret(source.GetText(), source.GetCapacity() * sizeof(char16_t));
}

// Wipes the target, then fills it from the source; a null source leaves it empty. The source must
// not be the target itself, because its text would be gone before the copy.
void SignInParamsViewModel::CopyPassword(FixedWideString& target, const FixedWideString* source)
{
    platform::WipeSecret(target.GetText(), target.GetCapacity() * sizeof(char16_t));
    if (source != nullptr)
        target.Assign(source->GetText());
    // The mask belongs to the current password only, so a change of NewPassword leaves it alone.
    // Its length is read after the assignment and therefore matches what was really stored.
    if (&target == &Password)
    {
        MaskedPassword.Clear(0);
        for (uint32_t i = 0, n = Password.GetLength(); i < n; ++i)
            MaskedPassword.AppendChar(kPasswordMask);
    }
}

// Prepares the record for the page about to show. Branches that return early keep or set their own
// status; PCLogin and the five pages named last go on to status 3. An unknown page changes
// nothing.
void SignInParamsViewModel::OnPageEntered(const char* page)
{
    if (page == nullptr)
        return;
    if (Is(page, "PCLogin"))
    {
        DefaultControl.Truncate(0);
        // The first empty field gets the focus, with the e-mail checked before the password. After
        // WipePasswords a known e-mail therefore leads to "Password".
        DefaultControl.Append(EMail.GetLength() == 0      ? "EMail"
                              : Password.GetLength() == 0 ? "Password"
                                                          : "Login");
        RememberMe = 1;
    }
    else if (Is(page, "AccountDetails"))
    {
        DefaultControl.Truncate(0);
        DefaultControl.Append("Continue");
        FirstUseInTitle = 0;
        AccountCreated = 0;
        return;
    }
    else if (Is(page, "CreateAccountStep2"))
    {
        Status = 2;
        SdkErrorCode = -1;
        DefaultControl.Truncate(0);
        DefaultControl.Append("ShowToS");
        return;
    }
    else if (Is(page, "ReviewT&C"))
    {
        NeedToReviewTofS = 0;
        for (FixedStringN<129>& text : TermsTexts)
            text.Truncate(0);
        // Chunks of an earlier review go back to the heap rather than being dropped.
        FreeLines(TofSLines);
        FreeLines(PrivacyLines);
        Status = 2;
        SdkErrorCode = -1;
        return;
    }
    else if (!IsAny(page, "CreateFromExistingAccount", "CreateNewAccount", "IncorrectPassword",
                    "CreateIncorrectPassword", "NoPersona"))
        return;
    Status = 3;
    SdkErrorCode = -1;
}

// Takes over the control values of the page being left, so it must run while the controls still
// hold them. Pages not named here store nothing.
void SignInParamsViewModel::StorePageValues(const char* page, SignInViewModel& model)
{
    if (page == nullptr)
        return;
    auto text = [&model](const char* name) -> const FixedWideString* { return model.GetEditableText(name); };
    // The target is emptied before the control is looked up, so a control the page lacks gives an
    // empty text and not the previous value.
    auto copy = [&text](FixedWideString& target, const char* name) {
        target.Clear(0);
        if (const FixedWideString* source = text(name))
            target.Assign(source->GetText());
    };
    if (Is(page, "PCLogin") || IsAny(page, "PCCreateStep1Page1", "CreateNewAccount", "CreateFromExistingAccount",
                                     "IncorrectPassword", "CreateIncorrectPassword", "DeactivatedAccount"))
    {
        copy(EMail, "EMail");
        // Passwords go through CopyPassword and not through the copy helper, because the old
        // characters have to be wiped and the mask rebuilt.
        CopyPassword(Password, text("Password"));
        if (Is(page, "PCLogin"))
            RememberMe = 1;
    }
    else if (Is(page, "PCCreateStep1Page2"))
    {
        // Both codes are emptied first, so a missing list leaves an empty code and not the default
        // from Init.
        Country.Truncate(0);
        Language.Truncate(0);
        if (const SignInListViewModel* list = model.FindList("Country"))
            Country.Append(list->ValueText.GetText());
        if (const SignInListViewModel* list = model.FindList("Language"))
            Language.Append(list->ValueText.GetText());
        model.GetDate("DateOfBirth", &BirthDay, &BirthMonth, &BirthYear);
    }
    else if (Is(page, "NoPersona"))
        copy(Persona, "Persona");
    else if (Is(page, "UpdateEMail"))
    {
        copy(NewEMail, "EMail");
        // The null source empties NewPassword, so one typed earlier on the UpdatePassword page
        // does not stay beside the new e-mail.
        CopyPassword(NewPassword, nullptr);
        CopyPassword(Password, text("Password"));
    }
    else if (Is(page, "UpdatePassword"))
    {
        NewEMail.Clear(0);
        // On this page the "Password" control holds the new password and "CurrentPassword" the old
        // one; on the other pages "Password" is the current one. Swapping the two lines' targets
        // would also put the mask on the wrong text.
        CopyPassword(NewPassword, text("Password"));
        CopyPassword(Password, text("CurrentPassword"));
    }
    else if (Is(page, "AccountDetails"))
    {
        const SignInBooleanViewModel* b = model.FindBoolean("OtInfo");
        // A check box the page lacks counts as not ticked, so consent is not carried over from an
        // earlier visit.
        OtInfo = b != nullptr ? b->IsTrue : 0;
        b = model.FindBoolean("ShareInfo");
        ShareInfo = b != nullptr ? b->IsTrue : 0;
        b = model.FindBoolean("ShareUsage");
        ShareUsage = b != nullptr ? b->IsTrue : 0;
    }
    else if (IsAny(page, "ReviewT&C", "CreateAccountStep2"))
    {
        FreeLines(TofSLines);
        FreeLines(PrivacyLines);
    }
}

// ---- terms texts ----------------------------------------------------------------------------------

uint32_t SignInParamsViewModel::TermsBufferSize() const
{
    int32_t size = 0;
    if (owner == nullptr || !owner->serverSetting || !owner->serverSetting("tos_buffer", &size))
        return kDefaultTermsBufferSize;
    // The setting is widened to 64 bits so that a negative value stays negative: -5 becomes 4096,
    // whereas read as unsigned it would land on the upper limit.
    return uint32_t(std::clamp<int64_t>(size, kMinTermsBufferSize, kMaxTermsBufferSize));
}

// Gives a zeroed buffer of the configured size in bytes. An existing buffer is kept with its old
// size, so a changed setting takes effect only after a free. On failure the pointer stays null and
// the byte count is left as it was.
void SignInParamsViewModel::AllocateTermsBuffer(char16_t*& buffer, uint32_t& bytes)
{
    if (buffer != nullptr || TextHeap == nullptr)
        return;
    const uint32_t size = TermsBufferSize();
    buffer = static_cast<char16_t*>(TextHeap->Allocate(size, 4));
    if (buffer == nullptr)
    {
        TextHeap->WalkHeap();
        return;
    }
    std::memset(buffer, 0, size);
    bytes = size;
}

// The pointer and the byte count are reset together even without a heap, since SplitTerms relies
// on the count whenever the pointer is set.
void SignInParamsViewModel::FreeTermsBuffer(char16_t*& buffer, uint32_t& bytes)
{
    if (buffer != nullptr && TextHeap != nullptr)
        TextHeap->Free(buffer);
    buffer = nullptr;
    bytes = 0;
}

// Frees each chunk's text, then the table that holds them, because the text pointers live in that
// table. The table's own heap is preferred, as TextHeap may have changed since the split. An empty
// table passes through unharmed, so repeated calls are fine.
void SignInParamsViewModel::FreeLines(SignInTextLines& lines)
{
    MemoryHeap* heap = lines.heap != nullptr ? lines.heap : TextHeap;
    for (int32_t i = 0; i < lines.count && heap != nullptr; ++i)
    {
        heap->Free(lines.entries[i].GetText());
        lines.entries[i] = FixedWideString();
    }
    lines.count = 0;
    if (lines.entries != nullptr && heap != nullptr)
        heap->Free(lines.entries);
    lines = SignInTextLines{};
}

// Appends a copy of n characters as one chunk. The text is allocated before the table grows and
// freed again if growing fails, so a false result leaves the count and the existing chunks
// unchanged. Requires lines.heap to be set.
bool SignInParamsViewModel::EmitChunk(SignInTextLines& lines, const char16_t* from, uint32_t n)
{
    MemoryHeap* heap = lines.heap;
    // The extra zeroed unit is the terminator; the copy below writes only n characters.
    char16_t* text = static_cast<char16_t*>(heap->AllocateZeroed(n + 1, sizeof(char16_t)));
    if (text == nullptr)
    {
        heap->WalkHeap();
        return false;
    }
    if (lines.count == lines.capacity)
    {
        // Grows by about half: capacities run 1, 3, 6, 10, 16, 25, 39, 60. Adding one before the
        // multiplication gets the empty table started.
        const int32_t capacity = (lines.count + 1) * 3 / 2;
        void* grown = lines.entries == nullptr
                          ? heap->Allocate(uint32_t(capacity) * sizeof(FixedWideString), alignof(FixedWideString))
                          : heap->Reallocate(lines.entries, uint32_t(capacity) * sizeof(FixedWideString));
        if (grown == nullptr)
        {
            heap->Free(text);
            heap->WalkHeap();
            return false;
        }
        lines.entries = static_cast<FixedWideString*>(grown);
        lines.capacity = capacity;
    }
    std::memcpy(text, from, n * sizeof(char16_t));
    // The heap hands out raw memory, so the holder is constructed in place; its capacity includes
    // the terminator.
    new (&lines.entries[lines.count]) FixedWideString(text, n + 1);
    ++lines.count;
    return true;
}

// Widens the text into a work buffer, swaps the two signs for font glyphs and cuts the result into
// display chunks. The previous chunks are released only once the work buffer exists, so a failure
// there keeps the old text. A null text empties the table.
void SignInParamsViewModel::SplitTerms(const char* text, SignInTextLines& lines)
{
    if (TextHeap == nullptr)
        return;
    const uint32_t capacity = TermsBufferSize();
    // A text received into one of the buffers ends inside it, whatever the sender wrote.
    if (text != nullptr && text == reinterpret_cast<const char*>(TofSBuffer))
        const_cast<char*>(text)[TofSBufferBytes - 1] = '\0';
    if (text != nullptr && text == reinterpret_cast<const char*>(PrivacyBuffer))
        const_cast<char*>(text)[PrivacyBufferBytes - 1] = '\0';
    char16_t* work = static_cast<char16_t*>(TextHeap->Allocate(capacity * sizeof(char16_t), 4));
    if (work == nullptr)
    {
        TextHeap->WalkHeap();
        return;
    }
    // Each byte is one character; at most capacity - 1 of them, terminated inside the buffer.
    uint32_t length = 0;
    if (text != nullptr)
        for (; length + 1 < capacity && text[length] != '\0'; ++length)
            work[length] = char16_t(uint8_t(text[length]));
    work[length] = 0;

    FreeLines(lines);
    lines.heap = TextHeap;
    int64_t start = 0;
    int64_t lastShortBreak = -1;
    bool pendingShort = false;
    bool ok = true;
    for (int64_t index = 0; index < int64_t(length) && ok; ++index)
    {
        char16_t& c = work[index];
        if (c == kRegisteredSign)
            c = kFontRegisteredGlyph;
        else if (c == kCopyrightSign)
            c = kFontCopyrightGlyph;
        // Counted from the start of the chunk, not of the line: two lines of 50 characters reach
        // 101 at the second line feed, which is then no longer short and ends the chunk.
        int64_t run = index - start;
        if (c == u'.' && run > 2000)
        {
            ok = EmitChunk(lines, work + start, uint32_t(run + 1));
            start = index + 1;
        }
        else if (c == u'\n' && run < 100)
        {
            pendingShort = true;
            lastShortBreak = index;
        }
        else if (c == u'\n')
        {
            // A short line, such as a heading, is split off when a long paragraph follows. With 50
            // characters, a line feed and 500 more, run is 551, so the chunks are 50 and 500 long.
            // The difference also excludes a break lying before start, left behind by a cut at a
            // full stop.
            if (run > 400 && pendingShort && lastShortBreak - start > 1)
            {
                ok = EmitChunk(lines, work + start, uint32_t(lastShortBreak - start));
                start = lastShortBreak + 1;
                run = index - start;
            }
            lastShortBreak = index;
            pendingShort = false;
            if (ok && run > 1)
                ok = EmitChunk(lines, work + start, uint32_t(run));
            start = index + 1;
        }
    }
    // The rest needs at least two characters, so a lone trailing one is dropped. After a failed
    // chunk the rest is skipped too, or the text would continue with a gap.
    if (ok && start < int64_t(length) - 1)
        EmitChunk(lines, work + start, uint32_t(int64_t(length) - start));
    TextHeap->Free(work);
}

// ---- binding ------------------------------------------------------------------------------------

namespace
{
// Copies exactly sizeof(T) bytes, so out needs no alignment. Callers name T explicitly to match
// the row's value type; for a literal 1 it would otherwise be deduced as int and four bytes
// written where one is expected.
template <class T> bool ParamsWrite(void* out, const T& value)
{
    std::memcpy(out, &value, sizeof value);
    return true;
}

// The pointer must be the address of the view model itself; a pointer to its base class would not
// survive the cast from void.
SignInParamsViewModel& P(void* object)
{
    return *static_cast<SignInParamsViewModel*>(object);
}

// Hands out the address of the field and not a copy, so a reader holding it sees later changes.
bool GetEMail(void* o, void* out, uint32_t)
{
    return ParamsWrite<const FixedWideString*>(out, &P(o).EMail);
}
// The screens see only the mask; the typed password stays with the request builder.
bool GetPassword(void* o, void* out, uint32_t)
{
    return ParamsWrite<const FixedWideString*>(out, &P(o).MaskedPassword);
}
bool GetPersona(void* o, void* out, uint32_t)
{
    return ParamsWrite<const FixedWideString*>(out, &P(o).Persona);
}
bool GetCountry(void* o, void* out, uint32_t)
{
    return ParamsWrite<const char*>(out, P(o).Country.GetText());
}
bool GetLanguage(void* o, void* out, uint32_t)
{
    return ParamsWrite<const char*>(out, P(o).Language.GetText());
}
bool GetGender(void* o, void* out, uint32_t)
{
    return ParamsWrite<const char*>(out, P(o).Gender != 0 ? "Male" : "Female");
}
bool GetDeactivated(void* o, void* out, uint32_t)
{
    return ParamsWrite<uint8_t>(out, P(o).Status == SignInParamsViewModel::kStatusDeactivated);
}
bool GetTrue(void*, void* out, uint32_t)
{
    return ParamsWrite<uint8_t>(out, 1);
}
bool GetFalse(void*, void* out, uint32_t)
{
    return ParamsWrite<uint8_t>(out, 0);
}
bool GetDefaultControl(void* o, void* out, uint32_t)
{
    return ParamsWrite<const char*>(out, P(o).DefaultControl.GetText());
}
// The index counts from zero here; past the last chunk Get returns null, which is written out as
// the value.
bool GetTofS(void* o, void* out, uint32_t i)
{
    return ParamsWrite<const FixedWideString*>(out, P(o).TofSLines.Get(i));
}
bool GetTofSCount(void* o, void* out, uint32_t)
{
    return ParamsWrite<uint32_t>(out, uint32_t(P(o).TofSLines.count));
}
bool GetPrivacy(void* o, void* out, uint32_t i)
{
    return ParamsWrite<const FixedWideString*>(out, P(o).PrivacyLines.Get(i));
}
bool GetPrivacyCount(void* o, void* out, uint32_t)
{
    return ParamsWrite<uint32_t>(out, uint32_t(P(o).PrivacyLines.count));
}
bool GetAuthenticated(void* o, void* out, uint32_t)
{
    const SignInServices* s = P(o).owner;
    return ParamsWrite<uint8_t>(out, s != nullptr && s->isUserSignedIn && s->isUserSignedIn());
}

using T = SignInParamsViewModel;
using C = EBindingValueType;
// Rows with a getter compute their value, and rows without one are read directly at the given
// offset, so the value type must match the field's size. The terms rows allow 100000 elements; the
// real limit comes from the line counts.
const ViewModelPropertyRow kParamsRows[] = {
    {"EMail", nullptr, 0, GetEMail, 1, C::WideTextPointer, 1, "EMail Address"},
    {"Password", nullptr, 0, GetPassword, 1, C::WideTextPointer, 1, "Password"},
    {"Persona", nullptr, 0, GetPersona, 1, C::WideTextPointer, 1, "Persona"},
    {"Country", nullptr, 0, GetCountry, 1, C::TextPointer, 1, "Gets the current country"},
    {"Language", nullptr, 0, GetLanguage, 1, C::TextPointer, 1, "Gets the current language"},
    {"Gender", nullptr, 0, GetGender, 1, C::TextPointer, 1, "Gets the current gender"},
    {"IsAccountDeactivated", nullptr, 0, GetDeactivated, 1, C::Bool, 1, "IsAccountDeactivated"},
    {"IsMultiplayerAllowed", nullptr, 0, GetTrue, 1, C::Bool, 1, "IsMultiplayerAllowed"},
    {"IsChatRestricted", nullptr, 0, GetFalse, 1, C::Bool, 1, "IsChatRestricted"},
    {"IsAllUgcBlocked", nullptr, 0, GetFalse, 1, C::Bool, 1, "IsAllUgcBlocked"},
    {"Day", nullptr, offsetof(T, BirthDay), nullptr, 1, C::Int32, 0, "Birth Day"},
    {"Month", nullptr, offsetof(T, BirthMonth), nullptr, 1, C::Int32, 0, "Birth Month"},
    {"Year", nullptr, offsetof(T, BirthYear), nullptr, 1, C::Int32, 0, "Birth Year"},
    {"GetDefaultControl", nullptr, 0, GetDefaultControl, 1, C::TextPointer, 1, "Gets the current default control"},
    {"RememberMe", nullptr, offsetof(T, RememberMe), nullptr, 1, C::Bool, 0, "Remember Me Setting"},
    {"NeedToReviewTofS", nullptr, offsetof(T, NeedToReviewTofS), nullptr, 1, C::Bool, 0,
     "Does the player need to review the Terms of Service"},
    {"FirstUseInTitle", nullptr, offsetof(T, FirstUseInTitle), nullptr, 1, C::Bool, 0,
     "Is this the first use of the acocunt in this title?"},
    {"OtInfo", nullptr, offsetof(T, OtInfo), nullptr, 1, C::Bool, 0, "Does the player want to receive marketing from Ot?"},
    {"ShareInfo", nullptr, offsetof(T, ShareInfo), nullptr, 1, C::Bool, 0,
     "Does the player want us to share their info with 3rd parties?"},
    {"ShareUsage", nullptr, offsetof(T, ShareUsage), nullptr, 1, C::Bool, 0,
     "Does the player want to share their usage data with us?"},
    {"EMailHasOtAccount", nullptr, offsetof(T, EMailHasOtAccount), nullptr, 1, C::Bool, 0,
     "Does an Ot Account already exist with the fisrt party email address?"},
    {"TofS", nullptr, 0, GetTofS, 100000, C::WideTextPointer, 2, "Gets the Terms of Service to Display"},
    {"TofSLineCount", nullptr, 0, GetTofSCount, 1, C::UInt32, 1, "TofSLineCount"},
    {"Privacy", nullptr, 0, GetPrivacy, 100000, C::WideTextPointer, 2, "Gets the Terms of Service to Display"},
    {"PrivacyLineCount", nullptr, 0, GetPrivacyCount, 1, C::UInt32, 1, "PrivacyLineCount"},
    {"AccountCreated", nullptr, offsetof(T, AccountCreated), nullptr, 1, C::Bool, 0, "Was an account just created?"},
    {"AuthenticatedWithFenra", nullptr, 0, GetAuthenticated, 1, C::Bool, 1, "Are we creating an account?"},
};
} // namespace

bool SignInParamsViewModel::RegisterBindingType(DovBinding::BindingManager& manager)
{
    const ViewModelTypeTable table = {"SignInParamsViewModel", sizeof(SignInParamsViewModel), "SignIn Params Bindings",
                                      nullptr, 0, kParamsRows, uint32_t(std::size(kParamsRows)), nullptr, nullptr};
    return RegisterViewModelType(manager, table, nullptr);
}
} // namespace DovViewModels
