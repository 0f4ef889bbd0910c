/*
 * Runs the UI actions as Lua snippets and checks both what the script gets back and what the game
 * is asked to do. The fixture builds a page with one scripted control, puts its own player module
 * and system inbox into the module directory and gives the page runner recording doubles for the
 * game and screen links. A snippet runs inside that control or at top level; calls that reach the
 * game become text in one string, which a test compares and empties before the next snippet. Tests
 * about online state also create a FakeNetwork and set its fields through the seam before running
 * the script.
 */
#include "ui/pages/ui_game_actions.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "app/platform/config_file.h"
#include "core/text/crc.h"
#include "core/text/unique_id.h"
#include "network/online_game_requests.h"
#include "player/player_module.h"
#include "ui/pages/page_game_links.h"
#include "ui/pages/page_script_test_support.h"
#include "player/player_test_support.h"
#include "network/online_state_seam.h"

namespace
{
using page_test::FakeNetwork;
using page_test::ScriptedPageRig;

// Widening to 64 signed bits keeps both kinds of 32-bit number readable: an int32_t of -300 prints
// as -300, and a uint32_t of 4294967295 stays positive. A uint64_t of 2^63 or more would print as
// negative, so the 64-bit user ids below go to std::to_string directly.
std::string Num(int64_t v)
{
    return std::to_string(v);
}

std::string Hex(uint64_t v)
{
    // Sixteen hex digits and the terminator are the longest result, so 24 bytes are enough.
    // Leading zeros are not printed, which is why a sound id with bit 56 set and 7 in its low half
    // reads 100000000000007, with fifteen digits.
    char text[24];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(v));
    return text;
}

// Reads four floats, so the pointer must cover a whole four-component vector even where the script
// gave three. %g drops trailing zeros: 1.5, -2, 3, 0 becomes "1.5,-2,3,0".
std::string Floats(const float* p)
{
    char text[96];
    std::snprintf(text, sizeof text, "%g,%g,%g,%g", double(p[0]), double(p[1]), double(p[2]), double(p[3]));
    return text;
}

