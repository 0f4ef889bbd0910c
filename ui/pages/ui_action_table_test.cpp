/*
 * Lua snippets run here against a page runner that holds one scripted control, and the tests check
 * both the text of the snippets' results and the state left behind in C++. SetUp registers the
 * binding objects, opens a page and builds the control "s", so the test bodies start with a
 * control that exists. Run then executes code in one of two modes, as the control's own call or at
 * top level, where the control, page and session actions must have no effect. Effects are read
 * from the runner, the control's variables, or the ScreenRecord that logs calls meant for the
 * screen. State carries over between Run calls within one test, so the order of the calls matters,
 * but every test starts from a new fixture.
 */
#include "ui/pages/ui_action_table.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "core/text/unique_id.h"
#include "ui/pages/page_script_test_support.h"

namespace
{
// The registration order, as the page scripts' documentation lists it.
const char* const kActionOrder[] = {
    "GoBackAPage", "ChangePage", "AdvancePage", "SetTransitionDestination", "SetBackwardTransitionDestination",
    "OverrideDefaultPageForContext", "ExitContextViaHsmPoint", "ForceStopMovieOnUnload",
    "UpdateDeferredViewModel", "ClearViewModel", "GetElementCount", "StartTextEntry", "IsTextEntryFinished",
    "GetEnteredText", "ReserveInputMappings", "AddMappedInput", "ReleaseInputMappings", "SetBoolVariable",
    "SetIntVariable", "SetDoubleVariable", "SetStringVariable", "SetVector3Variable", "SetUniqueIdVariable",
    "DeleteVariable", "WriteIntToSession", "ReadIntFromSession", "ResolveIntBinding", "ResolveStringBinding",
    "ResolveBoolBinding", "ResolveDoubleBinding", "ResolveWideStringBinding", "ChangeTeam", "SetTeam",
    "GetIsHost", "GetGameVisibility", "SetFriendInviteId", "SetJoinFriendId", "IsAFriend", "ViewInvites",
    "IsWebcamReady", "TryStartWebcamStream", "TryPauseWebcamStream", "CancelWebcamStream",
    "SetFriendsViewModelActive", "SaveProfilePicToVantix", "GetProfilePicUploadStatus", "RefreshImage",
    "RefreshLocalProfilePicture", "ClearAllVantixImages", "StartUIAudio", "StopUIAudio", "ShowFeedbackMessage",
    "ShowFeedbackMessageInQueue", "ClearMessageQueue", "IsMessageQueueEmpty", "IsNamedMessageQueueEmpty",
    "SetTransitionMessageCountdown", "ShowTransitionFeedbackMessage", "DisablePostFx", "ReEnablePostFx",
    "WriteIntToOnlineSession", "WriteBoolToOnlineSession", "WriteDoubleToOnlineSession",
    "WriteStringToOnlineSession", "DeleteOnlineSessionVariable", "DeleteSessionNamespace",
    "MarkRecommendedEventAsOld", "MutePlayer", "UnmutePlayer", "TranslateGamertagToPlayerIndex",
    "SendCommandLink", "StartOfflineEvent", "StartOfflineEventWithTimeToBeat", "SwitchLayoutSet",
    "PrintThatWorks", "GetPlatformName", "GetGameTime", "OnPhotoSharedToWall", "OnWallPostOrComment",
    "OnPlayerSharesPhotoContainingBmw", "CreateGame", "QuickJoin", "ReportWallPost", "ReportLockerContent",
    "AddMapIcon", "RemoveMapIcon", "UpdateMapIcon", "SetRoadColour", "StopCarSelect", "SetFocusedTier",
    "SetFocusedVehicleId", "SetSelectedVehicleId", "SetFocusedColourId", "SetSelectedColourId",
    "SetCarSelectSequenceIdle", "SetCarSelectSequenceCar", "SetFeedbackSequenceActive",
    "IsCarSelectSequenceComplete", "SetCarSelectPhotomodeActive", "TakeCarSelectPhoto",
    "SetupUnlocksViewModel", "SetCurrentRankUnlock", "SetCurrentTierUnlock", "SetCurrentWeaponUnlock",
    "SetCurrentVehicleUnlock", "GetNextRankUnlock", "GetNextWeaponUnlock", "GetNextVehicleUnlock",
    "GetUnlockBountyForAsset", "GetRankLevelForBounty", "GetMilestonesBountyAward", "AddBonusBounty",
    "GetMaxProgressionBounty", "GetUnlocksCount", "SaveStatsToProfile", "SaveToProfile", "ClearStatTracker",
    "IsInParty", "ShowPartySessionPopup", "ShowPartyInvitePopup", "ShowX360GamerCard", "CanViewX360GamerCard",
    "ShowX360ReviewCard", "StartFriendRequest", "WasFriendListActionSuccessful", "StartGameInvite",
    "RemoveFriend", "HandleFriendRequestDecision", "HandleGameInviteDecision", "LookupFenraUser",
    "HasFriendListActionFinished", "GetFriendListActionError", "HasInviteManagerActionFinished",
    "GetInviteManagerActionError", "QuitGame", "StartSettingsScreen", "EndSettingsScreen",
    "StartControllerBinding", "RouteCommand", "SaveControllerConfiguration",
    "CancelChangesToControllerConfiguration", "ResetControllerConfiguration", "DisconnectFromServer",
    "IsExtrasSequenceRunning", "StartExtrasSequence", "StopExtrasSequence", "StartFeedbackMessageSequence",
    "IsFeedbackMessageSequenceRunning", "StopFeedbackMessageSequence",
    "IsAnyFeedbackMessageSequenceRunningAndNotPaused", "SetLanguageFromLanguageSelectIndex",
    "GetDesiredLanguageSelectIndex", "print", "DebugPrint", "CreateTelemetryEvent", "AddTelemetryIntParameter",
    "AddTelemetryStringParameter", "AddTelemetryFloatParameter", "SendTelemetryEvent",
    "EnableLumivistasCameraControlGroup", "DisableLumivistasCameraControlGroup", "ResetAllLumivistasPostFx",
};

// The bound object behind the paths Good.Text, Stray.Text and Plain.Text. The binding manager
// finds the pointer through the offset given in SetUp, so a change to this layout must keep that
// registration in step.
struct BoundText
{
    // Not owned: the fixture points it at string literals, which outlive every test.
    const char* text;
};

// Logs the screen calls as text in the order they arrive, so one string comparison checks which
// calls were made, their numbers, their order and that there were no others. SwitchLayoutSet(3.7),
// for example, leaves "screen 3;".
class ScreenRecord : public PageScreenLinks
{
public:
    void SetRequestedScreen(uint32_t screen) override { calls += "screen " + std::to_string(screen) + ";"; }
    void SetColourCubeNumber(uint32_t number) override { calls += "cube " + std::to_string(number) + ";"; }
    // Not logged in calls. The request goes to a real DefaultPageOverrides, whose answer is passed
    // back, so the limit on contexts is tested as the table itself applies it.
    bool SetDefaultPageOverride(const char* context, const char* page) override
    {
        return overrides.Set(context, page);
    }
    std::string calls;
    DefaultPageOverrides overrides;
};

// Holds the rig, the screen record and the bound texts for one test. A failed ASSERT in SetUp
// keeps the test body from running, so the tests use control without checking it for null.
class UiActionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto& m = rig.bindings.manager;
        // The type comes first because the field and the three objects below refer to it by name.
        ASSERT_TRUE(m.RegisterType("ActionTestText", sizeof(BoundText), "test"));
        ASSERT_TRUE(m.RegisterField("ActionTestText", "Text", nullptr, offsetof(BoundText, text), 1,
                                    DovBinding::EBindingValueType::TextPointer, 0, ""));
        // The objects are registered by address, so good, stray and plain have to be fixture
        // members and not locals of SetUp.
        ASSERT_TRUE(m.RegisterObject("Good", "ActionTestText", &good, ""));
        ASSERT_TRUE(m.RegisterObject("Stray", "ActionTestText", &stray, ""));
        ASSERT_TRUE(m.RegisterObject("Plain", "ActionTestText", &plain, ""));
        rig.runner.screen = &screen;
        rig.OpenPage();
        // The script is loaded before the build, since the control's JSON below names it.
        rig.LoadScript("s", "s = {}");
        rig.Build(R"({"s": {"type": "lua", "script": "s"}})");
        // The cast is unchecked and relies on the "lua" type in the JSON above. A failed lookup
        // stays null through the cast, so the assertion below still catches it.
        control = static_cast<LuaControl*>(rig.runner.controls.Find("s"));
        ASSERT_NE(control, nullptr);
    }
    // Members are destroyed in reverse order, so screen goes before rig. Clearing the pointer
    // first keeps the runner from holding a destroyed screen while the rig is taken down.
    void TearDown() override { rig.runner.screen = nullptr; }

    // Runs the code in the main state, as the control's script call would (or at top level), and
    // gives its results joined by commas ("-" for none).
    std::string Run(const std::string& code, bool asControl = true)
    {
        return page_test::RunScript(rig.runner, control, code, asControl);
    }
    // Reads the top page of the top context afresh on each call, so it shows the effect of the Run
    // just before it.
    const char* TopPage() { return rig.runner.contexts.GetTop()->Top()->name.GetText(); }
    // Looks only at the first level of the control's variables and gives null when the name is
    // absent. A variable set with the scope "place.spot" is therefore reached through "place".
    JsonValue* Variable(const char* name) { return control->variables->FindMemberByName(name); }

    page_test::ScriptedPageRig rig;
    ScreenRecord screen;
    // Borrowed from the runner's controls, which the rig owns.
    LuaControl* control = nullptr;
    // The two escaped bytes are the UTF-8 form of one accented letter, so this is well-formed text
    // beyond ASCII and must come back to Lua unchanged.
    BoundText good{"caf\xc3\xa9"};
    // 0x80 is a continuation byte with no lead byte, so this is not valid UTF-8 and
    // ResolveStringBinding answers nil for it. The letter after the escape must not be a hex
    // digit, or the compiler would read it as part of the escape.
    BoundText stray{"a\x80z"};
    BoundText plain{"plain words"};
};

