// Message box notifications as the connection hands them to a user's proxy, with the messaging
// layer's listeners behind it: a 32-bit id and the payload bytes. Whatever the bytes, a listener
// hears only a message that decoded whole, in the notification's own group, once for each list,
// and nothing the dispatch made outlives it.
#include "fuzz/fuzz_harness.h"
#include "fuzz/online_fuzz_support.h"
#include "online/client/core/component_manager.h"
#include "online/client/tdf/heat2_decoder.h"
#include "online/components/messaging/messaging_component.h"

#include <cstring>
#include <memory>
#include <vector>

namespace
{
using namespace Fenra;

struct MessageEar
{
    uint32_t heard = 0;
    void hear(Messaging::ServerMessage* message)
    {
        DOV_FUZZ_CHECK(message != nullptr);
        DOV_FUZZ_CHECK(message->getMemoryGroup() == 0x81);
        const std::vector<uint8_t> bytes = dovfuzz::Heat2Bytes(*message);
        Messaging::ServerMessage again(1);
        RawBuffer buffer(const_cast<uint8_t*>(bytes.data()), uint32_t(bytes.size()));
        buffer.put(uint32_t(bytes.size()));
        Heat2Decoder decoder(false);
        DOV_FUZZ_CHECK(decoder.decode(buffer, again) == 0);
        DOV_FUZZ_CHECK(again.getMessageId() == message->getMessageId());
        DOV_FUZZ_CHECK(again.getPayload().getAttributes().mapSize() == message->getPayload().getAttributes().mapSize());
        ++heard;
    }
};

void RunMessagingNotification(const uint8_t* data, size_t size)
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
        MessagingComponent::addToManager(manager);
        auto* proxy = static_cast<MessagingComponent*>(manager.getComponent(15));
        DOV_FUZZ_CHECK(proxy != nullptr);
        MessageEar ear;
        proxy->setNotificationHandler(Messaging::MessageHandler::bind<&MessageEar::hear>(&ear));
        manager.onNotification(15, id, payload.get(), uint32_t(length));
        DOV_FUZZ_CHECK(ear.heard <= 1);
        DOV_FUZZ_CHECK(uint16_t(id) == 1 || ear.heard == 0);
    }
    DOV_FUZZ_CHECK(allocator.Live() == live);
}

std::vector<std::string> MessagingNotificationSeeds()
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
    Messaging::ServerMessage live(1);
    live.setMessageId(4011u);
    live.setSourceName("Razorback");
    live.getSource() = FenraObjectId{int64_t(0x100000007), {0x7802, 1}};
    live.getPayload().getTarget() = FenraObjectId{int64_t(88), {0x7802, 1}};
    live.getPayload().setTag(1u);
    live.getPayload().getAttributes().insert(7)->set("see you at the docks");
    add(1, live);
    Messaging::ServerMessage fetched(1);
    fetched.getFlags().setBits(1u);
    fetched.setTimestamp(1767100000u);
    fetched.getPayload().getFlags().setBits(5u);
    add(0x00020001u, fetched);
    add(2, live);
    return seeds;
}
} // namespace

DOV_FUZZ_HARNESS(messaging_notification, RunMessagingNotification, MessagingNotificationSeeds)
