#pragma once
// What each screen of the test world's flow shows a player, as the texts of its layout: the
// start screen's title and centred prompt; the main menu's title, its items with the chosen one
// marked and the keys it takes; the loading screen; the race HUD's values with their labels and
// units; the results' row for each finisher (position, driver, time); the sign-in and account
// screens' title, their fields' labels with the typed text, their lists, their commands and the
// error shown; photo mode's prompt. Positions are on the 1280 x 720 canvas.
#include <cstdint>
#include <vector>

#include "tools/world_data/ui_data.h"

namespace WorldData
{
// The sign-in screens' layout, which the flow shows for the whole sign-in, and photo mode's.
constexpr uint32_t kSignInLayout = 600600;
constexpr uint32_t kPhotoModeLayout = 600700;
// The options screen's layout: the audio settings page's options, each its name and its value.
constexpr uint32_t kOptionsLayout = 600800;
// The online lobby's layout, shown for as long as the lobby runs: its phase and countdown and
// its players; and the car choice's, shown under it while the players choose their cars: the
// time left.
constexpr uint32_t kLobbyLayout = 600900;
constexpr uint32_t kCarSelectLayout = 601000;
// The opening movie's screen, which the flow shows while the movie plays: the movie's picture,
// as high as the canvas at its own shape (5:3), centred on black.
constexpr uint32_t kMovieLayout = 601100;
constexpr float kMovieRect[4] = {40.0f, 0.0f, 1200.0f, 720.0f};
// The game error's screen, which the flow shows when an online race is lost with its online game
// (the server gone): its title and the system's game error in words.
constexpr uint32_t kGameErrorLayout = 601200;
// The friends screen: the online friends, each with its presence, and the friend requests.
constexpr uint32_t kFriendsLayout = 601300;
// How many friend rows and request rows it shows.
constexpr uint32_t kFriendRows = 4;
constexpr uint32_t kFriendRequestRows = 3;
// How many player rows the lobby shows: the race's two players and two more.
constexpr uint32_t kLobbyRows = 4;
// How many option rows it has: the audio page's six.
constexpr uint32_t kOptionRows = 6;
// How many rows the results have: one for each car the race can hold.
constexpr uint32_t kResultRows = 4;

// The race HUD's road map: its rectangle (x, y, width, height on the canvas) and its camera, 300 m
// over the middle of the district's roads with a vertical field of view of 90 degrees, which
// takes in every road (x from -280 to 280, z from 50 to -490) inside the rectangle.
constexpr float kRoadMapRect[4] = {40.0f, 440.0f, 360.0f, 240.0f};
constexpr float kRoadMapCentre[2] = {0.0f, -220.0f};
constexpr float kRoadMapCameraHeight = 450.0f;
constexpr float kRoadMapFieldOfView = 90.0f;

// The screens' own words: the titles, labels, units and key lines.
constexpr uint32_t kGameTitleText = 1200001;
constexpr uint32_t kMainMenuTitleText = 1200002;
constexpr uint32_t kRaceItemText = 1200003;
constexpr uint32_t kPursuitItemText = 1200004;
constexpr uint32_t kCopPursuitItemText = 1200007;
constexpr uint32_t kCircuitItemText = 1200008;
constexpr uint32_t kMainMenuKeysText = 1200005;
constexpr uint32_t kEventsLabelText = 1200006;
constexpr uint32_t kPositionLabelText = 1200010;
constexpr uint32_t kCheckpointLabelText = 1200011;
constexpr uint32_t kLapLabelText = 1200017;
constexpr uint32_t kTimeLabelText = 1200012;
constexpr uint32_t kSpeedLabelText = 1200013;
constexpr uint32_t kSpeedUnitText = 1200014;
constexpr uint32_t kDriverLabelText = 1200015;
constexpr uint32_t kResultsKeysText = 1200016;
constexpr uint32_t kSignInKeysText = 1200020;
constexpr uint32_t kPhotoModeTitleText = 1200030;
constexpr uint32_t kPhotoModeKeysText = 1200031;
constexpr uint32_t kOptionsItemText = 1200040;
constexpr uint32_t kOptionsTitleText = 1200041;
constexpr uint32_t kOptionsKeysText = 1200042;
constexpr uint32_t kLobbyTitleText = 1200050;
constexpr uint32_t kLobbyPlayersText = 1200051;
constexpr uint32_t kLobbyCountdownText = 1200055;
constexpr uint32_t kLobbyKeysText = 1200056;
constexpr uint32_t kCarSelectTitleText = 1200060;
constexpr uint32_t kCarSelectTimeText = 1200062;
constexpr uint32_t kGameErrorTitleText = 1200070;
constexpr uint32_t kFriendsTitleText = 1200080;
constexpr uint32_t kFriendRequestsLabelText = 1200081;
constexpr uint32_t kFriendsKeysText = 1200082;
constexpr uint32_t kTypeFriendText = 1200083;
// The friends' notices: a friend request, a game invite, a friend added.
constexpr uint32_t kFriendRequestText = 1200084;
constexpr uint32_t kGameInviteText = 1200085;
constexpr uint32_t kFriendAddedText = 1200086;

// The mark the main menu's chosen item carries, and the page variable that holds it for each
// item ("Mark<item number>", from 1: the mark, or nothing).
constexpr char kChosenMark[] = ">";
constexpr char kMarkVariable[] = "Mark";
// The main menu's item after its events opens the options screen; its mark's variable is
// "Mark0".
constexpr uint32_t kOptionsItem = 0;

// The bar behind the main menu's chosen item: its top at the first item, a step lower for each
// item after it; the page variable that holds the top for the chosen one.
constexpr float kFirstMenuItemY = 300.0f;
constexpr float kMenuItemStep = 50.0f;
constexpr float kChosenBarAbove = 8.0f;
constexpr char kChosenBarVariable[] = "ChosenBarY";

// The words above, in ascending id order.
std::vector<LanguageText> ScreenLanguageTexts();
} // namespace WorldData
