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
// before each bend and short presses of the steering keys to keep to the road's middle, round the
// first lap and on into the second, out of the loop's third bend, about 1,580 m into the second
// lap; there the brake holds the car to a stop and the race's time limit ends it. Out of the first
// lap's last bend the car runs wide, past the lap's line outside its trigger, and beside the loop's
// first straight until the next bend takes it back onto the road.
constexpr uint32_t kCircuitDriveFrom = 700;
const KeyLine kCircuitDrive[] = {
    {0, "a down"},        {0, "left down"},     {165, "left up"},     {180, "right down"},
    {235, "right up"},    {270, "right down"},  {280, "right up"},    {315, "left down"},
    {325, "left up"},     {360, "left down"},   {365, "left up"},     {405, "left down"},
    {410, "left up"},     {450, "left down"},   {455, "left up"},     {585, "a up"},
    {630, "z down"},      {675, "z up"},        {720, "right down"},  {720, "z down"},
    {725, "right up"},    {765, "z up"},        {765, "a down"},      {810, "a up"},
    {810, "right down"},  {810, "z down"},      {815, "right up"},    {855, "z up"},
    {855, "a down"},      {855, "right down"},  {875, "right up"},    {900, "a up"},
    {900, "right down"},  {900, "z down"},      {945, "z up"},        {945, "a down"},
    {975, "right up"},    {990, "right down"},  {1020, "right up"},   {1035, "a up"},
    {1035, "right down"}, {1035, "z down"},     {1055, "right up"},   {1080, "z up"},
    {1080, "a down"},     {1080, "right down"}, {1145, "right up"},   {1170, "a up"},
    {1170, "right down"}, {1200, "right up"},   {1215, "right down"}, {1245, "right up"},
    {1260, "a down"},     {1260, "right down"}, {1290, "right up"},   {1305, "a up"},
    {1305, "right down"}, {1305, "z down"},     {1350, "z up"},       {1350, "a down"},
    {1360, "right up"},   {1395, "right down"}, {1415, "right up"},   {1440, "left down"},
    {1450, "left up"},    {1485, "left down"},  {1495, "left up"},    {1530, "right down"},
    {1540, "right up"},   {1575, "a up"},       {1575, "left down"},  {1575, "z down"},
    {1585, "left up"},    {1620, "z up"},       {1620, "a down"},     {1620, "right down"},
    {1625, "right up"},   {1665, "a up"},       {1665, "right down"}, {1665, "z down"},
    {1695, "right up"},   {1710, "z up"},       {1710, "a down"},     {1710, "right down"},
    {1730, "right up"},   {1755, "a up"},       {1755, "right down"}, {1785, "right up"},
    {1800, "a down"},     {1800, "right down"}, {1820, "right up"},   {1845, "a up"},
    {1845, "z down"},     {1890, "z up"},       {1890, "a down"},     {1890, "right down"},
    {1920, "right up"},   {1935, "left down"},  {1940, "left up"},    {1980, "a up"},
    {1980, "right down"}, {1980, "z down"},     {2025, "z up"},       {2025, "a down"},
    {2030, "right up"},   {2070, "right down"}, {2090, "right up"},   {2115, "a up"},
    {2115, "right down"}, {2115, "z down"},     {2145, "right up"},   {2160, "z up"},
    {2160, "a down"},     {2160, "right down"}, {2180, "right up"},   {2205, "right down"},
    {2235, "right up"},   {2250, "a up"},       {2250, "left down"},  {2270, "left up"},
    {2295, "a down"},     {2295, "right down"}, {2305, "right up"},   {2340, "right down"},
    {2350, "right up"},   {2385, "left down"},  {2390, "left up"},    {2565, "left down"},
    {2570, "left up"},    {2610, "a up"},       {2610, "right down"}, {2610, "z down"},
    {2615, "right up"},   {2655, "z up"},       {2655, "a down"},     {2700, "a up"},
    {2700, "right down"}, {2700, "z down"},     {2705, "right up"},   {2745, "z up"},
    {2790, "right down"}, {2790, "z down"},     {2795, "right up"},   {2835, "z up"},
    {2835, "a down"},     {2880, "a up"},       {2880, "z down"},     {2925, "right down"},
    {2930, "right up"},   {2970, "z up"},       {2970, "a down"},     {2970, "right down"},
    {2980, "right up"},   {3015, "a up"},       {3015, "right down"}, {3015, "z down"},
    {3060, "z up"},       {3060, "a down"},     {3080, "right up"},   {3105, "right down"},
    {3150, "a up"},       {3150, "right up"},   {3150, "left down"},  {3170, "left up"},
    {3195, "right down"}, {3225, "right up"},   {3240, "a down"},     {3240, "right down"},
    {3285, "a up"},       {3285, "z down"},     {3295, "right up"},   {3330, "z up"},
    {3330, "a down"},     {3330, "right down"}, {3380, "right up"},   {3420, "a up"},
    {3420, "right down"}, {3465, "right up"},   {3465, "left down"},  {3470, "left up"},
    {3510, "right down"}, {3540, "right up"},   {3555, "a down"},     {3555, "right down"},
    {3600, "a up"},       {3600, "right up"},   {3600, "z down"},     {3645, "z up"},
    {3645, "a down"},     {3645, "right down"}, {3710, "right up"},   {3735, "a up"},
    {3735, "right down"}, {3735, "z down"},     {3755, "right up"},   {3780, "z up"},
    {3780, "a down"},     {3780, "right down"}, {3855, "right up"},   {3870, "a up"},
    {3870, "right down"}, {3890, "right up"},   {3915, "right down"}, {3960, "a down"},
    {3970, "right up"},   {4005, "right down"}, {4025, "right up"},   {4050, "left down"},
    {4055, "left up"},    {4095, "a up"},       {4095, "z down"},     {4140, "z up"},
    {4140, "left down"},  {4160, "left up"},    {4185, "left down"},  {4215, "left up"},
    {4230, "a down"},     {4230, "left down"},  {4275, "a up"},       {4275, "left up"},
    {4275, "right down"}, {4275, "z down"},     {4305, "right up"},   {4320, "z up"},
    {4320, "a down"},     {4320, "left down"},  {4385, "left up"},    {4410, "a up"},
    {4410, "left down"},  {4430, "left up"},    {4455, "left down"},  {4500, "a down"},
    {4505, "left up"},    {4545, "a up"},       {4545, "left down"},  {4545, "z down"},
    {4590, "z up"},       {4590, "a down"},     {4620, "left up"},    {4635, "a up"},
    {4635, "left down"},  {4645, "left up"},    {4680, "a down"},     {4680, "right down"},
    {4710, "right up"},   {4725, "a up"},       {4725, "right down"}, {4725, "z down"},
    {4755, "right up"},   {4770, "z up"},       {4770, "a down"},     {4770, "right down"},
    {4860, "a up"},       {4860, "right up"},   {4860, "left down"},  {4865, "left up"},
    {4905, "right down"}, {4950, "a down"},     {4970, "right up"},   {4995, "a up"},
    {4995, "right down"}, {5025, "right up"},   {5040, "right down"}, {5085, "a down"},
    {5105, "right up"},   {5130, "left down"},  {5150, "left up"},    {5175, "left down"},
    {5185, "left up"},    {5220, "right down"}, {5230, "right up"},   {5265, "left down"},
    {5270, "left up"},    {5310, "left down"},  {5315, "left up"},    {5355, "a up"},
    {5355, "right down"}, {5355, "z down"},     {5365, "right up"},   {5400, "z up"},
    {5400, "a down"},     {5445, "a up"},       {5445, "z down"},     {5490, "z up"},
    {5490, "right down"}, {5495, "right up"},   {5535, "z down"},     {5580, "z up"},
    {5580, "a down"},     {5580, "right down"}, {5590, "right up"},   {5625, "a up"},
    {5625, "right down"}, {5625, "z down"},     {5670, "z up"},       {5670, "a down"},
    {5690, "right up"},   {5715, "right down"}, {5745, "right up"},   {5760, "a up"},
    {5760, "right down"}, {5760, "z down"},     {5805, "z up"},       {5805, "a down"},
    {5825, "right up"},   {5850, "right down"}, {5880, "right up"},   {5895, "a up"},
    {5895, "right down"}, {5945, "right up"},   {5985, "a down"},     {5985, "right down"},
    {6030, "a up"},       {6030, "right up"},   {6030, "left down"},  {6030, "z down"},
    {6050, "left up"},    {6075, "z up"},       {6075, "a down"},     {6075, "right down"},
    {6120, "right up"},   {6120, "left down"},  {6140, "left up"},    {6165, "right down"},
    {6170, "right up"},   {6255, "left down"},  {6260, "left up"},    {6300, "a up"},
    {6300, "right down"}, {6300, "z down"},     {6305, "right up"},   {6345, "z up"},
    {6345, "a down"},     {6345, "right down"}, {6350, "right up"},   {6390, "a up"},
    {6390, "right down"}, {6390, "z down"},     {6410, "right up"},   {6435, "z up"},
    {6435, "a down"},     {6435, "right down"}, {6465, "right up"},   {6480, "a up"},
    {6525, "a down"},     {6525, "right down"}, {6545, "right up"},   {6570, "a up"},
    {6570, "right down"}, {6570, "z down"},     {6635, "right up"},   {6660, "z up"},
    {6660, "a down"},     {6660, "right down"}, {6680, "right up"},   {6705, "right down"},
    {6735, "right up"},   {6750, "right down"}, {6760, "right up"},   {6795, "a up"},
    {6795, "right down"}, {6795, "z down"},     {6840, "z up"},       {6840, "a down"},
    {6850, "right up"},   {6885, "right down"}, {6905, "right up"},   {6930, "a up"},
    {6930, "right down"}, {6960, "right up"},   {6975, "right down"}, {6995, "right up"},
    {7020, "a down"},     {7020, "right down"}, {7050, "right up"},   {7065, "a up"},
    {7065, "left down"},  {7065, "z down"},     {7075, "left up"},    {7110, "z up"},
    {7110, "a down"},     {7110, "right down"}, {7140, "right up"},   {7155, "right down"},
    {7175, "right up"},   {7245, "left down"},  {7250, "left up"},    {7335, "left down"},
    {7340, "left up"},    {7380, "right down"}, {7385, "right up"},   {7425, "left down"},
    {7430, "left up"},    {7470, "right down"}, {7475, "right up"},   {7515, "a up"},
    {7515, "left down"},  {7515, "z down"},     {7525, "left up"},    {7560, "z up"},
    {7560, "a down"},     {7560, "right down"}, {7565, "right up"},   {7605, "a up"},
    {7605, "left down"},  {7605, "z down"},     {7615, "left up"},    {7650, "z up"},
    {7650, "a down"},     {7695, "a up"},       {7695, "right down"}, {7695, "z down"},
    {7705, "right up"},   {7740, "left down"},  {7745, "left up"},    {7785, "z up"},
    {7785, "a down"},     {7830, "a up"},       {7830, "z down"},     {7875, "z up"},
    {7875, "right down"}, {7880, "right up"},   {7920, "right down"}, {7920, "z down"},
    {7930, "right up"},   {7965, "z up"},       {7965, "a down"},     {7965, "right down"},
    {8020, "right up"},   {8055, "a up"},       {8055, "right down"}, {8055, "z down"},
    {8085, "right up"},   {8100, "z up"},       {8100, "a down"},     {8100, "right down"},
    {8190, "a up"},       {8190, "right up"},   {8235, "a down"},     {8235, "right down"},
    {8280, "a up"},       {8280, "z down"},     {8285, "right up"},   {8325, "z up"},
    {8325, "a down"},     {8325, "right down"}, {8400, "right up"},   {8415, "a up"},
    {8415, "right down"}, {8435, "right up"},   {8460, "a down"},     {8460, "right down"},
    {8505, "a up"},       {8505, "z down"},     {8525, "right up"},   {8550, "z up"},
    {8550, "a down"},     {8550, "right down"}, {8595, "a up"},       {8595, "right up"},
    {8595, "z down"},     {8695, "z up"},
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
                       "# round the loop, the first lap and most of the second; then the brake holds the car");
    lines.emplace_back(kCircuitDriveFrom, "# and the time limit ends it.");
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
