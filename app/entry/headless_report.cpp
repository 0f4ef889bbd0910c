/*
 * Turns the state of a running game into plain text lines for a run without a picture. The line
 * builders are static and keep no state of their own, while AfterFrame compares the game with what
 * the members remember from earlier frames and prints the differences. Screens come another way:
 * once Follow has hooked the state machine, NoteState queues the ids of entered screens, and
 * AfterFrame drains that queue through TellScreens. Whether a screen was entered then decides when
 * a pursuit's outcome and the race results are printed, so the queue has to be drained before
 * those steps.
 */
#include "app/entry/headless_report.h"

#include "app/application/game_application.h"
#include "core/text/unique_id.h"
#include "core/text/utf8.h"
#include "flow/machine/hsm_behaviour.h"
#include "gamelogic/modes/game_logic_ids.h"
#include "gamelogic/modes/game_modes.h"
#include "gamelogic/modes/mode_manager.h"
#include "player/players/language_manager.h"
#include "ui/managers/ui_managers.h"
#include "ui/video/vp6_movie_player.h"
#include "gamelogic/pursuit/pursuit_manager.h"
#include "gamelogic/pursuit/weapons/weapon.h"
#include "gamelogic/pursuit/weapons/weapon_types.h"
#include "gamelogic/pursuit/weapons/weapons_manager.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace
{
// Worked out at compile time, so NoteState only compares integers on each state change.
constexpr uint64_t kLayoutScreen = DovCore::UniqueId::FromString("HSB_RNLAYOUT").Value();
constexpr uint64_t kPageContext = DovCore::UniqueId::FromString("RUNPRCONTEXT").Value();

} // namespace

std::string HeadlessReport::ResultLine(int32_t position, const char* driver, uint64_t microseconds)
{
    // The race time as the game shows it: minutes, seconds and hundredths, rounded.
    const uint64_t hundredths = (microseconds + 5000) / 10000;
    // Rounding to hundredths before splitting lets a carry reach the minutes: 59,996,000
    // microseconds become 6000 hundredths and print as 1:00.00, not 0:60.00.
    char line[160];
    std::snprintf(line, sizeof line, "result: position %d, driver %s, time %llu:%02llu.%02llu", int(position),
                  driver, static_cast<unsigned long long>(hundredths / 6000),
                  static_cast<unsigned long long>(hundredths / 100 % 60),
                  static_cast<unsigned long long>(hundredths % 100));
    return line;
}

std::string HeadlessReport::NoticeLine(const char16_t* text, uint32_t definitionId)
{
    // One UTF-16 unit needs at most three bytes in UTF-8. The 16 spare bytes hold the terminator,
    // and also fit the longest "#" number, which takes 12 bytes with its terminator.
    char line[UIMessage::kTextCapacity * 3 + 16] = {};
    if (text != nullptr && text[0] != 0)
        Utf16ToUtf8(text, line, sizeof line);
    else
        std::snprintf(line, sizeof line, "#%u", unsigned(definitionId));
    return std::string("notice: ") + line;
}

std::string HeadlessReport::ErrorLine(const char16_t* text, uint32_t textId)
{
    char line[UIMessage::kTextCapacity * 3 + 16] = {};
    if (text != nullptr && text[0] != 0)
        Utf16ToUtf8(text, line, sizeof line);
    else
        std::snprintf(line, sizeof line, "#%u", unsigned(textId));
    return std::string("error: ") + line;
}

std::string HeadlessReport::GameErrorLine(UIManagers* ui, uint32_t error)
{
    // Each link may be null on its own. A null text is passed on, and ErrorLine then prints the
    // number instead.
    LanguageManager* strings = ui != nullptr && ui->language != nullptr ? ui->language->GetStrings() : nullptr;
    return ErrorLine(strings != nullptr ? strings->LookUpString(error) : nullptr, error);
}

std::vector<std::string> HeadlessReport::NewNotices(const std::vector<const UIMessageQueue*>& queues,
                                                    std::vector<int32_t>& held)
{
    // Compares by handle, not by text. With 4 and 5 in `held` and 5 and 7 queued, one line comes
    // out, for 7, and `held` becomes 5 and 7. A handle that leaves the queues is forgotten, and
    // would be told again if it came back.
    std::vector<std::string> lines;
    std::vector<int32_t> now;
    for (const UIMessageQueue* queue : queues)
        for (uint32_t i = 0; queue != nullptr && i < queue->Count(); ++i)
        {
            const UIMessage* m = queue->At(i);
            if (m == nullptr || m->handle == UIMessage::kNoHandle)
                continue;
            // Noted even when it was held before, or the next frame would take a message that is
            // still queued for a new one.
            now.push_back(m->handle);
            if (std::find(held.begin(), held.end(), m->handle) == held.end())
                lines.push_back(NoticeLine(m->Text.GetText(), m->definitionId));
        }
    held = std::move(now);
    return lines;
}

