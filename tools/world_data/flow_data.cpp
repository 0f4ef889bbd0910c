#include "tools/world_data/flow_data.h"

#include "tools/world_data/game_logic_data.h"
#include "tools/world_data/movie_data.h"
#include "tools/world_data/music_data.h"
#include "tools/world_data/sign_in_data.h"
#include "tools/world_data/ui_screen_layouts.h"

#include "flow/machine/hsm_graph_writer.h"

#include <algorithm>
#include <cstdio>
#include "tools/world_data/bundle_bytes.h"
#include "tools/world_data/ui_data.h"
#include "tools/world_data/ui_screen_layouts.h"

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
// How long the game error's screen stays up before the flow clears the error, in seconds of game
// time.
constexpr char kGameErrorSeconds[] = "5";
// The longest an online race's results wait for the accept key, in seconds of game time: as long
// as a game waits for the online game to end.
constexpr char kOnlineResultsSeconds[] = "45";
// The game errors the flow routes by: none, a race given up, a lost online game.
constexpr uint32_t kNoGameError = 0;
constexpr uint32_t kGivenUpError = 623736;
constexpr uint32_t kLostConnectionError = 590506;
// The lobby's end when the player left it; its "EXIT_LEAVE" is the online game gone from under it.
constexpr char kLobbyLeftExit[] = "LEFT";
// The exit of an event that ended with a game error.
constexpr char kEndedByErrorExit[] = "ERROR";
// The exit of an online race whose results are over, back to its game's lobby for the next race.
constexpr char kNextRaceExit[] = "EXIT_LOBBY";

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
// A child whose exits each start a state of their own.
ChildSpec Routes(const std::string& child, const std::vector<std::pair<std::string, std::string>>& exits)
{
    ChildSpec routed{child, {}};
    for (const auto& [exit, next] : exits)
        routed.exits.push_back(ExitSpec{exit, kStart, "", {LinkSpec{"ENTER", next}}});
    return routed;
}
// The check after a race by the game error: none goes on to the results state named; the errors
// end the event with its error exit.
ChildSpec ErrorCheck(const std::string& results)
{
    return {"ERRCHECK",
            {ExitSpec{std::to_string(kNoGameError), kStart, "", {LinkSpec{"ENTER", results}}},
             ExitSpec{std::to_string(kGivenUpError), kFinish, kEndedByErrorExit, {}},
             ExitSpec{std::to_string(kLostConnectionError), kFinish, kEndedByErrorExit, {}}}};
}
// The reporter's value the race-ready script sets: whether the event has a route.
constexpr char kRouteBinding[] = "ChallengeReporter.Boolean[\"Route\"]";
// The choice of the event's HUD by that value: the race's, or the pursuit's.
ChildSpec HudChoice()
{
    return Routes("HUDCHOICE", {{"true", "RACEHUD"}, {"false", "PURSUITHUD"}});
}
// A state entered through "ENTER" with no children of its own.
NodeSpec Leaf(const std::string& type, const std::string& id)
{
    return {type, id, kContainerKind, {{"ENTER", 0, {}}}, {}, {}};
}

using HSMGraph::Objects;
using HSMGraph::ParameterSpec;

ParameterSpec Text(const std::string& id, const std::string& value)
{
    return {id, {value}};
}
ParameterSpec Number(const std::string& id, uint32_t value)
{
    return {id, {std::to_string(value)}};
}
// An edit text of a sign-in screen: its name, title, keyboard title and longest text, and the
// bound value it starts from ("" for none).
std::vector<ParameterSpec> EditText(const std::string& name, uint32_t title, uint32_t maxCharacters,
                                    const std::string& initialValue = "")
{
    std::vector<ParameterSpec> fields = {Text("Name", name), Number("Title", title), Number("KeyBTitle", title),
                                         Number("MaxChar", maxCharacters)};
    if (!initialValue.empty())
        fields.push_back(Text("InitVal", initialValue));
    return fields;
}
std::vector<ParameterSpec> Command(const std::string& name, uint32_t title)
{
    return {Text("Name", name), Number("Title", title)};
}
std::vector<ParameterSpec> Background(uint32_t title, uint32_t description)
{
    return {Number("Title", title), Number("Desc", description), Number("Step", 1)};
}
// A sign-in screen: the state that adds its controls, whose children then run.
NodeSpec Screen(const std::string& id, const std::string& screen, const std::string& first,
                std::vector<ChildSpec> children, std::vector<ParameterSpec> controls)
{
    NodeSpec node = Container("SI_ADD_CNTRL", id, first, std::move(children));
    node.parameters = {Text("Screen", screen)};
    for (ParameterSpec& p : controls)
        node.parameters.push_back(std::move(p));
    return node;
}
// The keyboard for an edit text of the screen.
NodeSpec Keyboard(const std::string& id, const std::string& control, bool password, bool email)
{
    NodeSpec node = Leaf("HSM_KEYB_ENT", id);
    node.parameters = {Text("DataContext", control), Text("IsPassword", password ? "true" : "false"),
                       Text("IsEMail", email ? "true" : "false")};
    return node;
}
NodeSpec Operation(const std::string& id, const std::string& operation)
{
    NodeSpec node = Leaf("HSM_SERV_OP", id);
    node.parameters = {Text("Operation", operation)};
    return node;
}
// A child whose exits each end its parent with an exit of the parent's own.
ChildSpec EndsWith(const std::string& child, const std::vector<std::pair<std::string, std::string>>& exits)
{
    ChildSpec ending{child, {}};
    for (const auto& [exit, parentExit] : exits)
        ending.exits.push_back(ExitSpec{exit, kFinish, parentExit, {}});
    return ending;
}
// An operation of a screen whose success starts the next state and whose failure ends the
// screen with "FAILURE".
ChildSpec ThenOrFail(const std::string& child, const std::string& next)
{
    return {child,
            {ExitSpec{"SUCCESS", kStart, "", {LinkSpec{"ENTER", next}}}, ExitSpec{"FAILURE", kFinish, "FAILURE", {}}}};
}
// A list control of a screen: its name, title, list number and whether it is sorted.
std::vector<ParameterSpec> ListControl(const std::string& name, uint32_t title, uint32_t items, bool sorted)
{
    std::vector<ParameterSpec> fields = {Text("Name", name), Number("Title", title), Number("Items", items)};
    if (!sorted)
        fields.push_back(Text("Sort", "false"));
    return fields;
}
// The menus of the list choice and of the date's day, month and year.
const char kListMenu[] = "SignInStateList";
const std::vector<std::string> kDateMenus = {"SignInStateDateDay", "SignInStateDateMonth", "SignInStateDateYear"};
// The states of one choice on a screen: the control gets the focus (`id`), its choices go into
// the menus (`id` + "SHOW") and the player picks with the controller (`id` + "MENU"); accept
// keeps the pick, cancel the earlier choice, and either passes the focus on.
std::vector<NodeSpec> Choice(const std::string& id, const std::string& control, const std::string& display,
                             const std::vector<std::string>& menus)
{
    NodeSpec focus = Container("SIGNIN_CNTRL", id, id + "SHOW",
                               {EndsWith(id + "SHOW", {{"ACCEPT", "EXIT_NEXT"}, {"CANCEL", "EXIT_NEXT"}})});
    focus.parameters = {Text("DataContext", control)};
    NodeSpec show = Container(display, id + "SHOW", id + "MENU",
                              {EndsWith(id + "MENU", {{"ACCEPT", "ACCEPT"}, {"CANCEL", "CANCEL"}})});
    show.parameters = {{"MENU_NAME", menus}};
    NodeSpec run = Leaf("HSB_RUNMENL", id + "MENU");
    run.parameters = {{"MENU_NAME", menus}, Number("SLOT_COUNT", 8)};
    return {focus, show, run};
}

const char kStartUpScript[] = R"(-- The start-up state's script: the flow calls Execute as the state is entered and Finish as
-- it leaves. The game's music starts here and plays on through the menus and the races, and the
-- friends' notices (feedback group 299332) load for the whole game.
StartUp = { executed = 0, finished = 0 }

function StartUp.Execute()
    StartUp.executed = StartUp.executed + 1
    PlayMusic(367901)
    LoadFeedbackGroup(299332)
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
-- screen takes the start's place and then goes too), and the event's report starts: in an online
-- game the multiplayer race's report (7), which goes with the game's id, and the online race's
-- notices (feedback group 590115) load until the race is over. An online race first sets this
-- machine's network clock to the host's: the cars' states the machines send each other are
-- stamped with it, and a machine whose game started earlier or later than the host's would
-- otherwise hold the other's states for as long as their clocks are apart, or take them as that
-- old. The local car's pad rumbles with its crashes and contacts while the race runs. The flow
-- then shows the event's HUD by the reporter's "Route": a race, whose checkpoints make a route,
-- has the race HUD; a pursuit, with no route, its own. An event ended before it ran (its world
-- could not be loaded) has no challenge left to ask, and shows the race HUD before its error.
RaceReady = { executed = 0, notices = false }

function RaceReady.Execute()
    RaceReady.executed = RaceReady.executed + 1
    SetReporterValue("Route", GetCheckpointCount() > 1 or not IsInChallenge())
    ShowLoadingScreen(true)
    ShowLoadingScreen(false)
    EnableLocalRaceCarRumble(true)
    if IsOnline() then
        SyncTime()
        LoadFeedbackGroup(590115)
        RaceReady.notices = true
        StartVantixGameReport(7)
    else
        StartVantixGameReport(0)
    end
    return ExitState("EXIT")
end

function RaceReady.Finish()
end
)";

static_assert(kMusicPlaylist == 367901, "the start-up script plays the playlist by this number");
static_assert(kNotificationsFeedbackGroup == 590115, "the race scripts load and unload the notices by this number");
static_assert(kFriendsFeedbackGroup == 299332, "the start-up script loads the friends' notices by this number");

const char kRaceOverScript[] = R"(-- The challenge has ended: the event's report, which took the local player's result as the
-- challenge ended, stops; the results state writes it into the profile as the results screen
-- ends. The pad rumbles no more.
RaceOver = { executed = 0 }

