#pragma once
// The game flow's data for the test world: the flow graph the game-logic module loads at start-up
// and the script bundle with its manifest and the scripts the graph's script states run.
//
// The graph runs from its start state through the start-up checks and the start-up script to the
// front end, whose first state is the start screen waiting for a button. The button takes the
// controller for the first player (which names the world), whose profile is then loaded; the
// sign-in follows, the world loads and the game comes up, and in it the main menu runs:
//   GAMEFLOW (container, the root)
//     STARTUP (container): LOCALECHK -> LOADALL -> WAITGFX -> STARTSCRIPT
//       STARTSCRIPT (script state "StartUp") runs one step: its child SCRIPTDONE ends it
//     FRONTEND (container): STARTSCRN -> LOADPROF -> SIGNIN -> LOADWORLD -> INGAME
//       STARTSCRN (the start screen's layout): PRESSSTART binds the first player's controller
//       SIGNIN (sign-in flow): SELECTPROF confirms the profile and ends it
//       LOADWORLD hands the world's name to the world module, which loads it
//       INGAME (the in-game state): brings the game up behind a loading screen (the triggers
//         come on) and runs MAINMENU -> EVENT -> MAINMENU ...
//         MAINMENU (the main menu's page context): the page's script starts the chosen event,
//           which closes the context with the exit "CLOSE", or opens the options screen
//           (OPTIONSUI: the options' layout until the back key, OPTIONSWAIT)
//         EVENT (the playing state): CHALMODE -> WAITMODE -> PLAYIT -> STARTCHAL -> RACEREADY
//           -> RACEHUD -> RESULTS; RESULTS' exit ends it, and on its way out it quits what is
//           left of the event and lets the cars go
//           CHALMODE (script state "PlayEvent"): asks for the challenge's game mode; WAITMODE
//             waits for it
//           PLAYIT plays the chosen event (a loading screen until the simulation runs);
//             STARTCHAL starts its challenge and waits until it runs; RACEREADY (script state
//             "RaceReady") then takes the loading screen down
//           RACEHUD (the race HUD's layout): WAITEND ends it as the event ends, finished or
//             cancelled
//           RESULTS (the results screen's layout): WAITPRESS ends it on the accept button
//         ONLINE (the sign-in, from the main menu's profile key): SILENTOP signs in with the
//           remembered account, else LOGINOP asks for a login: PCLOGIN (the sign-in screen:
//           EMAILKEY and PASSKEY type the e-mail address and password) -> PCLOGINOP; a wrong
//           password -> BADPASS (AGAINKEY types it again) -> PCLOGINOP; an account without a
//           persona -> NOPERSONA (PERSONAKEY types one) -> ADDPERSONA; signed in -> SIGNEDOK
//           -> SIGNEDIN (the screen says so until accept); any other failure -> FAILED ->
//           SHOWERR (the error's record of the sign-in error list); the menu follows.
//           An address left empty (NOADDRESS) makes a new account: NEWOP -> ABOUTYOU (the
//           country, the language and the birth date, each chosen in the menus of COUNTRY,
//           LANGUAGE and BIRTH from the screen's list bundle) -> AGEOP -> TERMS (TERMSWHERE,
//           TERMSTEXT and PRIVACYTEXT fetch the legal documents, TERMSPAGE and PRIVACYPAGE
//           show each until accept) ->
//           ACCEPTOP -> NEWACCOUNT (NEWMAILKEY and NEWPASSKEY type the new account's address
//           and password) -> MAKEOP -> NOPERSONA -> ADDPERSONA -> SIGNEDOK
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/world_data/ui_data.h"
#include "tools/world_data/world_data.h"

