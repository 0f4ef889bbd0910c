#pragma once
#include <cstdint>

#include "core/time/game_clock.h"
#include "ui/viewmodels/popup.h"

// The graphics page's three display-change popups: asking before a resolution change, the
// countdown that takes an unconfirmed change back, and the short wait behind a shadow change.

struct ResolutionRecord
{
    uint32_t width;
    uint32_t height;
};

struct ResolutionChangeRecord
{
    int32_t seconds;
    uint32_t previousWidth;
    uint32_t previousHeight;
    uint32_t newWidth;
    uint32_t newHeight;
};
static_assert(sizeof(ResolutionChangeRecord) == 20);

struct ShadowLevelRecord
{
    uint32_t level;
};

class ChangeResolutionInformation final : public Popup
{
public:
    explicit ChangeResolutionInformation(PopupPage* page = nullptr) : owner(page) {}

    void Set(const void* record) override;
    const char* GetName() override;
    uint32_t GetTitle() override { return 800052; }
    uint32_t GetMessage() override { return 800055; }
    uint32_t GetNumButtons() override { return 2; }
    uint32_t GetButtonText(uint32_t index) override;
    // 0 asks for the new size and shows the countdown; 1 closes.
    void OnButton(uint32_t index) override;
    void Update() override {}

    uint32_t newWidth = 0;
    uint32_t newHeight = 0;
    PopupPage* owner;
};

class ChangingResolution final : public Popup
{
public:
    explicit ChangingResolution(PopupPage* page = nullptr) : owner(page) { countdown.Set(0, 0); }

    void Set(const void* record) override;
    const char* GetName() override;
    uint32_t GetTitle() override { return 800053; }
    uint32_t GetMessage() override { return 800056; }
    uint32_t GetNumButtons() override { return 2; }
    uint32_t GetButtonText(uint32_t index) override;
    // 0 keeps the new size; 1 asks for the old one again. Either closes the popup.
    void OnButton(uint32_t index) override;
    // Counts down on the game clock and takes the change back when the time is up.
    void Update() override;
    // The time left in whole seconds, rounded up.
    int32_t SecondsLeft() const;

    MicrosecondTimer countdown;
    ResolutionChangeRecord change = {};
    PopupPage* owner;
};

class ChangingShadowLevel final : public Popup
{
public:
    explicit ChangingShadowLevel(PopupPage* page = nullptr) : owner(page)
    {
        applyCountdown.Set(0, 0);
        closeCountdown.Set(0, 0);
    }

    void Set(const void* record) override;
    const char* GetName() override;
    uint32_t GetTitle() override { return 800054; }
    uint32_t GetMessage() override { return 800057; }
    uint32_t GetNumButtons() override { return 0; }
    uint32_t GetButtonText(uint32_t) override { return 0; }
    void OnButton(uint32_t) override {}
    // One second on the game clock, then the level is asked for and saved; one more, and it closes.
    void Update() override;

    MicrosecondTimer applyCountdown;
    MicrosecondTimer closeCountdown;
    uint32_t shadowLevel = 0;
    PopupPage* owner;
};
