#pragma once
// Text entry for a page: opens the system's virtual keyboard, passes what the player typed
// through the online profanity filter and keeps the result for the page's scripts. Idle (2) ->
// keyboard open (0) -> filtering (1) -> idle (2). Main thread only.
#include <cstdint>
#include <string>

#include "network/network_request.h"

class TextEntry
{
public:
    static constexpr uint32_t kTextBytes = 2048;
    static constexpr uint32_t kTitleUnits = 128;
    static constexpr uint32_t kInitialUnits = 512;
    // The fewest characters the keyboard is ever opened with.
    static constexpr uint32_t kLeastLimit = 19;
    enum State : uint32_t
    {
        kKeyboardOpen = 0,
        kFiltering = 1,
        kIdle = 2,
    };
    enum Result : uint32_t
    {
        kNoResultYet = 0,
        kAccepted = 1,
        kRefused = 2,
        kNeverUsed = 3,
    };

    void Start(std::string* memberLog = nullptr);
    void Release();
    void Reset();
    // The keyboard's character limit for a maximum and an initial text in a language setting.
    static uint32_t CharacterLimit(uint32_t language, uint32_t maximum, const char* initialText);
    void Open(const char* title, const char* description, const char* initialText, uint32_t maximum,
              uint8_t owner = 0);
    void Update();
    // Page unload: closes a finished keyboard, cancels an open one. Always true.
    bool CloseKeyboard();

    uint8_t started = 0;
    uint32_t state = kIdle;
    uint32_t result = kNeverUsed;
    NetworkRequest request;
    char enteredText[kTextBytes] = {};
    char filteredText[kTextBytes] = {};
    char16_t title[kTitleUnits] = {};
    char16_t description[kTitleUnits] = {};
    char16_t initialText[kInitialUnits] = {};
    uint32_t limit = 0;
    uint8_t owner = 0;
    std::string* log = nullptr;

private:
    void PostClose();
    void PostCancel();
};
