/*
 * Runs the API against a fake service and checks both what is sent and what the title hears.
 * BrowserScene logs in and registers a ListLog; open() and send() then carry a request or an
 * update through to its end. A test usually issues a call, answers it by the job id of the
 * recorded request, lets idle() deliver the outcome, and compares the texts kept by ListOutcomes
 * and ListLog. Records are turned into text during the listener's call, because removed games and
 * departed members are freed right after it.
 */
#include "online/gamemanager/api/game_browser_list.h"

#include "online/gamemanager/api/game_parameters.h"
#include "online/gamemanager/api/game_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Game browser lists through the API: their creation and its failures, the list updates the
// service sends and what the title's listeners see of them, the browser game records and their
// members, the closing of lists and the query of the games a user is in.
namespace Fenra::Testing::BrowserLists
{
using GMAPI::GameBrowserGame;
using GMAPI::GameBrowserList;

struct HeardList
{
    uint32_t error;
    uint32_t jobId;
    GameBrowserList* list;
    std::string text;
};

// Collects creation callbacks in the order they arrive. The callback is bound to this object's
// address, so the object must stay in place while a creation is pending.
class ListOutcomes
{
public:
    void created(uint32_t error, uint32_t jobId, GameBrowserList* list, const char* text)
    {
        // A null text is stored as "(null)", which lets a test tell it from the empty text
        // expected when there is nothing to report.
        heard.push_back({error, jobId, list, text != nullptr ? text : "(null)"});
    }
    GMAPI::GameBrowserListCallback callback()
    {
        return GMAPI::GameBrowserListCallback::bind<&ListOutcomes::created>(this);
    }
    std::vector<HeardList> heard;
};

// Ids are written in decimal and in the vector's order, so game 0x900 reads as "[2304]" and no
// games as "[]".
std::string Ids(const std::vector<GameBrowserGame*>& games)
{
    std::string text;
    for (const GameBrowserGame* game : games)
        text += (text.empty() ? "" : ",") + std::to_string(game->getGameId());
    return "[" + text + "]";
}

// Writes id/team pairs in member order, such as "[501/7,502/9]", so a comparison pins the order of
// the members as well as their teams.
std::string Roster(const GameBrowserGame& game)
{
    std::string text;
    for (uint16_t i = 0; i < game.getMemberCount(); ++i)
        text += (text.empty() ? "" : ",") + std::to_string(game.getMemberAt(i)->getPlayerId()) + "/" +
                std::to_string(game.getMemberAt(i)->getTeamId());
    return "[" + text + "]";
}

// What the title's listener hears, with the records it was handed read during the call.
class ListLog final : public GMAPI::GameManagerApiListener
{
public:
    void onGameBrowserListUpdated(GameBrowserList* list, const std::vector<GameBrowserGame*>& removed,
                                  const std::vector<GameBrowserGame*>& updated) override
    {
        // The whole line is built inside the call, while the removed records can still be read.
        // The flag is read from the list, which shows that it was already set when the listeners
        // were told.
        std::string line = "update " + std::to_string(list->getListId()) + " removed " + Ids(removed) + " updated " +
                           Ids(updated) + " flag " + (list->getUpdateFlag() ? "1" : "0");
        for (const GameBrowserGame* game : removed)
            line += " gone " + Roster(*game);
        for (const GameBrowserGame* game : updated)
            line += " now " + Roster(*game);
        // Reading a departed member here proves that it outlives the dispatch. The pointers are
        // then dropped, since the members are freed once the update ends.
        for (const GMAPI::GameBrowserPlayer* member : watched)
            line += " watched " + std::to_string(member->getPlayerId());
        watched.clear();
        lines.push_back(line);
        // Kept for comparing addresses after the update. The removed records are freed by then, so
        // these pointers must not be followed.
        lastRemoved = removed;
        lastUpdated = updated;
    }
    void onGameBrowserListDestroyed(GameBrowserList* list) override
    {
        lines.push_back("destroyed " + std::to_string(list->getListId()));
    }
    std::vector<std::string> lines;
    // Members the test expects to be readable during the next update, though they leave.
    std::vector<const GMAPI::GameBrowserPlayer*> watched;
    std::vector<GameBrowserGame*> lastRemoved;
    std::vector<GameBrowserGame*> lastUpdated;
};

struct Member
{
    int64_t id;
    uint16_t teamId;
};

// Announces a game with slot capacities 6 and 2, and a player count that matches the given
// members, all in the first slot type. It returns void because the ASSERT macros need that; a
// failed one ends only this helper, not the calling test.
void AddGame(Msg::NotifyGameListUpdate& update, uint32_t gameId, std::vector<Member> members, uint32_t fitScore = 40)
{
    Msg::GameBrowserMatchData* match = update.getUpdatedGames().pullBack();
    ASSERT_NE(match, nullptr);
    match->setFitScore(fitScore);
    Msg::GameBrowserGameData& data = match->getGameData();
    data.setGameId(gameId);
    data.setGameName("Quay sprint");
    data.getSlotCapacities().initVector(2);
    data.getSlotCapacities()[0] = 6;
    data.getSlotCapacities()[1] = 2;
    data.getPlayerCounts().initVector(2);
    data.getPlayerCounts()[0] = uint16_t(members.size());
    data.getPlayerCounts()[1] = 0;
    for (const Member& member : members)
    {
        Msg::GameBrowserPlayerData* player = data.getGameRoster().pullBack();
        ASSERT_NE(player, nullptr);
        player->setPlayerId(member.id);
        player->setTeamId(member.teamId);
        player->setPersonaName(("racer" + std::to_string(member.id)).c_str());
        // The value follows from the id, so a test can predict it: 502 % 7 is 5, which gives
        // "car5".
        player->getPlayerAttribs().insert("car")->set(("car" + std::to_string(member.id % 7)).c_str());
    }
}

class BrowserScene : public OnlineGameScene
{
public:
    BrowserScene() : OnlineGameScene(4, false)
    {
        api->addListener(&log);
        logIn();
    }
    // The log is a member of this class and is destroyed before the base scene, so it must be
    // unregistered here or a later notice could reach a dead listener.
    ~BrowserScene() { api->removeListener(&log); }

