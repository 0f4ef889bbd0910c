#pragma once
// The UI data of the test world's front end and race: one layout bundle per screen, each holding
// the layout's definition record, the list of its element records and text elements whose
// content is a bound path or a text id. The flow runs them by number:
//   600100 the start screen: the "press start" prompt
//   600200 the main menu: how many events there are and the link that plays each test event
//   600300 the loading screen
//   600400 the race HUD: the local car's speed, its race position, the event's checkpoint and
//          the race time
//   600410 the pursuit's HUD: the race HUD without the route's rows (a pursuit has no route)
//   600500 the results: the local player's finishing position, medal and race time
// Every text is drawn in the UI font (font_data.h): the layout's text style names its font style,
// which names the font, and the UI configuration's font table names the same font.
// A layout bundle is "UI/LAYOUTS/<number>.BNDL"; its definition record is the numbered resource
// {number, subtype 1}. Texts in the records are offsets from the field itself, sub-records and
// lists 32-bit addresses the loader writes through imports.
//
// The main menu is a page of the page runner: its screen bundle "UI/SCREENS/MAINMENU.BNDL" holds
// the page document, the page script that lets the player pick an event with the controller, and
// the page's layout group (its one screen shows the main menu's layout). The results page
// "UI/SCREENS/RACER_RESULTS.BNDL" holds its document and an empty group. The UI configuration
// "UI/UICONFIG.BNDL" gives the loading screens their layout and names the one language, whose
// texts (the screens' words and the formats of numbers and times) are "UI/LANGUAGE/ENUS.BNDL".
// The menu's page plays the button sound on every press; the sound is in the game mode sounds
// (ui_sound_data.h), which go with the front end's bundles.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/world_data/world_data.h"

