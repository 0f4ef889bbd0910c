/*
 * Runs the text entry from opening to result. VirtualKeyboard owns the text and the entry state,
 * while its manager edits that text through a pointer and keeps a second string for display, with
 * the cursor glyph inserted. Construct has to come first, because it joins the two. Show then
 * opens the entry, Update steps it once a frame, and the manager's result becomes the entry state
 * when it closes.
 */
#include "player/system/virtual_keyboard.h"

#include <cstring>

#include "app/input/keyboard_device.h"
#include "app/modules/module_command_buffer.h"
#include "resource/binding/binding_manager.h"

namespace
{
bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

bool IsLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

VirtualKeyboardManager* ManagerOf(void* object)
{
    return static_cast<VirtualKeyboardManager*>(object);
}

bool GetIsNormal(void* object, void* out, uint32_t)
{
    const VirtualKeyboardManager* m = ManagerOf(object);
    if (m == nullptr)
        return false;
    // Normal and password are exact opposites, as both test the password bit alone: mode 12 (4 +
    // 8) is a password, mode 16 is normal.
    const uint8_t v = (m->mode & kKeyboardPassword) == 0 ? 1 : 0;
    std::memcpy(out, &v, 1);
    return true;
}

bool GetIsPassword(void* object, void* out, uint32_t)
{
    const VirtualKeyboardManager* m = ManagerOf(object);
    if (m == nullptr)
        return false;
    const uint8_t v = (m->mode & kKeyboardPassword) != 0 ? 1 : 0;
    std::memcpy(out, &v, 1);
    return true;
}
} // namespace

void VirtualKeyboardManager::Construct(FixedWideString* entered, ModuleCommandBuffer* results)
{
    visible = 0;
    result = 0;
    enteredText = entered;
    resultBuffer = results;
    cursorGlyph = kCursorGlyph;
    blinkTimer = 0.0f;
    caret = 0;
    maximumLength = 0;
    display.Clear(0);
    title.Clear(0);
    description.Clear(0);
    // Set here alone. The bindings read the texts through these pointers, and Open changes only
    // the strings' contents, so the pointers must keep naming the strings' own storage.
    displayText = display.GetText();
    titlePointer = title.GetText();
    descriptionPointer = description.GetText();
    mode = 0;
}

void VirtualKeyboardManager::Open(const char16_t* initialText, const char16_t* titleText,
                                  const char16_t* descriptionText, int32_t maximum, uint8_t keyboardMode)
{
    visible = 1;
    result = kEditing;
    maximumLength = maximum;
    title.Assign(titleText != nullptr ? titleText : u"");
    description.Assign(descriptionText != nullptr ? descriptionText : u"");
    if (enteredText != nullptr)
        enteredText->Assign(initialText != nullptr ? initialText : u"");
    mode = keyboardMode;
    cursorGlyph = kCursorGlyph;
    blinkTimer = 0.0f;
    // Read back after the assignment, so the caret stands at the end of what the string really
    // took.
    caret = enteredText != nullptr ? int32_t(enteredText->GetLength()) : 0;
    RefreshDisplay();
}

void VirtualKeyboardManager::RefreshDisplay()
{
    if (enteredText != nullptr)
        display.Assign(*enteredText);
    else
        display.Clear(0);
    // The glyph goes into the display copy only, never into the entered text. With "ab" and the
    // caret at 1 the display reads a, glyph, b.
    display.InsertChar(cursorGlyph, uint32_t(caret));
}

// Control characters and braces are refused in every mode. The name rule is tested before the
// digit rule, so mode 24 (8 + 16) still takes letters; the password bit restricts nothing.
bool VirtualKeyboardManager::FilterCharacter(char16_t c) const
{
    if (c < 32 || c == u'{' || c == u'}')
        return false;
    if ((mode & kKeyboardNameCharacters) != 0)
        return IsDigit(c) || IsLetter(c) || c == u' ' || c == u'-' || c == u'_';
    if ((mode & kKeyboardDigits) != 0)
        return IsDigit(c);
    return true;
}

void VirtualKeyboardManager::UpdateCursorBlink(float delta)
{
    blinkTimer += delta;
    if (blinkTimer < kBlinkSeconds)
        return;
    // The time beyond the limit is dropped, so one long step of 1.0 flips the glyph once, not
    // three times.
    blinkTimer = 0.0f;
    cursorGlyph = cursorGlyph == kCursorGlyph ? kCursorGlyphBlink : kCursorGlyph;
    // Relies on the display holding the glyph exactly at the caret, which is why a caret move or
    // an edit has to be followed by RefreshDisplay before the next blink.
    display.EraseChar(uint32_t(caret));
    display.InsertChar(cursorGlyph, uint32_t(caret));
}

// Changes only the state; the steady glyph reaches the display through the RefreshDisplay at the
// end of HandleEvent.
void VirtualKeyboardManager::RestartBlink()
{
    blinkTimer = 0.0f;
    cursorGlyph = kCursorGlyph;
}

