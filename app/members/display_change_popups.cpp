/*
 * Runs the three display-change popups. Set copies the caller's record into the popup, and a
 * button or a countdown later writes pending values and flags into the settings reached through
 * the owner page; no popup switches the display itself. The resolution question passes the old and
 * new sizes to the countdown popup, which can then ask for the old size again.
 */
#include "app/members/display_change_popups.h"

#include <cstring>

#include "app/platform/config_file.h"

namespace
{
void Close(PopupPage* page)
{
    if (page != nullptr)
        page->ClosePopup();
}

// An index past the second button gives 0.
uint32_t ButtonText(uint32_t index, uint32_t first, uint32_t second)
{
    return index == 0 ? first : index == 1 ? second : 0;
}

// The size the application switches to at its next display-change step, with a device reset.
void RequestSize(ConfigFile* settings, uint32_t width, uint32_t height)
{
    if (settings == nullptr)
        return;
    settings->pendingWidth = int32_t(width);
    settings->pendingHeight = int32_t(height);
    settings->displayChangePending = true;
    settings->deviceResetNeeded = true;
}

void Tick(MicrosecondTimer& timer, const PopupPage* page)
{
    // Without a page or a clock the timer stands still, so its countdown never runs out.
    if (page != nullptr && page->clock != nullptr)
        timer.Tick(*page->clock);
}
} // namespace

void ChangeResolutionInformation::Set(const void* record)
{
    if (record == nullptr)
        return;
    ResolutionRecord size;
    // Copying the bytes asks nothing of the record's alignment, but it must hold at least a whole
    // ResolutionRecord.
    std::memcpy(&size, record, sizeof(size));
    newWidth = size.width;
    newHeight = size.height;
}

const char* ChangeResolutionInformation::GetName()
{
    return "ChangeResolutionInformation";
}

uint32_t ChangeResolutionInformation::GetButtonText(uint32_t index)
{
    return ButtonText(index, 800077, 800076);
}

void ChangeResolutionInformation::OnButton(uint32_t index)
{
    if (index == 1)
    {
        Close(owner);
        return;
    }
    if (index != 0 || owner == nullptr)
        return;
    ConfigFile* settings = owner->settings;
    // The size in use goes along so that the countdown popup can restore it. Without settings it
    // is passed as 0 by 0, and RequestSize does nothing.
    const uint32_t oldWidth = settings != nullptr ? uint32_t(settings->width) : 0;
    const uint32_t oldHeight = settings != nullptr ? uint32_t(settings->height) : 0;
    RequestSize(settings, newWidth, newHeight);
    // The player gets 15 seconds to confirm. This record is a local, so its receiver must copy it,
    // as ChangingResolution::Set does.
    const ResolutionChangeRecord change{15, oldWidth, oldHeight, newWidth, newHeight};
    owner->ShowPopup("ChangingResolution", &change);
}

void ChangingResolution::Set(const void* record)
{
    if (record == nullptr)
        return;
    std::memcpy(&change, record, sizeof(change));
    // Whole seconds, sign kept: -1 s is the 64-bit pattern of -1,000,000 us.
    const int64_t microseconds = int64_t(change.seconds) * 1000000;
    // The timer takes the low and high halves separately. The product is formed in 64 bits because
    // 3000 s is already 3,000,000,000 us, too much for a signed 32-bit value.
    countdown.Set(uint32_t(uint64_t(microseconds)), uint32_t(uint64_t(microseconds) >> 32));
}

const char* ChangingResolution::GetName()
{
    return "ChangingResolution";
}

uint32_t ChangingResolution::GetButtonText(uint32_t index)
{
    return ButtonText(index, 800059, 800058);
}

void ChangingResolution::OnButton(uint32_t index)
{
    // The popup's own fields are still read after this call, so the object must outlive the
    // closing.
    Close(owner);
    if (index == 1 && owner != nullptr)
        RequestSize(owner->settings, change.previousWidth, change.previousHeight);
}

void ChangingResolution::Update()
{
    if (countdown.count > 0)
        Tick(countdown, owner);
    // Tested after the tick, so running out acts in the same Update, exactly as pressing button 1
    // would. A count that starts at zero or below acts on the first Update.
    if (countdown.count <= 0)
        OnButton(1);
}

int32_t ChangingResolution::SecondsLeft() const
{
    const int64_t us = countdown.count;
    // Zero and negative times are cut towards zero, so -1,500,000 us gives -1. Positive times
    // round up: 1 us shows as 1 and 1,000,001 us as 2.
    if (us <= 0)
        return int32_t(us / 1000000);
    return int32_t((us + 999999) / 1000000);
}

void ChangingShadowLevel::Set(const void* record)
{
    if (record == nullptr)
        return;
    ShadowLevelRecord level;
    std::memcpy(&level, record, sizeof(level));
    shadowLevel = level.level;
    // Apply after one second, close one second after that.
    applyCountdown.Set(1000000, 0);
    closeCountdown.Set(1000000, 0);
}

const char* ChangingShadowLevel::GetName()
{
    return "ChangingShadowLevel";
}

void ChangingShadowLevel::Update()
{
    if (applyCountdown.count > 0)
    {
        Tick(applyCountdown, owner);
        // If the page has no settings, the request is skipped but the closing countdown still
        // starts on the next Update.
        if (applyCountdown.count > 0 || owner == nullptr || owner->settings == nullptr)
            return;
        ConfigFile* settings = owner->settings;
        settings->pendingShadowMapLevel = int32_t(shadowLevel);
        settings->displayChangePending = true;
        settings->resourcesNeedReloading = true;
        settings->deviceResetNeeded = true;
        settings->Save();
        // Returning here keeps the closing countdown from starting until the next Update.
        return;
    }
    // Reached once the first countdown is spent. A popup that was never given a record has both
    // counts at 0 and closes on its first Update.
    Tick(closeCountdown, owner);
    if (closeCountdown.count <= 0)
        Close(owner);
}