TEST_F(UiActionTest, TheTableHoldsTheActionsInTheirOrder)
{
    const uint32_t count = uint32_t(sizeof kActionOrder / sizeof kActionOrder[0]);
    // The literal pins the list as well as the table: a name dropped from both would still agree
    // in the comparisons below, but not with 162.
    ASSERT_EQ(count, 162u);
    EXPECT_EQ(UiActionCount(), count);
    for (uint32_t i = 0; i < count; ++i)
        EXPECT_STREQ(UiActionName(i), kActionOrder[i]) << i;
    // The index one past the last name is the first that must give null.
    EXPECT_EQ(UiActionName(count), nullptr);
    // Pinned apart from the number of names: 169 slots against 162 actions, a difference of seven.
    EXPECT_EQ(PageScriptHost::kActionSlots, 169u);
    const PageScriptHost& host = rig.runner.scriptHost;
    // Fatal on a mismatch because the loop below indexes the host's actions up to count. It checks
    // what was really registered, where the loop above checked UiActionName.
    ASSERT_EQ(host.actionCount, count);
    for (uint32_t i = 0; i < count; ++i)
        EXPECT_STREQ(host.actions[i].name, kActionOrder[i]);
}

TEST_F(UiActionTest, NoActionRaisesWhateverItIsHanded)
{
    // Each name runs with three argument lists in two modes, six calls, or 972 for the 162 names.
    // They share one fixture, so later actions also meet whatever state the earlier ones left.
    for (const char* name : kActionOrder)
    {
        // The lists cover no arguments, nils, wrong types, and numbers that no integer can hold:
        // 0/0 is not a number and 1e300 is far beyond 64 bits. The last list also puts texts where
        // other actions expect numbers.
        for (const char* arguments : {"", "nil, nil, nil, nil, nil, nil", "{}, true, {}, false, {}, 5",
                                      "'x', -1e300, 0/0, 'y', 1e300, 'z'"})
        {
            // The action is handed to pcall as a value. The comma is left out for the empty list
            // because "pcall(print, )" would be a syntax error and never reach the action.
            const std::string code = std::string("return pcall(") + name + (arguments[0] ? ", " : "") + arguments + ")";
            // pcall's first result is its success flag, and the four characters cut off whatever
            // the action itself returned. A name that is not registered would be nil, and calling
            // nil gives "false", so this also proves that the global exists.
            EXPECT_EQ(Run(code).substr(0, 4), "true") << code;
            EXPECT_EQ(Run(code, false).substr(0, 4), "true") << code << " at top level";
        }
    }
}

