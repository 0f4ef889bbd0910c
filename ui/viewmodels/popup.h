#pragma once
#include <cstdint>

// The option pages' popups, found by name and shown one at a time. Slots 2 to 7 are read
// through the "PopupBindingWrapper" binding type and driven by the page.
class Popup
{
public:
    virtual void Set(const void* record) = 0;
    virtual const char* GetName() = 0;
    virtual uint32_t GetTitle() = 0;
    virtual uint32_t GetMessage() = 0;
    virtual uint32_t GetNumButtons() = 0;
    virtual uint32_t GetButtonText(uint32_t index) = 0;
    virtual void OnButton(uint32_t index) = 0;
    virtual void Update() = 0;

protected:
    ~Popup() = default;
};

class ConfigFile;
struct GameClock;

// The page that owns popups: the index of the popup showing (-1 none), the settings file the
// display popups change and the game clock their countdowns follow (either may be null: then
// nothing is changed, or time stands still).
struct PopupPage
{
    int32_t currentPopup = -1;
    ConfigFile* settings = nullptr;
    const GameClock* clock = nullptr;

    void ClosePopup() { currentPopup = -1; }
    // Shows the popup of that name with its parameter record; the page knows its popups.
    virtual void ShowPopup(const char*, const void*) {}
    virtual ~PopupPage() = default;
};
