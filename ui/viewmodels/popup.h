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

// The least of the page that owns popups: the index of the popup showing (-1 none).
struct PopupPage
{
    int32_t currentPopup = -1;
    void ClosePopup() { currentPopup = -1; }
};