function RaceOver.Execute()
    RaceOver.executed = RaceOver.executed + 1
    StopVantixGameReport(true)
    EnableLocalRaceCarRumble(false)
    if RaceReady ~= nil and RaceReady.notices then
        UnloadFeedbackGroup(590115)
        RaceReady.notices = false
    end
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
    // The game opens with its movie, played to its end once on the movie's screen, whose video
    // shows its picture: the movie starts once that screen is up, so its first picture is seen.
    // Before the start screen no controller is bound, so the skip is the start screen's own: any
    // button of any controller ends the movie (and binds that controller, which the start screen
    // lets go again to ask for its press).
    NodeSpec introMovie = Container("HSB_PLAYMOV", "INTROMOVIE", "SKIPMOVIE", {Ends("SKIPMOVIE", "EXIT", "EXIT")});
    introMovie.parameters = {Number("MOVIE", kIntroMovie), {"SOUND", {}}, Text("LOOP", "false")};
    NodeSpec movieScreen = Container("HSB_RNLAYOUT", "MOVIESCRN", "INTROMOVIE", {Ends("INTROMOVIE", "EXIT", "EXIT")});
    movieScreen.parameters = {{"LAYOUT", {std::to_string(kMovieLayout)}}};
    NodeSpec skipMovie = Leaf("HSB_P1BIND", "SKIPMOVIE");
    skipMovie.parameters = {{"AnyButton", {"true"}}};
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
    // An event with a route (a race) shows the race HUD; a pursuit, which has none, its own HUD
    // without the route's rows. The race-ready script tells which, in the reporter's "Route".
    NodeSpec pursuitHud = raceHud;
    pursuitHud.id = "PURSUITHUD";
    pursuitHud.parameters = {{"LAYOUT", {std::to_string(kPursuitHudLayout)}}};
    NodeSpec hudChoice = Leaf("HSB_SEL_EX_B", "HUDCHOICE");
    hudChoice.parameters = {Text("Binding Path", kRouteBinding)};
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
    // Signed in, the main menu's online keys make an online race (open to everyone) or find one
    // by matchmaking, with the playlist and car tier the menu chose; either way the flow waits
    // until the game is there and goes into its lobby, or back to the menu at once when it
    // failed. Its third key goes back into the lobby of the game it is in (a menu without a game
    // comes straight back). The lobby ends in the event once the race has started, or back at
    // the menu when the game is gone. An online race over goes back into its game's lobby, by
    // the same check that the game is still there.
    NodeSpec inGame =
        Container("BINGAME", "INGAME", "MAINMENU",
                  {Routes("MAINMENU", {{"CLOSE", "EVENT"},
                                       {kMainMenuSignInExit, "SIGNINUI"},
                                       {kMainMenuPhotoExit, "PHOTOUI"},
                                       {kMainMenuOptionsExit, "OPTIONSUI"},
                                       {kCreateGameExit, "NETCREATE"},
                                       {kQuickJoinExit, "NETQJOIN"},
                                       {kLaunchGameExit, "LOBBYCHECK"},
                                       {kMainMenuFriendsExit, "FRIENDSUI"}}),
                   Routes("EVENT", {{"EXIT", "MAINMENU"}, {kEndedByErrorExit, "GAMEERRUI"}}),
                   Then("SIGNINUI", "EXIT", "MAINMENU"),
                   Then("PHOTOUI", "EXIT", "MAINMENU"), Then("OPTIONSUI", "EXIT", "MAINMENU"),
                   Routes("NETCREATE", {{"SUCCESS", "LOBBYUI"}, {"FAILED", "MAINMENU"}}),
                   Routes("NETQJOIN",
                          {{"SUCCESS", "LOBBYUI"}, {"FAILED", "MAINMENU"}, {"CANCELLED", "MAINMENU"}, {"NO_PRIV", "MAINMENU"}}),
                   Routes("LOBBYUI", {{"EXIT", "NETEVENT"},
                                      {kLobbyLeftExit, "MAINMENU"},
                                      {"EXIT_LEAVE", "LINKLOST"},
                                      {"EXIT_P2PFAIL", "LINKLOST"}}),
                   Then("LINKLOST", "EXIT", "GAMEERRUI"),
                   Routes("NETEVENT", {{"EXIT", "MAINMENU"},
                                       {kNextRaceExit, "LOBBYCHECK"},
                                       {"LOST", "GAMEERRUI"},
                                       {kEndedByErrorExit, "GAMEERRUI"}}),
                   Then("GAMEERRUI", "EXIT", "MAINMENU"),
                   Routes("LOBBYCHECK", {{"YES", "LOBBYUI"}, {"NO", "MAINMENU"}}),
                   Routes("FRIENDSUI", {{kFriendsBackExit, "MAINMENU"}, {kFriendsJoinExit, "NETJOIN"}}),
                   Routes("NETJOIN", {{"SUCCESS", "LOBBYUI"}, {"FAILED", "MAINMENU"}})});
    // The friends screen is a page context of its own, which goes back to the menu, or into the
    // game of the invite the player accepted there (joined by the inviter's id), and on into its
    // lobby; a join that fails goes back to the menu.
    NodeSpec friendsScreen = Leaf("RUNPRCONTEXT", "FRIENDSUI");
    friendsScreen.parameters = {
        {"CONTEXT_NAME", {kFriendsContext}}, {"DEF_PG_NAME", {kFriendsPage}}, {"SUSPEND", {"false"}}};
    // A player the online game took out of its lobby for a lost connection (its peer link never
    // came up), or whose online game went from under its lobby (the server lost), is told so on
    // the game error's screen before the menu; a player who left the lobby goes back to the menu.
    // The menu's key back into the lobby goes there only with a game to go back to.
    NodeSpec lobbyCheck = Leaf("IN_ON_GAME", "LOBBYCHECK");
    NodeSpec linkLost = Leaf("SET_GAME_ERR", "LINKLOST");
    linkLost.parameters = {Text("Error String", std::to_string(kLostConnectionError))};
    // An online race whose online game is gone by its end (the server lost) has no results to
    // show: the game error its end raised is shown on its screen for a while, then cleared, and
    // the player is back on the menu, offline.
    NodeSpec gameErrorScreen =
        Container("HSB_RNLAYOUT", "GAMEERRUI", "GAMEERROR", {Ends("GAMEERROR", "EXIT", "EXIT")});
    gameErrorScreen.parameters = {{"LAYOUT", {std::to_string(kGameErrorLayout)}}};
    NodeSpec gameError =
        Container("GAMEERROR", "GAMEERROR", "ERRORSHOWN", {Then("ERRORSHOWN", "EXIT", "ERRORCLEAR"), Ends("ERRORCLEAR", "EXIT", "EXIT")});
    NodeSpec errorShown = Leaf("WAIT4TIME", "ERRORSHOWN");
    errorShown.parameters = {Text("TIME", kGameErrorSeconds)};
    NodeSpec errorClear = Leaf("SET_GAME_ERR", "ERRORCLEAR");
    errorClear.parameters = {Text("Error String", "0")};
    // The lobby's screen shows for as long as the lobby runs, and the car choice's below it
    // while the players choose their cars.
    NodeSpec lobbyScreen = Container(
        "HSB_RNLAYOUT", "LOBBYUI", "LOBBY",
        {EndsWith("LOBBY", {{"EXIT", "EXIT"},
                            {kLobbyLeftExit, kLobbyLeftExit},
                            {"EXIT_LEAVE", "EXIT_LEAVE"},
                            {"EXIT_P2PFAIL", "EXIT_P2PFAIL"}})});
    lobbyScreen.parameters = {{"LAYOUT", {std::to_string(kLobbyLayout)}}};
    NodeSpec carSelectScreen =
        Container("HSB_RNLAYOUT", "CARSELUI", "CHOOSECAR", {Ends("CHOOSECAR", "EXIT", "EXIT")});
    carSelectScreen.parameters = {{"LAYOUT", {std::to_string(kCarSelectLayout)}}};
    // The lobby: the router takes the host's phase (a public game waits for its players, a
    // private one for its host's start), and a player of another machine follows the host's
    // phase. Each player presses accept once ready; the race needs two players, and once all are
    // ready the host's countdown runs (cut short when the lobby is full). Then every player has
    // the game mode's time to choose a car, and the host starts the race once every player's
    // link is up; another player's game waits for that start. The lobby ends as the race starts;
    // a player who leaves, or whose game is gone, goes back to the menu.
    NodeSpec lobby = Container(
        "LOBBY", "LOBBY", "LOBBYROUTE",
        {Routes("LOBBYROUTE", {{"WAIT_PLAYERS", "LOBBYWAIT"}, {"WAIT_HOST", "LOBBYHOST"}, {"CHOOSE_CAR", "CARSELUI"}}),
         Routes("LOBBYWAIT", {{"EXIT", "CARSELUI"}, {"HOST_CHANGE", "LOBBYROUTE"}, {"LEAVE_GAME", "NETLEAVE"}}),
         Routes("LOBBYHOST", {{"EXIT", "CARSELUI"},
                              {"TO_AUTO", "LOBBYWAIT"},
                              {"CHANGE_GMODE", "LOBBYROUTE"},
                              {"HOST_CHANGE", "LOBBYROUTE"},
                              {"LEAVE_GAME", "NETLEAVE"}}),
         Then("CARSELUI", "EXIT", "NETLAUNCH"), EndsWith("NETLAUNCH", {{"EXIT", "EXIT"}, {"DISCONNECT", "EXIT_LEAVE"}}),
         EndsWith("NETLEAVE", {{"SUCCESS", kLobbyLeftExit}, {"FAILED", kLobbyLeftExit}})});
    // The sign-in's screens and photo mode each show their layout for as long as they run.
    NodeSpec signInScreens = Container("HSB_RNLAYOUT", "SIGNINUI", "ONLINE", {Ends("ONLINE", "EXIT", "EXIT")});
    signInScreens.parameters = {{"LAYOUT", {std::to_string(kSignInLayout)}}};
    NodeSpec photoScreen = Container("HSB_RNLAYOUT", "PHOTOUI", "PHOTOMODE", {Ends("PHOTOMODE", "EXIT", "EXIT")});
    photoScreen.parameters = {{"LAYOUT", {std::to_string(kPhotoModeLayout)}}};
    // The options screen shows its layout until the back key.
    NodeSpec optionsScreen =
        Container("HSB_RNLAYOUT", "OPTIONSUI", "OPTIONSWAIT", {Ends("OPTIONSWAIT", "CANCEL", "EXIT")});
    optionsScreen.parameters = {{"LAYOUT", {std::to_string(kOptionsLayout)}}};
    NodeSpec createGame = Leaf("HSB_NET_CRE", "NETCREATE");
    createGame.parameters = {Text("Visibility", "PUBLIC")};
    // Photo mode, until cancel: each press of the snapshot key takes one photo, and the next
    // press waits until that photo's request is complete.
    NodeSpec photoMode = Container("PHOTO_INPUT", "PHOTOMODE", "SNAPWAIT",
                                   {Then("SNAPWAIT", "EXIT", "TAKESNAP"), Then("TAKESNAP", "EXIT", "SNAPDONE"),
                                    Then("SNAPDONE", "EXIT", "SNAPWAIT")});
    NodeSpec event = Container("HSM_PLAYING", "EVENT", "CHALMODE",
                               {Then("CHALMODE", "EXIT", "WAITMODE"), Then("WAITMODE", "EXIT", "PLAYIT"),
                                Then("PLAYIT", "EXIT_CHAL", "STARTCHAL"), Then("STARTCHAL", "EXIT", "RACEREADY"),
                                Then("RACEREADY", "EXIT", "HUDCHOICE"), HudChoice(), Then("RACEHUD", "EXIT", "RACEOVER"),
                                Then("PURSUITHUD", "EXIT", "RACEOVER"), Then("RACEOVER", "EXIT", "ERRCHECK"),
                                ErrorCheck("EVRESULTS"),
                                Ends("EVRESULTS", "EXIT", "EXIT")});
    // After the race the game error tells how it ended: none, and the results follow; a race the
    // game gave up (its world has a hole, or an online game fell behind) has no results, and its
    // error is shown on its screen, which clears it.
    NodeSpec errorCheck = Leaf("HSB_SEL_EX_B", "ERRCHECK");
    errorCheck.parameters = {Text("Binding Path", "System.GameError")};
    // The online race the lobby started plays as any event, but once it is over the flow asks
    // whether the online game is still there: with it, the results; without it, the event ends
    // with "LOST".
    NodeSpec onlineEvent =
        Container("HSM_PLAYING", "NETEVENT", "CHALMODE",
                  {Then("CHALMODE", "EXIT", "WAITMODE"), Then("WAITMODE", "EXIT", "PLAYIT"),
                   Then("PLAYIT", "EXIT_CHAL", "STARTCHAL"), Then("STARTCHAL", "EXIT", "RACEREADY"),
                   Then("RACEREADY", "EXIT", "HUDCHOICE"), HudChoice(), Then("RACEHUD", "EXIT", "RACEOVER"),
                   Then("PURSUITHUD", "EXIT", "RACEOVER"), Then("RACEOVER", "EXIT", "NETCHECK"),
                   ChildSpec{"NETCHECK",
                             {ExitSpec{"YES", kStart, "", {LinkSpec{"ENTER", "ERRCHECK"}}},
                              ExitSpec{"NO", kFinish, "LOST", {}}}},
                   ErrorCheck("NETRESULTS"), Then("NETRESULTS", "EXIT", "SETUPRES"),
                   ChildSpec{"SETUPRES",
                             {ExitSpec{"Exit", kStart, "", {LinkSpec{"ENTER", "NEXTEVENT"}}},
                              ExitSpec{"FAIL", kFinish, "EXIT", {}}}},
                   Then("NEXTEVENT", "EXIT", "BACKLOBBY"), Ends("BACKLOBBY", "EXIT", kNextRaceExit)});
    // The online race's results stay up until the accept key, or until the time the online
    // game's end is waited for is over, so that a player left alone in it goes on by itself.
    // Then the race's end is agreed in its online game (its host ends the game; the others wait
    // for that, for 45 s at most, or go to the menu), the playlist's next event is picked the
    // same way in every game, and the players go back to the game's lobby for another race, when
    // they are still in it (a race ended by a player lost has left it: then the menu).
    NodeSpec onlineResults =
        Container("WAIT4TIME", "NETRESULTS", "EVRESULTS", {Ends("EVRESULTS", "EXIT", "EXIT")});
    onlineResults.parameters = {Text("TIME", kOnlineResultsSeconds)};
    // Online: the main menu's profile key starts the sign-in. The remembered account signs in
    // without a question; without one (or when it no longer works) the login asks for the
    // e-mail address and password on the sign-in screen, each typed on the keyboard. A wrong
    // password asks for it again; any other failure shows its error, and the player goes back
    // to the menu offline. Signed in, the screen says so until the player goes on.
    NodeSpec online = Container(
        "SI_STRT_FLOW", "ONLINE", "SILENTOP",
        {Routes("SILENTOP", {{"SUCCESS", "SIGNEDOK"}, {"FAILURE", "LOGINOP"}, {"SHOW_TOS", "LOGINOP"}}),
         Routes("LOGINOP", {{"SUCCESS", "SIGNEDOK"},
                            {"PC_LOGIN", "PCLOGIN"},
                            {"WRONG_PWD", "PCLOGIN"},
                            {"CREATE", "PCLOGIN"},
                            {"NO_PERSONA", "NOPERSONA"},
                            {"SHOW_TOS", "FAILED"},
                            {"FAILURE", "FAILED"}}),
         Routes("PCLOGIN", {{"EXIT", "PCLOGINOP"}, {"NEW", "NEWOP"}}),
         Routes("PCLOGINOP", {{"SUCCESS", "SIGNEDOK"},
                              {"WRONG_PWD", "BADPASS"},
                              {"PC_LOGIN", "PCLOGIN"},
                              {"CREATE", "FAILED"},
                              {"NO_PERSONA", "NOPERSONA"},
                              {"SHOW_TOS", "FAILED"},
                              {"FAILURE", "FAILED"}}),
         Then("BADPASS", "EXIT", "PCLOGINOP"), Then("NOPERSONA", "EXIT", "ADDPERSONA"),
         Routes("ADDPERSONA", {{"SUCCESS", "SIGNEDOK"}, {"NO_PERSONA", "NOPERSONA"}, {"FAILURE", "FAILED"}}), Then("SIGNEDOK", "EXIT", "SIGNEDIN"), Ends("SIGNEDIN", "EXIT", "EXIT"),
         Routes("NEWOP", {{"COUNTRY_S", "ABOUTYOU"},
                          {"SHOW_TOS", "TERMS"},
                          {"CREATE", "NEWACCOUNT"},
                          {"NO_PERSONA", "NOPERSONA"},
                          {"SUCCESS", "SIGNEDOK"},
                          {"WRONG_PWD", "FAILED"},
                          {"FAILURE", "FAILED"}}),
         Then("ABOUTYOU", "EXIT", "AGEOP"),
         Routes("AGEOP", {{"SHOW_TOS", "TERMS"},
                          {"COUNTRY_S", "ABOUTYOU"},
                          {"CREATE", "NEWACCOUNT"},
                          {"NO_PERSONA", "NOPERSONA"},
                          {"SUCCESS", "SIGNEDOK"},
                          {"WRONG_PWD", "FAILED"},
                          {"FAILURE", "FAILED"}}),
         Routes("TERMS", {{"EXIT", "ACCEPTOP"}, {"FAILURE", "FAILED"}}),
         Routes("ACCEPTOP", {{"CREATE", "NEWACCOUNT"},
                             {"NO_PERSONA", "NOPERSONA"},
                             {"SUCCESS", "SIGNEDOK"},
                             {"WRONG_PWD", "FAILED"},
                             {"FAILURE", "FAILED"}}),
         Then("NEWACCOUNT", "EXIT", "MAKEOP"),
         Routes("MAKEOP", {{"NO_PERSONA", "NOPERSONA"},
                           {"COUNTRY_S", "ABOUTYOU"},
                           {"SHOW_TOS", "TERMS"},
                           {"SUCCESS", "SIGNEDOK"},
                           {"WRONG_PWD", "FAILED"},
                           {"FAILURE", "FAILED"}}),
         Then("FAILED", "EXIT", "SHOWERR"), ChildSpec{"SHOWERR",
                   {ExitSpec{"CONTINUE", kFinish, "EXIT", {}}, ExitSpec{"CANCEL", kFinish, "EXIT", {}}}}});
    online.parameters = {Text("Flow", "ONLINE")};
    // An address left empty on the sign-in screen is a player without an account: the screen
    // ends with "NEW" and the account is made.
    NodeSpec pcLogin = Screen("PCLOGIN", "PCLogin", "EMAILKEY",
                              {Then("EMAILKEY", "EXIT", "NOADDRESS"),
                               ChildSpec{"NOADDRESS",
                                         {ExitSpec{"FALSE", kStart, "", {LinkSpec{"ENTER", "PASSKEY"}}},
                                          ExitSpec{"TRUE", kFinish, "NEW", {}}}},
                               Ends("PASSKEY", "EXIT", "EXIT")},
                              {Objects("Background", {Background(kSignInTitleText, 0)}),
                               Objects("EditText", {EditText("EMail", kEMailText, 256),
                                                    EditText("Password", kPasswordText, 64)}),
                               Objects("Command", {Command("Login", kSignInTitleText)})});
    NodeSpec badPassword =
        Screen("BADPASS", "IncorrectPassword", "AGAINKEY", {Ends("AGAINKEY", "EXIT", "EXIT")},
               {Objects("Background", {Background(kIncorrectPasswordText, 0)}),
                Objects("EditText", {EditText("EMail", kEMailText, 256, "SignInState.Params.EMail"),
                                     EditText("Password", kPasswordText, 64)})});
    // An account without a persona yet: the player names one, which the account takes.
    NodeSpec noPersona =
        Screen("NOPERSONA", "NoPersona", "PERSONAKEY", {Ends("PERSONAKEY", "EXIT", "EXIT")},
               {Objects("Background", {Background(kNoPersonaText, 0)}),
                Objects("EditText", {EditText("Persona", kPersonaText, kPersonaCharacters)})});
    NodeSpec personaKeyboard = Leaf("HSM_KEYB_ENT", "PERSONAKEY");
    personaKeyboard.parameters = {Text("DataContext", "Persona"), Text("IsPassword", "false"),
                                  Text("IsGamerTag", "true")};
    NodeSpec signedIn = Screen("SIGNEDIN", "SignedIn", "SIGNEDWAIT", {Ends("SIGNEDWAIT", "ACCEPT", "EXIT")},
                               {Objects("Background", {Background(kSignedInText, 0)}),
                                Objects("Command", {Command("Continue", kContinueText)})});
    NodeSpec noAddress = Leaf("SI_EDT_EMPT", "NOADDRESS");
    noAddress.parameters = {Text("DataContext", "EMail")};
    // A new account: the player's country, language and birth date, each chosen from its list
    // (the birth date's day, month and year side by side), then the terms to accept, then the
    // new account's address and password; the persona follows as for any account without one.
    NodeSpec aboutYou = Screen(
        "ABOUTYOU", "PCCreateStep1Page2", "COUNTRY",
        {Then("COUNTRY", "EXIT_NEXT", "LANGUAGE"), Then("LANGUAGE", "EXIT_NEXT", "BIRTH"),
         Ends("BIRTH", "EXIT_NEXT", "EXIT")},
        {Objects("Background", {Background(kAccountDetailsText, 0)}),
         Objects("List", {ListControl("Country", kCountryText, kCountryList, true),
                          ListControl("Language", kLanguageText, kLanguageList, false)}),
         Objects("Date", {{Text("Name", "DateOfBirth"), Number("Title", kDateOfBirthText),
                           Number("Months", kMonthList), Text("InitDay", "SignInState.Params.Day"),
                           Text("InitMonth", "SignInState.Params.Month"),
                           Text("InitYear", "SignInState.Params.Year")}})});
    // The legal documents: where they are, the terms' and the privacy notice's texts fetched,
    // then each shown until accept.
    NodeSpec terms = Screen("TERMS", "ReviewT&C", "TERMSWHERE",
                            {ThenOrFail("TERMSWHERE", "TERMSTEXT"), ThenOrFail("TERMSTEXT", "PRIVACYTEXT"),
                             ThenOrFail("PRIVACYTEXT", "TERMSPAGE"), Then("TERMSPAGE", "EXIT", "PRIVACYPAGE"),
                             Ends("PRIVACYPAGE", "EXIT", "EXIT")},
                            {Objects("Background", {Background(kTermsText, 0)}),
                             Objects("Command", {Command("Accept", kAcceptText)})});
    NodeSpec termsPage = Screen("TERMSPAGE", "TofSDisplay", "TERMSWAIT", {Ends("TERMSWAIT", "ACCEPT", "EXIT")},
                                {Objects("LongMessage", {{Text("Name", "TofS"), Number("Title", kTermsText),
                                                          Text("InitVal", "SignInState.Params.TofS"),
                                                          Text("LineCount", "SignInState.Params.TofSLineCount")}})});
    NodeSpec privacyPage =
        Screen("PRIVACYPAGE", "PrivacyDisplay", "PRIVACYWAIT", {Ends("PRIVACYWAIT", "ACCEPT", "EXIT")},
               {Objects("LongMessage", {{Text("Name", "Privacy"), Number("Title", kTermsText),
                                         Text("InitVal", "SignInState.Params.Privacy"),
                                         Text("LineCount", "SignInState.Params.PrivacyLineCount")}})});
    NodeSpec newAccount =
        Screen("NEWACCOUNT", "CreateNewAccount", "NEWMAILKEY",
               {Then("NEWMAILKEY", "EXIT", "NEWPASSKEY"), Ends("NEWPASSKEY", "EXIT", "EXIT")},
               {Objects("Background", {Background(kNewAccountText, 0)}),
                Objects("EditText", {EditText("EMail", kEMailText, 256), EditText("Password", kPasswordText, 64)})});
    NodeSpec signedOk = Leaf("SETSUCCESSLO", "SIGNEDOK");
    signedOk.parameters = {Number("Level", kSignInSuccessLevel)};
    NodeSpec failed = Leaf("SETFAILLOGIN", "FAILED");
    failed.parameters = {Number("Level", kSignInFailureLevel)};
    NodeSpec showError = Leaf("SI_SHOW_ERR", "SHOWERR");
    showError.parameters = {Number("ErrorList", kSignInErrorList), Number("StdLayout", kMainMenuScreen),
                            Number("BtnLayout", kMainMenuScreen), Text("ShowLoad", "false")};

    std::vector<NodeSpec> nodes = {
        root,
        Container("HSB_RUNCHILD", "STARTUP", "LOCALECHK",
                  {Then("LOCALECHK", "EXIT", "LOADALL"), Then("LOADALL", "EXIT", "WAITGFX"),
                   Then("WAITGFX", "EXIT", "STARTSCRIPT"), Ends("STARTSCRIPT", "EXIT", "EXIT")}),
        Leaf("LOCALECHECK", "LOCALECHK"),
        Leaf("LOAD_ALL", "LOADALL"),
        Leaf("BWAIT4GFX", "WAITGFX"),
        script,
        Leaf("HSB_PLCHLDR", "SCRIPTDONE"),
        Container("HSB_RUNCHILD", "FRONTEND", "MOVIESCRN",
                  {Then("MOVIESCRN", "EXIT", "STARTSCRN"), Then("STARTSCRN", "EXIT", "LOADPROF"), loadProfile, Then("SIGNIN", "EXIT", "LOADWORLD"),
                   Then("LOADWORLD", "EXIT", "INGAME")}),
        movieScreen,
        introMovie,
        skipMovie,
        startScreen,
        pressStart,
        Leaf("LOADPROFILE", "LOADPROF"),
        signIn,
        Leaf("SELECT_PROF", "SELECTPROF"),
        Leaf("LOADWORLD", "LOADWORLD"),
        inGame,
        mainMenu,
        friendsScreen,
        Leaf("HSB_NET_JOI", "NETJOIN"),
        createGame,
        Leaf("HSB_NET_QJO", "NETQJOIN"),
        lobbyCheck,
        lobbyScreen,
        lobby,
        carSelectScreen,
        Leaf("LOBBYROUTER", "LOBBYROUTE"),
        Leaf("WAITFORPLAYE", "LOBBYWAIT"),
        Leaf("WAITFORHOST", "LOBBYHOST"),
        Leaf("CHOOSECAR", "CHOOSECAR"),
        Leaf("LAUNCH", "NETLAUNCH"),
        Leaf("HSB_NET_LEA", "NETLEAVE"),
        photoScreen,
        optionsScreen,
        Leaf("HSB_WAIT4IN", "OPTIONSWAIT"),
        photoMode,
        Leaf("PHOTO_LISTEN", "SNAPWAIT"),
        Leaf("TAKEPHOTO", "TAKESNAP"),
        Leaf("PHOTO_COMPL", "SNAPDONE"),
        event,
        onlineEvent,
        Leaf("IN_ON_GAME", "NETCHECK"),
        errorCheck,
        onlineResults,
        Leaf("SETUPRESULTS", "SETUPRES"),
        Leaf("PICKNEXTEVEN", "NEXTEVENT"), Leaf("BACK2LOBBY", "BACKLOBBY"),
        linkLost,
        gameErrorScreen,
        gameError,
        errorShown,
        errorClear,
        challengeMode,
        Leaf("HSB_PLCHLDR", "MODEDONE"),
        Leaf("WAITCHALLGM", "WAITMODE"),
        Leaf("BPLAYIT", "PLAYIT"),
        Leaf("START_CHAL", "STARTCHAL"),
        raceReady,
        Leaf("HSB_PLCHLDR", "READYDONE"),
        hudChoice,
        raceHud,
        pursuitHud,
        Leaf("CHALL_END", "WAITEND"),
        raceOver,
        Leaf("HSB_PLCHLDR", "OVERDONE"),
        eventResults,
        results,
        waitPress,
        signInScreens,
        online,
        Operation("SILENTOP", "SilentLogin"),
        Operation("LOGINOP", "Login"),
        pcLogin,
        Keyboard("EMAILKEY", "EMail", false, true),
        Keyboard("PASSKEY", "Password", true, false),
        Operation("PCLOGINOP", "PCLogin"),
        badPassword,
        Keyboard("AGAINKEY", "Password", true, false),
        noPersona,
        personaKeyboard,
        Operation("ADDPERSONA", "AddPersona"),
        signedOk,
        signedIn,
        Leaf("HSB_WAIT4IN", "SIGNEDWAIT"),
        failed,
        showError,
        noAddress,
        Operation("NEWOP", "PrepareCreateAccount"),
        aboutYou,
        Operation("AGEOP", "SetAccountInfo"),
        terms,
        Operation("TERMSWHERE", "RetrieveToSUrls"),
        Operation("TERMSTEXT", "RetrieveToS"),
        Operation("PRIVACYTEXT", "RetrievePrivacy"),
        termsPage,
        Leaf("HSB_WAIT4IN", "TERMSWAIT"),
        privacyPage,
        Leaf("HSB_WAIT4IN", "PRIVACYWAIT"),
        Operation("ACCEPTOP", "AcceptTofS"),
        newAccount,
        Keyboard("NEWMAILKEY", "EMail", false, true),
        Keyboard("NEWPASSKEY", "Password", true, false),
        Operation("MAKEOP", "CreateAccount"),
    };
    for (std::vector<NodeSpec> choice : {Choice("COUNTRY", "Country", "SI_DISP_LIST", {kListMenu}),
                                         Choice("LANGUAGE", "Language", "SI_DISP_LIST", {kListMenu}),
                                         Choice("BIRTH", "DateOfBirth", "SI_DISP_DATE", kDateMenus)})
        nodes.insert(nodes.end(), choice.begin(), choice.end());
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