// Writes down every call it is handed, and answers with what the test sets.
class RecordingGame : public PageGameLinks
{
public:
    bool IsLocalCompetitorCop() const override { return cop; }
    // The side is stored as well as noted, so an action later in the same snippet sees it through
    // IsLocalCompetitorCop. That is how "SetTeam('racer') return GetMaxProgressionBounty()" gets
    // the racer figure whatever side an earlier snippet left behind.
    void SetLocalCompetitorCop(bool value) override
    {
        cop = value;
        Note(std::string("cop ") + (value ? "1" : "0"));
    }
    // Leaves the cop member alone, so a test can tell a request to the lobby from a switch made on
    // the spot.
    void RequestLobbyTeamSwitch() override { Note("lobby switch"); }
    void SetFriendInviteUserId(uint64_t id) override { Note("invite id " + std::to_string(id)); }
    void SetJoinFriendUserId(uint64_t id) override { Note("join id " + std::to_string(id)); }
    // Both numbers are unsigned here, so a script's -1 is noted as 4294967295.
    void SetCreateGameParameters(uint32_t mode, uint32_t option) override
    {
        Note("game " + Num(mode) + " " + Num(option));
    }
    void SetFriendsViewModelActive(bool on) override { Note(std::string("friends vm ") + (on ? "1" : "0")); }
    void SetPhotoModeWord(uint32_t word) override { Note("photo " + Num(word)); }
    void SendFriendRequest(const char* name) override { Note(std::string("friend request ") + name); }
    void LookupUser(const char* name) override { Note(std::string("lookup ") + name); }
    void RemoveFriend(uint64_t id) override { Note("remove " + std::to_string(id)); }
    void AnswerFriendRequest(uint64_t id, bool yes) override
    {
        Note("answer friend " + std::to_string(id) + (yes ? " yes" : " no"));
    }
    void SendGameInvite(uint64_t id) override { Note("invite " + std::to_string(id)); }
    void AnswerGameInvite(uint64_t id, bool yes) override
    {
        Note("answer invite " + std::to_string(id) + (yes ? " yes" : " no"));
    }
    bool IsWebcamAvailable() const override { return webcam; }
    // The attempt is noted before the answer is given, so a refused start would still show up in
    // the calls.
    bool StartWebcamStream() override
    {
        Note("webcam start");
        return webcam;
    }
    bool PauseWebcamStream() override
    {
        Note("webcam pause");
        return webcam;
    }
    void CancelWebcamStream() override { Note("webcam cancel"); }
    bool RequestProfilePicSave() override
    {
        Note("pic save");
        return picSave;
    }
    uint32_t GetProfilePicUploadState() const override { return uploadState; }
    void ClearLocalProfilePicture() override { Note("pic clear"); }
    void SaveStatsToProfile() override { Note("stats"); }
    void RequestSave() override { Note("save"); }
    void ClearStatTracker() override { Note("clear stats"); }
    void AddBonusBounty(int32_t amount) override { Note("bonus " + Num(amount)); }
    int32_t GetMilestoneBountyAward() const override { return 2750; }
    // The two careers have different ceilings, so the number a script gets back shows which career
    // the action asked for.
    int32_t GetMaxRankBounty(bool copCareer) const override { return copCareer ? 90000 : 120000; }
    // Integer division gives one rank per 1000 bounty, and the cop career adds 100 so that the
    // flag is visible in the result: 4500 gives 4 for a racer and 104 for a cop.
    int32_t GetRankForBounty(int32_t bounty, bool copCareer) const override
    {
        return bounty / 1000 + (copCareer ? 100 : 0);
    }
    void MarkRecommendedEventAsOld() override { Note("recommended old"); }
    // The numbers are noted as they arrive, after the action's own conversion of the script's
    // arguments. The quotes around the text make an empty one visible as ''.
    void ReportContent(const char* type, int64_t account, uint32_t complaint, int32_t content, int32_t reply,
                       const char* text) override
    {
        Note(std::string(type) + " " + Num(account) + " " + Num(complaint) + " " + Num(content) + " " + Num(reply) +
             " '" + text + "'");
    }
    void AwardAchievement(uint32_t id) override { Note("award " + Num(id)); }
    void SetSelectedEvent(uint32_t id, bool a, bool b) override
    {
        Note("event " + Num(id) + (a ? " 1" : " 0") + (b ? " 1" : " 0"));
    }
    // The name has to end in a zero unit, because the loop below stops only there.
    void SetSelectedEventTimeToBeat(int64_t us, const char16_t* first, uint32_t extra) override
    {
        std::string name;
        // Units below 0x80 are copied and the others become '#', so the recorded text stays plain
        // ASCII while still showing that a wide character arrived at that place.
        for (const char16_t* p = first; *p != 0; ++p)
            name += *p < 0x80 ? char(*p) : '#';
        Note("beat " + Num(us) + " " + name + " " + Num(extra));
    }
    void SetSecondText(const char* text) override { Note(std::string("second ") + text); }
    // Gives the same side for whatever event is asked about; the tests change the member to choose
    // how an event start treats the team.
    uint32_t GetEventCopSide(uint32_t) const override { return side; }
    void SetStartOrigin(const char* page, const char* script) override
    {
        Note(std::string("origin ") + page + " " + script);
    }
    void ClearVantixQueue() override { Note("clear vantix"); }
    void PushVantixMessage(uint32_t id) override { Note("push vantix " + Num(id)); }
    // Tracks 0 to 2 exist here, which puts the border between 2 and 3 and lets -1 test the lower
    // end.
    bool HasTrackQueue(int32_t track) const override { return track >= 0 && track < 3; }
    void ClearTrackQueue(int32_t track) override { Note("clear track " + Num(track)); }
    void PushTrackMessage(int32_t track, uint32_t id) override { Note("push track " + Num(track) + " " + Num(id)); }
    bool IsTrackQueueEmpty(int32_t track) const override { return track != 1; }
    // Has three outcomes: found and empty, found and busy, and unknown. For an unknown name the
    // function returns false and leaves *empty unwritten, so a caller must look at the return
    // value first.
    bool FindQueueEmpty(const char* name, bool* empty) const override
    {
        if (std::strcmp(name, "Vantix") == 0)
            *empty = true;
        else if (std::strcmp(name, "Busy") == 0)
            *empty = false;
        else
            return false;
        return true;
    }
    void ExtendTransitionHeadTime(uint64_t us) override { Note("extend " + std::to_string(us)); }
    // The comparison ignores case and the position in the array is the slot, so 'weapons' gives 3
    // and 'Online' gives 2. An unknown name gives -1, for which the table below expects the start
    // action to fall back to slot 0.
    int32_t FindSequenceSlot(const char* name) const override
    {
        const char* const slots[] = {"NONINTERACTIVE", "CAREER", "ONLINE", "WEAPONS"};
        for (int32_t i = 0; i < 4; ++i)
            if (strcasecmp(slots[i], name) == 0)
                return i;
        return -1;
    }
    uint32_t StartSequence(uint32_t slot, uint32_t id) override
    {
        Note("sequence " + Num(slot) + " " + Num(id));
        // The top bit is set on purpose to cover handles above the signed range: the script must
        // receive 2147483653, not a negative number.
        return 0x80000005u;
    }
    // One pair of slot and handle counts as running. Handle 77 without a slot name must therefore
    // come back false, since the action then asks about slot 0.
    bool IsSequenceRunning(uint32_t slot, uint64_t handle) const override { return slot == 3 && handle == 77; }
    void StopSequence(uint32_t slot, uint64_t handle) override
    {
        Note("stop sequence " + Num(slot) + " " + std::to_string(handle));
    }
    bool HasRequestedSequence(uint32_t slot) const override { return slot == requestedSlot; }
    // The sum would also match for pages the actions must refuse: page 5 with handle 14, and page
    // -1 with handle 8, because 9 + 4294967295 wraps to 8 in 32 bits. The false results for those
    // rows can thus come only from the action's own page check.
    bool IsExtrasSequenceRunning(uint32_t page, uint64_t handle) const override { return handle == 9 + page; }
    // The handle depends on the page, so page 4 gives 44 and page 0 gives 40; a refused page gives
    // the script 0 and leaves no note.
    uint32_t StartExtrasSequence(uint32_t page, int32_t entry) override
    {
        Note("extras start " + Num(page) + " " + Num(entry));
        return 40 + page;
    }
    void StopExtrasSequence(uint32_t page, int32_t entry, uint64_t handle) override
    {
        Note("extras stop " + Num(page) + " " + Num(entry) + " " + std::to_string(handle));
    }
    uint32_t RequestUiSound(uint64_t sound, uint32_t category) override
    {
        Note("sound " + Hex(sound) + " " + Num(category));
        return soundHandle;
    }
    void StopUiSound(uint32_t handle) override { Note("stop sound " + Num(handle)); }
    // The heading is multiplied by 100 and cut to a whole number, which keeps two decimals without
    // printing a float: 90.5 is noted as 9050. The returned 12 is the one id HasMapIcon accepts,
    // so the remove and update rows use it.
    uint32_t AddMapIcon(const char* type, const char* name, const char* style, const float* at, float heading,
                        bool visible) override
    {
        Note(std::string("icon ") + type + " " + name + " " + style + " " + Floats(at) + " " +
             Num(int64_t(heading * 100)) + (visible ? " shown" : " hidden"));
        return 12;
    }
    bool HasMapIcon(uint32_t id) const override { return id == 12; }
    void RemoveMapIcon(uint32_t id) override { Note("remove icon " + Num(id)); }
    void RemoveMapIconsOfType(const char* type) override { Note(std::string("remove icons ") + type); }
    void UpdateMapIcon(uint32_t id, const float* at, float heading) override
    {
        Note("move icon " + Num(id) + " " + Floats(at) + " " + Num(int64_t(heading)));
    }
    // The length is noted after the colour so that a cut text can be checked without counting
    // letters: 70 characters from the script must arrive as 63.
    void SetRoadColour(int32_t road, const char* colour) override
    {
        Note("road " + Num(road) + " " + colour + " " + Num(int64_t(std::strlen(colour))));
    }
    uint32_t GetCarSelectState() const override { return carSelectState; }
    void StopCarSelect() override { Note("stop car select"); }
    // The parameter has 16 bits, so a script's 65537 arrives as 1.
    void SetFocusedTier(uint16_t tier) override { Note("tier " + Num(tier)); }
    void SetFocusedVehicleId(int32_t id, bool show) override
    {
        Note("focus vehicle " + Num(id) + (show ? " show" : ""));
    }
    void SetSelectedVehicleId(int32_t id) override { Note("select vehicle " + Num(id)); }
    void SetFocusedColourId(int32_t id) override { Note("focus colour " + Num(id)); }
    void SetSelectedColourId(int32_t id) override { Note("select colour " + Num(id)); }
    void StartIdleSequence() override { Note("idle sequence"); }
    void StartCarSequence() override { Note("car sequence"); }
    bool IsCarSelectSequenceComplete() const override { return true; }
    void SetCarSelectFeedbackSequenceActive(bool on) override { Note(std::string("car feedback ") + (on ? "1" : "0")); }
    void SetupUnlocksViewModel() override { Note("setup unlocks"); }
    void SetCurrentRankUnlock(int32_t v) override { Note("rank " + Num(v)); }
    void SetCurrentTierUnlock(int32_t v) override { Note("tier unlock " + Num(v)); }
    void SetCurrentWeaponUnlock(int32_t v) override { Note("weapon " + Num(v)); }
    void SetCurrentVehicleUnlock(int32_t v) override { Note("vehicle " + Num(v)); }
    // Builds the answer from its arguments, so one number shows both that the action passed the
    // right career and that it passed the bounty unchanged.
    uint32_t FindNextRankUnlock(bool copCareer, int32_t bounty) const override
    {
        return (copCareer ? 100000 : 0) + uint32_t(bounty);
    }
    // Adds a million to the rank answer to mark the weapon search: a cop with bounty 10 gets
    // 1000000 + 100000 + 10 = 1100010. The vehicle search does the same with two million.
    uint32_t FindNextWeaponUnlock(bool copCareer, int32_t bounty) const override
    {
        return 1000000 + FindNextRankUnlock(copCareer, bounty);
    }
    uint32_t FindNextVehicleUnlock(bool copCareer, int32_t bounty) const override
    {
        return 2000000 + FindNextRankUnlock(copCareer, bounty);
    }
    int32_t GetUnlockBounty(uint32_t asset) const override { return int32_t(asset) * 2; }
    // The first argument tells a missing bounty from a bounty of zero: no argument gives 17, an
    // explicit 0 gives 1 and 10 gives 3.
    uint32_t GetUnlocksCount(bool bounded, int32_t bounty) const override
    {
        return bounded ? uint32_t(bounty > 0 ? 3 : 1) : 17;
    }
    void SetAccountPageFlag(uint32_t page, bool on) override { Note("account " + Num(page) + (on ? " 1" : " 0")); }
    void ReloadControllerConfigurations() override { Note("reload controllers"); }
    void ResetControllerSettingsMenu() override { Note("controller menu"); }
    void StartControllerBinding(uint32_t controller, int32_t action) override
    {
        Note("bind " + Num(controller) + " " + Num(action));
    }
    void SaveControllerConfiguration(uint32_t c) override { Note("save controller " + Num(c)); }
    void ClearControllerModified(uint32_t c) override { Note("unmodified " + Num(c)); }
    void ResetControllerConfiguration(uint32_t c) override { Note("reset controller " + Num(c)); }
    void EnableLumivistasCamera() override { Note("photo camera 1"); }
    void DisableLumivistasCamera() override { Note("photo camera 0"); }
    void ResetLumivistasPostFx() override { Note("postfx defaults"); }

    // The calls since the last look, then forgotten.
    std::string Take()
    {
        std::string out = calls;
        // Emptied on reading, so that one snippet's calls do not turn up in the next comparison.
        calls.clear();
        return out;
    }

    bool cop = false;
    bool webcam = true;
    bool picSave = true;
    uint32_t uploadState = 0;
    // An event side of 2 leaves the player's team as it is, while 0 and 1 set it.
    uint32_t side = 2;
    uint32_t requestedSlot = 0;
    uint32_t soundHandle = 5;
    // Of the states 0 to 3, this is the one in which the car select actions reach the game. As the
    // default it lets the table rows for those actions run without any setup.
    uint32_t carSelectState = 2;

private:
    // The semicolon ends each call, so one string comparison covers the number of calls, their
    // order and their arguments. An action that must do nothing is checked against the empty
    // string.
    void Note(const std::string& call) { calls += call + ";"; }
    std::string calls;
};

// Screen calls are kept apart from the game calls. There is no Take here, so a test that looks at
// the string twice has to clear it in between.
class LoadingScreens : public PageScreenLinks
{
public:
    void ShowRandomLoadingScreen(uint32_t reason) override { calls += "loading " + std::to_string(reason) + ";"; }
    void PushTransitionMessage(uint32_t id) override { calls += "transition " + std::to_string(id) + ";"; }
    std::string calls;
};

class GameActionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The module directory outlives the fixture, so the slots' earlier contents are kept and
        // put back at the end.
        m_savedPlayer = GetModuleDirectory().GetHandleSlot(HandleSlot::Player);
        m_savedInbox = GetModuleDirectory().GetInboxSlot(InboxSlot::System);
        GetModuleDirectory().SetHandleSlot(HandleSlot::Player, &playerHandle);
        GetModuleDirectory().SetInboxSlot(InboxSlot::System, systemInbox.get());
        rig.runner.game = &game;
        rig.runner.screen = &screens;
        rig.OpenPage();
        // The script goes in before the control that names it is built. Its name matters later
        // too: an offline event start passes "garage_menu" on as the script of its origin.
        rig.LoadScript("garage_menu", "s = {}");
        rig.Build(R"({"s": {"type": "lua", "script": "garage_menu"}})");
        control = static_cast<LuaControl*>(rig.runner.controls.Find("s"));
        // If the control is missing, this fatal check ends SetUp and keeps the test body from
        // running with a null control. TearDown still runs and puts the shared slots back.
        ASSERT_NE(control, nullptr);
    }
    void TearDown() override
    {
        // The runner belongs to rig, which is declared first and therefore destroyed last. Without
        // this it would hold pointers to game and screens after both are gone.
        rig.runner.game = nullptr;
        rig.runner.screen = nullptr;
        // The slots point into this fixture's players and inbox, which are destroyed right after,
        // so the earlier values have to be back before then.
        GetModuleDirectory().SetHandleSlot(HandleSlot::Player, m_savedPlayer);
        GetModuleDirectory().SetInboxSlot(InboxSlot::System, m_savedInbox);
    }
    // With asControl the code runs as the page's control, and without it at top level, where the
    // actions find no runner. The result is the returned value as text, or "-" when the snippet
    // returned nothing.
    std::string Run(const std::string& code, bool asControl = true)
    {
        return page_test::RunScript(rig.runner, control, code, asControl);
    }
    void NameSlot(uint32_t slot, const char16_t* name)
    {
        // The slot has to be occupied first, because the next line writes the name through that
        // slot's player pointer.
        player_test::OccupySlots(*players, {slot});
        players->players[slot]->name.Assign(name);
    }
    // The values of the system commands 12 posted so far, then the inbox emptied.
    std::string TakeLanguageCommands()
    {
        std::string out;
        for (int32_t i = 0; i < systemInbox->list.count; ++i)
        {
            SystemValueCommand c;
            // The entry is raw bytes, so it is copied into a command object instead of being read
            // through a cast pointer, which would depend on alignment and type rules.
            std::memcpy(&c, systemInbox->list.entries[i].data, sizeof c);
            // The id is written before the value, so a wrong command would fail the comparison
            // even if it carried the expected number: language code 5 reads "12:5;".
            out += Num(c.header.id) + ":" + Num(c.value) + ";";
        }
        systemInbox->list.Reset();
        return out;
    }

    ScriptedPageRig rig;
    RecordingGame game;
    LoadingScreens screens;
    // Must stay above playerHandle, whose initializer takes the address held here; members are
    // initialized in the order they are declared.
    std::unique_ptr<VX::Player::PlayerModule> players = std::make_unique<VX::Player::PlayerModule>();
    ModuleHandle playerHandle{players.get()};
    std::unique_ptr<SystemInbox> systemInbox = std::make_unique<SystemInbox>();
    // Points at the control found on the built page; the fixture does not own it.
    LuaControl* control = nullptr;

private:
    void* m_savedPlayer = nullptr;
    void* m_savedInbox = nullptr;
};