    // A subscription list the service answers with the id.
    GameBrowserList* open(uint32_t listId, uint32_t type = 1, uint32_t capacity = 20)
    {
        GMAPI::GameBrowserListParameters params(kTemporaryMemoryGroup);
        params.mListType = type;
        params.mListCapacity = capacity;
        // Counted beforehand so that the check below proves this creation was answered exactly
        // once, even when earlier lists are already in the outcomes.
        const size_t before = outcomes.heard.size();
        api->createGameBrowserList(params, outcomes.callback());
        Msg::GetGameListResponse response(kTemporaryMemoryGroup);
        response.setListId(listId);
        response.setMaxPossibleFitScore(90);
        // The reply goes to the latest request, so nothing else may be sent between the creation
        // and this line.
        EXPECT_TRUE(service->reply(service->lastRequest().jobId, &response));
        service->idle();
        EXPECT_EQ(outcomes.heard.size(), before + 1);
        return outcomes.heard.empty() ? nullptr : outcomes.heard.back().list;
    }
    // Delivers the update and runs the service until it is idle, so the log and the list can be
    // checked as soon as this returns.
    void send(Msg::NotifyGameListUpdate& update)
    {
        service->notify(4, 201, update);
        service->idle();
    }

    ListOutcomes outcomes;
    ListLog log;
};

// Puts the latest request into one line, command id first, for example "101: capacity 20 version
// dov-1 config default". The latest request must be a list creation for the decoding to make
// sense.
std::string GetGameListText(FakeService& service)
{
    Msg::GetGameListRequest request(kTemporaryMemoryGroup);
    service.decodeRequest(service.requests().size() - 1, request);
    return std::to_string(service.lastRequest().commandId) + ": capacity " +
           std::to_string(request.getListCapacity()) + " version " + request.getGameProtocolVersionString().c_str() +
           " config " + request.getListConfigName().c_str();
}

// Reads the list id out of the recorded request at the index, which must be a list's destruction.
uint32_t DestroyedListId(FakeService& service, size_t index)
{
    Msg::DestroyGameListRequest request(kTemporaryMemoryGroup);
    service.decodeRequest(index, request);
    return request.getListId();
}

// A capacity of 0 never reaches the service. The call still returns a job id, and the refusal
// comes later under that id, so the title has the id before its callback runs.
TEST(GameBrowserListTest, ACapacityOfNoneIsRefusedOnTheNextPassWithItsText)
{
    BrowserScene scene;
    GMAPI::GameBrowserListParameters params(kTemporaryMemoryGroup);
    params.mListCapacity = 0;
    const uint32_t jobId = scene.api->createGameBrowserList(params, scene.outcomes.callback());
    EXPECT_NE(jobId, 0u);
    EXPECT_TRUE(scene.outcomes.heard.empty());
    scene.service->idle();
    EXPECT_TRUE(scene.service->requests().empty());
    ASSERT_EQ(scene.outcomes.heard.size(), 1u);
    EXPECT_EQ(scene.outcomes.heard[0].error, 0x1920004u) << "GAMEBROWSER_ERR_INVALID_CAPACITY";
    EXPECT_EQ(scene.outcomes.heard[0].jobId, jobId);
    EXPECT_EQ(scene.outcomes.heard[0].list, nullptr);
    EXPECT_EQ(scene.outcomes.heard[0].text, "Error: GameBrowserList capacity must be >= 1.");
}

// Types 0 and 2 are sent with command 100 and type 1 with command 101. The rest of the request is
// the same for each.
TEST(GameBrowserListTest, ListsAreMadeByTheReplyAndFoundByIdAndInIdOrder)
{
    struct Case
    {
        uint32_t type;
        const char* sent;
    };
    const Case cases[] = {{0, "100: capacity 20 version dov-1 config default"},
                          {1, "101: capacity 20 version dov-1 config default"},
                          {2, "100: capacity 20 version dov-1 config default"}};
    BrowserScene scene;
    std::vector<GameBrowserList*> lists;
    // Ids go down with each creation, so order by id and order of creation are opposite and the
    // index checks at the end can tell them apart.
    uint32_t listId = 30;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        GMAPI::GameBrowserListParameters params(kTemporaryMemoryGroup);
        params.mListType = c.type;
        params.mListCapacity = 20;
        const uint32_t jobId = scene.api->createGameBrowserList(params, scene.outcomes.callback());
        EXPECT_EQ(GetGameListText(*scene.service), c.sent);
        EXPECT_EQ(scene.service->lastRequest().timeoutMs, 10000u);
        // The count still equals the lists already answered: sending the request alone makes no
        // list.
        EXPECT_EQ(scene.api->getGameBrowserListCount(), lists.size()) << "no list before the reply";
        Msg::GetGameListResponse response(kTemporaryMemoryGroup);
        response.setListId(listId);
        // Gives each list its own score, 75, 76 and 77, so a value taken from the wrong reply
        // would show.
        response.setMaxPossibleFitScore(75 + c.type);
        ASSERT_TRUE(scene.service->reply(scene.service->lastRequest().jobId, &response));
        scene.service->idle();
        ASSERT_EQ(scene.outcomes.heard.size(), lists.size() + 1);
        const HeardList& heard = scene.outcomes.heard.back();
        EXPECT_EQ(heard.error, 0u);
        EXPECT_EQ(heard.jobId, jobId);
        EXPECT_EQ(heard.text, "");
        ASSERT_NE(heard.list, nullptr);
        EXPECT_EQ(heard.list->getListId(), listId);
        EXPECT_EQ(heard.list->getListType(), c.type);
        EXPECT_EQ(heard.list->getListCapacity(), 20u);
        EXPECT_EQ(heard.list->getMaxFitScore(), 75u + c.type);
        EXPECT_FALSE(heard.list->getUpdateFlag());
        EXPECT_EQ(scene.api->getGameBrowserListById(listId), heard.list);
        lists.push_back(heard.list);
        listId -= 10;
    }
    // Ids 30, 20 and 10: by index in id order.
    EXPECT_EQ(scene.api->getGameBrowserListByIndex(0), lists[2]);
    EXPECT_EQ(scene.api->getGameBrowserListByIndex(1), lists[1]);
    EXPECT_EQ(scene.api->getGameBrowserListByIndex(2), lists[0]);
    // One past the last list gives null, as does an id that no list has.
    EXPECT_EQ(scene.api->getGameBrowserListByIndex(3), nullptr);
    EXPECT_EQ(scene.api->getGameBrowserListById(25), nullptr);
}