TEST_F(UiActionTest, ArgumentsFollowLuasConversions)
{
    // One call, the variable it should write, and that variable as "kind value". The kind is part
    // of the text so that "int 0", "id 0" and "bool 0" stay distinct. The 2^40 case expects
    // 1099511627776, which shows that integers keep more than 32 bits, and the id case shows that
    // -1 becomes 0.
    struct Case
    {
        const char* code;
        // Usually "v", but the case that passes the number 5 as the name expects a variable called
        // "5".
        const char* variable;
        const char* expected;
    };
    // Integers truncate toward zero; texts are Lua's string conversion or "<invalid>"; bools are
    // Lua truth (0 is true).
    const Case cases[] = {
        {"SetIntVariable('v', -2.7)", "v", "int -2"},
        {"SetIntVariable('v', '3.9')", "v", "int 3"},
        {"SetIntVariable('v', {})", "v", "int 0"},
        {"SetIntVariable('v', 'seven')", "v", "int 0"},
        {"SetIntVariable('v', 2^40 + 0.5)", "v", "int 1099511627776"},
        {"SetUniqueIdVariable('v', -1)", "v", "id 0"},
        {"SetUniqueIdVariable('v', 6.9)", "v", "id 6"},
        {"SetStringVariable('v', 12)", "v", "text 12"},
        {"SetStringVariable('v', 1.5)", "v", "text 1.5"},
        {"SetStringVariable('v', nil)", "v", "text <invalid>"},
        {"SetStringVariable('v', true)", "v", "text <invalid>"},
        {"SetStringVariable('v')", "v", "text <invalid>"},
        {"SetStringVariable(5, 'five')", "5", "text five"},
        {"SetBoolVariable('v', 0)", "v", "bool 1"},
        {"SetBoolVariable('v', '')", "v", "bool 1"},
        {"SetBoolVariable('v', nil)", "v", "bool 0"},
        {"SetBoolVariable('v')", "v", "bool 0"},
        {"SetBoolVariable('v', false)", "v", "bool 0"},
        {"SetDoubleVariable('v', '2.25')", "v", "double 2.25"},
        {"SetDoubleVariable('v', {})", "v", "double 0"},
    };
    for (const Case& c : cases)
    {
        // Without this, a value left by the previous case could satisfy the next one even if its
        // action wrote nothing.
        control->DeleteVariable(c.variable, "");
        // "-" shows that the setters return no values at all, not even nil.
        EXPECT_EQ(Run(c.code), "-") << c.code;
        const JsonValue* value = Variable(c.variable);
        // Stays if the action created no variable, and matches no expected text.
        std::string got = "none";
        if (value != nullptr)
        {
            // The kind tag decides which cast is valid, so it must be read before the value.
            switch (value->kind)
            {
            case kJsonInteger:
                got = "int " + std::to_string(static_cast<const JsonInteger*>(value)->value);
                break;
            case kJsonTextId:
                got = "id " + std::to_string(static_cast<const JsonTextId*>(value)->textId);
                break;
            case kJsonString:
                got = std::string("text ") + static_cast<const JsonString*>(value)->text;
                break;
            case kJsonBool:
                got = "bool " + std::to_string(static_cast<const JsonBool*>(value)->value);
                break;
            case kJsonDouble:
            {
                char text[32];
                // %g drops trailing zeros, giving "double 2.25" where std::to_string would give
                // 2.250000. The longest finite result, such as "double -1.23457e-308", has 20
                // characters and fits the buffer.
                std::snprintf(text, sizeof text, "double %g", static_cast<const JsonDouble*>(value)->value);
                got = text;
                break;
            }
            default:
                got = "other";
            }
        }
        EXPECT_EQ(got, c.expected) << c.code;
    }
}