void VirtualKeyboardManager::HandleEvent(const TextInputEvent& e)
{
    if (enteredText == nullptr)
        return;
    // The length before the event: the limits for typing, Delete, Right and End are all measured
    // against it.
    const int32_t length = int32_t(enteredText->GetLength());
    switch (e.kind)
    {
    case TextInputCharacter:
        if (length < maximumLength && FilterCharacter(char16_t(e.character)))
        {
            enteredText->InsertChar(char16_t(e.character), uint32_t(caret));
            // The string may have no room left although the maximum allows more; the caret moves
            // only if the character really went in.
            if (int32_t(enteredText->GetLength()) > length)
                ++caret;
        }
        RestartBlink();
        break;
    case TextInputBackspace:
        if (caret > 0)
        {
            // The caret steps back first and then marks the character to erase: "Xrace" at 3
            // becomes "Xrce" at 2.
            --caret;
            enteredText->EraseChar(uint32_t(caret));
        }
        RestartBlink();
        break;
    case TextInputDelete:
        // Keeps the blink where it is.
        if (caret < length)
            enteredText->EraseChar(uint32_t(caret));
        break;
    case TextInputLeft:
        if (caret > 0)
            --caret;
        RestartBlink();
        break;
    case TextInputRight:
        if (caret < length)
            ++caret;
        RestartBlink();
        break;
    case TextInputHome:
        caret = 0;
        RestartBlink();
        break;
    case TextInputEnd:
        caret = length;
        RestartBlink();
        break;
    default:
        return;
    }
    RefreshDisplay();
}

void VirtualKeyboardManager::Update(const VirtualKeyboardFrame& frame)
{
    if (visible == 0)
        return;
    // Runs before the check for held input, so the cursor goes on blinking while game logic holds
    // input back.
    UpdateCursorBlink(frame.delta);
    if (frame.inputHeld)
        return;
    const bool enter = frame.enterState == kPressed;
    const bool cancel = frame.cancelState == kPressed;
    if (enter || cancel)
    {
        visible = 0;
        if (resultBuffer != nullptr)
        {
            const uint8_t cancelled = cancel ? 1 : 0;
            resultBuffer->PostCopy(&cancelled, 1);
        }
        result = enter ? kEntered : kCancelled;
        // A password shows nowhere once the keyboard is gone; the entered text stays for its reader.
        if ((mode & kKeyboardPassword) != 0)
            display.Clear(0);
        // Leaves before the event loop, so characters typed in the closing frame are not taken.
        return;
    }
    for (uint32_t i = 0; i < frame.eventCount && frame.event != nullptr; ++i)
        if (const TextInputEvent* e = frame.event(frame.eventContext, i))
            HandleEvent(*e);
}

bool VirtualKeyboardManager::RegisterWithBindingManager(DovBinding::BindingManager& manager,
                                                        VirtualKeyboardManager* object)
{
    using DovBinding::EBindingValueType;
    if (object == nullptr)
        return false;
    // The fields' places, measured on the object itself.
    auto At = [](const VirtualKeyboardManager* base, const void* member)
    { return uint32_t(static_cast<const char*>(member) - reinterpret_cast<const char*>(base)); };
    constexpr const char* kType = "VirtualKeyboardManager";
    // Every registration below runs even if one before it failed; ok only gathers the outcome.
    bool ok = manager.RegisterType(kType, sizeof(VirtualKeyboardManager), "Keyboard State");
    ok &= manager.RegisterField(kType, "IsKeyboardVisible", nullptr, At(object, &object->visible), 1,
                                EBindingValueType::Bool, 0, "Is the keyboard visible");
    // The bound value is the caret's index, not the glyph.
    ok &= manager.RegisterField(kType, "CursorChar", nullptr, At(object, &object->caret), 1,
                                EBindingValueType::Int32, 0, "Position of caret in string");
    // The location is that of the pointer member, not of the characters, hence the pointer value
    // type.
    ok &= manager.RegisterField(kType, "Text", nullptr, At(object, &object->displayText), 1,
                                EBindingValueType::WideTextPointer, 0, "Entered Text");
    ok &= manager.RegisterField(kType, "Title", nullptr, At(object, &object->titlePointer), 1,
                                EBindingValueType::WideTextPointer, 0, "Title Text");
    ok &= manager.RegisterField(kType, "Description", nullptr, At(object, &object->descriptionPointer),
                                1, EBindingValueType::WideTextPointer, 0, "Description Text");
    ok &= manager.RegisterMethod(kType, "IsNormal", nullptr, GetIsNormal, 1, EBindingValueType::Bool, 1,
                                 "Should the text be displayed normally");
    ok &= manager.RegisterMethod(kType, "IsPassword", nullptr, GetIsPassword, 1, EBindingValueType::Bool, 1,
                                 "Should the text be displayed as a password");
    ok &= manager.RegisterObject("KeyboardEntry", kType, object, "Keyboard State Data");
    return ok;
}

void VirtualKeyboard::Construct(ModuleCommandBuffer* resultBuffer)
{
    entryState = kIdle;
    enteredText[0] = 0;
    // m_entered wraps the enteredText array, so the manager's edits appear there for whoever reads
    // the result.
    manager.Construct(&m_entered, resultBuffer);
}

void VirtualKeyboard::Show(const char16_t* initialText, const char16_t* title, const char16_t* description,
                           int32_t maximumLength, uint8_t mode)
{
    entryState = kEditing;
    manager.Open(initialText, title, description, maximumLength, mode);
}

void VirtualKeyboard::Hide()
{
    m_entered.Clear(0);
    // Being idle is what stops Update from stepping the manager, whose visible flag may still be
    // 1.
    entryState = kIdle;
    // Nothing typed stays on show once the keyboard is put away.
    manager.display.Clear(0);
}

void VirtualKeyboard::Update(const VirtualKeyboardFrame& frame)
{
    if (entryState != kEditing)
        return;
    manager.Update(frame);
    // The two enums share their numbers (2 cancelled, 3 entered), so the result is copied as it
    // is. The state then differs from kEditing and further updates do nothing until the next Show.
    if (manager.visible == 0)
        entryState = manager.result;
}
