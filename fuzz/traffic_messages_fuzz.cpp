// Packets of traffic messages from a peer: the input's first byte is the sender's slot, the rest
// the packet. A packet is taken whole or not at all; what is taken holds only counts and vehicle
// indexes that fit, and the traffic's network side keeps it without reading past its records.
#include "fuzz/fuzz_harness.h"
#include "network/bit_stream.h"
#include "network/network_message_channels.h"
#include "app/modules/module_directory.h"
#include "network/network_module.h"
#include "player/system_module.h"
#include "traffic/traffic_net_messages.h"
#include "traffic/traffic_net_sync.h"

#include <memory>

namespace
{
// Run reads packets with one of these and Seeds writes them with another, so both sides register
// the same messages in the same way. systemHandle takes system.get() while the object is being
// built, so system has to stay declared above it.
struct Receiver
{
    std::unique_ptr<NetworkModuleInput> input = std::make_unique<NetworkModuleInput>();
    NetworkMessageChannels channels{6};
    std::unique_ptr<TrafficNetSync> sync = std::make_unique<TrafficNetSync>();
    // A system module with synced time, so that crash messages are kept.
    std::unique_ptr<SystemModule> system = std::make_unique<SystemModule>();
    ModuleHandle systemHandle{system.get()};
    Receiver()
    {
        system->timeSync.state = NetworkTimeSync::kSynced;
        input->Construct();
        TrafficNetwork::Register(*input);
        // Register leaves its commands in input->channelCommands and this call passes them on to
        // the channels, so it has to follow Register.
        channels.ApplyCommands(input->channelCommands);
        sync->Construct(nullptr);
        sync->SetEpoch(0);
    }
};

void Run(const uint8_t* data, size_t size)
{
    // Built once and kept for the life of the process, so the sync's records pile up from one
    // input to the next and a result can depend on the inputs before it.
    static Receiver receiver;
    dovfuzz::Input input(data, size);
    // The remainder keeps the slot within 0 to 7 whatever the byte is: 0x0B gives slot 3.
    const uint32_t sender = input.U8() % 8;
    const std::string packet = input.Rest();
    std::vector<uint8_t> bytes(packet.begin(), packet.end());
    // The channels outlive the call, so the previous input's messages must go first; otherwise the
    // check that a refused packet leaves an empty list could trip on old ones.
    receiver.channels.ClearIncoming();
    BitStream stream;
    stream.InitForRead(bytes.data(), int32_t(bytes.size()));
    const bool taken = receiver.channels.ReadPacket(stream, sender) == NetworkMessageChannels::kPacketRead;
    DOV_FUZZ_CHECK(stream.readPosition <= stream.writePosition);
    RecordList* list = receiver.channels.GetIncomingMessages(TrafficNetwork::kEntityTypeId);
    DOV_FUZZ_CHECK(list != nullptr);
    // A refused packet must leave nothing in the list, even when its first messages were well
    // formed and only a later one was not.
    DOV_FUZZ_CHECK(taken || list->count == 0);
    DOV_FUZZ_CHECK(list->count <= list->capacity && list->used <= list->byteCapacity);
    // The directory is shared, so the receiver's system module sits in its slot only while
    // messages are handled, and the old value goes back after the loop.
    void* savedSystem = GetModuleDirectory().GetHandleSlot(HandleSlot::System);
    GetModuleDirectory().SetHandleSlot(HandleSlot::System, &receiver.systemHandle);
    for (int32_t i = 0; i < list->count; ++i)
    {
        auto* message = static_cast<NetworkMessage*>(list->entries[i].data);
        DOV_FUZZ_CHECK(message->peerSlot == sender && message->GetChannel() == TrafficNetwork::kEntityTypeId);
        // These checks run before HandleMessage, so they hold the packet reader, not the sync, to
        // the limits. Entries beyond a message's count are not looked at.
        switch (message->GetType())
        {
        case TrafficNetwork::kRestart:
            DOV_FUZZ_CHECK(static_cast<const TrafficNetRestartMessage*>(message)->count <= 8);
            break;
        case TrafficNetwork::kHullSync:
        {
            const auto* hull = static_cast<const TrafficNetHullSyncMessage*>(message);
            DOV_FUZZ_CHECK(hull->count <= 8);
            for (uint32_t k = 0; k < hull->count; ++k)
                DOV_FUZZ_CHECK(hull->entries[k].zone <= 2000);
            break;
        }
        case TrafficNetwork::kCrashing:
        {
            const auto* crash = static_cast<const TrafficNetCrashingMessage*>(message);
            DOV_FUZZ_CHECK(crash->itemCount <= 10 && crash->restingCount <= 10);
            for (uint32_t k = 0; k < crash->itemCount; ++k)
                DOV_FUZZ_CHECK(crash->items[k].vehicle < 409);
            for (uint32_t k = 0; k < crash->restingCount; ++k)
                DOV_FUZZ_CHECK(crash->resting[k] < 409);
            break;
        }
        default:
            break;
        }
        // Without synced time the sync drops what it may not keep; it must never overrun.
        receiver.sync->HandleMessage(*message);
        // The mark is required for every message type, including those that fall to the default
        // case above.
        DOV_FUZZ_CHECK(message->handled == 1);
        DOV_FUZZ_CHECK(receiver.sync->recordCount <= TrafficNetSync::kRecords);
    }
    GetModuleDirectory().SetHandleSlot(HandleSlot::System, savedSystem);
    // Goes over all records held, those of earlier inputs included, so an old record spoilt by a
    // new message shows up too.
    for (uint32_t r = 0; r < receiver.sync->recordCount; ++r)
    {
        const TrafficCrashRecord& record = receiver.sync->records[r];
        DOV_FUZZ_CHECK(record.sender >= 0 && record.sender < 8);
        DOV_FUZZ_CHECK(record.itemCount >= 0 && record.itemCount <= 10 && record.restingCount >= 0 &&
                       record.restingCount <= 10);
    }
    // Keep the records from filling for good: a long run starts again now and then.
    if (receiver.sync->recordCount == TrafficNetSync::kRecords)
        receiver.sync->Empty(), receiver.sync->SetEpoch(0);
}

std::vector<std::string> Seeds()
{
    Receiver sender;
    std::vector<std::string> seeds;
    // Writes its arguments into one packet and stores it as a seed, with the slot byte in front as
    // Run expects. The buffer is 160 words of 8 bytes, so a packet has 1280 bytes at most.
    auto packet = [&](auto&&... messages)
    {
        uint64_t words[160] = {};
        BitStream s;
        s.InitForWrite(words, sizeof(words));
        // True for the first message only. The braced list below is evaluated left to right, so
        // messages are written in argument order and the flag drops right after the first one.
        bool first = true;
        (void)std::initializer_list<int>{(sender.channels.WriteMessage(s, messages, first), first = false, 0)...};
        NetworkMessageChannels::EndPacket(s);
        std::string seed(1, '\x02');
        // The write position counts bits, so a partly filled last byte is rounded up: 13 bits give
        // (13 + 7) / 8 = 2 bytes.
        seed.append(reinterpret_cast<const char*>(words), size_t((s.writePosition + 7) / 8));
        seeds.push_back(seed);
    };
    TrafficNetRestartMessage restart;
    restart.startTime = 5000000;
    restart.count = 2;
    restart.players[0] = 1;
    restart.zones[0] = 12;
    restart.players[1] = 3;
    restart.zones[1] = 65535;
    TrafficNetHullSyncMessage hull;
    hull.time = 7;
    hull.count = 3;
    hull.entries[0] = {1, 2};
    hull.entries[1] = {2000, 65535};
    hull.entries[2] = {0, 0};
    TrafficNetCrashingMessage crash;
    crash.time = 9000000;
    crash.itemCount = 2;
    // The highest index that passes Run's check for less than 409.
    crash.items[0].vehicle = 408;
    crash.items[0].matrix.rows[3] = {100.0f, 5.0f, -200.0f, 1.0f};
    crash.items[1].vehicle = 17;
    crash.restingCount = 1;
    crash.resting[0] = 3;
    packet(TrafficNetRequestRestartMessage());
    packet(restart);
    // Several messages in one packet make the reader step from the end of one to the start of the
    // next.
    packet(hull, crash);
    packet(crash, TrafficNetRequestRestartMessage(), restart);
    return seeds;
}
} // namespace

DOV_FUZZ_HARNESS(traffic_messages, Run, Seeds)