// The first refusal carries a message and the second has no body. The title must get the message
// in one case and an empty text, not a null pointer, in the other.
TEST(GameBrowserListTest, ARefusedCreationLeavesNoListAndPassesTheServiceText)
{
    BrowserScene scene;
    GMAPI::GameBrowserListParameters params(kTemporaryMemoryGroup);
    const uint32_t first = scene.api->createGameBrowserList(params, scene.outcomes.callback());
    Msg::MatchmakingCriteriaError why(kTemporaryMemoryGroup);
    why.setErrMessage("rule 'skill' unknown");
    ASSERT_TRUE(scene.service->replyError(scene.service->lastRequest().jobId, 0x00C90004u, &why));
    const uint32_t second = scene.api->createGameBrowserList(params, scene.outcomes.callback());
    ASSERT_TRUE(scene.service->replyError(scene.service->lastRequest().jobId, 0x80040000u, nullptr));
    scene.service->idle();
    ASSERT_EQ(scene.outcomes.heard.size(), 2u);
    EXPECT_EQ(scene.outcomes.heard[0].error, 0x00C90004u);
    EXPECT_EQ(scene.outcomes.heard[0].jobId, first);
    EXPECT_EQ(scene.outcomes.heard[0].list, nullptr);
    EXPECT_EQ(scene.outcomes.heard[0].text, "rule 'skill' unknown");
    EXPECT_EQ(scene.outcomes.heard[1].error, 0x80040000u);
    EXPECT_EQ(scene.outcomes.heard[1].jobId, second);
    EXPECT_EQ(scene.outcomes.heard[1].text, "");
    EXPECT_EQ(scene.api->getGameBrowserListCount(), 0u);
    // No list came into being, so there is none to drop and no destruction is sent.
    EXPECT_EQ(scene.service->countOf(4, 102), 0u);
}

// The creation has two job ids: the one the title holds, and the one of the request on its way to
// the service. Cancelling the first leaves the second open, so the reply can still arrive for a
// list that nobody wants.
TEST(GameBrowserListTest, AListWhoseCreationWasCancelledIsDroppedOnTheServiceOnce)
{
    BrowserScene scene;
    GMAPI::GameBrowserListParameters params(kTemporaryMemoryGroup);
    const uint32_t jobId = scene.api->createGameBrowserList(params, scene.outcomes.callback());
    const uint32_t requestJob = scene.service->lastRequest().jobId;
    ASSERT_TRUE(scene.service->getScheduler().cancelJob(jobId, 0x80050000u));
    // Checked before any idle(): the cancellation calls the title back at once.
    ASSERT_EQ(scene.outcomes.heard.size(), 1u);
    EXPECT_EQ(scene.outcomes.heard[0].error, 0x80050000u);
    EXPECT_EQ(scene.outcomes.heard[0].list, nullptr);

    Msg::GetGameListResponse response(kTemporaryMemoryGroup);
    response.setListId(0x7788u);
    ASSERT_TRUE(scene.service->reply(requestJob, &response));
    scene.service->idle();
    EXPECT_EQ(scene.outcomes.heard.size(), 1u) << "nobody hears of the list";
    EXPECT_EQ(scene.api->getGameBrowserListCount(), 0u);
    // The service has made list 0x7788 by now, so the API must ask for its destruction, and only
    // once, or the service would go on keeping it.
    ASSERT_EQ(scene.service->countOf(4, 102), 1u);
    EXPECT_EQ(DestroyedListId(*scene.service, scene.service->requests().size() - 1), 0x7788u);
}

