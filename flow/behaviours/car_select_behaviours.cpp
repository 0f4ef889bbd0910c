/*
 * Drives the car-select screen by passing requests through the table of online links and polling
 * the answers. Entering a state sends its request, the later callbacks wait for loads, a car or a
 * countdown, and leaving takes back what was held. Ask reads a link with a fallback for an empty
 * one, so a missing loading link counts as loaded and a missing lobby link as private. The states
 * keep no fields of their own; what they share lives behind the links.
 */
#include "flow/behaviours/car_select_behaviours.h"

#include <cstdlib>

#include "core/text/unique_id.h"
#include "flow/behaviours/flow_online_links.h"
#include "flow/behaviours/flow_services.h"
#include "flow/behaviours/flow_ui_services.h"

using namespace FlowServices;

namespace CarSelectKeys
{
constexpr DovCore::UniqueId kData = DovCore::UniqueId::FromString("CarSelctData");
constexpr DovCore::UniqueId kShowLoading = DovCore::UniqueId::FromString("ShowLoading");
constexpr DovCore::UniqueId kTrue = DovCore::UniqueId::FromString("TRUE");
constexpr DovCore::UniqueId kExit = DovCore::UniqueId::FromString("EXIT");
} // namespace CarSelectKeys

namespace
{
const FlowOnlineLinks& Online()
{
    return GetFlowOnlineLinks();
}

uint32_t DataValue(const HSMBehaviour& b)
{
    return uint32_t(b.GetIntParameter(CarSelectKeys::kData.Value()));
}

// True unless the parameter is there with a text other than "true".
bool ShowLoading(const HSMBehaviour& b)
{
    if (!b.HasParameter(CarSelectKeys::kShowLoading.Value()))
        return true;
    return FlowUI::IsTrueText(b.GetParameterText(CarSelectKeys::kShowLoading.Value()));
}

// The first load is waived when preloadCounts is true, the second never is: with loads 1 and 0 the
// result is true only if the preload counts.
bool LoadsDone(bool preloadCounts)
{
    const bool partA = preloadCounts || Ask(Online().getCarSelectLoadingA, 0u) == 0;
    return partA && Ask(Online().getCarSelectLoadingB, 0u) == 0;
}
} // namespace

void HSMBehaviourPreloadCarSelect::OnFirstEnter()
{
    Tell(Online().setCarSelectPreload, true);
}

// Runs when the state is being left, not when its updates begin, so the request stays up for the
// whole updating phase and is dropped before the finish is polled.
void HSMBehaviourPreloadCarSelect::OnStarted()
{
    Tell(Online().setCarSelectPreload, false);
}

uint32_t HSMBehaviourPreloadCarSelect::IsFinished()
{
    return LoadsDone(false) ? 1 : 0;
}

void HSMBehaviourStartCarSelect::OnFirstEnter()
{
    Tell(Online().beginCarSelect, Ask(Online().getOnlineEventId, 0u), DataValue(*this));
}

void HSMBehaviourStartOnlineCarSelect::OnFirstEnter()
{
    Tell(Online().selectDefaultVehicle, Ask(Links().getSelectedCarTier, 0u), DataValue(*this));
}

void HSMBehaviourStartCarUnlock::OnFirstEnter()
{
    // Zero-filled so that with no unlocked car the notice below is set to 0 rather than to a
    // leftover value.
    uint32_t ids[FlowCarSelect::kMaxUnlockIds] = {};
    uint32_t count = Ask(Online().getUnlockedCars, 0u, ids, FlowCarSelect::kMaxUnlockIds);
    // The link reports its own count, and a larger one would make the receiver read past the
    // array.
    if (count > FlowCarSelect::kMaxUnlockIds)
        count = FlowCarSelect::kMaxUnlockIds;
    Tell(Online().beginCarUnlockSelect, static_cast<const uint32_t*>(ids), count, DataValue(*this));
    Tell(Online().setUnlockNoticeCar, ids[0]);
}

uint32_t HSMBehaviourShouldShowCarSelect::ChooseExit()
{
    return ChooseExitId(CarSelectKeys::kTrue.Value());
}

void HSMBehaviourShowCarSelect::OnFirstEnter()
{
    Tell(Online().showCarSelect, ShowLoading(*this));
}

uint32_t HSMBehaviourShowCarSelect::IsReadyToEnter()
{
    // Polled until a current car exists. The refresh sits behind this check, so it is sent once,
    // on the step that lets the state in.
    if (!Ask(Online().hasCurrentCar, false))
        return 0;
    Tell(Online().refreshCarSelectList);
    return 1;
}

void HSMBehaviourShowCarSelect::OnStarted()
{
    // The screen is hidden only while its state is 2, the value it has when shown, so one that is
    // already hidden gets no second request.
    if (Ask(Online().getCarSelectScreenState, 0u) == 2)
        Tell(Online().hideCarSelect, ShowLoading(*this));
}

uint32_t HSMBehaviourShowCarSelect::IsFinished()
{
    return LoadsDone(Ask(Online().isCarSelectPreloadSet, false)) ? 1 : 0;
}

void HSMBehaviourChooseCar::OnFirstEnter()
{
    const uint32_t challenge = Ask(Online().getOnlineEventId, 0u);
    uint32_t seconds = 0;
    // Called directly because the answer comes in two parts, a success flag and the seconds. On
    // failure the seconds are reset to 0, which makes ChooseExit leave on its first check.
    if (Online().getCarChoiceSeconds == nullptr ||
        !Online().getCarChoiceSeconds(challenge, Ask(Online().isPublicGame, false), seconds))
        seconds = 0;
    Tell(Online().setLobbyCountdown, float(seconds));
    Tell(Online().setLobbyChoiceFlag, true);
    Tell(Online().setGameLogicChoiceFlag, false);
    Tell(Online().setChoosingCar, true);
}

uint32_t HSMBehaviourChooseCar::ChooseExit()
{
    // The countdown is only read here, and 0 means no exit yet. An empty link gives 0.0 and
    // therefore exits at once.
    if (Ask(Online().getLobbyCountdown, 0.0f) > 0.0f)
        return 0;
    return ChooseExitId(CarSelectKeys::kExit.Value());
}

void HSMBehaviourChooseCar::OnFinish()
{
    Tell(Online().setChoosingCar, false);
}