namespace WorldData
{
constexpr uint32_t kLoadingScreenLayout = 600300;
// The layout the loading screens keep loaded under every loading layout: nothing of its own.
constexpr uint32_t kPersistentLoadingLayout = 535296;
constexpr uint32_t kRaceHudLayout = 600400;
constexpr uint32_t kPursuitHudLayout = 600410;
constexpr uint32_t kResultsLayout = 600500;
// The text ids the screens show where they show no bound value.
constexpr uint32_t kPressStartText = 700001;
constexpr uint32_t kLoadingText = 700002;
constexpr uint32_t kResultsTitleText = 700003;
// The sign-in screens' titles, their keyboards' titles and the error messages.
constexpr uint32_t kSignInTitleText = 700010;
constexpr uint32_t kEMailText = 700011;
constexpr uint32_t kPasswordText = 700012;
constexpr uint32_t kIncorrectPasswordText = 700013;
constexpr uint32_t kSignedInText = 700014;
constexpr uint32_t kNotConnectedText = 700015;
constexpr uint32_t kNotConnectedHelpText = 700016;
constexpr uint32_t kSignInFailedText = 700017;
constexpr uint32_t kContinueText = 700018;
constexpr uint32_t kNoPersonaText = 700019;
constexpr uint32_t kPersonaText = 700020;
// The account-creation screens: the player's details, the terms, the new account's address and
// password; the countries, languages and months their lists offer.
constexpr uint32_t kAccountDetailsText = 700021;
constexpr uint32_t kCountryText = 700022;
constexpr uint32_t kLanguageText = 700023;
constexpr uint32_t kDateOfBirthText = 700024;
constexpr uint32_t kTermsText = 700025;
constexpr uint32_t kAcceptText = 700026;
constexpr uint32_t kNewAccountText = 700027;
constexpr uint32_t kUnitedKingdomText = 700030;
constexpr uint32_t kFranceText = 700031;
constexpr uint32_t kGermanyText = 700032;
constexpr uint32_t kUnitedStatesText = 700033;
constexpr uint32_t kEnglishText = 700034;
constexpr uint32_t kFrenchText = 700035;
constexpr uint32_t kGermanText = 700036;
constexpr uint32_t kJanuaryText = 700040;
// The online race's notice that a player has left, with the player's name.
constexpr uint32_t kPlayerLeftText = 700052;
// The name the players module gives the local player before an account names it.
constexpr uint32_t kDefaultPlayerNameText = 260929;

constexpr char kMainMenuPage[] = "mainmenu";
constexpr char kMainMenuContext[] = "mainmenu";
constexpr char kMainMenuScript[] = "MainMenu";
// The main menu's exit into the online sign-in.
constexpr char kMainMenuSignInExit[] = "SIGNIN";
// The main menu's exit into photo mode.
constexpr char kMainMenuPhotoExit[] = "PHOTO";
// The main menu's exit into the options screen.
constexpr char kMainMenuOptionsExit[] = "OPTIONS";
// The exits the pages' CreateGame and QuickJoin actions close the main menu with, and the car
// tier the main menu's online race keys ask for (with the world's race playlist).
constexpr char kCreateGameExit[] = "CREATE_GAME";
constexpr char kQuickJoinExit[] = "QJOIN_GAME";
constexpr uint32_t kOnlineRaceCarTier = 1;
// The main menu's exit back into the lobby of the online game it is in.
constexpr char kLaunchGameExit[] = "LAUNCH_GAME";
constexpr uint32_t kMainMenuGroup = 600210;
constexpr uint32_t kMainMenuScreen = 1;
// The main menu's items, in the order the player steps through them: the event each starts and
// the side the player takes in it ("" for the event's own): the sprint race, the pursuit as a
// racer, the same pursuit as a cop and the circuit race.
constexpr uint32_t kMenuEvents[] = {1101, 1102, 1102, 1103};
constexpr const char* kMenuSides[] = {"", "racer", "cop", ""};
// The friends screen: a page context of its own, which the main menu's friends key opens. Its
// exits: back to the menu, and into the game of the invite the player accepted.
constexpr char kFriendsPage[] = "friends";
constexpr char kFriendsContext[] = "friends";
constexpr char kFriendsScript[] = "Friends";
constexpr char kMainMenuFriendsExit[] = "FRIENDS";
constexpr char kFriendsBackExit[] = "EXIT";
constexpr char kFriendsJoinExit[] = "JOIN_INVITE";
constexpr uint32_t kFriendsGroup = 601310;
constexpr uint32_t kFriendsScreen = 1;
constexpr char kResultsPage[] = "racer_results";
constexpr char kCopResultsPage[] = "cop_results";
constexpr uint32_t kResultsGroup = 600510;
constexpr uint32_t kResultsScreen = 1;
// The UI configuration record, and the language it names.
constexpr uint32_t kUIConfigNumber = 249075;
constexpr uint32_t kEnglishLanguage = 1;
constexpr char kLanguageCode[] = "ENUS";

// Where a layout's definition record is kept in its bundle: subtype 1 of its number.
constexpr uint16_t kLayoutDefinitionSubtype = 1;

// How a text is drawn: its colour, its height on the 1280 x 720 canvas and its alignment. Each
// a layout uses is a text style record and a font style of its own in the layout's bundle.
enum UITextLook : uint32_t
{
    // White, 28 high, from its position rightwards: values and menu items.
    kPlainLook = 0,
    // White, 28 high, centred on its position: prompts.
    kCentredLook,
    // Amber, 56 high, centred: a screen's title.
    kTitleLook,
    // Amber, 28 high: the mark of the item chosen.
    kMarkLook,
    // Pale blue, 28 high: what a value is, and its unit.
    kLabelLook,
    // Pale blue, 20 high, centred: the keys a screen takes.
    kKeysLook,
    kLookCount
};
struct UITextLookValues
{
    float colour[4];
    float size;
    // The text style's alignment code: 0 left, 1 centred.
    uint32_t alignment;
};
const UITextLookValues& LookValues(UITextLook look);

struct UIText
{
    std::string name;
    // A bound path, read in the game logic's binding context; empty for none.
    std::string path;
    uint32_t textId;
    float x;
    float y;
    UITextLook look = kPlainLook;
};

// A shape the layout draws behind its texts, or a mask: a box, a frame or a circle in its
// rectangle (x, y its top left corner, in canvas units), in a colour (linear, with alpha); a
// mask opens where the shapes after it are cut to its rectangle, and its end closes it. A
// shape's position may follow a bound path as well. A video is the playing movie's picture
// filling its rectangle: a named image record, which the game shows as its video element.
enum class UIShapeKind : uint32_t
{
    kBox = 0,
    kFrame = 1,
    kCircle = 2,
    kMask,
    kMaskEnd,
    kVideo,
};
struct UIShape
{
    std::string name;
    UIShapeKind kind;
    float x;
    float y;
    float width;
    float height;
    float colour[4];
    // A frame's sides, in canvas units.
    int32_t lineWidth = 0;
    // A bound path the top follows (empty: none), read below the layout's name unless it starts
    // with "~".
    std::string yPath = {};
};

// A road map: the district's roads seen from above, in its rectangle (x, y its top left corner,
// in canvas units) by a camera at `cameraHeight` metres over `centre` (x, z) looking straight
// down with the field of view `fieldOfView` (degrees) across its width, north up. Every road
// (the district's are of classes 0 and 1) is drawn in `roadColour` with `mapColour` added, as
// the UI's generic shader adds the map's colour; a full map draws every road, a minimap only
// those its camera sees.
struct UIMap
{
    std::string name;
    bool mini;
    float x;
    float y;
    float width;
    float height;
    float centre[2];
    float cameraHeight;
    float fieldOfView;
    float roadColour[4];
    float mapColour[4];
};

struct UILayout
{
    uint32_t number;
    std::string name;
    std::vector<UIText> texts;
    // Drawn first, in order.
    std::vector<UIShape> shapes = {};
    // Drawn after the shapes, before the texts.
    std::vector<UIMap> maps = {};
};

// The five screens, in the order above.
std::vector<UILayout> FrontEndLayouts();
// The screen's bundle: the definition record, the element list, each text's element record and
// its content record, and the text element's data definition.
Bundle BuildLayoutBundle(const UILayout& layout);
// The UI configuration: the loading layouts of the three lists and the language table.
Bundle BuildUIConfigBundle();
// The language's texts: the screens' own words and the formats the UI writes values with.
struct LanguageText
{
    uint32_t id;
    std::u16string text;
};
std::vector<LanguageText> LanguageTexts();
Bundle BuildLanguageBundle();
// The main menu page: its document, its script and its layout group with the menu's layout.
std::string MainMenuDocument();
std::string MainMenuScript();
Bundle BuildMainMenuScreenBundle();
// The racer's results page, which the event's results state opens in the "results" context: its
// document and a layout group whose one screen has no layouts of its own, as the results state
// shows the results layout (600500) itself.
std::string ResultsDocument();
Bundle BuildResultsScreenBundle();
// The friends screen's page: its document, its script and its layout group.
std::string FriendsScript();
Bundle BuildFriendsScreenBundle();
// The same results page under the name the results state opens for a cop.
Bundle BuildCopResultsScreenBundle();
// The UI's materials in the global material dictionary, each stored under its number: the
// generic material (10240) the screen quads and the elements without a material of their own draw
// with, its 3D form (249150) and the masked text material (249197), all drawn by the UI shader
// "GLOBAL_UI" at the UI's techniques 10 to 12. Each carries its shader parameters per technique
// (the UI material table of ui_material.h after the material record): at the plain technique 10
// the mask flags (constant 90) are cleared, so an element's own parameter for them reaches the
// shader; the masked techniques 11 and 12 list none, as the mask set-up writes 90 to 96 itself.
struct UIMaterialParameterSource
{
    uint32_t technique;
    uint32_t constant;
    uint32_t firstComponent;
    uint32_t componentCount;
    float defaults[4];
};
struct UIMaterialSource
{
    const char* name;
    uint32_t number;
    std::vector<UIMaterialParameterSource> parameters;
};
const std::vector<UIMaterialSource>& UIMaterials();
std::vector<Resource> UIMaterialRecords();
// Every bundle of the front end: the layouts the flow shows by number (all but the main menu,
// which is the page's), the page's screen bundle, the configuration, the language and the game
// mode sounds with the button sound.
std::vector<Bundle> BuildUIBundles();
// Every screen's bundle under `folder`; false, with the reason, when one cannot be written.
bool WriteUIData(const std::string& folder, std::string* error);
} // namespace WorldData