TEST_F(UiActionTest, AVectorIsThreeSinglePrecisionNumbersAndTheScopeIsItsFifthArgument)
{
    // The arguments are the name, three numbers and the scope. Each number passes through a float:
    // 0.1 becomes the nearest float, and 1e-50 lies below the smallest one and becomes 0.
    EXPECT_EQ(Run("SetVector3Variable('at', 0.1, -2, 1e-50, 'place.spot')"), "-");
    const JsonValue* place = Variable("place");
    ASSERT_NE(place, nullptr);
    ASSERT_EQ(place->kind, kJsonObject);
    // The dotted scope is stored as nested objects, place, then spot, then at. The conditional
    // turns a missing "spot" into a null argument, so the lookup of "at" is never made through a
    // null object.
    const JsonArray* at = JsonValue::AsArray(static_cast<const JsonObject*>(place)->FindMemberByName("spot")
                                                 ? static_cast<JsonObject*>(static_cast<const JsonObject*>(place)
                                                                                ->FindMemberByName("spot"))
                                                       ->FindMemberByName("at")
                                                 : nullptr);
    ASSERT_NE(at, nullptr);
    ASSERT_EQ(at->count, 3u);
    // An exact comparison is right here: the literal is the nearest float to 0.1 written out in
    // full, and widening a float to a double loses nothing.
    EXPECT_EQ(JsonValue::AsDouble(at->GetElement(0))->value, 0.100000001490116119384765625);
    EXPECT_EQ(JsonValue::AsDouble(at->GetElement(1))->value, -2.0);
    EXPECT_EQ(JsonValue::AsDouble(at->GetElement(2))->value, 0.0) << "below single precision";
    // The path from outside is the control's name, then the scope, then the variable.
    EXPECT_EQ(Run("return ResolveIntBinding('Vantix.Controls.s.place.spot.at')"), "0") << "an array is no integer";
    EXPECT_EQ(Run("DeleteVariable('at', 'place.elsewhere')"), "-");
    // This pointer is used again after the second delete, so the test relies on DeleteVariable
    // removing the member and leaving its scope object in place.
    auto* spot = static_cast<JsonObject*>(static_cast<const JsonObject*>(place)->FindMemberByName("spot"));
    EXPECT_NE(spot->FindMemberByName("at"), nullptr) << "another scope keeps it";
    EXPECT_EQ(Run("DeleteVariable('at', 'place.spot')"), "-");
    EXPECT_EQ(spot->FindMemberByName("at"), nullptr);
}

