#include "tools/world_data/flow_data.h"

#include "tools/world_data/game_logic_data.h"

#include "flow/machine/hsm_graph_writer.h"

#include <cstdio>
#include "tools/world_data/bundle_bytes.h"
#include "tools/world_data/ui_data.h"

namespace WorldData
{
namespace flow_data
{
using HSMGraph::ChildSpec;
using HSMGraph::ExitSpec;
using HSMGraph::LinkSpec;
using HSMGraph::NodeSpec;

constexpr uint32_t kFlowGraphType = 0x501;
constexpr uint32_t kTextType = 0x70;
constexpr uint32_t kStart = 1;
constexpr uint32_t kFinish = 2;
// A node of a type that is always registered falls back to nothing; kind 2 is the root's.
constexpr uint32_t kContainerKind = 0;
constexpr uint32_t kRootKind = 2;

// A child whose exit starts the next state.
ChildSpec Then(const std::string& child, const std::string& exit, const std::string& next)
{
    return {child, {ExitSpec{exit, kStart, "", {LinkSpec{"ENTER", next}}}}};
}
// A child whose exit ends its parent with the parent's own exit.
ChildSpec Ends(const std::string& child, const std::string& exit, const std::string& parentExit)
{
    return {child, {ExitSpec{exit, kFinish, parentExit, {}}}};
}
// A state entered through "ENTER" that starts one child.
NodeSpec Container(const std::string& type, const std::string& id, const std::string& first,
                   std::vector<ChildSpec> children)
{
    return {type, id, kContainerKind, {{"ENTER", kStart, {LinkSpec{"ENTER", first}}}}, std::move(children), {}};
}
// A state entered through "ENTER" with no children of its own.
NodeSpec Leaf(const std::string& type, const std::string& id)
{
    return {type, id, kContainerKind, {{"ENTER", 0, {}}}, {}, {}};
}

const char kStartUpScript[] = R"(-- The start-up state's script: the flow calls Execute as the state is entered and Finish as
-- it leaves.
StartUp = { executed = 0, finished = 0 }

function StartUp.Execute()
    StartUp.executed = StartUp.executed + 1
    StartUp.inScriptState = FlowLibrary.IsRunning("HSB_LUA")
    StartUp.inSignIn = FlowLibrary.IsRunning("SI_STRT_FLOW")
    return ExitState("EXIT")
end

function StartUp.Finish()
    StartUp.finished = StartUp.finished + 1
end
)";

const char kPlayEventScript[] = R"(-- The chosen event is played in the challenge's game mode.
PlayEvent = { executed = 0 }

function PlayEvent.Execute()
    PlayEvent.executed = PlayEvent.executed + 1
    RequestChallengeMode()
    return ExitState("EXIT")
end

function PlayEvent.Finish()
end
)";

const char kRaceReadyScript[] = R"(-- The challenge runs: the loading screen of its start is taken down (the script's own loading
-- screen takes the start's place and then goes too), and the event's report starts.
RaceReady = { executed = 0 }

function RaceReady.Execute()
    RaceReady.executed = RaceReady.executed + 1
    ShowLoadingScreen(true)
    ShowLoadingScreen(false)
    StartVantixGameReport(0)
    return ExitState("EXIT")
end

function RaceReady.Finish()
end
)";

const char kRaceOverScript[] = R"(-- The challenge has ended: the event's report, which took the local player's result as the
-- challenge ended, stops; the results state writes it into the profile as the results screen
-- ends.
RaceOver = { executed = 0 }

function RaceOver.Execute()
    RaceOver.executed = RaceOver.executed + 1
    StopVantixGameReport(true)
    return ExitState("EXIT")
end

function RaceOver.Finish()
end
)";

const char kFlowLibraryScript[] = R"(-- Helpers shared by the flow's scripts, run once while game logic loads.
FlowLibrary = { loaded = true }

function FlowLibrary.IsRunning(state)
    return IsHsmStateRunning(state)
end

-- The challenge's own hooks. As it ends, and before its competitors' records go, the running
-- event report takes the local player's result: whether it finished, its position and time.
Challenge = {}

function Challenge.OnChallengeEnd(team, succeeded)
    SetVantixGameReportResults()
end
)";

