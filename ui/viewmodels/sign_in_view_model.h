#pragma once
// The bound model behind the PC sign-in and account-creation screens, published as
// "SignInState": the sign-in parameters, the texts of the page and error backgrounds, and the
// controls the current page shows. The game flow enters a page, creates its controls by name,
// moves the selection between them and, when the player confirms, lets this model copy the
// control values into the parameters. Main thread only.
#include <cstdint>

#include "core/text/fixed_string.h"
#include "ui/viewmodels/sign_in_controls.h"
#include "ui/viewmodels/sign_in_params_view_model.h"

namespace DovBinding
{
class BindingManager;
}

namespace DovViewModels
{
struct SignInGeneralBackgroundViewModel
{
    static constexpr uint32_t kSteps = 4;

    void Set(uint32_t title, uint32_t subTitle, uint32_t description, uint32_t prompts, const uint32_t steps[kSteps],
             int32_t currentStep);
    // The error form: the code as lower-case hexadecimal, or nothing for -1; the subtitle and
    // the step texts stay.
    void SetError(uint32_t title, uint32_t description, uint32_t prompts, int32_t errorCode, int32_t currentStep);

    char SdkErrorText[32] = {};
    uint32_t Title = 0;
    uint32_t SubTitle = 0;
    uint32_t Description = 0;
    uint32_t Prompts = 0;
    uint32_t StepText[kSteps] = {};
    int32_t CurrentStep = 0;
};

class SignInViewModel
{
public:
    static constexpr uint32_t kEditableTexts = 3;
    static constexpr uint32_t kBooleans = 3;
    static constexpr uint32_t kCommands = 5;
    static constexpr uint32_t kLists = 3;
    static constexpr uint32_t kDates = 1;
    static constexpr uint32_t kMessages = 1;
    static constexpr int32_t kNoProgress = 4;
    static constexpr uint32_t kWaitReason = 5;

    // Sets the owner, resets everything and registers the types with the owner's bindings.
    void Init(const SignInServices* services);
    static bool RegisterBindingType(DovBinding::BindingManager& manager, SignInViewModel* root);
    void Update();

    void SetGeneralBackground(uint32_t title, uint32_t subTitle, uint32_t description, uint32_t prompts,
                              const uint32_t steps[4], int32_t currentStep)
    {
        GeneralBackground.Set(title, subTitle, description, prompts, steps, currentStep);
    }
    void SetErrorBackground(uint32_t title, uint32_t description, uint32_t prompts, int32_t errorCode,
                            int32_t currentStep)
    {
        ErrorBackground.SetError(title, description, prompts, errorCode, currentStep);
    }

    // Each Add creates the control when its kind has none of that name, then (re)applies the
    // values; false, with a line in the debug output, when the kind is full.
    bool AddEditableText(const char* name, const char* visible, const char* active, uint32_t title, uint32_t help,
                         const char* initialText, uint32_t keyboardTitle, uint32_t keyboardDescription,
                         uint32_t maxLength);
    bool AddBoolean(const char* name, const char* visible, const char* active, bool checked, uint32_t title,
                    uint32_t help);
    bool AddCommand(const char* name, const char* visible, const char* active, uint32_t title, uint32_t help);
    bool AddList(const char* name, const char* visible, const char* active, uint32_t title, uint32_t help,
                 const SignInListItems* items, bool sort, const char* initialValue);
    bool AddDate(const char* name, const char* visible, const char* active, uint32_t title, uint32_t formatId,
                 uint32_t help, const SignInListItems* months, int32_t initialDay, const char* initialMonthValue,
                 int32_t initialYear);
    bool AddMessage(const char* name, uint32_t title, uint32_t help, const char* textPath, int32_t lineCount);

    void RemoveEditableText(const char* name);
    void RemoveBoolean(const char* name);
    void RemoveCommand(const char* name);
    void RemoveList(const char* name);
    void RemoveDate(const char* name);
    void RemoveMessage(const char* name);

    SignInEditableTextViewModel* FindEditableText(const char* name);
    SignInBooleanViewModel* FindBoolean(const char* name);
    SignInCommandViewModel* FindCommand(const char* name);
    SignInListViewModel* FindList(const char* name);
    SignInDateViewModel* FindDate(const char* name);
    SignInMessageViewModel* FindMessage(const char* name);
    SignInEditableTextViewModel* FindEditableText(uint32_t crc);
    SignInBooleanViewModel* FindBoolean(uint32_t crc);
    SignInCommandViewModel* FindCommand(uint32_t crc);
    SignInListViewModel* FindList(uint32_t crc);
    SignInDateViewModel* FindDate(uint32_t crc);
    SignInMessageViewModel* FindMessage(uint32_t crc);

    void SetControlSelected(const char* name, bool selected);
    bool IsControlVisible(const char* name);
    bool IsControlActive(const char* name);
    void ToggleBoolean(const char* name);
    bool GetKeyboardEntry(const char* name, FixedWideString* text, const char16_t** keyboardTitle,
                          const char16_t** keyboardDescription, uint32_t* maxLength);
    void SetEditableText(const char* name, bool apply, const char16_t* text);
    void SetEditableTextInvalid(const char* name, bool invalid);
    const FixedWideString* GetEditableText(const char* name);
    bool GetDate(const char* name, int32_t* day, int32_t* month, int32_t* year);
    void ScrollMessage(const char* name, bool up);
    SignInListSource* GetSelectedListSource();
    void CommitSelectedList(bool commit);
    void CommitSelectedDate(bool commit);
    SignInDateViewModel* GetSelectedDate();

    void OnPageEntered(const char* page);
    void OnPageLeft(const char* page, bool showWait);

    // 1 when the first progress value is set and i is at most it, else 2 for the second, else 0.
    int32_t StateResult(uint32_t i) const;

    int32_t StateProgress[2] = {kNoProgress, kNoProgress};
    SignInParamsViewModel Params;
    SignInGeneralBackgroundViewModel GeneralBackground;
    SignInGeneralBackgroundViewModel ErrorBackground;
    SignInEditableTextViewModel EditableTexts[kEditableTexts];
    uint32_t EditableTextCount = 0;
    SignInBooleanViewModel Booleans[kBooleans];
    uint32_t BooleanCount = 0;
    SignInCommandViewModel Commands[kCommands];
    uint32_t CommandCount = 0;
    SignInListViewModel Lists[kLists];
    uint32_t ListCount = 0;
    SignInDateViewModel Dates[kDates];
    uint32_t DateCount = 0;
    SignInMessageViewModel Messages[kMessages];
    uint32_t MessageCount = 0;
    const SignInServices* owner = nullptr;
    FixedStringN<32> ReturnPage;
};
} // namespace DovViewModels
