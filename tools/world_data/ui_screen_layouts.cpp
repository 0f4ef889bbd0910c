#include "tools/world_data/ui_screen_layouts.h"

#include <string>

#include "tools/world_data/flow_data.h"

namespace WorldData
{
namespace
{
// A sign-in control's text: "SignInState.<kind>[\"<control>\"].<field>".
std::string Control(const char* kind, const char* control, const char* field)
{
    return std::string("SignInState.") + kind + "[\"" + control + "\"]." + field;
}

// A finisher's field in the race's player list, by finishing place (row 0 the winner, whose
// entry is the list's first place, 1).
std::string Finisher(uint32_t row, const char* field)
{
    return "ChallengeReporter.PlayerList.ListEntry[" + std::to_string(row + 1) + "]." + field;
}

// The main menu's item (numbered from 1): the chosen item's mark, then the item's name.
void MenuItem(std::vector<UIText>& texts, const char* name, uint32_t item, uint32_t textId, float y)
{
    const std::string mark = std::string("~Vantix.Controls.menu.") + kMarkVariable + std::to_string(item);
    texts.push_back({std::string(name) + "Mark", mark, 0, 560.0f, y, kMarkLook});
    texts.push_back({name, "", textId, 600.0f, y});
}

std::vector<UIText> ResultsTexts()
{
    std::vector<UIText> texts = {{"Title", "", kResultsTitleText, 640.0f, 80.0f, kTitleLook},
                                 {"PositionLabel", "", kPositionLabelText, 200.0f, 180.0f, kLabelLook},
                                 {"DriverLabel", "", kDriverLabelText, 420.0f, 180.0f, kLabelLook},
                                 {"TimeLabel", "", kTimeLabelText, 860.0f, 180.0f, kLabelLook}};
    for (uint32_t row = 0; row < kResultRows; ++row)
    {
        const float y = 240.0f + 60.0f * float(row);
        const std::string n = std::to_string(row + 1);
        texts.push_back({"Position" + n, Finisher(row, "Position"), 0, 200.0f, y});
        texts.push_back({"Driver" + n, Finisher(row, "Name"), 0, 420.0f, y});
        texts.push_back({"Time" + n, Finisher(row, "TotalTime"), 0, 860.0f, y});
    }
    texts.push_back({"Keys", "", kResultsKeysText, 640.0f, 660.0f, kKeysLook});
    return texts;
}

// One row an option of the audio settings page: its name at the left, its value at the right.
// A bound index counts from 1.
std::vector<UIText> OptionsTexts()
{
    std::vector<UIText> texts = {{"Title", "", kOptionsTitleText, 640.0f, 80.0f, kTitleLook},
                                 {"Page", "SettingsMenu.AudioSettings.ItemList.ListName", 0, 640.0f, 160.0f, kCentredLook}};
    for (uint32_t row = 0; row < kOptionRows; ++row)
    {
        const std::string item = "SettingsMenu.AudioSettings.ItemList.GetItem[" + std::to_string(row + 1) + "].";
        const std::string n = std::to_string(row + 1);
        const float y = 220.0f + 56.0f * float(row);
        texts.push_back({"Name" + n, item + "GetName", 0, 200.0f, y, kLabelLook});
        texts.push_back({"Value" + n, item + "GetValue", 0, 760.0f, y});
    }
    texts.push_back({"Keys", "", kOptionsKeysText, 640.0f, 670.0f, kKeysLook});
    return texts;
}

std::vector<UIText> MainMenuTexts()
{
    // The menu is a layout of its page's group, whose bound paths are read below the layout's
    // name unless they start with "~".
    std::vector<UIText> texts = {{"Title", "", kMainMenuTitleText, 640.0f, 120.0f, kTitleLook}};
    MenuItem(texts, "Race", 1, kRaceItemText, kFirstMenuItemY);
    MenuItem(texts, "Pursuit", 2, kPursuitItemText, kFirstMenuItemY + kMenuItemStep);
    MenuItem(texts, "CopPursuit", 3, kCopPursuitItemText, kFirstMenuItemY + 2.0f * kMenuItemStep);
    MenuItem(texts, "Circuit", 4, kCircuitItemText, kFirstMenuItemY + 3.0f * kMenuItemStep);
    MenuItem(texts, "Options", kOptionsItem, kOptionsItemText, kFirstMenuItemY + 4.0f * kMenuItemStep);
    texts.push_back({"EventsLabel", "", kEventsLabelText, 600.0f, 560.0f, kLabelLook});
    texts.push_back({"EventCount", "~Events.Count", 0, 760.0f, 560.0f});
    texts.push_back({"Keys", "", kMainMenuKeysText, 640.0f, 660.0f, kKeysLook});
    return texts;
}

// A dark panel behind the main menu's items, cut to its frame; the frame; the bar behind the
// chosen item, which follows the choice.
std::vector<UIShape> MainMenuShapes()
{
    const float top = kFirstMenuItemY - kChosenBarAbove;
    return {
        {"PanelMask", UIShapeKind::kMask, 480.0f, 240.0f, 560.0f, 360.0f, {0, 0, 0, 0}},
        {"Panel", UIShapeKind::kBox, 400.0f, 200.0f, 720.0f, 440.0f, {0.01f, 0.015f, 0.04f, 0.6f}},
        {"PanelMaskEnd", UIShapeKind::kMaskEnd, 0.0f, 0.0f, 0.0f, 0.0f, {0, 0, 0, 0}},
        {"PanelFrame", UIShapeKind::kFrame, 480.0f, 240.0f, 560.0f, 360.0f, {0.3f, 0.5f, 1.0f, 1.0f}, 4},
        {"ChosenBar", UIShapeKind::kBox, 540.0f, top, 440.0f, 44.0f, {1.0f, 0.5f, 0.05f, 0.35f}, 0,
         std::string("~Vantix.Controls.menu.") + kChosenBarVariable},
    };
}

// One row a field: its label at the left, what the player typed or chose at the right. Each
// screen adds only its own controls; the others read nothing and draw nothing.
std::vector<UIText> SignInTexts()
{
    std::vector<UIText> texts = {{"Title", "SignInState.GeneralBackground.Title", 0, 640.0f, 80.0f, kTitleLook}};
    const struct
    {
        const char* kind;
        const char* control;
        const char* value;
    } rows[] = {
        {"EditableText", "EMail", "GetText"},   {"EditableText", "Password", "GetText"},
        {"EditableText", "Persona", "GetText"}, {"ListValue", "Country", "GetText"},
        {"ListValue", "Language", "GetText"},   {"DateValue", "DateOfBirth", "GetText"},
    };
    float y = 200.0f;
    for (const auto& row : rows)
    {
        texts.push_back({std::string(row.control) + "Label", Control(row.kind, row.control, "Title"), 0, 160.0f, y,
                        kLabelLook});
        texts.push_back({row.control, Control(row.kind, row.control, row.value), 0, 560.0f, y});
        y += 56.0f;
    }
    // The commands, side by side: a screen has one at most.
    texts.push_back({"Login", Control("CommandValue", "Login", "Title"), 0, 360.0f, 560.0f, kCentredLook});
    texts.push_back({"Accept", Control("CommandValue", "Accept", "Title"), 0, 640.0f, 560.0f, kCentredLook});
    texts.push_back({"Continue", Control("CommandValue", "Continue", "Title"), 0, 920.0f, 560.0f, kCentredLook});
    // An error: its title and what it says.
    texts.push_back({"ErrorTitle", "SignInState.ErrorBackground.Title", 0, 640.0f, 160.0f, kCentredLook});
    texts.push_back({"ErrorText", "SignInState.ErrorBackground.Description", 0, 640.0f, 620.0f, kKeysLook});
    texts.push_back({"Keys", "", kSignInKeysText, 640.0f, 670.0f, kKeysLook});
    return texts;
}
// The lobby: its title and its phase (which tells whether every player is ready: the countdown
// runs only then), how many players it holds, a row per player slot with the player's name, and
// the phase's countdown. A slot's index counts from 1.
std::vector<UIText> LobbyTexts()
{
    std::vector<UIText> texts = {{"Title", "", kLobbyTitleText, 640.0f, 40.0f, kTitleLook},
                                 {"Phase", "LobbyState.PhaseStringId", 0, 640.0f, 110.0f, kCentredLook},
                                 {"PlayersLabel", "", kLobbyPlayersText, 200.0f, 170.0f, kLabelLook},
                                 {"PlayerCount", "LobbyState.PlayerCount", 0, 760.0f, 170.0f}};
    for (uint32_t row = 0; row < kLobbyRows; ++row)
    {
        const std::string n = std::to_string(row + 1);
        texts.push_back({"Player" + n, "LobbyState.PlayerList[" + n + "].Name", 0, 200.0f, 220.0f + 44.0f * float(row)});
    }
    texts.push_back({"CountdownLabel", "", kLobbyCountdownText, 200.0f, 420.0f, kLabelLook});
    texts.push_back({"Countdown", "LobbyState.PhaseCountdown", 0, 760.0f, 420.0f});
    texts.push_back({"Keys", "", kLobbyKeysText, 640.0f, 680.0f, kKeysLook});
    return texts;
}

// The friends screen: the online friends, a row each with the friend's name and presence, the
// friend requests below, a row each with the sender's name, and the keys. Indexes count from 1.
// It is a layout of its page's group, so its bound paths start with "~" (read from the root).
std::vector<UIText> FriendsTexts()
{
    std::vector<UIText> texts = {{"Title", "", kFriendsTitleText, 640.0f, 60.0f, kTitleLook}};
    for (uint32_t row = 0; row < kFriendRows; ++row)
    {
        const std::string n = std::to_string(row + 1);
        const std::string item = "~FriendsOnline.OnlineFriendsList[" + n + "].";
        const float y = 170.0f + 48.0f * float(row);
        texts.push_back({"Friend" + n, item + "Name", 0, 200.0f, y});
        texts.push_back({"Presence" + n, item + "Presence", 0, 760.0f, y, kLabelLook});
    }
    texts.push_back({"RequestsLabel", "", kFriendRequestsLabelText, 200.0f, 400.0f, kLabelLook});
    for (uint32_t row = 0; row < kFriendRequestRows; ++row)
    {
        const std::string n = std::to_string(row + 1);
        texts.push_back({"Request" + n, "~FriendRequests.FriendRequestsList[" + n + "].Name", 0, 200.0f,
                         450.0f + 44.0f * float(row)});
    }
    texts.push_back({"Keys", "", kFriendsKeysText, 640.0f, 680.0f, kKeysLook});
    return texts;
}

// The car choice, in a band below the lobby's rows: its title and the seconds left to choose.
std::vector<UIText> CarSelectTexts()
{
    return {{"Title", "", kCarSelectTitleText, 640.0f, 540.0f, kCentredLook},
            {"TimeLabel", "", kCarSelectTimeText, 200.0f, 590.0f, kLabelLook},
            {"Time", "LobbyState.PhaseCountdown", 0, 760.0f, 590.0f}};
}
// The HUD of an event: the local car's speed, its position and the event's time, each with its
// label; an event with a route (a race) adds the checkpoint reached and the lap. A pursuit has no route.
std::vector<UIText> HudTexts(bool route)
{
    std::vector<UIText> texts = {{"Speed", "Players.GetLocalCompetitor.GetPlayerSpeed", 0, 1100.0f, 620.0f},
                                 {"Position", "ChallengeReporter.LocalPlayer.Position", 0, 200.0f, 60.0f}};
    if (route)
        texts.push_back({"Checkpoint", "ChallengeReporter.Integer[\"Checkpoint\"]", 0, 200.0f, 120.0f});
    texts.push_back({"Time", "ChallengeReporter.TotalTime", 0, 1100.0f, 60.0f});
    texts.push_back({"PositionLabel", "", kPositionLabelText, 40.0f, 60.0f, kLabelLook});
    if (route)
        texts.push_back({"CheckpointLabel", "", kCheckpointLabelText, 40.0f, 120.0f, kLabelLook});
    texts.push_back({"TimeLabel", "", kTimeLabelText, 990.0f, 60.0f, kLabelLook});
    texts.push_back({"SpeedLabel", "", kSpeedLabelText, 970.0f, 620.0f, kLabelLook});
    texts.push_back({"SpeedUnit", "", kSpeedUnitText, 1100.0f, 660.0f, kLabelLook});
    // The lap the player drives, below the checkpoint (after the others, so that no text moves).
    if (route)
    {
        texts.push_back({"Lap", "ChallengeReporter.Integer[\"Lap\"]", 0, 200.0f, 180.0f});
        texts.push_back({"LapLabel", "", kLapLabelText, 40.0f, 180.0f, kLabelLook});
    }
    return texts;
}

// The road map at the bottom left of a HUD, on a dark panel: every road of the district.
std::vector<UIShape> HudShapes()
{
    return {{"MapPanel", UIShapeKind::kBox, kRoadMapRect[0], kRoadMapRect[1], kRoadMapRect[2], kRoadMapRect[3],
             {0.01f, 0.015f, 0.04f, 0.6f}}};
}
std::vector<UIMap> HudMaps()
{
    return {{"RoadMap", false, kRoadMapRect[0], kRoadMapRect[1], kRoadMapRect[2], kRoadMapRect[3],
             {kRoadMapCentre[0], kRoadMapCentre[1]}, kRoadMapCameraHeight, kRoadMapFieldOfView, {1.0f, 1.0f, 1.0f, 1.0f},
             {0.55f, 0.6f, 0.7f, 0.0f}}};
}
} // namespace

std::vector<UILayout> FrontEndLayouts()
{
    return {
        {kStartScreenLayout,
         "StartScreen",
         {{"Title", "", kGameTitleText, 640.0f, 260.0f, kTitleLook},
          {"Prompt", "", kPressStartText, 640.0f, 600.0f, kCentredLook}},
         // A dark band behind the title, and the prompt framed as the button it is.
         {{"TitleBand", UIShapeKind::kBox, 0.0f, 230.0f, 1280.0f, 120.0f, {0.01f, 0.015f, 0.04f, 0.55f}},
          {"PromptFrame", UIShapeKind::kFrame, 420.0f, 584.0f, 440.0f, 60.0f, {1.0f, 1.0f, 1.0f, 1.0f}, 4}}},
        {kMainMenuLayout, "MainMenu", MainMenuTexts(), MainMenuShapes()},
        {kLoadingScreenLayout, "Loading", {{"Title", "", kLoadingText, 640.0f, 360.0f, kCentredLook}}},
        {kRaceHudLayout, "RaceHud", HudTexts(true), HudShapes(), HudMaps()},
        {kPursuitHudLayout, "PursuitHud", HudTexts(false), HudShapes(), HudMaps()},
        {kResultsLayout, "Results", ResultsTexts()},
        {kSignInLayout,
         "SignIn",
         SignInTexts(),
         // A dark panel behind the fields and the commands.
         {{"Panel", UIShapeKind::kBox, 120.0f, 180.0f, 1040.0f, 420.0f, {0.01f, 0.015f, 0.04f, 0.6f}}}},
        {kPhotoModeLayout,
         "PhotoMode",
         {{"Title", "", kPhotoModeTitleText, 640.0f, 60.0f, kCentredLook},
          {"Keys", "", kPhotoModeKeysText, 640.0f, 670.0f, kKeysLook}}},
        {kOptionsLayout,
         "Options",
         OptionsTexts(),
         // A dark panel behind the options.
         {{"Panel", UIShapeKind::kBox, 120.0f, 200.0f, 1040.0f, 360.0f, {0.01f, 0.015f, 0.04f, 0.6f}}}},
        {kLobbyLayout,
         "Lobby",
         LobbyTexts(),
         // A dark panel behind the players and the lobby's state.
         {{"Panel", UIShapeKind::kBox, 120.0f, 150.0f, 1040.0f, 320.0f, {0.01f, 0.015f, 0.04f, 0.6f}}}},
        {kCarSelectLayout,
         "CarSelect",
         CarSelectTexts(),
         // The car choice's band, framed.
         {{"Band", UIShapeKind::kBox, 120.0f, 524.0f, 1040.0f, 110.0f, {0.01f, 0.015f, 0.04f, 0.7f}},
          {"Frame", UIShapeKind::kFrame, 120.0f, 524.0f, 1040.0f, 110.0f, {1.0f, 0.72f, 0.2f, 1.0f}, 4}}},
        {kGameErrorLayout,
         "GameError",
         {{"Title", "", kGameErrorTitleText, 640.0f, 260.0f, kTitleLook},
          {"Message", "System.GameError", 0, 640.0f, 380.0f, kCentredLook}},
         // A dark band behind the title and the message.
         {{"Band", UIShapeKind::kBox, 0.0f, 220.0f, 1280.0f, 220.0f, {0.01f, 0.015f, 0.04f, 0.7f}}}},
        {kFriendsLayout,
         "Friends",
         FriendsTexts(),
         // A dark panel behind the friends and one behind the requests.
         {{"FriendsPanel", UIShapeKind::kBox, 120.0f, 140.0f, 1040.0f, 220.0f, {0.01f, 0.015f, 0.04f, 0.6f}},
          {"RequestsPanel", UIShapeKind::kBox, 120.0f, 380.0f, 1040.0f, 200.0f, {0.01f, 0.015f, 0.04f, 0.6f}}}},
        {kMovieLayout,
         "Movie",
         {},
         {{"Black", UIShapeKind::kBox, 0.0f, 0.0f, 1280.0f, 720.0f, {0.0f, 0.0f, 0.0f, 1.0f}},
          {"Picture", UIShapeKind::kVideo, kMovieRect[0], kMovieRect[1], kMovieRect[2], kMovieRect[3],
           {1.0f, 1.0f, 1.0f, 1.0f}}}},
    };
}

std::vector<LanguageText> ScreenLanguageTexts()
{
    return {
        {kGameTitleText, u"DOVGAME"},
        {kMainMenuTitleText, u"MAIN MENU"},
        {kRaceItemText, u"RACE"},
        {kPursuitItemText, u"PURSUIT"},
        {kMainMenuKeysText, u"UP/DOWN CHOOSE  ENTER START  TAB SIGN IN  RIGHT CTRL PHOTO MODE"},
        {kEventsLabelText, u"EVENTS"},
        {kCopPursuitItemText, u"PURSUIT AS COP"},
        {kCircuitItemText, u"CIRCUIT"},
        {kPositionLabelText, u"POS"},
        {kCheckpointLabelText, u"CP"},
        {kTimeLabelText, u"TIME"},
        {kSpeedLabelText, u"SPEED"},
        {kSpeedUnitText, u"MPH"},
        {kDriverLabelText, u"DRIVER"},
        {kResultsKeysText, u"ENTER CONTINUE"},
        {kLapLabelText, u"LAP"},
        {kSignInKeysText, u"ENTER ACCEPT  ESCAPE BACK"},
        {kPhotoModeTitleText, u"PHOTO MODE"},
        {kPhotoModeKeysText, u"P SNAPSHOT  ESCAPE BACK"},
        {kOptionsItemText, u"OPTIONS"},
        {kOptionsTitleText, u"OPTIONS"},
        {kOptionsKeysText, u"ESCAPE BACK"},
        {kLobbyTitleText, u"ONLINE LOBBY"},
        {kLobbyPlayersText, u"PLAYERS"},
        {kLobbyCountdownText, u"COUNTDOWN"},
        {kLobbyKeysText, u"ENTER READY"},
        {kCarSelectTitleText, u"CHOOSE YOUR CAR"},
        {kCarSelectTimeText, u"SECONDS LEFT"},
        {kGameErrorTitleText, u"ONLINE"},
        {kFriendsTitleText, u"FRIENDS"},
        {kFriendRequestsLabelText, u"FRIEND REQUESTS"},
        {kFriendsKeysText, u"ENTER ADD FRIEND  RIGHT ACCEPT  RIGHT SHIFT INVITE  LEFT JOIN  ESCAPE BACK"},
        {kTypeFriendText, u"THE FRIEND'S PERSONA"},
        {kFriendRequestText, u"{PlayerName} WANTS TO BE YOUR FRIEND"},
        {kGameInviteText, u"{PlayerName} INVITES YOU TO A RACE"},
        {kFriendAddedText, u"A NEW FRIEND WAS ADDED"},
    };
}
} // namespace WorldData
