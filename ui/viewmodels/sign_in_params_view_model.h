#pragma once
// Everything the player types or the online service reports while signing in or creating an
// account on the PC, and the remembered account that lets the next start sign in without
// typing. Embedded in the sign-in view model and bound as its "Params". Main thread only.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "core/text/fixed_string.h"
#include "core/text/fixed_wide_string.h"
#include "network/login_parameters.h"
#include "player/save/save_game_block.h"

class MemoryHeap;
class DateTime;
namespace DovBinding
{
class BindingManager;
}

namespace DovViewModels
{
class SignInViewModel;

// The remembered account is exactly the content of the token login request.
static_assert(sizeof(LoginParameters) == RememberedAccountHolder::kBlockBytes);

// What the sign-in records need of the game around them. The game-logic module fills it in;
// every entry may be missing (tests leave out what they do not use).
struct SignInServices
{
    DovBinding::BindingManager* bindings = nullptr;
    // The localised text of an id, or null.
    std::function<const char16_t*(uint32_t id)> lookUpText;
    // Text id, parameters named "day", "month", "year" or "%1": fills out (see the controls).
    std::function<void(FixedWideString& out, uint32_t formatId, const struct SignInFormatValue* values,
                       uint32_t count)>
        format;
    // Game clock in microseconds.
    std::function<int64_t()> gameClockMicroseconds;
    // The profile's save request.
    std::function<void()> requestSave;
    // An integer setting of the fetched server configuration; false when it has none.
    std::function<bool(const char* name, int32_t* value)> serverSetting;
    // The login manager of local user 0 reports a signed-in user.
    std::function<bool()> isUserSignedIn;
    // Collation of the current language (negative, 0, positive); null compares by unit.
    std::function<int(const char16_t* a, const char16_t* b)> collate;
    // Moves the selection of a named menu, when it exists.
    std::function<bool(const char* menu, int32_t index)> selectMenuItem;
    // Reason 5, the sign-in wait screen: shown (a random layout) or withdrawn.
    std::function<void()> showWaitScreen;
    std::function<void()> withdrawWaitScreen;
    // Today's local date; injected by tests.
    std::function<void(DateTime& out)> now;
};

// One named value handed to the text formatter.
struct SignInFormatValue
{
    const char* name;
    int32_t number;
    uint32_t textId; // used when isText is set
    uint8_t isText;
    uint8_t integerMark;
};

// A table of display chunks of a terms text, each chunk its own heap block.
struct SignInTextLines
{
    int32_t count = 0;
    int32_t capacity = 0;
    FixedWideString* entries = nullptr;
    MemoryHeap* heap = nullptr;

    const FixedWideString* Get(uint32_t i) const { return i < uint32_t(count) ? &entries[i] : nullptr; }
};

class SignInParamsViewModel final : public RememberedAccountHolder
{
public:
    static constexpr uint32_t kDefaultTermsBufferSize = 140000;
    // The server's buffer size is kept inside this range.
    static constexpr uint32_t kMinTermsBufferSize = 4096;
    static constexpr uint32_t kMaxTermsBufferSize = 1u << 20;
    static constexpr uint32_t kDefaultTermsLimit = 50000;
    static constexpr int32_t kStatusOther = 1;
    static constexpr int32_t kStatusDeactivated = 23;

    SignInParamsViewModel() = default;
    ~SignInParamsViewModel();
    SignInParamsViewModel(const SignInParamsViewModel&) = delete;
    SignInParamsViewModel& operator=(const SignInParamsViewModel&) = delete;

    void Init(const SignInServices* owner);
    static bool RegisterBindingType(DovBinding::BindingManager& manager);

    void ClearStatus();
    bool SetRememberedAccount(const LoginParameters& block, bool deferSave);
    bool GetRememberedAccount(LoginParameters& out) const;
    // Forgets the account: the block zeroed, the changed flag set and a save asked for, so the
    // next profile write drops it.
    void ClearRememberedAccount();
    // Receives seven account values of the online service; nothing of them is kept.
    void SetAccountInfo(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}