TEST(GameBrowserListTest, AUserSetListIsASubscriptionOfAHundredGamesThatKeepsItsUserSet)
{
    BrowserScene scene;
    FenraObjectId userSet;
    // Id, component and type all differ, so a swapped or shortened field would show in the decoded
    // request.
    userSet.id = 0x0102030405060708ll;
    userSet.type.componentId = 0x7802;
    userSet.type.typeId = 3;
    const uint32_t jobId = scene.api->createUserSetGameBrowserList(userSet, scene.outcomes.callback());
    EXPECT_EQ(scene.service->lastRequest().commandId, 111u);
    Msg::GetUserSetGameListSubscriptionRequest sent(kTemporaryMemoryGroup);
    scene.service->decodeRequest(0, sent);
    EXPECT_EQ(sent.getUserSetId().id, 0x0102030405060708ll);
    EXPECT_EQ(sent.getUserSetId().type.componentId, 0x7802u);
    EXPECT_EQ(sent.getUserSetId().type.typeId, 3u);
    Msg::GetGameListResponse response(kTemporaryMemoryGroup);
    response.setListId(44);
    ASSERT_TRUE(scene.service->reply(scene.service->lastRequest().jobId, &response));
    scene.service->idle();
    ASSERT_EQ(scene.outcomes.heard.size(), 1u);
    EXPECT_EQ(scene.outcomes.heard[0].jobId, jobId);
    GameBrowserList* list = scene.outcomes.heard[0].list;
    ASSERT_NE(list, nullptr);
    // The title gave neither value: they are the type and capacity that the API fixes for user set
    // lists.
    EXPECT_EQ(list->getListType(), 1u);
    EXPECT_EQ(list->getListCapacity(), 100u);
    ASSERT_NE(scene.api->getBrowserListUserSet(list), nullptr);
    EXPECT_EQ(scene.api->getBrowserListUserSet(list)->id, 0x0102030405060708ll);

    // Closing tells the service and the listeners, and forgets the user set.
    GameBrowserList* other = scene.open(45);
    // List 45 stays open to show that closing 44 touches only 44. Closing null sends nothing,
    // which is why the count below is still 1.
    scene.api->destroyGameBrowserList(list);
    scene.api->destroyGameBrowserList(nullptr);
    EXPECT_EQ(scene.service->countOf(4, 102), 1u);
    EXPECT_EQ(DestroyedListId(*scene.service, scene.service->requests().size() - 1), 44u);
    // Only updates and destructions are logged, so opening the two lists left no lines.
    ASSERT_EQ(scene.log.lines.size(), 1u);
    EXPECT_EQ(scene.log.lines[0], "destroyed 44");
    EXPECT_EQ(scene.api->getGameBrowserListById(44), nullptr);
    EXPECT_EQ(scene.api->getGameBrowserListByIndex(0), other);
    EXPECT_EQ(scene.api->getBrowserListUserSet(other), nullptr);
}

TEST(GameBrowserListTest, ARecordTakesTheAnnouncedGameAsTabled)
{
    BrowserScene scene;
    GameBrowserList* list = scene.open(5);
    ASSERT_NE(list, nullptr);
    Msg::NotifyGameListUpdate update(kTemporaryMemoryGroup);
    update.setListId(5);
    // Any non-zero value sets the list's flag; 2 is used to show that it needn't be 1.
    update.setUpdateFlag(2);
    AddGame(update, 0x900, {{501, 7}, {502, 9}}, 61);
    Msg::GameBrowserGameData& data = update.getUpdatedGames().at(0)->getGameData();
    data.setGameState(Msg::IN_GAME);
    data.setHostId(502);
    data.setGameProtocolVersionString("dov-2");
    data.setGameSettings(0x30u);
    data.setVoipNetwork(VOIP_PEER_TO_PEER);
    // The counts are now 2 and 1 while the roster has two players, which separates the announced
    // count of 3 from the roster's size.
    data.getPlayerCounts()[1] = 1;
    data.setQueueCapacity(3);
    data.setQueueCount(2);
    data.getAdminPlayerList().initVector(1);
    data.getAdminPlayerList()[0] = 502;
    data.getGameAttribs().insert("track")->set("Quay");
    data.getEntryCriteria().insert("skill")->set("> 3");
    data.setText1("persisted-one");
    data.getHostNetworkAddressList().pullBack()->switchActiveMember(kIpAddressMember);
    // Only the capacities differ between the teams, 3 for team 7 and 5 for team 9, so the lookups
    // below must go by team id.
    for (uint16_t team : {7, 9})
    {
        Msg::GameBrowserTeamInfo* info = data.getGameBrowserTeamInfoVector().pullBack();
        info->setTeamId(team);
        info->setTeamSize(1);
        info->setTeamCapacity(team == 7 ? 3 : 5);
    }
    scene.send(update);

    GameBrowserGame* game = list->getGameById(0x900);
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->getList(), list);
    EXPECT_EQ(game->getGameState(), Msg::IN_GAME);
    EXPECT_EQ(game->getTopologyHostIdValue(), 502u);
    EXPECT_STREQ(game->getGameName(), "Quay sprint");
    EXPECT_STREQ(game->getGameProtocolVersionString(), "dov-2");
    EXPECT_EQ(game->getGameSettings(), 0x30u);
    EXPECT_EQ(game->getSlotCapacity(0), 6u);
    EXPECT_EQ(game->getSlotCapacity(1), 2u);
    EXPECT_EQ(game->getMaxPlayerCapacity(), 8u) << "slot capacities 6 and 2";
    EXPECT_EQ(game->getSlotPlayerCount(0), 2u);
    EXPECT_EQ(game->getSlotPlayerCount(1), 1u);
    EXPECT_EQ(game->getPlayerCount(), 3u) << "the service's counts, not the roster";
    EXPECT_EQ(game->getQueueCapacity(), 3u);
    EXPECT_EQ(game->getQueueCount(), 2u);
    EXPECT_EQ(game->getFitScore(), 61u);
    ASSERT_EQ(game->getAdminList().size(), 1u);
    EXPECT_EQ(game->getAdminList()[0], 502u);
    // The attribute was sent as "track": names are matched without regard to case.
    EXPECT_STREQ(game->getGameAttributeValue("TRACK"), "Quay");
    EXPECT_EQ(game->getEntryCriteria().mapSize(), 1u);
    EXPECT_STREQ(game->getPersistedGameId(), "persisted-one");
    EXPECT_EQ(game->getNetworkAddressList().vectorSize(), 1u);
    EXPECT_EQ(game->getTeamPlayerCount(7), 1u);
    EXPECT_EQ(game->getTeamCapacity(9), 5u);
    // Team 8 was never announced, and an unknown team reads as capacity 0.
    EXPECT_EQ(game->getTeamCapacity(8), 0u);
    EXPECT_EQ(Roster(*game), "[501/7,502/9]");
    EXPECT_STREQ(game->findMember(502)->getAttributes().entryAt(0)->value.c_str(), "car5");
    EXPECT_TRUE(list->getUpdateFlag());
    ASSERT_EQ(scene.log.lines.size(), 1u);
    EXPECT_EQ(scene.log.lines[0], "update 5 removed [] updated [2304] flag 1 now [501/7,502/9]");

    // Refreshed: the fit score follows, the queue count stays as first announced.
    Msg::NotifyGameListUpdate again(kTemporaryMemoryGroup);
    // This announcement has no admins and no attributes. Both are expected to be gone afterwards,
    // because a refresh replaces the old values and doesn't add to them.
    again.setListId(5);
    AddGame(again, 0x900, {{502, 7}}, 12);
    again.getUpdatedGames().at(0)->getGameData().setQueueCount(0);
    scene.send(again);
    // The same address as before: a known game is refreshed in place, so pointers held by the
    // title stay valid.
    EXPECT_EQ(list->getGameById(0x900), game);
    EXPECT_EQ(game->getFitScore(), 12u);
    EXPECT_EQ(game->getQueueCount(), 2u);
    EXPECT_EQ(game->getPlayerCount(), 1u);
    EXPECT_EQ(game->getAdminList().size(), 0u);
    EXPECT_EQ(game->getGameAttributeValue("track"), nullptr);
    // Racer 501 has left, and 502 is kept but moves from team 9 to team 7.
    EXPECT_EQ(Roster(*game), "[502/7]");
    // The flag follows the latest update, and this one didn't set it.
    EXPECT_FALSE(list->getUpdateFlag());
}