std::vector<uint8_t> StoredText(const std::string& text)
{
    std::vector<uint8_t> bytes;
    Put32(bytes, 0, uint32_t(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}
} // namespace flow_data

std::vector<uint8_t> BuildFlowGraph()
{
    using namespace flow_data;
    NodeSpec root = Container("HSB_RUNCHILD", "GAMEFLOW", "STARTUP", {Then("STARTUP", "EXIT", "FRONTEND")});
    root.kind = kRootKind;
    NodeSpec script = Container("HSB_LUA", "STARTSCRIPT", "SCRIPTDONE", {Ends("SCRIPTDONE", "EXIT", "EXIT")});
    script.parameters = {{"LUA SCRIPT", {std::to_string(kStartUpScriptId)}}, {"SCRIPT NAME", {"StartUp"}}};
    NodeSpec startScreen =
        Container("HSB_RNLAYOUT", "STARTSCRN", "PRESSSTART", {Ends("PRESSSTART", "EXIT", "EXIT")});
    startScreen.parameters = {{"LAYOUT", {std::to_string(kStartScreenLayout)}}};
    NodeSpec pressStart = Leaf("HSB_P1BIND", "PRESSSTART");
    pressStart.parameters = {{"AnyButton", {"true"}}};
    NodeSpec signIn = Container("SI_STRT_FLOW", "SIGNIN", "SELECTPROF", {Ends("SELECTPROF", "SUCCESS", "EXIT")});
    signIn.parameters = {{"Flow", {"FRONTEND"}}};
    // The main menu is the page context in which the player picks an event; starting it closes
    // the context with the exit "CLOSE". The flow then switches to the challenge's game mode,
    // plays the chosen event and starts its challenge; the race HUD runs until the event ends,
    // and the results screen until a button is pressed, which goes back to the main menu.
    NodeSpec mainMenu = Leaf("RUNPRCONTEXT", "MAINMENU");
    mainMenu.parameters = {{"CONTEXT_NAME", {kMainMenuContext}}, {"DEF_PG_NAME", {kMainMenuPage}}, {"SUSPEND", {"false"}}};
    NodeSpec challengeMode = Container("HSB_LUA", "CHALMODE", "MODEDONE", {Ends("MODEDONE", "EXIT", "EXIT")});
    challengeMode.parameters = {{"LUA SCRIPT", {std::to_string(kPlayEventScriptId)}}, {"SCRIPT NAME", {"PlayEvent"}}};
    NodeSpec raceReady = Container("HSB_LUA", "RACEREADY", "READYDONE", {Ends("READYDONE", "EXIT", "EXIT")});
    raceReady.parameters = {{"LUA SCRIPT", {std::to_string(kRaceReadyScriptId)}}, {"SCRIPT NAME", {"RaceReady"}}};
    NodeSpec raceHud = Container("HSB_RNLAYOUT", "RACEHUD", "WAITEND",
                                 {ChildSpec{"WAITEND",
                                            {ExitSpec{"EXIT", kFinish, "EXIT", {}},
                                             ExitSpec{"CANCELLED", kFinish, "EXIT", {}}}}});
    raceHud.parameters = {{"LAYOUT", {std::to_string(kRaceHudLayout)}}};
    NodeSpec raceOver = Container("HSB_LUA", "RACEOVER", "OVERDONE", {Ends("OVERDONE", "EXIT", "EXIT")});
    raceOver.parameters = {{"LUA SCRIPT", {std::to_string(kRaceOverScriptId)}}, {"SCRIPT NAME", {"RaceOver"}}};
    // The results state around the results screen: as the screen ends, the event's statistics
    // go into the profile, which is saved.
    NodeSpec eventResults = Container("RESULTS", "EVRESULTS", "RESULTS", {Ends("RESULTS", "EXIT", "EXIT")});
    NodeSpec results = Container("HSB_RNLAYOUT", "RESULTS", "WAITPRESS", {Ends("WAITPRESS", "ACCEPT", "EXIT")});
    results.parameters = {{"LAYOUT", {std::to_string(kResultsLayout)}}};
    NodeSpec waitPress = Leaf("HSB_WAIT4IN", "WAITPRESS");
    // A profile that is not there yet is made by the load: both exits go on to the sign-in.
    ChildSpec loadProfile{"LOADPROF",
                          {ExitSpec{"EXIT", kStart, "", {LinkSpec{"ENTER", "SIGNIN"}}},
                           ExitSpec{"EXIT_NO_PRF", kStart, "", {LinkSpec{"ENTER", "SIGNIN"}}}}};
    // The world is named when the first player binds; once signed in, the flow loads it and
    // brings the game up behind a loading screen (the triggers come on); the menu and its events
    // run in the game. Each event plays under the playing state, which on its way out quits what
    // is left of the event and lets the cars go.
    NodeSpec inGame = Container("BINGAME", "INGAME", "MAINMENU",
                                {Then("MAINMENU", "CLOSE", "EVENT"), Then("EVENT", "EXIT", "MAINMENU")});
    NodeSpec event = Container("HSM_PLAYING", "EVENT", "CHALMODE",
                               {Then("CHALMODE", "EXIT", "WAITMODE"), Then("WAITMODE", "EXIT", "PLAYIT"),
                                Then("PLAYIT", "EXIT_CHAL", "STARTCHAL"), Then("STARTCHAL", "EXIT", "RACEREADY"),
                                Then("RACEREADY", "EXIT", "RACEHUD"), Then("RACEHUD", "EXIT", "RACEOVER"),
                                Then("RACEOVER", "EXIT", "EVRESULTS"), Ends("EVRESULTS", "EXIT", "EXIT")});
    const std::vector<NodeSpec> nodes = {
        root,
        Container("HSB_RUNCHILD", "STARTUP", "LOCALECHK",
                  {Then("LOCALECHK", "EXIT", "LOADALL"), Then("LOADALL", "EXIT", "WAITGFX"),
                   Then("WAITGFX", "EXIT", "STARTSCRIPT"), Ends("STARTSCRIPT", "EXIT", "EXIT")}),
        Leaf("LOCALECHECK", "LOCALECHK"),
        Leaf("LOAD_ALL", "LOADALL"),
        Leaf("BWAIT4GFX", "WAITGFX"),
        script,
        Leaf("HSB_PLCHLDR", "SCRIPTDONE"),
        Container("HSB_RUNCHILD", "FRONTEND", "STARTSCRN",
                  {Then("STARTSCRN", "EXIT", "LOADPROF"), loadProfile, Then("SIGNIN", "EXIT", "LOADWORLD"),
                   Then("LOADWORLD", "EXIT", "INGAME")}),
        startScreen,
        pressStart,
        Leaf("LOADPROFILE", "LOADPROF"),
        signIn,
        Leaf("SELECT_PROF", "SELECTPROF"),
        Leaf("LOADWORLD", "LOADWORLD"),
        inGame,
        mainMenu,
        event,
        challengeMode,
        Leaf("HSB_PLCHLDR", "MODEDONE"),
        Leaf("WAITCHALLGM", "WAITMODE"),
        Leaf("BPLAYIT", "PLAYIT"),
        Leaf("START_CHAL", "STARTCHAL"),
        raceReady,
        Leaf("HSB_PLCHLDR", "READYDONE"),
        raceHud,
        Leaf("CHALL_END", "WAITEND"),
        raceOver,
        Leaf("HSB_PLCHLDR", "OVERDONE"),
        eventResults,
        results,
        waitPress,
    };
    return HSMGraph::GraphWriter().Write(nodes, "GAMEFLOW", "HSB_RUNCHILD");
}

Bundle BuildFlowGraphBundle()
{
    Resource graph{kFlowGraphResource, flow_data::kFlowGraphType, 0, BuildFlowGraph(), {}, {}, {}};
    return {kFlowGraphBundle, false, {graph}};
}

std::vector<FlowScript> FlowScripts()
{
    return {{kFlowLibraryScriptId, "FlowLibrary", true, flow_data::kFlowLibraryScript},
            {kStartUpScriptId, "StartUp", false, flow_data::kStartUpScript},
            {kPlayEventScriptId, "PlayEvent", false, flow_data::kPlayEventScript},
            {kRaceReadyScriptId, "RaceReady", false, flow_data::kRaceReadyScript},
            {kRaceOverScriptId, "RaceOver", false, flow_data::kRaceOverScript}};
}

Bundle BuildScriptBundle(const std::vector<FlowScript>& scripts)
{
    using namespace flow_data;
    std::string manifest = "<?xml version=\"1.0\"?>\n<Scripts>\n";
    Bundle bundle{kScriptBundle, false, {}};
    for (const FlowScript& s : scripts)
    {
        manifest += "  <Script name=\"" + s.name + "\" id=\"" + std::to_string(s.id) + "\" ismasterscript=\"" +
                    (s.master ? "true" : "false") + "\"/>\n";
        Resource script{s.name, kTextType, 0, StoredText(s.text), {}, {}, {}};
        script.id = NumberedIdOf(s.id);
        bundle.resources.push_back(script);
    }
    manifest += "</Scripts>\n";
    bundle.resources.insert(bundle.resources.begin(),
                            Resource{kScriptManifest, kTextType, 0, StoredText(manifest), {}, {}, {}});
    return bundle;
}

std::vector<FlowScript> AllScripts()
{
    std::vector<FlowScript> scripts = FlowScripts();
    scripts.push_back({kChallengeScriptNumber, "ChallengePrimitives", true, ChallengeScriptText()});
    return scripts;
}

std::string SampleRaceInput()
{
    return "# The player's keys for one race, for dovgame --input: frame, key, down or up.\n"
           "# Start on the start screen.\n"
           "300 space down\n"
           "303 space up\n"
           "# The main menu: the race is the first event; accept starts it.\n"
           "480 enter down\n"
           "483 enter up\n"
           "# The race: full throttle (the keyboard's accelerate key).\n"
           "580 a down\n"
           "1160 a up\n"
           "# The results: accept goes back to the main menu.\n"
           "1240 enter down\n"
           "1243 enter up\n";
}

bool WriteFlowData(const std::string& folder, std::string* error)
{
    if (!WriteBundles(folder, {BuildFlowGraphBundle(), BuildScriptBundle(AllScripts())}, error))
        return false;
    const std::string path = folder + "/" + kSampleRaceInput;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    const std::string text = SampleRaceInput();
    bool written = file != nullptr && std::fwrite(text.data(), 1, text.size(), file) == text.size();
    if (file != nullptr)
        written = std::fclose(file) == 0 && written;
    if (!written && error != nullptr)
        *error = "cannot write " + path;
    return written;
}
} // namespace WorldData