    void OnPageEntered(const char* page);
    void StorePageValues(const char* page, SignInViewModel& model);
    // Wipes both passwords (and the masked texts the screens show): after the request that
    // carries them is built, and whenever the login pages are left.
    void WipePasswords();
    // The typed password, for the request builder only; the screens read the masked text.
    const FixedWideString& GetPasswordForRequest() const { return Password; }
    const FixedWideString& GetNewPasswordForRequest() const { return NewPassword; }
    // A password the account operations confirmed (the new one after an update); the mask
    // follows the current password.
    void SetPasswordText(bool newPassword, const char16_t* text);

    uint32_t TermsBufferSize() const;
    void AllocateTofSBuffer() { AllocateTermsBuffer(TofSBuffer, TofSBufferBytes); }
    void AllocatePrivacyBuffer() { AllocateTermsBuffer(PrivacyBuffer, PrivacyBufferBytes); }
    void FreeTofSBuffer() { FreeTermsBuffer(TofSBuffer, TofSBufferBytes); }
    void FreePrivacyBuffer() { FreeTermsBuffer(PrivacyBuffer, PrivacyBufferBytes); }
    // The received text is at most the buffer's size; a text without a terminator inside it is
    // cut at its end.
    void SetTofSText(const char* text) { SplitTerms(text, TofSLines); }
    void SetPrivacyText(const char* text) { SplitTerms(text, PrivacyLines); }
    static int32_t SignInStatusFromResult(int32_t result);

    // RememberedAccountHolder: the save-game block's reader and writer.
    void CopyRememberedAccount(uint8_t out[kBlockBytes]) const override;
    bool HasChangedAccount() const override { return RememberedAccountChanged != 0; }
    void ClearChangedAccount() override { RememberedAccountChanged = 0; }
    void SetRememberedAccount(const uint8_t block[kBlockBytes], bool deferSave) override;

    LoginParameters RememberedAccount = {};
    uint8_t RememberedAccountChanged = 0;
    FixedWideStringN<257> EMail;
    FixedWideStringN<257> NewEMail;
    FixedWideStringN<20> Persona;
    // What the screens show of the passwords: one mask character per typed one.
    FixedWideStringN<65> MaskedPassword;
    FixedStringN<5> Country;
    FixedStringN<5> Language;
    const SignInServices* owner = nullptr;
    MemoryHeap* TextHeap = nullptr;
    int32_t BirthDay = 0;
    int32_t BirthMonth = 0;
    int32_t BirthYear = 0;
    int32_t Status = 0;
    int32_t SdkErrorCode = -1;
    uint8_t RememberMe = 1;
    uint8_t Gender = 1;
    uint8_t NeedToReviewTofS = 0;
    uint8_t FirstUseInTitle = 0;
    uint8_t OtInfo = 0;
    uint8_t ShareInfo = 0;
    uint8_t ShareUsage = 0;
    uint8_t EMailHasOtAccount = 0;
    uint8_t AccountCreated = 0;
    SignInTextLines TofSLines;
    SignInTextLines PrivacyLines;
    char16_t* TofSBuffer = nullptr;
    char16_t* PrivacyBuffer = nullptr;
    uint32_t TofSBufferBytes = 0;
    uint32_t PrivacyBufferBytes = 0;
    uint32_t TermsLimit = kDefaultTermsLimit;
    FixedStringN<129> TermsTexts[3];
    FixedStringN<32> DefaultControl;

private:
    void AllocateTermsBuffer(char16_t*& buffer, uint32_t& bytes);
    void FreeTermsBuffer(char16_t*& buffer, uint32_t& bytes);
    void SplitTerms(const char* text, SignInTextLines& lines);
    bool EmitChunk(SignInTextLines& lines, const char16_t* from, uint32_t n);
    void FreeLines(SignInTextLines& lines);
    void RequestSave() const;
    void CopyPassword(FixedWideString& target, const FixedWideString* source);

    FixedWideStringN<65> Password;
    FixedWideStringN<65> NewPassword;
};
} // namespace DovViewModels
