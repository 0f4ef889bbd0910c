#pragma once
// Least version of the system module's text-entry keyboard until the keyboard lands with the
// peripherals: a shown keyboard takes its initial text and stays in editing until it is hidden.
#include <cstdint>

class ModuleCommandBuffer;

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

    // Over the system module's one-command result buffer.
    void Construct(ModuleCommandBuffer* resultBuffer)
    {
        m_resultBuffer = resultBuffer;
        entryState = kIdle;
        enteredText[0] = 0;
    }
    // Editing, with the initial text (cut to the room) as the entered text.
    void Show(const char16_t* initialText, uint32_t unitsGiven)
    {
        uint32_t n = 0;
        while (initialText != nullptr && n < unitsGiven && n + 1 < kTextUnits && initialText[n] != 0)
        {
            enteredText[n] = initialText[n];
            ++n;
        }
        enteredText[n] = 0;
        entryState = kEditing;
    }
    void Hide()
    {
        enteredText[0] = 0;
        entryState = kIdle;
    }
    // Typing comes with the peripherals' text events; nothing to do until then.
    void Update() {}

    uint32_t entryState = kIdle;
    char16_t enteredText[kTextUnits] = {};

private:
    ModuleCommandBuffer* m_resultBuffer = nullptr;
};
