#pragma once
#include <cstddef>
#include <cstdint>

namespace DovBinding
{
class BindingManager;
}

// The vehicle editor's place: the page now selected (0..10, 11 the finishing step, 12 before the
// first step), the direction of the last step as the text the UI binds to, and whether the
// editor's script is to run. The UI reads the record through the binding manager, so its bytes
// are exact.
struct HandlingWizardState
{
    static constexpr int32_t kFirstPage = 0;
    static constexpr int32_t kLastPage = 10;
    static constexpr int32_t kFinished = 11;
    static constexpr int32_t kBeforeFirstStep = 12;
    static constexpr uint32_t kDirectionBytes = 10;

    // The construction values, then the record's type, object and its two bound fields.
    void Construct(DovBinding::BindingManager& bindings);
    // Page 12 with "NEXT", no exit request, the script not run.
    void Reset();
    // The direction of the step from the current page to `control`, which becomes the page; the
    // script is not run until asked again.
    void SetNavigationControl(int32_t control);
    // Returns the new value.
    uint8_t ToggleRunScript();
    // The game-flow transition a page selects ("TO_PROFILE" .. "TO_ABIL", "EXIT" for 11); null for
    // any other value, 12 and 13 among them.
    static const char* GetPageTransition(int32_t control);

    int32_t selectedControl;
    uint8_t exitRequest;
    uint8_t runScript;
    char direction[kDirectionBytes];
};
static_assert(sizeof(HandlingWizardState) == 16);
static_assert(offsetof(HandlingWizardState, exitRequest) == 4 && offsetof(HandlingWizardState, runScript) == 5 &&
              offsetof(HandlingWizardState, direction) == 6);
