#include "app/entry/headless_report.h"

#include "app/application/game_application.h"
#include "core/text/unique_id.h"
#include "core/text/utf8.h"
#include "flow/machine/hsm_behaviour.h"
#include "gamelogic/modes/game_modes.h"
#include "gamelogic/modes/mode_manager.h"

#include <algorithm>

namespace
{
constexpr uint64_t kLayoutScreen = DovCore::UniqueId::FromString("HSB_RNLAYOUT").Value();
constexpr uint64_t kPageContext = DovCore::UniqueId::FromString("RUNPRCONTEXT").Value();

void CollectScreens(const HSMBehaviour* b, std::vector<uint64_t>& out)
{
    for (; b != nullptr; b = b->nextSibling)
    {
        if ((b->typeId == kLayoutScreen || b->typeId == kPageContext) && b->runState == kHSMUpdating &&
            b->node != nullptr)
            out.push_back(b->node->nodeId);
        CollectScreens(b->firstChild, out);
    }
}
} // namespace

std::string HeadlessReport::ResultLine(int32_t position, const char* driver, uint64_t microseconds)
{
    // The race time as the game shows it: minutes, seconds and hundredths, rounded.
    const uint64_t hundredths = (microseconds + 5000) / 10000;
    char line[160];
    std::snprintf(line, sizeof line, "result: position %d, driver %s, time %llu:%02llu.%02llu", int(position),
                  driver, static_cast<unsigned long long>(hundredths / 6000),
                  static_cast<unsigned long long>(hundredths / 100 % 60),
                  static_cast<unsigned long long>(hundredths % 100));
    return line;
}

void HeadlessReport::AfterFrame(GameApplication& application)
{
    if (m_out == nullptr)
        return;
    GameLogicModuleData& logic = application.gameLogic;
    std::vector<uint64_t> screens;
    CollectScreens(logic.flowStateMachine.GetRoot(), screens);
    bool entered = false;
    for (const uint64_t id : screens)
    {
        if (std::find(m_screens.begin(), m_screens.end(), id) != m_screens.end())
            continue;
        char name[13];
        DovCore::UniqueId::ToString(DovCore::UniqueId(id), name);
        std::fprintf(m_out, "screen: %s\n", name);
        entered = true;
    }
    m_screens = std::move(screens);

    // The results, once, with the first screen after the event in which the local player finished.
    ChallengeGameMode* mode = logic.modes.challengeMode;
    const int32_t local = logic.competitors.localIndex;
    uint64_t localTime = 0;
    if (mode != nullptr && local >= 0)
        mode->results.GetRaceTime(localTime, local);
    // A time that is not there (an event ended before its race began) is the most negative one.
    const bool finished = mode != nullptr && local >= 0 && !logic.challenges.IsChallengeRunning() &&
                          mode->results.GetFinishPosition(local) > 0 && int64_t(localTime) > 0;
    if (!finished)
        m_resultsReported = false;
    else if (entered && !m_resultsReported)
    {
        m_resultsReported = true;
        for (int32_t place = 1; place <= CompetitorsManager::kCompetitors; ++place)
            for (int32_t c = 0; c < CompetitorsManager::kCompetitors; ++c)
            {
                if (mode->results.GetFinishPosition(c) != place)
                    continue;
                uint64_t time = 0;
                mode->results.GetRaceTime(time, c);
                char driver[Competitor::kNameCapacity * 3 + 16] = {};
                const Competitor* competitor = logic.competitors.Get(c);
                if (competitor != nullptr)
                    Utf16ToUtf8(competitor->name, driver, sizeof driver);
                if (driver[0] == 0)
                    std::snprintf(driver, sizeof driver, "%s %d", c == local ? "player" : "racer", int(c + 1));
                std::fprintf(m_out, "%s\n", ResultLine(place, driver, time).c_str());
            }
    }
    std::fflush(m_out);
}
