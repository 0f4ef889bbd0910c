#pragma once
// One queued feedback message: its three texts of at most 95 characters, each a string over the
// record's own buffer, and what the queue keeps of it while it is shown. A record moves only
// through UIMessageCopy: a byte-wise copy would leave the strings pointing into the source.
#include <cstdint>
#include <cstring>

#include "core/text/fixed_wide_string.h"
#include "resource/loader/resource_handle.h"
#include "ui/pages/ui_shared_constants.h"

// The listener record is copied into the message: it must carry no pointer.
static_assert(sizeof(DovUI::UIMessageContext) == 70);

struct UIMessage
{
    static constexpr uint32_t kTextCapacity = 96;
    static constexpr int32_t kNoHandle = 0x7fffffff;
    enum SoundSlot : uint32_t
    {
        IntroSound = 0,
        DefinitionSound = 1,
        EndSound = 2,
        ListSound = 3,
        SoundSlots = 4,
    };
    struct WorldSwitch
    {
        uint32_t object = 0;
        uint32_t nameHash = 0;
        uint8_t off = 0;
    };

    UIMessage()
        : Text(textBuffer, kTextCapacity), SubText1(subText1Buffer, kTextCapacity),
          SubText2(subText2Buffer, kTextCapacity)
    {
    }
    UIMessage(const UIMessage&) = delete;
    UIMessage& operator=(const UIMessage&) = delete;

    char16_t textBuffer[kTextCapacity] = {};
    char16_t subText1Buffer[kTextCapacity] = {};
    char16_t subText2Buffer[kTextCapacity] = {};
    FixedWideString Text;
    FixedWideString SubText1;
    FixedWideString SubText2;

    DovResource::THandle definition;
    uint32_t group = 0;
    uint64_t remainingTime = 0; // microseconds
    int32_t handle = kNoHandle;
    uint8_t held = 0;
    int32_t soundHandles[SoundSlots] = {kNoHandle, kNoHandle, kNoHandle, kNoHandle};
    int32_t rumbleHandle = kNoHandle;
    uint64_t audioEvent = 0;
    WorldSwitch worldSwitch;
    uint32_t worldSwitchCount = 0;
    uint8_t videoStarted = 0;
    uint32_t definitionId = 0;
    int32_t savedScreen = 0;
    int32_t Colour = 0;
    DovUI::UIMessageContext context = DovUI::kDefaultUIMessageContext;
    uint32_t senderHash = 0;
    uint8_t IsTimed = 0;
    uint8_t finished = 0;
    uint8_t started = 0;
    uint8_t waitsForVideo = 0;
};

// Copies the texts through the strings' own copy, then every other field.
inline UIMessage* UIMessageCopy(UIMessage* destination, const UIMessage* source)
{
    if (destination == source)
        return destination;
    destination->Text.Assign(source->Text);
    destination->SubText1.Assign(source->SubText1);
    destination->SubText2.Assign(source->SubText2);
    destination->definition = source->definition;
    destination->group = source->group;
    destination->remainingTime = source->remainingTime;
    destination->handle = source->handle;
    destination->held = source->held;
    std::memcpy(destination->soundHandles, source->soundHandles, sizeof destination->soundHandles);
    destination->rumbleHandle = source->rumbleHandle;
    destination->audioEvent = source->audioEvent;
    destination->worldSwitch = source->worldSwitch;
    destination->worldSwitchCount = source->worldSwitchCount;
    destination->videoStarted = source->videoStarted;
    destination->definitionId = source->definitionId;
    destination->savedScreen = source->savedScreen;
    destination->Colour = source->Colour;
    destination->context = source->context;
    destination->senderHash = source->senderHash;
    destination->IsTimed = source->IsTimed;
    destination->finished = source->finished;
    destination->started = source->started;
    destination->waitsForVideo = source->waitsForVideo;
    return destination;
}