std::string HeadlessReport::OutcomeLine(const char* outcome)
{
    std::string line = "outcome: ";
    // `outcome` must not be null; AfterFrame checks it. The cast is needed because std::tolower is
    // undefined for negative char values.
    for (const char* c = outcome; *c != 0; ++c)
        line += char(std::tolower(static_cast<unsigned char>(*c)));
    return line;
}

std::string HeadlessReport::MovieStartLine(uint32_t movie)
{
    return "movie: " + std::to_string(movie);
}

std::string HeadlessReport::MovieEndLine(uint32_t movie, uint32_t shown, uint32_t frames)
{
    return "movie: " + std::to_string(movie) + " shown to frame " + std::to_string(shown) + " of " +
           std::to_string(frames);
}

std::string HeadlessReport::CutsceneStartLine(float duration, uint32_t actors)
{
    char line[96];
    std::snprintf(line, sizeof line, "cutscene: %.2f s, %u actor%s", double(duration), unsigned(actors),
                  actors == 1 ? "" : "s");
    return line;
}

std::string HeadlessReport::RoadblockLine(bool hit)
{
    return hit ? "roadblock: hit" : "roadblock: got through";
}

std::string HeadlessReport::WeaponFiredLine(uint32_t weaponType)
{
    // The name is read without a null check, so a type without a name has to give an empty string
    // here.
    const char* name = WeaponType::GetTypeName(weaponType);
    return std::string("weapon: fired ") + (name[0] != 0 ? name : "#" + std::to_string(weaponType));
}

std::vector<std::string> HeadlessReport::NewWeaponLines(const VantixStats& shots,
                                                        uint32_t (&told)[VantixStats::kWeaponSlots])
{
    std::vector<std::string> lines;
    for (uint32_t place = 0; place < VantixStats::kWeaponSlots; ++place)
    {
        const uint32_t fired = shots.weaponsFired[place];
        // Lowering `told` to a smaller count is what handles a new event. With 3 told and a record
        // back at 0, nothing is printed and `told` drops to 0, so the next shot gives a line. With
        // 2 told and 5 fired, three lines follow.
        told[place] = std::min(told[place], fired);
        const uint32_t type = shots.side != 0 ? MilestoneStatistics::kCopWeaponPlaces[place]
                                              : MilestoneStatistics::kRacerWeaponPlaces[place];
        for (; told[place] < fired; ++told[place])
            lines.push_back(WeaponFiredLine(type));
    }
    return lines;
}

std::string HeadlessReport::CutsceneEndLine(float time, float duration, float cameraMoved)
{
    char line[128];
    std::snprintf(line, sizeof line, "cutscene: ended at %.2f of %.2f s, the camera %.1f m from its start",
                  double(time), double(duration), double(cameraMoved));
    return line;
}

void HeadlessReport::Follow(HierarchicalStateMachine& flow)
{
    // Without an output the machine keeps the trace it had, and nothing is ever queued in
    // m_entered.
    if (m_out == nullptr)
        return;
    // The old trace must be read before it is replaced. Call this once for a machine: a second
    // call would store NoteState as its own chained trace, and it would call itself without end.
    // The machine keeps a bare pointer to this report, which must outlive the tracing.
    m_chained = flow.GetStateTrace();
    m_chainedContext = flow.GetStateTraceContext();
    flow.SetStateTrace(&HeadlessReport::NoteState, this);
}

void HeadlessReport::NoteState(void* context, const HSMBehaviour& behaviour)
{
    auto* report = static_cast<HeadlessReport*>(context);
    if (report->m_chained != nullptr)
        report->m_chained(report->m_chainedContext, behaviour);
    // Only the change to the updating state counts as entering, so the other states of the same
    // behaviour add no second entry. The id is queued, not printed, which leaves AfterFrame free
    // to print a movie's end first.
    if ((behaviour.typeId == kLayoutScreen || behaviour.typeId == kPageContext) &&
        behaviour.runState == kHSMUpdating && behaviour.node != nullptr)
        report->m_entered.push_back(behaviour.node->nodeId);
}