namespace
{
// The player's race keys from the frame `from` on, when the race's countdown may already run:
// full throttle (the keyboard's accelerate key) to well past the finish.
constexpr uint32_t kRaceDriveFrames = 845;
} // namespace

std::vector<KeyLine> RaceDriveKeys(uint32_t from)
{
    return {{from, "# The race: full throttle (the keyboard's accelerate key) from its countdown on."},
            {from, "a down"},
            {from + kRaceDriveFrames, "a up"}};
}

std::string KeyFileText(std::vector<KeyLine> lines)
{
    std::stable_sort(lines.begin(), lines.end(), [](const KeyLine& a, const KeyLine& b) { return a.first < b.first; });
    std::string text;
    for (const auto& [at, what] : lines)
        text += (what.starts_with("#") ? what : std::to_string(at) + " " + what) + "\n";
    return text;
}

std::string SampleRaceInput()
{
    // Each key comes as soon as its screen takes it, whether the game runs one step a frame or
    // at the machine's pace, when the screens come earlier.
    std::vector<KeyLine> lines = {
        {0, "# The player's keys for one race, for dovgame --input: frame, key, down or up. Each key"},
        {0, "# comes as soon as its screen takes it."},
        {0, "# Start on the start screen: space held down binds the controller as soon as the screen"},
        {0, "# asks for a button."},
        {30, "space down"},
        {30, "# The main menu: the race is the first event; accept starts it. The menu takes a press"},
        {30, "# once its page is in, so accept is pressed every 20 frames until well after that (the"},
        {30, "# event's loading and its race read no accept) and long before the results could come."},
        {300, "space up"}};
    for (uint32_t frame = 150; frame <= 470; frame += 20)
    {
        lines.emplace_back(frame, "enter down");
        lines.emplace_back(frame + 3, "enter up");
    }
    const std::vector<KeyLine> race = RaceDriveKeys(kSampleRaceFrom);
    lines.insert(lines.end(), race.begin(), race.end());
    const uint32_t results = race.back().first + 100;
    lines.insert(lines.end(), {{results, "# The results: accept goes back to the main menu."},
                               {results, "enter down"},
                               {results + 3, "enter up"}});
    return KeyFileText(std::move(lines));
}

