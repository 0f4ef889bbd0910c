#pragma once
// The sign-in screens' list bundles for the test world: the error list the sign-in's error
// screen reads, in the bundle named after that screen's flow state. Its records are a game-data
// table of error records, each with the code it is for (or whether it is the list's default),
// its texts, its icon, up to two buttons and the button chosen first.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/world_data/world_data.h"

namespace WorldData
{
constexpr char kSignInErrorBundle[] = "GAMELOGIC/UILISTS/SHOWERR.BNDL";

struct SignInErrorValues
{
    int32_t errorEnum;
    uint8_t defaultError;
    uint32_t title;
    uint32_t description;
    uint32_t prompts;
    uint32_t icon;
    uint32_t button1;
    uint32_t button2;
    int32_t defaultButton;
};

// The error list's records, in order: the disconnected message for code 1 (what a connection the
// service refuses or never answers shows), then the list's default for every other code.
std::vector<SignInErrorValues> SignInErrors();
Bundle BuildSignInErrorBundle();

// The account-details screen's lists, in the bundle named after its flow state: the countries,
// the languages and the months of the birth date, each a game-data table of items, every item
// a value (the code the account request carries, or the month's number) and its text id.
constexpr char kAccountDetailsBundle[] = "GAMELOGIC/UILISTS/ABOUTYOU.BNDL";
// The longest value an item's text field holds, without its terminator.
constexpr uint32_t kListValueCharacters = 15;

struct SignInListItem
{
    std::string value;
    uint32_t displayString;
};

// The countries, in the order the list keeps them (the screen sorts them by their names); the
// first is the one the screen offers first.
std::vector<SignInListItem> CountryItems();
// The languages, in the order the screen shows them; the first is offered first.
std::vector<SignInListItem> LanguageItems();
// January to December, valued "1" to "12".
std::vector<SignInListItem> MonthItems();
Bundle BuildAccountDetailsBundle();
} // namespace WorldData
