/*
 * Plays PCM packets that the client submits, by queuing them to a decoder and handing its output
 * to the mixer. Play, stop and submit events become commands in the system's buffer; when these
 * run they change the state or extend the pending list. The timer callback Service creates the
 * decoder, moves pending packets into a ring of slots and frees the finished ones. On the mixing
 * side Pull records how many frames are wanted, and Produce decodes them and marks slots finished.
 * A slot thus goes from free to handed to finished and back to free, filled and freed by Service
 * and finished by Produce.
 */
#include "audio/plugins/packet_player.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/core/command_buffer.h"
#include "audio/core/voice.h"
#include "core/memory/allocator.h"

namespace ko::audio::core
{
namespace
{
const EnumValue kPplFormatValues[] = {{"FORMAT_16BIT_INT_LE", "16 bit interleaved little endian", nullptr, 0},
                                      {"FORMAT_FLOAT_INT_NATIVE", "Floating point interleaved host native", nullptr, 1}};
const EnumDesc kPplFormatEnum = {"Format", nullptr, 2, kPplFormatValues};
const EnumValue kPplBooleanValues[] = {{"BOOLEAN_FALSE", "False", nullptr, 0}, {"BOOLEAN_TRUE", "True", nullptr, 1}};
const EnumDesc kPplBooleanEnum = {"Boolean", nullptr, 2, kPplBooleanValues};
const ValueInfo kPplInfos[] = {
    {"ATTRIBUTE_GETTIMEPLAYED", "Time played", nullptr, 0.0, 0.0, nullptr},
    {"PLAYPARAM_FORMAT", "Sample format", nullptr, 0.0, 1.0, &kPplFormatEnum},
    {"PLAYPARAM_SAMPLERATE", "Sample rate", nullptr, 0.0, 192000.0, nullptr},
    {"PLAYPARAM_NUMCHANNELS", "Number of channels", nullptr, 0.0, 8.0, nullptr},
    {"SUBMITPARAM_PACKET", "Packet being submitted", nullptr, 0.0, 0.0, nullptr},
    {"ISPACKETDONEPARAM_PACKET", "Packet", nullptr, 0.0, 0.0, nullptr},
    {"ISPACKETDONEPARAM_ISPACKETDONE", "Is Packet Done", nullptr, 0.0, 1.0, &kPplBooleanEnum},
};
const EventInfo kPplEventInfos[] = {
    {"EVENT_PLAY", "PlayParam", "PacketPlayer", nullptr},
    {"EVENT_STOP", nullptr, "Stop", nullptr},
    {"EVENT_SUBMIT", "SubmitParam", "Submit", nullptr},
    {"EVENT_ISPACKETDONE", "IsPacketDoneParam", "Is Packet Done", nullptr},
};
// The order is fixed: the attribute comes first, then the parameters of the events in the order of
// kPplEvents, which take 3, 0, 1 and 2 entries.
ValueDesc g_pplValues[] = {
    Described(MakeValueDesc(0x50201, 0.0, 0.0, 2251799813685248.0), &kPplInfos[0]),
    Described(MakeValueDesc(0x0, 1.0, 0.0, 1.0), &kPplInfos[1]),
    Described(MakeValueDesc(0x70100, 48000.0, 0.0, 192000.0), &kPplInfos[2]),
    Described(MakeValueDesc(0x100, 1.0, 0.0, 8.0), &kPplInfos[3]),
    Described(MakeValueDesc(0x400, 0.0, 0.0, 0.0), &kPplInfos[4]),
    Described(MakeValueDesc(0x400, 0.0, 0.0, 0.0), &kPplInfos[5]),
    Described(MakeValueDesc(0x1, 0.0, 0.0, 1.0), &kPplInfos[6]),
};
const EventDesc kPplEvents[] = {{3, &kPplEventInfos[0]}, {0, &kPplEventInfos[1]}, {1, &kPplEventInfos[2]},
                                {2, &kPplEventInfos[3]}};
const int8_t kPplChannels[] = {0, kChannelsOpen, kChannelsEnd, kChannelsEnd};
const ProcessTable kPplProcess = {nullptr, PacketPlayer::Pull, PacketPlayer::Process};
PlugInDescriptor g_ppl = {"PacketPlayer", PacketPlayer::GetInstanceSize, PacketPlayer::Construct, &kPplProcess,
                          kPplChannels, g_pplValues, kPplEvents, nullptr, nullptr, PlugInId("PPl0"),
                          kKindPlayer, 0, 1, 4, 0, 0, 0};
const PlugInOperations kPplOperations = {PacketPlayer::OnRelease, PacketPlayer::OnEvent, PacketPlayer::OnQuery,
                                         PlugInDestroyBase};
constexpr const char* kPplExternalTag = "PacketPlayer RequestExternal array";
// Indexed by formatIndex like kPplSampleBytes below, so both must keep the order of
// kPplFormatValues: 0 is 16 bit with 2 bytes a sample, 1 is float with 4.
constexpr uint32_t kPplTags[2] = {PlugInId("P6L0"), PlugInId("PFN0")};
constexpr uint32_t kPplSampleBytes[2] = {2, 4};

struct PplPlayRecord
{
    CommandHandler handler;
    PacketPlayer* player;
    float format;
    float rate;
    float channels;
    uint32_t padding;
};
// Serves both submit and stop; stop leaves the packet null.
struct PplWordRecord
{
    CommandHandler handler;
    PacketPlayer* player;
    AudioPacket* packet;
};

uint32_t PplPlayCommand(void* record)
{
    auto* c = static_cast<PplPlayRecord*>(record);
    c->player->Play(uint32_t(std::lround(std::clamp(c->format, 0.0f, 1.0f))), c->rate,
                    uint32_t(std::lround(std::clamp(c->channels, 0.0f, 8.0f))));
    return uint32_t(sizeof(PplPlayRecord));
}
uint32_t PplSubmitCommand(void* record)
{
    auto* c = static_cast<PplWordRecord*>(record);
    c->player->Submit(c->packet);
    return uint32_t(sizeof(PplWordRecord));
}
// The size returned must be that of the record type which OnEvent appended for this command.
uint32_t PplStopCommand(void* record)
{
    static_cast<PplWordRecord*>(record)->player->Stop();
    return uint32_t(sizeof(PplWordRecord));
}

// Room for one float per channel, rounded up to a multiple of 8: 3 channels need 12 bytes and get
// 16. GetInstanceSize adds it behind the object.
uint32_t PplLastSampleBytes(uint32_t channels)
{
    return (channels * uint32_t(sizeof(float)) + 7u) & ~7u;
}

// A missing decoder or entry counts as empty, so packets too small for a single frame, which are
// handed over without an entry, finish like the others.
bool PplEntryEmpty(const PacketQueue* decoder, const QueuedPacket* entry)
{
    return decoder == nullptr || entry == nullptr || decoder->Remaining(entry) == 0;
}
} // namespace

PlugInDescriptor& PacketPlayer::Descriptor()
{
    return g_ppl;
}

uint32_t PacketPlayer::GetInstanceSize(const PlugInSpec* plugInSpec)
{
    return uint32_t(sizeof(PacketPlayer)) + PplLastSampleBytes(plugInSpec->outputChannels);
}

// Sets every field before the first step that can fail, so an early return leaves no stale pointer
// or flag behind.
bool PacketPlayer::Construct(PlugIn* instance, const ValueCell*)
{
    auto* p = static_cast<PacketPlayer*>(instance);
    p->operations = &kPplOperations;
    p->attributes = p->attributeValues;
    p->attributeValues[0] = ValueCell::FromDouble(0.0);
    p->timer = TimerClient{};
    p->external = nullptr;
    for (Slot& s : p->slots)
        s = Slot{};
    p->pendingHead = p->pendingTail = nullptr;
    p->decoder = nullptr;
    p->decoderType = nullptr;
    p->packetRate = 0.0f;
    p->failure = kNoDecoder;
    p->framesPerBlock = 0;
    p->state = kIdle;
    p->packetChannels = 0;
    p->formatIndex = 0;
    p->firstData = 0;
    p->framesPlayed = 0;
    // Starts from the system rate and the output channels; Produce compares these with the packet
    // format to see whether a change must be announced.
    p->announcedRate = p->system->sampleRate;
    p->framesWanted = 0;
    p->announcedChannels = p->outputChannels;
    p->rampReady = p->declickLeft = 0;
    p->slotWrite = p->slotRead = 0;
    p->timerRegistered = 0;
    for (uint32_t c = 0; c < p->outputChannels; ++c)
        p->LastSamples()[c] = 0.0f;
    if (p->system->allocator == nullptr)
        return false;
    p->external = static_cast<External*>(
        p->system->allocator->Allocate(uint32_t(sizeof(External)), kPplExternalTag, 0, 16, 0));
    if (p->external == nullptr)
        return false;
    *p->external = External{};
    // A nonzero result means failure, and the external block allocated above has to be freed here.
    if (p->system->AddTimerClient(&p->timer, &Service, p, "PacketPlayer", 1, 1))
    {
        p->system->Free(p->external);
        p->external = nullptr;
        return false;
    }
    // OnRelease removes the timer client only if this flag is set.
    p->timerRegistered = 1;
    AddTimerClientSlot(p, &p->timer);
    return true;
}

// Ends the current decoder and empties the slot ring, leaving the pending list alone. Both ring
// indices return to 0 together, since reader and writer must agree on where the next packet goes.
void PacketPlayer::DropDecoder()
{
    if (decoder != nullptr && decoderType != nullptr)
        DestroyDecoder(decoder);
    decoder = nullptr;
    decoderType = nullptr;
    // Packets handed to it are given back to the client.
    for (Slot& s : slots)
        s = Slot{};
    slotWrite = slotRead = 0;
}

void PacketPlayer::OnRelease(PlugIn* instance)
{
    auto* p = static_cast<PacketPlayer*>(instance);
    p->DropDecoder();
    if (p->timerRegistered)
        p->system->RemoveTimerClient(&p->timer);
    p->timerRegistered = 0;
    if (p->external != nullptr)
        p->system->Free(p->external);
    p->external = nullptr;
}

// Play, stop and submit only append a command; if Append gives no record, the event is dropped.
// The packet query is answered at once by writing to args[1].
void PacketPlayer::OnEvent(PlugIn* instance, uint32_t event, ValueCell* args)
{
    auto* p = static_cast<PacketPlayer*>(instance);
    CommandBuffer& buffer = p->system->commandBuffer;
    switch (event)
    {
    case kEventPlay:
        if (auto* c = buffer.Append<PplPlayRecord>())
            *c = {&PplPlayCommand, p, args[0].AsFloat(), args[1].AsFloat(), args[2].AsFloat(), 0};
        return;
    case kEventStop:
        if (auto* c = buffer.Append<PplWordRecord>())
            *c = {&PplStopCommand, p, nullptr};
        return;
    case kEventSubmit:
        if (auto* c = buffer.Append<PplWordRecord>())
            *c = {&PplSubmitCommand, p, static_cast<AudioPacket*>(args[0].AsPointer())};
        return;
    case kEventIsPacketDone:
    {
        const auto* packet = static_cast<const AudioPacket*>(args[0].AsPointer());
        // A packet is done unless it is found in the pending list or in a slot that is not yet
        // finished. Null and packets the player does not hold therefore count as done.
        bool done = true;
        for (const AudioPacket* q = p->pendingHead; q != nullptr && done; q = q->next)
            done = q != packet;
        for (const Slot& s : p->slots)
            if (done && s.packet == packet && packet != nullptr)
                done = s.state == kSlotFinished;
        args[1] = ValueCell::FromFloat(done ? 1.0f : 0.0f);
        return;
    }
    default: return;
    }
}

uint32_t PacketPlayer::OnQuery(PlugIn* instance)
{
    return static_cast<PacketPlayer*>(instance)->timer.cycles;
}

// Only announces the new format; the decoder is made by Service on a later tick. Pending packets
// are kept, so packets submitted before the play are used by it.
void PacketPlayer::Play(uint32_t format, float rate, uint32_t channels)
{
    // A decoder of the previous play goes, with the packets handed to it.
    DropDecoder();
    formatIndex = uint8_t(std::min<uint32_t>(format, 1));
    packetRate = rate;
    state = kAnnounced;
    packetChannels = uint8_t(channels);
    failure = kNoDecoder;
    external->bytesSubmitted = 0;
    external->formatIndex = formatIndex;
}

// Appends to the pending list through the packet's own next link. The packet is not copied, so it
// must stay valid until it is done, and it must not be submitted again while still waiting,
// because rewriting its link would break the list.
void PacketPlayer::Submit(AudioPacket* packet)
{
    if (packet == nullptr)
        return;
    packet->next = nullptr;
    if (pendingTail != nullptr)
        pendingTail->next = packet;
    else
        pendingHead = packet;
    pendingTail = packet;
}

void PacketPlayer::Stop()
{
    DropDecoder();
    packetRate = 0.0f;
    failure = 0;
    framesPerBlock = 0;
    packetChannels = 0;
    formatIndex = 0;
    state = kStopped;
    // Unlinks each packet so that none keeps a pointer into the abandoned list. The successor is
    // read before the link is cleared.
    for (AudioPacket* q = pendingHead; q != nullptr;)
    {
        AudioPacket* next = q->next;
        q->next = nullptr;
        q = next;
    }
    pendingHead = pendingTail = nullptr;
    // Starts the ramp to silence only if samples have been produced since the last ramp; otherwise
    // there is no level to come down from.
    declickLeft = rampReady ? uint8_t(kDeclickFrames) : 0;
}

// Makes a decoder for the announced format and hands it the first packets. Without one, failure
// stays kNoDecoder and the state is unchanged, so Service can try again.
bool PacketPlayer::CreatePacketDecoder()
{
    uint32_t work = 0;
    DecoderDescriptor* type = nullptr;
    // More channels than the plug-in puts out are refused; this also keeps the per-channel last
    // samples within their room.
    if (packetChannels >= 1 && packetChannels <= outputChannels)
    {
        // The registry lookup and the creation share one lock, so the type found is still the one
        // used to create the decoder.
        Lock(system);
        type = FindDecoder(system->decoderRegistry, kPplTags[formatIndex]);
        decoder = CreateDecoder(type, uint8_t(packetChannels), 4, system);
        work = decoder != nullptr ? DecoderWorkSize(decoder) : 0;
        Unlock(system);
    }
    if (decoder == nullptr)
    {
        failure = kNoDecoder;
        return false;
    }
    decoderType = type;
    failure = 0;
    // Despite its name, this field holds the decoder's work size, which Produce reserves in the
    // scratch memory.
    framesPerBlock = work;
    firstData = 1;
    SubmitPending();
    return true;
}

// Moves packets from the pending list into free slots until the list, the slots or the decoder's
// ring run out. Returns the number moved, and 0 tells Service to stop.
uint32_t PacketPlayer::SubmitPending()
{
    uint32_t handed = 0;
    const uint32_t frameBytes = uint32_t(packetChannels) * kPplSampleBytes[formatIndex];
    while (pendingHead != nullptr && slots[slotWrite].state == kSlotFree && decoder != nullptr)
    {
        AudioPacket* packet = pendingHead;
        // Only whole frames are queued: 10 bytes of 16 bit stereo, at 4 bytes a frame, give 2
        // frames and 8 bytes.
        const uint32_t frames = frameBytes > 0 ? packet->size / frameBytes : 0;
        QueuedPacket* entry = nullptr;
        if (frames > 0)
        {
            entry = decoder->Enqueue(packet->data, frames * frameBytes, 0, 0, frames, firstData ? 0 : 1, 0, 0, 0);
            if (entry == nullptr)
                break; // the decoder's ring is full: later
        }
        // The packet leaves the list only after the decoder has accepted it, so a full ring loses
        // nothing and keeps the order.
        pendingHead = packet->next;
        if (pendingHead == nullptr)
            pendingTail = nullptr;
        packet->next = nullptr;
        // A packet without frames takes a slot too, with a null entry, so that it is reported done
        // in its turn.
        slots[slotWrite] = Slot{packet, entry, 0, kSlotHanded};
        external->lastSlot = slotWrite;
        external->bytesSubmitted += packet->size;
        slotWrite = uint8_t((slotWrite + 1) % kSlots);
        firstData = 0;
        ++handed;
    }
    return handed;
}

// Timer callback that frees finished slots, updates the time played and refills the ring. It does
// nothing while the voice is stopped.
void PacketPlayer::Service(void* instance, float)
{
    auto* p = static_cast<PacketPlayer*>(instance);
    if (p->voice != nullptr && p->voice->state == kVoiceStopped)
        return;
    // Slots are freed before the refill below, so a packet finished since the last tick makes room
    // at once.
    for (Slot& s : p->slots)
        if (s.state == kSlotFinished && PplEntryEmpty(p->decoder, s.entry))
            s = Slot{};
    if (p->state != kAnnounced && p->state != kPlaying)
    {
        p->attributeValues[0] = ValueCell::FromDouble(0.0);
        return;
    }
    // Seconds are frames over the packet rate: 24000 frames at 48000 Hz read 0.5. A rate of 0
    // gives 0 and avoids the division.
    p->attributeValues[0] =
        ValueCell::FromDouble(p->packetRate > 0.0f ? double(p->framesPlayed) / double(p->packetRate) : 0.0);
    // The bound leaves one pass for creating the decoder and one for each slot.
    for (uint32_t guard = 0; guard < kSlots + 1 && p->slots[p->slotWrite].state == kSlotFree; ++guard)
    {
        if (p->state == kAnnounced)
        {
            // Tried again on every tick until a decoder can be had.
            if (!p->CreatePacketDecoder())
                return;
            p->state = kPlaying;
            continue;
        }
        if (p->SubmitPending() == 0)
            break;
    }
}

// Returns 0 because a player needs no input. The demand is limited to one mix block and kept for
// Produce, so Pull has to run before Process.
int32_t PacketPlayer::Pull(PlugIn* instance, mixer::Mixer*, uint8_t, int32_t frames)
{
    static_cast<PacketPlayer*>(instance)->framesWanted = uint32_t(std::clamp(frames, 0, int32_t(kMixBlockFrames)));
    return 0;
}

uint32_t PacketPlayer::Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t)
{
    return mixer->HandOnProduced(Produce(instance, mixer));
}