namespace
{
// The circuit's drive, from the frame its countdown has run by: the keys and the frame of each
// after the first throttle. The throttle (a) down the grid's road and round the loop, the brake (z)
// before each bend and short presses of the steering keys to keep to the road's middle, two laps
// round and over the finish line, where every key is let go and the finish's own drive brings the
// car to a stop.
constexpr uint32_t kCircuitDriveFrom = 700;
const KeyLine kCircuitDrive[] = {
    {0, "a down"}, {0, "left down"}, {161, "left up"}, {164, "left down"}, {170, "left up"}, {185, "right down"},
    {216, "right up"}, {220, "right down"}, {247, "right up"}, {251, "right down"}, {269, "right up"},
    {275, "right down"}, {286, "right up"}, {351, "left down"}, {359, "left up"}, {372, "left down"},
    {380, "left up"}, {397, "left down"}, {404, "left up"}, {453, "left down"}, {464, "left up"}, {600, "a up"},
    {610, "z down"}, {614, "z up"}, {617, "z down"}, {621, "z up"}, {625, "z down"}, {629, "z up"},
    {632, "z down"}, {636, "z up"}, {640, "z down"}, {644, "z up"}, {648, "z down"}, {652, "z up"},
    {656, "z down"}, {660, "z up"}, {664, "z down"}, {668, "z up"}, {672, "z down"}, {676, "z up"},
    {680, "z down"}, {684, "z up"}, {688, "z down"}, {692, "z up"}, {696, "z down"}, {700, "z up"},
    {705, "z down"}, {709, "z up"}, {713, "z down"}, {717, "z up"}, {721, "z down"}, {724, "z up"},
    {727, "z down"}, {731, "z up"}, {735, "z down"}, {738, "z up"}, {743, "z down"}, {746, "z up"},
    {750, "z down"}, {754, "z up"}, {759, "z down"}, {762, "z up"}, {765, "z down"}, {768, "z up"},
    {772, "z down"}, {775, "z up"}, {778, "z down"}, {781, "z up"}, {785, "z down"}, {788, "z up"},
    {792, "z down"}, {795, "z up"}, {798, "z down"}, {801, "z up"}, {805, "z down"}, {808, "z up"},
    {812, "z down"}, {815, "z up"}, {819, "z down"}, {822, "z up"}, {825, "z down"}, {828, "z up"},
    {834, "z down"}, {837, "z up"}, {842, "z down"}, {845, "z up"}, {850, "z down"}, {853, "z up"},
    {893, "right down"}, {904, "right up"}, {908, "right down"}, {928, "right up"}, {931, "right down"},
    {934, "a down"}, {948, "a up"}, {957, "right up"}, {960, "right down"}, {992, "right up"}, {996, "right down"},
    {1027, "a down"}, {1032, "right up"}, {1036, "right down"}, {1042, "a up"}, {1064, "right up"},
    {1068, "right down"}, {1094, "right up"}, {1098, "right down"}, {1123, "right up"}, {1125, "a down"},
    {1127, "right down"}, {1139, "a up"}, {1147, "right up"}, {1150, "right down"}, {1173, "right up"},
    {1177, "right down"}, {1203, "right up"}, {1207, "right down"}, {1222, "a down"}, {1233, "right up"},
    {1236, "a up"}, {1238, "right down"}, {1264, "right up"}, {1268, "right down"}, {1297, "right up"},
    {1301, "right down"}, {1318, "a down"}, {1328, "right up"}, {1332, "right down"}, {1332, "a up"},
    {1357, "a down"}, {1357, "right up"}, {1361, "right down"}, {1380, "right up"}, {1384, "right down"},
    {1397, "right up"}, {1405, "right down"}, {1413, "right up"}, {1453, "left down"}, {1460, "left up"},
    {1468, "left down"}, {1476, "left up"}, {1484, "left down"}, {1492, "left up"}, {1502, "left down"},
    {1509, "left up"}, {1517, "a up"}, {1522, "left down"}, {1526, "z down"}, {1529, "left up"}, {1530, "z up"},
    {1534, "z down"}, {1538, "z up"}, {1542, "z down"}, {1544, "left down"}, {1545, "z up"}, {1548, "z down"},
    {1550, "left up"}, {1552, "z up"}, {1556, "z down"}, {1559, "z up"}, {1562, "z down"}, {1566, "z up"},
    {1571, "z down"}, {1575, "z up"}, {1580, "z down"}, {1583, "z up"}, {1587, "z down"}, {1590, "z up"},
    {1594, "z down"}, {1597, "z up"}, {1600, "z down"}, {1603, "z up"}, {1607, "z down"}, {1611, "z up"},
    {1630, "right down"}, {1637, "right up"}, {1644, "right down"}, {1653, "right up"}, {1658, "right down"},
    {1670, "right up"}, {1674, "right down"}, {1689, "right up"}, {1693, "right down"}, {1711, "right up"},
    {1715, "a down"}, {1715, "right down"}, {1729, "a up"}, {1732, "right up"}, {1737, "right down"},
    {1756, "right up"}, {1761, "right down"}, {1780, "right up"}, {1785, "right down"}, {1803, "right up"},
    {1808, "right down"}, {1818, "a down"}, {1823, "right up"}, {1828, "right down"}, {1832, "a up"},
    {1841, "right up"}, {1846, "right down"}, {1860, "right up"}, {1865, "right down"}, {1879, "right up"},
    {1884, "right down"}, {1898, "right up"}, {1903, "right down"}, {1918, "right up"}, {1923, "right down"},
    {1927, "a down"}, {1937, "right up"}, {1940, "a up"}, {1943, "right down"}, {1958, "right up"},
    {1963, "right down"}, {1979, "right up"}, {1983, "right down"}, {1999, "right up"}, {2003, "right down"},
    {2020, "right up"}, {2025, "right down"}, {2029, "a down"}, {2040, "right up"}, {2042, "a up"},
    {2046, "right down"}, {2061, "right up"}, {2065, "right down"}, {2081, "right up"}, {2086, "right down"},
    {2102, "right up"}, {2107, "right down"}, {2123, "right up"}, {2128, "right down"}, {2131, "a down"},
    {2142, "right up"}, {2145, "a up"}, {2148, "right down"}, {2162, "right up"}, {2166, "right down"},
    {2181, "right up"}, {2186, "right down"}, {2202, "right up"}, {2207, "right down"}, {2223, "right up"},
    {2227, "right down"}, {2240, "a down"}, {2243, "right up"}, {2249, "right down"}, {2254, "a up"},
    {2261, "a down"}, {2263, "right up"}, {2269, "right down"}, {2280, "right up"}, {2287, "right down"},
    {2296, "right up"}, {2308, "right down"}, {2314, "right up"}, {2357, "left down"}, {2363, "left up"},
    {2375, "left down"}, {2381, "left up"}, {2394, "left down"}, {2400, "left up"}, {2421, "left down"},
    {2426, "left up"}, {2548, "right down"}, {2553, "right up"}, {2559, "a up"}, {2568, "z down"}, {2573, "z up"},
    {2574, "right down"}, {2577, "z down"}, {2579, "right up"}, {2582, "z up"}, {2586, "z down"}, {2591, "z up"},
    {2595, "z down"}, {2600, "z up"}, {2604, "z down"}, {2609, "z up"}, {2613, "z down"}, {2617, "z up"},
    {2620, "z down"}, {2625, "z up"}, {2629, "z down"}, {2633, "z up"}, {2636, "z down"}, {2640, "z up"},
    {2643, "z down"}, {2648, "z up"}, {2653, "z down"}, {2658, "z up"}, {2662, "z down"}, {2666, "z up"},
    {2669, "z down"}, {2673, "z up"}, {2676, "z down"}, {2680, "z up"}, {2684, "z down"}, {2689, "z up"},
    {2694, "z down"}, {2698, "z up"}, {2701, "z down"}, {2705, "z up"}, {2708, "z down"}, {2712, "z up"},
    {2716, "z down"}, {2720, "z up"}, {2723, "z down"}, {2727, "z up"}, {2728, "right down"}, {2731, "z down"},
    {2733, "right up"}, {2735, "z up"}, {2738, "z down"}, {2742, "z up"}, {2746, "z down"}, {2750, "z up"},
    {2754, "z down"}, {2758, "z up"}, {2762, "z down"}, {2766, "z up"}, {2770, "z down"}, {2774, "z up"},
    {2778, "z down"}, {2782, "z up"}, {2786, "z down"}, {2790, "z up"}, {2794, "z down"}, {2798, "z up"},
    {2802, "z down"}, {2806, "z up"}, {2810, "z down"}, {2814, "z up"}, {2818, "z down"}, {2821, "z up"},
    {2824, "z down"}, {2828, "z up"}, {2833, "z down"}, {2837, "z up"}, {2841, "z down"}, {2845, "z up"},
    {2851, "z down"}, {2854, "z up"}, {2858, "z down"}, {2861, "z up"}, {2864, "z down"}, {2867, "z up"},
    {2871, "z down"}, {2875, "z up"}, {2880, "z down"}, {2883, "z up"}, {2886, "z down"}, {2889, "z up"},
    {2893, "z down"}, {2896, "z up"}, {2900, "z down"}, {2903, "z up"}, {2906, "z down"}, {2909, "z up"},
    {2913, "z down"}, {2916, "z up"}, {2920, "z down"}, {2923, "z up"}, {2926, "z down"}, {2929, "z up"},
    {2933, "z down"}, {2936, "z up"}, {2937, "right down"}, {2943, "z down"}, {2944, "right up"}, {2946, "z up"},
    {2952, "z down"}, {2955, "z up"}, {2959, "z down"}, {2962, "z up"}, {2989, "right down"}, {2998, "right up"},
    {3005, "right down"}, {3018, "right up"}, {3022, "right down"}, {3042, "right up"}, {3045, "right down"},
    {3048, "a down"}, {3062, "a up"}, {3070, "right up"}, {3074, "right down"}, {3108, "right up"},
    {3112, "right down"}, {3142, "a down"}, {3147, "right up"}, {3151, "right down"}, {3156, "a up"},
    {3179, "right up"}, {3183, "right down"}, {3210, "right up"}, {3214, "right down"}, {3236, "a down"},
    {3239, "right up"}, {3243, "right down"}, {3250, "a up"}, {3264, "right up"}, {3268, "right down"},
    {3291, "right up"}, {3295, "right down"}, {3320, "right up"}, {3323, "right down"}, {3333, "a down"},
    {3346, "right up"}, {3347, "a up"}, {3350, "right down"}, {3376, "right up"}, {3380, "right down"},
    {3409, "right up"}, {3413, "right down"}, {3429, "a down"}, {3440, "right up"}, {3443, "a up"},
    {3445, "right down"}, {3471, "right up"}, {3475, "right down"}, {3500, "right up"}, {3504, "right down"},
    {3525, "right up"}, {3529, "right down"}, {3550, "right up"}, {3554, "right down"}, {3564, "a down"},
    {3575, "right up"}, {3578, "a up"}, {3579, "right down"}, {3602, "right up"}, {3606, "right down"},
    {3635, "right up"}, {3639, "right down"}, {3662, "a down"}, {3671, "right up"}, {3675, "right down"},
    {3677, "a up"}, {3706, "right up"}, {3710, "right down"}, {3744, "right up"}, {3748, "right down"},
    {3760, "a down"}, {3774, "a up"}, {3776, "right up"}, {3780, "right down"}, {3808, "right up"},
    {3812, "right down"}, {3840, "right up"}, {3844, "right down"}, {3855, "a down"}, {3869, "a up"},
    {3870, "right up"}, {3874, "right down"}, {3902, "right up"}, {3906, "right down"}, {3936, "right up"},
    {3940, "right down"}, {3951, "a down"}, {3965, "a up"}, {3968, "right up"}, {3971, "a down"},
    {3972, "right down"}, {3994, "right up"}, {3999, "right down"}, {4014, "right up"}, {4023, "right down"},
    {4031, "right up"}, {4049, "a up"}, {4055, "z down"}, {4060, "z up"}, {4064, "z down"}, {4068, "z up"},
    {4073, "z down"}, {4076, "left down"}, {4076, "z up"}, {4080, "z down"}, {4083, "z up"}, {4085, "left up"},
    {4087, "z down"}, {4090, "z up"}, {4092, "left down"}, {4094, "z down"}, {4097, "z up"}, {4102, "z down"},
    {4102, "left up"}, {4105, "z up"}, {4107, "left down"}, {4109, "z down"}, {4112, "z up"}, {4117, "z down"},
    {4118, "left up"}, {4120, "z up"}, {4124, "left down"}, {4124, "z down"}, {4127, "z up"}, {4135, "left up"},
    {4141, "left down"}, {4151, "left up"}, {4157, "left down"}, {4169, "left up"}, {4173, "left down"},
    {4189, "left up"}, {4193, "left down"}, {4207, "a down"}, {4214, "left up"}, {4217, "left down"},
    {4221, "a up"}, {4243, "left up"}, {4247, "left down"}, {4279, "left up"}, {4283, "left down"},
    {4303, "a down"}, {4314, "left up"}, {4318, "left down"}, {4318, "a up"}, {4346, "left up"},
    {4350, "left down"}, {4378, "left up"}, {4382, "left down"}, {4401, "a down"}, {4408, "left up"},
    {4413, "left down"}, {4415, "a up"}, {4435, "left up"}, {4439, "left down"}, {4464, "left up"},
    {4468, "left down"}, {4494, "left up"}, {4498, "a down"}, {4498, "left down"}, {4512, "a up"},
    {4522, "left up"}, {4526, "left down"}, {4553, "left up"}, {4557, "left down"}, {4586, "left up"},
    {4590, "left down"}, {4594, "a down"}, {4608, "a up"}, {4614, "z down"}, {4615, "left up"},
    {4618, "left down"}, {4618, "z up"}, {4622, "z down"}, {4625, "z up"}, {4629, "z down"}, {4632, "z up"},
    {4645, "left up"}, {4649, "left down"}, {4671, "left up"}, {4677, "left down"}, {4686, "left up"},
    {4694, "a down"}, {4700, "right down"}, {4718, "a up"}, {4727, "right up"}, {4730, "right down"},
    {4755, "a down"}, {4779, "a up"}, {4820, "a down"}, {4825, "right up"}, {4829, "right down"}, {4845, "a up"},
    {4856, "right up"}, {4860, "right down"}, {4880, "a down"}, {4887, "right up"}, {4891, "right down"},
    {4903, "a up"}, {4915, "right up"}, {4919, "right down"}, {4941, "a down"}, {4948, "right up"},
    {4952, "right down"}, {4965, "a up"}, {4982, "right up"}, {4986, "right down"}, {5009, "a down"},
    {5023, "right up"}, {5026, "right down"}, {5033, "a up"}, {5053, "right up"}, {5057, "right down"},
    {5070, "a down"}, {5089, "right up"}, {5093, "right down"}, {5094, "a up"}, {5096, "a down"},
    {5118, "right up"}, {5122, "right down"}, {5139, "right up"}, {5146, "right down"}, {5156, "right up"},
    {5194, "left down"}, {5202, "left up"}, {5210, "left down"}, {5218, "left up"}, {5226, "left down"},
    {5234, "left up"}, {5243, "left down"}, {5250, "left up"}, {5263, "left down"}, {5269, "left up"},
    {5337, "a up"}, {5345, "z down"}, {5350, "z up"}, {5355, "z down"}, {5359, "z up"}, {5362, "z down"},
    {5366, "z up"}, {5369, "right down"}, {5370, "z down"}, {5374, "z up"}, {5375, "right up"}, {5378, "z down"},
    {5382, "z up"}, {5386, "z down"}, {5390, "z up"}, {5393, "right down"}, {5394, "z down"}, {5398, "z up"},
    {5399, "right up"}, {5402, "z down"}, {5406, "z up"}, {5410, "z down"}, {5414, "z up"}, {5416, "right down"},
    {5419, "z down"}, {5422, "right up"}, {5423, "z up"}, {5427, "z down"}, {5431, "z up"}, {5435, "z down"},
    {5438, "z up"}, {5441, "z down"}, {5445, "z up"}, {5450, "z down"}, {5454, "z up"}, {5458, "z down"},
    {5461, "z up"}, {5464, "z down"}, {5467, "z up"}, {5470, "z down"}, {5473, "z up"}, {5476, "z down"},
    {5479, "z up"}, {5482, "z down"}, {5485, "z up"}, {5489, "z down"}, {5493, "z up"}, {5498, "z down"},
    {5502, "z up"}, {5507, "z down"}, {5510, "z up"}, {5513, "z down"}, {5516, "z up"}, {5520, "z down"},
    {5523, "z up"}, {5526, "z down"}, {5529, "z up"}, {5533, "z down"}, {5536, "z up"}, {5540, "z down"},
    {5543, "z up"}, {5546, "z down"}, {5549, "z up"}, {5553, "z down"}, {5556, "z up"}, {5560, "z down"},
    {5563, "z up"}, {5567, "z down"}, {5570, "z up"}, {5573, "z down"}, {5575, "z up"}, {5581, "z down"},
    {5584, "z up"}, {5585, "right down"}, {5589, "z down"}, {5592, "right up"}, {5592, "z up"}, {5597, "z down"},
    {5600, "z up"}, {5627, "right down"}, {5636, "right up"}, {5642, "right down"}, {5656, "right up"},
    {5660, "right down"}, {5678, "a down"}, {5681, "right up"}, {5685, "right down"}, {5692, "a up"},
    {5712, "right up"}, {5716, "right down"}, {5751, "right up"}, {5755, "right down"}, {5773, "a down"},
    {5786, "right up"}, {5788, "a up"}, {5790, "right down"}, {5819, "right up"}, {5823, "right down"},
    {5850, "right up"}, {5854, "right down"}, {5871, "a down"}, {5878, "right up"}, {5882, "right down"},
    {5885, "a up"}, {5903, "right up"}, {5907, "right down"}, {5931, "right up"}, {5935, "right down"},
    {5961, "right up"}, {5965, "right down"}, {5968, "a down"}, {5982, "a up"}, {5989, "right up"},
    {5993, "right down"}, {6021, "right up"}, {6025, "right down"}, {6054, "right up"}, {6058, "right down"},
    {6064, "a down"}, {6078, "a up"}, {6083, "right up"}, {6087, "right down"}, {6103, "a down"},
    {6111, "right up"}, {6115, "right down"}, {6132, "right up"}, {6137, "right down"}, {6149, "right up"},
    {6164, "right down"}, {6170, "right up"}, {6193, "left down"}, {6201, "left up"}, {6210, "left down"},
    {6218, "left up"}, {6227, "left down"}, {6235, "left up"}, {6243, "left down"}, {6250, "left up"},
    {6261, "left down"}, {6263, "a up"}, {6268, "left up"}, {6271, "z down"}, {6275, "z up"}, {6279, "z down"},
    {6280, "left down"}, {6283, "z up"}, {6287, "left up"}, {6288, "z down"}, {6292, "z up"}, {6296, "z down"},
    {6300, "z up"}, {6304, "z down"}, {6307, "z up"}, {6310, "z down"}, {6314, "z up"}, {6318, "z down"},
    {6322, "z up"}, {6328, "z down"}, {6331, "z up"}, {6334, "z down"}, {6337, "z up"}, {6341, "z down"},
    {6345, "z up"}, {6350, "z down"}, {6353, "z up"}, {6373, "right down"}, {6380, "right up"},
    {6388, "right down"}, {6397, "right up"}, {6402, "right down"}, {6414, "right up"}, {6418, "right down"},
    {6433, "right up"}, {6437, "right down"}, {6455, "right up"}, {6459, "right down"}, {6478, "a down"},
    {6478, "right up"}, {6483, "right down"}, {6492, "a up"}, {6499, "right up"}, {6503, "right down"},
    {6521, "right up"}, {6526, "right down"}, {6543, "right up"}, {6547, "right down"}, {6563, "right up"},
    {6567, "right down"}, {6582, "a down"}, {6582, "right up"}, {6587, "right down"}, {6595, "a up"},
    {6599, "right up"}, {6603, "right down"}, {6617, "right up"}, {6622, "right down"}, {6636, "right up"},
    {6640, "right down"}, {6655, "right up"}, {6660, "right down"}, {6675, "right up"}, {6679, "right down"},
    {6687, "a down"}, {6693, "right up"}, {6698, "right down"}, {6700, "a up"}, {6713, "right up"},
    {6718, "right down"}, {6734, "right up"}, {6739, "right down"}, {6755, "right up"}, {6759, "right down"},
    {6775, "right up"}, {6779, "right down"}, {6789, "a down"}, {6794, "right up"}, {6799, "right down"},
    {6803, "a up"}, {6813, "right up"}, {6817, "right down"}, {6832, "right up"}, {6837, "right down"},
    {6853, "right up"}, {6858, "right down"}, {6873, "right up"}, {6877, "right down"}, {6893, "right up"},
    {6897, "a down"}, {6898, "right down"}, {6910, "a up"}, {6911, "right up"}, {6916, "right down"},
    {6931, "right up"}, {6935, "right down"}, {6951, "right up"}, {6956, "right down"}, {6972, "right up"},
    {6976, "right down"}, {6992, "right up"}, {6997, "right down"}, {7000, "a down"}, {7011, "right up"},
    {7017, "right down"}, {7028, "right up"}, {7034, "right down"}, {7043, "right up"}, {7056, "right down"},
    {7062, "right up"}, {7099, "left down"}, {7105, "left up"}, {7116, "left down"}, {7122, "left up"},
    {7133, "left down"}, {7139, "left up"}, {7154, "left down"}, {7159, "left up"}, {7311, "a up"},
    {7320, "z down"}, {7325, "z up"}, {7329, "z down"}, {7334, "z up"}, {7338, "z down"}, {7343, "z up"},
    {7347, "z down"}, {7352, "z up"}, {7356, "z down"}, {7360, "z up"}, {7363, "z down"}, {7368, "z up"},
    {7372, "z down"}, {7376, "z up"}, {7379, "z down"}, {7384, "z up"}, {7388, "z down"}, {7392, "z up"},
    {7395, "z down"}, {7399, "z up"}, {7402, "z down"}, {7406, "z up"}, {7409, "z down"}, {7413, "z up"},
    {7416, "z down"}, {7420, "z up"}, {7423, "z down"}, {7427, "z up"}, {7430, "z down"}, {7434, "z up"},
    {7437, "z down"}, {7441, "z up"}, {7445, "z down"}, {7448, "right down"}, {7449, "z up"}, {7452, "z down"},
    {7453, "right up"}, {7456, "z up"}, {7459, "z down"}, {7463, "z up"}, {7467, "z down"}, {7471, "z up"},
    {7474, "z down"}, {7478, "z up"}, {7482, "z down"}, {7486, "z up"}, {7487, "right down"}, {7490, "z down"},
    {7492, "right up"}, {7494, "z up"}, {7497, "z down"}, {7501, "z up"}, {7505, "z down"}, {7509, "z up"},
    {7513, "z down"}, {7517, "z up"}, {7521, "z down"}, {7525, "z up"}, {7529, "z down"}, {7533, "z up"},
    {7537, "z down"}, {7541, "z up"}, {7545, "z down"}, {7549, "z up"}, {7553, "z down"}, {7557, "z up"},
    {7561, "z down"}, {7564, "z up"}, {7567, "z down"}, {7571, "z up"}, {7575, "z down"}, {7578, "z up"},
    {7581, "z down"}, {7585, "z up"}, {7590, "z down"}, {7594, "z up"}, {7599, "z down"}, {7602, "z up"},
    {7606, "z down"}, {7609, "z up"}, {7613, "z down"}, {7617, "z up"}, {7622, "z down"}, {7625, "z up"},
    {7628, "z down"}, {7631, "z up"}, {7635, "z down"}, {7638, "z up"}, {7641, "z down"}, {7644, "z up"},
    {7648, "z down"}, {7651, "z up"}, {7655, "z down"}, {7658, "z up"}, {7661, "z down"}, {7664, "z up"},
    {7668, "z down"}, {7671, "z up"}, {7675, "z down"}, {7678, "z up"}, {7682, "z down"}, {7685, "z up"},
    {7686, "right down"}, {7690, "z down"}, {7692, "z up"}, {7693, "right up"}, {7696, "z down"}, {7699, "z up"},
    {7704, "z down"}, {7707, "z up"}, {7712, "z down"}, {7715, "z up"}, {7738, "right down"}, {7746, "right up"},
    {7752, "right down"}, {7764, "right up"}, {7768, "right down"}, {7787, "right up"}, {7791, "a down"},
    {7791, "right down"}, {7805, "a up"}, {7815, "right up"}, {7818, "right down"}, {7850, "right up"},
    {7854, "right down"}, {7886, "a down"}, {7891, "right up"}, {7895, "right down"}, {7901, "a up"},
    {7922, "right up"}, {7926, "right down"}, {7953, "right up"}, {7957, "right down"}, {7983, "right up"},
    {7984, "a down"}, {7987, "right down"}, {7998, "a up"}, {8008, "right up"}, {8012, "right down"},
    {8035, "right up"}, {8039, "right down"}, {8065, "right up"}, {8069, "right down"}, {8082, "a down"},
    {8094, "right up"}, {8096, "a up"}, {8098, "right down"}, {8124, "right up"}, {8128, "right down"},
    {8156, "right up"}, {8160, "right down"}, {8178, "a down"}, {8188, "right up"}, {8192, "a up"},
    {8193, "right down"}, {8218, "right up"}, {8222, "right down"}, {8248, "right up"}, {8253, "right down"},
    {8275, "right up"}, {8279, "right down"}, {8299, "right up"}, {8303, "right down"}, {8313, "a down"},
    {8323, "right up"}, {8327, "right down"}, {8327, "a up"}, {8350, "right up"}, {8353, "right down"},
    {8382, "right up"}, {8386, "right down"}, {8411, "a down"}, {8418, "right up"}, {8422, "right down"},
    {8426, "a up"}, {8453, "right up"}, {8457, "right down"}, {8489, "right up"}, {8493, "right down"},
    {8509, "a down"}, {8522, "right up"}, {8523, "a up"}, {8526, "right down"}, {8554, "right up"},
    {8558, "right down"}, {8587, "right up"}, {8591, "right down"}, {8605, "a down"}, {8618, "right up"},
    {8619, "a up"}, {8623, "right down"}, {8650, "right up"}, {8654, "right down"}, {8684, "right up"},
    {8688, "right down"}, {8701, "a down"}, {8715, "a up"}, {8716, "right up"}, {8721, "a down"},
    {8721, "right down"}, {8744, "right up"}, {8749, "right down"}, {8763, "right up"}, {8770, "right down"},
    {8779, "right up"}, {8799, "a up"}, {8804, "z down"}, {8809, "z up"}, {8813, "z down"}, {8816, "z up"},
    {8819, "z down"}, {8822, "z up"}, {8826, "left down"}, {8826, "z down"}, {8829, "z up"}, {8833, "z down"},
    {8834, "left up"}, {8836, "z up"}, {8840, "left down"}, {8840, "z down"}, {8843, "z up"}, {8848, "z down"},
    {8850, "left up"}, {8851, "z up"}, {8855, "left down"}, {8855, "z down"}, {8858, "z up"}, {8863, "z down"},
    {8866, "left up"}, {8866, "z up"}, {8870, "z down"}, {8871, "left down"}, {8873, "z up"}, {8878, "z down"},
    {8880, "z up"}, {8882, "left up"}, {8887, "left down"}, {8897, "left up"}, {8902, "left down"},
    {8913, "left up"}, {8918, "left down"}, {8933, "left up"}, {8937, "left down"}, {8955, "a down"},
    {8957, "left up"}, {8961, "left down"}, {8969, "a up"}, {8986, "left up"}, {8990, "left down"},
    {9022, "left up"}, {9026, "left down"}, {9051, "a down"}, {9058, "left up"}, {9062, "left down"},
    {9065, "a up"}, {9090, "left up"}, {9094, "left down"}, {9122, "left up"}, {9126, "left down"},
    {9146, "a down"}, {9152, "left up"}, {9156, "left down"}, {9160, "a up"}, {9178, "left up"},
    {9182, "left down"}, {9206, "left up"}, {9210, "left down"}, {9236, "left up"}, {9240, "left down"},
    {9243, "a down"}, {9257, "a up"}, {9264, "left up"}, {9268, "left down"}, {9295, "left up"},
    {9299, "left down"}, {9328, "left up"}, {9332, "left down"}, {9339, "a down"}, {9353, "a up"},
    {9357, "left up"}, {9361, "left down"}, {9363, "z down"}, {9367, "z up"}, {9372, "z down"}, {9375, "z up"},
    {9380, "z down"}, {9383, "z up"}, {9390, "left up"}, {9394, "left down"}, {9418, "left up"},
    {9423, "left down"}, {9435, "left up"}, {9440, "a down"}, {9449, "right down"}, {9464, "a up"},
    {9475, "right up"}, {9478, "right down"}, {9502, "a down"}, {9526, "a up"}, {9566, "a down"},
    {9574, "right up"}, {9578, "right down"}, {9591, "a up"}, {9606, "right up"}, {9609, "right down"},
    {9627, "a down"}, {9632, "right up"}, {9637, "right down"}, {9651, "a up"}, {9659, "right up"},
    {9662, "right down"}, {9688, "a down"}, {9690, "right up"}, {9694, "right down"}, {9712, "a up"},
    {9720, "right up"}, {9723, "right down"}, {9756, "a down"}, {9758, "right up"}, {9762, "right down"},
    {9780, "a up"}, {9795, "right up"}, {9798, "right down"}, {9817, "a down"}, {9825, "right up"},
    {9829, "right down"}, {9841, "a up"}, {9846, "a down"}, {9857, "right up"}, {9862, "right down"},
    {9882, "right up"}, {9888, "right down"}, {9899, "right up"}, {9907, "right down"}, {9914, "right up"},
    {9941, "left down"}, {9949, "left up"}, {9953, "a up"},
};
// How many frames after the circuit's time limit its results' accept comes.
constexpr uint32_t kCircuitResultsAfterLimit = 400;
} // namespace

