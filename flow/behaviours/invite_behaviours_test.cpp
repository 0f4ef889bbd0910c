/*
 * Checks the browser command parser on plain texts and the invite states through the flow fixture.
 * The parser tests are tables of input and expected fields. The state tests set up the fakes,
 * enter a state by its type name, run updates and then look at exits, posted command ids and
 * recorded link calls. The fakes do not act on posted commands, so a test changes acceptedInvite
 * or inviteSent itself to play the other side's answer.
 */
#include "flow/behaviours/invite_behaviours.h"

#include <gtest/gtest.h>

#include <cstring>

#include "flow/behaviours/fake_flow_online.h"
#include "flow/behaviours/flow_ui_fixture.h"
#include "player/player_module.h"

namespace
{
using VX::Player::PlayerIdCommand;

// Adds the online fake and the browser shortcuts to the UI flow fixture.
class InviteTest : public FlowUITest
{
protected:
    void SetUp() override
    {
        FlowUITest::SetUp();
        // A bound controller is the starting point, since the browser state holds commands back
        // while the record is in the blocking state.
        Bind(true);
    }
    FakeFlowOnline& O() { return *online; }
    // Places a command as the page runner would leave it: pending, with its text and whether it
    // came from the game's own pages.
    void Command(const std::string& text, bool fromGamePage = true)
    {
        O().browserPending = true;
        O().browserCommand = text;
        O().browserFromGamePage = fromGamePage;
    }
    // Enters the state with its four exits and runs one update, enough for a command that is
    // already pending to be followed.
    void Browser()
    {
        Enter("BROWSER_IN", {}, {"CLOSE", "CHANGE_PIC", "JOIN_GAME", "INVITE"});
        Update();
    }
    // The initializer uses game while the fixture is being constructed, before SetUp runs, so the
    // base class must have created it by then.
    std::unique_ptr<FakeFlowOnline> online = std::make_unique<FakeFlowOnline>(*game);
};

FlowBrowser::Parameters ParseText(const std::string& text)
{
    FlowBrowser::Parameters p;
    // The length includes the terminator, so these cases end at the terminator and not at the
    // length.
    FlowBrowser::ParseBrowserCommandParameters(text.c_str(), text.size() + 1, p);
    return p;
}

// Covers how keys are matched, how numbers are read and where parsing stops. Each case starts from
// fresh parameters, so a field the text does not name shows its default: 0, or -1 for cop.
TEST(BrowserCommandParsing, KeysMatchTheirNamesAsPrefixesInTheFixedOrder)
{
    struct Case
    {
        const char* text;
        uint32_t eventId;
        uint64_t userId;
        uint64_t externalId;
        uint32_t gameId;
        uint8_t accept;
        int8_t cop;
    };
    // "fenra_id" fills both the user and the external id, "bid" only the user id and "ext_id" only
    // the external one. A later key overwrites an earlier one, so "fenra_id=6&bid=3" ends with
    // user 3 and external 6.
    const Case cases[] = {
        {"Join?game_id=12&fenra_id=34", 0, 34, 34, 12, 0, -1},
        {"Join?fenra_id=34", 0, 34, 34, 0, 0, -1},
        {"Join?", 0, 0, 0, 0, 0, -1},
        {"Join", 0, 0, 0, 0, 0, -1}, // no "?": no parameters
        {"Invite?fenra_id=77", 0, 77, 77, 0, 0, -1},
        {"PlayIt?res_id=5&event=9", 5, 0, 0, 0, 0, -1},
        {"X?ga=7", 0, 0, 0, 7, 0, -1},           // "ga" begins "game_id"
        {"X?e=8", 0, 0, 8, 0, 0, -1},            // "e" matches "ext_id" before "event"
        {"X?=1", 0, 0, 0, 0, 0, 1},              // an empty key is "IsCop"
        {"X?IsCop=0", 0, 0, 0, 0, 0, 0},
        {"X?IsCopper=1", 0, 0, 0, 0, 0, -1},     // longer than every name: nothing
        {"X?bid=99&ext_id=5", 0, 99, 5, 0, 0, -1},
        {"X?fenra_id=6&bid=3", 0, 3, 6, 0, 0, -1},
        {"X?acc=1", 0, 0, 0, 0, 1, -1},
        {"X?acc=10", 0, 0, 0, 0, 1, -1},
        {"X?acc=01", 0, 0, 0, 0, 0, -1},
        {"X?game_id=4294967308", 0, 0, 0, 12, 0, -1}, // low 32 bits of 2^32 + 12
        {"X?fenra_id=12ab&res_id=3", 3, 12, 12, 0, 0, -1}, // numbers stop at the first non-digit
        {"X?res_id=7&junk&game_id=2", 7, 0, 0, 0, 0, -1}, // "junk&game_id" is the next key
        {"X?res_id", 0, 0, 0, 0, 0, -1},             // no "=": the end
        {"X?rr-data=5&res_id=4", 4, 0, 0, 0, 0, -1},
        {"X?a?res_id=4", 0, 0, 0, 0, 0, -1},          // the key "a?res_id" matches nothing
        {"X?fenra_id=99999999999999999999999", 0, UINT64_MAX, UINT64_MAX, 0, 0, -1},
    };
    for (const Case& c : cases)
    {
        const FlowBrowser::Parameters p = ParseText(c.text);
        EXPECT_EQ(p.eventId, c.eventId) << c.text;
        EXPECT_EQ(p.userId, c.userId) << c.text;
        EXPECT_EQ(p.externalId, c.externalId) << c.text;
        EXPECT_EQ(p.gameId, c.gameId) << c.text;
        EXPECT_EQ(p.accept, c.accept) << c.text;
        EXPECT_EQ(p.cop, c.cop) << c.text;
    }
}

TEST(BrowserCommandParsing, NamesAreTriedInOrderAndMatchTheTextsStart)
{
    using FlowBrowser::Command;
    struct Case
    {
        const char* text;
        Command command;
    };
    // The question mark is part of each name and case counts, so "Credits" and "playit?" are
    // unknown. A leading space also defeats the match, because only the start of the text is
    // compared.
    const Case cases[] = {{"PlayIt?res_id=1", Command::kPlayIt},
                          {"TakeProfilePic?", Command::kTakeProfilePicture},
                          {"Join?", Command::kJoin},
                          {"Join?Invite?", Command::kJoin},
                          {"Invite?fenra_id=1", Command::kInvite},
                          {"Perspective?", Command::kPerspective},
                          {"Credits?", Command::kCredits},
                          {"Credits", Command::kUnknown},
                          {"PlayIt", Command::kUnknown},
                          {"playit?", Command::kUnknown},
                          {" Join?", Command::kUnknown},
                          {"", Command::kUnknown}};
    for (const Case& c : cases)
        EXPECT_EQ(int(FlowBrowser::CommandOf(c.text)), int(c.command)) << c.text;
}

TEST(BrowserCommandParsing, StaysWithinTheLengthAndTheTerminator)
{
    // The length ends the value: "12345" read as far as "12".
    const char text[] = "J?game_id=12345";
    FlowBrowser::Parameters p;
    // "J?game_id=" takes ten characters, so a length of 12 leaves room for the digits 1 and 2
    // only.
    FlowBrowser::ParseBrowserCommandParameters(text, 12, p);
    EXPECT_EQ(p.gameId, 12u);
    // A terminator inside the length ends the text there.
    const char cut[] = "J?res_id=4\0&game_id=9";
    FlowBrowser::Parameters q;
    // sizeof counts the bytes after the embedded terminator too, so the length alone would let the
    // second key be read.
    FlowBrowser::ParseBrowserCommandParameters(cut, sizeof cut, q);
    EXPECT_EQ(q.eventId, 4u);
    EXPECT_EQ(q.gameId, 0u);
    FlowBrowser::Parameters none;
    // A null text is accepted even with a nonzero length and leaves the defaults in place.
    FlowBrowser::ParseBrowserCommandParameters(nullptr, 10, none);
    EXPECT_EQ(none.eventId, 0u);
}

TEST(BrowserCommandParsing, NumbersReadTheirLeadingDigits)
{
    // The largest 64-bit value is read exactly; one more, on the next line, no longer fits and
    // stays at the same limit.
    EXPECT_EQ(FlowBrowser::ReadNumber64("18446744073709551615", 20), UINT64_MAX);
    EXPECT_EQ(FlowBrowser::ReadNumber64("18446744073709551616", 20), UINT64_MAX);
    // The unsigned reader knows no sign: the minus is already a non-digit, so no digits are read
    // and the result is 0.
    EXPECT_EQ(FlowBrowser::ReadNumber64("-5", 2), 0u);
    EXPECT_EQ(FlowBrowser::ReadNumber64("907x1", 5), 907u);
    // The signed reader takes a leading plus or minus, stops at the ampersand, and clamps to the
    // 32-bit limits instead of wrapping.
    EXPECT_EQ(FlowBrowser::ReadInteger("-42&", 4), -42);
    EXPECT_EQ(FlowBrowser::ReadInteger("+8", 2), 8);
    EXPECT_EQ(FlowBrowser::ReadInteger("99999999999", 11), INT32_MAX);
    EXPECT_EQ(FlowBrowser::ReadInteger("-99999999999", 12), INT32_MIN);
    EXPECT_EQ(FlowBrowser::ReadInteger("", 0), 0);
}

// HAS_INV_ACCT and ISINVITEPEND answer at once in both cases, while LIST_INVITE has no answer for
// "none" and keeps running until an invite appears.
TEST_F(InviteTest, InviteTestsAnswerByTheAcceptedInvite)
{
    for (bool pending : {false, true})
    {
        game->acceptedInvite = pending;
        for (const char* type : {"HAS_INV_ACCT", "ISINVITEPEND"})
        {
            Enter(type, {}, {"YES", "NO"});
            Update();
            EXPECT_TRUE(Finished()) << type;
            EXPECT_EQ(RootExit(), Out(pending ? "YES" : "NO")) << type;
        }
    }
    game->acceptedInvite = false;
    Enter("LIST_INVITE");
    // Several updates show that the state waits and does not leave after its first poll.
    Update(3);
    EXPECT_FALSE(Finished());
    game->acceptedInvite = true;
    Update();
    EXPECT_EQ(RootExit(), Out("EXIT"));
}

TEST_F(InviteTest, AcknowledgeClearsAPendingInviteAndFinishesOnceItIsGone)
{
    game->acceptedInvite = true;
    Enter("ACCT_INVITE");
    Update();
    // Leaving starts the finishing polls, and it is IsFinished that posts the clear. The invite
    // stays pending here until the test drops it, which holds the state in stage 1.
    Leave();
    Update(2);
    EXPECT_EQ(game->PostedIds(InboxSlot::Player), std::vector<uint32_t>{6});
    EXPECT_NE(Phase(), uint32_t(kHSMFinished)) << "held while the invite is pending";
    game->acceptedInvite = false;
    Update();
    EXPECT_EQ(Phase(), uint32_t(kHSMFinished));
    // Once the phase is finished, the behaviour object can no longer be found.
    EXPECT_EQ(State<HSMBehaviourAcknowledgeInvite>(), nullptr);
    EXPECT_EQ(game->PostedIds(InboxSlot::Player), std::vector<uint32_t>{6}) << "posted once";

    // Nothing pending: nothing posted, finished at once.
    game->ClearPosts();
    Enter("ACCT_INVITE");
    Update();
    Leave();
    Update();
    EXPECT_EQ(Phase(), uint32_t(kHSMFinished));
    EXPECT_TRUE(game->PostedIds(InboxSlot::Player).empty());
}

TEST_F(InviteTest, FailedInvitePostsTheClearAndWaitsForIt)
{
    game->acceptedInvite = true;
    Enter("INVITEFAILED");
    // The second update would show a repeated post if the clear were sent from ChooseExit and not
    // on entry.
    Update(2);
    EXPECT_EQ(game->PostedIds(InboxSlot::Player), std::vector<uint32_t>{6});
    EXPECT_FALSE(Finished());
    game->acceptedInvite = false;
    Update();
    EXPECT_EQ(RootExit(), Out("EXIT"));
}

TEST_F(InviteTest, SendInvitePostsTheTargetAndPushesTheMessageOnceSent)
{
    // The id is wider than 32 bits so that both halves of the posted command are checked.
    O().inviteTarget = 0x123456789ABCull;
    Enter("SEND_INVITE", {}, {"INVITE_SENT"});
    Update();
    EXPECT_EQ(O().inviteTarget, 0u) << "the module's target is cleared";
    // The state keeps its own copy, because the shared target is already zero when the command is
    // posted.
    EXPECT_EQ(State<HSMBehaviourSendInvite>()->target, 0x123456789ABCull);
    ASSERT_EQ(game->PostedIds(InboxSlot::Player), std::vector<uint32_t>{11});
    const auto* c = game->Posted<PlayerIdCommand>(InboxSlot::Player, 0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->id[0], 0x56789ABCu);
    EXPECT_EQ(c->id[1], 0x1234u);
    // Waiting must neither push the message nor post the invite again.
    Update(2);
    EXPECT_FALSE(Finished());
    EXPECT_TRUE(game->CallsStartingWith("pushOnlineMessage").empty());
    O().inviteSent = true;
    Update();
    EXPECT_EQ(game->CallsStartingWith("pushOnlineMessage"),
              std::vector<std::string>{"pushOnlineMessage(299245,ONLINE)"});
    // The update that pushes the message does not leave yet; the exit comes with the next one.
    EXPECT_FALSE(Finished());
    Update();
    EXPECT_EQ(RootExit(), Out("INVITE_SENT"));
    EXPECT_EQ(game->PostedIds(InboxSlot::Player), std::vector<uint32_t>{11}) << "posted once";
}

TEST_F(InviteTest, SendInviteWithoutTargetExitsWithoutPosting)
{
    Enter("SEND_INVITE", {}, {"INVITE_SENT"});
    Update();
    EXPECT_EQ(RootExit(), Out("INVITE_SENT"));
    EXPECT_TRUE(game->PostedIds(InboxSlot::Player).empty());
    // With no target, entry returns before the call that would clear it.
    EXPECT_FALSE(game->Called("setInviteTarget(0)"));
}

TEST_F(InviteTest, JoinCommandsSetThePendingJoin)
{
    struct Case
    {
        const char* text;
        uint32_t state;
        uint64_t id;
    };
    // The join fields start at 9, which is no join state, so the last case proves that "Join?"
    // without ids leaves them untouched while still taking the exit.
    const Case cases[] = {{"Join?game_id=12&fenra_id=34", 2, 12}, {"Join?fenra_id=34", 1, 34}, {"Join?", 9, 9}};
    for (const Case& c : cases)
    {
        O().browserJoinState = 9;
        O().browserJoinId = 9;
        Command(c.text);
        Browser();
        EXPECT_EQ(RootExit(), Out("JOIN_GAME")) << c.text;
        EXPECT_EQ(O().browserJoinState, c.state) << c.text;
        EXPECT_EQ(O().browserJoinId, c.id) << c.text;
        EXPECT_FALSE(O().browserPending) << c.text;
    }
}

TEST_F(InviteTest, InviteAndPlayCommandsSetTheTargetAndTheEvent)
{
    Command("Invite?fenra_id=77");
    Browser();
    EXPECT_EQ(RootExit(), Out("INVITE"));
    EXPECT_EQ(O().inviteTarget, 77u);
    EXPECT_FALSE(O().browserPending);

    // An invite without an id keeps the target.
    Command("Invite?acc=1");
    Browser();
    EXPECT_EQ(RootExit(), Out("INVITE"));
    EXPECT_EQ(O().inviteTarget, 77u);
    // The behaviour is gone after its exit, so each Browser call works on a new entry.
    EXPECT_EQ(State<HSMBehaviourBrowserInput>(), nullptr);

    struct Case
    {
        uint32_t side;
        const char* cop;
    };
    // Sides 0 and 1 each give one call with that side. Side 2 leaves the choice open, so no call
    // is expected.
    for (const Case c : {Case{0, "setLocalCop(0)"}, Case{1, "setLocalCop(1)"}, Case{2, nullptr}})
    {
        game->calls.clear();
        O().eventCopSides[5] = c.side;
        Command("PlayIt?res_id=5&event=9");
        Browser();
        EXPECT_EQ(RootExit(), Out("CLOSE"));
        // The recorded arguments are the event, the fixed false and the online flag, which is 0
        // here and 1 for event 6 below.
        EXPECT_EQ(game->CallsStartingWith("setSelectedEvent"), std::vector<std::string>{"setSelectedEvent(5,0,0)"});
        EXPECT_EQ(game->CallsStartingWith("setLocalCop"),
                  c.cop != nullptr ? std::vector<std::string>{c.cop} : std::vector<std::string>{});
        EXPECT_FALSE(O().browserPending);
    }
    // Online: the selected event says so.
    game->calls.clear();
    Net().SetOnline(true);
    Command("PlayIt?res_id=6");
    Browser();
    EXPECT_EQ(game->CallsStartingWith("setSelectedEvent"), std::vector<std::string>{"setSelectedEvent(6,0,1)"});
}

// The cop key is applied while parsing, and an event of either side adds no second call, so
// exactly one is recorded.
TEST_F(InviteTest, CopKeySetsTheSideWhilePlayingAnEventOfEitherSide)
{
    O().eventCopSides[3] = 2;
    Command("PlayIt?IsCop=1&res_id=3");
    Browser();
    EXPECT_EQ(game->CallsStartingWith("setLocalCop"), std::vector<std::string>{"setLocalCop(1)"});
    EXPECT_TRUE(game->localCop);
}

TEST_F(InviteTest, ACopKeyOfZeroSetsTheRacerSide)
{
    // Starting on the cop side makes the change to false visible.
    game->localCop = true;
    Command("Perspective?IsCop=0");
    Browser();
    EXPECT_EQ(game->CallsStartingWith("setLocalCop"), std::vector<std::string>{"setLocalCop(0)"});
    EXPECT_FALSE(game->localCop);
}

TEST_F(InviteTest, OtherCommandsAndTheirPendingState)
{
    struct Case
    {
        const char* text;
        bool stillPending;
        const char* exit; // null: the state keeps running
    };
    // Handled commands that keep the state running are cleared. The picture command and the
    // unmatched texts remain pending, and none of these rows may set a browser join.
    const Case cases[] = {{"TakeProfilePic?x=1", true, "CHANGE_PIC"},
                          {"Perspective?IsCop=1", false, nullptr},
                          {"Credits?", false, nullptr},
                          {"Elsewhere?game_id=3", true, nullptr},
                          {"join?game_id=3", true, nullptr},
                          {"Join", true, nullptr}};
    for (const Case& c : cases)
    {
        game->calls.clear();
        Command(c.text);
        Browser();
        EXPECT_EQ(O().browserPending, c.stillPending) << c.text;
        if (c.exit != nullptr)
            EXPECT_EQ(RootExit(), Out(c.exit)) << c.text;
        else
            EXPECT_FALSE(Finished()) << c.text;
        EXPECT_TRUE(game->CallsStartingWith("setBrowserJoin").empty()) << c.text;
    }
    // The call list is emptied for each case but localCop is not, so the value set by the second
    // case is still there after the later ones.
    EXPECT_TRUE(game->localCop) << "the perspective command's cop key";
}

TEST_F(InviteTest, CommandsWaitForTheControllerAndComeOnlyFromTheGamesPages)
{
    Command("Join?game_id=12");
    Bind(false); // state 1
    Browser();
    // Repeated updates in the blocking state must not use the command up, so it can be followed
    // after the controller is bound.
    Update(2);
    EXPECT_FALSE(Finished());
    EXPECT_TRUE(O().browserPending);
    Bind(true);
    Update();
    EXPECT_EQ(RootExit(), Out("JOIN_GAME"));

    // A page outside the manifest: dropped without acting on it.
    game->calls.clear();
    // The text is the one that just led to a join, so the different result comes from the page
    // flag alone.
    Command("Join?game_id=12", false);
    Browser();
    EXPECT_FALSE(Finished());
    EXPECT_FALSE(O().browserPending);
    EXPECT_TRUE(game->CallsStartingWith("setBrowserJoin").empty());

    // No command: nothing happens, and the state keeps listening for the next one.
    Browser();
    // The command arrives after entry this time, which shows that the state polls on every update
    // and not only on its first.
    Update(2);
    EXPECT_FALSE(Finished());
    Command("TakeProfilePic?x=1");
    Update();
    EXPECT_EQ(RootExit(), Out("CHANGE_PIC"));
}

TEST_F(InviteTest, BrowserEntryForgetsTheIdsButKeepsTheAcceptFlag)
{
    // The credits command takes no exit, so the behaviour is still alive and its fields can be
    // changed directly.
    Command("Credits?");
    Browser();
    HSMBehaviourBrowserInput* b = State<HSMBehaviourBrowserInput>();
    ASSERT_NE(b, nullptr);
    b->parameters.accept = 1;
    b->parameters.gameId = 5;
    b->parameters.userId = 6;
    b->parameters.externalId = 7;
    b->parameters.eventId = 8;
    // Calling the entry step on the same object stands for a second visit, as a new object would
    // have fresh parameters anyway.
    b->OnFirstEnter();
    EXPECT_EQ(b->parameters.accept, 1);
    EXPECT_EQ(b->parameters.gameId, 0u);
    EXPECT_EQ(b->parameters.userId, 0u);
    EXPECT_EQ(b->parameters.externalId, 0u);
    EXPECT_EQ(b->parameters.eventId, 0u);
}
} // namespace
