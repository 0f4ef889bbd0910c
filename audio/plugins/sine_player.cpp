/*
 * Generates a sine and writes it to the output channels while a play event is in force. Events
 * only append records to the system's command buffer; the commands run from there set the start
 * time and the playing flag. For a mix frame Pull has to come first, since it stores the frame
 * count that Process then produces and hands on to the chain. The phase is kept between frames, so
 * the wave goes on without a jump.
 */
#include "audio/plugins/sine_player.h"

#include <algorithm>
#include <cmath>

#include "audio/core/command_buffer.h"

namespace ko::audio::core
{
namespace
{
const ValueInfo kSineFrequencyInfo = {"ATTRIBUTE_SETFREQUENCY", "Frequency", nullptr, 0.0, 96000.0, nullptr};
const ValueInfo kSineStartInfo = {"PLAYPARAM_STARTTIME", "Start time", nullptr, 0.0, 1000000000.0, nullptr};
const EventInfo kSineEventInfos[] = {{"EVENT_PLAY", "PlayParam", "Play", nullptr},
                                     {"EVENT_STOP", nullptr, "Stop", nullptr}};
// Row 0 is the one attribute, row 1 the argument of the play event; attributeCount 1 in g_sine and
// the 1 in kSineEvents divide the table.
ValueDesc g_sineValues[] = {
    Described(MakeValueDesc(0x70100, 440.0, 0.0, 96000.0), &kSineFrequencyInfo),
    Described(MakeValueDesc(0x10200, 0.0, 0.0, 1000000000.0), &kSineStartInfo),
};
const EventDesc kSineEvents[] = {{1, &kSineEventInfos[0]}, {0, &kSineEventInfos[1]}};
const int8_t kSineChannels[] = {0, kChannelsOpen, kChannelsEnd, kChannelsEnd};
const ProcessTable kSineProcess = {nullptr, SinePlayer::Pull, SinePlayer::Process};
PlugInDescriptor g_sine = {"SinePlayer", SinePlayer::GetInstanceSize, SinePlayer::Construct, &kSineProcess,
                           kSineChannels, g_sineValues, kSineEvents, nullptr, nullptr, PlugInId("Sin0"),
                           kKindPlayer, 0, 1, 2, 0, 0, 0};
const PlugInOperations kSineOperations = {PlugInReleaseNothing, SinePlayer::OnEvent, PlugInQueryZero,
                                          PlugInDestroyBase};

struct SinePlayRecord
{
    CommandHandler handler;
    SinePlayer* player;
    double startTime;
};
static_assert(sizeof(SinePlayRecord) % 8 == 0);
} // namespace

PlugInDescriptor& SinePlayer::Descriptor() { return g_sine; }

uint32_t SinePlayer::GetInstanceSize(const PlugInSpec*) { return uint32_t(sizeof(SinePlayer)); }

bool SinePlayer::Construct(PlugIn* instance, const ValueCell*)
{
    auto* p = static_cast<SinePlayer*>(instance);
    p->operations = &kSineOperations;
    p->attributes = p->attributeValues;
    p->attributeValues[0] = ValueCell::FromFloat(440.0f);
    p->startTime = 0.0;
    p->phase = 0.0f;
    p->playing = 0;
    p->framesRequested = 0;
    return true;
}

void SinePlayer::OnEvent(PlugIn* instance, uint32_t event, ValueCell* arguments)
{
    auto* p = static_cast<SinePlayer*>(instance);
    CommandBuffer& buffer = p->system->commandBuffer;
    if (event == kEventPlay)
    {
        // Append gives null when there is no room; the play is then dropped and the player stays
        // as it was.
        if (auto* c = buffer.Append<SinePlayRecord>())
            *c = {&PlayCommand, p, arguments[0].AsDouble()};
    }
    else if (event == kEventStop)
        buffer.AppendWord(&StopCommand, p);
}

uint32_t SinePlayer::PlayCommand(void* record)
{
    auto* c = static_cast<SinePlayRecord*>(record);
    // The phase is left alone, so a later play goes on from where the wave last stood.
    c->player->startTime = c->startTime;
    c->player->playing = 1;
    return uint32_t(sizeof(SinePlayRecord));
}

uint32_t SinePlayer::StopCommand(void* record)
{
    static_cast<SinePlayer*>(static_cast<WordCommand*>(record)->word)->playing = 0;
    return uint32_t(sizeof(WordCommand));
}

int32_t SinePlayer::Pull(PlugIn* instance, mixer::Mixer*, uint8_t, int32_t frames)
{
    static_cast<SinePlayer*>(instance)->framesRequested = uint32_t(std::clamp(frames, 0, int32_t(kMixBlockFrames)));
    return 0;
}

uint32_t SinePlayer::Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t)
{
    return mixer->HandOnProduced(Produce(instance, mixer));
}

uint32_t SinePlayer::Produce(PlugIn* instance, mixer::Mixer* mixer)
{
    auto* p = static_cast<SinePlayer*>(instance);
    const float rate = mixer->OutputRate();
    mixer->framesProduced = p->framesRequested;
    mixer->channelCount = p->outputChannels;
    mixer->producedRate = rate;
    // Written as a negated comparison, so that a NaN rate is refused along with 0 and negatives
    // before the division below.
    if (!p->playing || !(rate > 0.0f))
    {
        mixer->framesProduced = 0;
        return 0;
    }
    // Radians per frame: 440 Hz at 48000 Hz and a ratio of 1 give about 0.0576.
    const float d = (kTwoPi / rate) * p->attributeValues[0].AsFloat() * mixer->rateRatio;
    SampleBuffer* out = mixer->output;
    const uint32_t channels = std::min<uint32_t>(p->outputChannels, out->channelCount);
    for (uint32_t i = 0; i < p->framesRequested; ++i)
    {
        // The start is found per frame, inside the block; the frame that falls exactly on it
        // sounds. The phase also advances through the silent frames, so the first audible sample
        // need not be 0.
        const bool early = mixer->time + double(i) / double(rate) < p->startTime;
        const float v = early ? 0.0f : std::sin(p->phase);
        for (uint32_t c = 0; c < channels; ++c)
            out->Channel(c)[i] = v;
        p->phase += d;
        if (p->phase >= kTwoPi)
            p->phase -= kTwoPi;
    }
    return 1;
}
} // namespace ko::audio::core
