#pragma once
// The game's text entry: a screen asks the system module to show it with an initial text, a
// title, a description, a maximum length and a mode; typed characters and editing keys come from
// the local player's input, the text with its blinking cursor is bound for the UI, and the
// keyboard's enter or cancel action ends it.
#include <cstdint>

#include "core/text/fixed_wide_string.h"

class ModuleCommandBuffer;
struct TextInputEvent;
namespace DovBinding
{
class BindingManager;
}

enum VirtualKeyboardMode : uint8_t
{
    kKeyboardPassword = 4,
    kKeyboardNameCharacters = 8,
    kKeyboardDigits = 16,
};

// What the keyboard reads of the frame: the game clock's step times its scale, whether game logic
// holds input back, the enter and cancel actions' states and the text events.
struct VirtualKeyboardFrame
{
    float delta = 0.0f;
    bool inputHeld = false;
    uint32_t enterState = 0;
    uint32_t cancelState = 0;
    uint32_t eventCount = 0;
    // The index-th text event of the frame, null past the last.
    const TextInputEvent* (*event)(const void* context, uint32_t index) = nullptr;
    const void* eventContext = nullptr;
};

// The bound part: "KeyboardEntry".
class VirtualKeyboardManager
{
public:
    static constexpr char16_t kCursorGlyph = 0xE045;
    static constexpr char16_t kCursorGlyphBlink = 0xE046;
    static constexpr float kBlinkSeconds = 0.3f;
    static constexpr uint32_t kDisplayUnits = 512;
    static constexpr uint32_t kTitleUnits = 64;
    static constexpr uint32_t kDescriptionUnits = 256;
    static constexpr uint32_t kPressed = 2;
    enum Result : uint32_t
    {
        kEditing = 1,
        kCancelled = 2,
        kEntered = 3,
    };

    void Construct(FixedWideString* entered, ModuleCommandBuffer* results);
    void Open(const char16_t* initialText, const char16_t* titleText, const char16_t* descriptionText,
              int32_t maximumLength, uint8_t keyboardMode);
    void Update(const VirtualKeyboardFrame& frame);
    void RefreshDisplay();
    bool FilterCharacter(char16_t c) const;

    static bool RegisterWithBindingManager(DovBinding::BindingManager& manager, VirtualKeyboardManager* object);

    uint8_t visible = 0;
    uint32_t result = 0;
    FixedWideString* enteredText = nullptr;
    ModuleCommandBuffer* resultBuffer = nullptr;
    char16_t cursorGlyph = kCursorGlyph;
    float blinkTimer = 0.0f;
    int32_t caret = 0;
    int32_t maximumLength = 0;
    FixedWideStringN<kDisplayUnits> display;
    FixedWideStringN<kTitleUnits> title;
    FixedWideStringN<kDescriptionUnits> description;
    const char16_t* displayText = nullptr;
    const char16_t* titlePointer = nullptr;
    const char16_t* descriptionPointer = nullptr;
    uint8_t mode = 0;

private:
    void UpdateCursorBlink(float delta);
    void RestartBlink();
    void HandleEvent(const TextInputEvent& e);
};

class VirtualKeyboard
{
public:
    static constexpr uint32_t kTextUnits = 512;
    enum EntryState : uint32_t
    {
        kIdle = 0,
        kEditing = 1,
        kCancelled = 2,
        kEntered = 3,
    };

    VirtualKeyboard() = default;
    VirtualKeyboard(const VirtualKeyboard&) = delete;
    VirtualKeyboard& operator=(const VirtualKeyboard&) = delete;

    // Over the system module's one-command result buffer.
    void Construct(ModuleCommandBuffer* resultBuffer);
    // Editing, with the texts (each cut to its room), the maximum length and the mode.
    void Show(const char16_t* initialText, const char16_t* title, const char16_t* description, int32_t maximumLength,
              uint8_t mode);
    // The entered text emptied and idle; the manager's visible flag keeps its value.
    void Hide();
    // While editing: the manager's step, and its result once it has closed.
    void Update(const VirtualKeyboardFrame& frame);

    VirtualKeyboardManager manager;
    uint32_t entryState = kIdle;
    char16_t enteredText[kTextUnits] = {};

private:
    FixedWideString m_entered{enteredText, kTextUnits};
};
