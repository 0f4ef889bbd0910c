#pragma once
// The sign-in screens themselves: the state that builds a screen's controls from its records
// (with the lists of its list bundle) and the error dialog whose texts and buttons come from the
// error records of error lists.
#include <cstdint>

#include "flow/behaviours/flow_online_links.h"
#include "flow/machine/hsm_behaviour.h"

namespace FlowSignIn
{
// The resource type tag of the lists in a screen's list bundle.
inline constexpr uint32_t kListTypeTag = 0x1000000;
// Load flags of a screen's list bundle and of an error dialog's.
inline constexpr uint32_t kScreenBundleFlags = 0;
inline constexpr uint32_t kErrorBundleFlags = 16;
// The most lists one screen loads; further numbers are left out.
inline constexpr uint32_t kMaxLists = 10;
// Characters of a control name, and of an initial text read from a bound value.
inline constexpr uint32_t kMaxControlName = 31;
inline constexpr uint32_t kMaxInitialText = 256;
// The screen name of the error dialog.
inline constexpr const char* kErrorScreen = "ShowError";

// "GAMELOGIC\UILISTS\" + the node id as text + ".bndl"; `out` holds at least 40 bytes.
void ListBundleName(uint64_t nodeId, char* out, uint32_t capacity);

// A screen's list bundle and the lists acquired from it: up to ten {number, list} entries, the
// bundle's load, acquire and unload, each followed through its completion word.
class ListBundle
{
public:
    void Reset();
    // Adds an entry for the number; false once ten are held.
    bool Add(uint32_t number);
    uint32_t Count() const { return m_count; }
    // The list of that number, null when it is not among the entries or did not load.
    const void* Find(uint32_t number) const;
    const void* ListAt(uint32_t index) const { return index < m_count ? m_lists[index] : nullptr; }
    // Starts the bundle's load when there are entries.
    void Load(uint64_t nodeId, uint32_t flags);
    // True without entries; else once the load is done and the acquire that follows it is too.
    bool IsReady();
    // Starts the unload when there are entries.
    void Unload();
    // True without entries; else once the unload is done, when the entries are forgotten.
    bool IsUnloaded();

private:
    static bool Busy(uint32_t completion) { return completion == 2 || completion == 3; }

    char m_name[48] = {};
    uint32_t m_numbers[kMaxLists] = {};
    const void* m_lists[kMaxLists] = {};
    uint32_t m_count = 0;
    uint32_t m_loadCompletion = 0;
    uint32_t m_acquireCompletion = 0;
    uint32_t m_unloadCompletion = 0;
    uint8_t m_acquireAsked = 0;
};

// The error record for a code: in the lists in their order, a list's first record of that code,
// else its first default record; false when no list has either.
bool FindErrorRecord(const ListBundle& lists, int32_t code, FlowSignInErrorRecord& record);
} // namespace FlowSignIn

// SI_ADD_CNTRL: a sign-in screen: its controls added on entry (lists and dates from its list
// bundle) and removed by name on finish.
class HSMBehaviourSignInAddControls : public HSMBehaviour
{
public:
    void OnFirstEnter() override;
    uint32_t IsReadyToEnter() override;
    void OnEnter() override;
    uint32_t ChooseExit() override { return 0; }
    void OnStarted() override;
    uint32_t IsFinished() override;
    void OnFinish() override;

private:
    FlowSignIn::ListBundle m_lists;
};

// SI_SHOW_ERR: the dialog of the sign-in error: the error record's texts, up to two buttons moved
// between with the menu actions, and the exit of the button chosen.
class HSMBehaviourSignInShowError : public HSMBehaviour
{
public:
    void OnFirstEnter() override;
    uint32_t IsReadyToEnter() override;
    void OnEnter() override;
    uint32_t ChooseExit() override;
    void OnStarted() override;
    uint32_t IsFinished() override;
    void OnFinish() override;

private:
    uint32_t Choose();
    // The field ("Button1" 0, "Button2" 1) of the index-th button shown: a record whose first
    // button is empty shows only the second.
    uint32_t ButtonField(uint32_t index) const { return m_record.button[0] == 0 ? index + 1 : index; }

    FlowSignIn::ListBundle m_lists;
    FlowSignInErrorRecord m_record = {};
    uint8_t m_hasRecord = 0;
    uint32_t m_savedLayoutSet = 0;
    uint32_t m_chosenLayoutSet = 0;
    uint32_t m_buttonCount = 0;
    uint32_t m_selected = 0;
    uint8_t m_waitForRelease = 0;
};
