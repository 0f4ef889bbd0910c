#include "app/members/display_change_popups.h"

#include <cstring>

namespace
{
void Close(PopupPage* page)
{
    if (page != nullptr)
        page->ClosePopup();
}

uint32_t ButtonText(uint32_t index, uint32_t first, uint32_t second)
{
    return index == 0 ? first : index == 1 ? second : 0;
}
} // namespace

void ChangeResolutionInformation::Set(const void* record)
{
    if (record == nullptr)
        return;
    ResolutionRecord size;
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

void ChangeResolutionInformation::OnButton(uint32_t)
{
    Close(owner);
}

void ChangingResolution::Set(const void* record)
{
    if (record == nullptr)
        return;
    std::memcpy(&change, record, sizeof(change));
    // Whole seconds, sign kept: -1 s is the 64-bit pattern of -1,000,000 us.
    const int64_t microseconds = int64_t(change.seconds) * 1000000;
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

void ChangingResolution::OnButton(uint32_t)
{
    Close(owner);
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
