#pragma once
// The states that open and close the car-select screen, preload its data, fill its car list for a
// challenge, an online event or newly unlocked cars, and give an online lobby its time to choose.
#include <cstdint>

#include "flow/machine/hsm_behaviour.h"

namespace FlowCarSelect
{
// The unlocked ids handed to the car-select manager at most.
inline constexpr uint32_t kMaxUnlockIds = 256;
// The loading-screen reason of the car-select screen.
inline constexpr uint32_t kLoadingReason = 15;
} // namespace FlowCarSelect

// PRELOADCARSE: the preload request held while updating; finished once both loads are done.
class HSMBehaviourPreloadCarSelect : public HSMBehaviour
{
public:
    void OnFirstEnter() override;
    void OnStarted() override;
    uint32_t IsFinished() override;
};

// STARTCARSELE: the car list of the online event's challenge.
class HSMBehaviourStartCarSelect : public HSMBehaviour
{
public:
    void OnFirstEnter() override;
};

// STARTONLINEC: the unlocked cars of the online car class, with a default picked.
class HSMBehaviourStartOnlineCarSelect : public HSMBehaviour
{
public:
    void OnFirstEnter() override;
};

// STARTCARUNLO: the newly unlocked cars, the notice pointed at the first.
class HSMBehaviourStartCarUnlock : public HSMBehaviour
{
public:
    void OnFirstEnter() override;
};

// SHOULDSHOWCA: always "TRUE".
class HSMBehaviourShouldShowCarSelect : public HSMBehaviour
{
public:
    uint32_t ChooseExit() override;
};

// SHOWCARSELEC: the car-select screen shown for the time the state runs.
class HSMBehaviourShowCarSelect : public HSMBehaviour
{
public:
    void OnFirstEnter() override;
    uint32_t IsReadyToEnter() override;
    void OnStarted() override;
    uint32_t IsFinished() override;
};

// CHOOSECAR: the lobby's car-choice countdown, run to its end.
class HSMBehaviourChooseCar : public HSMBehaviour
{
public:
    void OnFirstEnter() override;
    uint32_t ChooseExit() override;
    void OnFinish() override;
};