bool HeadlessReport::TellScreens()
{
    // Taken before the queue is emptied, as AfterFrame needs the answer afterwards. The queue is
    // emptied even when there is no output.
    const bool entered = !m_entered.empty();
    for (const uint64_t id : m_entered)
    {
        // Room for twelve characters, the length of the two ids above, and the terminator.
        char name[13];
        DovCore::UniqueId::ToString(DovCore::UniqueId(id), name);
        if (m_out != nullptr)
            std::fprintf(m_out, "screen: %s\n", name);
    }
    m_entered.clear();
    return entered;
}

void HeadlessReport::AfterFrame(GameApplication& application)
{
    if (m_out == nullptr)
        return;
    GameLogicModuleData& logic = application.gameLogic;
    // The movie before the screens: it goes as the screen after it comes.
    const MovieController& movie = application.ui.movie;
    const bool moviePlaying = movie.state == MovieController::Playing && movie.GetPlayer() != nullptr;
    // A movie has ended when nothing plays or when another number plays. The end line uses the
    // values stored in earlier frames, because the player may be gone by now. Setting m_movie to 0
    // lets the block below announce a successor in the same frame.
    if (m_movie != 0 && (!moviePlaying || movie.movieNumber != m_movie))
    {
        std::fprintf(m_out, "%s\n", MovieEndLine(m_movie, m_movieShown, m_movieFrames).c_str());
        m_movie = 0;
    }
    if (moviePlaying)
    {
        const Vp6::Vp6MoviePlayer* player = movie.GetPlayer();
        if (m_movie == 0)
        {
            m_movie = movie.movieNumber;
            m_movieShown = 0;
            std::fprintf(m_out, "%s\n", MovieStartLine(m_movie).c_str());
        }
        m_movieFrames = player->FrameCount();
        // ShownFrame counts from 0, so 44 is told as frame 45. Until there is a picture texture
        // the value stays 0, and the maximum keeps it from going back.
        if (player->CurrentTextures()[0] != nullptr)
            m_movieShown = std::max(m_movieShown, player->ShownFrame() + 1);
    }
    const bool entered = TellScreens();

    // The cutscene, as it starts and as it ends.
    const DovViewModels::CutsceneManager& cutscenes = logic.cutscenes;
    if (cutscenes.IsPlaying())
    {
        const DovViewModels::CutsceneActor* camera = cutscenes.CameraActor(0);
        // The fourth row of the actor's matrix is its position; without a camera actor the origin
        // stands in.
        const KoMathVPU::Vector4 at = camera != nullptr ? camera->current.rows[3] : KoMathVPU::Vector4{};
        if (!m_cutscene)
        {
            m_cutscene = true;
            // Kept here because the end line is printed once the manager is no longer playing,
            // when Current is not asked again.
            m_cutsceneDuration = cutscenes.Current()->duration;
            m_cameraStart[0] = at.x, m_cameraStart[1] = at.y, m_cameraStart[2] = at.z;
            std::fprintf(m_out, "%s\n", CutsceneStartLine(m_cutsceneDuration, cutscenes.ActorCount()).c_str());
        }
        // Refreshed in every playing frame, so the end line describes the last one seen. Two
        // cutscenes with no idle frame between them count as one.
        m_cutsceneTime = cutscenes.Time();
        m_cameraLast[0] = at.x, m_cameraLast[1] = at.y, m_cameraLast[2] = at.z;
    }
    else if (m_cutscene)
    {
        m_cutscene = false;
        float moved = 0.0f;
        // Sum of squares over the three axes: a camera moved by 3, 0 and 4 gives 25, and the root
        // printed below is 5.0 m.
        for (int k = 0; k < 3; ++k)
            moved += (m_cameraLast[k] - m_cameraStart[k]) * (m_cameraLast[k] - m_cameraStart[k]);
        std::fprintf(m_out, "%s\n",
                     CutsceneEndLine(m_cutsceneTime, m_cutsceneDuration, std::sqrt(moved)).c_str());
    }

    // The online messages and the notifications, each once, as it comes up.
    if (logic.uiManagers != nullptr)
        for (const std::string& line :
             NewNotices({&logic.uiManagers->messages.online, &logic.uiManagers->messages.notifications}, m_notices))
            std::fprintf(m_out, "%s\n", line.c_str());
    // A game error, once as it is raised, in the words its screen shows.
    const uint32_t gameError = application.system.GetGameError();
    if (gameError != m_gameError)
    {
        // The return to no error is stored too, without a line, so the same error raised a second
        // time is told again.
        m_gameError = gameError;
        if (gameError != SystemModule::kNoError)
            std::fprintf(m_out, "%s\n", GameErrorLine(logic.uiManagers, gameError).c_str());
    }
    // Each live roadblock that has hit the local player or that the player has got through, once.
    const int32_t player = logic.competitors.localIndex;
    // The player's index is checked against the roadblock's capacity because it indexes Hit and
    // GotThrough below.
    if (const WeaponsManager* weapons = logic.modes.weaponsManager; weapons != nullptr && player >= 0 &&
                                                                     player < int32_t(RoadBlockWeapon::kCompetitors))
        for (uint32_t i = 0; i < weapons->GetLiveCount(); ++i)
        {
            const Weapon* weapon = weapons->GetLive(i);
            if (weapon == nullptr || weapon->type != WeaponType::RoadBlock)
                continue;
            // The cast relies on the type check just above.
            const auto* roadblock = static_cast<const RoadBlockWeapon*>(weapon);
            const bool hit = roadblock->Hit[player] != 0;
            // A hit wins when both flags are set. The instance id is stored with the first
            // outcome, so a roadblock told as got through is not told again if it hits later.
            if ((!hit && roadblock->GotThrough[player] == 0) ||
                std::find(m_roadblocksMet.begin(), m_roadblocksMet.end(), weapon->instanceId) != m_roadblocksMet.end())
                continue;
            m_roadblocksMet.push_back(weapon->instanceId);
            std::fprintf(m_out, "%s\n", RoadblockLine(hit).c_str());
        }

    // Each weapon the local player fired, once.
    for (const std::string& line : NewWeaponLines(logic.saveGameOnline.report.stats, m_weaponsFired))
        std::fprintf(m_out, "%s\n", line.c_str());

    // How the local player's pursuit ended, once, with the first screen after an event in which
    // it was in one.
    const PursuitManager* pursuits = logic.modes.pursuitManager;
    // Remembered while the event runs, since the check below is made only after it has stopped.
    if (pursuits != nullptr && logic.challenges.IsChallengeRunning() && pursuits->GetLocalRecord() != nullptr)
        m_pursued = true;
    if (m_pursued && entered && !logic.challenges.IsChallengeRunning())
    {
        // Cleared even when there is no outcome to print, so an old pursuit cannot be told after a
        // later event.
        m_pursued = false;
        if (pursuits != nullptr)
            if (const char* outcome = pursuits->GetLastPursuitOutcome())
                std::fprintf(m_out, "%s\n", OutcomeLine(outcome).c_str());
    }

    // The results, once, with the first screen after the event in which the local player finished.
    ChallengeGameMode* mode = logic.modes.challengeMode;
    // The time is cast to signed in the test below because the missing-time value would look like
    // a huge positive number when read as unsigned.
    const int32_t local = logic.competitors.localIndex;
    uint64_t localTime = 0;
    if (mode != nullptr && local >= 0)
        mode->results.GetRaceTime(localTime, local);
    // A time that is not there (an event ended before its race began) is the most negative one.
    const bool finished = mode != nullptr && local >= 0 && !logic.challenges.IsChallengeRunning() &&
                          mode->results.GetFinishPosition(local) > 0 && int64_t(localTime) > 0;
    // Once the local player no longer counts as finished, as when the next event runs, the report
    // is armed again.
    if (!finished)
        m_resultsReported = false;
    else if (entered && !m_resultsReported)
    {
        m_resultsReported = true;
        // Walking the places outside and the competitors inside prints in finishing order. Those
        // who share a place are all printed, by index, and those without a place from 1 up are
        // left out.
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
                // A competitor without a name is numbered from 1: index 2 becomes "racer 3", or
                // "player 3" for the local one.
                if (driver[0] == 0)
                    std::snprintf(driver, sizeof driver, "%s %d", c == local ? "player" : "racer", int(c + 1));
                std::fprintf(m_out, "%s\n", ResultLine(place, driver, time).c_str());
            }
    }
    // A redirected stream is usually buffered in blocks; flushing every frame lets a reader follow
    // the run as it happens.
    std::fflush(m_out);
}