// Entry 0 is public and entry 1 private. Missing entries count as 0 and later ones are ignored:
// {5, 3, 9} gives a maximum of 8, not 17, and counts {1, 2, 7} give 3 players, not 10.
TEST(GameBrowserListTest, SlotListsOfAnyLengthCountAsPublicAndPrivate)
{
    struct Case
    {
        std::vector<uint16_t> capacities;
        std::vector<uint16_t> counts;
        uint16_t publicSlots, privateSlots, maximum, players;
    };
    const Case cases[] = {
        {{}, {}, 0, 0, 0, 0},
        {{5}, {4}, 5, 0, 5, 4},
        {{5, 3, 9}, {1, 2, 7}, 5, 3, 8, 3},
    };
    for (const Case& c : cases)
    {
        // The cases have 0, 1 and 3 capacities, so the size alone names the failing case.
        SCOPED_TRACE(c.capacities.size());
        BrowserScene scene;
        GameBrowserList* list = scene.open(5);
        Msg::NotifyGameListUpdate update(kTemporaryMemoryGroup);
        update.setListId(5);
        AddGame(update, 0x901, {});
        Msg::GameBrowserGameData& data = update.getUpdatedGames().at(0)->getGameData();
        // Replaces the two entries that AddGame() wrote with as many as the case has.
        data.getSlotCapacities().initVector(uint32_t(c.capacities.size()));
        for (size_t i = 0; i < c.capacities.size(); ++i)
            data.getSlotCapacities()[uint32_t(i)] = c.capacities[i];
        data.getPlayerCounts().initVector(uint32_t(c.counts.size()));
        for (size_t i = 0; i < c.counts.size(); ++i)
            data.getPlayerCounts()[uint32_t(i)] = c.counts[i];
        scene.send(update);
        GameBrowserGame* game = list->getGameById(0x901);
        ASSERT_NE(game, nullptr);
        EXPECT_EQ(game->getSlotCapacity(0), c.publicSlots);
        EXPECT_EQ(game->getSlotCapacity(1), c.privateSlots);
        // An index past the two slot types reads as 0, even when the service sent a third
        // capacity.
        EXPECT_EQ(game->getSlotCapacity(2), 0u);
        EXPECT_EQ(game->getMaxPlayerCapacity(), c.maximum);
        EXPECT_EQ(game->getPlayerCount(), c.players);
    }
}