namespace WorldData
{
constexpr char kFlowGraphBundle[] = "GAMELOGIC/HSMDATA.BNDL";
constexpr char kFlowGraphResource[] = "HSMDATA.XML";
constexpr char kScriptBundle[] = "GAMELOGIC/LUA.BNDL";
constexpr char kScriptManifest[] = "Lua.XML";
// The sample key events for the entry's --input, beside the world: start, the race, the results.
constexpr char kSampleRaceInput[] = "race.input";
// The sample key events of the circuit race, beside the world: start, the menu's last event, the
// drive round the loop, the results.
constexpr char kSampleCircuitInput[] = "circuit.input";
// The two players' key events of an online race against the local server, beside it: each makes
// a new account on the sign-in screens; the host makes the race, the guest finds it, both press
// ready in the lobby and race to the finish; then they accept the results, are ready again in
// the lobby they are back in, and race the next race.
constexpr char kOnlineHostInput[] = "online-host.input";
constexpr char kOnlineGuestInput[] = "online-guest.input";
// Who each online key file signs up as: the account's address, password and persona.
struct OnlinePlayer
{
    const char* email;
    const char* password;
    const char* persona;
};
constexpr OnlinePlayer kOnlineHost = {"host@example.com", "HostSecret1", "HostDriver"};
constexpr OnlinePlayer kOnlineGuest = {"guest@example.com", "GuestSecret1", "GuestDriver"};
// The layouts the front end's start screen and main menu run.
constexpr uint32_t kStartScreenLayout = 600100;
constexpr uint32_t kMainMenuLayout = 600200;
// The script ids: the start-up state's script and the master script run while game logic loads.
constexpr uint32_t kStartUpScriptId = 1;
constexpr uint32_t kPlayEventScriptId = 2;
constexpr uint32_t kRaceReadyScriptId = 3;
constexpr uint32_t kRaceOverScriptId = 4;
constexpr uint32_t kFlowLibraryScriptId = 100;
// The sign-in's progress levels: signed in, and failed; the error list the error screen reads.
constexpr uint32_t kSignInSuccessLevel = 2;
constexpr uint32_t kSignInFailureLevel = 1;
constexpr uint32_t kSignInErrorList = 701;
// The account-details screen's lists: countries, languages, and the months of the birth date.
constexpr uint32_t kCountryList = 702;
constexpr uint32_t kLanguageList = 703;
constexpr uint32_t kMonthList = 704;
// The longest persona name the no-persona screen takes.
constexpr uint32_t kPersonaCharacters = 16;

struct FlowScript
{
    uint32_t id;
    std::string name;
    bool master;
    std::string text;
};

// The graph's resource bytes in stored form (offsets from its start).
std::vector<uint8_t> BuildFlowGraph();
Bundle BuildFlowGraphBundle();
// The scripts the graph names, and the master script.
std::vector<FlowScript> FlowScripts();
// Every script of the world's one script bundle: the flow's, then the challenge primitives.
std::vector<FlowScript> AllScripts();
// The script bundle: the manifest listing every script, then each script as a numbered resource
// {id, 0x01000000}; manifest and scripts are stored as a u32 byte count and the text.
Bundle BuildScriptBundle(const std::vector<FlowScript>& scripts);
// One line of a key file: its frame and what happens then ("a down", "text ..."), or a comment
// line ("# ...") that goes before the frame's events.
using KeyLine = std::pair<uint32_t, std::string>;
// The frame from which race.input's race keys go: its countdown may run by then.
constexpr uint32_t kSampleRaceFrom = 305;
// The frame from which the online key files' race keys go: a game at 60 frames a second is on
// its online race's grid by then (the lobby's countdown is timed by the clock, so a slower game
// gets there in fewer frames and its car waits on the grid for these keys).
constexpr uint32_t kOnlineRaceFrom = 4800;
// The frame from which the online key files accept the results (and press ready in the lobby
// they go back to), and the frames from which they drive the next race (a slow game, and one
// at 60 frames a second).
constexpr uint32_t kOnlineResultsAccept = 5700;
constexpr uint32_t kOnlineNextRaceFrom = 6850;
constexpr uint32_t kOnlineLateNextRaceFrom = 8100;
// The player's keys for the race itself from the frame `from` on, as every sample key file of
// a race drives it.
std::vector<KeyLine> RaceDriveKeys(uint32_t from);
// The key file's text of its lines, in frame order (lines of one frame keep their order).
std::string KeyFileText(std::vector<KeyLine> lines);
// The text of the sample input file.
std::string SampleRaceInput();
// The text of the circuit race's key file.
std::string SampleCircuitInput();
// The text of the online host's and the online guest's key files.
std::string OnlineRaceInput(bool host);

// The graph, the script bundle of every script, the sign-in screens' list bundles, the sample
// input file and the online players' key files under `folder`; false, with the reason, when one
// cannot be written.
bool WriteFlowData(const std::string& folder, std::string* error);
// A sample input file of that name under `folder`; false, with the reason, when it cannot be
// written.
bool WriteSampleInput(const std::string& folder, const char* name, const std::string& text, std::string* error);
} // namespace WorldData