// Actions that hand their arguments on: what the script gets back and what the game is asked.
TEST_F(GameActionTest, ActionsHandTheirArgumentsOnAndAnswerWhatTheGameSays)
{
    // One snippet with its expected outcome. A result of "-" means that nothing was returned, and
    // empty calls mean that the game must not have been asked at all.
    struct Case
    {
        const char* code;
        const char* result;
        const char* calls;
    };
    // Some rows fix less obvious rules. SetTeam matches 'racer' exactly, so 'Racer' or no name
    // means cop. Report reasons count from 1 in scripts and from 0 in the game: 3 goes out as 2,
    // while 0 and -1 send nothing; a reply of -4 goes out as 0. Names for friend requests and
    // lookups are cut to 19 characters. A countdown of 2000 becomes 2000000 microseconds, and zero
    // or less is ignored.
    const Case cases[] = {
        {"SetTeam('racer')", "-", "cop 0;"},
        {"SetTeam('Racer')", "-", "cop 1;"},
        {"SetTeam('cop')", "-", "cop 1;"},
        {"SetTeam()", "-", "cop 1;"},
        {"SetFriendInviteId('id:00012345678901234567')", "-", "invite id 12345678901234567;"},
        {"SetJoinFriendId('x')", "-", "join id 0;"},
        {"SetJoinFriendId(77)", "-", "join id 77;"},
        {"SetFriendsViewModelActive(1)", "-", "friends vm 1;"},
        {"SetFriendsViewModelActive()", "-", "friends vm 0;"},
        {"return IsWebcamReady()", "true", ""},
        {"return TryStartWebcamStream()", "true", "webcam start;"},
        {"return TryPauseWebcamStream()", "true", "webcam pause;"},
        {"CancelWebcamStream()", "-", "webcam cancel;"},
        {"RefreshLocalProfilePicture()", "-", "pic clear;"},
        {"SaveStatsToProfile() SaveToProfile() ClearStatTracker()", "-", "stats;save;clear stats;"},
        {"SetupUnlocksViewModel()", "-", "setup unlocks;"},
        {"return GetMilestonesBountyAward()", "2750", ""},
        {"SetTeam('racer') return GetMaxProgressionBounty()", "120000", "cop 0;"},
        {"MarkRecommendedEventAsOld()", "-", "recommended old;"},
        {"OnPhotoSharedToWall() OnWallPostOrComment() OnPlayerSharesPhotoContainingBmw()", "-",
         "award 2;award 1;award 40;"},
        {"return StartFriendRequest('Tarmac')", "1", "friend request Tarmac;"},
        {"return StartFriendRequest('abcdefghijklmnopqrstuvwxyz0123')", "1",
         "friend request abcdefghijklmnopqrs;"},
        {"return LookupFenraUser('abcdefghijklmnopqrstuvwxyz0123')", "3", "lookup abcdefghijklmnopqrs;"},
        {"return RemoveFriend(9000000001)", "2", "remove 9000000001;"},
        {"return HandleFriendRequestDecision(41, true)", "0", "answer friend 41 yes;"},
        {"return HandleFriendRequestDecision(41)", "0", "answer friend 41 no;"},
        {"return StartGameInvite(2^40)", "0", "invite 1099511627776;"},
        {"return HandleGameInviteDecision(8, 1)", "-", "answer invite 8 yes;"},
        {"ReportWallPost(555, 1, 12, 0)", "-", "FeedPost 555 0 12 0 '';"},
        {"ReportWallPost(555, 3, 12, 7)", "-", "FeedPost 555 2 12 7 '';"},
        {"ReportWallPost(555, 2, 12, -4)", "-", "FeedPost 555 1 12 0 '';"},
        {"ReportWallPost(555, 0, 12, 7)", "-", ""},
        {"ReportWallPost(555, -1, 12, 7)", "-", ""},
        {"ReportLockerContent(556, 1, 90, 'rude words')", "-", "LockerContent 556 0 90 0 'rude words';"},
        {"ReportLockerContent(556, 0, 90, 'x')", "-", ""},
        {"ShowFeedbackMessage(0)", "-", ""},
        {"ShowFeedbackMessage(31337)", "-", "clear vantix;push vantix 31337;"},
        {"ShowFeedbackMessageInQueue(2, 500)", "-", "clear track 2;push track 2 500;"},
        {"ShowFeedbackMessageInQueue(2, 0)", "-", ""},
        {"ShowFeedbackMessageInQueue(3, 500)", "-", ""},
        {"ShowFeedbackMessageInQueue(-1, 500)", "-", ""},
        {"ClearMessageQueue(0) ClearMessageQueue(9)", "-", "clear track 0;"},
        {"return IsMessageQueueEmpty(0)", "true", ""},
        {"return IsMessageQueueEmpty(1)", "false", ""},
        {"return IsMessageQueueEmpty(9)", "true", ""},
        {"return IsNamedMessageQueueEmpty('Vantix')", "true", ""},
        {"return IsNamedMessageQueueEmpty('Busy')", "false", ""},
        {"return IsNamedMessageQueueEmpty('Nowhere')", "false", ""},
        {"SetTransitionMessageCountdown(2000)", "-", "extend 2000000;"},
        {"SetTransitionMessageCountdown(0) SetTransitionMessageCountdown(-50)", "-", ""},
        {"return StartFeedbackMessageSequence(64)", "2147483653", "sequence 0 64;"},
        {"return StartFeedbackMessageSequence(64, 'weapons')", "2147483653", "sequence 3 64;"},
        {"return StartFeedbackMessageSequence(64, 'armoury')", "2147483653", "sequence 0 64;"},
        {"return IsFeedbackMessageSequenceRunning(77, 'WEAPONS')", "true", ""},
        {"return IsFeedbackMessageSequenceRunning(77)", "false", ""},
        {"StopFeedbackMessageSequence(77, 'Online')", "-", "stop sequence 2 77;"},
        {"StopFeedbackMessageSequence(78)", "-", "stop sequence 0 78;"},
        {"return IsExtrasSequenceRunning(0, 9)", "true", ""},
        {"return IsExtrasSequenceRunning(4, 13)", "true", ""},
        {"return IsExtrasSequenceRunning(5, 14)", "false", ""},
        {"return IsExtrasSequenceRunning(-1, 8)", "false", ""},
        {"return StartExtrasSequence(4, 2)", "44", "extras start 4 2;"},
        {"return StartExtrasSequence(0, 1)", "40", "extras start 0 1;"},
        {"return StartExtrasSequence(5, 1)", "0", ""},
        {"return StartExtrasSequence(-1, 1)", "0", ""},
        {"StopExtrasSequence(3, 1, 43) StopExtrasSequence(5, 1, 43)", "-", "extras stop 3 1 43;"},
        {"return StartUIAudio(0)", "0", ""},
        {"return StartUIAudio(7)", "5", "sound 100000000000007 0;"},
        {"return StartUIAudio(-2, 3)", "5", "sound 1000000fffffffe 3;"},
        {"StopUIAudio(4) StopUIAudio(0) StopUIAudio(-1) StopUIAudio(2147483647)", "-",
         "stop sound 4;stop sound 0;"},
        {"return AddMapIcon('race', 'Start', {x = 1.5, y = -2, z = 3})", "12",
         "icon race Start Start 1.5,-2,3,0 0 shown;"},
        {"return AddMapIcon('race', 'Start', {x = 1, y = 2}, 90.5, 'flag')", "12",
         "icon race Start flag 0,0,0,0 9050 shown;"},
        {"return AddMapIcon('cop', 'Post', 'No.Such.Path', 45)", "12", "icon cop Post Post 0,0,0,0 4500 shown;"},
        {"RemoveMapIcon(12) RemoveMapIcon(13) RemoveMapIcon('race') RemoveMapIcon('12')", "-",
         "remove icon 12;remove icons race;remove icons 12;"},
        {"UpdateMapIcon(12, {x = 4, y = 5, z = 6})", "-", "move icon 12 4,5,6,0 0;"},
        {"SetRoadColour(3, 'ember')", "-", "road 3 ember 5;"},
        {"SetRoadColour(4, string.rep('c', 70))", "-",
         "road 4 ccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc 63;"},
        {"SetFocusedTier(65537)", "-", "tier 1;"},
        {"SetFocusedVehicleId(301) SetFocusedVehicleId(302, true)", "-", "focus vehicle 301;focus vehicle 302 show;"},
        {"SetSelectedVehicleId(303) SetFocusedColourId(4) SetSelectedColourId(5)", "-",
         "select vehicle 303;focus colour 4;select colour 5;"},
        {"SetCarSelectSequenceIdle() SetCarSelectSequenceCar()", "-", "idle sequence;car sequence;"},
        {"SetFeedbackSequenceActive(false)", "-", "car feedback 0;"},
        {"return IsCarSelectSequenceComplete()", "true", ""},
        {"SetCarSelectPhotomodeActive(true) SetCarSelectPhotomodeActive(false)", "-", "photo 2;photo 0;"},
        {"TakeCarSelectPhoto()", "-", ""},
        {"SetCurrentRankUnlock(4) SetCurrentTierUnlock(2) SetCurrentWeaponUnlock(0) SetCurrentVehicleUnlock(88)",
         "-", "rank 4;tier unlock 2;weapon 0;vehicle 88;"},
        {"return GetNextRankUnlock(false, 2500)", "2500", ""},
        {"return GetNextWeaponUnlock(true, 10)", "1100010", ""},
        {"return GetNextVehicleUnlock(false, 0)", "2000000", ""},
        {"return GetUnlockBountyForAsset(21)", "42", ""},
        {"return GetRankLevelForBounty(4500, true)", "104", ""},
        {"return GetRankLevelForBounty(4500)", "4", ""},
        {"AddBonusBounty(-300)", "-", "bonus -300;"},
        {"return GetUnlocksCount()", "17", ""},
        {"return GetUnlocksCount(0)", "1", ""},
        {"return GetUnlocksCount(10)", "3", ""},
        {"StartSettingsScreen('CONTROLLERS')", "-", "reload controllers;"},
        {"StartSettingsScreen('TOS') StartSettingsScreen('PRV_PROFILE') StartSettingsScreen('OT_ACCOUNT')", "-",
         "account 0 1;account 1 1;account 2 1;"},
        {"StartSettingsScreen('SETTINGS') StartSettingsScreen('controllers')", "-", ""},
        {"EndSettingsScreen('SETTINGS')", "-", "save;"},
        {"EndSettingsScreen('CONTROLLERS') EndSettingsScreen('TOS') EndSettingsScreen('OT_ACCOUNT')", "-",
         "controller menu;account 0 0;account 2 0;"},
        {"EndSettingsScreen('Settings')", "-", ""},
        {"StartControllerBinding(0, 14) StartControllerBinding(3, 2)", "-", "bind 0 14;bind 3 2;"},
        {"StartControllerBinding(4, 14) StartControllerBinding(-1, 14)", "-", ""},
        {"SaveControllerConfiguration(3) SaveControllerConfiguration(4)", "-", "save controller 3;"},
        {"CancelChangesToControllerConfiguration(1) CancelChangesToControllerConfiguration(-1)", "-",
         "reload controllers;unmodified 1;"},
        {"ResetControllerConfiguration(0) ResetControllerConfiguration(4)", "-", "reset controller 0;"},
        {"EnableLumivistasCameraControlGroup() DisableLumivistasCameraControlGroup()", "-",
         "photo camera 1;photo camera 0;"},
        {"ResetAllLumivistasPostFx()", "-", "postfx defaults;"},
    };
    // The rows share one game object, so a side set by one row lasts into the next. A row whose
    // result depends on the side sets it first in its own snippet.
    for (const Case& c : cases)
    {
        // More rows to know when changing an action: a map position that lacks z, or a path that
        // finds nothing, places the icon at 0,0,0,0. An icon without a style uses its name as the
        // style. RemoveMapIcon goes by the argument's Lua type, so the number 12 removes one icon
        // and the text '12' removes icons of that type.
        EXPECT_EQ(Run(c.code), c.result) << c.code;
        // Taken after every row, whether or not the result matched, so one failing row does not
        // spoil the comparisons that follow.
        EXPECT_EQ(game.Take(), c.calls) << c.code;
    }
}

