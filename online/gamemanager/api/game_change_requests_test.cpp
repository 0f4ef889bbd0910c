/*
 * Drives game and player requests against a fake service and compares what was sent, as text, with
 * what the callbacks hear. Most cases sit in two tables whose rows hold a call and its expected
 * result, and one loop per table gives each row a fresh scene. A call either settles locally, in
 * which case its callback waits for the service's idle step, or leaves a request that the test
 * must answer by job id before idling. The remaining tests cover what a single call on the usual
 * game cannot show: the order of checks, merged attribute maps, members of another game and a game
 * destroyed with work pending.
 */
#include "online/gamemanager/api/game_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// The requests that change a game's attributes, capacity, teams, administrators and host, and a
// member's attributes: what each settles or refuses without the service, what it sends and what
// its callback hears.
namespace Fenra::Testing::ChangeRequests
{
using GMAPI::Game;
using GMAPI::Player;

// Marks a table row whose request goes to the service. It shares the column of expected errors, so
// it must stay different from every code a row expects to hear locally.
constexpr uint32_t kSent = 0xFFFFFFFFu;
// The error the fake service replies with. No table row expects it as a local result, so hearing
// it shows that the outcome came from the reply.
constexpr uint32_t kServiceRefusal = 0x00CA0004u;

// Puts a space before each pair, so an empty map adds nothing to the text. Pairs come in the map's
// index order, which need not be the order of insertion: a test below inserts Weather before laps
// and reads laps first.
std::string MapText(const TdfStringMap& map)
{
    std::string text;
    for (uint32_t i = 0; i < map.mapSize(); ++i)
        text += std::string(" ") + map.entryAt(i)->key.c_str() + "=" + map.entryAt(i)->value.c_str();
    return text;
}

// The command and the members of the last request, as text.
std::string SentText(FakeService& service)
{
    // Needs at least one recorded request: with none, the unsigned subtraction wraps to the
    // largest size_t. Callers therefore use this only after a call that must have sent something.
    const size_t index = service.requests().size() - 1;
    const uint16_t command = service.lastRequest().commandId;
    std::string text = std::to_string(command) + ":";
    // The command number decides which message type the recorded request is decoded into, so a new
    // command needs its own case before its members can be compared.
    switch (command)
    {
    case 5:
    {
        Msg::SetPlayerCapacityRequest request(kTemporaryMemoryGroup);
        service.decodeRequest(index, request);
        text += " game " + std::to_string(request.getGameId()) + " slots";
        // Slot capacities print in index order, public first and private second, as Capacity fills
        // them.
        for (uint32_t i = 0; i < request.getSlotCapacities().vectorSize(); ++i)
            text += " " + std::to_string(request.getSlotCapacities()[i]);
        // The word is written even when the list is empty, so a request without teams ends in
        // "teams", as in "slots 4 2 teams".
        text += " teams";
        // Each team prints as id:capacity in list order. Ids are decimal, so the unbound team
        // 0xFFFE reads as 65534.
        for (uint32_t i = 0; i < request.getTeamCapacities().vectorSize(); ++i)
            text += " " + std::to_string(request.getTeamCapacities().at(i)->getTeamId()) + ":" +
                    std::to_string(request.getTeamCapacities().at(i)->getTeamCapacity());
        return text;
    }
    case 7:
    {
        Msg::SetGameAttributesRequest request(kTemporaryMemoryGroup);
        service.decodeRequest(index, request);
        return text + " game " + std::to_string(request.getGameId()) + MapText(request.getGameAttribs());
    }
    case 8:
    {
        Msg::SetPlayerAttributesRequest request(kTemporaryMemoryGroup);
        service.decodeRequest(index, request);
        return text + " game " + std::to_string(request.getGameId()) + " player " +
               std::to_string(request.getPlayerId()) + MapText(request.getPlayerAttribs());
    }
    case 11:
    {
        Msg::RemovePlayerRequest request(kTemporaryMemoryGroup);
        service.decodeRequest(index, request);
        // The reason shows the ban flag of kickPlayer: the rows expect 8 for a plain kick and 9
        // for a kick with a ban. The context is printed in decimal, so 0x1234 reads as 4660.
        return text + " game " + std::to_string(request.getGameId()) + " player " +
               std::to_string(request.getPlayerId()) + " reason " + std::to_string(int32_t(request.getReason())) +
               " context " + std::to_string(request.getTitleContext());
    }
    case 23:
    {
        Msg::MigrateHostRequest request(kTemporaryMemoryGroup);
        service.decodeRequest(index, request);
        return text + " game " + std::to_string(request.getGameId()) + " host " +
               std::to_string(request.getNewHostPlayerId());
    }
    // Adding, removing and handing on an administrator share one request type with the same
    // members. Only the command number at the start of the text tells them apart: 106, 107 and 110
    // in that order.
    case 106:
    case 107:
    case 110:
    {
        Msg::UpdateAdminListRequest request(kTemporaryMemoryGroup);
        service.decodeRequest(index, request);
        return text + " game " + std::to_string(request.getGameId()) + " player " +
               std::to_string(request.getPlayerId());
    }
    case 109:
    {
        // The rows name the team by its old id, and the index they expect beside it is 65535, that
        // is 0xFFFF.
        Msg::ChangeTeamIdRequest request(kTemporaryMemoryGroup);
        service.decodeRequest(index, request);
        return text + " game " + std::to_string(request.getGameId()) + " old " +
               std::to_string(request.getOldTeamId()) + " new " + std::to_string(request.getNewTeamId()) +
               " index " + std::to_string(request.getTeamIndex());
    }
    // A command without a case gives its number and a colon only, so a row that expects members
    // fails its comparison and shows which command went instead.
    default:
        return text;
    }
}

// The usual game with two attributes, or the same game without teams.
Game* MakeGame(OnlineGameScene& scene, bool withTeams, uint32_t settings = 0x111u)
{
    // The roster must agree with the team list, so both follow withTeams. Of the four members,
    // three hold slots and the fourth is queued without a team, which is why the capacity rows
    // count 2 public and 1 private players although 70004 also has slot type 0.
    Msg::ReplicatedGameData data(kTemporaryMemoryGroup);
    FillGameData(data);
    // The default 0x111 and the 0x101 used by the host migration test differ in bit 0x10 alone,
    // and that difference decides whether another host may be asked for.
    data.setGameSettings(settings);
    // The filled data comes with teams, so a game without them needs the list emptied here and
    // 0xFFFF for both team index and team id in the roster entries below.
    if (!withTeams)
        data.getTeamCapacities().clearVector();
    // The mixed case of this key and its value matters: rows look it up as "TRACK" and "track",
    // and send "harbour" to show that values, unlike keys, are compared with case.
    data.getGameAttribs().insert("Track")->set("Harbour");
    data.getGameAttribs().insert("laps")->set("3");
    Msg::ReplicatedGamePlayerList roster(kTemporaryMemoryGroup);
    const uint16_t noTeam = 0xFFFF;
    AddRosterPlayer(roster, {kLocalRacer, kLocalName, 2, Msg::ACTIVE_CONNECTED, 0, withTeams ? uint16_t(0) : noTeam,
                             withTeams ? uint16_t(7) : noTeam});
    AddRosterPlayer(roster, {70002, "Plover", 0, Msg::ACTIVE_CONNECTING, 0, withTeams ? uint16_t(2) : noTeam,
                             withTeams ? uint16_t(9) : noTeam});
    AddRosterPlayer(roster, {70003, "Tern", 5, Msg::ACTIVE_MIGRATING, 1, withTeams ? uint16_t(2) : noTeam,
                             withTeams ? uint16_t(9) : noTeam});
    AddRosterPlayer(roster, {70004, "Avocet", 0, Msg::QUEUED, 0, noTeam, noTeam});
    return scene.make(data, roster);
}

// A plain pair that lets a row write its teams in braces, such as {7, 3}. Capacity turns the pairs
// into the message list.
struct TeamCap
{
    uint16_t id;
    uint16_t capacity;
};

// One call and its expected result. The sent text is compared only when local is kSent, so rows
// that settle locally leave it empty.
struct Row
{
    const char* what;
    bool withTeams;
    // Returns the job id of the call, which the loop needs to answer the request. The lambda gets
    // the game at run time because each row has its own, so members are looked up inside the call.
    std::function<uint32_t(Game&, const GMAPI::GameCallback&)> call;
    // kSent when the request goes; else what the callback hears without it.
    uint32_t local;
    const char* sent;
};

// An empty team vector selects the overload without a team list instead of passing an empty one.
// The row for a team game without its list depends on this.
uint32_t Capacity(Game& game, uint16_t publicSlots, uint16_t privateSlots, std::vector<TeamCap> teams,
                  const GMAPI::GameCallback& callback)
{
    // Index 0 is public and index 1 private. The values are 16 bits wide, so the row with 0xFFFF
    // and 1 adds up to 0x10000, which is 0 in 16 bits, and expects the same error as no slots at
    // all.
    const uint16_t slots[2] = {publicSlots, privateSlots};
    if (teams.empty())
        return game.setPlayerCapacity(slots, callback);
    Msg::TeamCapacityList list(kTemporaryMemoryGroup);
    // The order of the pairs is kept, since the expected text lists the teams as the row wrote
    // them.
    for (const TeamCap& team : teams)
    {
        Msg::TeamCapacity* entry = list.pullBack();
        entry->setTeamId(team.id);
        entry->setTeamCapacity(team.capacity);
    }
    // With teams, their capacities have to add up to the slots. For 6 + 2 slots, 3 + 2 + 3 = 8 is
    // sent, while 3 + 2 + 2 = 7 is refused with 0x00FE0004. The row with an unknown team 5 also
    // adds up, 3 + 0 + 4 against 5 + 2, and so it goes.
    return game.setPlayerCapacity(slots, list, callback);
}

// The usual game: 6 public and 2 private slots of at most 8, public 2 and private 1 players; teams
// 7 (1 player), 0xFFFE (none) and 9 (2 players); settings 0x111 (host migration on); host 70002.
const Row kRows[] = {
    {"an attribute as it stands, its name in another case", true,
     [](Game& g, const auto& cb) { return g.setGameAttributeValue("TRACK", "Harbour", cb); }, 0, ""},
    {"an attribute whose value differs in case only", true,
     [](Game& g, const auto& cb) { return g.setGameAttributeValue("track", "harbour", cb); }, kSent,
     "7: game 20816 track=harbour"},
    {"a new attribute", true, [](Game& g, const auto& cb) { return g.setGameAttributeValue("weather", "rain", cb); },
     kSent, "7: game 20816 weather=rain"},
    {"an empty attribute map", true,
     [](Game& g, const auto& cb) {
         // No pairs means nothing to change, so the row expects success without a request, not an
         // error.
         TdfStringMap none(kTemporaryMemoryGroup);
         return g.setGameAttributes(none, cb);
     },
     0, ""},
    {"the capacity as it stands, without teams", false,
     [](Game& g, const auto& cb) { return Capacity(g, 6, 2, {}, cb); }, 0, ""},
    {"a smaller capacity without teams", false, [](Game& g, const auto& cb) { return Capacity(g, 4, 2, {}, cb); },
     kSent, "5: game 20816 slots 4 2 teams"},
    {"private slots below the private players", false,
     [](Game& g, const auto& cb) { return Capacity(g, 6, 0, {}, cb); }, 0x00E60004u, ""},
    {"no slots at all", false, [](Game& g, const auto& cb) { return Capacity(g, 0, 0, {}, cb); }, 0x00E80004u, ""},
    {"a total that wraps to 0", false, [](Game& g, const auto& cb) { return Capacity(g, 0xFFFF, 1, {}, cb); },
     0x00E80004u, ""},
    {"above the game's most", false, [](Game& g, const auto& cb) { return Capacity(g, 7, 2, {}, cb); }, 0x00E70004u,
     ""},
    {"the capacity as it stands with its teams always goes", true,
     [](Game& g, const auto& cb) { return Capacity(g, 6, 2, {{7, 3}, {0xFFFE, 2}, {9, 3}}, cb); }, kSent,
     "5: game 20816 slots 6 2 teams 7:3 65534:2 9:3"},
    {"a team game without its team list", true, [](Game& g, const auto& cb) { return Capacity(g, 6, 2, {}, cb); },
     0x00FA0004u, ""},
    {"fewer team capacities than teams", true,
     [](Game& g, const auto& cb) { return Capacity(g, 6, 2, {{7, 4}, {9, 4}}, cb); }, 0x00FA0004u, ""},
    {"team capacities short of the total", true,
     [](Game& g, const auto& cb) { return Capacity(g, 6, 2, {{7, 3}, {0xFFFE, 2}, {9, 2}}, cb); }, 0x00FE0004u, ""},
    {"a team below its players", true,
     [](Game& g, const auto& cb) { return Capacity(g, 6, 2, {{7, 0}, {0xFFFE, 4}, {9, 4}}, cb); }, 0x00E60004u, ""},
    // The walk stops at the public slots: the total is 1, which the teams match.
    {"public slots below the public players stop the walk", true,
     [](Game& g, const auto& cb) { return Capacity(g, 1, 2, {{7, 1}, {0xFFFE, 0}, {9, 0}}, cb); }, 0x00E60004u, ""},
    {"a team game above its most", true,
     [](Game& g, const auto& cb) { return Capacity(g, 7, 2, {{7, 3}, {0xFFFE, 2}, {9, 4}}, cb); }, 0x00E70004u, ""},
    {"a team the game does not have counts to the sum only", true,
     [](Game& g, const auto& cb) { return Capacity(g, 5, 2, {{7, 3}, {5, 0}, {9, 4}}, cb); }, kSent,
     "5: game 20816 slots 5 2 teams 7:3 5:0 9:4"},
    {"rename a team", true, [](Game& g, const auto& cb) { return g.changeGameTeamId(7, 12, cb); }, kSent,
     "109: game 20816 old 7 new 12 index 65535"},
    {"bind the unbound team", true, [](Game& g, const auto& cb) { return g.changeGameTeamId(0xFFFE, 12, cb); },
     kSent, "109: game 20816 old 65534 new 12 index 65535"},
    {"a team to its own id", true, [](Game& g, const auto& cb) { return g.changeGameTeamId(7, 7, cb); }, 0x00FB0004u,
     ""},
    {"a team to another team's id", true, [](Game& g, const auto& cb) { return g.changeGameTeamId(7, 9, cb); },
     0x00FB0004u, ""},
    {"the empty unbound team to itself", true,
     [](Game& g, const auto& cb) { return g.changeGameTeamId(0xFFFE, 0xFFFE, cb); }, 0, ""},
    {"a team with players unbound", true, [](Game& g, const auto& cb) { return g.changeGameTeamId(7, 0xFFFE, cb); },
     0x00FD0004u, ""},
    {"from no team", true, [](Game& g, const auto& cb) { return g.changeGameTeamId(0xFFFF, 12, cb); }, 0x00FD0004u,
     ""},
    {"to no team", true, [](Game& g, const auto& cb) { return g.changeGameTeamId(7, 0xFFFF, cb); }, 0x00FD0004u, ""},
    {"a team the game does not have", true, [](Game& g, const auto& cb) { return g.changeGameTeamId(12, 13, cb); },
     0x00FD0004u, ""},
    {"a game without teams", false, [](Game& g, const auto& cb) { return g.changeGameTeamId(7, 12, cb); },
     0x01000004u, ""},
    {"the host to a slot member", true,
     [](Game& g, const auto& cb) { return g.migrateHost(g.findPlayerById(70003), cb); }, kSent,
     "23: game 20816 host 70003"},
    {"the host to a queued member", true,
     [](Game& g, const auto& cb) { return g.migrateHost(g.findPlayerById(70004), cb); }, kSent,
     "23: game 20816 host 70004"},
    {"the host to nobody", true, [](Game& g, const auto& cb) { return g.migrateHost(nullptr, cb); }, 0x40010000u, ""},
    {"the host to itself", true, [](Game& g, const auto& cb) { return g.migrateHost(g.findPlayerById(70002), cb); },
     0x01FA0004u, ""},
};

// Every row passes through the same checks up to the split on kSent. A failed ASSERT leaves the
// whole test, so later rows do not run, while a failed EXPECT lets the loop go on; the trace names
// the row in both cases.
TEST(GameChangeRequestTest, EachRequestSettlesRefusesOrSendsAndTheCallbackHearsTheGame)
{
    for (const Row& row : kRows)
    {
        SCOPED_TRACE(row.what);
        OnlineGameScene scene;
        // A new scene and game per row keep requests and heard outcomes from adding up, which the
        // exact counts below rely on.
        Game* game = MakeGame(scene, row.withTeams);
        const uint32_t jobId = row.call(*game, scene.outcomes.gameCallback());
        // A call that settles locally also returns a job id, so a caller cannot tell from the id
        // whether a request went.
        ASSERT_NE(jobId, 0u);
        // Holds for both kinds of row: a local result is also reported later, so callers may
        // finish their own work before the callback runs.
        EXPECT_TRUE(scene.outcomes.heard.empty()) << "called back inside the call";
        if (row.local != kSent)
        {
            EXPECT_TRUE(scene.service->requests().empty());
            // Local results are delivered here. The request list is checked before this step, so
            // it shows what the call itself did.
            scene.service->idle();
            ASSERT_EQ(scene.outcomes.heard.size(), 1u);
            EXPECT_EQ(scene.outcomes.heard[0].error, row.local);
            EXPECT_EQ(scene.outcomes.heard[0].subject, game);
            continue;
        }
        // Must come before SentText, which needs a recorded request and reads only the last one.
        ASSERT_EQ(scene.service->requests().size(), 1u);
        EXPECT_EQ(SentText(*scene.service), row.sent);
        EXPECT_EQ(scene.service->lastRequest().timeoutMs, 10000u);
        // The id returned to the caller is the one the service knows the request by, which is what
        // lets the reply below find it.
        EXPECT_EQ(scene.service->lastRequest().jobId, jobId);
        ASSERT_TRUE(scene.service->replyError(jobId, kServiceRefusal, nullptr));
        scene.service->idle();
        ASSERT_EQ(scene.outcomes.heard.size(), 1u);
        EXPECT_EQ(scene.outcomes.heard[0].error, kServiceRefusal);
        EXPECT_EQ(scene.outcomes.heard[0].subject, game);
        // The copy is the service's to change.
        EXPECT_EQ(game->getSlotCapacity(0), 6u);
        // The comparison respects case, so the row that sent "harbour" would fail here if the game
        // had taken the value over before the service confirmed it.
        EXPECT_STREQ(game->getGameAttributeValue("track"), "Harbour");
        // In a game without teams, index 0 has no team and the lookup gives 0xFFFF.
        EXPECT_EQ(game->getTeamIdByIndex(0), row.withTeams ? 7u : 0xFFFFu);
    }
}

// Fixes the order of the checks in migrateHost: a missing player and the present host are refused
// with their own codes even when migration is off, so the setting must be tested after both.
TEST(GameChangeRequestTest, HostMigrationOffRefusesAnyOtherHostButTheHostItselfFirst)
{
    OnlineGameScene scene;
    // 0x101 is the usual 0x111 without bit 0x10, which leaves the rest of the game as in the
    // tables.
    Game* game = MakeGame(scene, true, 0x101u);
    // Outcomes are heard in the order of the calls, so the three indexes below match a slot
    // member, the present host 70002 and nobody.
    game->migrateHost(game->findPlayerById(70003), scene.outcomes.gameCallback());
    game->migrateHost(game->findPlayerById(70002), scene.outcomes.gameCallback());
    game->migrateHost(nullptr, scene.outcomes.gameCallback());
    scene.service->idle();
    ASSERT_EQ(scene.outcomes.heard.size(), 3u);
    EXPECT_EQ(scene.outcomes.heard[0].error, 0x01F90004u) << "GAMEMANAGER_ERR_MIGRATION_NOT_SUPPORTED";
    EXPECT_EQ(scene.outcomes.heard[1].error, 0x01FA0004u) << "GAMEMANAGER_ERR_INVALID_NEWHOST";
    EXPECT_EQ(scene.outcomes.heard[2].error, 0x40010000u) << "ERR_SYSTEM";
    EXPECT_TRUE(scene.service->requests().empty());
}

TEST(GameChangeRequestTest, AttributeMapsMergeKeysWithoutRegardToCase)
{
    OnlineGameScene scene;
    Game* game = MakeGame(scene, true);
    TdfStringMap attributes(kTemporaryMemoryGroup);
    attributes.insert("Weather")->set("rain");
    // The game already holds laps with the value 3, so this pair is a real change and has to be
    // sent.
    attributes.insert("laps")->set("5");
    Player* local = game->getLocalPlayer();
    ASSERT_NE(local, nullptr);

    // This request is never answered, so its callback stays silent and the count at the end covers
    // the member's request alone.
    game->setGameAttributes(attributes, scene.outcomes.gameCallback());
    // Weather was inserted first but laps comes first in the request. A comparison by character
    // code would put the capital W ahead of the small l, so the keys are ordered without regard to
    // case.
    EXPECT_EQ(SentText(*scene.service), "7: game 20816 laps=5 Weather=rain");

    // A member's map goes as given, under the member's own id.
    TdfStringMap first(kTemporaryMemoryGroup);
    first.insert("Car")->set("coupe");
    const uint32_t jobId = local->setPlayerAttributes(&first, scene.outcomes.playerCallback());
    EXPECT_EQ(SentText(*scene.service), "8: game 20816 player 70001 Car=coupe");
    // A reply without an error makes the callback hear 0. The job id picks out the member's
    // request while the game's request is still open.
    ASSERT_TRUE(scene.service->reply(jobId, nullptr));
    scene.service->idle();
    ASSERT_EQ(scene.outcomes.heard.size(), 1u);
    EXPECT_EQ(scene.outcomes.heard[0].error, 0u);
    // Player callbacks report the member itself as the subject, not the game it belongs to.
    EXPECT_EQ(scene.outcomes.heard[0].subject, local);
}

TEST(GameChangeRequestTest, PlayerAttributesSettleLocallyWhenNothingChanges)
{
    OnlineGameScene scene;
    // Builds its own game because the member needs an attribute from the start, which has to be in
    // the roster before the scene makes the game.
    Msg::ReplicatedGameData data(kTemporaryMemoryGroup);
    FillGameData(data);
    Msg::ReplicatedGamePlayerList roster(kTemporaryMemoryGroup);
    AddRosterPlayer(roster, {kLocalRacer, kLocalName, 2, Msg::ACTIVE_CONNECTED, 0, 0, 7});
    roster.at(0)->getPlayerAttribs().insert("Car")->set("Coupe");
    Game* game = scene.make(data, roster);
    Player* local = game->getLocalPlayer();
    ASSERT_NE(local, nullptr);
    EXPECT_STREQ(local->getPlayerAttributeValue("CAR"), "Coupe");
    // An unknown name and a null name both give null, not an empty string, so callers must check
    // before they read the value.
    EXPECT_EQ(local->getPlayerAttributeValue("colour"), nullptr);
    EXPECT_EQ(local->getPlayerAttributeValue(nullptr), nullptr);

    TdfStringMap none(kTemporaryMemoryGroup);
    // The three calls with nothing to change are the same value under a key in another case, a
    // null map and an empty map. All report success.
    local->setPlayerAttributeValue("car", "Coupe", scene.outcomes.playerCallback());
    local->setPlayerAttributes(nullptr, scene.outcomes.playerCallback());
    local->setPlayerAttributes(&none, scene.outcomes.playerCallback());
    EXPECT_TRUE(scene.service->requests().empty());
    // Only the case of the value differs from "Coupe", and that is enough to send it. The key goes
    // as the caller wrote it, not as the member holds it.
    local->setPlayerAttributeValue("car", "coupe", scene.outcomes.playerCallback());
    EXPECT_EQ(SentText(*scene.service), "8: game 20816 player 70001 car=coupe");
    scene.service->idle();
    // The fourth call is missing from the count because its request has no reply yet; the three
    // local successes are delivered.
    ASSERT_EQ(scene.outcomes.heard.size(), 3u);
    for (const HeardOutcome& heard : scene.outcomes.heard)
    {
        EXPECT_EQ(heard.error, 0u);
        EXPECT_EQ(heard.subject, local);
    }
}

// Keeps the player apart from the game because these callbacks pass both, and the player may be
// null while the game is not.
struct HeardWithPlayer
{
    uint32_t error;
    Game* game;
    Player* player;
};

// Records the outcomes of callbacks that carry a player, in the order they arrive.
class PlayerOutcomes
{
public:
    void heardIt(uint32_t error, Game* game, Player* player) { heard.push_back({error, game, player}); }
    // The callback is bound to this object, so the object must stay alive and in place until the
    // last callback has been delivered.
    GMAPI::GamePlayerCallback callback() { return GMAPI::GamePlayerCallback::bind<&PlayerOutcomes::heardIt>(this); }
    std::vector<HeardWithPlayer> heard;
};

// The counterpart of Row for calls that take a player; local and sent follow the same rules.
struct PlayerRow
{
    const char* what;
    // An id of 0 means that no player is looked up, and the call of such a row passes null itself.
    int64_t playerId;
    std::function<uint32_t(Game&, Player*, const GMAPI::GamePlayerCallback&)> call;
    uint32_t local;
    const char* sent;
};

const PlayerRow kPlayerRows[] = {
    {"add an administrator", 70003, [](Game& g, Player* p, const auto& cb) { return g.addAdminPlayer(p, cb); }, kSent,
     "106: game 20816 player 70003"},
    {"remove an administrator", 70004,
     [](Game& g, Player* p, const auto& cb) { return g.removeAdminPlayer(p, cb); }, kSent,
     "107: game 20816 player 70004"},
    {"hand the administrator role on", kLocalRacer,
     [](Game& g, Player* p, const auto& cb) { return g.migrateAdminPlayer(p, cb); }, kSent,
     "110: game 20816 player 70001"},
    {"kick a member", 70002, [](Game& g, Player* p, const auto& cb) { return g.kickPlayer(p, false, 0x1234, cb); },
     kSent, "11: game 20816 player 70002 reason 8 context 4660"},
    {"kick and ban a queued member", 70004,
     [](Game& g, Player* p, const auto& cb) { return g.kickPlayer(p, true, 7, cb); }, kSent,
     "11: game 20816 player 70004 reason 9 context 7"},
    {"kick the local racer", kLocalRacer,
     [](Game& g, Player* p, const auto& cb) { return g.kickPlayer(p, false, 0, cb); }, 0x006B0004u, ""},
    {"kick nobody", 0, [](Game& g, Player*, const auto& cb) { return g.kickPlayer(nullptr, false, 0, cb); },
     0x00650004u, ""},
    {"add nobody", 0, [](Game& g, Player*, const auto& cb) { return g.addAdminPlayer(nullptr, cb); }, 0x00650004u,
     ""},
};

// Sent rows run twice: first with the player present and an error reply, then with the player gone
// and a successful one. Together they show that the player in the callback depends on who is in
// the game when the answer comes, not on the pointer that was passed in.
TEST(GameChangeRequestTest, AdministratorAndKickRequestsFindTheirPlayerAgainOnTheAnswer)
{
    for (const PlayerRow& row : kPlayerRows)
    {
        SCOPED_TRACE(row.what);
        OnlineGameScene scene;
        Game* game = MakeGame(scene, true);
        Player* player = row.playerId != 0 ? game->findPlayerById(row.playerId) : nullptr;
        PlayerOutcomes outcomes;
        const uint32_t jobId = row.call(*game, player, outcomes.callback());
        ASSERT_NE(jobId, 0u);
        EXPECT_TRUE(outcomes.heard.empty());
        if (row.local != kSent)
        {
            EXPECT_TRUE(scene.service->requests().empty());
            scene.service->idle();
            ASSERT_EQ(outcomes.heard.size(), 1u);
            EXPECT_EQ(outcomes.heard[0].error, row.local);
            EXPECT_EQ(outcomes.heard[0].game, game);
            // A local refusal reports the pointer the caller gave: the local racer when that
            // member is kicked, and null for the rows that name nobody.
            EXPECT_EQ(outcomes.heard[0].player, player);
            continue;
        }
        EXPECT_EQ(SentText(*scene.service), row.sent);
        EXPECT_EQ(scene.service->lastRequest().timeoutMs, 10000u);
        ASSERT_TRUE(scene.service->replyError(jobId, kServiceRefusal, nullptr));
        scene.service->idle();
        ASSERT_EQ(outcomes.heard.size(), 1u);
        EXPECT_EQ(outcomes.heard[0].error, kServiceRefusal);
        // The service's refusal changes nothing about membership, so the player is still found and
        // reported along with the error.
        EXPECT_EQ(outcomes.heard[0].player, player);

        // Once the player has gone, the answer names nobody.
        const uint32_t again = row.call(*game, player, outcomes.callback());
        // The player leaves while the second request is open. It is detached before it is freed,
        // and after that the pointer must not be used, so the checks below compare with null only.
        game->detachPlayer(player);
        game->freePlayer(player);
        ASSERT_TRUE(scene.service->reply(again, nullptr));
        scene.service->idle();
        ASSERT_EQ(outcomes.heard.size(), 2u);
        EXPECT_EQ(outcomes.heard[1].error, 0u);
        EXPECT_EQ(outcomes.heard[1].game, game);
        // A null player with error 0 is a valid outcome: the request succeeded, but the member
        // left before the answer. Callbacks must allow for it.
        EXPECT_EQ(outcomes.heard[1].player, nullptr);
    }
}

TEST(GameChangeRequestTest, APlayerOfAnotherGameIsNoMember)
{
    OnlineGameScene scene;
    Game* game = MakeGame(scene, true);
    Msg::ReplicatedGameData data(kTemporaryMemoryGroup);
    FillGameData(data);
    // A game id of its own lets both games exist in the scene at once. Without it this game would
    // carry the id that FillGameData sets, the same as the first.
    data.setGameId(0x6000u);
    Msg::ReplicatedGamePlayerList roster(kTemporaryMemoryGroup);
    // Same slot as a member of the first game, yet not that member.
    AddRosterPlayer(roster, {70009, "Gannet", 5, Msg::ACTIVE_CONNECTED, 1, 0, 7});
    Game* other = scene.make(data, roster);
    Player* stranger = other->findPlayerById(70009);
    ASSERT_NE(stranger, nullptr);
    PlayerOutcomes outcomes;
    // All four calls get a live player object, so the refusal has to come from a membership check
    // and not from a null check. Slot 5 is also held by 70003 in the first game, so comparing
    // slots alone would let the stranger pass.
    game->addAdminPlayer(stranger, outcomes.callback());
    game->removeAdminPlayer(stranger, outcomes.callback());
    game->migrateAdminPlayer(stranger, outcomes.callback());
    game->kickPlayer(stranger, true, 0, outcomes.callback());
    game->migrateHost(stranger, scene.outcomes.gameCallback());
    EXPECT_TRUE(scene.service->requests().empty());
    scene.service->idle();
    ASSERT_EQ(outcomes.heard.size(), 4u);
    for (const HeardWithPlayer& heard : outcomes.heard)
    {
        EXPECT_EQ(heard.error, 0x00650004u) << "GAMEMANAGER_ERR_PLAYER_NOT_FOUND";
        // The stranger is handed back as passed in, although the game does not know it as a
        // member.
        EXPECT_EQ(heard.player, stranger);
    }
    ASSERT_EQ(scene.outcomes.heard.size(), 1u);
    // migrateHost has its own code for a player it cannot accept. Migration is on in this game, so
    // the setting is not what refuses the call.
    EXPECT_EQ(scene.outcomes.heard[0].error, 0x01FA0004u) << "GAMEMANAGER_ERR_INVALID_NEWHOST";
}

// Leaves three pieces of work open, a local success and two sent requests, and destroys the game
// before any idle step could deliver them.
TEST(GameChangeRequestTest, DestroyingTheGameDropsItsPendingReportsAndRequestsUnheard)
{
    OnlineGameScene scene;
    Game* game = MakeGame(scene, true);
    PlayerOutcomes outcomes;
    // Same value as the game holds, so this settles locally and its report is waiting when the
    // game goes.
    game->setGameAttributeValue("track", "Harbour", scene.outcomes.gameCallback());
    const uint32_t sent = game->setGameAttributeValue("track", "Dock", scene.outcomes.gameCallback());
    game->kickPlayer(game->findPlayerById(70002), false, 0, outcomes.callback());
    scene.destroy(game);
    // Whether the service still accepts this reply is not checked; what counts is that neither the
    // reply nor the idle step reaches a callback. The game pointer is no longer valid here, so
    // only the saved job id is used.
    scene.service->reply(sent, nullptr);
    scene.service->idle();
    EXPECT_TRUE(scene.outcomes.heard.empty());
    EXPECT_TRUE(outcomes.heard.empty());
}
} // namespace Fenra::Testing::ChangeRequests