std::string SampleCircuitInput()
{
    std::vector<KeyLine> lines = {
        {0, "# The player's keys for the circuit race, for dovgame --input: frame, key, down or up."},
        {0, "# Start on the start screen: space held down binds the controller as soon as the screen"},
        {0, "# asks for a button."},
        {30, "space down"},
        {380, "space up"},
        {380, "# The main menu, well after its page is in: down three times to its last event, the"},
        {380, "# circuit race; accept starts it."}};
    const auto press = [&lines](uint32_t frame, const std::string& key)
    {
        lines.emplace_back(frame, key + " down");
        lines.emplace_back(frame + 3, key + " up");
    };
    for (uint32_t k = 0; k < 3; ++k)
        press(500 + 10 * k, "down");
    press(540, "enter");
    lines.emplace_back(kCircuitDriveFrom,
                       "# The race: full throttle (the keyboard's accelerate key), the brake (z) and the steering");
    lines.emplace_back(kCircuitDriveFrom,
                       "# round the loop, two laps of it; over the finish line every key is let go and the");
    lines.emplace_back(kCircuitDriveFrom, "# finish's own drive stops the car.");
    for (const auto& [at, what] : kCircuitDrive)
        lines.emplace_back(kCircuitDriveFrom + at, what);
    const uint32_t results = kCircuitDriveFrom + uint32_t(60.0f * kCircuitMedalTimes[0]) + kCircuitResultsAfterLimit;
    lines.emplace_back(results, "# The results: accept goes back to the main menu.");
    press(results, "enter");
    return KeyFileText(std::move(lines));
}

