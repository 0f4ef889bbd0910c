/*
 * Carries encoded packets from a sound's stream to the player plug-in at the head of a core
 * voice's chain, and sets the chain's pan, gain and pitch while it plays. UpdateCoreVoice acts on
 * the voice's state: a start stops the player, starts it with the stream header's values and falls
 * through to playing, where packets are handed over before more is read. The slot record links the
 * two sides: it holds the stream, and its ownerHandle drops to 0 once the player is quiet, which
 * tells the file voice's Update that the sound has ended.
 */
#include "audio/voices/stream_voices.h"

#include <cmath>
#include <cstring>

#include "app/filesystem/file_stream.h"
#include "app/filesystem/stream_reader.h"
#include "core/text/bounded_print.h"

namespace
{
// Chain indices that both kinds of voice share; from 4 up the chains differ, so those indices are
// declared inside the functions.
constexpr uint32_t kPlayer = 0;
constexpr uint32_t kResample = 2;
constexpr uint32_t kPause = 3;
} // namespace

// Walks the name once and tests a component when a separator or the terminator ends it. Null,
// empty and rooted names are refused before the walk.
bool IsDataRelativeName(const char* name)
{
    if (name == nullptr || name[0] == 0 || name[0] == '/' || name[0] == '\\')
        return false;
    // No ".." component, whichever separator the data uses.
    const char* part = name;
    for (const char* p = name;; ++p)
        if (*p == '/' || *p == '\\' || *p == 0)
        {
            // In "SOUND/../X" part is at index 6 when p reaches the slash at 8, so the length is 2
            // and the name is refused; "A..B.STR" is one component of 8 characters and passes.
            // Testing before the end-of-name return catches a trailing ".." too.
            if (p - part == 2 && part[0] == '.' && part[1] == '.')
                return false;
            if (*p == 0)
                return true;
            part = p + 1;
        }
}

// ---- shared ----------------------------------------------------------------------------------

bool StreamVoice::IsPlayerActive(CoreVoice* voice)
{
    MixCore& core = *Core();
    AttributeValue values[MixCore::kMaxGroupValues] = {};
    core.GetDefaults(voice, kPlayer, 3, values);
    // The answer comes back in the array that carried the arguments.
    core.OnEvent(voice, kPlayer, 3, values);
    return values[0].AsFloat() == 1.0f;
}

void StreamVoice::StopPlayer(CoreVoice* voice)
{
    AttributeValue values[MixCore::kMaxGroupValues] = {};
    Core()->GetDefaults(voice, kPlayer, 1, values);
    Core()->OnEvent(voice, kPlayer, 1, values);
}

void StreamVoice::StartStreamPlayer(CoreVoice* voice, const VoiceSlotRecord& record)
{
    AttributeValue values[MixCore::kMaxGroupValues] = {};
    Core()->GetDefaults(voice, kPlayer, 0, values);
    // The header must have been read by now. Floats hold whole numbers exactly up to 2^24, so a
    // rate of 48000 arrives unchanged.
    values[0] = AttributeValue::FromFloat(float(record.stream.header.codec));
    values[1] = AttributeValue::FromFloat(float(record.stream.header.sampleRate));
    values[2] = AttributeValue::FromFloat(float(record.stream.header.channels));
    Core()->OnEvent(voice, kPlayer, 0, values);
}

void StreamVoice::HandPackets(CoreVoice* voice, VoiceSlotRecord& record)
{
    MixCore& core = *Core();
    EncodedPacket* submitted[2];
    // n is taken before the releases below, so it still counts packets that this call retires. An
    // ended stream therefore stops the player one call after its last packet came free.
    const uint32_t n = record.stream.ListSubmitted(submitted);
    for (uint32_t i = 0; i < n; ++i)
    {
        AttributeValue values[MixCore::kMaxGroupValues] = {};
        core.GetDefaults(voice, kPlayer, 4, values);
        values[0] = AttributeValue::FromUnsigned(submitted[i]->id);
        core.OnEvent(voice, kPlayer, 4, values);
        // The id went in through values[0]; the answer is in values[1].
        if (values[1].AsFloat() == 1.0f)
            record.stream.Release(submitted[i]->id);
    }
    if (n == 0 && record.stream.IsEnded())
        StopPlayer(voice);
    if (EncodedPacket* packet = record.stream.TakeFull())
    {
        AttributeValue values[MixCore::kMaxGroupValues] = {};
        core.GetDefaults(voice, kPlayer, 2, values);
        // The packet's address is submitted, so the packet must keep its place and contents until
        // the player reports its id free.
        values[0] = AttributeValue::FromPointer(packet);
        core.OnEvent(voice, kPlayer, 2, values);
    }
}

