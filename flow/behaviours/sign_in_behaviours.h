#pragma once
// The states of the sign-in and account screens that move the focus between controls, open the
// virtual keyboard, show list and date choices, test what the player entered, toggle booleans,
// scroll, and record how far the sign-in got.
#include <cstdint>

#include "flow/machine/hsm_behaviour.h"

namespace FlowSignIn
{
// Keyboard modes.
inline constexpr uint32_t kKeyboardPlain = 0;
inline constexpr uint32_t kKeyboardEmail = 2;
inline constexpr uint32_t kKeyboardPassword = 4;
inline constexpr uint32_t kKeyboardGamerTag = 8;
// Text limits in characters: the edit text, the keyboard title and its description.
inline constexpr uint32_t kMaxEditText = 256;
inline constexpr uint32_t kMaxKeyboardTitle = 63;
inline constexpr uint32_t kMaxKeyboardDescription = 255;
// A level of 4 means "not reached".
inline constexpr uint32_t kLevelUnset = 4;

// The bound state of step n: 1 when the success level reaches it, else 2 when the failure level
// does, else 0.
uint32_t StateResult(uint32_t successLevel, uint32_t failureLevel, uint32_t n);
// Removes every zero-width space (U+200B) from a UTF-8 text in place.
void RemoveZeroWidthSpaces(char* text);
// Copies at most `maxCharacters` whole UTF-8 characters of `in` into `out` (terminated within
// `capacity` bytes).
void CopyCharacters(char* out, uint32_t capacity, const char* in, uint32_t maxCharacters);
} // namespace FlowSignIn

// HSM_KEYB_ENT: the virtual keyboard opened on an edit control; its text taken back on close.
class HSMBehaviourSignInKeyboardEntry : public HSMBehaviour
{
public:
    void OnFirstEnter() override;
    uint32_t ChooseExit() override;
};

// SIGNIN_CNTRL: the focus on a control while it is visible and active; passed on otherwise.
class HSMBehaviourSignInControl : public HSMBehaviour
{
public:
    void OnFirstEnter() override;
    uint32_t ChooseExit() override;
    void OnFinish() override;
};

// TGL_SI_B_VAL: the named boolean toggled.
class HSMBehaviourSignInToggleBool : public HSMBehaviour
{
public:
    uint32_t ChooseExit() override;
};

// SIGNINSCROLL: the named control scrolled up or down.
class HSMBehaviourSignInScroll : public HSMBehaviour
{
public:
    void OnFirstEnter() override;
    uint32_t ChooseExit() override;
};

// SI_STRT_FLOW: a container for its children.
class HSMBehaviourSignInStartFlow : public HSMBehaviour
{
public:
    uint32_t ChooseExit() override { return 0; }
};

// SI_CNT_VIS: "TRUE" when the control is visible.
class HSMBehaviourSignInControlVisible : public HSMBehaviour
{
public:
    uint32_t ChooseExit() override;
};

// SI_EDT_EMPT: "TRUE" when the edit text is empty, which also marks it in error.
class HSMBehaviourSignInEditEmpty : public HSMBehaviour
{
public:
    uint32_t ChooseExit() override;
};

// SI_EDT_CHK: two edit texts compared exactly; the second marked in error when they differ.
class HSMBehaviourSignInEditCompare : public HSMBehaviour
{
public:
    uint32_t ChooseExit() override;
};

// SI_FIRST_PRT: "SUCCESS" once its byte is clear (nothing sets it).
class HSMBehaviourSignInFirstPart : public HSMBehaviour
{
public:
    void OnFirstEnter() override;
    uint32_t ChooseExit() override;

private:
    uint8_t m_waiting = 0;
};

// SETSUCCESSLO and SETFAILLOGIN: the sign-in's success or failure level from the node's first
// parameter.
class HSMBehaviourSetSignInSuccess : public HSMBehaviour
{
public:
    uint32_t ChooseExit() override;
};
class HSMBehaviourSetSignInFailure : public HSMBehaviour
{
public:
    uint32_t ChooseExit() override;
};

// The list and date choices: up to three menus filled from the state's data sources while it
// runs; the children pick the exit ("ACCEPT" commits).
class HSMBehaviourSignInMenuDisplay : public HSMBehaviour
{
public:
    static constexpr uint32_t kMaxMenus = 3;

    void OnEnter() override;
    uint32_t ChooseExit() override { return 0; }
    void OnFinish() override;
    // The data source shown in the index-th menu; null for none.
    virtual void* GetMenuData(uint32_t index) = 0;

protected:
    bool Accepted() const;

    const char* m_menus[kMaxMenus] = {};
    uint32_t m_menuCount = 0;
};

// SI_DISP_LIST: the view model's current list in every menu.
class HSMBehaviourSignInDisplayList : public HSMBehaviourSignInMenuDisplay
{
public:
    void OnFirstEnter() override;
    void OnFinish() override;
    void* GetMenuData(uint32_t index) override;

private:
    void* m_list = nullptr;
};

// SI_DISP_DATE: the day, month and year choices in the first three menus.
class HSMBehaviourSignInDisplayDate : public HSMBehaviourSignInMenuDisplay
{
public:
    void OnFirstEnter() override;
    void OnFinish() override;
    void* GetMenuData(uint32_t index) override;

private:
    void* m_parts[3] = {};
};
