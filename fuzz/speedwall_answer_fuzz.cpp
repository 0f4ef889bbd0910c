// A speedwall answer from the web service reaching the challenge results: the input's first byte
// says where the new time goes in the display (and whether it is inserted), the next eight the
// time, the rest is the answer's text. Whatever arrives, the getters answer within their ranges
// and the display keeps at most three entries, each with a position.
#include "fuzz/fuzz_harness.h"
#include "app/modules/module_directory.h"
#include "gamelogic/game_logic_module.h"
#include "network/network_module.h"
#include "network/network_request_pool.h"
#include "network/online_state_seam.h"

#include <memory>

namespace
{
struct World
{
    std::unique_ptr<NetworkModuleInput> outgoing = std::make_unique<NetworkModuleInput>();
    std::unique_ptr<GameLogicModule> module;
    ScopedSessionState session;
    World()
    {
        outgoing->Construct();
        GetModuleDirectory().SetInboxSlot(InboxSlot::NetworkInput, outgoing.get());
        module = std::make_unique<GameLogicModule>();
        session.LogIn();
        Competitor& local = module->competitors.records[0];
        local.active = 1;
        local.index = 0;
        local.type = kCompetitorLocalPlayer;
        local.name[0] = u'M';
        module->competitors.localIndex = 0;
        // The profile's best time of challenge 12: a successful event result.
        module->saveGame.StartFreshProfile();
        ProfileQuery best("events");
        best.AddKey("event_id", kProfileInt32, 12);
        best.AddUpdate("success", kProfileBool, 1, kProfileSet);
        best.AddUpdate("time", kProfileInt64, 61000000, kProfileSet);
        module->saveGame.profile.RunUpdate(best);
        module->modes.challengeMode->GetLaunchSettings()->challengeId = 12;
    }
};

void Run(const uint8_t* data, size_t size)
{
    static World world;
    dovfuzz::Input input(data, size);
    const uint8_t place = input.U8();
    const int64_t time = int64_t(input.U64());
    const std::string text = input.Rest();
    ChallengeResults& r = world.module->modes.challengeMode->results;
    r.Init(world.module.get());
    r.requestedChallengeId = 12;
    r.Update();
    DOV_FUZZ_CHECK(world.module->webService.GetPending() == &r.speedwallQuery);
    world.module->webService.Answer(text.data(), uint32_t(text.size()));
    DOV_FUZZ_CHECK(r.speedwallQuery.state == WebServiceClient::kAnswered ||
                   r.speedwallQuery.state == WebServiceClient::kFailed);
    const uint32_t count = r.GetSpeedwallCount();
    for (uint32_t i = 0; i < count && i < 300; ++i)
    {
        int64_t t = 0;
        r.GetSpeedwallTime(t, i);
        (void)r.GetSpeedwallPosition(i);
        (void)r.GetSpeedwallName(i);
    }
    const int32_t user = r.GetUserSpeedwallPosition();
    DOV_FUZZ_CHECK(user == -1 || (user >= 1 && uint32_t(user) <= count));
    int64_t mine = 0;
    r.GetMyTime(mine);
    (void)r.GetMyBounty();
    r.BuildSpeedwallDisplay(int32_t(int8_t(place >> 1)), time, (place & 1) != 0);
    DOV_FUZZ_CHECK(r.displayCount <= ChallengeResults::kDisplayEntries);
    for (uint32_t i = 0; i < r.displayCount; ++i)
        DOV_FUZZ_CHECK(r.display[i].name.GetLength() < ChallengeResults::kNameCapacity);
    r.Shutdown();
}

std::vector<std::string> Seeds()
{
    auto seed = [](uint8_t place, uint64_t time, const char* json)
    {
        std::string s;
        dovfuzz::PutU8(s, place);
        dovfuzz::PutU64(s, time);
        s += json;
        return s;
    };
    return {
        seed(5, 55000000,
             "{\"speedwall\": [{\"pos\": 1, \"gamertag\": \"a\", \"timems\": 50000, \"isUser\": false}, "
             "{\"pos\": 2, \"gamertag\": \"Me\", \"timems\": 70000, \"isUser\": true}], \"myTime\": 70000, "
             "\"myBounty\": 1500}"),
        seed(2, 1, "{\"speedwall\": [5, {\"timems\": 9223372036854775807}], \"myTime\": \"x\"}"),
        seed(7, 3, "[1, 2, 3]"),
    };
}
} // namespace

DOV_FUZZ_HARNESS(speedwall_answer, Run, Seeds)
