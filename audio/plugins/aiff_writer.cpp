/*
 * Records a signal in stages that share frameBuffer and a few flags. OnEvent queues start and stop
 * as commands; StartCommand opens the file, writes a dummy header and registers Update as a timer
 * client. While a file is open, Process converts a mix block into frameBuffer and sets frameReady,
 * and Update appends that block, or silence, and counts the frames. Finalise returns to offset 0
 * and writes the real header, which needs the final frame count and the rate taken in Process.
 */
#include "audio/plugins/aiff_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/core/command_buffer.h"
#include "core/memory/allocator.h"
#include "platform/file_io.h"
#include "platform/user_folders.h"

namespace ko::audio::core
{
namespace
{
const char* const kAiffTexts[] = {
    "The AiffWriter will write the audio signal to an AIFF file at the point the AiffWriter PlugIn is inserted at."};
const ValueInfo kFileNameInfo = {
    "STARTPARAM_FILENAME", "File name",
    "This parameter specifies which file to write the AIFF to. If the file already exists, it will be overwritten.",
    0.0, 0.0, nullptr};
const EventInfo kAiffEventInfos[] = {
    {"EVENT_START", "StartParam", "Start",
     "The start event tells the AiffWriter to begin writing samples to the specified AIFF file."},
    {"EVENT_STOP", nullptr, "Stop",
     "This event will stop the AiffWriter from writing to the AIFF file and finalize the AIFF file in order to make "
     "it a valid AIFF."},
};
ValueDesc g_aiffValues[] = {Described(MakeValueDesc(0x300, 0.0, 0.0, 0.0), &kFileNameInfo)};
// Entry 0 is start and entry 1 is stop, the same order as enum Event.
const EventDesc kAiffEvents[] = {{1, &kAiffEventInfos[0]}, {0, &kAiffEventInfos[1]}};
const int8_t kAiffChannels[] = {kChannelsAnyInput, kChannelsSameOutput, kChannelsEnd, kChannelsEnd};
const ProcessTable kAiffProcess = {nullptr, nullptr, AiffWriter::Process};
PlugInDescriptor g_aiff = {"AiffWriter", AiffWriter::GetInstanceSize, AiffWriter::Construct, &kAiffProcess,
                           kAiffChannels, g_aiffValues, kAiffEvents, kAiffTexts, nullptr, PlugInId("AiW0"),
                           kKindEffect, 0, 0, 2, 0, 0, 0};
const PlugInOperations kAiffOperations = {AiffWriter::OnRelease, AiffWriter::OnEvent, AiffWriter::OnQuery,
                                          PlugInDestroyBase};
constexpr const char* kFrameBufferTag = "ko::audio::core::AiffWriter::mpBuf";

// Variable-length record: name marks where the text begins, and a longer name runs on past its
// four bytes. size holds the full length, which StartCommand returns.
struct StartRecord
{
    CommandHandler handler;
    AiffWriter* writer;
    uint32_t size;
    char name[4];
};

uint32_t FrameBytes(uint32_t channels)
{
    // Two bytes a sample: a stereo block of 256 frames takes 2 * 256 * 2 = 1024 bytes.
    return channels * kMixBlockFrames * 2;
}

void Put16(uint8_t* at, uint32_t v)
{
    at[0] = uint8_t(v >> 8);
    at[1] = uint8_t(v);
}
void Put32(uint8_t* at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(v >> (24 - 8 * i));
}
} // namespace

// Shifts the rate until its highest set bit is the top bit of the mantissa, and stores its bit
// width as a biased exponent. 48000 needs 16 bits, so the exponent is 16 + 16382 = 0x400E and the
// mantissa begins with 48000 << 16 = 0xBB800000.
void EncodeAiffRate(uint32_t rate, uint8_t out[10])
{
    uint32_t bits = 1;
    // The limit of 32 comes first because shifting a 32-bit value by 32 is undefined.
    while (bits < 32 && (rate >> bits) != 0)
        ++bits;
    Put16(out, bits + 16382);
    Put32(out + 2, bits == 32 ? rate : rate << (32 - bits));
    std::memset(out + 6, 0, 4);
}

void WriteAiffHeader(uint8_t out[kAiffHeaderBytes], uint32_t channels, uint32_t frames, uint32_t rate)
{
    const uint32_t data = channels * frames * 2;
    std::memset(out, 0, kAiffHeaderBytes);
    std::memcpy(out, "FORM", 4);
    // The FORM size leaves out its own 8 bytes of id and size, so 82 - 8 = 74 header bytes are
    // added to the samples. 2560 stereo frames give 10240 + 74 = 10314.
    Put32(out + 4, data + 74);
    std::memcpy(out + 8, "AIFF", 4);
    std::memcpy(out + 12, "COMM", 4);
    Put32(out + 16, 18);
    Put16(out + 20, channels);
    Put32(out + 22, frames);
    Put16(out + 26, 16);
    EncodeAiffRate(rate, out + 28);
    std::memcpy(out + 38, "INST", 4);
    Put32(out + 42, 20);
    // Base note 60, with 127 as the top of the note and velocity ranges; the other instrument
    // fields stay zero from the memset.
    out[46] = 60;
    out[49] = 127;
    out[51] = 127;
    std::memcpy(out + 66, "SSND", 4);
    // The extra 8 bytes are the chunk's offset and block size fields, left zero so that the
    // samples begin right after them at byte 82.
    Put32(out + 70, data + 8);
}

PlugInDescriptor& AiffWriter::Descriptor() { return g_aiff; }

uint32_t AiffWriter::GetInstanceSize(const PlugInSpec*) { return uint32_t(sizeof(AiffWriter)); }

bool AiffWriter::Construct(PlugIn* instance, const ValueCell*)
{
    auto* w = static_cast<AiffWriter*>(instance);
    w->operations = &kAiffOperations;
    w->timer = TimerClient{};
    w->file = -1;
    w->framesWritten = 0;
    w->sampleRate = 0;
    w->frameReady = w->timerRegistered = w->rateTaken = w->justOpened = 0;
    w->frameBuffer = nullptr;
    if (w->system->allocator == nullptr)
        return false;
    // The size depends on outputChannels, which must be set before this runs. The minimum of 16
    // avoids a request for zero bytes.
    w->frameBuffer = static_cast<uint8_t*>(
        w->system->allocator->Allocate(std::max<uint32_t>(FrameBytes(w->outputChannels), 16), kFrameBufferTag, 0, 16, 0));
    return w->frameBuffer != nullptr;
}

// Shared by StopCommand and OnRelease. It resets file and timerRegistered, so a repeated call
// finds nothing left to close or remove.
void AiffWriter::Finalise()
{
    if (file >= 0)
    {
        uint8_t header[kAiffHeaderBytes];
        WriteAiffHeader(header, outputChannels, framesWritten, sampleRate);
        uint32_t written = 0;
        // If the seek fails the header is skipped, because at the current position it would land
        // after the samples.
        if (platform::FileSeek(file, 0))
            platform::FileWrite(file, header, kAiffHeaderBytes, &written);
        platform::FileClose(file);
        file = -1;
    }
    if (timerRegistered)
        system->RemoveTimerClient(&timer);
    timerRegistered = 0;
    timerClient = nullptr;
}

void AiffWriter::OnRelease(PlugIn* instance)
{
    auto* w = static_cast<AiffWriter*>(instance);
    // Has to precede the Free below: it removes the timer client whose Update reads frameBuffer.
    w->Finalise();
    if (w->frameBuffer != nullptr)
        w->system->allocator->Free(w->frameBuffer, 0);
    w->frameBuffer = nullptr;
}

bool AiffWriter::IsPlainFileName(const char* name)
{
    if (name == nullptr)
        return false;
    // Looks at 129 characters at most, enough to tell 128 from too long. The strcmp calls run only
    // once a terminator was found within that limit.
    const size_t length = strnlen(name, kMaxNameLength + 1);
    if (length == 0 || length > kMaxNameLength || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        return false;
    for (size_t i = 0; i < length; ++i)
        if (name[i] == '/' || name[i] == '\\' || name[i] == ':')
            return false;
    return true;
}

void AiffWriter::OnEvent(PlugIn* instance, uint32_t event, ValueCell* arguments)
{
    auto* w = static_cast<AiffWriter*>(instance);
    CommandBuffer& buffer = w->system->commandBuffer;
    if (event == kEventStop)
    {
        // Stop reads no arguments, so the pointer may be null for this event.
        buffer.AppendWord(&StopCommand, w);
        return;
    }
    if (event != kEventStart)
        return;
    const char* name = arguments[0].AsText();
    // Only a plain name inside the debug-output folder: no paths from an event.
    if (!IsPlainFileName(name))
        return;
    const uint32_t length = uint32_t(std::strlen(name));
    // Rounds the record up to a multiple of 8. With name at offset 20, a 100-character name needs
    // 20 + 101 = 121 bytes and gets 128.
    const uint32_t size = (uint32_t(offsetof(StartRecord, name)) + length + 1 + 7) & ~7u;
    auto* c = static_cast<StartRecord*>(buffer.Append(std::max<uint32_t>(size, sizeof(StartRecord))));
    if (c == nullptr)
        return;
    c->handler = &StartCommand;
    c->writer = w;
    c->size = std::max<uint32_t>(size, sizeof(StartRecord));
    // Copies the text with its terminator, so the queued command does not depend on the caller's
    // string.
    std::memcpy(c->name, name, length + 1);
}

uint32_t AiffWriter::StartCommand(void* record)
{
    auto* c = static_cast<StartRecord*>(record);
    AiffWriter* w = c->writer;
    // A start while a file is open is ignored and the current take goes on.
    if (w->file >= 0)
        return c->size;
    w->timerRegistered = 0;
    w->framesWritten = 0;
    w->rateTaken = 0;
    w->frameReady = 0;
    char folder[platform::FilePathCapacity];
    if (!platform::GetDebugOutputFolder(folder, sizeof folder) || platform::CreateFolderChain(folder) != 0)
        return c->size;
    // Room for the folder, 128 name characters and the terminator. No separator is added between
    // them, so the folder text has to end with one.
    char path[platform::FilePathCapacity + AiffWriter::kMaxNameLength + 1];
    std::snprintf(path, sizeof path, "%s%s", folder, c->name);
    const int file = platform::FileOpen(path, true, platform::FileCreation::CreateAlwaysNoFollow);
    if (file < 0)
        return c->size;
    uint8_t placeholder[kAiffHeaderBytes] = {};
    // Eleven letters and the terminator. The write below reserves the full 82 bytes, so samples go
    // straight to their final offset and Finalise can overwrite the header in place.
    std::memcpy(placeholder, "PlaceHolder", 12);
    uint32_t written = 0;
    platform::FileWrite(file, placeholder, kAiffHeaderBytes, &written);
    w->file = file;
    w->justOpened = 1;
    // A zero result means the client was added, hence the negation.
    if (!w->system->AddTimerClient(&w->timer, &Update, w, "AiffWriter", 1, 0))
    {
        w->timerRegistered = 1;
        w->timerClient = &w->timer;
    }
    return c->size;
}

uint32_t AiffWriter::StopCommand(void* record)
{
    static_cast<AiffWriter*>(static_cast<WordCommand*>(record)->word)->Finalise();
    return uint32_t(sizeof(WordCommand));
}

uint32_t AiffWriter::OnQuery(PlugIn* instance)
{
    const auto* w = static_cast<AiffWriter*>(instance);
    return w->timerRegistered ? w->timer.cycles : 0;
}

uint32_t AiffWriter::Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t)
{
    auto* w = static_cast<AiffWriter*>(instance);
    if (w->file < 0 || w->frameBuffer == nullptr)
        return 1;
    // The rate is taken once per take, at its first processed block, because the header can hold
    // only one.
    if (!w->rateTaken)
    {
        w->sampleRate = uint32_t(std::max(mixer->OutputRate(), 0.0f));
        w->rateTaken = 1;
    }
    const uint32_t channels = w->outputChannels;
    for (uint32_t c = 0; c < channels; ++c)
    {
        // An output channel without a matching input is written as silence, which keeps the
        // interleaving intact.
        const float* x = c < mixer->input->channelCount ? mixer->input->Channel(c) : nullptr;
        for (uint32_t i = 0; i < kMixBlockFrames; ++i)
        {
            const float v = x != nullptr ? std::clamp(x[i], -1.0f, 1.0f) : 0.0f;
            // Scaling by 32767 keeps the range symmetric: 1.0 becomes 32767 and -1.0 becomes
            // -32767.
            const int32_t s = int32_t(std::lround(double(v) * 32767.0));
            // In stereo, frame 7 of channel 1 goes to byte (7 * 2 + 1) * 2 = 30.
            Put16(w->frameBuffer + (i * channels + c) * 2, uint32_t(uint16_t(int16_t(s))));
        }
    }
    w->frameReady = 1;
    return 1;
}

void AiffWriter::Update(void* instance, float)
{
    auto* w = static_cast<AiffWriter*>(instance);
    if (w->file < 0)
        return;
    // The update that opened the file has seen no mix frame since.
    if (w->justOpened)
    {
        // Without this skip a take would open with a block of silence, since frameReady is still
        // 0.
        w->justOpened = 0;
        return;
    }
    const uint32_t bytes = FrameBytes(w->outputChannels);
    // With no new block the buffer still holds the previous one; clearing it writes silence
    // instead of repeating old audio.
    if (!w->frameReady)
        std::memset(w->frameBuffer, 0, bytes);
    uint32_t written = 0;
    platform::FileWrite(w->file, w->frameBuffer, bytes, &written);
    w->framesWritten += kMixBlockFrames;
    w->frameReady = 0;
}
} // namespace ko::audio::core