namespace
{
// One key's press: down in its frame, up in the next, so that a press that ends one screen is
// over before the next screen reads the keys.
void Press(std::vector<KeyLine>& lines, uint32_t frame, const std::string& key)
{
    lines.emplace_back(frame, key + " down");
    lines.emplace_back(frame + 1, key + " up");
}

bool WriteText(const std::string& path, const std::string& text, std::string* error)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    bool written = file != nullptr && std::fwrite(text.data(), 1, text.size(), file) == text.size();
    if (file != nullptr)
        written = std::fclose(file) == 0 && written;
    if (!written && error != nullptr)
        *error = "cannot write " + path;
    return written;
}
} // namespace

std::string OnlineRaceInput(bool host)
{
    const OnlinePlayer& self = host ? kOnlineHost : kOnlineGuest;
    // Frames and what happens in them; the file's heading comes first.
    std::vector<KeyLine> lines;
    // Space held through the opening movie, which it skips once the movie's screen is up, and on
    // to the start screen, whose button it is.
    lines.emplace_back(30, "space down");
    lines.emplace_back(380, "space up");
    // The main menu's profile key opens the sign-in; an empty address makes a new account.
    Press(lines, 500, "tab");
    Press(lines, 600, "enter");
    // The account's country and language as the lists offer them first; for the birth date left
    // goes from the day round to the year, thirty years back, and accept.
    Press(lines, 700, "enter");
    Press(lines, 800, "enter");
    Press(lines, 900, "left");
    uint32_t frame = 910;
    for (int i = 0; i < 30; ++i, frame += 8)
        Press(lines, frame, "up");
    Press(lines, frame + 20, "enter");
    // The terms and the privacy notice, each accepted once shown; the new account's address and
    // password, then the persona, each typed and accepted; the signed-in screen accepted.
    Press(lines, 1300, "enter");
    Press(lines, 1400, "enter");
    lines.emplace_back(1500, std::string("text ") + self.email);
    Press(lines, 1510, "enter");
    lines.emplace_back(1600, std::string("text ") + self.password);
    Press(lines, 1610, "enter");
    lines.emplace_back(1750, std::string("text ") + self.persona);
    Press(lines, 1760, "enter");
    Press(lines, 1900, "enter");
    uint32_t readyFrom = 0;
    if (host)
    {
        // The right shift key makes the race (once more, should the first attempt fail and the
        // menu come back); in the lobby accept makes the player ready.
        Press(lines, 2000, "rshift");
        Press(lines, 2200, "rshift");
        readyFrom = 2400;
    }
    else
    {
        // The back key finds the race by matchmaking, which waits for it to be made; again while
        // the menu comes back.
        for (uint32_t f = 2300; f < 3000; f += 200)
            Press(lines, f, "backspace");
        readyFrom = 3100;
    }
    // The accelerator down from the lobby on (held since the lobby it drives the race's car as
    // well; the race's own keys press it again all the same); accept (ready) until frame 3400 and none
    // after it: the lobby's countdown and car choice take 25 seconds from both players being ready, so even a
    // game slowed to 12 frames a second shows the results after the last press, and they stay
    // on the screen. Then the race's keys, as race.input drives its race.
    lines.emplace_back(readyFrom, "a down");
    for (uint32_t f = readyFrom; f < 3400; f += 30)
        Press(lines, f, "enter");
    const std::vector<KeyLine> race = RaceDriveKeys(kOnlineRaceFrom);
    lines.insert(lines.end(), race.begin(), race.end());
    // The next round: accept takes the results down (by then they are up in a game at 60 frames
    // a second or slower), and in the lobby the player is back in makes the player ready again;
    // then the race's keys for the playlist's next race.
    lines.emplace_back(kOnlineResultsAccept, "a down");
    for (uint32_t f = kOnlineResultsAccept; f < kOnlineResultsAccept + 1500; f += 30)
        Press(lines, f, "enter");
    // The next race's grid is reached in fewer frames the slower the game: its keys go from the
    // frame a slow game is on it, and again from the frame a game at 60 frames a second is.
    for (const uint32_t from : {kOnlineNextRaceFrom, kOnlineLateNextRaceFrom})
    {
        const std::vector<KeyLine> next = RaceDriveKeys(from);
        lines.insert(lines.end(), next.begin(), next.end());
    }
    lines.insert(lines.begin(),
                 {{0, std::string("# The ") + (host ? "host's" : "guest's") +
                          " keys for an online race, for dovgame --input, started at the same"},
                  {0, "# time as the other player's file, both with --redirector and --trusted-ca of one"},
                  {0, std::string("# fresh local server (each game with its own settings folder). It signs up as ") +
                          self.persona + ","},
                  {0, std::string("# ") + (host ? "makes the race" : "finds the race") +
                          ", is ready in the lobby and races to the finish; back in the lobby, it is ready again and"},
                  {0, "# races the next race."}});
    return KeyFileText(std::move(lines));
}

bool WriteFlowData(const std::string& folder, std::string* error)
{
    if (!WriteBundles(folder, {BuildFlowGraphBundle(), BuildScriptBundle(AllScripts()), BuildSignInErrorBundle(),
                                BuildAccountDetailsBundle()},
                      error))
        return false;
    return WriteSampleInput(folder, kSampleRaceInput, SampleRaceInput(), error) &&
           WriteSampleInput(folder, kSampleCircuitInput, SampleCircuitInput(), error) &&
           WriteSampleInput(folder, kOnlineHostInput, OnlineRaceInput(true), error) &&
           WriteSampleInput(folder, kOnlineGuestInput, OnlineRaceInput(false), error);
}

bool WriteSampleInput(const std::string& folder, const char* name, const std::string& text, std::string* error)
{
    return WriteText(folder + "/" + name, text, error);
}
} // namespace WorldData
