#include "ui/pages/page_text_entry.h"

#include <cstring>

#include "app/modules/module_directory.h"
#include "app/modules/module_handle.h"
#include "core/text/utf8.h"
#include "network/network_request_pool.h"
#include "player/system_module.h"

namespace
{
const SystemModule* System()
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::System);
    return handle != nullptr ? handle->Module<SystemModule>() : nullptr;
}

void PostToSystem(const void* command, uint32_t size)
{
    if (ModuleCommandBuffer* inbox = GetModuleDirectory().GetInbox(InboxSlot::System))
        inbox->PostCopy(command, size, true);
}

void PostPlain(uint32_t id)
{
    SystemPlainCommand c{};
    c.header.id = id;
    PostToSystem(&c, sizeof c);
}
} // namespace

void TextEntry::Start(std::string* memberLog)
{
    log = memberLog;
    state = kIdle;
    result = kNeverUsed;
    enteredText[0] = filteredText[0] = 0;
    request.Reset();
    started = 1;
}

void TextEntry::Release()
{
    if (state == kFiltering)
        request.Cancel();
    request.Reset();
    state = kIdle;
    if (log != nullptr && started != 0)
        *log += "text entry;";
    started = 0;
}

void TextEntry::Reset()
{
    request.Reset();
    state = kIdle;
    result = kNeverUsed;
    enteredText[0] = filteredText[0] = 0;
    started = 0;
}

uint32_t TextEntry::CharacterLimit(uint32_t language, uint32_t maximum, const char* initialText)
{
    uint32_t limit = maximum;
    if (language >= 7 && language <= 12)
    {
        const uint32_t length = initialText != nullptr ? Utf8Length(initialText) : 0;
        limit = maximum / 3 > length ? maximum / 3 : length;
    }
    return limit < kLeastLimit ? kLeastLimit : limit;
}

void TextEntry::Open(const char* titleText, const char* descriptionText, const char* initial, uint32_t maximum,
                     uint8_t ownerFlags)
{
    owner = ownerFlags;
    const SystemModule* system = System();
    limit = CharacterLimit(system != nullptr ? system->GetLanguageSetting() : 0, maximum, initial);
    Utf8ToUtf16(titleText != nullptr ? titleText : "", title, kTitleUnits);
    Utf8ToUtf16(descriptionText != nullptr ? descriptionText : "", description, kTitleUnits);
    Utf8ToUtf16(initial != nullptr ? initial : "", initialText, kInitialUnits);
    SystemVirtualKeyboardCommand c{};
    c.header.id = kSystemShowVirtualKeyboard;
    std::memcpy(c.first, initialText, sizeof initialText);
    std::memcpy(c.second, title, sizeof title);
    std::memcpy(c.third, description, sizeof description);
    c.word = limit;
    c.flag = ownerFlags;
    PostToSystem(&c, sizeof c);
    state = kKeyboardOpen;
}

void TextEntry::PostClose()
{
    PostPlain(kSystemHideVirtualKeyboard);
}

void TextEntry::PostCancel()
{
    PostPlain(kSystemNoEffect);
}

void TextEntry::Update()
{
    if (state == kKeyboardOpen)
    {
        const SystemModule* system = System();
        const uint32_t keyboard = system != nullptr ? system->GetKeyboardState() : VirtualKeyboard::kIdle;
        if (keyboard == VirtualKeyboard::kCancelled)
        {
            PostClose();
            result = kRefused;
            state = kIdle;
        }
        else if (keyboard == VirtualKeyboard::kEntered)
        {
            Utf16ToUtf8(system->GetKeyboardText(), enteredText, kTextBytes);
            PostClose();
            filteredText[0] = 0;
            ProfanityFilterRequest message{};
            message.head.kind = kProfanityFilterRequest;
            request.Reset();
            request.NextId();
            message.head.requestId = request.requestId;
            message.text = enteredText;
            message.length = -1;
            message.answerBytes = kTextBytes;
            message.answer = filteredText;
            request.Start(&message, sizeof message, nullptr, nullptr);
            state = kFiltering;
        }
        else
            result = kNoResultYet;
        return;
    }
    if (state == kFiltering)
    {
        request.Update();
        if (request.state != NetworkRequest::kDone)
            return;
        // The answer comes from outside: it is kept terminated whatever was written.
        filteredText[kTextBytes - 1] = 0;
        result = request.error == 0 ? kAccepted : kRefused;
        if (result == kRefused)
            filteredText[0] = 0;
        state = kIdle;
    }
}

bool TextEntry::CloseKeyboard()
{
    const SystemModule* system = System();
    const uint32_t keyboard = system != nullptr ? system->GetKeyboardState() : VirtualKeyboard::kIdle;
    if (keyboard == VirtualKeyboard::kIdle)
        return true;
    if (keyboard == VirtualKeyboard::kCancelled || keyboard == VirtualKeyboard::kEntered)
        PostClose();
    else
    {
        PostCancel();
        state = kIdle;
    }
    return true;
}