// The game links can be missing in two ways: the snippet runs outside a control, or the runner has
// no game object. Apart from the gamertag lookup, both must give the same default answers.
TEST_F(GameActionTest, AtTopLevelOrWithoutGameLinksNothingIsAskedAndTheDefaultsComeBack)
{
    // The defaults differ by action, and scripts can see them. A numbered queue counts as empty
    // but a named one does not. StartUIAudio gives 2147483647 when a sound could not be requested,
    // a value StopUIAudio ignores, yet still gives 0 for sound 0. StartFriendRequest and
    // RemoveFriend return their slot numbers 1 and 2 even though nothing was sent.
    const char* const answers[][2] = {
        {"return IsWebcamReady()", "false"},
        {"return TryStartWebcamStream()", "false"},
        {"return SaveProfilePicToVantix()", "false"},
        {"return GetProfilePicUploadStatus()", "0"},
        {"return GetMilestonesBountyAward()", "0"},
        {"return GetMaxProgressionBounty()", "0"},
        {"return IsMessageQueueEmpty(0)", "true"},
        {"return IsNamedMessageQueueEmpty('Vantix')", "false"},
        {"return StartFeedbackMessageSequence(64)", "0"},
        {"return IsAnyFeedbackMessageSequenceRunningAndNotPaused()", "false"},
        {"return StartUIAudio(7)", "2147483647"},
        {"return StartUIAudio(0)", "0"},
        {"return AddMapIcon('race', 'Start', {x = 1, y = 2, z = 3})", "0"},
        {"return GetUnlocksCount()", "0"},
        {"return StartFriendRequest('Tarmac')", "1"},
        {"return RemoveFriend(3)", "2"},
        {"return StartExtrasSequence(1, 1)", "0"},
        {"return TranslateGamertagToPlayerIndex('Tarmac')", "-1"},
    };
    // The name really is in slot 0, so the expected -1 shows that a top-level call does not
    // search, rather than that the search failed.
    NameSlot(0, u"Tarmac");
    for (const auto& a : answers)
        EXPECT_EQ(Run(a[0], false), a[1]) << a[0] << " at top level";
    rig.runner.game = nullptr;
    for (const auto& a : answers)
    {
        // The gamertag lookup reads the player module and not the game links. Inside a control it
        // would find slot 0 here, so it is left out of this round.
        if (std::strstr(a[0], "Translate") == nullptr)
        {
            EXPECT_EQ(Run(a[0]), a[1]) << a[0] << " without links";
        }
    }
    // The links are put back first, so the silence checked next can come only from running at top
    // level.
    rig.runner.game = &game;
    EXPECT_EQ(Run("SetTeam('racer') StopCarSelect() ChangeTeam() MutePlayer(1)", false), "-");
    EXPECT_EQ(game.Take(), "");
}

TEST_F(GameActionTest, UserIdTextsAreDecimalAfterAnyLeadingNonDigits)
{
    // The skipped part includes a minus sign, so "#-9" gives 9. Reading stops at the first other
    // character, so "user 42 and 7" gives 42. The largest 64-bit value is still accepted, and one
    // more gives 0 instead of a wrapped number.
    const std::pair<const char*, uint64_t> cases[] = {
        {"123", 123},
        {"user 42 and 7", 42},
        {"#-9", 9},
        {"", 0},
        {"none", 0},
        {"18446744073709551615", 18446744073709551615ull},
        {"18446744073709551616", 0},
        {"99999999999999999999", 0},
        {"007x", 7},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UiGameActions::ParseUserIdText(c.first), c.second) << c.first;
    EXPECT_EQ(UiGameActions::ParseUserIdText(nullptr), 0u);
}

TEST_F(GameActionTest, ChangeTeamSwitchesOfflineAndAsksTheLobbyOnline)
{
    // The network module exists but has no current game, which counts as offline, so the action
    // flips the side itself: from racer to cop here, and back again in the next snippet.
    FakeNetwork net;
    EXPECT_EQ(Run("ChangeTeam()"), "-");
    EXPECT_EQ(game.Take(), "cop 1;");
    EXPECT_EQ(Run("ChangeTeam() return GetMaxProgressionBounty()"), "120000");
    EXPECT_EQ(game.Take(), "cop 0;");
    game.cop = true;
    EXPECT_EQ(Run("return GetMaxProgressionBounty()"), "90000") << "a cop asks for the cop ranks";
    // Being in a game is what turns ChangeTeam from a local flip into a request to the lobby.
    OnlineStateSeam::Game(net.module).hasCurrentGame = 1;
    EXPECT_EQ(Run("ChangeTeam()"), "-");
    EXPECT_EQ(game.Take(), "lobby switch;");
    EXPECT_TRUE(game.cop) << "the lobby decides online";
}

TEST_F(GameActionTest, VisibilityIsOneOutsideAGameAndTheGamesOwnInsideOne)
{
    // Runs before FakeNetwork is created, because this line is about the module being absent.
    EXPECT_EQ(Run("return GetGameVisibility()"), "1") << "no network module";
    FakeNetwork net;
    // A visibility is stored while no game is current, to show that the action checks for a game
    // before it trusts this field.
    OnlineStateSeam::Game(net.module).currentGameVisibility = NetworkModule::kPublic;
    EXPECT_EQ(Run("return GetGameVisibility()"), "1") << "no game";
    OnlineStateSeam::Game(net.module).hasCurrentGame = 1;
    // Visibilities 2, 3 and 4 are passed through. Values on either side of that range, 0 and 5,
    // are answered with 1, the same as outside a game.
    const std::pair<uint32_t, const char*> cases[] = {{2, "2"}, {3, "3"}, {4, "4"}, {0, "1"}, {5, "1"}, {1, "1"}};
    for (const auto& c : cases)
    {
        OnlineStateSeam::Game(net.module).currentGameVisibility = c.first;
        EXPECT_EQ(Run("return GetGameVisibility()"), c.second) << c.first;
    }
}

TEST_F(GameActionTest, FriendsAreComparedOverNineteenCharactersAndAnyoneIsOneWithoutAList)
{
    // Without a list the answer is true for any name, so a script cannot read true as proof of
    // friendship until the list has arrived.
    EXPECT_EQ(Run("return IsAFriend('Nobody')"), "true") << "no network module";
    FakeNetwork net;
    EXPECT_EQ(Run("return IsAFriend('Nobody')"), "true") << "no friends list yet";
    SeamFriendList seam(net.module);
    seam.Present();
    ASSERT_TRUE(seam.Add(7, "Kerbside"));
    // This name has exactly 19 letters. The 26-letter argument below matches it once cut to 19,
    // while the one with 18 letters does not, so a friend's name that merely starts with the
    // argument is not enough.
    ASSERT_TRUE(seam.Add(8, "abcdefghijklmnopqrs"));
    EXPECT_EQ(Run("return IsAFriend('Kerbside')"), "true");
    EXPECT_EQ(Run("return IsAFriend('kerbside')"), "true") << "the list's own comparison";
    EXPECT_EQ(Run("return IsAFriend('Nobody')"), "false");
    EXPECT_EQ(Run("return IsAFriend('abcdefghijklmnopqrstuvwxyz')"), "true") << "only 19 characters count";
    EXPECT_EQ(Run("return IsAFriend('abcdefghijklmnopqr')"), "false");
}

TEST_F(GameActionTest, CreatingAndJoiningStoreTheNumbersAndLeaveThroughTheirExits)
{
    // The context has to be loaded, because an exit is stored only on a visible context and the
    // checks below read it from there.
    rig.runner.contexts.GetTop()->loaded = 1;
    EXPECT_EQ(Run("CreateGame(3, 9)"), "-");
    EXPECT_EQ(game.Take(), "game 3 9;");
    EXPECT_EQ(rig.runner.TakeContextExitPoint("A"), DovCore::UniqueId::FromString("CREATE_GAME").Value());
    // Shows how the numbers are converted: -1 wraps to 4294967295 and 2.9 loses its fraction.
    EXPECT_EQ(Run("QuickJoin(-1, 2.9)"), "-");
    EXPECT_EQ(game.Take(), "game 4294967295 2;");
    EXPECT_EQ(rig.runner.TakeContextExitPoint("A"), DovCore::UniqueId::FromString("QJOIN_GAME").Value());
    // The two exits must have different ids, otherwise the checks above could not tell a created
    // game from a quick join.
    EXPECT_NE(DovCore::UniqueId::FromString("CREATE_GAME").Value(), DovCore::UniqueId::FromString("QJOIN_GAME").Value());
}

TEST_F(GameActionTest, DisconnectingSendsRequestKindFortySixWithTheNextId)
{
    FakeNetwork net;
    // Fixes the request counter, so the first disconnect has to carry 900 and the second 901.
    NetworkRequest::SetNextId(900);
    EXPECT_EQ(Run("DisconnectFromServer()"), "-");
    ASSERT_EQ(net.input.requests.list.count, 1);
    OnlineRequestHeader head;
    std::memcpy(&head, net.input.requests.list.entries[0].data, sizeof head);
    EXPECT_EQ(head.kind, 46u);
    EXPECT_EQ(head.zero, 0u);
    EXPECT_EQ(head.requestId, 900u);
    EXPECT_EQ(rig.runner.disconnectRequest.state, uint32_t(NetworkRequest::kPending));
    uint8_t result[24] = {};
    // Posts an answer under the id of the first request; the runner's request is matched to it
    // during the next update.
    OnlineStateSeam::PostResult(net.module, 900, 0, result, sizeof result);
    // The sent request is removed by hand, so the count of 1 checked further down belongs to the
    // second disconnect alone.
    net.input.requests.list.Reset();
    rig.runner.active = 1;
    rig.runner.Update(0.0f);
    EXPECT_EQ(rig.runner.disconnectRequest.state, uint32_t(NetworkRequest::kDone)) << "its answer is taken";
    // A finished request must not block a new one: the same action sends again and takes the next
    // id.
    EXPECT_EQ(Run("DisconnectFromServer()"), "-");
    ASSERT_EQ(net.input.requests.list.count, 1) << "a second one starts afresh";
    std::memcpy(&head, net.input.requests.list.entries[0].data, sizeof head);
    EXPECT_EQ(head.requestId, 901u);
}

