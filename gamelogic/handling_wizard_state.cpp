/*
 * Keeps the editor's current page and turns a page change into the text "NEXT" or "PREVIOUS",
 * which the UI reads through the binding manager. Construct sets the starting values and registers
 * the record; after that SetNavigationControl moves the page and ToggleRunScript flips the flag
 * that a move clears. GetPageTransition uses no record state.
 */
#include "gamelogic/handling_wizard_state.h"

#include <cstring>

#include "resource/binding/binding_manager.h"

namespace
{
constexpr const char* kDescription = "Manager for the Vehicle Editor State";

void SetDirection(char (&direction)[HandlingWizardState::kDirectionBytes], const char* text)
{
    // strncpy below writes at most 9 bytes, so this clear is what leaves the tenth as the
    // terminator.
    std::memset(direction, 0, sizeof direction);
    std::strncpy(direction, text, sizeof direction - 1);
}
} // namespace

void HandlingWizardState::Reset()
{
    selectedControl = kBeforeFirstStep;
    exitRequest = 0;
    runScript = 0;
    SetDirection(direction, "NEXT");
}

void HandlingWizardState::Construct(DovBinding::BindingManager& bindings)
{
    using DovBinding::EBindingValueType;
    Reset();
    bindings.RegisterType("HandlingWizardState", sizeof(HandlingWizardState), kDescription);
    bindings.RegisterObject("HandlingWizardState", "HandlingWizardState", this, kDescription);
    bindings.RegisterField("HandlingWizardState", "SelectedNavigationControl", nullptr,
                           offsetof(HandlingWizardState, direction), kDirectionBytes, EBindingValueType::InlineText,
                           0, "Vehicle Editor Navigation Control that was last selected");
    bindings.RegisterField("HandlingWizardState", "RunScript", nullptr, offsetof(HandlingWizardState, runScript), 1,
                           EBindingValueType::Bool, 0, "Flag indicating whether or not to run the script");
}

void HandlingWizardState::SetNavigationControl(int32_t control)
{
    const int32_t current = selectedControl;
    // Step 12 is above each page number, so without this test 12 to 0 would compare as "PREVIOUS".
    // The two wrap tests must likewise precede the plain comparisons, since 0 to 10 would
    // otherwise read as "NEXT". Choosing the current page again matches no branch and keeps the
    // old direction.
    if (current == kBeforeFirstStep || control == kFinished)
        SetDirection(direction, "NEXT");
    else if (control == kLastPage && current == kFirstPage)
        SetDirection(direction, "PREVIOUS"); // back from the first page wraps to the last
    else if (control == kFirstPage && current == kLastPage)
        SetDirection(direction, "NEXT"); // on from the last page wraps to the first
    else if (control > current)
        SetDirection(direction, "NEXT");
    else if (control < current)
        SetDirection(direction, "PREVIOUS");
    selectedControl = control;
    runScript = 0;
}

uint8_t HandlingWizardState::ToggleRunScript()
{
    runScript = runScript == 0 ? 1 : 0;
    return runScript;
}

const char* HandlingWizardState::GetPageTransition(int32_t control)
{
    static const char* const kTransitions[] = {"TO_PROFILE", "TO_REGIS", "TO_CAMERAS", "TO_ENGINE",
                                               "TO_DIMEN",   "TO_STEER", "TO_BRAKES",  "TO_DRIFT",
                                               "TO_TYRES",   "TO_AERO",  "TO_ABIL",    "EXIT"};
    // A page added without a name here stops the build, which keeps the index test below within
    // the table.
    static_assert(sizeof kTransitions / sizeof kTransitions[0] == kFinished + 1);
    return control >= 0 && control <= kFinished ? kTransitions[control] : nullptr;
}