const uint8_t* StreamVoice::MemoryData(uint32_t* size) const
{
    // Words are four bytes apart: the size is at byte 24, the address at byte 0.
    const SoundEntryView entry(sound);
    *size = entry.Word(6);
    return reinterpret_cast<const uint8_t*>(uintptr_t(entry.Word(0)));
}

void StreamVoice::ReadMore(VoiceSlotRecord& record)
{
    // A kind outside 1 to 3 reads nothing.
    const uint32_t kind = SoundEntryView(sound).Word(8);
    uint32_t size = 0;
    const uint8_t* data = MemoryData(&size);
    if (kind == 1)
        record.stream.ReadFromReader(reader);
    else if (kind == 2 || kind == 3)
        record.stream.ReadPrefixThenReader(data, size, reader);
}

void StreamVoice::SetStream(StreamReader* streamReader, void* buffer, uint32_t size)
{
    reader = streamReader;
    streamBuffer = buffer;
    bufferSize = size;
    // Cleared here, so SetTemporaryStream has to raise the flag after calling this.
    temporaryStream = 0;
}

void StreamVoice::SetTemporaryStream(StreamReader* streamReader, void* buffer, uint32_t size)
{
    SetStream(streamReader, buffer, size);
    temporaryStream = 1;
}

// Drops the pointers without freeing anything; the reader and buffer stay with whoever passed them
// in.
void StreamVoice::ForgetStream()
{
    reader = nullptr;
    streamBuffer = nullptr;
    bufferSize = 0;
    temporaryStream = 0;
}

// Gives up a lasting stream too, which FileStreamVoice::ResetParameters leaves in place.
void StreamVoice::ResetAndForgetStream()
{
    Reset();
    ForgetStream();
}

// ---- world sounds ----------------------------------------------------------------------------

void WorldStreamVoice::UpdateCoreVoice(CoreVoice* coreVoice, VoiceSlotRecord& record, const ListenerState& listener,
                                       const SnapshotBlend& blend, const BusChannelList* busLists, uint32_t busCount)
{
    MixCore* core = Core();
    if (core == nullptr || coreVoice == nullptr)
        return;
    constexpr uint32_t kPanner = 4, kOutput = 5, kReverb = 6;
    uint32_t size = 0;
    const uint8_t* data = MemoryData(&size);
    switch (state)
    {
    case kStarting:
        // The chain may still be playing an earlier sound. The early return leaves the state at
        // kStarting, so later calls repeat the stop until the player reports itself inactive.
        StopPlayer(coreVoice);
        if (IsPlayerActive(coreVoice))
            return;
        VoiceChannel::RouteSend(*core, *this, record, coreVoice, kOutput, blend.snapshot, busLists, busCount);
        // This read has to come before the start, which needs the header. It can also bring in the
        // first packet, which then goes out in this same call.
        record.stream.Reset();
        record.stream.ReadFromMemory(data, size);
        StartStreamPlayer(coreVoice, record);
        core->SetAttribute(coreVoice, kPanner, 2, 1.0f);
        [[fallthrough]];
    case kPlaying:
    {
        // Handing over first can free buffers for the read that follows.
        HandPackets(coreVoice, record);
        record.stream.ReadFromMemory(data, size);
        VoiceChannel channelState;
        channelState.Blend(blend, *this);
        PositionalValues p;
        VoiceChannel::Compute3D(*this, &p, listener, channelState.record, blend);
        const float pan[3] = {p.azimuth, 1.0f - p.filterValue, channelValues[1]};
        core->PostCommand(coreVoice, kPanner, CoreCommand::Pan2DThree, pan, 3);
        // A fade-out only ends the voice: its gain is not applied here.
        const float g = EntryGain() * channelValues[0] * muteGain * poolGain * level;
        core->SetAttribute(coreVoice, kResample, 0, pitch * p.doppler);
        // The reverb send has its own factor on g, so directGain does not affect it.
        core->SetAttribute(coreVoice, kReverb, 0, channelValues[2] * p.reverbSend * g);
        core->SetAttribute(coreVoice, kOutput, 0, p.directGain * g);
        // Asked after HandPackets, so a stop at the stream's end clears the owner in the same
        // call.
        record.ownerHandle = IsPlayerActive(coreVoice) ? handle : 0;
        return;
    }
    case kPauseRequested: SetPaused(coreVoice, kPause, record, true); return;
    case kResumeRequested: SetPaused(coreVoice, kPause, record, false); return;
    case kStopping:
        // Lifting the pause keeps a voice stopped while paused from leaving its chain paused for
        // the next play.
        SetPaused(coreVoice, kPause, record, false);
        StopPlayer(coreVoice);
        record.ownerHandle = IsPlayerActive(coreVoice) ? handle : 0;
        record.readBack[0] = record.readBack[1] = 0.0f;
        return;
    default: return;
    }
}