TEST(GameBrowserListTest, UpdatesRemoveThenAnnounceAndTheListenersReadEverythingBeforeItGoes)
{
    BrowserScene scene;
    GameBrowserList* list = scene.open(5);
    ASSERT_NE(list, nullptr);
    Msg::NotifyGameListUpdate first(kTemporaryMemoryGroup);
    first.setListId(5);
    AddGame(first, 10, {{1, 7}, {2, 7}});
    AddGame(first, 20, {{3, 9}, {1, 9}});
    AddGame(first, 30, {{4, 7}});
    scene.send(first);
    ASSERT_EQ(list->getGameCount(), 3u);

    // Racer 1 is in games 10 and 20 and racer 4 in game 30. The second search uses the same vector
    // without clearing it, so it must end as 10, 20, 30.
    std::vector<GameBrowserGame*> withOne;
    list->findGamesWithPlayer(1, withOne);
    EXPECT_EQ(Ids(withOne), "[10,20]");
    list->findGamesWithPlayer(4, withOne);
    EXPECT_EQ(Ids(withOne), "[10,20,30]") << "appended";

    // Game 10 goes and comes back with another roster; game 20 loses racer 3; 99 is unknown.
    GameBrowserGame* oldTen = list->getGameById(10);
    GameBrowserGame* twenty = list->getGameById(20);
    // Racer 3 isn't in the next announcement of game 20, so the log will read this member while it
    // is on its way out.
    scene.log.watched.push_back(twenty->findMember(3));
    Msg::NotifyGameListUpdate second(kTemporaryMemoryGroup);
    second.setListId(5);
    second.setUpdateFlag(1);
    second.getRemovedGameList().initVector(2);
    second.getRemovedGameList()[0] = 10;
    second.getRemovedGameList()[1] = 99;
    AddGame(second, 20, {{1, 7}, {6, 9}});
    AddGame(second, 10, {{2, 9}, {5, 7}});
    scene.send(second);
    ASSERT_EQ(scene.log.lines.size(), 2u);
    // Id 99 isn't held and so isn't reported. Game 20 keeps racer 1, now on team 7, loses 3 and
    // gains 6. Game 10 shows its old roster under "gone" and its new one under "now", because two
    // separate records exist during the call.
    EXPECT_EQ(scene.log.lines[1],
              "update 5 removed [10] updated [20,10] flag 1 gone [1/7,2/7] now [1/7,6/9] now [2/9,5/7] watched 3");
    ASSERT_EQ(scene.log.lastRemoved.size(), 1u);
    EXPECT_EQ(scene.log.lastRemoved[0], oldTen);
    // The old record is freed only after the listeners are told, so its memory can't have been
    // reused and the addresses are bound to differ.
    EXPECT_NE(scene.log.lastUpdated[1], oldTen) << "a new record for the game announced again";
    EXPECT_EQ(scene.log.lastUpdated[0], twenty);
    EXPECT_EQ(list->getGameCount(), 3u);
    // Removing 10 from 10, 20, 30 leaves 20, 30, and the new record for 10 goes to the end.
    EXPECT_EQ(list->getGameAt(0)->getGameId(), 20u);
    EXPECT_EQ(list->getGameAt(1)->getGameId(), 30u);
    EXPECT_EQ(list->getGameAt(2)->getGameId(), 10u);

    // Two removals in one update both go.
    Msg::NotifyGameListUpdate third(kTemporaryMemoryGroup);
    third.setListId(5);
    third.getRemovedGameList().initVector(2);
    third.getRemovedGameList()[0] = 30;
    third.getRemovedGameList()[1] = 20;
    scene.send(third);
    ASSERT_EQ(scene.log.lines.size(), 3u);
    // Removed games are reported in the order the update names them, not in list order.
    EXPECT_EQ(scene.log.lines[2], "update 5 removed [30,20] updated [] flag 0 gone [4/7] gone [1/7,6/9]");
    ASSERT_EQ(list->getGameCount(), 1u);
    EXPECT_EQ(list->getGameAt(0)->getGameId(), 10u);

    // An update for another list changes nothing.
    Msg::NotifyGameListUpdate stray(kTemporaryMemoryGroup);
    // The open list has id 5. It holds game 10, so a removal applied to the wrong list would lower
    // the count checked below.
    stray.setListId(6);
    stray.getRemovedGameList().initVector(1);
    stray.getRemovedGameList()[0] = 20;
    stray.getRemovedGameList()[0] = 10;
    scene.send(stray);
    EXPECT_EQ(scene.log.lines.size(), 3u);
    EXPECT_EQ(list->getGameCount(), 1u);
}

// removeGame() only unlinks the record and hands it to the caller, who must pass it to
// releaseGame() or it is never destroyed.
TEST(GameBrowserListTest, RemovingGamesKeepsTheOthersInOrder)
{
    BrowserScene scene;
    GameBrowserList* list = scene.open(5);
    Msg::NotifyGameListUpdate update(kTemporaryMemoryGroup);
    update.setListId(5);
    AddGame(update, 10, {{1, 7}});
    scene.send(update);
    EXPECT_EQ(list->removeGame(11), nullptr);
    EXPECT_EQ(list->getGameCount(), 1u);
    GameBrowserGame* only = list->removeGame(10);
    ASSERT_NE(only, nullptr);
    EXPECT_EQ(list->getGameCount(), 0u);
    EXPECT_EQ(list->getGameById(10), nullptr);
    // A second removal finds nothing and returns null, although the record itself is still alive
    // until the release below.
    EXPECT_EQ(list->removeGame(10), nullptr);
    list->releaseGame(only);

    Msg::NotifyGameListUpdate three(kTemporaryMemoryGroup);
    three.setListId(5);
    AddGame(three, 1, {});
    AddGame(three, 2, {});
    AddGame(three, 3, {});
    scene.send(three);
    // Taking the middle game shows that the list closes the gap in order, leaving 1, 3. Swapping
    // in the last game would pass for longer lists only by chance.
    GameBrowserGame* middle = list->removeGame(2);
    ASSERT_NE(middle, nullptr);
    list->releaseGame(middle);
    ASSERT_EQ(list->getGameCount(), 2u);
    EXPECT_EQ(list->getGameAt(0)->getGameId(), 1u);
    EXPECT_EQ(list->getGameAt(1)->getGameId(), 3u);
}

