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
    {327, "left down"}, {331, "left up"}, {348, "left down"}, {352, "left up"}, {391, "left down"},
    {396, "left up"}, {514, "left down"}, {519, "left up"}, {532, "left down"}, {538, "left up"},
    {582, "left down"}, {582, "a up"}, {587, "left up"}, {591, "z down"}, {595, "z up"}, {598, "z down"},
    {602, "z up"}, {606, "z down"}, {610, "z up"}, {614, "z down"}, {618, "z up"}, {622, "z down"}, {626, "z up"},
    {630, "z down"}, {634, "z up"}, {638, "z down"}, {642, "z up"}, {646, "z down"}, {650, "z up"},
    {654, "z down"}, {658, "z up"}, {662, "z down"}, {666, "z up"}, {671, "z down"}, {675, "z up"},
    {679, "z down"}, {683, "z up"}, {688, "z down"}, {692, "z up"}, {696, "z down"}, {699, "z up"},
    {702, "z down"}, {706, "z up"}, {711, "z down"}, {715, "z up"}, {720, "z down"}, {724, "z up"},
    {729, "z down"}, {733, "z up"}, {738, "z down"}, {742, "z up"}, {747, "z down"}, {750, "z up"},
    {753, "z down"}, {756, "z up"}, {760, "z down"}, {763, "z up"}, {766, "z down"}, {769, "z up"},
    {773, "z down"}, {776, "z up"}, {779, "z down"}, {782, "z up"}, {786, "z down"}, {789, "z up"},
    {793, "z down"}, {796, "z up"}, {800, "z down"}, {803, "z up"}, {806, "z down"}, {809, "z up"},
    {813, "z down"}, {816, "z up"}, {821, "z down"}, {823, "z up"}, {827, "z down"}, {830, "z up"},
    {835, "z down"}, {838, "z up"}, {842, "z down"}, {845, "z up"}, {850, "z down"}, {853, "z up"},
    {858, "z down"}, {860, "z up"}, {867, "right down"}, {870, "right up"}, {881, "right down"}, {885, "right up"},
    {893, "right down"}, {897, "right up"}, {901, "right down"}, {906, "right up"}, {910, "right down"},
    {915, "right up"}, {918, "right down"}, {924, "right up"}, {927, "right down"}, {934, "a down"},
    {934, "right up"}, {937, "right down"}, {944, "right up"}, {947, "right down"}, {948, "a up"},
    {954, "right up"}, {956, "right down"}, {965, "right up"}, {968, "right down"}, {978, "right up"},
    {981, "right down"}, {991, "right up"}, {994, "right down"}, {1004, "right up"}, {1007, "right down"},
    {1016, "right up"}, {1018, "right down"}, {1027, "right up"}, {1028, "a down"}, {1029, "right down"},
    {1037, "right up"}, {1040, "right down"}, {1042, "a up"}, {1047, "right up"}, {1049, "right down"},
    {1057, "right up"}, {1059, "right down"}, {1067, "right up"}, {1069, "right down"}, {1077, "right up"},
    {1079, "right down"}, {1087, "right up"}, {1090, "right down"}, {1098, "right up"}, {1101, "right down"},
    {1109, "right up"}, {1112, "right down"}, {1119, "right up"}, {1121, "right down"}, {1124, "a down"},
    {1128, "right up"}, {1131, "right down"}, {1138, "a up"}, {1138, "right up"}, {1142, "right down"},
    {1150, "right up"}, {1153, "right down"}, {1161, "right up"}, {1164, "right down"}, {1172, "right up"},
    {1174, "right down"}, {1182, "right up"}, {1185, "right down"}, {1193, "right up"}, {1195, "right down"},
    {1203, "right up"}, {1206, "right down"}, {1214, "right up"}, {1216, "right down"}, {1220, "a down"},
    {1223, "right up"}, {1225, "right down"}, {1232, "right up"}, {1234, "a up"}, {1235, "right down"},
    {1242, "right up"}, {1244, "right down"}, {1252, "right up"}, {1254, "right down"}, {1262, "right up"},
    {1264, "right down"}, {1272, "right up"}, {1274, "right down"}, {1282, "right up"}, {1284, "right down"},
    {1292, "right up"}, {1295, "right down"}, {1303, "right up"}, {1305, "right down"}, {1312, "right up"},
    {1314, "right down"}, {1316, "a down"}, {1321, "right up"}, {1323, "right down"}, {1330, "a up"},
    {1330, "right up"}, {1333, "right down"}, {1340, "right up"}, {1342, "right down"}, {1350, "right up"},
    {1353, "right down"}, {1361, "right up"}, {1363, "right down"}, {1371, "right up"}, {1373, "right down"},
    {1381, "right up"}, {1383, "right down"}, {1386, "a down"}, {1390, "right up"}, {1392, "right down"},
    {1399, "right up"}, {1402, "right down"}, {1409, "right up"}, {1413, "right down"}, {1419, "right up"},
    {1423, "right down"}, {1429, "right up"}, {1438, "right down"}, {1443, "right up"}, {1487, "left down"},
    {1492, "left up"}, {1501, "left down"}, {1507, "left up"}, {1518, "left down"}, {1524, "left up"},
    {1535, "left down"}, {1541, "left up"}, {1556, "a up"}, {1561, "left down"}, {1562, "z down"},
    {1566, "left up"}, {1566, "z up"}, {1570, "z down"}, {1573, "z up"}, {1576, "z down"}, {1580, "z up"},
    {1585, "z down"}, {1589, "z up"}, {1594, "z down"}, {1598, "z up"}, {1603, "z down"}, {1607, "z up"},
    {1612, "z down"}, {1616, "z up"}, {1621, "z down"}, {1624, "z up"}, {1627, "z down"}, {1630, "z up"},
    {1634, "z down"}, {1637, "z up"}, {1640, "z down"}, {1643, "z up"}, {1647, "z down"}, {1650, "z up"},
    {1684, "right down"}, {1690, "right up"}, {1697, "right down"}, {1704, "right up"}, {1708, "right down"},
    {1717, "right up"}, {1721, "right down"}, {1731, "right up"}, {1734, "right down"}, {1745, "right up"},
    {1748, "right down"}, {1760, "right up"}, {1762, "a down"}, {1763, "right down"}, {1774, "right up"},
    {1776, "a up"}, {1779, "right down"}, {1791, "right up"}, {1795, "right down"}, {1807, "right up"},
    {1811, "right down"}, {1823, "right up"}, {1827, "right down"}, {1839, "right up"}, {1844, "right down"},
    {1855, "right up"}, {1859, "right down"}, {1867, "a down"}, {1869, "right up"}, {1875, "right down"},
    {1880, "a up"}, {1883, "right up"}, {1887, "right down"}, {1896, "right up"}, {1900, "right down"},
    {1909, "right up"}, {1913, "right down"}, {1923, "right up"}, {1928, "right down"}, {1938, "right up"},
    {1943, "right down"}, {1953, "right up"}, {1957, "right down"}, {1967, "right up"}, {1971, "right down"},
    {1972, "a down"}, {1980, "right up"}, {1985, "right down"}, {1985, "a up"}, {1994, "right up"},
    {1998, "right down"}, {2008, "right up"}, {2012, "right down"}, {2023, "right up"}, {2028, "right down"},
    {2039, "right up"}, {2043, "right down"}, {2053, "right up"}, {2057, "right down"}, {2068, "right up"},
    {2072, "right down"}, {2075, "a down"}, {2082, "right up"}, {2088, "right down"}, {2088, "a up"},
    {2098, "right up"}, {2103, "right down"}, {2113, "right up"}, {2117, "right down"}, {2127, "right up"},
    {2131, "right down"}, {2141, "right up"}, {2145, "right down"}, {2155, "right up"}, {2158, "right down"},
    {2168, "right up"}, {2172, "right down"}, {2178, "a down"}, {2182, "right up"}, {2187, "right down"},
    {2191, "a up"}, {2196, "right up"}, {2200, "right down"}, {2210, "right up"}, {2214, "right down"},
    {2224, "right up"}, {2228, "right down"}, {2238, "right up"}, {2242, "right down"}, {2252, "right up"},
    {2256, "right down"}, {2266, "right up"}, {2270, "right down"}, {2281, "a down"}, {2281, "right up"},
    {2287, "right down"}, {2294, "a up"}, {2296, "right up"}, {2300, "right down"}, {2310, "right up"},
    {2314, "right down"}, {2324, "right up"}, {2328, "right down"}, {2333, "a down"}, {2338, "right up"},
    {2344, "right down"}, {2352, "right up"}, {2357, "right down"}, {2364, "right up"}, {2373, "right down"},
    {2379, "right up"}, {2432, "left down"}, {2437, "left up"}, {2448, "left down"}, {2453, "left up"},
    {2464, "left down"}, {2469, "left up"}, {2482, "left down"}, {2487, "left up"}, {2510, "left down"},
    {2515, "left up"}, {2619, "right down"}, {2624, "right up"}, {2643, "a up"}, {2653, "z down"}, {2658, "z up"},
    {2661, "z down"}, {2663, "right down"}, {2665, "z up"}, {2668, "z down"}, {2668, "right up"}, {2673, "z up"},
    {2677, "z down"}, {2682, "z up"}, {2686, "z down"}, {2691, "z up"}, {2695, "z down"}, {2699, "z up"},
    {2702, "z down"}, {2707, "z up"}, {2711, "z down"}, {2715, "z up"}, {2718, "z down"}, {2722, "z up"},
    {2725, "z down"}, {2729, "z up"}, {2732, "z down"}, {2736, "z up"}, {2739, "z down"}, {2743, "z up"},
    {2746, "z down"}, {2750, "z up"}, {2753, "z down"}, {2757, "z up"}, {2760, "z down"}, {2764, "z up"},
    {2767, "left down"}, {2768, "z down"}, {2772, "left up"}, {2772, "z up"}, {2775, "z down"}, {2779, "z up"},
    {2782, "z down"}, {2786, "z up"}, {2790, "z down"}, {2794, "z up"}, {2797, "z down"}, {2801, "z up"},
    {2805, "z down"}, {2809, "z up"}, {2812, "z down"}, {2816, "z up"}, {2820, "z down"}, {2824, "z up"},
    {2828, "z down"}, {2832, "z up"}, {2836, "z down"}, {2840, "z up"}, {2844, "z down"}, {2848, "z up"},
    {2852, "z down"}, {2856, "z up"}, {2860, "z down"}, {2864, "z up"}, {2868, "z down"}, {2872, "z up"},
    {2876, "z down"}, {2880, "z up"}, {2884, "z down"}, {2888, "z up"}, {2892, "z down"}, {2896, "z up"},
    {2901, "z down"}, {2905, "z up"}, {2909, "z down"}, {2913, "z up"}, {2918, "z down"}, {2922, "z up"},
    {2927, "z down"}, {2930, "z up"}, {2933, "z down"}, {2936, "z up"}, {2940, "z down"}, {2944, "z up"},
    {2949, "z down"}, {2952, "z up"}, {2955, "z down"}, {2958, "z up"}, {2962, "z down"}, {2965, "z up"},
    {2968, "z down"}, {2971, "z up"}, {2975, "z down"}, {2978, "z up"}, {2982, "z down"}, {2985, "z up"},
    {2988, "z down"}, {2991, "z up"}, {2995, "z down"}, {2998, "z up"}, {3002, "z down"}, {3005, "z up"},
    {3009, "z down"}, {3012, "z up"}, {3018, "z down"}, {3020, "z up"}, {3024, "z down"}, {3027, "z up"},
    {3032, "z down"}, {3035, "z up"}, {3039, "z down"}, {3042, "z up"}, {3047, "z down"}, {3050, "z up"},
    {3055, "z down"}, {3057, "z up"}, {3072, "right down"}, {3076, "right up"}, {3085, "right down"},
    {3089, "right up"}, {3094, "right down"}, {3099, "right up"}, {3104, "right down"}, {3109, "right up"},
    {3112, "right down"}, {3118, "right up"}, {3121, "right down"}, {3127, "right up"}, {3129, "right down"},
    {3131, "a down"}, {3135, "right up"}, {3137, "right down"}, {3144, "right up"}, {3145, "a up"},
    {3147, "right down"}, {3155, "right up"}, {3157, "right down"}, {3166, "right up"}, {3168, "right down"},
    {3178, "right up"}, {3181, "right down"}, {3191, "right up"}, {3194, "right down"}, {3204, "right up"},
    {3207, "right down"}, {3216, "right up"}, {3218, "right down"}, {3225, "a down"}, {3227, "right up"},
    {3230, "right down"}, {3238, "right up"}, {3239, "a up"}, {3241, "right down"}, {3249, "right up"},
    {3252, "right down"}, {3260, "right up"}, {3262, "right down"}, {3270, "right up"}, {3272, "right down"},
    {3280, "right up"}, {3283, "right down"}, {3291, "right up"}, {3294, "right down"}, {3302, "right up"},
    {3305, "right down"}, {3313, "right up"}, {3316, "right down"}, {3321, "a down"}, {3323, "right up"},
    {3325, "right down"}, {3331, "right up"}, {3334, "right down"}, {3335, "a up"}, {3341, "right up"},
    {3344, "right down"}, {3352, "right up"}, {3355, "right down"}, {3363, "right up"}, {3365, "right down"},
    {3373, "right up"}, {3376, "right down"}, {3384, "right up"}, {3386, "right down"}, {3394, "right up"},
    {3396, "right down"}, {3404, "right up"}, {3407, "right down"}, {3415, "right up"}, {3417, "a down"},
    {3417, "right down"}, {3424, "right up"}, {3427, "right down"}, {3431, "a up"}, {3434, "right up"},
    {3437, "right down"}, {3445, "right up"}, {3447, "right down"}, {3455, "right up"}, {3457, "right down"},
    {3465, "right up"}, {3467, "right down"}, {3475, "right up"}, {3477, "right down"}, {3485, "right up"},
    {3487, "right down"}, {3495, "right up"}, {3498, "right down"}, {3506, "right up"}, {3509, "right down"},
    {3513, "a down"}, {3517, "right up"}, {3520, "right down"}, {3527, "a up"}, {3527, "right up"},
    {3530, "right down"}, {3537, "right up"}, {3539, "right down"}, {3547, "right up"}, {3550, "right down"},
    {3558, "right up"}, {3560, "right down"}, {3568, "right up"}, {3570, "right down"}, {3578, "right up"},
    {3581, "right down"}, {3582, "a down"}, {3589, "right up"}, {3591, "a up"}, {3592, "right down"},
    {3596, "z down"}, {3601, "right up"}, {3601, "z up"}, {3604, "right down"}, {3611, "right up"},
    {3614, "right down"}, {3621, "right up"}, {3624, "right down"}, {3630, "right up"}, {3633, "right down"},
    {3639, "right up"}, {3642, "right down"}, {3648, "right up"}, {3651, "right down"}, {3657, "right up"},
    {3660, "right down"}, {3666, "right up"}, {3667, "a down"}, {3669, "right down"}, {3674, "right up"},
    {3677, "right down"}, {3683, "a up"}, {3683, "right up"}, {3687, "right down"}, {3693, "right up"},
    {3696, "right down"}, {3696, "z down"}, {3698, "z up"}, {3703, "right up"}, {3705, "right down"},
    {3712, "right up"}, {3714, "right down"}, {3722, "right up"}, {3724, "right down"}, {3732, "right up"},
    {3734, "right down"}, {3742, "right up"}, {3744, "right down"}, {3752, "right up"}, {3754, "right down"},
    {3760, "a down"}, {3762, "right up"}, {3764, "right down"}, {3771, "right up"}, {3773, "right down"},
    {3775, "a up"}, {3780, "right up"}, {3782, "right down"}, {3790, "z down"}, {3791, "right up"}, {3792, "z up"},
    {3794, "right down"}, {3803, "right up"}, {3805, "right down"}, {3813, "right up"}, {3815, "right down"},
    {3824, "right up"}, {3827, "right down"}, {3836, "right up"}, {3839, "right down"}, {3847, "right up"},
    {3849, "right down"}, {3850, "a down"}, {3856, "right up"}, {3858, "right down"}, {3865, "a up"},
    {3865, "right up"}, {3868, "right down"}, {3875, "right up"}, {3877, "right down"}, {3880, "z down"},
    {3882, "z up"}, {3885, "right up"}, {3887, "right down"}, {3895, "right up"}, {3898, "right down"},
    {3906, "right up"}, {3908, "right down"}, {3916, "right up"}, {3918, "right down"}, {3926, "right up"},
    {3929, "right down"}, {3937, "right up"}, {3939, "right down"}, {3940, "a down"}, {3946, "right up"},
    {3949, "right down"}, {3955, "a up"}, {3956, "right up"}, {3959, "right down"}, {3966, "right up"},
    {3968, "right down"}, {3969, "z down"}, {3971, "z up"}, {3976, "right up"}, {3978, "right down"},
    {3986, "right up"}, {3988, "right down"}, {3996, "right up"}, {3998, "right down"}, {4006, "right up"},
    {4008, "right down"}, {4016, "right up"}, {4018, "right down"}, {4026, "right up"}, {4029, "right down"},
    {4031, "a down"}, {4036, "right up"}, {4038, "right down"}, {4045, "right up"}, {4046, "a up"},
    {4048, "right down"}, {4055, "right up"}, {4057, "right down"}, {4060, "z down"}, {4062, "z up"},
    {4065, "right up"}, {4067, "right down"}, {4075, "right up"}, {4077, "right down"}, {4085, "right up"},
    {4087, "right down"}, {4095, "right up"}, {4097, "right down"}, {4105, "a down"}, {4105, "right up"},
    {4107, "right down"}, {4114, "right up"}, {4116, "right down"}, {4123, "right up"}, {4126, "right down"},
    {4133, "right up"}, {4137, "right down"}, {4144, "right up"}, {4148, "right down"}, {4154, "right up"},
    {4199, "a up"}, {4204, "z down"}, {4209, "z up"}, {4212, "z down"}, {4215, "z up"}, {4218, "left down"},
    {4218, "z down"}, {4221, "z up"}, {4223, "left up"}, {4225, "z down"}, {4228, "z up"}, {4232, "left down"},
    {4233, "z down"}, {4236, "z up"}, {4237, "left up"}, {4240, "z down"}, {4243, "left down"}, {4243, "z up"},
    {4248, "z down"}, {4248, "left up"}, {4251, "z up"}, {4255, "z down"}, {4256, "left down"}, {4258, "z up"},
    {4261, "left up"}, {4263, "z down"}, {4266, "z up"}, {4270, "left down"}, {4271, "z down"}, {4273, "z up"},
    {4274, "left up"}, {4283, "left down"}, {4287, "left up"}, {4297, "left down"}, {4301, "left up"},
    {4308, "left down"}, {4312, "left up"}, {4317, "left down"}, {4322, "left up"}, {4327, "left down"},
    {4332, "left up"}, {4335, "left down"}, {4341, "left up"}, {4344, "left down"}, {4348, "a down"},
    {4350, "left up"}, {4353, "left down"}, {4360, "left up"}, {4362, "a up"}, {4363, "left down"},
    {4371, "left up"}, {4373, "left down"}, {4381, "left up"}, {4383, "left down"}, {4392, "left up"},
    {4394, "left down"}, {4403, "left up"}, {4405, "left down"}, {4414, "left up"}, {4416, "left down"},
    {4425, "left up"}, {4427, "left down"}, {4436, "left up"}, {4439, "left down"}, {4444, "a down"},
    {4448, "left up"}, {4451, "left down"}, {4459, "a up"}, {4459, "left up"}, {4462, "left down"},
    {4471, "left up"}, {4474, "left down"}, {4482, "left up"}, {4484, "left down"}, {4492, "left up"},
    {4494, "left down"}, {4502, "left up"}, {4505, "left down"}, {4513, "left up"}, {4516, "left down"},
    {4524, "left up"}, {4527, "left down"}, {4534, "left up"}, {4536, "left down"}, {4543, "a down"},
    {4543, "left up"}, {4545, "left down"}, {4552, "left up"}, {4555, "left down"}, {4557, "a up"},
    {4562, "left up"}, {4565, "left down"}, {4573, "left up"}, {4576, "left down"}, {4584, "left up"},
    {4587, "left down"}, {4595, "left up"}, {4597, "left down"}, {4605, "left up"}, {4608, "left down"},
    {4616, "left up"}, {4618, "left down"}, {4626, "left up"}, {4629, "left down"}, {4637, "left up"},
    {4640, "a down"}, {4640, "left down"}, {4648, "left up"}, {4651, "left down"}, {4654, "a up"},
    {4658, "left up"}, {4660, "left down"}, {4668, "left up"}, {4670, "left down"}, {4678, "left up"},
    {4681, "left down"}, {4689, "left up"}, {4691, "left down"}, {4699, "left up"}, {4701, "left down"},
    {4709, "left up"}, {4712, "left down"}, {4720, "left up"}, {4722, "left down"}, {4730, "left up"},
    {4733, "left down"}, {4736, "a down"}, {4741, "left up"}, {4744, "left down"}, {4750, "a up"},
    {4751, "left up"}, {4754, "left down"}, {4762, "left up"}, {4764, "left down"}, {4772, "left up"},
    {4775, "left down"}, {4783, "left up"}, {4785, "left down"}, {4786, "z down"}, {4788, "z up"},
    {4792, "z down"}, {4793, "left up"}, {4795, "left down"}, {4795, "z up"}, {4802, "left up"},
    {4804, "left down"}, {4812, "left up"}, {4815, "left down"}, {4822, "left up"}, {4825, "left down"},
    {4831, "left up"}, {4835, "left down"}, {4840, "left up"}, {4846, "a down"}, {4847, "left down"},
    {4850, "left up"}, {4861, "right down"}, {4861, "a up"}, {4865, "right up"}, {4868, "right down"},
    {4874, "z down"}, {4874, "right up"}, {4876, "z up"}, {4877, "right down"}, {4885, "right up"},
    {4887, "right down"}, {4896, "right up"}, {4898, "right down"}, {4908, "right up"}, {4910, "right down"},
    {4921, "right up"}, {4923, "right down"}, {4934, "right up"}, {4935, "a down"}, {4936, "right down"},
    {4946, "right up"}, {4948, "right down"}, {4950, "a up"}, {4958, "right up"}, {4961, "right down"},
    {4965, "z down"}, {4967, "z up"}, {4972, "right up"}, {4974, "right down"}, {4984, "right up"},
    {4986, "right down"}, {4995, "right up"}, {4997, "right down"}, {5006, "right up"}, {5008, "right down"},
    {5016, "right up"}, {5018, "right down"}, {5023, "a down"}, {5026, "right up"}, {5029, "right down"},
    {5035, "right up"}, {5037, "right down"}, {5038, "a up"}, {5043, "right up"}, {5046, "right down"},
    {5052, "z down"}, {5053, "right up"}, {5054, "z up"}, {5055, "right down"}, {5062, "right up"},
    {5065, "right down"}, {5072, "right up"}, {5074, "right down"}, {5081, "right up"}, {5083, "right down"},
    {5090, "right up"}, {5092, "right down"}, {5099, "right up"}, {5101, "right down"}, {5108, "right up"},
    {5110, "right down"}, {5114, "a down"}, {5117, "right up"}, {5120, "right down"}, {5127, "right up"},
    {5129, "a up"}, {5130, "right down"}, {5137, "right up"}, {5140, "right down"}, {5143, "z down"},
    {5145, "z up"}, {5148, "right up"}, {5150, "right down"}, {5158, "right up"}, {5160, "right down"},
    {5168, "right up"}, {5170, "right down"}, {5178, "right up"}, {5180, "right down"}, {5188, "right up"},
    {5190, "right down"}, {5198, "right up"}, {5200, "right down"}, {5204, "a down"}, {5208, "right up"},
    {5210, "right down"}, {5217, "right up"}, {5219, "right down"}, {5219, "a up"}, {5226, "right up"},
    {5228, "right down"}, {5233, "z down"}, {5235, "z up"}, {5237, "right up"}, {5240, "right down"},
    {5248, "right up"}, {5250, "right down"}, {5258, "right up"}, {5260, "right down"}, {5268, "right up"},
    {5270, "right down"}, {5278, "a down"}, {5278, "right up"}, {5280, "right down"}, {5288, "right up"},
    {5291, "right down"}, {5298, "right up"}, {5301, "right down"}, {5307, "right up"}, {5310, "right down"},
    {5316, "right up"}, {5319, "right down"}, {5325, "right up"}, {5330, "right down"}, {5335, "right up"},
    {5356, "z down"}, {5356, "a up"}, {5409, "left down"}, {5412, "left up"}, {5418, "left down"},
    {5421, "left up"}, {5426, "left down"}, {5429, "left up"}, {5434, "left down"}, {5437, "left up"},
    {5441, "left down"}, {5444, "a down"}, {5444, "left up"}, {5444, "z up"}, {5445, "z down"}, {5445, "a up"},
    {5446, "a down"}, {5446, "right down"}, {5446, "z up"}, {5459, "right up"}, {5460, "left down"},
    {5462, "right down"}, {5462, "left up"}, {5465, "right up"}, {5468, "right down"}, {5471, "right up"},
    {5475, "right down"}, {5478, "right up"}, {5481, "right down"}, {5484, "right up"}, {5489, "right down"},
    {5492, "right up"}, {5556, "left down"}, {5559, "left up"}, {5567, "left down"}, {5570, "left up"},
    {5576, "left down"}, {5580, "left up"}, {5587, "left down"}, {5591, "left up"}, {5598, "left down"},
    {5602, "left up"}, {5608, "left down"}, {5612, "left up"}, {5617, "left down"}, {5621, "left up"},
    {5632, "left down"}, {5637, "left up"}, {5644, "left down"}, {5649, "left up"}, {5655, "left down"},
    {5660, "left up"}, {5666, "left down"}, {5672, "left up"}, {5680, "left down"}, {5686, "left up"},
    {5693, "left down"}, {5699, "left up"}, {5706, "left down"}, {5712, "left up"}, {5719, "left down"},
    {5725, "left up"}, {5731, "left down"}, {5737, "left up"}, {5743, "left down"}, {5749, "left up"},
    {5755, "left down"}, {5760, "left up"}, {5771, "left down"}, {5777, "left up"}, {5783, "left down"},
    {5790, "left up"}, {5792, "a up"}, {5799, "z down"}, {5803, "z up"}, {5806, "z down"}, {5809, "z up"},
    {5812, "z down"}, {5816, "z up"}, {5821, "z down"}, {5825, "z up"}, {5829, "z down"}, {5832, "z up"},
    {5835, "z down"}, {5838, "z up"}, {5841, "z down"}, {5844, "z up"}, {5847, "z down"}, {5850, "z up"},
    {5854, "z down"}, {5858, "z up"}, {5863, "z down"}, {5867, "z up"}, {5872, "z down"}, {5875, "z up"},
    {5878, "z down"}, {5881, "z up"}, {5885, "z down"}, {5888, "z up"}, {5892, "z down"}, {5895, "z up"},
    {5898, "z down"}, {5901, "z up"}, {5905, "z down"}, {5908, "z up"}, {5912, "z down"}, {5915, "z up"},
    {5918, "z down"}, {5921, "z up"}, {5925, "z down"}, {5928, "z up"}, {5932, "z down"}, {5936, "z up"},
    {5943, "z down"}, {5946, "z up"}, {5951, "z down"}, {5954, "z up"}, {5959, "z down"}, {5962, "z up"},
    {5967, "z down"}, {5970, "z up"}, {5974, "z down"}, {5977, "z up"}, {6008, "right down"}, {6012, "right up"},
    {6018, "right down"}, {6023, "right up"}, {6027, "right down"}, {6032, "right up"}, {6035, "right down"},
    {6041, "right up"}, {6044, "right down"}, {6051, "right up"}, {6053, "right down"}, {6054, "a down"},
    {6059, "right up"}, {6062, "right down"}, {6068, "a up"}, {6068, "right up"}, {6071, "right down"},
    {6079, "right up"}, {6081, "right down"}, {6091, "right up"}, {6094, "right down"}, {6104, "right up"},
    {6106, "right down"}, {6116, "right up"}, {6118, "right down"}, {6128, "right up"}, {6130, "right down"},
    {6139, "right up"}, {6141, "right down"}, {6149, "a down"}, {6150, "right up"}, {6153, "right down"},
    {6159, "right up"}, {6162, "right down"}, {6163, "a up"}, {6168, "right up"}, {6171, "right down"},
    {6179, "right up"}, {6181, "right down"}, {6189, "right up"}, {6192, "right down"}, {6200, "right up"},
    {6202, "right down"}, {6210, "right up"}, {6213, "right down"}, {6221, "right up"}, {6224, "right down"},
    {6232, "right up"}, {6235, "right down"}, {6242, "right up"}, {6244, "right down"}, {6245, "a down"},
    {6250, "right up"}, {6254, "right down"}, {6259, "a up"}, {6260, "right up"}, {6265, "right down"},
    {6272, "right up"}, {6274, "right down"}, {6282, "right up"}, {6285, "right down"}, {6293, "right up"},
    {6295, "right down"}, {6303, "right up"}, {6305, "right down"}, {6313, "right up"}, {6315, "right down"},
    {6323, "right up"}, {6326, "right down"}, {6334, "right up"}, {6336, "right down"}, {6343, "a down"},
    {6344, "right up"}, {6347, "right down"}, {6353, "right up"}, {6357, "right down"}, {6357, "a up"},
    {6363, "right up"}, {6366, "right down"}, {6374, "right up"}, {6377, "right down"}, {6385, "right up"},
    {6387, "right down"}, {6395, "right up"}, {6397, "right down"}, {6405, "right up"}, {6407, "right down"},
    {6415, "right up"}, {6417, "right down"}, {6425, "right up"}, {6427, "right down"}, {6435, "right up"},
    {6437, "right down"}, {6440, "a down"}, {6444, "right up"}, {6448, "right down"}, {6454, "a up"},
    {6454, "right up"}, {6459, "right down"}, {6467, "right up"}, {6470, "right down"}, {6478, "right up"},
    {6480, "right down"}, {6488, "right up"}, {6490, "right down"}, {6498, "right up"}, {6500, "right down"},
    {6505, "a down"}, {6508, "right up"}, {6513, "right down"}, {6519, "right up"}, {6524, "right down"},
    {6529, "right up"}, {6537, "right down"}, {6541, "right up"}, {6570, "left down"}, {6576, "left up"},
    {6581, "left down"}, {6588, "left up"}, {6593, "left down"}, {6601, "left up"}, {6606, "left down"},
    {6614, "left up"}, {6618, "left down"}, {6626, "left up"}, {6630, "left down"}, {6639, "left up"},
    {6645, "left down"}, {6652, "left up"}, {6658, "left down"}, {6665, "left up"}, {6670, "left down"},
    {6674, "a up"}, {6678, "left up"}, {6680, "z down"}, {6684, "z up"}, {6688, "z down"}, {6692, "left down"},
    {6692, "z up"}, {6696, "left up"}, {6697, "z down"}, {6701, "z up"}, {6706, "z down"}, {6710, "z up"},
    {6714, "z down"}, {6717, "z up"}, {6721, "z down"}, {6725, "z up"}, {6730, "z down"}, {6734, "z up"},
    {6739, "z down"}, {6742, "z up"}, {6745, "z down"}, {6748, "z up"}, {6752, "z down"}, {6755, "z up"},
    {6758, "z down"}, {6761, "z up"}, {6765, "z down"}, {6768, "z up"}, {6778, "right down"}, {6783, "right up"},
    {6793, "right down"}, {6799, "right up"}, {6805, "right down"}, {6812, "right up"}, {6817, "right down"},
    {6825, "right up"}, {6829, "right down"}, {6839, "right up"}, {6843, "right down"}, {6854, "right up"},
    {6858, "right down"}, {6870, "right up"}, {6874, "right down"}, {6884, "a down"}, {6886, "right up"},
    {6894, "right down"}, {6898, "a up"}, {6902, "right up"}, {6906, "right down"}, {6918, "right up"},
    {6923, "right down"}, {6935, "right up"}, {6939, "right down"}, {6950, "right up"}, {6954, "right down"},
    {6964, "right up"}, {6967, "right down"}, {6977, "right up"}, {6981, "right down"}, {6991, "a down"},
    {6991, "right up"}, {6999, "right down"}, {7004, "a up"}, {7005, "right up"}, {7011, "right down"},
    {7020, "right up"}, {7024, "right down"}, {7033, "right up"}, {7036, "right down"}, {7046, "right up"},
    {7050, "right down"}, {7060, "right up"}, {7064, "right down"}, {7074, "right up"}, {7078, "right down"},
    {7088, "right up"}, {7092, "right down"}, {7097, "a down"}, {7101, "right up"}, {7110, "right down"},
    {7110, "a up"}, {7118, "right up"}, {7121, "right down"}, {7131, "right up"}, {7135, "right down"},
    {7145, "right up"}, {7149, "right down"}, {7160, "right up"}, {7164, "right down"}, {7174, "right up"},
    {7178, "right down"}, {7188, "right up"}, {7191, "right down"}, {7201, "a down"}, {7201, "right up"},
    {7207, "right down"}, {7213, "right up"}, {7214, "a up"}, {7219, "right down"}, {7229, "right up"},
    {7233, "right down"}, {7243, "right up"}, {7247, "right down"}, {7257, "right up"}, {7261, "right down"},
    {7271, "right up"}, {7275, "right down"}, {7285, "right up"}, {7288, "right down"}, {7298, "right up"},
    {7302, "right down"}, {7306, "a down"}, {7311, "right up"}, {7319, "a up"}, {7322, "right down"},
    {7332, "right up"}, {7336, "right down"}, {7345, "right up"}, {7348, "right down"}, {7358, "right up"},
    {7362, "right down"}, {7372, "right up"}, {7376, "right down"}, {7386, "right up"}, {7389, "right down"},
    {7399, "right up"}, {7402, "right down"}, {7411, "a down"}, {7412, "right up"}, {7420, "right down"},
    {7424, "a up"}, {7426, "right up"}, {7430, "right down"}, {7440, "right up"}, {7444, "right down"},
    {7452, "a down"}, {7454, "right up"}, {7467, "right down"}, {7473, "right up"}, {7498, "left down"},
    {7504, "left up"}, {7512, "left down"}, {7519, "left up"}, {7525, "left down"}, {7532, "left up"},
    {7536, "left down"}, {7544, "left up"}, {7549, "left down"}, {7557, "left up"}, {7561, "left down"},
    {7569, "left up"}, {7574, "left down"}, {7583, "left up"}, {7589, "left down"}, {7597, "left up"},
    {7602, "left down"}, {7610, "left up"}, {7616, "left down"}, {7624, "left up"}, {7630, "left down"},
    {7638, "left up"}, {7645, "left down"}, {7653, "left up"}, {7664, "left down"}, {7671, "left up"},
    {7679, "left down"}, {7686, "left up"}, {7693, "left down"}, {7701, "left up"}, {7709, "left down"},
    {7716, "left up"}, {7723, "left down"}, {7730, "left up"}, {7736, "left down"}, {7744, "left up"},
    {7753, "left down"}, {7757, "a up"}, {7760, "left up"}, {7767, "z down"}, {7772, "z up"}, {7776, "z down"},
    {7781, "z up"}, {7785, "z down"}, {7790, "z up"}, {7794, "z down"}, {7798, "z up"}, {7801, "z down"},
    {7806, "left down"}, {7806, "z up"}, {7810, "z down"}, {7811, "left up"}, {7814, "z up"}, {7817, "z down"},
    {7822, "z up"}, {7826, "z down"}, {7830, "z up"}, {7833, "z down"}, {7837, "z up"}, {7838, "left down"},
    {7840, "z down"}, {7843, "left up"}, {7844, "z up"}, {7847, "z down"}, {7851, "z up"}, {7854, "z down"},
    {7858, "z up"}, {7861, "z down"}, {7865, "z up"}, {7868, "z down"}, {7872, "z up"}, {7875, "z down"},
    {7879, "z up"}, {7882, "z down"}, {7886, "z up"}, {7890, "z down"}, {7894, "z up"}, {7897, "z down"},
    {7901, "z up"}, {7905, "z down"}, {7909, "z up"}, {7912, "z down"}, {7916, "z up"}, {7920, "z down"},
    {7924, "z up"}, {7927, "z down"}, {7931, "z up"}, {7935, "z down"}, {7939, "z up"}, {7943, "z down"},
    {7947, "z up"}, {7950, "z down"}, {7954, "z up"}, {7958, "z down"}, {7962, "z up"}, {7966, "z down"},
    {7970, "z up"}, {7974, "z down"}, {7978, "z up"}, {7982, "z down"}, {7986, "z up"}, {7991, "z down"},
    {7995, "z up"}, {7999, "z down"}, {8003, "z up"}, {8007, "z down"}, {8011, "z up"}, {8015, "z down"},
    {8018, "z up"}, {8021, "z down"}, {8025, "z up"}, {8029, "z down"}, {8032, "z up"}, {8035, "z down"},
    {8039, "z up"}, {8040, "right down"}, {8044, "z down"}, {8045, "right up"}, {8047, "z up"}, {8051, "z down"},
    {8054, "z up"}, {8057, "z down"}, {8060, "z up"}, {8064, "z down"}, {8067, "z up"}, {8068, "right down"},
    {8070, "z down"}, {8073, "right up"}, {8073, "z up"}, {8077, "z down"}, {8080, "z up"}, {8083, "z down"},
    {8086, "z up"}, {8090, "z down"}, {8093, "z up"}, {8097, "z down"}, {8100, "z up"}, {8103, "z down"},
    {8106, "z up"}, {8110, "z down"}, {8113, "z up"}, {8117, "z down"}, {8120, "z up"}, {8124, "z down"},
    {8127, "z up"}, {8130, "z down"}, {8132, "z up"}, {8133, "right down"}, {8137, "z down"}, {8137, "right up"},
    {8139, "z up"}, {8143, "z down"}, {8146, "z up"}, {8150, "z down"}, {8153, "z up"}, {8158, "z down"},
    {8161, "z up"}, {8166, "z down"}, {8169, "z up"}, {8190, "right down"}, {8194, "right up"},
    {8203, "right down"}, {8207, "right up"}, {8212, "right down"}, {8217, "right up"}, {8222, "right down"},
    {8227, "right up"}, {8230, "right down"}, {8236, "right up"}, {8239, "right down"}, {8245, "right up"},
    {8247, "right down"}, {8254, "right up"}, {8255, "a down"}, {8257, "right down"}, {8263, "right up"},
    {8266, "right down"}, {8269, "a up"}, {8272, "right up"}, {8275, "right down"}, {8284, "right up"},
    {8287, "right down"}, {8297, "right up"}, {8300, "right down"}, {8310, "right up"}, {8312, "right down"},
    {8321, "right up"}, {8323, "right down"}, {8332, "right up"}, {8334, "right down"}, {8343, "right up"},
    {8345, "right down"}, {8351, "a down"}, {8353, "right up"}, {8356, "right down"}, {8362, "right up"},
    {8365, "right down"}, {8365, "a up"}, {8371, "right up"}, {8374, "right down"}, {8382, "right up"},
    {8384, "right down"}, {8392, "right up"}, {8394, "right down"}, {8402, "right up"}, {8404, "right down"},
    {8412, "right up"}, {8414, "right down"}, {8422, "right up"}, {8425, "right down"}, {8433, "right up"},
    {8436, "right down"}, {8443, "right up"}, {8445, "right down"}, {8449, "a down"}, {8452, "right up"},
    {8456, "right down"}, {8461, "right up"}, {8463, "a up"}, {8465, "right down"}, {8471, "right up"},
    {8474, "right down"}, {8482, "right up"}, {8485, "right down"}, {8493, "right up"}, {8496, "right down"},
    {8504, "right up"}, {8506, "right down"}, {8514, "right up"}, {8516, "right down"}, {8524, "right up"},
    {8526, "right down"}, {8534, "right up"}, {8536, "right down"}, {8544, "right up"}, {8547, "a down"},
    {8547, "right down"}, {8553, "right up"}, {8556, "right down"}, {8561, "a up"}, {8562, "right up"},
    {8567, "right down"}, {8575, "right up"}, {8578, "right down"}, {8586, "right up"}, {8588, "right down"},
    {8596, "right up"}, {8598, "right down"}, {8606, "right up"}, {8608, "right down"}, {8616, "right up"},
    {8618, "right down"}, {8626, "right up"}, {8628, "right down"}, {8636, "right up"}, {8638, "right down"},
    {8645, "a down"}, {8646, "right up"}, {8649, "right down"}, {8654, "right up"}, {8657, "right down"},
    {8659, "a up"}, {8663, "right up"}, {8667, "right down"}, {8675, "right up"}, {8678, "right down"},
    {8686, "right up"}, {8688, "right down"}, {8696, "right up"}, {8698, "right down"}, {8706, "right up"},
    {8708, "right down"}, {8716, "right up"}, {8719, "right down"}, {8726, "right up"}, {8728, "right down"},
    {8735, "right up"}, {8738, "right down"}, {8744, "right up"}, {8747, "right down"}, {8753, "right up"},
    {8755, "right down"}, {8761, "right up"}, {8762, "a down"}, {8764, "right down"}, {8768, "right up"},
    {8774, "right down"}, {8778, "a up"}, {8778, "right up"}, {8784, "right down"}, {8789, "right up"},
    {8790, "z down"}, {8792, "z up"}, {8793, "right down"}, {8799, "right up"}, {8802, "right down"},
    {8809, "right up"}, {8811, "right down"}, {8818, "right up"}, {8820, "right down"}, {8828, "right up"},
    {8830, "right down"}, {8838, "right up"}, {8840, "right down"}, {8848, "right up"}, {8850, "right down"},
    {8857, "a down"}, {8858, "right up"}, {8860, "right down"}, {8866, "right up"}, {8869, "right down"},
    {8872, "a up"}, {8875, "right up"}, {8878, "right down"}, {8885, "z down"}, {8885, "right up"},
    {8887, "right down"}, {8887, "z up"}, {8895, "right up"}, {8897, "right down"}, {8906, "right up"},
    {8908, "right down"}, {8917, "right up"}, {8920, "right down"}, {8929, "right up"}, {8931, "right down"},
    {8939, "right up"}, {8941, "right down"}, {8949, "a down"}, {8949, "right up"}, {8951, "right down"},
    {8957, "right up"}, {8960, "right down"}, {8964, "a up"}, {8966, "right up"}, {8970, "right down"},
    {8976, "right up"}, {8977, "z down"}, {8978, "right down"}, {8979, "z up"}, {8985, "right up"},
    {8987, "right down"}, {8995, "right up"}, {8997, "right down"}, {9005, "right up"}, {9007, "right down"},
    {9015, "right up"}, {9017, "right down"}, {9025, "right up"}, {9027, "right down"}, {9035, "right up"},
    {9037, "right down"}, {9041, "a down"}, {9044, "right up"}, {9047, "right down"}, {9052, "right up"},
    {9055, "right down"}, {9056, "a up"}, {9061, "right up"}, {9065, "right down"}, {9069, "z down"},
    {9071, "z up"}, {9073, "right up"}, {9076, "right down"}, {9084, "right up"}, {9087, "right down"},
    {9095, "right up"}, {9097, "right down"}, {9105, "right up"}, {9107, "right down"}, {9115, "right up"},
    {9117, "right down"}, {9125, "right up"}, {9127, "right down"}, {9133, "a down"}, {9135, "right up"},
    {9138, "right down"}, {9144, "right up"}, {9147, "right down"}, {9148, "a up"}, {9153, "right up"},
    {9157, "right down"}, {9160, "z down"}, {9162, "z up"}, {9165, "right up"}, {9168, "right down"},
    {9176, "right up"}, {9178, "right down"}, {9186, "right up"}, {9188, "right down"}, {9197, "right up"},
    {9200, "right down"}, {9208, "right up"}, {9210, "right down"}, {9218, "right up"}, {9220, "right down"},
    {9223, "a down"}, {9227, "right up"}, {9230, "right down"}, {9236, "right up"}, {9240, "right down"},
    {9245, "right up"}, {9250, "right down"}, {9255, "right up"}, {9259, "right down"}, {9265, "right up"},
    {9291, "left down"}, {9296, "left up"}, {9302, "left down"}, {9309, "left up"}, {9314, "left down"},
    {9320, "a up"}, {9322, "left up"}, {9326, "left down"}, {9326, "z down"}, {9331, "z up"}, {9333, "left up"},
    {9334, "z down"}, {9337, "z up"}, {9340, "left down"}, {9341, "z down"}, {9344, "z up"}, {9346, "left up"},
    {9348, "z down"}, {9351, "z up"}, {9352, "left down"}, {9355, "z down"}, {9358, "left up"}, {9358, "z up"},
    {9362, "z down"}, {9364, "left down"}, {9365, "z up"}, {9369, "left up"}, {9370, "z down"}, {9373, "z up"},
    {9376, "left down"}, {9378, "z down"}, {9380, "left up"}, {9381, "z up"}, {9385, "z down"},
    {9387, "left down"}, {9388, "z up"}, {9391, "left up"}, {9410, "left down"}, {9413, "left up"},
    {9423, "left down"}, {9427, "left up"}, {9434, "left down"}, {9438, "left up"}, {9443, "left down"},
    {9448, "left up"}, {9452, "left down"}, {9457, "left up"}, {9460, "left down"}, {9465, "left up"},
    {9468, "left down"}, {9472, "a down"}, {9474, "left up"}, {9476, "left down"}, {9484, "left up"},
    {9486, "left down"}, {9486, "a up"}, {9495, "left up"}, {9497, "left down"}, {9505, "left up"},
    {9507, "left down"}, {9516, "left up"}, {9519, "left down"}, {9528, "left up"}, {9530, "left down"},
    {9539, "left up"}, {9541, "left down"}, {9550, "left up"}, {9553, "left down"}, {9562, "left up"},
    {9565, "left down"}, {9569, "a down"}, {9574, "left up"}, {9576, "left down"}, {9583, "a up"},
    {9585, "left up"}, {9587, "left down"}, {9596, "left up"}, {9599, "left down"}, {9607, "left up"},
    {9610, "left down"}, {9618, "left up"}, {9620, "left down"}, {9628, "left up"}, {9631, "left down"},
    {9639, "left up"}, {9642, "left down"}, {9649, "left up"}, {9651, "left down"}, {9658, "left up"},
    {9661, "left down"}, {9666, "a down"}, {9668, "left up"}, {9670, "left down"}, {9678, "left up"},
    {9680, "left down"}, {9680, "a up"}, {9689, "left up"}, {9692, "left down"}, {9699, "left up"},
    {9701, "left down"}, {9708, "left up"}, {9711, "left down"}, {9719, "left up"}, {9722, "left down"},
    {9730, "left up"}, {9733, "left down"}, {9740, "left up"}, {9742, "left down"}, {9749, "left up"},
    {9751, "left down"}, {9758, "left up"}, {9760, "left down"}, {9765, "a down"}, {9767, "left up"},
    {9769, "left down"}, {9778, "left up"}, {9779, "a up"}, {9781, "left down"}, {9790, "left up"},
    {9792, "left down"}, {9800, "left up"}, {9803, "left down"}, {9811, "left up"}, {9813, "left down"},
    {9821, "left up"}, {9823, "left down"}, {9831, "left up"}, {9834, "left down"}, {9842, "left up"},
    {9845, "left down"}, {9852, "left up"}, {9854, "left down"}, {9861, "left up"}, {9863, "a down"},
    {9863, "left down"}, {9871, "left up"}, {9873, "left down"}, {9877, "a up"}, {9882, "left up"},
    {9884, "left down"}, {9892, "left up"}, {9894, "left down"}, {9900, "z down"}, {9901, "left up"},
    {9902, "z up"}, {9903, "left down"}, {9906, "z down"}, {9909, "z up"}, {9911, "left up"}, {9913, "left down"},
    {9914, "z down"}, {9917, "z up"}, {9921, "left up"}, {9924, "left down"}, {9931, "left up"},
    {9933, "left down"}, {9939, "left up"}, {9942, "left down"}, {9947, "left up"}, {9950, "left down"},
    {9954, "left up"}, {9958, "left down"}, {9960, "a down"}, {9962, "left up"}, {9967, "left down"},
    {9970, "left up"}, {9975, "a up"}, {9986, "z down"}, {9987, "right down"}, {9988, "z up"}, {9992, "right up"},
    {9994, "right down"}, {10001, "right up"}, {10003, "right down"}, {10012, "right up"}, {10014, "right down"},
    {10024, "right up"}, {10026, "right down"}, {10037, "right up"}, {10039, "right down"}, {10050, "right up"},
    {10052, "a down"}, {10052, "right down"}, {10061, "right up"}, {10064, "right down"}, {10067, "a up"},
    {10072, "right up"}, {10074, "right down"}, {10080, "z down"}, {10082, "z up"}, {10084, "right up"},
    {10086, "right down"}, {10095, "right up"}, {10097, "right down"}, {10107, "right up"}, {10109, "right down"},
    {10118, "right up"}, {10120, "right down"}, {10129, "right up"}, {10131, "right down"}, {10139, "right up"},
    {10141, "right down"}, {10142, "a down"}, {10147, "right up"}, {10150, "right down"}, {10155, "right up"},
    {10157, "a up"}, {10158, "right down"}, {10163, "right up"}, {10167, "right down"}, {10168, "z down"},
    {10170, "z up"}, {10173, "right up"}, {10175, "right down"}, {10182, "right up"}, {10185, "right down"},
    {10192, "right up"}, {10194, "right down"}, {10201, "right up"}, {10203, "right down"}, {10211, "right up"},
    {10213, "right down"}, {10220, "right up"}, {10222, "right down"}, {10229, "right up"}, {10231, "right down"},
    {10236, "a down"}, {10238, "right up"}, {10240, "right down"}, {10245, "right up"}, {10248, "right down"},
    {10251, "a up"}, {10254, "right up"}, {10258, "right down"}, {10263, "z down"}, {10264, "right up"},
    {10265, "z up"}, {10266, "right down"}, {10274, "right up"}, {10276, "right down"}, {10284, "right up"},
    {10286, "right down"}, {10295, "right up"}, {10297, "right down"}, {10305, "right up"}, {10307, "right down"},
    {10315, "right up"}, {10317, "right down"}, {10325, "right up"}, {10326, "right down"}, {10328, "a down"},
    {10333, "right up"}, {10337, "right down"}, {10343, "a up"}, {10343, "right up"}, {10347, "right down"},
    {10353, "right up"}, {10355, "z down"}, {10356, "right down"}, {10357, "z up"}, {10364, "right up"},
    {10366, "right down"}, {10374, "right up"}, {10376, "right down"}, {10384, "right up"}, {10386, "right down"},
    {10395, "right up"}, {10396, "a down"}, {10397, "right down"}, {10403, "right up"}, {10406, "right down"},
    {10411, "right up"}, {10414, "right down"}, {10419, "right up"}, {10426, "right down"}, {10429, "z down"},
    {10429, "a up"}, {10430, "right up"}, {10432, "right down"}, {10442, "left down"}, {10442, "right up"},
    {10445, "left up"}, {10446, "right down"}, {10452, "right up"}, {10455, "right down"}, {10460, "right up"},
    {10462, "right down"}, {10467, "right up"}, {10469, "right down"}, {10473, "right up"}, {10476, "right down"},
    {10479, "right up"}, {10494, "right down"}, {10496, "right up"}, {10534, "z up"}, {10536, "left down"},
    {10539, "left up"}, {10543, "a down"}, {10545, "left down"}, {10546, "a up"}, {10548, "left up"},
    {10550, "left down"}, {10553, "left up"}, {10556, "left down"}, {10559, "left up"}, {10562, "left down"},
    {10565, "left up"}, {10569, "left down"}, {10572, "left up"}, {10576, "left down"}, {10579, "left up"},
    {10583, "left down"}, {10586, "left up"}, {10591, "left down"}, {10594, "left up"}, {10601, "left down"},
    {10604, "left up"}, {10607, "a down"}, {10609, "left down"}, {10612, "left up"}, {10614, "left down"},
    {10617, "left up"}, {10619, "left down"}, {10622, "left up"}, {10624, "left down"}, {10624, "a up"},
    {10627, "left up"}, {10632, "left down"}, {10634, "left up"}, {10638, "left down"}, {10638, "z down"},
    {10640, "left up"}, {10641, "z up"}, {10644, "left down"}, {10645, "left up"},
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
