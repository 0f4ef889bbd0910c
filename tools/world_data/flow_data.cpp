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
    {380, "left up"}, {397, "left down"}, {404, "left up"}, {453, "left down"}, {464, "left up"}, {597, "a up"},
    {606, "z down"}, {610, "z up"}, {614, "z down"}, {618, "z up"}, {621, "z down"}, {625, "z up"},
    {629, "z down"}, {633, "z up"}, {637, "z down"}, {641, "z up"}, {645, "z down"}, {649, "z up"},
    {653, "z down"}, {657, "z up"}, {661, "z down"}, {665, "z up"}, {669, "z down"}, {673, "z up"},
    {677, "z down"}, {681, "z up"}, {685, "z down"}, {689, "z up"}, {693, "z down"}, {697, "z up"},
    {702, "z down"}, {706, "z up"}, {710, "z down"}, {714, "z up"}, {718, "z down"}, {721, "z up"},
    {724, "z down"}, {728, "z up"}, {734, "z down"}, {737, "z up"}, {741, "z down"}, {744, "z up"},
    {747, "z down"}, {750, "z up"}, {754, "z down"}, {757, "z up"}, {760, "z down"}, {763, "z up"},
    {767, "z down"}, {770, "z up"}, {773, "z down"}, {776, "z up"}, {780, "z down"}, {783, "z up"},
    {787, "z down"}, {790, "z up"}, {793, "z down"}, {796, "z up"}, {800, "z down"}, {803, "z up"},
    {807, "z down"}, {810, "z up"}, {814, "z down"}, {817, "z up"}, {820, "z down"}, {822, "z up"},
    {828, "z down"}, {831, "z up"}, {836, "z down"}, {839, "z up"}, {844, "z down"}, {847, "z up"},
    {851, "z down"}, {854, "z up"}, {859, "z down"}, {862, "z up"}, {899, "right down"}, {910, "right up"},
    {914, "right down"}, {934, "right up"}, {937, "right down"}, {938, "a down"}, {952, "a up"}, {963, "right up"},
    {966, "right down"}, {998, "right up"}, {1001, "right down"}, {1029, "right up"}, {1031, "a down"},
    {1033, "right down"}, {1045, "a up"}, {1060, "right up"}, {1064, "right down"}, {1091, "right up"},
    {1095, "right down"}, {1122, "right up"}, {1126, "right down"}, {1127, "a down"}, {1141, "a up"},
    {1149, "right up"}, {1153, "right down"}, {1178, "right up"}, {1182, "right down"}, {1210, "right up"},
    {1214, "right down"}, {1225, "a down"}, {1239, "a up"}, {1240, "right up"}, {1244, "right down"},
    {1271, "right up"}, {1275, "right down"}, {1304, "right up"}, {1308, "right down"}, {1321, "a down"},
    {1334, "right up"}, {1335, "a up"}, {1338, "right down"}, {1364, "right up"}, {1368, "right down"},
    {1391, "a down"}, {1396, "right up"}, {1401, "right down"}, {1420, "right up"}, {1425, "right down"},
    {1437, "right up"}, {1445, "right down"}, {1453, "right up"}, {1484, "left down"}, {1492, "left up"},
    {1501, "left down"}, {1509, "left up"}, {1517, "left down"}, {1525, "left up"}, {1533, "left down"},
    {1540, "left up"}, {1550, "left down"}, {1557, "left up"}, {1560, "a up"}, {1570, "z down"},
    {1574, "left down"}, {1574, "z up"}, {1578, "z down"}, {1580, "left up"}, {1582, "z up"}, {1587, "z down"},
    {1591, "z up"}, {1595, "z down"}, {1599, "z up"}, {1603, "z down"}, {1606, "z up"}, {1611, "z down"},
    {1614, "z up"}, {1618, "z down"}, {1622, "z up"}, {1627, "z down"}, {1630, "z up"}, {1633, "z down"},
    {1636, "z up"}, {1640, "z down"}, {1643, "z up"}, {1646, "z down"}, {1649, "z up"}, {1653, "z down"},
    {1656, "z up"}, {1660, "right down"}, {1667, "right up"}, {1680, "right down"}, {1688, "right up"},
    {1694, "right down"}, {1704, "right up"}, {1709, "right down"}, {1722, "right up"}, {1726, "right down"},
    {1742, "right up"}, {1746, "right down"}, {1764, "right up"}, {1766, "a down"}, {1768, "right down"},
    {1779, "a up"}, {1785, "right up"}, {1789, "right down"}, {1808, "right up"}, {1812, "right down"},
    {1830, "right up"}, {1834, "right down"}, {1852, "right up"}, {1857, "right down"}, {1866, "a down"},
    {1873, "right up"}, {1879, "right down"}, {1879, "a up"}, {1893, "right up"}, {1898, "right down"},
    {1913, "right up"}, {1918, "right down"}, {1933, "right up"}, {1938, "right down"}, {1953, "right up"},
    {1958, "right down"}, {1970, "a down"}, {1973, "right up"}, {1978, "right down"}, {1983, "a up"},
    {1992, "right up"}, {1996, "right down"}, {2011, "right up"}, {2015, "right down"}, {2031, "right up"},
    {2035, "right down"}, {2051, "right up"}, {2055, "right down"}, {2072, "right up"}, {2074, "a down"},
    {2077, "right down"}, {2087, "a up"}, {2091, "right up"}, {2095, "right down"}, {2111, "right up"},
    {2115, "right down"}, {2131, "right up"}, {2135, "right down"}, {2151, "right up"}, {2155, "right down"},
    {2171, "right up"}, {2175, "right down"}, {2177, "a down"}, {2189, "right up"}, {2190, "a up"},
    {2194, "right down"}, {2209, "right up"}, {2214, "right down"}, {2230, "right up"}, {2235, "right down"},
    {2251, "right up"}, {2255, "right down"}, {2271, "right up"}, {2275, "right down"}, {2281, "a down"},
    {2290, "right up"}, {2294, "a up"}, {2296, "right down"}, {2311, "right up"}, {2315, "right down"},
    {2331, "right up"}, {2336, "right down"}, {2340, "a down"}, {2351, "right up"}, {2358, "right down"},
    {2369, "right up"}, {2377, "right down"}, {2385, "right up"}, {2441, "left down"}, {2447, "left up"},
    {2460, "left down"}, {2466, "left up"}, {2479, "left down"}, {2485, "left up"}, {2510, "left down"},
    {2515, "left up"}, {2628, "right down"}, {2633, "right up"}, {2651, "a up"}, {2660, "z down"}, {2665, "z up"},
    {2666, "right down"}, {2669, "z down"}, {2671, "right up"}, {2674, "z up"}, {2678, "z down"}, {2683, "z up"},
    {2687, "z down"}, {2691, "z up"}, {2694, "z down"}, {2699, "z up"}, {2703, "z down"}, {2708, "z up"},
    {2712, "z down"}, {2716, "z up"}, {2719, "z down"}, {2723, "z up"}, {2726, "z down"}, {2731, "z up"},
    {2736, "z down"}, {2741, "z up"}, {2745, "z down"}, {2749, "z up"}, {2752, "z down"}, {2756, "z up"},
    {2759, "z down"}, {2763, "z up"}, {2767, "z down"}, {2772, "z up"}, {2777, "z down"}, {2781, "z up"},
    {2784, "z down"}, {2788, "z up"}, {2791, "z down"}, {2795, "z up"}, {2799, "z down"}, {2803, "z up"},
    {2806, "z down"}, {2810, "z up"}, {2814, "z down"}, {2818, "z up"}, {2821, "z down"}, {2825, "z up"},
    {2829, "z down"}, {2833, "z up"}, {2837, "z down"}, {2841, "z up"}, {2845, "z down"}, {2849, "z up"},
    {2853, "z down"}, {2857, "z up"}, {2861, "z down"}, {2865, "z up"}, {2869, "z down"}, {2873, "z up"},
    {2877, "z down"}, {2881, "z up"}, {2885, "z down"}, {2889, "z up"}, {2893, "z down"}, {2897, "z up"},
    {2901, "z down"}, {2904, "z up"}, {2907, "z down"}, {2911, "z up"}, {2915, "z down"}, {2918, "z up"},
    {2921, "z down"}, {2924, "z up"}, {2927, "z down"}, {2931, "z up"}, {2936, "z down"}, {2939, "z up"},
    {2943, "z down"}, {2946, "z up"}, {2949, "z down"}, {2952, "z up"}, {2956, "z down"}, {2960, "z up"},
    {2965, "z down"}, {2968, "z up"}, {2971, "z down"}, {2974, "z up"}, {2978, "z down"}, {2981, "z up"},
    {2985, "z down"}, {2988, "z up"}, {2991, "z down"}, {2994, "z up"}, {2998, "z down"}, {3001, "z up"},
    {3005, "z down"}, {3008, "z up"}, {3012, "z down"}, {3015, "z up"}, {3018, "z down"}, {3021, "z up"},
    {3027, "z down"}, {3030, "z up"}, {3036, "z down"}, {3039, "z up"}, {3043, "z down"}, {3046, "z up"},
    {3051, "z down"}, {3054, "z up"}, {3055, "right down"}, {3059, "z down"}, {3062, "right up"}, {3062, "z up"},
    {3083, "right down"}, {3092, "right up"}, {3099, "right down"}, {3112, "right up"}, {3116, "right down"},
    {3136, "right up"}, {3139, "right down"}, {3140, "a down"}, {3154, "a up"}, {3163, "right up"},
    {3166, "right down"}, {3199, "right up"}, {3203, "right down"}, {3236, "a down"}, {3240, "right up"},
    {3244, "right down"}, {3251, "a up"}, {3272, "right up"}, {3276, "right down"}, {3304, "right up"},
    {3308, "right down"}, {3335, "a down"}, {3335, "right up"}, {3339, "right down"}, {3349, "a up"},
    {3362, "right up"}, {3366, "right down"}, {3391, "right up"}, {3395, "right down"}, {3422, "right up"},
    {3426, "right down"}, {3433, "a down"}, {3447, "a up"}, {3451, "right up"}, {3455, "right down"},
    {3482, "right up"}, {3486, "right down"}, {3515, "right up"}, {3519, "right down"}, {3529, "a down"},
    {3543, "a up"}, {3545, "right up"}, {3549, "right down"}, {3576, "right up"}, {3580, "right down"},
    {3591, "a down"}, {3598, "a up"}, {3604, "z down"}, {3605, "right up"}, {3608, "right down"}, {3608, "z up"},
    {3611, "z down"}, {3613, "z up"}, {3631, "right up"}, {3635, "right down"}, {3657, "right up"},
    {3661, "right down"}, {3671, "a down"}, {3682, "right up"}, {3686, "right down"}, {3695, "a up"},
    {3708, "right up"}, {3712, "right down"}, {3733, "a down"}, {3740, "right up"}, {3744, "right down"},
    {3757, "a up"}, {3773, "right up"}, {3776, "right down"}, {3797, "a down"}, {3803, "right up"},
    {3807, "right down"}, {3820, "a up"}, {3837, "right up"}, {3841, "right down"}, {3872, "a down"},
    {3874, "right up"}, {3878, "right down"}, {3896, "a up"}, {3906, "right up"}, {3910, "right down"},
    {3941, "right up"}, {3945, "right down"}, {3946, "a down"}, {3970, "a up"}, {3973, "right up"},
    {3977, "right down"}, {4007, "right up"}, {4011, "right down"}, {4020, "a down"}, {4041, "right up"},
    {4045, "right down"}, {4045, "a up"}, {4076, "right up"}, {4080, "right down"}, {4087, "a down"},
    {4109, "right up"}, {4111, "a up"}, {4113, "right down"}, {4119, "a down"}, {4138, "right up"},
    {4143, "right down"}, {4159, "right up"}, {4165, "right down"}, {4175, "right up"}, {4202, "a up"},
    {4207, "z down"}, {4212, "z up"}, {4216, "z down"}, {4219, "z up"}, {4223, "z down"}, {4224, "left down"},
    {4226, "z up"}, {4230, "z down"}, {4232, "left up"}, {4233, "z up"}, {4237, "z down"}, {4239, "left down"},
    {4240, "z up"}, {4244, "z down"}, {4247, "z up"}, {4249, "left up"}, {4252, "z down"}, {4255, "left down"},
    {4255, "z up"}, {4259, "z down"}, {4262, "z up"}, {4266, "left up"}, {4267, "z down"}, {4270, "z up"},
    {4272, "left down"}, {4275, "z down"}, {4278, "z up"}, {4283, "z down"}, {4283, "left up"}, {4285, "z up"},
    {4290, "left down"}, {4300, "left up"}, {4307, "left down"}, {4318, "left up"}, {4324, "left down"},
    {4338, "left up"}, {4342, "left down"}, {4359, "a down"}, {4362, "left up"}, {4366, "left down"},
    {4373, "a up"}, {4391, "left up"}, {4395, "left down"}, {4428, "left up"}, {4432, "left down"},
    {4456, "a down"}, {4466, "left up"}, {4470, "left down"}, {4471, "a up"}, {4499, "left up"},
    {4503, "left down"}, {4532, "left up"}, {4536, "left down"}, {4555, "a down"}, {4562, "left up"},
    {4566, "left down"}, {4569, "a up"}, {4589, "left up"}, {4593, "left down"}, {4618, "left up"},
    {4622, "left down"}, {4649, "left up"}, {4652, "a down"}, {4653, "left down"}, {4666, "a up"},
    {4678, "left up"}, {4682, "left down"}, {4710, "left up"}, {4714, "left down"}, {4743, "left up"},
    {4747, "left down"}, {4749, "a down"}, {4763, "a up"}, {4773, "left up"}, {4777, "left down"},
    {4799, "z down"}, {4802, "z up"}, {4805, "left up"}, {4808, "z down"}, {4809, "left down"}, {4811, "z up"},
    {4838, "left up"}, {4842, "left down"}, {4853, "a down"}, {4860, "left up"}, {4868, "a up"},
    {4878, "right down"}, {4908, "right up"}, {4911, "right down"}, {4921, "a down"}, {4945, "a up"},
    {4990, "a down"}, {4995, "right up"}, {4998, "right down"}, {5014, "a up"}, {5019, "right up"},
    {5023, "right down"}, {5052, "right up"}, {5056, "right down"}, {5058, "a down"}, {5082, "a up"},
    {5083, "right up"}, {5087, "right down"}, {5118, "right up"}, {5122, "right down"}, {5126, "a down"},
    {5141, "a up"}, {5154, "right up"}, {5158, "right down"}, {5192, "a down"}, {5201, "right up"},
    {5205, "right down"}, {5216, "a up"}, {5241, "right up"}, {5244, "right down"}, {5259, "a down"},
    {5269, "right up"}, {5273, "right down"}, {5283, "a up"}, {5295, "a down"}, {5301, "right up"},
    {5305, "right down"}, {5324, "z down"}, {5324, "a up"}, {5325, "right up"}, {5328, "right down"},
    {5367, "right up"}, {5370, "right down"}, {5393, "right up"}, {5397, "right down"}, {5409, "right up"},
    {5429, "a down"}, {5429, "z up"}, {5432, "z down"}, {5432, "a up"}, {5433, "left down"}, {5437, "a down"},
    {5437, "z up"}, {5440, "a up"}, {5443, "z down"}, {5447, "z up"}, {5454, "z down"}, {5457, "z up"},
    {5462, "z down"}, {5464, "z up"}, {5530, "a down"}, {5547, "a up"}, {5561, "z down"}, {5565, "left up"},
    {5565, "z up"}, {5570, "left down"}, {5572, "z down"}, {5575, "z up"}, {5580, "z down"}, {5582, "left up"},
    {5611, "a down"}, {5611, "left down"}, {5611, "z up"}, {5614, "z down"}, {5614, "a up"}, {5669, "a down"},
    {5669, "z up"}, {5790, "a up"}, {5838, "a down"}, {5842, "a up"}, {5880, "a down"}, {5884, "a up"},
    {5924, "a down"}, {5928, "a up"}, {5968, "a down"}, {5972, "a up"}, {5973, "a down"}, {6009, "left up"},
    {6017, "right down"}, {6139, "right up"}, {6144, "right down"}, {6162, "right up"}, {6168, "right down"},
    {6177, "right up"}, {6227, "right down"}, {6235, "right up"}, {6240, "a up"}, {6247, "z down"},
    {6250, "left down"}, {6251, "z up"}, {6255, "z down"}, {6256, "left up"}, {6260, "left down"},
    {6273, "left up"}, {6290, "a down"}, {6290, "z up"}, {6294, "z down"}, {6294, "a up"}, {6298, "a down"},
    {6298, "z up"}, {6302, "z down"}, {6302, "a up"}, {6306, "a down"}, {6306, "z up"}, {6309, "z down"},
    {6309, "a up"}, {6313, "a down"}, {6313, "z up"}, {6317, "z down"}, {6317, "a up"}, {6321, "a down"},
    {6321, "z up"}, {6325, "right down"}, {6331, "a up"}, {6333, "right up"}, {6336, "z down"}, {6340, "z up"},
    {6344, "z down"}, {6346, "right down"}, {6347, "z up"}, {6351, "z down"}, {6354, "right up"}, {6354, "z up"},
    {6360, "z down"}, {6363, "right down"}, {6363, "z up"}, {6368, "z down"}, {6371, "z up"}, {6372, "right up"},
    {6376, "z down"}, {6379, "right down"}, {6379, "z up"}, {6383, "z down"}, {6386, "z up"}, {6388, "right up"},
    {6391, "z down"}, {6394, "z up"}, {6395, "right down"}, {6403, "right up"}, {6417, "right down"},
    {6426, "right up"}, {6433, "right down"}, {6445, "right up"}, {6449, "right down"}, {6467, "right up"},
    {6470, "right down"}, {6471, "a down"}, {6485, "a up"}, {6496, "right up"}, {6500, "right down"},
    {6532, "right up"}, {6536, "right down"}, {6571, "a down"}, {6571, "right up"}, {6575, "right down"},
    {6585, "a up"}, {6605, "right up"}, {6610, "right down"}, {6638, "right up"}, {6642, "right down"},
    {6669, "right up"}, {6670, "a down"}, {6673, "right down"}, {6684, "a up"}, {6698, "right up"},
    {6702, "right down"}, {6726, "right up"}, {6730, "right down"}, {6756, "right up"}, {6760, "right down"},
    {6772, "a down"}, {6786, "a up"}, {6786, "right up"}, {6790, "right down"}, {6815, "right up"},
    {6819, "right down"}, {6847, "right up"}, {6851, "right down"}, {6873, "a down"}, {6880, "right up"},
    {6884, "right down"}, {6887, "a up"}, {6910, "right up"}, {6914, "right down"}, {6921, "a down"},
    {6939, "right up"}, {6944, "right down"}, {6961, "right up"}, {6968, "right down"}, {6979, "right up"},
    {7037, "left down"}, {7045, "left up"}, {7080, "a up"}, {7083, "left down"}, {7089, "z down"},
    {7090, "left up"}, {7093, "z up"}, {7097, "z down"}, {7100, "z up"}, {7102, "left down"}, {7103, "z down"},
    {7107, "z up"}, {7108, "left up"}, {7111, "z down"}, {7114, "z up"}, {7117, "z down"}, {7121, "z up"},
    {7126, "z down"}, {7130, "z up"}, {7135, "z down"}, {7138, "z up"}, {7141, "z down"}, {7144, "z up"},
    {7148, "z down"}, {7152, "z up"}, {7157, "z down"}, {7160, "z up"}, {7163, "z down"}, {7166, "z up"},
    {7170, "z down"}, {7173, "z up"}, {7176, "z down"}, {7179, "z up"}, {7214, "right down"}, {7222, "right up"},
    {7228, "right down"}, {7239, "right up"}, {7243, "right down"}, {7257, "right up"}, {7261, "right down"},
    {7279, "right up"}, {7283, "right down"}, {7302, "a down"}, {7303, "right up"}, {7308, "right down"},
    {7315, "a up"}, {7328, "right up"}, {7333, "right down"}, {7351, "right up"}, {7355, "right down"},
    {7372, "right up"}, {7376, "right down"}, {7392, "right up"}, {7396, "right down"}, {7407, "a down"},
    {7411, "right up"}, {7416, "right down"}, {7420, "a up"}, {7431, "right up"}, {7436, "right down"},
    {7449, "right up"}, {7454, "right down"}, {7469, "right up"}, {7474, "right down"}, {7488, "right up"},
    {7492, "right down"}, {7507, "right up"}, {7511, "right down"}, {7516, "a down"}, {7526, "right up"},
    {7529, "a up"}, {7530, "right down"}, {7546, "right up"}, {7551, "right down"}, {7567, "right up"},
    {7571, "right down"}, {7587, "right up"}, {7591, "right down"}, {7607, "right up"}, {7611, "right down"},
    {7624, "a down"}, {7627, "right up"}, {7632, "right down"}, {7637, "a up"}, {7649, "right up"},
    {7654, "right down"}, {7668, "right up"}, {7672, "right down"}, {7688, "right up"}, {7693, "right down"},
    {7708, "right up"}, {7712, "right down"}, {7728, "right up"}, {7732, "a down"}, {7732, "right down"},
    {7745, "a up"}, {7747, "right up"}, {7751, "right down"}, {7766, "right up"}, {7771, "right down"},
    {7787, "right up"}, {7791, "right down"}, {7806, "right up"}, {7810, "right down"}, {7826, "right up"},
    {7830, "right down"}, {7841, "a down"}, {7845, "right up"}, {7850, "right down"}, {7854, "a up"},
    {7864, "a down"}, {7866, "right up"}, {7871, "right down"}, {7884, "right up"}, {7890, "right down"},
    {7901, "right up"}, {7912, "right down"}, {7919, "right up"}, {7994, "left down"}, {7999, "left up"},
    {8031, "z down"}, {8031, "a up"}, {8038, "left down"}, {8046, "left up"}, {8072, "left down"},
    {8078, "left up"}, {8089, "a down"}, {8089, "z up"}, {8123, "right down"}, {8129, "right up"},
    {8146, "right down"}, {8152, "right up"}, {8178, "right down"}, {8183, "right up"}, {8260, "a up"},
    {8261, "a down"}, {8261, "left down"}, {8267, "left up"}, {8337, "right down"}, {8344, "right up"},
    {8355, "right down"}, {8362, "right up"}, {8373, "right down"}, {8380, "right up"}, {8390, "right down"},
    {8397, "right up"}, {8407, "right down"}, {8414, "right up"}, {8424, "right down"}, {8432, "right up"},
    {8444, "right down"}, {8451, "right up"}, {8462, "right down"}, {8469, "right up"}, {8480, "right down"},
    {8487, "right up"}, {8498, "right down"}, {8505, "right up"}, {8517, "right down"}, {8524, "right up"},
    {8536, "right down"}, {8543, "right up"}, {8556, "right down"}, {8563, "right up"}, {8577, "right down"},
    {8584, "right up"}, {8599, "right down"}, {8606, "right up"}, {8622, "right down"}, {8629, "right up"},
    {8630, "a up"}, {8651, "z down"}, {8653, "z up"}, {8658, "z down"}, {8661, "z up"}, {8666, "z down"},
    {8669, "z up"}, {8673, "z down"}, {8676, "z up"}, {8681, "z down"}, {8684, "z up"}, {8689, "z down"},
    {8692, "z up"}, {8696, "z down"}, {8698, "z up"}, {8733, "right down"}, {8743, "right up"},
    {8747, "right down"}, {8763, "right up"}, {8766, "right down"}, {8775, "a down"}, {8789, "a up"},
    {8791, "right up"}, {8795, "right down"}, {8825, "right up"}, {8829, "right down"}, {8866, "right up"},
    {8869, "right down"}, {8875, "a down"}, {8889, "a up"}, {8893, "right up"}, {8897, "right down"},
    {8921, "right up"}, {8925, "right down"}, {8949, "right up"}, {8952, "right down"}, {8976, "a down"},
    {8976, "right up"}, {8979, "right down"}, {8990, "a up"}, {9004, "right up"}, {9008, "right down"},
    {9033, "right up"}, {9037, "right down"}, {9064, "right up"}, {9068, "right down"}, {9078, "a down"},
    {9092, "a up"}, {9097, "right up"}, {9101, "right down"}, {9127, "right up"}, {9131, "right down"},
    {9159, "right up"}, {9163, "right down"}, {9180, "a down"}, {9191, "right up"}, {9194, "a up"},
    {9195, "right down"}, {9219, "right up"}, {9223, "right down"}, {9249, "right up"}, {9253, "right down"},
    {9274, "right up"}, {9278, "right down"}, {9298, "right up"}, {9300, "a down"}, {9302, "right down"},
    {9324, "a up"}, {9324, "right up"}, {9328, "right down"}, {9351, "right up"}, {9355, "right down"},
    {9365, "a down"}, {9386, "right up"}, {9388, "a up"}, {9390, "right down"}, {9420, "right up"},
    {9424, "right down"}, {9428, "a down"}, {9451, "a up"}, {9457, "right up"}, {9461, "right down"},
    {9493, "a down"}, {9496, "right up"}, {9500, "right down"}, {9516, "a up"}, {9531, "right up"},
    {9535, "right down"}, {9555, "a down"}, {9565, "right up"}, {9569, "right down"}, {9578, "a up"},
    {9595, "right up"}, {9598, "right down"}, {9623, "a down"}, {9623, "right up"}, {9627, "right down"},
    {9646, "a up"}, {9654, "right up"}, {9658, "right down"}, {9687, "right up"}, {9688, "a down"},
    {9691, "right down"}, {9711, "a up"}, {9721, "right up"}, {9725, "right down"}, {9751, "a down"},
    {9756, "right up"}, {9760, "right down"}, {9787, "right up"}, {9792, "right down"}, {9810, "right up"},
    {9817, "right down"}, {9827, "right up"}, {9843, "right down"}, {9848, "a up"}, {9849, "right up"},
    {9855, "z down"}, {9859, "z up"}, {9863, "z down"}, {9866, "z up"}, {9870, "left down"}, {9870, "z down"},
    {9873, "z up"}, {9877, "z down"}, {9878, "left up"}, {9880, "z up"}, {9885, "left down"}, {9885, "z down"},
    {9887, "z up"}, {9891, "z down"}, {9894, "z up"}, {9895, "left up"}, {9899, "z down"}, {9900, "left down"},
    {9902, "z up"}, {9906, "z down"}, {9909, "z up"}, {9911, "left up"}, {9914, "z down"}, {9917, "left down"},
    {9917, "z up"}, {9922, "z down"}, {9924, "z up"}, {9927, "left up"}, {9933, "left down"}, {9943, "left up"},
    {9948, "left down"}, {9960, "left up"}, {9965, "left down"}, {9981, "left up"}, {9984, "left down"},
    {10002, "a down"}, {10005, "left up"}, {10009, "left down"}, {10016, "a up"}, {10034, "left up"},
    {10037, "left down"}, {10068, "left up"}, {10072, "left down"}, {10103, "a down"}, {10107, "left up"},
    {10112, "left down"}, {10117, "a up"}, {10139, "left up"}, {10143, "left down"}, {10171, "left up"},
    {10175, "left down"}, {10202, "left up"}, {10203, "a down"}, {10206, "left down"}, {10217, "a up"},
    {10226, "left up"}, {10229, "left down"}, {10253, "left up"}, {10257, "left down"}, {10284, "left up"},
    {10288, "left down"}, {10306, "a down"}, {10314, "left up"}, {10319, "left down"}, {10320, "a up"},
    {10345, "left up"}, {10349, "left down"}, {10379, "left up"}, {10383, "left down"}, {10408, "a down"},
    {10412, "left up"}, {10417, "left down"}, {10422, "a up"}, {10431, "z down"}, {10434, "z up"},
    {10437, "z down"}, {10440, "z up"}, {10443, "left up"}, {10445, "z down"}, {10447, "left down"},
    {10448, "z up"}, {10477, "left up"}, {10481, "left down"}, {10499, "left up"}, {10500, "a down"},
    {10512, "right down"}, {10514, "a up"}, {10534, "right up"}, {10537, "right down"}, {10569, "a down"},
    {10592, "a up"}, {10632, "a down"}, {10637, "right up"}, {10641, "right down"}, {10647, "a up"},
    {10672, "right up"}, {10676, "right down"}, {10701, "a down"}, {10705, "right up"}, {10709, "right down"},
    {10715, "a up"}, {10736, "right up"}, {10740, "right down"}, {10770, "right up"}, {10772, "a down"},
    {10774, "right down"}, {10787, "a up"}, {10806, "right up"}, {10810, "right down"}, {10840, "a down"},
    {10848, "right up"}, {10851, "right down"}, {10863, "a up"}, {10876, "right up"}, {10880, "right down"},
    {10905, "a down"}, {10914, "right up"}, {10918, "right down"}, {10919, "a up"}, {10935, "a down"},
    {10949, "right up"}, {10953, "right down"}, {10961, "z down"}, {10961, "a up"}, {10962, "a down"},
    {10962, "z up"}, {10975, "right up"}, {10980, "right down"}, {10995, "right up"}, {11003, "right down"},
    {11012, "right up"}, {11043, "a up"},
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