TEST(GameBrowserListTest, AFullGameDataFetchRefreshesTheRecordFromTheFirstGame)
{
    BrowserScene scene;
    GameBrowserList* list = scene.open(5);
    Msg::NotifyGameListUpdate update(kTemporaryMemoryGroup);
    update.setListId(5);
    AddGame(update, 0x5150, {{70002, 9}, {70008, 9}});
    scene.send(update);
    GameBrowserGame* game = list->getGameById(0x5150);
    ASSERT_NE(game, nullptr);

    struct Heard
    {
        uint32_t error;
        GameBrowserGame* record;
    };
    struct Recorder
    {
        void got(uint32_t error, GameBrowserGame* record) { heard.push_back({error, record}); }
        std::vector<Heard> heard;
    } recorder;
    // The id returned here is the one the service answers to, unlike a list creation, where the
    // title's job and the request have separate ids.
    const uint32_t jobId =
        game->fetchFullGameData(GMAPI::FullGameDataCallback::bind<&Recorder::got>(&recorder));
    EXPECT_EQ(scene.service->lastRequest().commandId, 103u);
    Msg::GetFullGameDataRequest sent(kTemporaryMemoryGroup);
    scene.service->decodeRequest(scene.service->requests().size() - 1, sent);
    // The request names just this game, which is why the record can take the first game of the
    // answer without comparing ids.
    ASSERT_EQ(sent.getGameIdList().vectorSize(), 1u);
    EXPECT_EQ(sent.getGameIdList()[0], 0x5150u);

    Msg::GetFullGameDataResponse response(kTemporaryMemoryGroup);
    Msg::ListGameData* full = response.getGames().pullBack();
    FillGameData(full->getGameData());
    // Against the announced roster, 70002 stays and changes from team 9 to 7, 70003 and 70004 are
    // new, and 70008 is missing and so leaves.
    AddRosterPlayer(full->getGameRoster(), {70002, "Plover", 0, Msg::ACTIVE_CONNECTED, 0, 2, 7});
    AddRosterPlayer(full->getGameRoster(), {70003, "Tern", 5, Msg::ACTIVE_CONNECTED, 1, 0, 9});
    AddRosterPlayer(full->getGameRoster(), {70004, "Avocet", 1, Msg::QUEUED, 0, 0, 9});
    full->getGameRoster().at(0)->setCustomData(reinterpret_cast<const uint8_t*>("ab"), 2);
    ASSERT_TRUE(scene.service->reply(jobId, &response));
    scene.service->idle();
    ASSERT_EQ(recorder.heard.size(), 1u);
    EXPECT_EQ(recorder.heard[0].error, 0u);
    EXPECT_EQ(recorder.heard[0].record, game);
    EXPECT_STREQ(game->getGameName(), "Harbour run");
    EXPECT_EQ(game->getMaxPlayerCapacity(), 8u);
    EXPECT_EQ(game->getTeamCapacity(0xFFFE), 2u);
    // The queued player 70004 is included, since full data is counted by its roster entries.
    EXPECT_EQ(game->getPlayerCount(), 3u) << "the players announced";
    EXPECT_EQ(Roster(*game), "[70002/7,70003/9,70004/9]");
    EXPECT_EQ(game->findMember(70002)->getCustomData().getSize(), 2u);

    // A refused fetch leaves the record as it is and still answers.
    const uint32_t refused =
        game->fetchFullGameData(GMAPI::FullGameDataCallback::bind<&Recorder::got>(&recorder));
    // The callback must run on a failure too, with the roster left as the earlier fetch made it.
    ASSERT_TRUE(scene.service->replyError(refused, 0x00020004u, nullptr));
    scene.service->idle();
    ASSERT_EQ(recorder.heard.size(), 2u);
    EXPECT_EQ(recorder.heard[1].error, 0x00020004u);
    EXPECT_EQ(Roster(*game), "[70002/7,70003/9,70004/9]");

    // A record that goes takes its pending fetch with it.
    game->fetchFullGameData(GMAPI::FullGameDataCallback::bind<&Recorder::got>(&recorder));
    const uint32_t pending = scene.service->lastRequest().jobId;
    Msg::NotifyGameListUpdate gone(kTemporaryMemoryGroup);
    gone.setListId(5);
    gone.getRemovedGameList().initVector(1);
    gone.getRemovedGameList()[0] = 0x5150;
    // Removing the game destroys its record, and the record's destructor takes its waiting jobs
    // out of the scheduler.
    scene.send(gone);
    // The result isn't checked, because the job may no longer exist. What matters is that the
    // recorder still holds two entries, so the late answer reached nobody.
    scene.service->reply(pending, &response);
    scene.service->idle();
    EXPECT_EQ(recorder.heard.size(), 2u);
}

// A departed member is parked on the list, not on its game, so destroying the game doesn't free
// it. The list's destructor has to, even when no update follows the fetch.
TEST(GameBrowserListTest, AMemberAFetchDroppedGoesWithItsListWhenNoUpdateCameAfter)
{
    BrowserScene scene;
    GameBrowserList* list = scene.open(5);
    Msg::NotifyGameListUpdate update(kTemporaryMemoryGroup);
    update.setListId(5);
    AddGame(update, 0x5150, {{70002, 9}, {70008, 9}});
    scene.send(update);
    GameBrowserGame* game = list->getGameById(0x5150);
    ASSERT_NE(game, nullptr);
    // An empty callback will do, since only the change to the roster matters here.
    const uint32_t jobId = game->fetchFullGameData(GMAPI::FullGameDataCallback());
    Msg::GetFullGameDataResponse response(kTemporaryMemoryGroup);
    Msg::ListGameData* full = response.getGames().pullBack();
    FillGameData(full->getGameData());
    AddRosterPlayer(full->getGameRoster(), {70002, "Plover", 0, Msg::ACTIVE_CONNECTED, 0, 2, 7});
    ASSERT_TRUE(scene.service->reply(jobId, &response));
    scene.service->idle();
    EXPECT_EQ(Roster(*game), "[70002/7]");
    // Racer 70008 waits for the next update's end; closing the list first releases it too (the
    // scene checks that nothing stays allocated).
    scene.api->destroyGameBrowserList(list);
}

