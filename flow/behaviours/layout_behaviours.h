#pragma once
// The states that tie UI layouts to the flow: a layout that runs for the length of its state, a
// sequence of layouts shown one after another, layouts hidden for a while, the HUD's layout group
// and set chosen for a while, the loading screen raised or dropped, and one world layout kept on
// each competitor.
#include <cstdint>

#include "core/time/game_clock.h"
#include "flow/machine/hsm_behaviour.h"

namespace FlowLayouts
{
// The run priority of "RUN_HIGHEST", and the sequence's exit-control codes.
inline constexpr uint32_t kHighestPriority = 39;
inline constexpr uint32_t kExitOnAccept = 39;
inline constexpr uint32_t kExitOnLifetime = 68;
// A menu's visible entries when no layout limits them: its capacity.
inline constexpr uint32_t kMenuCapacity = 231;
// The loading-screen reason "HSB_TOG_LS" raises.
inline constexpr uint32_t kToggleReason = 5;
inline constexpr uint32_t kCompetitorLayouts = 8;
inline constexpr uint32_t kOriginChars = 64;
} // namespace FlowLayouts

// The run-layout family: the layout runs with what these three report (binding index, layout
// mode and origin name).
class RunLayoutBehaviourBase : public HSMBehaviour
{
public:
    void OnFirstEnter() override;
    uint32_t IsReadyToEnter() override;
    uint32_t ChooseExit() override { return 0; }
    void OnStarted() override { pollCounter = 0; }
    uint32_t IsFinished() override;
    void OnFinish() override;

    virtual uint32_t GetBindingIndex() const { return 0; }
    virtual const char* GetLayoutMode() const { return nullptr; }
    virtual const char* GetOriginName() const { return nullptr; }

    int32_t pollCounter = 0;
    uint32_t instance = 0;
    uint8_t hideRequested = 0;
};

// HSB_RNLAYOUT: a screen layout.
class HSMBehaviourRunLayout : public RunLayoutBehaviourBase
{
};

// HSB_RBLAYOUT: a billboard layout.
class HSMBehaviourRunBillboardLayout : public RunLayoutBehaviourBase
{
public:
    const char* GetLayoutMode() const override { return "BILLBOARD"; }
};

// HSB_RILAYOUT: a layout placed in the world, bound to an item and following an origin.
class HSMBehaviourRunWorldLayout : public RunLayoutBehaviourBase
{
public:
    uint32_t GetBindingIndex() const override;
    const char* GetLayoutMode() const override { return "WORLD"; }
    const char* GetOriginName() const override;
};

// HSB_RLAYOUTM: a layout with a menu whose visible entries it sets for its length.
class HSMBehaviourRunMenuLayout : public RunLayoutBehaviourBase
{
public:
    void OnFirstEnter() override;
    void OnFinish() override;
};

// HSB_RNLAYSEQ: layouts shown in turn, the next one loading hidden behind the shown one, the
// whole list repeated once per bound item.
class HSMBehaviourRunLayoutSequence : public HSMBehaviour
{
public:
    static constexpr uint32_t kMaxLayouts = 10;
    enum SlotState : uint32_t
    {
        kStart = 0,
        kLoading = 1,
        kReady = 2,
        kHiding = 3,
        kHidden = 4,
        kReleased = 5,
        kEmpty = 6,
    };
    struct Slot
    {
        int32_t layoutIndex;
        int32_t iteration;
        uint32_t state;
    };

    void OnFirstEnter() override;
    uint32_t ChooseExit() override;
    void OnStarted() override { pollCounter = 0; }
    uint32_t IsFinished() override;
    void OnFinish() override;

    virtual uint32_t GetBindingIndex() const { return 0; }
    virtual const char* GetLayoutMode() const { return nullptr; }
    virtual const char* GetOriginName() const { return nullptr; }

    int32_t pollCounter = 0;
    int32_t iterationCount = 1;
    uint32_t layoutIds[kMaxLayouts] = {};
    uint32_t idCount = 0;
    float lifetimes[kMaxLayouts] = {};
    uint32_t lifetimeCount = 0;
    uint32_t exitCodes[kMaxLayouts] = {};
    uint32_t codeCount = 0;
    int32_t iterationsDone = 0;
    uint32_t phase = 0;
    MicrosecondTimer lifetimeTimer;
    Slot slots[2] = {};
    uint32_t slotCount = 2;
    int32_t currentSlot = 0;

private:
    // The layouts the sequence walks: every list holds at least that many.
    uint32_t LayoutCount() const;
    void StepSlot(Slot& slot);
    void Refill(Slot& slot);
    bool HandsOver();
    void HideCurrent();
};

// HSB_HDLAYOUT: a running layout hidden for the length of the state.
class HSMBehaviourHideLayout : public HSMBehaviour
{
public:
    void OnFirstEnter() override;
    uint32_t IsReadyToEnter() override;
    void OnStarted() override { pollCounter = 0; }
    uint32_t IsFinished() override { return pollCounter++ > 0 ? 1 : 0; }
    void OnFinish() override;

    virtual void GetLayoutId(uint32_t& out) const;

    int32_t pollCounter = 0;
};

// HSB_TOG_LS: the loading screen of reason 5 raised or withdrawn.
class HSMBehaviourToggleLoadingScreen : public HSMBehaviour
{
public:
    void OnFirstEnter() override { pollCounter = 0; }
    uint32_t IsReadyToEnter() override;
    uint32_t ChooseExit() override;
    void OnStarted() override { pollCounter = 0; }
    uint32_t IsFinished() override { return pollCounter++ > 0 ? 1 : 0; }

    int32_t pollCounter = 0;
};

// HSB_ACLAY: the loaded group's competitor layout on each of the eight competitors, drawn
// nearest first.
class HSMBehaviourCompetitorLayouts : public HSMBehaviour
{
public:
    struct Record
    {
        uint32_t instance;
        uint32_t competitor;
    };

    void OnFirstEnter() override { pollCounter = 0; }
    uint32_t IsReadyToEnter() override;
    uint32_t ChooseExit() override;
    void OnStarted() override { pollCounter = 0; }
    uint32_t IsFinished() override { return pollCounter++ > 0 ? 1 : 0; }
    void OnFinish() override;

    int32_t pollCounter = 0;
    uint32_t currentLayout = 0;
    Record records[FlowLayouts::kCompetitorLayouts] = {};
    int32_t recordCount = 0;

private:
    void ReleaseAll();
};

// SET_LAY_GRP: the HUD layout group chosen for the length of the state.
class HSMBehaviourSetLayoutGroup : public HSMBehaviour
{
public:
    void OnFirstEnter() override;
    void OnFinish() override;

    uint32_t saved = 0;
};

// SET_LAY_SET: the HUD layout set chosen, held against others with FORCE_SET, and given back
// unless RESTORE_OLD says otherwise.
class HSMBehaviourSetLayoutSet : public HSMBehaviour
{
public:
    void OnFirstEnter() override;
    uint32_t ChooseExit() override;
    void OnFinish() override;

    uint32_t saved = 0;
};

// RPT_LAYOUTS: the current game mode's HUD group and set kept, the group's layouts shown while no
// loading screen is up.
class HSMBehaviourReportLayouts : public HSMBehaviour
{
public:
    uint32_t ChooseExit() override;
};
