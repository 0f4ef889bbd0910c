#pragma once
// The account pages and the extras menu of the options area.
#include <cstdint>

#include "network/network_request.h"
#include "ui/viewmodels/extras_item_value.h"
#include "ui/viewmodels/options_host.h"

namespace DovViewModels
{
// One entry of a short menu: title, description, icon name and the screen it links to.
struct SettingsPageViewModel
{
    uint32_t title = 0;
    uint32_t description = 0;
    const char* name = nullptr;
    const char* link = nullptr;
    OptionsHost* owner = nullptr;
};

class AccountManagementViewModel
{
public:
    static constexpr uint32_t kPages = 3;

    void Initialise(OptionsHost* host);
    // "TOS", "PRV_PROFILE" and "Ot_ACCOUNT"; other names change nothing.
    void ShowPage(const char* name);
    void HidePage(const char* name);
    // Starts the disconnect request and forgets the remembered account; true when the request
    // went out.
    bool DisconnectFromServer();
    // Every frame: the request is followed until it is done or failed, then cleared.
    void PollRequest();

    bool accountVisible = false;
    bool profileVisible = false;
    bool termsVisible = false;
    NetworkRequest disconnect;
    OptionsHost* owner = nullptr;
    SettingsPageViewModel items[kPages];
    uint32_t itemCount = 0;
    int32_t numPages = 0;
};


class ExtrasPageViewModel
{
public:
    static constexpr uint32_t kMaxIndex = 256;

    // The availability text names a binding path whose boolean is the answer.
    bool IsAvailable() const;
    // False (no value) while the list is unresolved or the index is outside it.
    bool ItemCount(int32_t* count) const;
    bool ItemName(int32_t index, uint32_t* textId) const;
    bool ItemSequence(int32_t index, uint32_t* sequenceId) const;
    bool ItemLocked(int32_t index, bool* locked) const;
    bool ItemUnlockValue(int32_t index, int32_t* value) const;
    bool ItemValue(int32_t index, ExtrasItemValue* value) const;

    uint32_t title = 0;
    uint32_t description = 0;
    uint32_t listKey = 0;
    uint32_t availabilityText = 0;
    uint32_t sequence = 0;
    const char* link = "";
    OptionsHost* owner = nullptr;
    bool listResolved = false;
};

class ExtrasViewModel
{
public:
    static constexpr uint32_t kPages = 5;

    void Initialise(OptionsHost* host);
    // Resolves every page's list once the UI configuration data is loaded; false until then.
    bool Refresh();
    bool IsTrailerEnabled() const;

    // The UI actions: page p from 0, item n from 1. Start answers the sequence handle (0 when
    // nothing started).
    uint32_t StartSequence(uint32_t page, uint32_t item);
    bool IsSequenceRunning(uint32_t page, uint32_t handle);
    void StopSequence(uint32_t page, uint32_t item, uint32_t handle);

    ExtrasPageViewModel pages[kPages];
    uint32_t itemCount = 0;
    int32_t numPages = 0;
    OptionsHost* owner = nullptr;

private:
    // The page and item (0-based) when p and n name one.
    bool Item(uint32_t page, uint32_t item, ExtrasItemValue* value);
};
} // namespace DovViewModels
