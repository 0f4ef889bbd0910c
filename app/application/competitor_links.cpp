/*
 * Lets the race cars fetch their controls from game logic through three lambdas that hold no
 * state. Each call looks up the module in the directory again, so a missing module gives false or
 * leaves the controls untouched.
 */
#include "app/application/competitor_links.h"

#include "app/modules/module_directory.h"
#include "gamelogic/game_logic_module.h"

namespace
{
GameLogicModuleData* CompetitorGameLogic()
{
    const auto* state =
        static_cast<const GameLogicModuleState*>(GetModuleDirectory().GetHandleSlot(HandleSlot::GameLogic));
    return state != nullptr ? state->module : nullptr;
}

Competitor* ActiveCompetitor(uint32_t owner)
{
    // The bound is checked while owner is still unsigned, so 0xFFFFFFFF is refused here and does
    // not reach GetActive as -1.
    GameLogicModuleData* logic = CompetitorGameLogic();
    return logic != nullptr && owner < uint32_t(GameLogicModule::kCompetitors) &&
                   logic->competitors.GetActive(int32_t(owner)) != nullptr
               ? logic->competitors.Get(int32_t(owner))
               : nullptr;
}
} // namespace

void InstallCompetitorLinks(RaceCarLinks& links)
{
    links.isCarSelectShowing = []
    {
        const auto* state =
            static_cast<const GameLogicModuleState*>(GetModuleDirectory().GetHandleSlot(HandleSlot::GameLogic));
        return state != nullptr && state->IsCarSelectShowing();
    };
    links.fillCarSelectControls = [](CarControls& out)
    {
        if (GameLogicModuleData* logic = CompetitorGameLogic())
            logic->carSelect.DriveShowroomCar(out);
    };
    links.fillCompetitorControls = [](uint32_t owner, CarControls& out)
    {
        const Competitor* c = ActiveCompetitor(owner);
        if (c == nullptr)
            return false;
        // A false return leaves out as it was; only a found competitor clears it before gathering.
        out.Reset();
        c->GatherControls(out);
        return true;
    };
}