TEST_F(UiActionTest, PageActionsWorkOnTheRunner)
{
    // ChangePage replaces the top page and AdvancePage adds one above it. The stack goes from p1
    // to "<invalid>" to "42", still one page, and then to "42" with "garage" on top, which gives
    // the count of two below.
    EXPECT_EQ(Run("ChangePage()"), "-");
    EXPECT_STREQ(TopPage(), "<invalid>") << "the page the runner will fail to load";
    EXPECT_EQ(Run("ChangePage(42)"), "-");
    EXPECT_STREQ(TopPage(), "42");
    EXPECT_EQ(Run("AdvancePage('garage')"), "-");
    EXPECT_STREQ(TopPage(), "garage");
    EXPECT_EQ(rig.runner.contexts.GetTop()->pageCount, 2u);
    // Twenty letters go in and sixteen are kept, so longer names are cut and not refused.
    EXPECT_EQ(Run("SetTransitionDestination('abcdefghijklmnopqrst')"), "-");
    EXPECT_STREQ(rig.runner.transitionDestination.GetText(), "abcdefghijklmnop");
    EXPECT_EQ(Run("SetBackwardTransitionDestination()"), "-");
    EXPECT_STREQ(rig.runner.transitionDestination.GetText(), "42") << "the page below the top";
    EXPECT_EQ(Run("SendCommandLink('go:now')"), "-");
    EXPECT_STREQ(rig.runner.text, "go:now");
    EXPECT_EQ(rig.runner.textSet, 1);
    // Three actions leave two log entries: the fraction of 3.7 is dropped, and the two post effect
    // actions together make a single cube call.
    EXPECT_EQ(Run("SwitchLayoutSet(3.7) DisablePostFx() ReEnablePostFx()"), "-");
    EXPECT_EQ(screen.calls, "screen 3;cube 0;") << "no page document: the number stays";
}

TEST_F(UiActionTest, TheExitPointIsThePackedIdOfItsText)
{
    rig.runner.contexts.GetTop()->loaded = 1;
    EXPECT_EQ(Run("ExitContextViaHsmPoint('EXIT_GARAGE')"), "-");
    EXPECT_EQ(rig.runner.TakeContextExitPoint("A"), DovCore::UniqueId::FromString("EXIT_GARAGE").Value());
    // Guards the comparison above, which would also pass if the packed id and the recorded exit
    // point were both zero.
    EXPECT_NE(DovCore::UniqueId::FromString("EXIT_GARAGE").Value(), 0u);
}

