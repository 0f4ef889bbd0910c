#pragma once
// The loading screens: callers raise numbered reasons; the lowest raised reason's layout is shown
// as a code-created layout until no reason remains, then hidden with its hide transition and
// unloaded (the persistent layout is only hidden).
#include <cstdint>

#include "core/math/file_time_random.h"
#include "core/time/game_clock.h"
#include "ui/managers/ui_environment.h"

class UIConfigManager;
class UILayoutManager;

class LoadingScreenManager
{
public:
    static constexpr uint32_t kReasons = 16;
    static constexpr uint32_t kNoReason = 16;
    static constexpr uint32_t kListCapacity = 4;
    static constexpr uint32_t kPersistentLayout = 535296;
    static constexpr uint32_t kOrderIndex = 37;
    static constexpr uint32_t kListAOffset = 116;
    static constexpr uint32_t kListBOffset = 88;
    static constexpr uint32_t kListCOffset = 128;

    struct List
    {
        uint32_t layouts[kListCapacity];
        uint32_t count;
        uint32_t cursor;
    };

    void Initialise();
    void ShowRandomLoadingScreen(uint32_t reason);
    void ShowLoadingScreen(uint32_t reason, uint32_t layoutNumber);
    void HideLoadingScreen(uint32_t reason);
    // The group state machine's withdrawal: the bit and the reason's choice.
    void ClearReason(uint32_t reason);
    bool IsReasonRaised(uint32_t reason) const { return reason < 32 && ((reasonBits >> reason) & 1u) != 0; }
    bool IsLoadingScreenRequested() const { return reasonBits != 0; }
    bool IsLoadingScreenShowing(const UILayoutManager& layouts) const;
    void Update(UILayoutManager& layouts, const UIConfigManager& config, const UIEnvironment& env);
    void BuildLists(const UIConfigManager& config, uint64_t fileTime);
    // The next layout of the reason's list; 0 while the lists are not built or the list is empty.
    uint32_t Draw(uint32_t reason);
    // The raised reason has no layout to show: none was chosen for it and its list (as built, or
    // before that as the loaded configuration holds it) is empty. False for a reason not raised
    // and while the configuration is not loaded.
    bool HasNothingToShow(uint32_t reason, const UIConfigManager& config) const;

    List lists[3];
    uint8_t listsReady = 0;
    uint32_t currentReason = kNoReason;
    uint32_t reasonBits = 0;
    uint32_t chosen[kReasons] = {};
    uint32_t state = 3;
    uint32_t shownLayout = 0;
    uint32_t chosenLayout = 0;
    uint32_t persistentLayout = kPersistentLayout;
    MicrosecondTimer hideTimer;
    uint32_t word = 0;
};