// A list closed by logging out is reported to the listeners like any other, but no destruction is
// sent: the number of requests must be the same before and after.
TEST(GameBrowserListTest, LoggingOutClosesTheListsWithoutTellingTheService)
{
    BrowserScene scene;
    GameBrowserList* list = scene.open(5);
    Msg::NotifyGameListUpdate update(kTemporaryMemoryGroup);
    update.setListId(5);
    AddGame(update, 10, {{1, 7}, {2, 7}});
    scene.send(update);
    ASSERT_NE(list, nullptr);
    const size_t sent = scene.service->requests().size();
    // The list pointer is dead after this call, so the checks go through the API and the log.
    scene.hub->getLoginManager(0)->changeState(9, 0, 0);
    EXPECT_EQ(scene.api->getGameBrowserListCount(), 0u);
    EXPECT_EQ(scene.service->requests().size(), sent);
    ASSERT_FALSE(scene.log.lines.empty());
    EXPECT_EQ(scene.log.lines.back(), "destroyed 5");
}

TEST(GameBrowserListTest, TheGamesOfAUserAreAskedForInTheUsersOrder)
{
    struct Heard
    {
        uint32_t error;
        uint32_t jobId;
        std::string games;
    };
    struct Recorder
    {
        void got(uint32_t error, uint32_t jobId, const Msg::GameBrowserDataList* data)
        {
            std::string games;
            // The null check is part of the loop condition, so a failed lookup skips the loop and
            // is recorded as "(null)", apart from an answer with no games.
            for (uint32_t i = 0; data != nullptr && i < data->getGameData().vectorSize(); ++i)
                games += " " + std::to_string(data->getGameData().at(i)->getGameId());
            heard.push_back({error, jobId, data != nullptr ? games : "(null)"});
        }
        GMAPI::UsersGamesCallback callback() { return GMAPI::UsersGamesCallback::bind<&Recorder::got>(this); }
        std::vector<Heard> heard;
    } recorder;

    BrowserScene scene;
    // Makes a user whose extended data lists the given objects in the given order, which is where
    // the lookup finds the games.
    auto userWith = [&](uint64_t id, std::vector<FenraObjectId> objects) {
        UserData data(kTemporaryMemoryGroup);
        data.getUserInfo().setFenraId(int64_t(id));
        data.getUserInfo().setName(("user" + std::to_string(id)).c_str());
        ObjectIdList& list = data.getExtendedData().getObjectIdList();
        for (const FenraObjectId& object : objects)
            *list.pullBack() = object;
        return scene.users->applyUserData(data);
    };
    auto object = [](int64_t id, uint16_t component, uint16_t type) {
        FenraObjectId value;
        value.id = id;
        value.type.componentId = component;
        value.type.typeId = type;
        return value;
    };
    // This user is made without extended data, which leads to a different error from having data
    // that names no game.
    User* bare = scene.users->acquireUser(80001, "bare", 0, 0, 0, false);
    ASSERT_NE(bare, nullptr);
    // Component 4 with type 2, and type 1 of another component: neither is a game, because both
    // parts of the type have to match.
    User* elsewhere = userWith(80002, {object(5, 4, 2), object(6, 0x7802, 1)});
    // Of the three objects only those of component 4 and type 1 are asked for. The higher id comes
    // first, so sorting the ids would be noticed.
    User* racing = userWith(80003, {object(0x300, 4, 1), object(7, 25, 1), object(0x100, 4, 1)});
    ASSERT_NE(racing, nullptr);

    const uint32_t none = scene.api->lookupUsersGames(bare, "default", recorder.callback());
    const uint32_t other = scene.api->lookupUsersGames(elsewhere, "default", recorder.callback());
    // The first two lookups fail without asking the service, and even so their callbacks wait for
    // the next pass.
    EXPECT_TRUE(scene.service->requests().empty());
    EXPECT_TRUE(recorder.heard.empty());
    scene.service->idle();
    ASSERT_EQ(recorder.heard.size(), 2u);
    const uint32_t asked = scene.api->lookupUsersGames(racing, "friends", recorder.callback());
    Msg::GetGameDataFromIdRequest sent(kTemporaryMemoryGroup);
    ASSERT_EQ(scene.service->requests().size(), 1u);
    EXPECT_EQ(scene.service->lastRequest().commandId, 105u);
    scene.service->decodeRequest(0, sent);
    EXPECT_STREQ(sent.getListConfigName().c_str(), "friends");
    ASSERT_EQ(sent.getGameIdList().vectorSize(), 2u);
    // Object 7 has been left out, and 0x300 still comes before 0x100, as in the user's own list.
    EXPECT_EQ(sent.getGameIdList()[0], 0x300u);
    EXPECT_EQ(sent.getGameIdList()[1], 0x100u);

    Msg::GameBrowserDataList reply(kTemporaryMemoryGroup);
    reply.getGameData().pullBack()->setGameId(0x300);
    reply.getGameData().pullBack()->setGameId(0x100);
    ASSERT_TRUE(scene.service->reply(asked, &reply));
    scene.service->idle();
    ASSERT_EQ(recorder.heard.size(), 3u);
    EXPECT_EQ(recorder.heard[0].error, 0x80130000u) << "SDK_ERR_USER_EXTENDED_DATA_NOT_AVAILABLE";
    EXPECT_EQ(recorder.heard[0].jobId, none);
    EXPECT_EQ(recorder.heard[1].error, 0x01FB0004u) << "GAMEMANAGER_ERR_USER_NOT_IN_ANY_GAME";
    EXPECT_EQ(recorder.heard[1].jobId, other);
    EXPECT_EQ(recorder.heard[2].error, 0u);
    EXPECT_EQ(recorder.heard[2].jobId, asked);
    // 0x300 and 0x100 in decimal, each with a leading space from the recorder.
    EXPECT_EQ(recorder.heard[2].games, " 768 256");
    // Gives back the user taken with acquireUser() above.
    scene.users->releaseUser(bare);
}
} // namespace Fenra::Testing::BrowserLists