uint32_t PacketPlayer::Produce(PlugIn* instance, mixer::Mixer* mixer)
{
    auto* p = static_cast<PacketPlayer*>(instance);
    const uint32_t wanted = p->framesWanted;
    SampleBuffer* out = mixer->output;
    mixer->framesProduced = 0;
    // Default values for the paths that return without frames; later branches replace them.
    mixer->channelCount = p->announcedChannels;
    mixer->producedRate = float(p->announcedRate);
    // The ramp comes before any new play. It uses the announced channel count because Stop has
    // already set packetChannels to 0.
    if (p->declickLeft > 0)
    {
        const uint32_t n = std::min<uint32_t>(p->declickLeft, wanted);
        const uint32_t channels = std::min<uint32_t>({p->announcedChannels, p->outputChannels, out->channelCount});
        for (uint32_t c = 0; c < channels; ++c)
        {
            float& last = p->LastSamples()[c];
            // With 4 frames left and a start of 0.8 the output is 0.6, 0.4, 0.2, 0. If only 2
            // frames are wanted, the next call starts from 0.4 with 2 left and continues the same
            // line with 0.2, 0.
            const float start = last;
            const float left = float(p->declickLeft);
            for (uint32_t f = 0; f < n; ++f)
            {
                // Straight down to exactly 0 at the ramp's last frame.
                last = start * (left - 1.0f - float(f)) / left;
                out->Channel(c)[f] = last;
            }
            if (p->declickLeft <= n)
                last = 0.0f;
        }
        p->declickLeft = uint8_t(p->declickLeft - n);
        // The level is now 0, so another Stop before new samples must not start a ramp.
        if (p->declickLeft == 0)
            p->rampReady = 0;
        mixer->framesProduced = n;
        mixer->channelCount = uint8_t(channels);
        return n > 0 || wanted == 0 ? 1 : 0;
    }
    if (p->state != kAnnounced && p->state != kPlaying)
        return wanted == 0 ? 1 : 0;
    // A change of format takes one call of its own, which gives no frames but the new rate and
    // channel count. For 44100 Hz mono after 48000 Hz stereo, decoding starts with the following
    // call.
    if (double(p->packetRate) != p->announcedRate || p->packetChannels != p->announcedChannels)
    {
        p->announcedRate = p->packetRate;
        p->announcedChannels = p->packetChannels;
        mixer->producedRate = p->packetRate;
        mixer->channelCount = p->packetChannels;
        return 1;
    }
    // Skips slots that are already free but never passes slotWrite, where the next packet will be
    // put.
    for (uint32_t k = 0; k < kSlots && p->slots[p->slotRead].state == kSlotFree && p->slotRead != p->slotWrite; ++k)
        p->slotRead = uint8_t((p->slotRead + 1) % kSlots);
    uint32_t decoded = 0;
    Slot* slot = &p->slots[p->slotRead];
    // Packets without frames left are finished as the process reaches them.
    for (uint32_t k = 0; k < kSlots && slot->state == kSlotHanded && PplEntryEmpty(p->decoder, slot->entry); ++k)
    {
        // The slot is only marked here, which makes the packet count as done; Service frees it on
        // its next tick.
        slot->state = kSlotFinished;
        p->slotRead = uint8_t((p->slotRead + 1) % kSlots);
        slot = &p->slots[p->slotRead];
    }
    if (slot->state == kSlotHanded && p->decoder != nullptr && wanted > 0)
    {
        // Moves the scratch pointer past the decoder's work size, rounded up to 128 bytes (300
        // becomes 384), for the length of the read. It is put back afterwards so that later users
        // find it unchanged.
        uint8_t* const scratch = mixer->scratchCurrent;
        if (scratch != nullptr)
            mixer->scratchCurrent = scratch + ((p->framesPerBlock + 127u) & ~127u);
        // A read stays within one packet: with 256 frames wanted and 100 remaining, this call
        // gives 100, and the next call goes on with the following packet.
        const uint32_t n = std::min(wanted, p->decoder->Remaining(slot->entry));
        decoded = n > 0 ? p->decoder->Read(out, n) : 0;
        mixer->scratchCurrent = scratch;
        p->framesPlayed += decoded;
        slot->framesPlayed += decoded;
        // Checked again after the read, so that a packet is done in the same call that takes its
        // last frame.
        for (uint32_t k = 0; k < kSlots && slot->state == kSlotHanded && PplEntryEmpty(p->decoder, slot->entry); ++k)
        {
            slot->state = kSlotFinished;
            p->slotRead = uint8_t((p->slotRead + 1) % kSlots);
            slot = &p->slots[p->slotRead];
        }
    }
    // With no frames decoded, the result is 1 only if none were wanted.
    if (decoded == 0)
        return wanted == 0 ? 1 : 0;
    const uint32_t channels = std::min<uint32_t>({p->packetChannels, p->outputChannels, out->channelCount});
    // Keeps the last sample of each channel as the starting level for the ramp after a Stop.
    for (uint32_t c = 0; c < channels; ++c)
        p->LastSamples()[c] = out->Channel(c)[decoded - 1];
    p->rampReady = 1;
    mixer->framesProduced = decoded;
    mixer->channelCount = p->packetChannels;
    mixer->producedRate = p->packetRate;
    return 1;
}
} // namespace ko::audio::core