TEST_F(GameActionTest, MutingSetsTheSlotsBitInItsWordUnderTheBusyBit)
{
    FakeNetwork net;
    // Kept for comparison, since the action raises a bit in these flags while it changes the masks
    // and has to leave them as it found them.
    const uint8_t flags = net.input.flags;
    // The slot divided by 64 picks the word and the remainder picks the bit. Slot 65 is bit 1 of
    // word 1, giving the value 2; slots 63 and 127 are the top bits of words 0 and 1.
    EXPECT_EQ(Run("MutePlayer(65) MutePlayer(0) UnmutePlayer(63) UnmutePlayer(127)"), "-");
    EXPECT_EQ(net.input.muteMask[0], 1u);
    EXPECT_EQ(net.input.muteMask[1], 2u) << "slot 65 is bit 1 of the second word";
    EXPECT_EQ(net.input.unmuteMask[0], 0x8000000000000000ull);
    EXPECT_EQ(net.input.unmuteMask[1], 0x8000000000000000ull);
    EXPECT_EQ(net.input.flags, flags) << "the busy bit is lowered again";
    // Slot 128 is the first one past the two 64-bit words. It and the negative or very large
    // numbers must change nothing, since they would index outside the masks.
    EXPECT_EQ(Run("MutePlayer(128) MutePlayer(-1) UnmutePlayer(2^31) UnmutePlayer(-64)"), "-");
    EXPECT_EQ(net.input.muteMask[0], 1u);
    EXPECT_EQ(net.input.muteMask[1], 2u);
    EXPECT_EQ(net.input.unmuteMask[0], 0x8000000000000000ull);
    EXPECT_EQ(net.input.unmuteMask[1], 0x8000000000000000ull);
    // The module's late update consumes the masks, so a mute request is handed over once and not
    // repeated on later frames.
    net.module.LateUpdate(net.input);
    for (uint32_t w = 0; w < NetworkModuleInput::kVoiceMaskWords; ++w)
        EXPECT_EQ(net.input.muteMask[w] | net.input.unmuteMask[w], 0u) << "the module takes them all";
}

TEST_F(GameActionTest, AGamertagFindsTheFirstPlayerWithThatNarrowedName)
{
    // The same name sits in slots 2 and 6 to fix which one wins: the lower slot, until that player
    // is removed.
    NameSlot(2, u"Kerbside");
    NameSlot(5, u"Caf\u00e9");
    NameSlot(6, u"Kerbside");
    EXPECT_EQ(Run("return TranslateGamertagToPlayerIndex('Kerbside')"), "2");
    EXPECT_EQ(Run("return TranslateGamertagToPlayerIndex('Caf?')"), "5") << "above 127 reads '?'";
    // The script's two UTF-8 bytes are compared with a name that was already narrowed to 'Caf?',
    // so the correctly spelled name is not found.
    EXPECT_EQ(Run("return TranslateGamertagToPlayerIndex('Caf\\195\\169')"), "-1");
    EXPECT_EQ(Run("return TranslateGamertagToPlayerIndex('Nobody')"), "-1");
    EXPECT_EQ(Run("return TranslateGamertagToPlayerIndex('')"), "-1") << "empty slots are no one";
    players->RemovePlayer(2, 0);
    EXPECT_EQ(Run("return TranslateGamertagToPlayerIndex('Kerbside')"), "6");
}

