// GameManager notifications as the connection hands them to a user's proxy: a 32-bit id and the
// payload bytes. Every handler is set; whatever the bytes, a handler hears only a message that
// decoded whole, in the notification's own group, and nothing the dispatch made outlives it.
#include "fuzz/fuzz_harness.h"
#include "fuzz/online_fuzz_support.h"
#include "online/client/core/component_manager.h"
#include "online/client/tdf/heat2_decoder.h"
#include "online/gamemanager/component/gamemanager_component.h"

#include <cstring>
#include <memory>
#include <vector>

namespace
{
using namespace Fenra;
using namespace Fenra::GameManager;

struct NotificationEar
{
    uint32_t heard = 0;
    template <class Message> void hear(Message* message)
    {
        DOV_FUZZ_CHECK(message != nullptr);
        DOV_FUZZ_CHECK(message->getMemoryGroup() == 0x81);
        // What was heard encodes and reads back the same.
        const std::vector<uint8_t> bytes = dovfuzz::Heat2Bytes(*message);
        Message again(1);
        RawBuffer buffer(const_cast<uint8_t*>(bytes.data()), uint32_t(bytes.size()));
        buffer.put(uint32_t(bytes.size()));
        Heat2Decoder decoder(false);
        DOV_FUZZ_CHECK(decoder.decode(buffer, again) == 0);
        ++heard;
    }
};

void RunGameManagerNotification(const uint8_t* data, size_t size)
{
    dovfuzz::MallocAllocator& allocator = dovfuzz::OnlineAllocator();
    dovfuzz::Input input(data, size);
    const uint32_t id = input.U32();
    size_t length = 0;
    const uint8_t* rest = input.Take(input.Remaining(), &length);
    // The payload in memory of exactly its size, so a read past it is reported.
    std::unique_ptr<uint8_t[]> payload(new uint8_t[length > 0 ? length : 1]);
    if (length > 0)
        std::memcpy(payload.get(), rest, length);

    const int32_t live = allocator.Live();
    {
        ComponentManager manager(nullptr, 0);
        addGameManagerComponent(manager);
        auto* proxy = static_cast<GameManagerComponent*>(manager.getComponent(4));
        DOV_FUZZ_CHECK(proxy != nullptr);
        NotificationEar ear;
#define GM_FUZZ_SET_HANDLER(slot, notificationId, Name, Class)                                               \
    proxy->set##Name##Handler(Functor<Class*>::bind<&NotificationEar::hear<Class>>(&ear));
        FENRA_GAMEMANAGER_NOTIFICATIONS(GM_FUZZ_SET_HANDLER)
#undef GM_FUZZ_SET_HANDLER
        manager.onNotification(4, id, payload.get(), uint32_t(length));
        DOV_FUZZ_CHECK(ear.heard <= 1);
    }
    DOV_FUZZ_CHECK(allocator.Live() == live);
}

std::vector<std::string> GameManagerNotificationSeeds()
{
    dovfuzz::OnlineAllocator();
    std::vector<std::string> seeds;
    auto add = [&](uint32_t id, Tdf& message)
    {
        std::string seed;
        dovfuzz::PutU32(seed, id);
        const std::vector<uint8_t> bytes = dovfuzz::Heat2Bytes(message);
        seeds.push_back(seed + std::string(bytes.begin(), bytes.end()));
    };
    NotifyGameSetup setup(1);
    setup.getGameData().setGameId(41u);
    setup.getGameData().setGameName("Harbour run");
    setup.getGameRoster().initVector(2);
    setup.getGameRoster().at(1)->setPersonaName("Ash");
    setup.getSetupReason().switchActiveMember(kDatalessSetupContextMember);
    add(20, setup);
    add(0x00070014u, setup);
    NotifyPlayerRemoved removed(1);
    removed.setGameId(41u);
    removed.setPlayerId(int64_t(9000000001));
    removed.setReason(PLAYER_LEFT);
    add(40, removed);
    NotifyGameStateChange state(1);
    state.setNewGameState(IN_GAME);
    add(100, state);
    add(119, state);
    return seeds;
}
} // namespace

DOV_FUZZ_HARNESS(gamemanager_notification, RunGameManagerNotification, GameManagerNotificationSeeds)
