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
// How many rows the results have: one for each car the race can hold.
constexpr uint32_t kResultRows = 4;

// The screens' own words: the titles, labels, units and key lines.
constexpr uint32_t kGameTitleText = 1200001;
constexpr uint32_t kMainMenuTitleText = 1200002;
constexpr uint32_t kRaceItemText = 1200003;
constexpr uint32_t kPursuitItemText = 1200004;
constexpr uint32_t kMainMenuKeysText = 1200005;
constexpr uint32_t kEventsLabelText = 1200006;
constexpr uint32_t kPositionLabelText = 1200010;
constexpr uint32_t kCheckpointLabelText = 1200011;
constexpr uint32_t kTimeLabelText = 1200012;
constexpr uint32_t kSpeedLabelText = 1200013;
constexpr uint32_t kSpeedUnitText = 1200014;
constexpr uint32_t kDriverLabelText = 1200015;
constexpr uint32_t kResultsKeysText = 1200016;
constexpr uint32_t kSignInKeysText = 1200020;
constexpr uint32_t kPhotoModeTitleText = 1200030;
constexpr uint32_t kPhotoModeKeysText = 1200031;

// The mark the main menu's chosen item carries, and the page variable that holds it for each
// event ("Mark<event id>": the mark, or nothing).
constexpr char kChosenMark[] = ">";
constexpr char kMarkVariable[] = "Mark";

// The bar behind the main menu's chosen item: its top at the first item, a step lower for each
// item after it; the page variable that holds the top for the chosen one.
constexpr float kFirstMenuItemY = 300.0f;
constexpr float kMenuItemStep = 60.0f;
constexpr float kChosenBarAbove = 8.0f;
constexpr char kChosenBarVariable[] = "ChosenBarY";

// The words above, in ascending id order.
std::vector<LanguageText> ScreenLanguageTexts();
} // namespace WorldData