TEST_F(UiActionTest, DefaultPageOverridesKeepFourContexts)
{
    // Five calls fill four entries, because the second "garage" replaces "cars" with "paint" and
    // does not take a new place. The long context name is cut to sixteen letters and lands in the
    // last entry, index 3.
    EXPECT_EQ(Run("OverrideDefaultPageForContext('garage', 'cars') OverrideDefaultPageForContext('map', 'world') "
                  "OverrideDefaultPageForContext('shop', 'deals') OverrideDefaultPageForContext('garage', 'paint') "
                  "OverrideDefaultPageForContext('abcdefghijklmnopqrst', 'x')"),
              "-");
    EXPECT_EQ(screen.overrides.count, 4u);
    EXPECT_STREQ(screen.overrides.Find("garage"), "paint");
    EXPECT_STREQ(screen.overrides.entries[3].context.GetText(), "abcdefghijklmnop");
    EXPECT_EQ(Run("OverrideDefaultPageForContext('fifth', 'x')"), "-");
    EXPECT_EQ(screen.overrides.count, 4u) << "a fifth context is refused";
    EXPECT_EQ(screen.overrides.Find("fifth"), nullptr);
    EXPECT_STREQ(screen.overrides.Find("map"), "world");
    // The table is full at this point, so a replacement must look for the known context before it
    // applies the limit.
    EXPECT_EQ(Run("OverrideDefaultPageForContext('map', 'other')"), "-");
    EXPECT_STREQ(screen.overrides.Find("map"), "other") << "a known context still changes";
}

