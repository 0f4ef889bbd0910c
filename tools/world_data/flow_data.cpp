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
    {0, "a down"}, {0, "left down"}, {48, "right down"}, {48, "left up"}, {51, "right up"}, {52, "left down"},
    {57, "left up"}, {58, "left down"}, {63, "left up"}, {65, "left down"}, {72, "left up"}, {73, "left down"},
    {78, "left up"}, {79, "left down"}, {83, "left up"}, {84, "left down"}, {87, "left up"}, {89, "left down"},
    {92, "left up"}, {112, "right down"}, {115, "right up"}, {118, "right down"}, {121, "right up"},
    {123, "right down"}, {126, "right up"}, {127, "right down"}, {131, "right up"}, {133, "right down"},
    {137, "right up"}, {139, "right down"}, {143, "right up"}, {144, "right down"}, {149, "right up"},
    {151, "right down"}, {156, "right up"}, {158, "right down"}, {163, "right up"}, {165, "right down"},
    {170, "right up"}, {172, "right down"}, {177, "right up"}, {179, "right down"}, {184, "right up"},
    {186, "right down"}, {191, "right up"}, {193, "right down"}, {197, "right up"}, {199, "right down"},
    {204, "right up"}, {207, "right down"}, {211, "right up"}, {214, "right down"}, {217, "right up"},
    {220, "right down"}, {223, "right up"}, {227, "right down"}, {230, "right up"}, {237, "right down"},
    {240, "right up"}, {299, "left down"}, {302, "left up"}, {314, "left down"}, {317, "left up"},
    {327, "left down"}, {331, "left up"}, {348, "left down"}, {352, "left up"}, {373, "z down"}, {373, "a up"},
    {490, "a down"}, {490, "z up"}, {493, "z down"}, {493, "a up"}, {497, "z up"}, {498, "a down"}, {500, "a up"},
    {504, "z down"}, {507, "z up"}, {511, "z down"}, {513, "a down"}, {513, "z up"}, {533, "z down"},
    {533, "a up"}, {546, "a down"}, {546, "z up"}, {549, "z down"}, {549, "a up"}, {555, "z up"}, {561, "z down"},
    {565, "z up"}, {571, "z down"}, {574, "z up"}, {579, "z down"}, {581, "z up"}, {606, "a down"},
    {870, "left down"}, {874, "left up"}, {898, "left down"}, {903, "left up"}, {938, "left down"},
    {943, "left up"}, {1017, "a up"}, {1025, "z down"}, {1029, "z up"}, {1033, "z down"}, {1037, "z up"},
    {1042, "z down"}, {1046, "z up"}, {1050, "z down"}, {1054, "z up"}, {1059, "z down"}, {1063, "z up"},
    {1068, "z down"}, {1072, "z up"}, {1077, "z down"}, {1081, "z up"}, {1085, "z down"}, {1088, "z up"},
    {1092, "z down"}, {1095, "z up"}, {1098, "z down"}, {1101, "z up"}, {1105, "z down"}, {1109, "z up"},
    {1114, "z down"}, {1117, "z up"}, {1120, "z down"}, {1123, "z up"}, {1127, "z down"}, {1130, "z up"},
    {1134, "z down"}, {1137, "z up"}, {1140, "z down"}, {1143, "z up"}, {1147, "z down"}, {1150, "z up"},
    {1154, "z down"}, {1157, "z up"}, {1161, "z down"}, {1164, "z up"}, {1167, "z down"}, {1170, "z up"},
    {1177, "z down"}, {1180, "z up"}, {1185, "z down"}, {1188, "z up"}, {1193, "z down"}, {1196, "z up"},
    {1235, "right down"}, {1239, "right up"}, {1244, "right down"}, {1249, "right up"}, {1252, "right down"},
    {1258, "right up"}, {1261, "right down"}, {1268, "right up"}, {1270, "a down"}, {1271, "right down"},
    {1279, "right up"}, {1282, "right down"}, {1284, "a up"}, {1291, "right up"}, {1293, "right down"},
    {1304, "right up"}, {1307, "right down"}, {1319, "right up"}, {1322, "right down"}, {1334, "right up"},
    {1337, "right down"}, {1348, "right up"}, {1351, "right down"}, {1362, "a down"}, {1362, "right up"},
    {1365, "right down"}, {1374, "right up"}, {1376, "a up"}, {1377, "right down"}, {1385, "right up"},
    {1387, "right down"}, {1396, "right up"}, {1399, "right down"}, {1408, "right up"}, {1411, "right down"},
    {1420, "right up"}, {1423, "right down"}, {1432, "right up"}, {1435, "right down"}, {1443, "right up"},
    {1446, "right down"}, {1454, "right up"}, {1456, "a down"}, {1457, "right down"}, {1464, "right up"},
    {1467, "right down"}, {1470, "a up"}, {1474, "right up"}, {1477, "right down"}, {1486, "right up"},
    {1489, "right down"}, {1498, "right up"}, {1501, "right down"}, {1510, "right up"}, {1513, "right down"},
    {1522, "right up"}, {1525, "right down"}, {1534, "right up"}, {1537, "right down"}, {1546, "right up"},
    {1549, "right down"}, {1552, "a down"}, {1557, "right up"}, {1560, "right down"}, {1566, "a up"},
    {1568, "right up"}, {1571, "right down"}, {1580, "right up"}, {1583, "right down"}, {1592, "right up"},
    {1594, "right down"}, {1603, "right up"}, {1606, "right down"}, {1615, "right up"}, {1617, "right down"},
    {1626, "right up"}, {1629, "right down"}, {1638, "right up"}, {1641, "right down"}, {1647, "a down"},
    {1649, "right up"}, {1651, "right down"}, {1659, "right up"}, {1661, "a up"}, {1663, "right down"},
    {1672, "right up"}, {1675, "right down"}, {1684, "right up"}, {1687, "right down"}, {1696, "right up"},
    {1697, "a down"}, {1699, "right down"}, {1708, "right up"}, {1712, "right down"}, {1720, "right up"},
    {1725, "right down"}, {1733, "right up"}, {1740, "right down"}, {1746, "right up"}, {1759, "right down"},
    {1764, "right up"}, {1792, "left down"}, {1797, "left up"}, {1806, "left down"}, {1812, "left up"},
    {1821, "left down"}, {1827, "left up"}, {1837, "left down"}, {1843, "left up"}, {1856, "left down"},
    {1860, "a up"}, {1861, "left up"}, {1867, "z down"}, {1871, "z up"}, {1872, "left down"}, {1874, "z down"},
    {1877, "left up"}, {1878, "z up"}, {1883, "z down"}, {1887, "z up"}, {1891, "z down"}, {1894, "z up"},
    {1897, "z down"}, {1900, "z up"}, {1903, "z down"}, {1906, "z up"}, {1909, "z down"}, {1912, "z up"},
    {1915, "z down"}, {1918, "z up"}, {1921, "z down"}, {1924, "z up"}, {1928, "z down"}, {1932, "z up"},
    {1937, "z down"}, {1941, "z up"}, {1946, "z down"}, {1949, "z up"}, {1984, "right down"}, {1990, "right up"},
    {1997, "right down"}, {2005, "right up"}, {2010, "right down"}, {2019, "right up"}, {2022, "right down"},
    {2033, "right up"}, {2037, "right down"}, {2049, "right up"}, {2053, "right down"}, {2066, "right up"},
    {2068, "a down"}, {2070, "right down"}, {2081, "right up"}, {2082, "a up"}, {2086, "right down"},
    {2098, "right up"}, {2102, "right down"}, {2114, "right up"}, {2118, "right down"}, {2130, "right up"},
    {2134, "right down"}, {2145, "right up"}, {2149, "right down"}, {2159, "right up"}, {2163, "right down"},
    {2171, "a down"}, {2173, "right up"}, {2179, "right down"}, {2185, "a up"}, {2187, "right up"},
    {2192, "right down"}, {2201, "right up"}, {2205, "right down"}, {2214, "right up"}, {2218, "right down"},
    {2228, "right up"}, {2233, "right down"}, {2243, "right up"}, {2248, "right down"}, {2258, "right up"},
    {2262, "right down"}, {2272, "right up"}, {2276, "right down"}, {2281, "a down"}, {2286, "right up"},
    {2291, "right down"}, {2295, "a up"}, {2300, "right up"}, {2304, "right down"}, {2315, "right up"},
    {2320, "right down"}, {2331, "right up"}, {2336, "right down"}, {2347, "right up"}, {2351, "right down"},
    {2361, "right up"}, {2365, "right down"}, {2376, "right up"}, {2381, "right down"}, {2388, "a down"},
    {2391, "right up"}, {2396, "right down"}, {2401, "a up"}, {2405, "right up"}, {2410, "right down"},
    {2420, "right up"}, {2424, "right down"}, {2434, "right up"}, {2438, "right down"}, {2449, "right up"},
    {2454, "right down"}, {2465, "right up"}, {2470, "right down"}, {2481, "right up"}, {2486, "right down"},
    {2490, "a down"}, {2496, "right up"}, {2502, "right down"}, {2503, "a up"}, {2511, "right up"},
    {2512, "z down"}, {2514, "right down"}, {2521, "a down"}, {2521, "z up"}, {2525, "right up"}, {2526, "z down"},
    {2526, "a up"}, {2530, "right down"}, {2544, "a down"}, {2544, "z up"}, {2546, "right up"},
    {2553, "right down"}, {2556, "z down"}, {2556, "a up"}, {2560, "a down"}, {2560, "z up"}, {2562, "right up"},
    {2563, "z down"}, {2563, "a up"}, {2566, "right down"}, {2567, "a down"}, {2567, "z up"}, {2572, "z down"},
    {2572, "a up"}, {2574, "right up"}, {2576, "a down"}, {2576, "z up"}, {2577, "right down"}, {2579, "z down"},
    {2579, "a up"}, {2583, "a down"}, {2583, "z up"}, {2586, "right up"}, {2588, "z down"}, {2588, "a up"},
    {2592, "a down"}, {2592, "right down"}, {2592, "z up"}, {2596, "z down"}, {2596, "a up"}, {2600, "a down"},
    {2600, "z up"}, {2601, "right up"}, {2604, "z down"}, {2604, "a up"}, {2606, "right down"}, {2608, "a down"},
    {2608, "z up"}, {2612, "z down"}, {2612, "a up"}, {2614, "right up"}, {2616, "a down"}, {2616, "z up"},
    {2617, "right down"}, {2624, "right up"}, {2629, "right down"}, {2636, "right up"}, {2642, "right down"},
    {2648, "right up"}, {2659, "right down"}, {2664, "right up"}, {2721, "left down"}, {2726, "left up"},
    {2738, "left down"}, {2743, "left up"}, {2755, "left down"}, {2760, "left up"}, {2776, "left down"},
    {2781, "left up"}, {2806, "z down"}, {2806, "a up"}, {2815, "a down"}, {2815, "z up"}, {2846, "left down"},
    {2851, "left up"}, {2853, "right down"}, {2869, "z down"}, {2869, "a up"}, {2877, "right up"},
    {2878, "left down"}, {2888, "a down"}, {2888, "z up"}, {2894, "left up"}, {2895, "right down"},
    {2900, "right up"}, {2925, "right down"}, {2932, "right up"}, {2944, "right down"}, {2951, "right up"},
    {2960, "right down"}, {2965, "right up"}, {2985, "right down"}, {2990, "right up"}, {3055, "a up"},
    {3064, "z down"}, {3068, "z up"}, {3071, "z down"}, {3075, "z up"}, {3078, "z down"}, {3082, "z up"},
    {3083, "left down"}, {3085, "z down"}, {3088, "left up"}, {3089, "z up"}, {3092, "z down"}, {3096, "z up"},
    {3099, "z down"}, {3103, "z up"}, {3104, "left down"}, {3106, "z down"}, {3109, "left up"}, {3110, "z up"},
    {3114, "z down"}, {3118, "z up"}, {3121, "z down"}, {3124, "left down"}, {3125, "z up"}, {3128, "z down"},
    {3129, "left up"}, {3132, "z up"}, {3136, "z down"}, {3140, "z up"}, {3143, "z down"}, {3147, "z up"},
    {3151, "z down"}, {3155, "left down"}, {3155, "z up"}, {3159, "z down"}, {3160, "left up"}, {3163, "z up"},
    {3166, "z down"}, {3170, "z up"}, {3174, "z down"}, {3178, "z up"}, {3182, "z down"}, {3186, "z up"},
    {3190, "z down"}, {3194, "z up"}, {3198, "z down"}, {3202, "z up"}, {3206, "z down"}, {3210, "z up"},
    {3214, "z down"}, {3218, "z up"}, {3222, "z down"}, {3226, "z up"}, {3231, "z down"}, {3235, "z up"},
    {3239, "z down"}, {3243, "z up"}, {3247, "z down"}, {3249, "right down"}, {3251, "z up"}, {3254, "right up"},
    {3256, "z down"}, {3260, "z up"}, {3264, "z down"}, {3267, "z up"}, {3270, "right down"}, {3271, "z down"},
    {3274, "z up"}, {3275, "right up"}, {3278, "z down"}, {3282, "z up"}, {3287, "z down"}, {3290, "right down"},
    {3290, "z up"}, {3293, "z down"}, {3295, "right up"}, {3296, "z up"}, {3300, "z down"}, {3303, "z up"},
    {3306, "z down"}, {3309, "z up"}, {3313, "z down"}, {3316, "z up"}, {3317, "right down"}, {3320, "z down"},
    {3322, "right up"}, {3323, "z up"}, {3326, "z down"}, {3329, "z up"}, {3333, "z down"}, {3336, "z up"},
    {3340, "z down"}, {3343, "z up"}, {3347, "z down"}, {3350, "z up"}, {3353, "z down"}, {3356, "z up"},
    {3363, "z down"}, {3366, "z up"}, {3372, "z down"}, {3375, "z up"}, {3379, "z down"}, {3382, "z up"},
    {3415, "right down"}, {3419, "right up"}, {3426, "right down"}, {3431, "right up"}, {3436, "right down"},
    {3442, "right up"}, {3446, "right down"}, {3453, "right up"}, {3456, "right down"}, {3463, "right up"},
    {3466, "a down"}, {3466, "right down"}, {3474, "right up"}, {3477, "right down"}, {3480, "a up"},
    {3485, "right up"}, {3487, "right down"}, {3497, "right up"}, {3499, "right down"}, {3510, "right up"},
    {3513, "right down"}, {3524, "right up"}, {3527, "right down"}, {3538, "right up"}, {3541, "right down"},
    {3552, "right up"}, {3555, "right down"}, {3560, "a down"}, {3564, "right up"}, {3566, "right down"},
    {3574, "right up"}, {3575, "a up"}, {3577, "right down"}, {3586, "right up"}, {3589, "right down"},
    {3599, "right up"}, {3602, "right down"}, {3611, "right up"}, {3614, "right down"}, {3623, "right up"},
    {3626, "right down"}, {3634, "right up"}, {3636, "right down"}, {3644, "right up"}, {3647, "right down"},
    {3655, "right up"}, {3657, "right down"}, {3659, "a down"}, {3664, "right up"}, {3667, "right down"},
    {3673, "a up"}, {3674, "right up"}, {3677, "right down"}, {3685, "right up"}, {3687, "right down"},
    {3696, "right up"}, {3699, "right down"}, {3708, "right up"}, {3711, "right down"}, {3720, "right up"},
    {3723, "right down"}, {3732, "right up"}, {3735, "right down"}, {3744, "right up"}, {3747, "right down"},
    {3755, "a down"}, {3756, "right up"}, {3760, "right down"}, {3768, "right up"}, {3769, "a up"},
    {3771, "right down"}, {3779, "right up"}, {3781, "right down"}, {3790, "right up"}, {3793, "right down"},
    {3802, "right up"}, {3804, "right down"}, {3813, "right up"}, {3815, "right down"}, {3824, "right up"},
    {3827, "right down"}, {3836, "right up"}, {3839, "right down"}, {3848, "right up"}, {3851, "a down"},
    {3851, "right down"}, {3859, "right up"}, {3862, "right down"}, {3865, "a up"}, {3869, "right up"},
    {3871, "right down"}, {3880, "right up"}, {3883, "right down"}, {3892, "right up"}, {3895, "right down"},
    {3904, "right up"}, {3907, "right down"}, {3915, "right up"}, {3917, "right down"}, {3924, "right up"},
    {3927, "right down"}, {3934, "right up"}, {3937, "right down"}, {3944, "right up"}, {3947, "right down"},
    {3953, "right up"}, {3956, "right down"}, {3963, "right up"}, {3967, "right down"}, {3974, "right up"},
    {3977, "right down"}, {3983, "right up"}, {3985, "right down"}, {3986, "a down"}, {3991, "right up"},
    {3994, "right down"}, {4000, "a up"}, {4000, "right up"}, {4003, "right down"}, {4011, "right up"},
    {4014, "right down"}, {4022, "right up"}, {4024, "right down"}, {4033, "right up"}, {4036, "right down"},
    {4045, "right up"}, {4047, "right down"}, {4056, "right up"}, {4059, "right down"}, {4068, "right up"},
    {4070, "right down"}, {4079, "right up"}, {4081, "right down"}, {4082, "a down"}, {4089, "right up"},
    {4091, "right down"}, {4096, "a up"}, {4099, "right up"}, {4102, "right down"}, {4111, "right up"},
    {4113, "right down"}, {4122, "right up"}, {4125, "right down"}, {4134, "right up"}, {4136, "right down"},
    {4145, "right up"}, {4147, "right down"}, {4155, "right up"}, {4157, "right down"}, {4166, "right up"},
    {4169, "right down"}, {4176, "a down"}, {4177, "right up"}, {4179, "right down"}, {4186, "right up"},
    {4188, "right down"}, {4190, "a up"}, {4195, "right up"}, {4198, "right down"}, {4207, "right up"},
    {4210, "right down"}, {4219, "right up"}, {4222, "right down"}, {4231, "right up"}, {4234, "right down"},
    {4243, "right up"}, {4246, "right down"}, {4255, "right up"}, {4258, "right down"}, {4266, "right up"},
    {4268, "right down"}, {4272, "a down"}, {4276, "right up"}, {4279, "right down"}, {4286, "a up"},
    {4287, "right up"}, {4290, "right down"}, {4299, "right up"}, {4302, "right down"}, {4311, "right up"},
    {4314, "right down"}, {4323, "right up"}, {4326, "right down"}, {4335, "right up"}, {4337, "right down"},
    {4345, "right up"}, {4347, "right down"}, {4355, "right up"}, {4357, "right down"}, {4366, "a down"},
    {4366, "right up"}, {4369, "right down"}, {4376, "right up"}, {4378, "right down"}, {4380, "a up"},
    {4385, "right up"}, {4387, "a down"}, {4387, "right down"}, {4395, "right up"}, {4398, "right down"},
    {4406, "right up"}, {4410, "right down"}, {4418, "right up"}, {4423, "right down"}, {4430, "right up"},
    {4438, "right down"}, {4444, "right up"}, {4465, "a up"}, {4470, "z down"}, {4475, "z up"}, {4478, "z down"},
    {4482, "z up"}, {4487, "z down"}, {4490, "z up"}, {4494, "z down"}, {4497, "z up"}, {4501, "z down"},
    {4503, "left down"}, {4504, "z up"}, {4508, "z down"}, {4508, "left up"}, {4511, "z up"}, {4515, "z down"},
    {4516, "left down"}, {4518, "z up"}, {4521, "left up"}, {4523, "z down"}, {4526, "z up"}, {4528, "left down"},
    {4530, "z down"}, {4533, "left up"}, {4533, "z up"}, {4538, "z down"}, {4539, "left down"}, {4541, "z up"},
    {4544, "left up"}, {4552, "left down"}, {4557, "left up"}, {4566, "left down"}, {4571, "left up"},
    {4578, "left down"}, {4583, "left up"}, {4588, "left down"}, {4593, "left up"}, {4596, "left down"},
    {4602, "left up"}, {4606, "left down"}, {4613, "left up"}, {4616, "left down"}, {4623, "left up"},
    {4626, "left down"}, {4627, "a down"}, {4634, "left up"}, {4637, "left down"}, {4641, "a up"},
    {4645, "left up"}, {4647, "left down"}, {4657, "left up"}, {4660, "left down"}, {4670, "left up"},
    {4672, "left down"}, {4682, "left up"}, {4684, "left down"}, {4694, "left up"}, {4696, "left down"},
    {4706, "left up"}, {4709, "left down"}, {4719, "left up"}, {4721, "a down"}, {4722, "left down"},
    {4731, "left up"}, {4734, "left down"}, {4735, "a up"}, {4743, "left up"}, {4746, "left down"},
    {4755, "left up"}, {4758, "left down"}, {4767, "left up"}, {4770, "left down"}, {4779, "left up"},
    {4782, "left down"}, {4791, "left up"}, {4794, "left down"}, {4802, "left up"}, {4804, "left down"},
    {4812, "left up"}, {4815, "left down"}, {4817, "a down"}, {4823, "left up"}, {4826, "left down"},
    {4831, "a up"}, {4834, "left up"}, {4837, "left down"}, {4846, "left up"}, {4849, "left down"},
    {4858, "left up"}, {4861, "left down"}, {4870, "left up"}, {4873, "left down"}, {4882, "left up"},
    {4885, "left down"}, {4893, "left up"}, {4895, "left down"}, {4903, "left up"}, {4905, "left down"},
    {4913, "a down"}, {4913, "left up"}, {4915, "left down"}, {4923, "left up"}, {4926, "left down"},
    {4927, "a up"}, {4934, "left up"}, {4936, "left down"}, {4945, "left up"}, {4948, "left down"},
    {4957, "left up"}, {4960, "left down"}, {4969, "left up"}, {4971, "left down"}, {4980, "left up"},
    {4983, "left down"}, {4992, "left up"}, {4995, "left down"}, {5004, "left up"}, {5007, "left down"},
    {5008, "a down"}, {5015, "left up"}, {5017, "left down"}, {5022, "a up"}, {5025, "left up"},
    {5028, "left down"}, {5028, "z down"}, {5032, "z up"}, {5036, "z down"}, {5037, "left up"},
    {5039, "left down"}, {5039, "z up"}, {5043, "z down"}, {5046, "z up"}, {5048, "left up"}, {5051, "left down"},
    {5059, "left up"}, {5062, "left down"}, {5070, "left up"}, {5073, "left down"}, {5079, "left up"},
    {5083, "left down"}, {5088, "left up"}, {5108, "a down"}, {5111, "right down"}, {5115, "right up"},
    {5119, "right down"}, {5124, "a up"}, {5125, "right up"}, {5128, "right down"}, {5137, "z down"},
    {5137, "right up"}, {5139, "right down"}, {5139, "z up"}, {5149, "right up"}, {5151, "right down"},
    {5163, "right up"}, {5165, "right down"}, {5177, "right up"}, {5179, "right down"}, {5191, "right up"},
    {5193, "right down"}, {5198, "a down"}, {5204, "right up"}, {5206, "right down"}, {5214, "a up"},
    {5216, "right up"}, {5219, "right down"}, {5229, "z down"}, {5229, "right up"}, {5231, "right down"},
    {5231, "z up"}, {5241, "right up"}, {5243, "right down"}, {5253, "right up"}, {5256, "right down"},
    {5265, "right up"}, {5267, "right down"}, {5276, "right up"}, {5279, "right down"}, {5287, "right up"},
    {5288, "a down"}, {5289, "right down"}, {5296, "right up"}, {5299, "right down"}, {5303, "a up"},
    {5306, "right up"}, {5310, "right down"}, {5317, "z down"}, {5317, "right up"}, {5319, "right down"},
    {5319, "z up"}, {5327, "right up"}, {5330, "right down"}, {5338, "right up"}, {5340, "right down"},
    {5348, "right up"}, {5351, "right down"}, {5359, "right up"}, {5361, "right down"}, {5369, "right up"},
    {5371, "right down"}, {5379, "a down"}, {5379, "right up"}, {5381, "right down"}, {5388, "right up"},
    {5390, "right down"}, {5394, "a up"}, {5397, "right up"}, {5399, "right down"}, {5407, "right up"},
    {5408, "z down"}, {5409, "right down"}, {5410, "z up"}, {5418, "right up"}, {5421, "right down"},
    {5430, "right up"}, {5432, "right down"}, {5441, "right up"}, {5443, "right down"}, {5452, "right up"},
    {5454, "right down"}, {5463, "right up"}, {5465, "right down"}, {5469, "a down"}, {5473, "right up"},
    {5475, "right down"}, {5482, "right up"}, {5484, "right down"}, {5484, "a up"}, {5492, "right up"},
    {5495, "right down"}, {5498, "z down"}, {5500, "z up"}, {5502, "a down"}, {5504, "right up"},
    {5507, "right down"}, {5516, "right up"}, {5519, "right down"}, {5527, "right up"}, {5529, "right down"},
    {5536, "right up"}, {5541, "right down"}, {5547, "right up"}, {5553, "right down"}, {5559, "right up"},
    {5600, "left down"}, {5606, "left up"}, {5616, "left down"}, {5622, "left up"}, {5630, "left down"},
    {5636, "left up"}, {5646, "left down"}, {5652, "left up"}, {5662, "left down"}, {5668, "z down"},
    {5668, "a up"}, {5668, "left up"}, {5678, "left down"}, {5685, "left up"}, {5687, "a down"}, {5687, "z up"},
    {5790, "a up"}, {5797, "z down"}, {5801, "z up"}, {5805, "z down"}, {5809, "z up"}, {5813, "z down"},
    {5817, "z up"}, {5821, "z down"}, {5825, "z up"}, {5829, "z down"}, {5833, "z up"}, {5837, "z down"},
    {5841, "z up"}, {5845, "z down"}, {5848, "z up"}, {5851, "z down"}, {5855, "z up"}, {5859, "z down"},
    {5862, "z up"}, {5865, "z down"}, {5868, "right down"}, {5869, "z up"}, {5873, "right up"}, {5874, "z down"},
    {5878, "z up"}, {5882, "z down"}, {5885, "z up"}, {5888, "z down"}, {5891, "z up"}, {5894, "z down"},
    {5897, "z up"}, {5900, "z down"}, {5903, "z up"}, {5906, "z down"}, {5909, "z up"}, {5913, "z down"},
    {5917, "z up"}, {5922, "z down"}, {5926, "z up"}, {5931, "z down"}, {5934, "z up"}, {5937, "z down"},
    {5940, "z up"}, {5944, "z down"}, {5947, "z up"}, {5950, "z down"}, {5953, "right down"}, {5953, "z up"},
    {5957, "z down"}, {5958, "right up"}, {5960, "z up"}, {5964, "z down"}, {5967, "z up"}, {5970, "z down"},
    {5973, "z up"}, {5977, "z down"}, {5980, "z up"}, {5984, "z down"}, {5987, "z up"}, {5991, "z down"},
    {5994, "z up"}, {6000, "z down"}, {6002, "z up"}, {6006, "z down"}, {6009, "z up"}, {6014, "z down"},
    {6017, "z up"}, {6021, "z down"}, {6024, "z up"}, {6049, "right down"}, {6053, "right up"},
    {6061, "right down"}, {6066, "right up"}, {6071, "right down"}, {6076, "right up"}, {6080, "right down"},
    {6086, "right up"}, {6089, "right down"}, {6096, "right up"}, {6098, "a down"}, {6099, "right down"},
    {6106, "right up"}, {6109, "right down"}, {6112, "a up"}, {6117, "right up"}, {6120, "right down"},
    {6130, "right up"}, {6132, "right down"}, {6142, "right up"}, {6144, "right down"}, {6155, "right up"},
    {6158, "right down"}, {6169, "right up"}, {6172, "right down"}, {6183, "right up"}, {6186, "right down"},
    {6192, "a down"}, {6196, "right up"}, {6200, "right down"}, {6206, "a up"}, {6209, "right up"},
    {6213, "right down"}, {6223, "right up"}, {6226, "right down"}, {6235, "right up"}, {6237, "right down"},
    {6246, "right up"}, {6249, "right down"}, {6258, "right up"}, {6261, "right down"}, {6269, "right up"},
    {6271, "right down"}, {6279, "right up"}, {6281, "right down"}, {6287, "a down"}, {6289, "right up"},
    {6293, "right down"}, {6300, "right up"}, {6301, "a up"}, {6303, "right down"}, {6311, "right up"},
    {6314, "right down"}, {6323, "right up"}, {6326, "right down"}, {6334, "right up"}, {6336, "right down"},
    {6345, "right up"}, {6348, "right down"}, {6357, "right up"}, {6360, "right down"}, {6369, "right up"},
    {6372, "right down"}, {6380, "right up"}, {6382, "right down"}, {6383, "a down"}, {6390, "right up"},
    {6393, "right down"}, {6397, "a up"}, {6400, "right up"}, {6403, "right down"}, {6412, "right up"},
    {6414, "right down"}, {6423, "right up"}, {6426, "right down"}, {6436, "right up"}, {6439, "right down"},
    {6448, "right up"}, {6451, "right down"}, {6460, "right up"}, {6462, "right down"}, {6471, "right up"},
    {6474, "right down"}, {6479, "a down"}, {6482, "right up"}, {6484, "right down"}, {6491, "right up"},
    {6493, "a up"}, {6494, "right down"}, {6503, "right up"}, {6506, "right down"}, {6515, "right up"},
    {6518, "right down"}, {6525, "a down"}, {6527, "right up"}, {6530, "right down"}, {6538, "right up"},
    {6541, "right down"}, {6549, "right up"}, {6553, "right down"}, {6560, "right up"}, {6566, "right down"},
    {6575, "right up"}, {6578, "left down"}, {6651, "z down"}, {6651, "a up"}, {6711, "z up"}, {6737, "a down"},
    {6764, "a up"}, {6783, "a down"}, {6961, "left up"}, {6962, "left down"}, {6969, "left up"},
    {6971, "left down"}, {6984, "left up"}, {6986, "left down"}, {6999, "left up"}, {7000, "left down"},
    {7006, "left up"}, {7007, "left down"}, {7014, "left up"}, {7015, "left down"}, {7022, "left up"},
    {7023, "left down"}, {7031, "left up"}, {7032, "left down"}, {7039, "left up"}, {7040, "left down"},
    {7048, "left up"}, {7050, "left down"}, {7064, "a up"}, {7069, "left up"}, {7071, "left down"},
    {7087, "left up"}, {7089, "left down"}, {7106, "left up"}, {7108, "left down"}, {7122, "left up"},
    {7124, "left down"}, {7125, "a down"}, {7129, "a up"}, {7142, "left up"}, {7144, "left down"},
    {7158, "left up"}, {7160, "left down"}, {7163, "a down"}, {7166, "a up"}, {7178, "left up"},
    {7180, "left down"}, {7191, "a down"}, {7192, "right down"}, {7192, "left up"}, {7194, "a up"},
    {7196, "left down"}, {7196, "right up"}, {7202, "left up"}, {7203, "left down"}, {7210, "left up"},
    {7211, "left down"}, {7216, "right down"}, {7216, "left up"}, {7217, "a down"}, {7218, "left down"},
    {7218, "right up"}, {7219, "left up"}, {7221, "left down"}, {7222, "left up"}, {7224, "right down"},
    {7226, "right up"}, {7227, "right down"}, {7233, "right up"}, {7235, "right down"}, {7246, "right up"},
    {7248, "right down"}, {7277, "right up"}, {7282, "left down"}, {7285, "left up"}, {7286, "right down"},
    {7299, "right up"}, {7301, "right down"}, {7312, "right up"}, {7314, "right down"}, {7324, "right up"},
    {7326, "right down"}, {7335, "right up"}, {7337, "right down"}, {7345, "right up"}, {7348, "right down"},
    {7355, "right up"}, {7358, "right down"}, {7364, "right up"}, {7367, "right down"}, {7374, "right up"},
    {7379, "right down"}, {7384, "right up"}, {7391, "right down"}, {7396, "right up"}, {7406, "right down"},
    {7411, "right up"}, {7421, "right down"}, {7427, "right up"}, {7435, "right down"}, {7441, "right up"},
    {7447, "right down"}, {7452, "a up"}, {7454, "right up"}, {7460, "right down"}, {7463, "z down"},
    {7472, "right up"}, {7474, "right down"}, {7487, "a down"}, {7487, "z up"}, {7489, "left down"},
    {7489, "right up"}, {7493, "z down"}, {7493, "a up"}, {7496, "a down"}, {7496, "z up"}, {7497, "left up"},
    {7498, "right down"}, {7502, "z down"}, {7502, "a up"}, {7509, "a down"}, {7509, "z up"}, {7511, "right up"},
    {7512, "left down"}, {7515, "left up"}, {7518, "right down"}, {7527, "right up"}, {7532, "right down"},
    {7541, "right up"}, {7547, "right down"}, {7554, "right up"}, {7560, "right down"}, {7568, "right up"},
    {7575, "right down"}, {7583, "right up"}, {7590, "right down"}, {7597, "right up"}, {7603, "right down"},
    {7610, "right up"}, {7616, "right down"}, {7623, "right up"}, {7629, "right down"}, {7636, "right up"},
    {7643, "right down"}, {7650, "right up"}, {7657, "right down"}, {7665, "right up"}, {7672, "right down"},
    {7680, "right up"}, {7682, "a up"}, {7687, "right down"}, {7697, "right up"}, {7702, "right down"},
    {7712, "right up"}, {7717, "right down"}, {7728, "right up"}, {7732, "right down"}, {7742, "right up"},
    {7745, "right down"}, {7756, "right up"}, {7760, "right down"}, {7771, "a down"}, {7771, "right up"},
    {7777, "right down"}, {7785, "a up"}, {7786, "right up"}, {7791, "right down"}, {7802, "right up"},
    {7807, "right down"}, {7817, "right up"}, {7821, "right down"}, {7832, "right up"}, {7836, "right down"},
    {7846, "right up"}, {7849, "right down"}, {7859, "right up"}, {7863, "right down"}, {7873, "a down"},
    {7874, "right up"}, {7880, "right down"}, {7887, "a up"}, {7889, "right up"}, {7895, "right down"},
    {7905, "right up"}, {7909, "right down"}, {7919, "right up"}, {7923, "right down"}, {7933, "right up"},
    {7937, "right down"}, {7947, "right up"}, {7951, "right down"}, {7962, "right up"}, {7967, "right down"},
    {7975, "a down"}, {7978, "right up"}, {7985, "right down"}, {7994, "right up"}, {8002, "right down"},
    {8009, "right up"}, {8022, "right down"}, {8027, "right up"}, {8041, "right down"}, {8046, "right up"},
    {8070, "left down"}, {8075, "left up"}, {8086, "left down"}, {8092, "left up"}, {8105, "left down"},
    {8111, "left up"}, {8131, "left down"}, {8136, "left up"}, {8247, "right down"}, {8252, "right up"},
    {8290, "a up"}, {8299, "z down"}, {8304, "z up"}, {8308, "z down"}, {8313, "z up"}, {8317, "z down"},
    {8322, "z up"}, {8326, "z down"}, {8331, "z up"}, {8335, "z down"}, {8339, "z up"}, {8342, "z down"},
    {8347, "z up"}, {8351, "z down"}, {8355, "z up"}, {8358, "z down"}, {8363, "z up"}, {8368, "z down"},
    {8373, "z up"}, {8377, "z down"}, {8381, "z up"}, {8384, "z down"}, {8388, "z up"}, {8391, "z down"},
    {8395, "z up"}, {8398, "z down"}, {8402, "z up"}, {8405, "z down"}, {8409, "z up"}, {8412, "z down"},
    {8416, "z up"}, {8420, "z down"}, {8424, "z up"}, {8427, "z down"}, {8431, "z up"}, {8434, "z down"},
    {8438, "z up"}, {8442, "z down"}, {8446, "z up"}, {8449, "z down"}, {8453, "z up"}, {8457, "a down"},
    {8467, "right down"}, {8472, "right up"}, {8515, "a up"}, {8524, "z down"}, {8527, "z up"}, {8530, "z down"},
    {8534, "z up"}, {8538, "z down"}, {8542, "z up"}, {8546, "z down"}, {8550, "z up"}, {8555, "z down"},
    {8559, "z up"}, {8563, "z down"}, {8567, "z up"}, {8571, "z down"}, {8574, "z up"}, {8577, "z down"},
    {8581, "z up"}, {8587, "z down"}, {8590, "z up"}, {8594, "z down"}, {8597, "z up"}, {8600, "z down"},
    {8603, "z up"}, {8607, "z down"}, {8610, "z up"}, {8613, "z down"}, {8615, "left down"}, {8616, "z up"},
    {8620, "z down"}, {8620, "left up"}, {8623, "z up"}, {8626, "z down"}, {8629, "z up"}, {8633, "z down"},
    {8636, "z up"}, {8640, "z down"}, {8643, "z up"}, {8646, "z down"}, {8649, "z up"}, {8653, "z down"},
    {8656, "z up"}, {8660, "z down"}, {8663, "z up"}, {8666, "z down"}, {8669, "z up"}, {8673, "z down"},
    {8675, "z up"}, {8680, "z down"}, {8683, "z up"}, {8688, "z down"}, {8691, "z up"}, {8696, "z down"},
    {8699, "z up"}, {8731, "right down"}, {8735, "right up"}, {8741, "right down"}, {8746, "right up"},
    {8750, "right down"}, {8756, "right up"}, {8759, "right down"}, {8766, "right up"}, {8769, "right down"},
    {8776, "right up"}, {8778, "right down"}, {8781, "a down"}, {8786, "right up"}, {8789, "right down"},
    {8795, "a up"}, {8798, "right up"}, {8801, "right down"}, {8812, "right up"}, {8815, "right down"},
    {8826, "right up"}, {8829, "right down"}, {8841, "right up"}, {8844, "right down"}, {8855, "right up"},
    {8858, "right down"}, {8868, "right up"}, {8870, "right down"}, {8875, "a down"}, {8879, "right up"},
    {8882, "right down"}, {8889, "a up"}, {8890, "right up"}, {8893, "right down"}, {8902, "right up"},
    {8904, "right down"}, {8913, "right up"}, {8916, "right down"}, {8925, "right up"}, {8928, "right down"},
    {8937, "right up"}, {8940, "right down"}, {8948, "right up"}, {8950, "right down"}, {8958, "right up"},
    {8961, "right down"}, {8969, "right up"}, {8972, "a down"}, {8972, "right down"}, {8979, "right up"},
    {8982, "right down"}, {8986, "a up"}, {8989, "right up"}, {8992, "right down"}, {9001, "right up"},
    {9004, "right down"}, {9013, "right up"}, {9016, "right down"}, {9025, "right up"}, {9028, "right down"},
    {9037, "right up"}, {9040, "right down"}, {9049, "right up"}, {9052, "right down"}, {9061, "right up"},
    {9064, "right down"}, {9069, "a down"}, {9072, "right up"}, {9074, "right down"}, {9081, "right up"},
    {9083, "right down"}, {9083, "a up"}, {9091, "right up"}, {9093, "right down"}, {9102, "right up"},
    {9104, "right down"}, {9113, "right up"}, {9116, "right down"}, {9126, "right up"}, {9129, "right down"},
    {9138, "right up"}, {9141, "right down"}, {9150, "right up"}, {9153, "right down"}, {9162, "right up"},
    {9165, "right down"}, {9166, "a down"}, {9173, "right up"}, {9176, "right down"}, {9180, "a up"},
    {9183, "right up"}, {9186, "right down"}, {9195, "right up"}, {9198, "right down"}, {9207, "right up"},
    {9210, "right down"}, {9219, "right up"}, {9222, "right down"}, {9231, "right up"}, {9234, "right down"},
    {9241, "right up"}, {9244, "right down"}, {9251, "right up"}, {9254, "right down"}, {9261, "right up"},
    {9265, "right down"}, {9272, "right up"}, {9276, "right down"}, {9283, "right up"}, {9287, "right down"},
    {9294, "right up"}, {9297, "right down"}, {9303, "a down"}, {9303, "right up"}, {9305, "right down"},
    {9311, "right up"}, {9314, "right down"}, {9317, "a up"}, {9320, "right up"}, {9323, "right down"},
    {9331, "right up"}, {9333, "right down"}, {9341, "right up"}, {9343, "right down"}, {9352, "right up"},
    {9355, "right down"}, {9364, "right up"}, {9366, "right down"}, {9375, "right up"}, {9377, "right down"},
    {9386, "right up"}, {9388, "right down"}, {9397, "right up"}, {9400, "right down"}, {9401, "a down"},
    {9408, "right up"}, {9410, "right down"}, {9415, "a up"}, {9418, "right up"}, {9421, "right down"},
    {9431, "right up"}, {9434, "right down"}, {9443, "right up"}, {9446, "right down"}, {9455, "right up"},
    {9457, "right down"}, {9466, "right up"}, {9468, "right down"}, {9477, "right up"}, {9480, "right down"},
    {9489, "right up"}, {9492, "right down"}, {9496, "a down"}, {9500, "right up"}, {9503, "right down"},
    {9510, "a up"}, {9510, "right up"}, {9513, "right down"}, {9521, "right up"}, {9523, "right down"},
    {9531, "right up"}, {9533, "right down"}, {9542, "right up"}, {9545, "right down"}, {9554, "right up"},
    {9557, "right down"}, {9566, "right up"}, {9569, "right down"}, {9577, "right up"}, {9579, "right down"},
    {9587, "right up"}, {9589, "right down"}, {9593, "a down"}, {9597, "right up"}, {9600, "right down"},
    {9607, "a up"}, {9608, "right up"}, {9611, "right down"}, {9620, "right up"}, {9623, "right down"},
    {9632, "right up"}, {9635, "right down"}, {9644, "right up"}, {9646, "right down"}, {9655, "right up"},
    {9658, "right down"}, {9667, "right up"}, {9670, "right down"}, {9679, "right up"}, {9682, "right down"},
    {9689, "a down"}, {9690, "right up"}, {9692, "right down"}, {9699, "right up"}, {9701, "right down"},
    {9703, "a up"}, {9704, "a down"}, {9708, "right up"}, {9711, "right down"}, {9719, "right up"},
    {9723, "right down"}, {9730, "right up"}, {9734, "right down"}, {9741, "right up"}, {9747, "right down"},
    {9752, "z down"}, {9752, "a up"}, {9753, "right up"}, {9757, "right down"}, {9758, "a down"}, {9758, "z up"},
    {9763, "right up"}, {9764, "z down"}, {9764, "a up"}, {9769, "a down"}, {9769, "z up"}, {9774, "z down"},
    {9774, "a up"}, {9777, "right down"}, {9778, "a down"}, {9778, "z up"}, {9781, "z down"}, {9781, "a up"},
    {9782, "right up"}, {9785, "a down"}, {9785, "z up"}, {9806, "left down"}, {9806, "a up"}, {9811, "z down"},
    {9812, "left up"}, {9816, "z up"}, {9819, "z down"}, {9822, "z up"}, {9823, "left down"}, {9826, "z down"},
    {9829, "left up"}, {9829, "z up"}, {9833, "z down"}, {9836, "left down"}, {9836, "z up"}, {9840, "z down"},
    {9842, "left up"}, {9843, "z up"}, {9847, "z down"}, {9849, "left down"}, {9850, "z up"}, {9854, "left up"},
    {9855, "z down"}, {9858, "z up"}, {9861, "left down"}, {9862, "z down"}, {9865, "z up"}, {9866, "left up"},
    {9874, "left down"}, {9878, "left up"}, {9886, "left down"}, {9890, "left up"}, {9896, "left down"},
    {9901, "left up"}, {9907, "left down"}, {9912, "left up"}, {9916, "left down"}, {9922, "left up"},
    {9926, "left down"}, {9932, "left up"}, {9935, "left down"}, {9941, "a down"}, {9942, "left up"},
    {9945, "left down"}, {9952, "left up"}, {9954, "left down"}, {9955, "a up"}, {9962, "left up"},
    {9964, "left down"}, {9974, "left up"}, {9977, "left down"}, {9987, "left up"}, {9990, "left down"},
    {10001, "left up"}, {10004, "left down"}, {10014, "left up"}, {10017, "left down"}, {10027, "left up"},
    {10029, "left down"}, {10037, "a down"}, {10038, "left up"}, {10040, "left down"}, {10048, "left up"},
    {10050, "left down"}, {10051, "a up"}, {10059, "left up"}, {10062, "left down"}, {10072, "left up"},
    {10075, "left down"}, {10084, "left up"}, {10087, "left down"}, {10096, "left up"}, {10099, "left down"},
    {10108, "left up"}, {10111, "left down"}, {10119, "left up"}, {10122, "left down"}, {10130, "left up"},
    {10132, "left down"}, {10133, "a down"}, {10139, "left up"}, {10142, "left down"}, {10147, "a up"},
    {10150, "left up"}, {10153, "left down"}, {10162, "left up"}, {10165, "left down"}, {10173, "left up"},
    {10175, "left down"}, {10184, "left up"}, {10187, "left down"}, {10196, "left up"}, {10199, "left down"},
    {10208, "left up"}, {10211, "left down"}, {10219, "left up"}, {10221, "left down"}, {10229, "left up"},
    {10231, "a down"}, {10231, "left down"}, {10239, "left up"}, {10242, "left down"}, {10245, "a up"},
    {10250, "left up"}, {10252, "left down"}, {10261, "left up"}, {10264, "left down"}, {10273, "left up"},
    {10276, "left down"}, {10285, "left up"}, {10287, "left down"}, {10296, "left up"}, {10299, "left down"},
    {10308, "left up"}, {10311, "left down"}, {10320, "left up"}, {10323, "left down"}, {10328, "a down"},
    {10331, "left up"}, {10333, "left down"}, {10341, "left up"}, {10342, "a up"}, {10344, "left down"},
    {10349, "z down"}, {10353, "z up"}, {10354, "left up"}, {10356, "z down"}, {10357, "left down"},
    {10359, "z up"}, {10363, "z down"}, {10366, "left up"}, {10366, "z up"}, {10369, "left down"},
    {10377, "left up"}, {10379, "left down"}, {10387, "left up"}, {10390, "left down"}, {10397, "left up"},
    {10401, "left down"}, {10406, "left up"}, {10411, "left down"}, {10415, "left up"}, {10430, "a down"},
    {10431, "right down"}, {10435, "right up"}, {10439, "right down"}, {10445, "right up"}, {10446, "a up"},
    {10447, "right down"}, {10455, "right up"}, {10457, "right down"}, {10458, "z down"}, {10460, "z up"},
    {10468, "right up"}, {10471, "right down"}, {10483, "right up"}, {10485, "right down"}, {10498, "right up"},
    {10500, "right down"}, {10513, "right up"}, {10515, "right down"}, {10521, "a down"}, {10526, "right up"},
    {10529, "right down"}, {10537, "a up"}, {10539, "right up"}, {10542, "right down"}, {10550, "z down"},
    {10552, "z up"}, {10554, "right up"}, {10558, "right down"}, {10568, "right up"}, {10571, "right down"},
    {10581, "right up"}, {10584, "right down"}, {10593, "right up"}, {10596, "right down"}, {10604, "right up"},
    {10606, "right down"}, {10612, "a down"}, {10613, "right up"}, {10615, "right down"}, {10621, "right up"},
    {10623, "right down"}, {10627, "a up"}, {10629, "right up"}, {10632, "right down"}, {10639, "z down"},
    {10639, "right up"}, {10641, "right down"}, {10641, "z up"}, {10649, "right up"}, {10652, "right down"},
    {10660, "right up"}, {10662, "right down"}, {10670, "right up"}, {10672, "right down"}, {10680, "right up"},
    {10682, "right down"}, {10690, "right up"}, {10692, "right down"}, {10700, "right up"}, {10702, "right down"},
    {10705, "a down"}, {10710, "right up"}, {10713, "right down"}, {10720, "a up"}, {10720, "right up"},
    {10722, "right down"}, {10730, "right up"}, {10732, "right down"}, {10733, "z down"}, {10735, "z up"},
    {10741, "right up"}, {10744, "right down"}, {10753, "right up"}, {10755, "right down"}, {10764, "right up"},
    {10766, "right down"}, {10775, "right up"}, {10777, "right down"}, {10786, "right up"}, {10788, "right down"},
    {10796, "a down"}, {10796, "right up"}, {10798, "right down"}, {10806, "right up"}, {10809, "right down"},
    {10811, "a up"}, {10817, "right up"}, {10820, "right down"}, {10823, "a down"}, {10829, "right up"},
    {10832, "right down"}, {10841, "right up"}, {10844, "right down"}, {10851, "right up"}, {10854, "right down"},
    {10860, "right up"}, {10864, "right down"}, {10870, "right up"}, {10877, "right down"}, {10882, "right up"},
    {10922, "left down"}, {10928, "left up"}, {10931, "a up"},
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