TEST_F(GameActionTest, FriendAndInviteSlotsAnswerTheirFlagsAndErrorTexts)
{
    FriendsListPC& friends = players->friendsList;
    // The array index is the number the starting action returned to the script: 0 for a friend
    // request decision, 1 for a friend request, 2 for a removal and 3 for a user lookup.
    friends.actionFinished[1] = 1;
    friends.actionResult[1] = kFriendActionNone;
    friends.actionFinished[3] = 1;
    friends.actionResult[3] = kFriendActionPersonaNotFound;
    // Slot 0 gets a result but no finished flag, which shows that the error text is read without
    // checking whether the action has finished.
    friends.actionResult[0] = kFriendActionAlreadyFriend;
    const char* const cases[][2] = {
        {"return HasFriendListActionFinished(1)", "true"},
        {"return HasFriendListActionFinished(0)", "false"},
        {"return HasFriendListActionFinished(3)", "true"},
        {"return HasFriendListActionFinished(4)", "false"},
        {"return HasFriendListActionFinished(-1)", "false"},
        {"return WasFriendListActionSuccessful(1)", "true"},
        {"return WasFriendListActionSuccessful(3)", "false"},
        {"return WasFriendListActionSuccessful(4)", "false"},
        {"return GetFriendListActionError(1)", "none"},
        {"return GetFriendListActionError(3)", "persona_not_found"},
        {"return GetFriendListActionError(0)", "already_a_friend"},
        {"return GetFriendListActionError(2)", ""},
        {"return GetFriendListActionError(4)", ""},
        {"return GetFriendListActionError(-3)", ""},
        {"return HasInviteManagerActionFinished(0)", "false"},
        {"return GetInviteManagerActionError(0)", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Run(c[0]), c[1]) << c[0];
    // The invite manager has a single slot, so index 0 is answered and both 1 and -1 get the
    // defaults.
    players->invites.actionFinished = 1;
    players->invites.actionResult = GameInviteManager::kAlreadyInGame;
    EXPECT_EQ(Run("return HasInviteManagerActionFinished(0)"), "true");
    EXPECT_EQ(Run("return GetInviteManagerActionError(0)"), "already_in_game");
    EXPECT_EQ(Run("return HasInviteManagerActionFinished(1)"), "false");
    EXPECT_EQ(Run("return GetInviteManagerActionError(-1)"), "");
    // A result of kNone reads "none", which differs from the empty text of an action that has no
    // result yet or of an index out of range. Scripts can tell success from nothing to report.
    players->invites.actionResult = GameInviteManager::kNone;
    EXPECT_EQ(Run("return GetInviteManagerActionError(0)"), "none");
}

TEST_F(GameActionTest, TheTelemetryEventIsBuiltByTheScriptAndSentOnlyWhileTelemetryIsOn)
{
    FakeNetwork net;
    // Telemetry is switched on first, because an event sent while it is off is dropped and not
    // kept for later.
    OnlineStateSeam::Telemetry(net.module).telemetryEnabled = 1;
    EXPECT_EQ(Run("CreateTelemetryEvent() SendTelemetryEvent()"), "-");
    ASSERT_EQ(net.input.telemetry.count, 1u);
    const TelemetryEventRecord& plain = net.input.telemetry.events[0];
    EXPECT_EQ(plain.moduleTag, 0x47414D45u);
    EXPECT_EQ(plain.groupTag, 0x564E5458u);
    EXPECT_EQ(plain.stringTag, 0x4C554145u);
    EXPECT_STREQ(plain.parameters, "DFLT=1\n") << "an empty event says so";

    // With a current game the event starts with a GMID line holding the game's id, ahead of the
    // script's own parameters, so it also no longer needs the DFLT line of an empty event.
    OnlineStateSeam::Game(net.module).hasCurrentGame = 1;
    OnlineStateSeam::Game(net.module).currentGameId = 81234567890ull;
    // Covers the conversions of tags and values together: NAMEXYZ is cut to NAME, the space in the
    // text becomes an underscore, and the two-letter tag 'no' adds no line. The event's own tag
    // may be short, so 'ab' is padded with zero bytes.
    EXPECT_EQ(Run("CreateTelemetryEvent('ab') AddTelemetryIntParameter('LAPS', -3) "
                  "AddTelemetryStringParameter('NAMEXYZ', 'two words') AddTelemetryFloatParameter('TIME', 1.5) "
                  "AddTelemetryIntParameter('no', 1) SendTelemetryEvent()"),
              "-");
    ASSERT_EQ(net.input.telemetry.count, 2u);
    const TelemetryEventRecord& tagged = net.input.telemetry.events[1];
    EXPECT_EQ(tagged.moduleTag, 0x47414D45u);
    EXPECT_EQ(tagged.stringTag, 0x61620000u) << "'a', 'b', 0, 0";
    EXPECT_STREQ(tagged.parameters, "GMID=81234567890\nLAPS=-3\nNAME=two_words\nTIME=1.5\n")
        << "tags are their first four characters; a shorter one is refused";

    OnlineStateSeam::Telemetry(net.module).telemetryEnabled = 0;
    EXPECT_EQ(Run("CreateTelemetryEvent('GARG') SendTelemetryEvent()"), "-");
    EXPECT_EQ(net.input.telemetry.count, 2u) << "nothing is queued while telemetry is off";
    // Four characters are packed with the first in the highest byte: G, A, R, A are 0x47, 0x41,
    // 0x52, 0x41. The remaining letters are ignored, and a shorter text leaves the low bytes zero.
    EXPECT_EQ(TelemetryEvent::TagOfText("GARAGE"), 0x47415241u);
    EXPECT_EQ(TelemetryEvent::TagOfText(""), 0u);
    EXPECT_EQ(TelemetryEvent::TagOfText("a\0b"), 0x61000000u);
}

TEST_F(GameActionTest, SavingTheProfilePictureReportsItAndTheUploadStateMapsToThree)
{
    FakeNetwork net;
    OnlineStateSeam::Telemetry(net.module).telemetryEnabled = 1;
    EXPECT_EQ(Run("return SaveProfilePicToVantix()"), "true");
    // The second save is refused, so the two events below cover both answers; their tags and
    // parameters do not depend on the outcome.
    game.picSave = false;
    EXPECT_EQ(Run("return SaveProfilePicToVantix()"), "false");
    EXPECT_EQ(game.Take(), "pic save;pic save;");
    ASSERT_EQ(net.input.telemetry.count, 2u) << "sent whether or not the save was taken";
    for (uint32_t i = 0; i < 2; ++i)
    {
        const TelemetryEventRecord& e = net.input.telemetry.events[i];
        EXPECT_EQ(e.moduleTag, 0x47414D45u);
        EXPECT_EQ(e.groupTag, 0x53455454u);
        EXPECT_EQ(e.stringTag, 0x50504943u);
        EXPECT_STREQ(e.parameters, "pict=0\n");
    }
    // The script sees three values: state 5 reads as 2, state 4 as 1, and the other states tried
    // here read as 0.
    const std::pair<uint32_t, const char*> states[] = {{5, "2"}, {4, "1"}, {3, "0"}, {6, "0"}, {0, "0"}};
    for (const auto& s : states)
    {
        game.uploadState = s.first;
        EXPECT_EQ(Run("return GetProfilePicUploadStatus()"), s.second) << s.first;
    }
}

TEST_F(GameActionTest, AnOfflineEventStartSetsTheEventTheSideTheExitAndTheOrigin)
{
    PageContext* top = rig.runner.contexts.GetTop();
    // The origin passed to the game is made of the page name and the script name, so the page
    // needs a name before the event starts.
    top->curr_page.Append("events");
    top->loaded = 1;
    // The cop call is expected between the event and the origin, or left out for side 2, so the
    // order of the steps is checked as well.
    const std::pair<uint32_t, const char*> sides[] = {{0, "cop 0;"}, {1, "cop 1;"}, {2, ""}};
    for (const auto& s : sides)
    {
        game.side = s.first;
        EXPECT_EQ(Run("StartOfflineEvent(1204)"), "-");
        EXPECT_EQ(game.Take(), std::string("event 1204 0 0;") + s.second + "origin events garage_menu;");
        EXPECT_EQ(rig.runner.TakeContextExitPoint("A"), DovCore::UniqueId::FromString("CLOSE").Value());
    }
    // With no visible context the exit goes nowhere.
    top->loaded = 0;
    // The event is still selected in this case; what is lost is the exit, so the page would stay
    // open.
    EXPECT_EQ(Run("StartOfflineEvent(1204)"), "-");
    // The calls are discarded, so that they do not mix with those of the timed event below.
    game.Take();
    // Made visible again before reading, so that the 0 means no exit was stored and not that the
    // context could not be read.
    top->loaded = 1;
    EXPECT_EQ(rig.runner.TakeContextExitPoint("A"), 0u) << "nothing was stored";
    game.side = 1;
    // The time is multiplied by 1000, so 83456 arrives as 83456000 microseconds. The first name is
    // cut to 31 characters, while the second text keeps its UTF-8 bytes unchanged.
    EXPECT_EQ(Run("StartOfflineEventWithTimeToBeat(1205, 83456, 'abcdefghijklmnopqrstuvwxyz0123456789', "
                  "'caf\\195\\169', 6)"),
              "-");
    EXPECT_EQ(game.Take(), "event 1205 0 0;beat 83456000 abcdefghijklmnopqrstuvwxyz01234 6;second caf\xc3\xa9;cop 1;"
                           "origin events garage_menu;");
    // The largest 32-bit time, times 1000, needs 64-bit arithmetic. The byte written as \200 is
    // above 127, so the recorder shows it as '#'.
    EXPECT_EQ(Run("StartOfflineEventWithTimeToBeat(1206, 2147483647, '\\200x', 'L')"), "-");
    EXPECT_EQ(game.Take(), "event 1206 0 0;beat 2147483647000 #x 0;second L;cop 1;origin events garage_menu;")
        << "microseconds in 64 bits; the extra number 0 when absent; a byte above 127 widened as it is";
}

TEST_F(GameActionTest, AnySequenceRunsOnlyWhileTheSimulationClockRuns)
{
    rig.system->GetSimClock()->running = 1;
    // Without a name the action asks about slot 0, which is the recorder's default requested slot.
    EXPECT_EQ(Run("return IsAnyFeedbackMessageSequenceRunningAndNotPaused()"), "true");
    EXPECT_EQ(Run("return IsAnyFeedbackMessageSequenceRunningAndNotPaused('weapons')"), "false");
    game.requestedSlot = 3;
    EXPECT_EQ(Run("return IsAnyFeedbackMessageSequenceRunningAndNotPaused('weapons')"), "true");
    // The slot is still requested, so the change from true to false comes from the stopped clock
    // alone.
    rig.system->GetSimClock()->running = 0;
    EXPECT_EQ(Run("return IsAnyFeedbackMessageSequenceRunningAndNotPaused('weapons')"), "false");
}

TEST_F(GameActionTest, CarSelectActionsWaitForTheCarSelectToRun)
{
    // Runs in state 2, the recorder's default, where stopping also brings up a loading screen with
    // reason 15.
    EXPECT_EQ(Run("StopCarSelect()"), "-");
    EXPECT_EQ(screens.calls, "loading 15;");
    EXPECT_EQ(game.Take(), "stop car select;");
    screens.calls.clear();
    // The states around 2 must leave both the game and the screen alone; a loading screen shown
    // without a stop would have nothing to end it here.
    for (const uint32_t state : {0u, 1u, 3u})
    {
        game.carSelectState = state;
        EXPECT_EQ(Run("StopCarSelect() SetCarSelectSequenceIdle() SetCarSelectSequenceCar() "
                      "SetFeedbackSequenceActive(true)"),
                  "-");
        EXPECT_EQ(game.Take(), "") << state;
        EXPECT_EQ(screens.calls, "") << state;
    }
    // The car select state is still 3 from the loop, so this also shows that transition messages
    // do not depend on it.
    EXPECT_EQ(Run("ShowTransitionFeedbackMessage(4242)"), "-");
    EXPECT_EQ(screens.calls, "transition 4242;") << "pushed without clearing";
}

TEST_F(GameActionTest, TheLanguageSelectListsSixCodes)
{
    // Indexes count from 1 and the list is not sorted: index 3 is code 5 and index 4 is code 4.
    // Anything outside 1 to 6 selects the first code, and 2.9 counts as 2.
    const std::pair<const char*, const char*> cases[] = {
        {"0", "12:1;"}, {"1", "12:1;"}, {"2", "12:3;"}, {"3", "12:5;"},  {"4", "12:4;"},
        {"5", "12:6;"}, {"6", "12:13;"}, {"7", "12:1;"}, {"-1", "12:1;"}, {"2.9", "12:3;"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Run(std::string("SetLanguageFromLanguageSelectIndex(") + c.first + ")"), "-");
        EXPECT_EQ(TakeLanguageCommands(), c.second) << c.first;
    }
    // The way back looks a code up in the same list. Codes 2 and 7 are not in it and give index 1,
    // so saving such an index again would change the language to code 1.
    const std::pair<uint32_t, const char*> back[] = {{1, "1"}, {3, "2"}, {5, "3"}, {4, "4"},
                                                     {6, "5"}, {13, "6"}, {2, "1"}, {7, "1"}};
    for (const auto& b : back)
    {
        rig.system->language = b.first;
        EXPECT_EQ(Run("return GetDesiredLanguageSelectIndex()"), b.second) << b.first;
    }
}

TEST_F(GameActionTest, AMapPositionCanBeABoundVector)
{
    struct Spot
    {
        KoMathVPU::Vector4 at;
    };
    // Static because the binding manager is given its address and lives in the fixture, beyond the
    // end of this function.
    static Spot spot{{7.0f, 8.0f, 9.0f, 1.0f}};
    auto& m = rig.bindings.manager;
    // Registered from the inside out: the field needs its type, and the object needs both before
    // the path 'Spot.At' can be resolved.
    ASSERT_TRUE(m.RegisterType("ActionTestSpot", sizeof(Spot), "test"));
    ASSERT_TRUE(m.RegisterField("ActionTestSpot", "At", nullptr, 0, 1, DovBinding::EBindingValueType::Vector4, 0, ""));
    ASSERT_TRUE(m.RegisterObject("Spot", "ActionTestSpot", &spot, ""));
    // A bound vector is passed with all four components, so the last one is 1 here, whereas a
    // script table with x, y and z gives 0. The heading of 180 reads 18000 in the recorder's
    // hundredths.
    EXPECT_EQ(Run("return AddMapIcon('race', 'Finish', 'Spot.At', 180)"), "12");
    EXPECT_EQ(game.Take(), "icon race Finish Finish 7,8,9,1 18000 shown;");
    EXPECT_EQ(Run("UpdateMapIcon(12, 'Spot.At')"), "-");
    EXPECT_EQ(game.Take(), "move icon 12 7,8,9,1 0;");
}
} // namespace

