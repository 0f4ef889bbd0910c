/*
 * Plays encoded packets that the game hands over by event, with the state changed in three stages.
 * OnEvent appends start, stop and submit commands to the system's command buffer and answers the
 * two queries at once from the external block, the play flag and the slots. The command handlers
 * then open or close the decoder and fill a ring of four packet slots. Update, a timer client,
 * feeds queued slots to the decoder and empties those it has finished. Process reads decoded
 * frames for the block size that Prepare stored just before, so Prepare has to come first.
 */
#include "audio/plugins/encoded_packet_player.h"

#include <algorithm>
#include <cstring>

#include "audio/audio_startup_values.h"
#include "audio/core/command_buffer.h"
#include "core/memory/allocator.h"

namespace ko::audio::core
{
namespace
{
// The seven entries lie back to back and are shared out by the counts in kEppEvents, 3 + 0 + 1 + 1
// + 2. A parameter added to an event needs both an entry at the right place here and a higher
// count there.
ValueDesc g_eppValues[] = {
    // event 0: codec index, sample rate, channel count
    MakeValueDesc(0x0, 0.0, 0.0, 10.0),
    MakeValueDesc(0x70100, 48000.0, 0.0, 192000.0),
    MakeValueDesc(0x100, 2.0, 1.0, 8.0),
    // event 2: the packet
    MakeValueDesc(0x400, 0.0, 0.0, 0.0),
    // event 3: the answer
    MakeValueDesc(0x1, 0.0, 0.0, 1.0),
    // event 4: the packet id and the answer
    MakeValueDesc(0x501, 0.0, 0.0, 0.0),
    MakeValueDesc(0x1, 0.0, 0.0, 1.0),
};
const EventDesc kEppEvents[] = {{3, nullptr}, {0, nullptr}, {1, nullptr}, {1, nullptr}, {2, nullptr}};
const int8_t kEppChannels[] = {0, int8_t(0xFE), kChannelsEnd, kChannelsEnd};
const ProcessTable kEppProcess = {nullptr, EncodedPacketPlayer::Prepare, EncodedPacketPlayer::Process};
// The last word's second byte is the type's 0x100.
PlugInDescriptor g_epp = {"EncodedPacketPlayer", EncodedPacketPlayer::GetInstanceSize, EncodedPacketPlayer::Construct,
                          &kEppProcess, kEppChannels, g_eppValues, kEppEvents, nullptr, nullptr, PlugInId("EPP0"),
                          kKindPlayer, 0, 0, 5, 0, 1, 0};
const PlugInOperations kEppOperations = {EncodedPacketPlayer::OnRelease, EncodedPacketPlayer::OnEvent,
                                         PlugInQueryZero, PlugInDestroyBase};
constexpr uint8_t kNoDecoder = 255;
constexpr float kStartRequestLimit = float(kPluginDescriptorValue);

// StartCommand returns the size of this struct, and padding spells out its tail: with 8-byte
// pointers the record is 8 + 8 + 4 * 4 = 32 bytes.
struct StartRecord
{
    CommandHandler handler;
    PlugIn* instance;
    float codec;
    float rate;
    float channels;
    uint32_t padding;
};
struct SubmitRecord
{
    CommandHandler handler;
    PlugIn* instance;
    const EncodedPacket* packet;
};
} // namespace

// Indices 3 and 5 have a tag. The start event's codec range goes up to 10, one past this table, so
// OpenDecoder checks the index and treats 10 like a codec without a decoder.
const uint32_t EncodedPacketPlayer::kCodecTags[kCodecCount] = {0, 0, 0, PlugInId("TXm0"), 0, PlugInId("TL31"),
                                                              0, 0, 0, 0};

PlugInDescriptor& EncodedPacketPlayer::Descriptor() { return g_epp; }

uint32_t EncodedPacketPlayer::GetInstanceSize(const PlugInSpec*) { return uint32_t(sizeof(EncodedPacketPlayer)); }

// Returns false when the system has no allocator, the external block can't be allocated or the
// timer client can't be added. In each of these cases external is left null, so OnRelease has no
// block to free.
bool EncodedPacketPlayer::Construct(PlugIn* instance, const ValueCell*)
{
    auto* p = static_cast<EncodedPacketPlayer*>(instance);
    p->operations = &kEppOperations;
    p->update = TimerClient{};
    p->playing = 0;
    p->decoderState = kNoDecoder;
    p->decoder = nullptr;
    p->decoderInUse = nullptr;
    p->rate = 0.0f;
    p->workSize = 0;
    p->channels = 0;
    for (PacketSlot& s : p->slots)
        s = PacketSlot{nullptr, kSlotEmpty, nullptr};
    p->framesRequested = 0;
    p->writeIndex = p->readIndex = 0;
    p->reportedRate = p->system->sampleRate;
    p->external = nullptr;
    IAllocator* allocator = p->system->allocator;
    if (allocator == nullptr)
        return false;
    p->external = static_cast<EncodedPacketPlayerExternal*>(
        allocator->Allocate(sizeof(EncodedPacketPlayerExternal), "EncodedPacketPlayer external", 0, 16, 0));
    if (p->external == nullptr)
        return false;
    // Zeroed counters are equal, so a new player reports itself inactive until the first start
    // request.
    std::memset(p->external, 0, sizeof(EncodedPacketPlayerExternal));
    // A true result means the client was not added, so the block just allocated is given back
    // here.
    if (p->system->AddTimerClient(&p->update, Update, p, "EncodedPacketPlayer", 1, 1))
    {
        allocator->Free(p->external, 0);
        p->external = nullptr;
        return false;
    }
    return true;
}

void EncodedPacketPlayer::CloseDecoder()
{
    if (decoder != nullptr)
        DestroyDecoder(decoder);
    decoder = nullptr;
    decoderState = kNoDecoder;
}

void EncodedPacketPlayer::OnRelease(PlugIn* instance)
{
    auto* p = static_cast<EncodedPacketPlayer*>(instance);
    p->CloseDecoder();
    if (p->external != nullptr && p->system->allocator != nullptr)
        p->system->allocator->Free(p->external, 0);
    p->external = nullptr;
    if (p->update.node != nullptr)
        p->system->RemoveTimerClient(&p->update);
    p->playing = 0;
    p->channels = 0;
    p->rate = 0.0f;
    p->workSize = 0;
}

// External is dereferenced before the event is looked at, so events are valid only between a
// successful Construct and OnRelease.
void EncodedPacketPlayer::OnEvent(PlugIn* instance, uint32_t event, ValueCell* arguments)
{
    auto* p = static_cast<EncodedPacketPlayer*>(instance);
    CommandBuffer& buffer = p->system->commandBuffer;
    EncodedPacketPlayerExternal& ext = *p->external;
    switch (event)
    {
    case kEventStart:
    {
        // The counter is a float that is compared only for equality with startAcknowledged.
        // Starting again at 1 keeps it in the range where adding 1 is exact; a float stops
        // counting by ones at 2^24.
        ext.startRequests += 1.0f;
        if (ext.startRequests > kStartRequestLimit)
            ext.startRequests = 1.0f;
        if (auto* c = buffer.Append<StartRecord>())
            *c = {StartCommand, instance, arguments[0].AsFloat(), arguments[1].AsFloat(), arguments[2].AsFloat(), 0};
        return;
    }
    case kEventStop: buffer.AppendWord(StopCommand, instance); return;
    case kEventSubmit:
    {
        const auto* packet = static_cast<const EncodedPacket*>(arguments[0].AsPointer());
        if (auto* c = buffer.Append<SubmitRecord>())
            *c = {SubmitCommand, instance, packet};
        // Noted now because the slot is filled only when SubmitCommand runs. Until then this list
        // is what makes kEventIsPacketIdFree answer 0 for the packet.
        if (packet != nullptr && ext.pendingCount < 4)
            ext.pendingIds[ext.pendingCount++] = packet->id;
        return;
    }
    case kEventIsActive:
        // A start still waiting in the command buffer counts as active, so a caller that polls
        // right after starting doesn't take the player for finished.
        arguments[0] = ValueCell::FromFloat(p->playing != 0 || ext.startRequests != ext.startAcknowledged ? 1.0f : 0.0f);
        return;
    case kEventIsPacketIdFree:
    {
        const uint32_t id = arguments[0].AsUnsigned();
        bool used = false;
        for (uint32_t i = 0; i < ext.pendingCount && i < 4; ++i)
            used = used || ext.pendingIds[i] == id;
        for (const PacketSlot& s : p->slots)
            used = used || (s.state != kSlotEmpty && s.packet != nullptr && s.packet->id == id);
        arguments[1] = ValueCell::FromFloat(used ? 0.0f : 1.0f);
        return;
    }
    default: return;
    }
}

// Replaces the current decoder with one for the codec and returns whether that worked. The
// channels field must be set before the call, because the decoder is created with it. An index
// without a tag or a tag without a registered decoder clears playing.
bool EncodedPacketPlayer::OpenDecoder(uint32_t codec)
{
    Lock(system);
    CloseDecoder();
    const uint32_t tag = codec < kCodecCount ? kCodecTags[codec] : 0;
    if (tag != 0)
        decoder = CreateDecoder(FindDecoder(system->decoderRegistry, tag), channels, uint8_t(kSlots), system);
    if (decoder != nullptr)
    {
        decoderState = 0;
        workSize = uint16_t(std::min<uint32_t>(DecoderWorkSize(decoder), 0xFFFF));
    }
    else
    {
        playing = 0;
        decoderState = kNoDecoder;
    }
    // Done on failure too, or kEventIsActive would report a failed start as active. The whole
    // count is copied: with two starts queued, the first command already sets startAcknowledged to
    // 2.
    external->startAcknowledged = external->startRequests;
    Unlock(system);
    return decoder != nullptr;
}

uint32_t EncodedPacketPlayer::StartCommand(void* record)
{
    auto* c = static_cast<StartRecord*>(record);
    auto* p = static_cast<EncodedPacketPlayer*>(c->instance);
    p->playing = 1;
    p->rate = c->rate;
    // Clamped while still an integer, so that 300 becomes 255 and not the 44 a bare cast to 8 bits
    // would give.
    p->channels = uint8_t(std::clamp(int32_t(c->channels), 0, 255));
    p->OpenDecoder(uint32_t(std::max(int32_t(c->codec), 0)));
    return uint32_t(sizeof(StartRecord));
}

uint32_t EncodedPacketPlayer::StopCommand(void* record)
{
    auto* p = static_cast<EncodedPacketPlayer*>(static_cast<WordCommand*>(record)->word);
    // A decoder exists only while playing is set, since OpenDecoder clears both when it fails.
    if (p->playing != 0)
        p->CloseDecoder();
    // The inputs held by the slots came from the decoder that was just closed, so they must go
    // with it.
    for (PacketSlot& s : p->slots)
        s = PacketSlot{nullptr, kSlotEmpty, nullptr};
    std::memset(p->external->pendingIds, 0, sizeof p->external->pendingIds);
    p->external->pendingCount = 0;
    p->writeIndex = p->readIndex = 0;
    p->playing = 0;
    return uint32_t(sizeof(WordCommand));
}

uint32_t EncodedPacketPlayer::SubmitCommand(void* record)
{
    auto* c = static_cast<SubmitRecord*>(record);
    auto* p = static_cast<EncodedPacketPlayer*>(c->instance);
    p->external->pendingCount = 0;
    // From here on the slot holds the packet, and its id is found there until Update or a stop
    // empties the slot.
    p->slots[p->writeIndex] = PacketSlot{c->packet, kSlotQueued, nullptr};
    p->writeIndex = uint8_t((p->writeIndex + 1) % kSlots);
    return uint32_t(sizeof(SubmitRecord));
}

uint32_t EncodedPacketPlayer::DecoderRemaining(const QueuedPacket* input) const
{
    return decoder != nullptr ? decoder->Remaining(input) : 0;
}

void EncodedPacketPlayer::Update(void* instance, float)
{
    auto* p = static_cast<EncodedPacketPlayer*>(instance);
    if (p->playing == 0 || p->decoder == nullptr)
        return;
    // Finished slots are emptied here and not in Process, so a packet's id stays in use until the
    // first update after its last frame was read.
    for (PacketSlot& s : p->slots)
        if (s.state == kSlotDecoding && p->DecoderRemaining(s.input) == 0)
            s = PacketSlot{nullptr, kSlotEmpty, nullptr};
    for (PacketSlot& s : p->slots)
    {
        if (s.state != kSlotQueued || s.packet == nullptr)
            continue;
        QueuedPacket* input = p->decoder->Enqueue(s.packet->data.Get(), 0, 0, 0, s.packet->frames,
                                                  uint8_t(s.packet->newSegment == 0 ? 1 : 0), 0, 0, 0);
        if (input == nullptr)
            continue; // the ring is full: try again at the next update
        s.input = input;
        s.state = kSlotDecoding;
    }
}

// Process gets no frame count of its own and reads the one stored here, limited to 0 to
// kMixBlockFrames.
int32_t EncodedPacketPlayer::Prepare(PlugIn* instance, mixer::Mixer*, uint8_t, int32_t frames)
{
    static_cast<EncodedPacketPlayer*>(instance)->framesRequested =
        int16_t(std::clamp(frames, 0, int32_t(kMixBlockFrames)));
    return 0;
}

// Returns 0 only when frames were asked for and none came out. A format change or a request for
// zero frames returns 1 with an empty block.
uint32_t EncodedPacketPlayer::Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t)
{
    auto* p = static_cast<EncodedPacketPlayer*>(instance);
    p->decoderInUse = nullptr;
    mixer->framesProduced = 0;
    uint32_t produced = 0;
    if (p->playing != 0)
    {
        // No slot is touched on this path, so the waiting packet loses no frames and is read from
        // the next block on.
        if (p->rate != p->reportedRate || p->channels != p->outputChannels)
        {
            // A new format is announced with an empty block.
            mixer->framesProduced = 0;
            mixer->channelCount = p->channels;
            mixer->producedRate = p->rate;
            p->reportedRate = p->rate;
            p->outputChannels = p->channels;
            return 1;
        }
        // Skips emptied slots but stops at writeIndex, where the next submit will land.
        if (p->slots[p->readIndex].state == kSlotEmpty)
            while (p->readIndex != p->writeIndex && p->slots[p->readIndex].state == kSlotEmpty)
                p->readIndex = uint8_t((p->readIndex + 1) % kSlots);
        PacketSlot& slot = p->slots[p->readIndex];
        if (slot.state == kSlotDecoding && p->decoder != nullptr)
        {
            p->decoderInUse = p->decoder;
            uint8_t* const scratch = mixer->scratchCurrent;
            // Sets the decoder's work bytes aside during the read, rounded up to a multiple of
            // 128: a workSize of 200 moves the pointer by 256. It is put back after the read.
            if (scratch != nullptr)
                mixer->scratchCurrent = scratch + ((uint32_t(p->workSize) + 127u) & ~127u);
            const uint32_t held = p->DecoderRemaining(slot.input);
            const uint32_t n = std::min<uint32_t>(uint32_t(std::max<int16_t>(p->framesRequested, 0)), held);
            produced = p->decoder->Read(mixer->output, n);
            mixer->ExchangeBuffers();
            mixer->framesProduced = produced;
            mixer->channelCount = p->channels;
            mixer->producedRate = p->rate;
            // Moves on only when the packet is used up. With 101 frames held and 64 asked, the
            // index stays; the next call finds 37 held, reads them and advances.
            if (produced == n && n == held)
                p->readIndex = uint8_t((p->readIndex + 1) % kSlots);
            mixer->scratchCurrent = scratch;
            p->decoderInUse = nullptr;
        }
    }
    // Outside playback this repeats the last announced format, so an idle player doesn't change
    // the format downstream.
    mixer->channelCount = p->outputChannels;
    mixer->producedRate = p->reportedRate;
    if (produced > 0)
        return 1;
    if (p->framesRequested > 0)
        return 0;
    mixer->framesProduced = 0;
    return 1;
}
} // namespace ko::audio::core
