/*
 * Records a voice's signal for a client callback while the signal itself passes on. Start and stop
 * events become records in the system's command buffer, and the handlers for those records call
 * Start and Stop when the buffer executes. While recording, Process converts each mix frame into
 * one buffer and leaves its size in bytesCaptured; Deliver, run as a timer client, passes those
 * bytes on and clears the count. A non-null callback is the recording flag, which Start, Stop,
 * Process and Deliver all test before anything else.
 */
#include "audio/plugins/sample_capture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/core/channel_folds.h"
#include "audio/core/command_buffer.h"
#include "core/memory/allocator.h"

namespace ko::audio::core
{
namespace
{
const EnumValue kScpBooleanValues[] = {{"BOOLEAN_FALSE", "False", nullptr, 0}, {"BOOLEAN_TRUE", "True", nullptr, 1}};
const EnumDesc kScpBooleanEnum = {"Boolean", nullptr, 2, kScpBooleanValues};
const EnumValue kScpFormatValues[] = {{"FORMAT_16BIT_INT_LE", "16 bit little endian interleaved", nullptr, 0}};
const EnumDesc kScpFormatEnum = {"Format", nullptr, 1, kScpFormatValues};
const ValueInfo kScpInfos[] = {
    {"ATTRIBUTE_ISRECORDING", "Is recording", nullptr, 0.0, 1.0, &kScpBooleanEnum},
    {"STARTPARAM_SAMPLERATE", "Sample rate", nullptr, 4000.0, 192000.0, nullptr},
    {"STARTPARAM_NUMCHANNELS", "Number of channels", nullptr, 0.0, 8.0, nullptr},
    {"STARTPARAM_FORMAT", "Sample format", nullptr, 0.0, 0.0, &kScpFormatEnum},
    {"STARTPARAM_RECORDINGCALLBACK", "Recording Callback", nullptr, 0.0, 0.0, nullptr},
    {"STARTPARAM_USERDATA", "User data", nullptr, 0.0, 0.0, nullptr},
};
const EventInfo kScpEventInfos[] = {{"EVENT_START", "StartParam", "Start", nullptr},
                                    {"EVENT_STOP", nullptr, "Stop", nullptr}};
// The attribute comes first, then the start event's five parameters in the order of the StartParam
// enum, because OnEvent picks its argument cells with that enum.
ValueDesc g_scpValues[] = {
    Described(MakeValueDesc(0x1, 0.0, 0.0, 1.0), &kScpInfos[0]),
    Described(MakeValueDesc(0x70100, 48000.0, 4000.0, 192000.0), &kScpInfos[1]),
    Described(MakeValueDesc(0x100, 1.0, 0.0, 8.0), &kScpInfos[2]),
    Described(MakeValueDesc(0x0, 0.0, 0.0, 0.0), &kScpInfos[3]),
    Described(MakeValueDesc(0x400, 0.0, 0.0, 0.0), &kScpInfos[4]),
    Described(MakeValueDesc(0x400, 0.0, 0.0, 0.0), &kScpInfos[5]),
};
const EventDesc kScpEvents[] = {{5, &kScpEventInfos[0]}, {0, &kScpEventInfos[1]}};
const int8_t kScpChannels[] = {kChannelsAnyInput, kChannelsSameOutput, kChannelsEnd, kChannelsEnd};
const ProcessTable kScpProcess = {nullptr, nullptr, SampleCapture::Process};
PlugInDescriptor g_scp = {"SampleCapture", SampleCapture::GetInstanceSize, SampleCapture::Construct, &kScpProcess,
                          kScpChannels, g_scpValues, kScpEvents, nullptr, nullptr, PlugInId("Scp0"),
                          kKindEffect, 0, 1, 2, 0, 0, 0};
const PlugInOperations kScpOperations = {SampleCapture::OnRelease, SampleCapture::OnEvent, SampleCapture::OnQuery,
                                         PlugInDestroyBase};
constexpr const char* kScpBufferTag = "ko::audio::core::SampleCapture::mpBuffer";

struct ScpStartRecord
{
    CommandHandler handler;
    SampleCapture* capture;
    SampleCaptureCallback callback;
    void* userData;
    float rate;
    float channels;
    float format;
    uint32_t padding;
};
struct ScpStopRecord
{
    CommandHandler handler;
    SampleCapture* capture;
};

uint32_t ScpStartCommand(void* record)
{
    auto* c = static_cast<ScpStartRecord*>(record);
    // Channel count and format arrive as float cells. Clamping them before rounding keeps the
    // conversion to unsigned in range: 2.0 gives 2, and -1.0 gives 0, which Start then raises to
    // one channel.
    c->capture->Start(c->rate, uint32_t(std::lround(std::clamp(c->channels, 0.0f, 8.0f))),
                      uint32_t(std::lround(std::clamp(c->format, 0.0f, 255.0f))), c->callback, c->userData);
    return uint32_t(sizeof(ScpStartRecord));
}
uint32_t ScpStopCommand(void* record)
{
    static_cast<ScpStopRecord*>(record)->capture->Stop();
    return uint32_t(sizeof(ScpStopRecord));
}

// Clamps to -1..1 and scales by 32767, truncating toward zero: 0.5 gives 16383 and -0.25 gives
// -8191. The scale is the same on both sides, so -32768 is never produced.
int16_t ScpToPcm16(float v)
{
    // NaN reads as silence.
    const float clamped = v >= -1.0f ? std::min(v, 1.0f) : (v < -1.0f ? -1.0f : 0.0f);
    return int16_t(clamped * 32767.0f);
}
} // namespace

PlugInDescriptor& SampleCapture::Descriptor()
{
    return g_scp;
}

uint32_t SampleCapture::GetInstanceSize(const PlugInSpec*)
{
    return uint32_t(sizeof(SampleCapture));
}

bool SampleCapture::Construct(PlugIn* instance, const ValueCell*)
{
    auto* s = static_cast<SampleCapture*>(instance);
    s->operations = &kScpOperations;
    s->attributes = s->attributeValues;
    s->attributeValues[0] = ValueCell::FromFloat(0.0f);
    s->timer = TimerClient{};
    s->captureRate = 0.0f;
    s->captureChannels = 0;
    s->format = 0;
    s->callback = nullptr;
    s->userData = nullptr;
    // A real rate ratio is positive, so this value makes the first resampled frame compute its
    // step.
    s->lastRatio = -1.0f;
    s->step = 0x10000;
    s->phase = 0;
    s->framesPerMix = 0;
    s->buffer = nullptr;
    s->bufferSize = s->capacity = s->bytesCaptured = 0;
    s->bytesPerSample = 2;
    s->historyFrames = 2;
    s->timerRegistered = 0;
    std::fill(std::begin(s->history), std::end(s->history), 0.0f);
    return true;
}

// The early returns come before callback is set, so a failed start leaves recording off and a
// later one can try again. A start while recording is ignored.
void SampleCapture::Start(float rate, uint32_t channels, uint32_t sampleFormat, SampleCaptureCallback function,
                          void* user)
{
    if (callback != nullptr || function == nullptr || system->allocator == nullptr)
        return;
    const float outputRate = system->sampleRate > 0.0f ? system->sampleRate : 48000.0f;
    const float clampedRate = std::clamp(rate, 4000.0f, 192000.0f);
    const uint32_t count = std::clamp<uint32_t>(channels, 1, kMaxChannels);
    // Rounded up to hold a whole mix frame: 44100 Hz on a 48000 Hz mix of 256 frames gives 235.2,
    // so 236 frames.
    const uint32_t frames = uint32_t(std::ceil(double(clampedRate) * double(kMixBlockFrames) / double(outputRate)));
    const uint32_t bytesPerSampleNow = sampleFormat == 0 ? 2u : 2u;
    // Rounded up to 16 bytes: 236 mono frames take 472 bytes, so 480 are reserved.
    const uint32_t need = (bytesPerSampleNow * frames * count + 15u) & ~15u;
    // Stop keeps the buffer, so a new recording reuses it when it is large enough. The old
    // contents are not needed, which is why it is freed before the larger one is allocated.
    if (capacity < need)
    {
        if (buffer != nullptr)
            system->Free(buffer);
        buffer = static_cast<uint8_t*>(system->allocator->Allocate(need, kScpBufferTag, 0, 16, 0));
        // A capacity of 0 after a failed allocation makes the next start allocate again.
        capacity = buffer != nullptr ? need : 0;
        if (buffer == nullptr)
            return;
    }
    // A nonzero result means that the client was not added. The buffer stays for the next start.
    if (system->AddTimerClient(&timer, &Deliver, this, "SampleCapture", 1, 1))
        return;
    timerRegistered = 1;
    AddTimerClientSlot(this, &timer);
    captureRate = clampedRate;
    captureChannels = count;
    format = sampleFormat;
    callback = function;
    userData = user;
    bytesPerSample = uint8_t(bytesPerSampleNow);
    framesPerMix = frames;
    bufferSize = need;
    bytesCaptured = 0;
    lastRatio = -1.0f;
    historyFrames = 2;
    phase = 0;
    // The first output after a start interpolates from silence, not from the end of an earlier
    // recording.
    std::fill(std::begin(history), std::end(history), 0.0f);
    attributeValues[0] = ValueCell::FromFloat(1.0f);
}

void SampleCapture::Stop()
{
    // OnRelease calls this too, possibly with nothing recording, and then there is no timer client
    // to remove.
    if (callback == nullptr)
        return;
    callback = nullptr;
    if (timerRegistered)
        system->RemoveTimerClient(&timer);
    timerRegistered = 0;
    AddTimerClientSlot(this, nullptr);
    attributeValues[0] = ValueCell::FromFloat(0.0f);
}

void SampleCapture::OnRelease(PlugIn* instance)
{
    auto* s = static_cast<SampleCapture*>(instance);
    // The timer client has to go before the buffer does, since Deliver reads the buffer.
    s->Stop();
    if (s->buffer != nullptr)
        s->system->Free(s->buffer);
    s->buffer = nullptr;
    s->capacity = 0;
}

void SampleCapture::OnEvent(PlugIn* instance, uint32_t event, ValueCell* args)
{
    auto* s = static_cast<SampleCapture*>(instance);
    CommandBuffer& buffer = s->system->commandBuffer;
    if (event == kEventStart && args != nullptr)
    {
        // If no record can be appended, the event is dropped and the recording state stays as it
        // is.
        if (auto* c = buffer.Append<ScpStartRecord>())
            *c = {&ScpStartCommand,
                  s,
                  reinterpret_cast<SampleCaptureCallback>(args[kStartCallback].AsPointer()),
                  args[kStartUserData].AsPointer(),
                  args[kStartSampleRate].AsFloat(),
                  args[kStartChannels].AsFloat(),
                  args[kStartFormat].AsFloat(),
                  0};
    }
    else if (event == kEventStop)
    {
        if (auto* c = buffer.Append<ScpStopRecord>())
            *c = {&ScpStopCommand, s};
    }
}

uint32_t SampleCapture::OnQuery(PlugIn* instance)
{
    return static_cast<SampleCapture*>(instance)->timer.cycles;
}

// Reads the mixer's input without writing to it, and returns 1 on every path whether or not it
// records.
uint32_t SampleCapture::Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t)
{
    auto* s = static_cast<SampleCapture*>(instance);
    if (s->callback == nullptr || s->buffer == nullptr)
        return 1;
    const SampleBuffer* in = mixer->input;
    const uint32_t inputs = std::min<uint32_t>(s->inputChannels, in->channelCount);
    const uint32_t channels = s->captureChannels;
    // The voice's channels folded to the capture's, in scratch of the mix.
    float folded[kMaxChannels][kMixBlockFrames];
    const float* rows[kMaxChannels] = {};
    if (inputs != channels)
    {
        const float* sources[kMaxChannels] = {};
        float* targets[kMaxChannels] = {};
        for (uint32_t c = 0; c < std::min(inputs, kMaxChannels); ++c)
            sources[c] = in->Channel(c);
        for (uint32_t c = 0; c < channels; ++c)
            targets[c] = folded[c];
        FoldChannels(targets, sources, 1.0f, channels, std::min(inputs, kMaxChannels), int32_t(kMixBlockFrames));
        for (uint32_t c = 0; c < channels; ++c)
            rows[c] = folded[c];
    }
    else
    {
        for (uint32_t c = 0; c < channels; ++c)
            rows[c] = in->Channel(c);
    }
    const float outputRate = mixer->OutputRate();
    auto* out = reinterpret_cast<uint8_t*>(s->buffer);
    const uint32_t frameBytes = channels * s->bytesPerSample;
    // The buffer limits the output whatever the step is: 480 bytes at 2 bytes a frame allow 240
    // frames.
    const uint32_t maxFrames = frameBytes > 0 ? s->bufferSize / frameBytes : 0;
    uint32_t written = 0;
    auto put = [&](uint32_t c, float v) {
        const uint16_t pcm = uint16_t(ScpToPcm16(v));
        // The low byte goes first, so the result does not depend on the machine's byte order.
        uint8_t* at = out + written * frameBytes + c * 2;
        at[0] = uint8_t(pcm);
        at[1] = uint8_t(pcm >> 8);
    };
    if (outputRate == s->captureRate)
    {
        for (uint32_t f = 0; f < kMixBlockFrames && written < maxFrames; ++f, ++written)
            for (uint32_t c = 0; c < channels; ++c)
                put(c, rows[c][f]);
    }
    else
    {
        const float ratio = outputRate / s->captureRate;
        if (ratio != s->lastRatio)
        {
            s->lastRatio = ratio;
            // Input samples per output sample in 16.16: 48000 Hz down to 24000 Hz is a ratio of 2
            // and a step of 0x20000.
            s->step = uint32_t(std::min(double(ratio) * 65536.0, double(kMaxStep)));
            // A step of 0 would repeat one position until the buffer was full.
            if (s->step == 0)
                s->step = 1;
        }
        // Positions in 16.16 from the previous frame's last sample (index 0) through this
        // frame's samples (1 to 256).
        uint32_t position = s->phase;
        while ((position >> 16) < kMixBlockFrames && written < maxFrames)
        {
            const uint32_t i = position >> 16;
            const float t = float(position & 0xFFFFu) * (1.0f / 65536.0f);
            for (uint32_t c = 0; c < channels; ++c)
            {
                // Index 0 lies between the previous frame's last sample and this frame's first,
                // which joins the frames without a jump. Position 0x18000 has index 1 and t 0.5,
                // so it falls halfway between rows[c][0] and rows[c][1].
                const float a = i == 0 ? s->history[c] : rows[c][i - 1];
                const float b = rows[c][i];
                put(c, a + (b - a) * t);
            }
            ++written;
            position += s->step;
        }
        // What runs past this frame carries into the next. At 44100 Hz the step is 71331; 236
        // outputs reach 16834116, which is 56900 past the 256 frames.
        s->phase = position >= (kMixBlockFrames << 16) ? position - (kMixBlockFrames << 16) : 0;
        for (uint32_t c = 0; c < channels; ++c)
            s->history[c] = rows[c][kMixBlockFrames - 1];
    }
    s->bytesCaptured = written * frameBytes;
    return 1;
}

void SampleCapture::Deliver(void* instance, float)
{
    auto* s = static_cast<SampleCapture*>(instance);
    if (s->callback == nullptr || s->buffer == nullptr)
        return;
    // With no new frame since the last call, the client gets a whole buffer of zeros, so the
    // callback still runs on each timer call while recording.
    if (s->bytesCaptured == 0)
    {
        std::memset(s->buffer, 0, s->bufferSize);
        s->callback(s->buffer, s->bufferSize, s->userData);
    }
    else
    {
        s->callback(s->buffer, s->bytesCaptured, s->userData);
    }
    // Cleared so that the same frame is not delivered twice.
    s->bytesCaptured = 0;
}
} // namespace ko::audio::core