// ---- files -----------------------------------------------------------------------------------

void FileStreamVoice::ResetParameters()
{
    drive = 0.00001f;
    curve = 3.0f;
    positional = 0;
    delayTime = 0.0f;
    delaySecond = 0.0f;
    // A lasting stream stays set, ready for the next sound.
    if (temporaryStream != 0)
        ForgetStream();
    StreamVoice::ResetParameters();
}

bool FileStreamVoice::SetHandle(uint32_t number)
{
    // A temporary stream survives the parameters' reset.
    StreamReader* keptReader = reader;
    void* keptBuffer = streamBuffer;
    const uint32_t keptSize = bufferSize;
    const uint8_t keptTemporary = temporaryStream;
    ResetParameters();
    reader = keptReader;
    streamBuffer = keptBuffer;
    bufferSize = keptSize;
    temporaryStream = keptTemporary;
    handle = SoundVoiceHandle::Number(number);
    return true;
}

void FileStreamVoice::Play(const DovResource::THandle& soundHandle, const MixChannelAccessor& channelAccessor)
{
    const SoundEntryView entry(soundHandle);
    // Zeroed so that the full-width memcpy below copies defined bytes after the terminator.
    char text[kNameBytes] = {};
    const char* source = reinterpret_cast<const char*>(uintptr_t(entry.Word(2)));
    FormatToBuffer(text, sizeof text, "%s", source != nullptr ? source : "");
    // Changes ASCII letters only, whatever the locale: "speech/line_01.str" becomes
    // "SPEECH/LINE_01.STR".
    for (char* c = text; *c != 0; ++c)
        if (*c >= 'a' && *c <= 'z')
            *c = char(*c - 'a' + 'A');
    if (entry.Word(8) != 3)
    {
        std::memcpy(name, text, sizeof name);
        // Without a FileStream behind the reader nothing is opened, and bytes come from the reader
        // alone. A refused name is not opened either, yet the voice goes on to play.
        FileStream* stream = reader != nullptr ? reader->Stream() : nullptr;
        if (stream != nullptr && IsDataRelativeName(name))
            stream->Open(name, streamBuffer, bufferSize, 2, 2, 8, 20, false, 0, uint32_t(-1));
    }
    StreamVoice::Play(soundHandle, channelAccessor);
}

void FileStreamVoice::Prime(const DovResource::THandle& soundHandle, const MixChannelAccessor& channelAccessor)
{
    Play(soundHandle, channelAccessor);
    // Must follow Play, which leaves the voice starting.
    state = kPrimed;
}

void FileStreamVoice::Update(VoiceSlotRecord& record, const VoiceMuteList& mute, bool pause, float dt)
{
    switch (state)
    {
    case kPrimed:
        // The header arrives through ReadMore in UpdateCoreVoice, so priming advances only when
        // both functions are called.
        if (record.stream.IsHeaderRead())
            state = kReady;
        return;
    case kReady: return;
    case kPlaying:
        // CheckOwner clears the owner when the player goes quiet, so the end of the sound shows
        // here. The next UpdateCoreVoice carries out the stop.
        if (!record.IsOwnedBy(handle))
        {
            state = kStopping;
            return;
        }
        StreamVoice::Update(record, mute, pause, dt);
        return;
    case kStopping:
    {
        // UpdateCoreVoice brings about all three conditions in this state: player quiet, file
        // closed, stream idle. Ending sooner would let go of the stream while its file is still
        // closing.
        FileStream* stream = reader != nullptr ? reader->Stream() : nullptr;
        const bool closed = stream == nullptr || stream->State() == FileStreamClosed;
        if (record.ownerHandle == 0 && closed && record.stream.IsIdle())
        {
            ResetParameters();
            if ((handle & SoundVoiceHandle::kValid) == 0)
                ReleaseHandle();
            state = kDone;
        }
        return;
    }
    default: StreamVoice::Update(record, mute, pause, dt); return;
    }
}

void FileStreamVoice::CheckOwner(CoreVoice* coreVoice, VoiceSlotRecord& record) const
{
    record.ownerHandle = IsPlayerActive(coreVoice) ? handle : 0;
}

