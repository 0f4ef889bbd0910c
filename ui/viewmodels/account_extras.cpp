/*
 * Fills the account and extras menu pages and answers their queries through an OptionsHost.
 * Initialise must run first on either model, as it stores the host and the page rows. The extras
 * pages then need a successful Refresh once the UI data is loaded; until their lists are resolved,
 * item queries return false. Item lookups go from a page's list through ParseExtrasItemValue, and
 * the type found there decides how name, lock state and sequence are worked out. Pages count items
 * from 0, while ExtrasViewModel counts them from 1.
 */
#include "ui/viewmodels/account_extras.h"

#include <cstdlib>
#include <cstring>

#include "network/online_game_requests.h"


namespace DovViewModels
{
namespace
{
// A null on either side counts as no match, even when both are null.
bool SameText(const char* a, const char* b)
{
    return a != nullptr && b != nullptr && std::strcmp(a, b) == 0;
}

// Returns a pointer into the model so that ShowPage and HidePage share one name lookup. Names are
// compared exactly, including case; an unknown one gives null and both callers then change
// nothing.
bool* PageFlag(AccountManagementViewModel& model, const char* name)
{
    if (SameText(name, "TOS"))
        return &model.termsVisible;
    if (SameText(name, "PRV_PROFILE"))
        return &model.profileVisible;
    if (SameText(name, "Ot_ACCOUNT"))
        return &model.accountVisible;
    return nullptr;
}

} // namespace

void AccountManagementViewModel::Initialise(OptionsHost* host)
{
    // The host is kept as a plain pointer here and passed on to each page, so it has to outlive
    // their use of it.
    owner = host;
    accountVisible = false;
    profileVisible = false;
    termsVisible = false;
    disconnect.Reset();
    const SettingsPageViewModel pages[kPages] = {
        {623452, 623467, "ToS", "TOS", host},
        {623450, 623463, "OtAccount", "Ot_ACCOUNT", host},
        {646706, 646707, "Privacy", "PRIVACY", host},
    };
    for (uint32_t i = 0; i < kPages; ++i)
        items[i] = pages[i];
    itemCount = kPages;
    numPages = int32_t(kPages);
}

void AccountManagementViewModel::ShowPage(const char* name)
{
    if (bool* flag = PageFlag(*this, name))
        *flag = true;
}

void AccountManagementViewModel::HidePage(const char* name)
{
    if (bool* flag = PageFlag(*this, name))
        *flag = false;
}

bool AccountManagementViewModel::DisconnectFromServer()
{
    disconnect.Reset();
    const bool started = OnlineRequest::SendPlain(disconnect, kDisconnectRequest);
    // The remembered account is cleared even if the request could not be started; the return value
    // reports only the start.
    if (owner != nullptr)
        owner->ClearRememberedAccount();
    return started;
}

// Advances the request by one step per call, so it has to be called repeatedly after
// DisconnectFromServer. Only a request that reaches kDone is initialised again here.
void AccountManagementViewModel::PollRequest()
{
    if (disconnect.state == NetworkRequest::kIdle)
        return;
    disconnect.Update();
    if (disconnect.state == NetworkRequest::kDone)
        disconnect.Init();
}

bool ExtrasPageViewModel::IsAvailable() const
{
    if (owner == nullptr)
        return false;
    // The text behind this id is not shown to the player but used as the path of a boolean to
    // evaluate.
    const char16_t* text = owner->GetText(availabilityText);
    if (text == nullptr)
        return false;
    char path[kMaxIndex + 1];
    uint32_t i = 0;
    // Narrows the path to ASCII: any other character becomes a question mark, and anything past
    // kMaxIndex characters is cut off. The buffer has one extra place for the terminator.
    for (; text[i] != 0 && i < kMaxIndex; ++i)
        path[i] = text[i] < 0x80 ? char(text[i]) : '?';
    path[i] = 0;
    bool value = false;
    // Available only if the evaluation succeeds and also yields true; a path that fails to
    // evaluate counts as not available.
    return owner->EvaluateBool(path, &value) && value;
}

// False means the list is not resolved, which differs from an empty list: that gives true and a
// count of 0. On false, count is left untouched.
bool ExtrasPageViewModel::ItemCount(int32_t* count) const
{
    if (!listResolved || owner == nullptr)
        return false;
    *count = int32_t(owner->ListItemCount(listKey));
    return true;
}

bool ExtrasPageViewModel::ItemValue(int32_t index, ExtrasItemValue* value) const
{
    int32_t count = 0;
    // The index is signed, so negative values are rejected before the cast to uint32_t could turn
    // them into huge ones.
    if (!ItemCount(&count) || index < 0 || index >= count)
        return false;
    *value = ParseExtrasItemValue(owner->ListItemValue(listKey, uint32_t(index)));
    return true;
}

bool ExtrasPageViewModel::ItemName(int32_t index, uint32_t* textId) const
{
    int32_t count = 0;
    if (!ItemCount(&count) || index < 0 || index >= count)
        return false;
    *textId = owner->ListItemDisplayString(listKey, uint32_t(index));
    return true;
}

// Credits, tutorials and trailers carry their sequence id as the item number, while a weapon's id
// is looked up from its unlock. Other types give 0 and still return true.
bool ExtrasPageViewModel::ItemSequence(int32_t index, uint32_t* sequenceId) const
{
    ExtrasItemValue v;
    if (!ItemValue(index, &v))
        return false;
    switch (v.type)
    {
    case ExtrasItemValue::kCredits:
    case ExtrasItemValue::kTutorial:
    case ExtrasItemValue::kTrailer:
        *sequenceId = uint32_t(v.number);
        break;
    case ExtrasItemValue::kWeapon:
        *sequenceId = owner->GetUnlockValue(uint32_t(v.number));
        break;
    default:
        *sequenceId = 0;
        break;
    }
    return true;
}

bool ExtrasPageViewModel::ItemLocked(int32_t index, bool* locked) const
{
    ExtrasItemValue v;
    if (!ItemValue(index, &v))
        return false;
    const uint32_t n = uint32_t(v.number);
    switch (v.type)
    {
    case ExtrasItemValue::kCredits:
        *locked = !owner->IsUnlocked(n);
        break;
    case ExtrasItemValue::kTutorial:
        *locked = !owner->HasSeenTrainingSequence(n);
        break;
    case ExtrasItemValue::kWeapon:
        // Cop is tested first, so a weapon that matches both careers is judged by its Cop unlock
        // alone. One that matches neither counts as locked.
        if (owner->MatchesCareer(n, Career::Cop))
            *locked = !owner->IsUnlockedFor(n, Career::Cop);
        else if (owner->MatchesCareer(n, Career::Racer))
            *locked = !owner->IsUnlockedFor(n, Career::Racer);
        else
            *locked = true;
        break;
    default:
        *locked = true;
        break;
    }
    return true;
}

bool ExtrasPageViewModel::ItemUnlockValue(int32_t index, int32_t* value) const
{
    ExtrasItemValue v;
    if (!ItemValue(index, &v))
        return false;
    *value = v.type == ExtrasItemValue::kWeapon ? int32_t(owner->GetUnlockBounty(uint32_t(v.number))) : 0;
    return true;
}

void ExtrasViewModel::Initialise(OptionsHost* host)
{
    owner = host;
    struct Row
    {
        uint32_t title, description, listKey, availability, sequence;
        const char* link;
    };
    // A listKey of 0 means the page has no list: Refresh never resolves it, so its item queries
    // return false. The rows must stay in step with kPages.
    static constexpr Row kRows[kPages] = {
        {257806, 257876, 743382, 811296, 815087, ""},
        {257808, 257877, 747332, 811297, 0, "extras_training"},
        {782065, 782066, 747331, 811298, 0, "extras_equipment"},
        {815100, 815101, 815096, 811298, 0, "extras_equipCops"},
        {257809, 257878, 0, 811300, 275380, ""},
    };
    for (uint32_t i = 0; i < kPages; ++i)
    {
        ExtrasPageViewModel& p = pages[i];
        p.title = kRows[i].title;
        p.description = kRows[i].description;
        p.listKey = kRows[i].listKey;
        p.availabilityText = kRows[i].availability;
        p.sequence = kRows[i].sequence;
        p.link = kRows[i].link;
        p.owner = host;
        p.listResolved = false;
    }
    itemCount = kPages;
    numPages = int32_t(kPages);
}

// Returns false while the UI data is not loaded, so the caller can try again later. The check is
// repeated for each page, so pages handled before a failure keep their new state.
bool ExtrasViewModel::Refresh()
{
    for (ExtrasPageViewModel& p : pages)
    {
        if (owner == nullptr || !owner->UiDataLoaded())
            return false;
        p.listResolved = p.listKey != 0 && owner->HasList(p.listKey);
    }
    return true;
}

bool ExtrasViewModel::IsTrailerEnabled() const
{
    // The order matters: the setting is read only once server settings are known to exist. Text
    // that does not start with a number converts to 0 and leaves the trailer off.
    if (owner == nullptr || owner->SkuRegion() == 4 || !owner->HasServerSettings())
        return false;
    const char* setting = owner->ServerSetting("shift_trailer");
    return setting != nullptr && std::atoi(setting) > 0;
}

bool ExtrasViewModel::Item(uint32_t page, uint32_t item, ExtrasItemValue* value)
{
    // Items are numbered from 1 here: with a count of 5, items 1 to 5 pass and become indices 0 to
    // 4.
    if (page >= kPages || item < 1)
        return false;
    int32_t count = 0;
    if (!pages[page].ItemCount(&count) || item > uint32_t(count))
        return false;
    return pages[page].ItemValue(int32_t(item - 1), value);
}

uint32_t ExtrasViewModel::StartSequence(uint32_t page, uint32_t item)
{
    ExtrasItemValue v;
    if (!Item(page, item, &v))
        return 0;
    // The weapon is set before its sequence is started. No null check is needed on owner: Item
    // succeeds only if the page has a host, and Initialise gives both the same one.
    if (v.type == ExtrasItemValue::kWeapon)
        owner->SetWeaponPresentation(uint32_t(v.number));
    uint32_t sequenceId = 0;
    pages[page].ItemSequence(int32_t(item - 1), &sequenceId);
    return owner->StartExtrasSequence(sequenceId);
}

bool ExtrasViewModel::IsSequenceRunning(uint32_t page, uint32_t handle)
{
    return page < kPages && owner != nullptr && owner->IsExtrasSequenceRunning(handle);
}

void ExtrasViewModel::StopSequence(uint32_t page, uint32_t item, uint32_t handle)
{
    if (page >= kPages || owner == nullptr)
        return;
    ExtrasItemValue v;
    // Undoes the weapon set by StartSequence. The handle is stopped below even when the item can
    // no longer be found.
    if (Item(page, item, &v) && v.type == ExtrasItemValue::kWeapon)
        owner->SetWeaponPresentation(0);
    owner->StopExtrasSequence(handle);
}
} // namespace DovViewModels