namespace
{
TEST_F(GameActionTest, ActionsWithoutAResultReportNone)
{
    // An action that has no answer must push no value, since a script that writes "return" before
    // it would otherwise receive a stray result. New actions without a result belong in this list.
    const char* const names[] = {
        "ChangeTeam", "SetTeam", "SetFriendInviteId", "SetJoinFriendId", "CancelWebcamStream",
        "SetFriendsViewModelActive", "RefreshLocalProfilePicture", "ShowFeedbackMessage",
        "ShowFeedbackMessageInQueue", "ClearMessageQueue", "SetTransitionMessageCountdown",
        "ShowTransitionFeedbackMessage", "MarkRecommendedEventAsOld", "MutePlayer", "UnmutePlayer",
        "StartOfflineEvent", "StartOfflineEventWithTimeToBeat", "OnPhotoSharedToWall", "OnWallPostOrComment",
        "OnPlayerSharesPhotoContainingBmw", "CreateGame", "QuickJoin", "ReportWallPost", "ReportLockerContent",
        "RemoveMapIcon", "UpdateMapIcon", "SetRoadColour", "StopCarSelect", "SetFocusedTier", "SetFocusedVehicleId",
        "SetSelectedVehicleId", "SetFocusedColourId", "SetSelectedColourId", "SetCarSelectSequenceIdle",
        "SetCarSelectSequenceCar", "SetFeedbackSequenceActive", "SetCarSelectPhotomodeActive",
        "TakeCarSelectPhoto", "SetupUnlocksViewModel", "SetCurrentRankUnlock", "SetCurrentTierUnlock",
        "SetCurrentWeaponUnlock", "SetCurrentVehicleUnlock", "AddBonusBounty", "SaveStatsToProfile",
        "SaveToProfile", "ClearStatTracker", "HandleGameInviteDecision", "StartSettingsScreen",
        "EndSettingsScreen", "StartControllerBinding", "RouteCommand", "SaveControllerConfiguration",
        "CancelChangesToControllerConfiguration", "ResetControllerConfiguration", "DisconnectFromServer",
        "StopExtrasSequence", "StopFeedbackMessageSequence", "SetLanguageFromLanguageSelectIndex",
        "CreateTelemetryEvent", "AddTelemetryIntParameter", "AddTelemetryStringParameter",
        "AddTelemetryFloatParameter", "SendTelemetryEvent", "EnableLumivistasCameraControlGroup",
        "DisableLumivistasCameraControlGroup", "ResetAllLumivistasPostFx", "StopUIAudio",
    };
    for (const char* name : names)
    {
        // The same three arguments go to every action, so many of them receive the wrong type or
        // an index that does not exist, and must still return nothing.
        const std::string code = std::string("return ") + name + "(1, 'TOS', 3)";
        EXPECT_EQ(Run(code), "-") << name;
        EXPECT_EQ(Run(code, false), "-") << name << " at top level";
    }
    // The language action ran twice, once inside the control and once at top level, yet a single
    // command was posted: index 1, which is code 1.
    EXPECT_EQ(TakeLanguageCommands(), "12:1;") << "only the call inside a control posts";
}
} // namespace

namespace
{
TEST_F(GameActionTest, LeavingTheSettingsScreenSavesTheProfileAndWritesTheSettingsFile)
{
    const std::string path = ::testing::TempDir() + "ui_game_actions_settings.ini";
    // A file left by an earlier run would make the first existence check fail, so it is removed
    // before the test starts.
    std::remove(path.c_str());
    ConfigFile config(path.c_str(), false);
    rig.system->gameConfig = &config;
    // Leaving another settings page comes first, while no file exists, to show that it does not
    // write one.
    EXPECT_EQ(Run("EndSettingsScreen('CONTROLLERS')"), "-");
    EXPECT_FALSE(config.FileExists()) << "only the settings screen writes the file";
    EXPECT_EQ(Run("EndSettingsScreen('SETTINGS')"), "-");
    EXPECT_EQ(game.Take(), "controller menu;save;");
    EXPECT_TRUE(config.FileExists());
    // Opens the path directly, so the check does not rest on the config object's own view of the
    // file.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    // The config object is local to this test, so the system's pointer to it is cleared before it
    // goes out of scope.
    rig.system->gameConfig = nullptr;
    std::remove(path.c_str());
}
} // namespace

namespace
{
TEST_F(GameActionTest, PageDataSetsAndImagesAreClearedAndRefreshedByName)
{
    VantixDataRequests& requests = rig.runner.dataRequests;
    // The requests are started by hand, with the shared heap, the image cache and the runner,
    // before any data set is added; the matching Stop is at the end.
    requests.Start(&rig.shared.heap, &rig.runner.imageCache, &rig.runner);
    ASSERT_TRUE(requests.AddDataSet("garage", JsonObject::Create(&rig.shared.heap)));
    ASSERT_TRUE(requests.AddDataSet("events", JsonObject::Create(&rig.shared.heap)));
    // Neither a longer name that begins like an existing one nor a missing name may remove a set.
    EXPECT_EQ(Run("ClearViewModel('garages') ClearViewModel()"), "-");
    EXPECT_EQ(requests.dataSetCount, 2u) << "only a set of that name goes";
    EXPECT_EQ(Run("ClearViewModel('garage')"), "-");
    ASSERT_EQ(requests.dataSetCount, 1u);
    EXPECT_STREQ(requests.dataSets[0].name, "events");

    VantixImageCache& cache = rig.runner.imageCache;
    static char name[] = "avatar_7";
    cache.images[0].name = name;
    // The entry is filled in by hand, so its checksum has to be computed from the same name for
    // the two to agree when the image is looked up.
    cache.images[0].nameCrc = StringCrc32(name);
    cache.images[0].state = VantixImage::kLoaded;
    cache.count = 1;
    EXPECT_EQ(Run("return RefreshImage('avatar_8')"), "false");
    EXPECT_EQ(cache.images[0].refresh, 0);
    EXPECT_EQ(Run("return RefreshImage('avatar_7')"), "true");
    EXPECT_EQ(cache.images[0].refresh, 1);
    EXPECT_EQ(Run("return RefreshImage('avatar_7')", false), "false") << "no runner at top level";
    // The argument is ignored, and the loaded image is marked for release rather than removed at
    // once, so its entry is still there to be checked.
    EXPECT_EQ(Run("return ClearAllVantixImages('x')"), "-");
    EXPECT_EQ(cache.images[0].state, VantixImage::kReleasing);
    // The entry is wiped before the fixture is torn down, because its name points at a static
    // array and not at memory the cache obtained itself.
    cache.images[0] = VantixImage{};
    cache.count = 0;
    requests.Stop();
}
} // namespace