void FileStreamVoice::FrameValues(CoreVoice* coreVoice, const ListenerState& listener, const SnapshotBlend& blend)
{
    MixCore& core = *Core();
    constexpr uint32_t kDistortion = 4, kDelay = 5, kGain = 6, kPanner = 7;
    VoiceChannel channelState;
    channelState.Blend(blend, *this);
    core.SetAttribute(coreVoice, kDistortion, 0, drive);
    core.SetAttribute(coreVoice, kDistortion, 1, curve);
    const float delay[2] = {delayTime, delaySecond};
    core.PostCommand(coreVoice, kDelay, CoreCommand::DelayTwo, delay, 2);
    // Unlike in the world voice, the fade counts here, while muteGain and poolGain do not.
    float g = fadeGain * level;
    if (positional != 0)
    {
        PositionalValues p;
        VoiceChannel::Compute3D(*this, &p, listener, channelState.record, blend);
        const float pan[3] = {p.azimuth, 1.0f - p.filterValue, channelValues[1]};
        core.PostCommand(coreVoice, kPanner, CoreCommand::Pan2DThree, pan, 3);
        g *= p.directGain;
    }
    else
    {
        // The gain rises by √n and the last pan value falls by it, so their product does not
        // depend on n. The count divides, so it must be above zero.
        const float n = float(m_gainChannels);
        // The pan line below maps p of 0, 0.5 and 1 to -1, 0 and 1; without a record the result is
        // -1.
        const float p = channelState.record != nullptr ? MixFloat(channelState.record, 0x38) : 0.0f;
        const float pan[4] = {0.0f, 2.0f * (p - 0.5f), 0.0f, channelValues[1] / std::sqrt(n)};
        core.PostCommand(coreVoice, kPanner, CoreCommand::Pan2DFour, pan, 4);
        g *= std::sqrt(n);
    }
    core.SetAttribute(coreVoice, kGain, 0, EntryGain() * channelValues[0] * g);
    core.SetAttribute(coreVoice, kResample, 0, pitch);
}

void FileStreamVoice::UpdateCoreVoice(CoreVoice* coreVoice, VoiceSlotRecord& record, const ListenerState& listener,
                                      const SnapshotBlend& blend, const BusChannelList* busLists, uint32_t busCount)
{
    MixCore* core = Core();
    if (core == nullptr || coreVoice == nullptr)
        return;
    constexpr uint32_t kPanner = 7, kOutput = 8;
    switch (state)
    {
    case kStarting:
        // The player cannot start until the header gives its format, so the state stays kStarting
        // and reading goes on.
        if (!record.stream.IsHeaderRead())
        {
            CheckOwner(coreVoice, record);
            ReadMore(record);
            FrameValues(coreVoice, listener, blend);
            return;
        }
        // The start follows the stop directly, with no wait for the player to go inactive.
        StopPlayer(coreVoice);
        StartStreamPlayer(coreVoice, record);
        VoiceChannel::RouteSend(*core, *this, record, coreVoice, kOutput, blend.snapshot, busLists, busCount);
        core->SetAttribute(coreVoice, kPanner, 2, 1.0f);
        [[fallthrough]];
    case kPlaying:
        if (record.stream.IsHeaderRead())
            HandPackets(coreVoice, record);
        // HandPackets may stop the player, which this check has to see, and may free buffers for
        // the read below.
        CheckOwner(coreVoice, record);
        ReadMore(record);
        FrameValues(coreVoice, listener, blend);
        return;
    case kPrimed:
        // Reads ahead but sends the player no event.
        ReadMore(record);
        FrameValues(coreVoice, listener, blend);
        return;
    case kReady: FrameValues(coreVoice, listener, blend); return;
    case kPauseRequested: SetPaused(coreVoice, kPause, record, true); return;
    case kResumeRequested: SetPaused(coreVoice, kPause, record, false); return;
    case kStopping:
    {
        SetPaused(coreVoice, kPause, record, false);
        StopPlayer(coreVoice);
        CheckOwner(coreVoice, record);
        record.batchStamp = core->ExecutedBatchCount();
        record.readBack[0] = record.readBack[1] = 0.0f;
        // Makes the stream idle, as Update requires before it ends the voice.
        record.stream.Reset();
        // This only asks for the close, which may finish later; Update polls the stream's state.
        if (reader != nullptr && reader->Stream() != nullptr)
            reader->Stream()->RequestClose();
        return;
    }
    default: return;
    }
}
