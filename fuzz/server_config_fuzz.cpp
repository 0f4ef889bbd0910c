// The server configuration the Util service keeps: a fetched "Url" or "Game" map of any bytes,
// decoded as its answer is, taken by the service and read back as the game reads it. Whatever
// the server sends, every value reads as text, number and flag without leaving its string, and
// every web-service address is built terminated within its capacity.
#include "fuzz/fuzz_harness.h"
#include "fuzz/online_fuzz_support.h"
#include "network/network_module.h"
#include "network/online_state_seam.h"
#include "network/service_url.h"
#include "online/client/components/util_component.h"
#include "online/client/tdf/heat2_decoder.h"
#include "online/client/tdf/raw_buffer.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace Fenra;

// An input is cut into a map selector, an encoded response and a probe string. The response is
// decoded, handed to the service as if its fetch job had finished, and every key in the decoded
// map is then looked up through the service. Run puts its own module state in the directory's
// network slot for this and restores the old pointer at the end. Seeds writes its fields in the
// order Run reads them, one input per map.
void Run(const uint8_t* data, size_t size)
{
    dovfuzz::OnlineAllocator();
    dovfuzz::Input in(data, size);
    const uint32_t which = in.Below(2);
    const std::string bytes = in.Text(65536);
    const std::string probe = in.Text(300);

    std::unique_ptr<NetworkModule> module = MakeNetworkModuleWithChannels();
    NetworkModuleState state{module.get()};
    void* saved = GetModuleDirectory().GetInboxSlot(InboxSlot::NetworkHandle);
    GetModuleDirectory().SetInboxSlot(InboxSlot::NetworkHandle, &state);
    {
        Util::FetchConfigResponse response(kDefaultMemoryGroup);
        // The extra byte keeps the block non-empty for an empty text; the buffer is told only
        // about bytes.size() of them.
        std::unique_ptr<uint8_t[]> payload(new uint8_t[bytes.size() + 1]);
        std::memcpy(payload.get(), bytes.data(), bytes.size());
        RawBuffer buffer(payload.get(), uint32_t(bytes.size()));
        buffer.put(uint32_t(bytes.size()));
        Heat2Decoder decoder(false);
        // Nothing here depends on the decode succeeding: a response that breaks off partway goes
        // on to the service with whatever entries it has.
        decoder.decode(buffer, response);
        UtilService& util = module->session.util;
        OnlineStateSeam::SetFetchJobs(util, 11, 12);
        // The job number decides which map the answer fills, so it must match the pair set just
        // above: which 0 finishes job 11 and which 1 finishes job 12. The map must then exist even
        // when the response held no entries.
        util.OnFetchConfig(&response, 0, which == 0 ? 11 : 12);
        DOV_FUZZ_CHECK(util.HasMap(which));
        const Util::ConfigMap& map = response.getConfig();
        for (uint32_t i = 0; i < map.mapSize(); ++i)
        {
            const char* key = map.entryAt(i)->key.c_str();
            // A key longer than kKeyChars is the one kind allowed to be missing. Its text lookup
            // below must still give a string, not null.
            DOV_FUZZ_CHECK(util.HasConfigKey(which, key) || std::strlen(key) > UtilService::kKeyChars);
            const char* text = util.GetConfigText(which, key);
            DOV_FUZZ_CHECK(text != nullptr);
            (void)util.GetConfigInt(which, key);
            (void)util.GetConfigBool(which, key);
        }
        DOV_FUZZ_CHECK(util.GetConfigText(which, probe.c_str()) != nullptr);
        (void)util.GetConfigInt(which, probe.c_str());
        // The bound is inclusive on purpose: the last pass uses a kind one past the valid ones,
        // which must still leave terminated text.
        for (uint32_t kind = 0; kind <= ServiceUrl::kKindCount; ++kind)
        {
            ServiceUrl url;
            url.Build(kind);
            // strnlen returns kCapacity when it meets no terminator, so a strictly smaller result
            // proves there is one inside the buffer.
            DOV_FUZZ_CHECK(strnlen(url.GetText(), ServiceUrl::kCapacity) < ServiceUrl::kCapacity);
            url.AddParameter("q", probe.c_str());
            DOV_FUZZ_CHECK(strnlen(url.GetText(), ServiceUrl::kCapacity) < ServiceUrl::kCapacity);
        }
    }
    // The slot still holds the address of a local, so it has to be put back before returning.
    GetModuleDirectory().SetInboxSlot(InboxSlot::NetworkHandle, saved);
}

std::vector<std::string> Seeds()
{
    dovfuzz::OnlineAllocator();
    std::vector<std::string> seeds;
    Util::FetchConfigResponse urls(kDefaultMemoryGroup);
    urls.getConfig().insert("vantix_host")->set("https://svc.dovgame.test");
    urls.getConfig().insert("page_data")->set("pages/%s/data");
    urls.getConfig().insert("event")->set("t");
    Util::FetchConfigResponse game(kDefaultMemoryGroup);
    game.getConfig().insert("laps")->set("7");
    game.getConfig().insert("off")->set("0");
    // Does not fit in 32 bits, so the integer lookup meets an overflowing number.
    game.getConfig().insert("big")->set("99999999999");
    const auto text = [](const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); };
    std::string seed;
    dovfuzz::PutU32(seed, 0);
    dovfuzz::PutText(seed, text(dovfuzz::Heat2Bytes(urls)));
    dovfuzz::PutText(seed, "page_data");
    seeds.push_back(seed);
    seed.clear();
    dovfuzz::PutU32(seed, 1);
    dovfuzz::PutText(seed, text(dovfuzz::Heat2Bytes(game)));
    dovfuzz::PutText(seed, "laps");
    seeds.push_back(seed);
    return seeds;
}
} // namespace

DOV_FUZZ_HARNESS(server_config, Run, Seeds)
