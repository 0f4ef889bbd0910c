#include "app/application/competitor_links.h"

#include "app/modules/module_directory.h"
#include "gamelogic/game_logic_module.h"

namespace
{
GameLogicModule* FindGameLogic()
{
    const auto* state =
        static_cast<const GameLogicModuleState*>(GetModuleDirectory().GetHandleSlot(HandleSlot::GameLogic));
    return state != nullptr ? state->module : nullptr;
}

Competitor* ActiveCompetitor(uint32_t owner)
{
    GameLogicModule* logic = FindGameLogic();
    if (logic == nullptr || owner >= uint32_t(GameLogicModule::kCompetitors))
        return nullptr;
    Competitor& c = logic->competitors[owner];
    return c.active != 0 ? &c : nullptr;
}
} // namespace

void InstallCompetitorLinks(RaceCarLinks& links)
{
    links.isCarSelectShowing = []
    {
        const GameLogicModule* logic = FindGameLogic();
        return logic != nullptr && logic->carSelectShowing != 0;
    };
    links.fillCarSelectControls = [](CarControls& out)
    {
        if (const GameLogicModule* logic = FindGameLogic())
            out = logic->carSelectControls;
    };
    links.fillCompetitorControls = [](uint32_t owner, CarControls& out)
    {
        const Competitor* c = ActiveCompetitor(owner);
        if (c == nullptr)
            return false;
        out.Reset();
        c->GatherControls(out);
        return true;
    };
    links.getCompetitorType = [](uint32_t owner) -> int32_t
    {
        const Competitor* c = ActiveCompetitor(owner);
        return c != nullptr ? int32_t(c->competitorType) : -1;
    };
    links.getLocalCompetitor = []() -> int32_t
    {
        const GameLogicModule* logic = FindGameLogic();
        return logic != nullptr ? logic->localCompetitor : -1;
    };
    links.getCompetitorRaceCar = [](uint32_t competitor) -> int32_t
    {
        const Competitor* c = ActiveCompetitor(competitor);
        return c != nullptr ? c->raceCar : -1;
    };
}