TEST_F(UiActionTest, BindingsAreReadWithTheirDefaults)
{
    // The largest unsigned 32-bit number. ResolveIntBinding gives Lua a signed 32-bit value, so it
    // reads back as -1.
    rig.runner.WriteSessionInt("big", 4294967295ll, "");
    rig.runner.WriteSessionDouble("d", 2.5, "");
    rig.runner.WriteSessionBool("b", true, "");
    // The list is fetched back by name before it is filled, so the elements go into the array that
    // the control really holds.
    control->SetVariable("list", JsonArray::Create(&rig.shared.heap), "");
    JsonArray* list = JsonValue::AsArray(Variable("list"));
    for (int i = 0; i < 4; ++i)
        list->Append(JsonInteger::Create(&rig.shared.heap, i));
    struct Case
    {
        const char* code;
        const char* expected;
    };
    // An expected "" means one empty text was returned, which differs from "nil" and from "-" for
    // no results. ResolveWideStringBinding returns nothing at all for a path it cannot find, and
    // select('#') makes that visible as 0. The last case reads the double 2.5 as the integer 2 and
    // checks that an earlier value in the same return survives.
    const Case cases[] = {
        {"return GetElementCount('Vantix.Controls.s.list')", "4"},
        {"return GetElementCount('a.b.c.d.e.f.g')", "0"},
        {"return ResolveIntBinding('Vantix.Session.big')", "-1"},
        {"return ResolveIntBinding('Vantix.Session.none')", "0"},
        {"return ResolveIntBinding('a.b.c.d.e.f.g')", "0"},
        {"return ResolveDoubleBinding('Vantix.Session.d')", "2.5"},
        {"return ResolveDoubleBinding('Vantix.Session.none')", "0"},
        {"return ResolveBoolBinding('Vantix.Session.b')", "true"},
        {"return ResolveBoolBinding('Vantix.Session.none')", "false"},
        {"return ResolveStringBinding('Good.Text')", "caf\xc3\xa9"},
        {"return ResolveStringBinding('Stray.Text')", "nil"},
        {"return ResolveStringBinding('a.b.c.d.e.f.g')", ""},
        {"return ResolveStringBinding()", ""},
        {"return ResolveWideStringBinding('Plain.Text')", "plain words"},
        {"return select('#', ResolveWideStringBinding('a.b.c.d.e.f.g'))", "0"},
        {"return 'x', ResolveIntBinding('Vantix.Session.d')", "x,2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Run(c.code), c.expected) << c.code;
}

TEST_F(UiActionTest, TextEntryTakesItsFlagBitModuloThirtyTwo)
{
    struct Case
    {
        const char* code;
        uint8_t flags;
    };
    // The flag is one shifted left by the fifth argument modulo 32, kept in 8 bits: 33 gives 1 and
    // so 2, 7 gives 128, and 8 gives 256, which is cut to 0. A missing argument and an explicit
    // nil differ: the first leaves no bit, while nil reads as 0 and sets bit 0.
    const Case cases[] = {
        {"StartTextEntry('t', 'd', 'i', 12.9)", 0},
        {"StartTextEntry('t', 'd', 'i', 12, 33)", 2},
        {"StartTextEntry('t', 'd', 'i', 12, 7)", 128},
        {"StartTextEntry('t', 'd', 'i', 12, 8)", 0},
        {"StartTextEntry('t', 'd', 'i', 12, nil)", 1},
    };
    for (const Case& c : cases)
    {
        // A value that no case expects, so the cases with 0 prove that the action wrote the field.
        rig.runner.textEntry.owner = 0xEE;
        EXPECT_EQ(Run(c.code), "-");
        EXPECT_EQ(rig.runner.textEntry.owner, c.flags) << c.code;
        EXPECT_EQ(std::u16string(rig.runner.textEntry.title), u"t");
        EXPECT_EQ(std::u16string(rig.runner.textEntry.description), u"d");
        EXPECT_EQ(std::u16string(rig.runner.textEntry.initialText), u"i");
        // The same limit results from 12.9 and from 12, so the fraction makes no difference.
        EXPECT_EQ(rig.runner.textEntry.limit, 19u);
    }
}

TEST_F(UiActionTest, SessionActionsWriteTheRunnersSession)
{
    // The value is converted as for control variables: -5.5 becomes -5, 1 becomes true, '0.5' a
    // number and 9 a text. The third argument is the scope, and the last call leaves it out to
    // write at the session's root.
    EXPECT_EQ(Run("WriteIntToOnlineSession('n', -5.5, 'race.last') WriteBoolToOnlineSession('b', 1, 'flags') "
                  "WriteDoubleToOnlineSession('d', '0.5', 'x') WriteStringToOnlineSession('s', 9)"),
              "-");
    EXPECT_EQ(Run("return ResolveIntBinding('Vantix.Session.race.last.n'), ResolveBoolBinding('Vantix.Session.flags.b'),"
                  " ResolveDoubleBinding('Vantix.Session.x.d'), ResolveStringBinding('Vantix.Session.s')"),
              "-5,true,0.5,9");
    // One action removes a single value inside a scope and the other a whole namespace. Both reads
    // then fall back to the default 0.
    EXPECT_EQ(Run("DeleteOnlineSessionVariable('n', 'race.last') DeleteSessionNamespace('x')"
                  " return ResolveIntBinding('Vantix.Session.race.last.n'), ResolveDoubleBinding('Vantix.Session.x.d')"),
              "0,0");
}

TEST_F(UiActionTest, ATopLevelCallDoesNothing)
{
    // Written from C++, so the session really holds 3. The top-level read must still answer 0, and
    // the last line reads 3 as the control, which proves that the write of 9 was ignored too.
    rig.runner.WriteSessionInt("n", 3, "");
    EXPECT_EQ(Run("ChangePage('elsewhere') SetIntVariable('v', 1) WriteIntToOnlineSession('n', 9) "
                  "SetTransitionDestination('t') SwitchLayoutSet(2) return ResolveIntBinding('Vantix.Session.n')",
                  false),
              "0");
    EXPECT_STREQ(TopPage(), "p1");
    EXPECT_EQ(Variable("v"), nullptr);
    EXPECT_STREQ(rig.runner.transitionDestination.GetText(), "");
    EXPECT_EQ(screen.calls, "");
    EXPECT_EQ(Run("return ResolveIntBinding('Vantix.Session.n')"), "3");
}

TEST_F(UiActionTest, PrintWritesNothingAndTheGameTimeIsInSeconds)
{
    // Both streams are captured before the script runs, and each capture lasts until its text is
    // fetched below.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(Run("print('hello', 1) DebugPrint('there')"), "-");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // The clock counts microseconds, so 2500000 is 2.5 seconds.
    rig.system->gameClock.timeUs = 2500000;
    EXPECT_EQ(Run("return GetGameTime()"), "2.5");
    EXPECT_EQ(Run("return GetGameTime()", false), "2.5") << "the clock needs no runner";
}

TEST_F(UiActionTest, MappingActionsReachTheCurrentControl)
{
    // 2.9 reserves two places. Only "menu_up" takes one: "nothing" names no known input and is
    // skipped without using a place.
    EXPECT_EQ(Run("ReserveInputMappings(2.9) AddMappedInput('menu_up', 300, 1, nil) AddMappedInput('nothing', 1)"), "-");
    EXPECT_EQ(control->mappingCapacity, 2u);
    // Fatal, since the lines below read the first mapping.
    ASSERT_EQ(control->mappingCount, 1u);
    EXPECT_EQ(control->mappings[0].code, 35u);
    // 300 is 256 + 44, so its low 8 bits give 44.
    EXPECT_EQ(control->mappings[0].argument, 44) << "kept as signed 8 bits";
    EXPECT_EQ(control->mappings[0].continuous, 1);
    EXPECT_EQ(control->mappings[0].repeat, 0);
}
TEST_F(UiActionTest, TextEntryActionsPublishTheResultAndTheFilteredText)
{
    EXPECT_EQ(Run("return IsTextEntryFinished()"), "3") << "no entry yet";
    EXPECT_EQ(Run("return GetEnteredText()"), "");
    EXPECT_EQ(Run("StartTextEntry('t', 'd', 'i', 20)"), "-");
    // The result is polled: the entry takes in the keyboard's state during Update, so each change
    // of state here is followed by an Update before the script asks.
    rig.runner.textEntry.Update();
    EXPECT_EQ(Run("return IsTextEntryFinished()"), "0") << "the keyboard is still open";
    rig.system->keyboard.entryState = VirtualKeyboard::kCancelled;
    rig.runner.textEntry.Update();
    EXPECT_EQ(Run("return IsTextEntryFinished()"), "2");
    EXPECT_EQ(Run("return GetEnteredText()"), "");
    // The text and the result are set directly with no Update after them, so this checks only what
    // the two actions read.
    std::strcpy(rig.runner.textEntry.filteredText, "Ace");
    rig.runner.textEntry.result = TextEntry::kAccepted;
    EXPECT_EQ(Run("return IsTextEntryFinished(), GetEnteredText()"), "1,Ace");
    rig.system->keyboard.entryState = VirtualKeyboard::kIdle;
}

TEST_F(UiActionTest, PlatformActionsAnswerAsAComputerWithoutParties)
{
    EXPECT_EQ(Run("return GetPlatformName()"), "PC");
    EXPECT_EQ(Run("return IsInParty(1, 2)"), "false");
    EXPECT_EQ(Run("return CanViewX360GamerCard('x')"), "false");
    EXPECT_EQ(Run("return GetIsHost()"), "false") << "no network module";
    // The "return" in front makes any result visible, so "-" proves that these actions give none.
    for (const char* action : {"ViewInvites", "ShowPartySessionPopup", "ShowPartyInvitePopup", "ShowX360GamerCard",
                               "ShowX360ReviewCard", "PrintThatWorks", "QuitGame"})
        EXPECT_EQ(Run(std::string("return ") + action + "(1)"), "-") << action;
}

TEST_F(UiActionTest, NavigationAndMappingActionsReachTheRunnerAndTheControl)
{
    // Puts a second page on the stack from C++, so that GoBackAPage has a page to return to.
    rig.runner.AdvancePage("p2");
    ASSERT_EQ(rig.runner.contexts.GetTop()->pageCount, 2u);
    EXPECT_EQ(Run("GoBackAPage()"), "-");
    EXPECT_EQ(rig.runner.contexts.GetTop()->pageCount, 1u);
    // Cleared first, so the 1 below can only come from the action.
    rig.runner.loader.forceStopMovieOnUnload = 0;
    EXPECT_EQ(Run("ForceStopMovieOnUnload()"), "-");
    EXPECT_EQ(rig.runner.loader.forceStopMovieOnUnload, 1);
    EXPECT_EQ(Run("ReserveInputMappings(3)"), "-");
    EXPECT_EQ(control->mappingCapacity, 3u);
    // Releasing gives up the reservation itself and not just the mappings in it: the capacity
    // falls to 0 and the array pointer to null.
    EXPECT_EQ(Run("ReleaseInputMappings()"), "-");
    EXPECT_EQ(control->mappingCapacity, 0u);
    EXPECT_EQ(control->mappingCount, 0u);
    EXPECT_EQ(control->mappings, nullptr);
    // Outside a control's call the control's action does nothing.
    EXPECT_EQ(Run("ReserveInputMappings(2)"), "-");
    EXPECT_EQ(Run("ReleaseInputMappings()", false), "-");
    EXPECT_EQ(control->mappingCapacity, 2u);
}

} // namespace
