/*
 * Lets several senders mix their input into one buffer, which a player plug-in copies to its own
 * output and then clears for the next block. The buffer, its write counter and its mutex belong to
 * a connector inside the player, and that connector keeps a linked list of its senders.
 * Connections are not made at once: events post commands, and their handlers edit the links and
 * the name registry. A sender that disconnects adds its last values to the connector, so that the
 * player can mix in a tail for them.
 */
#include "audio/plugins/sub_mix.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "audio/core/channel_folds.h"
#include "audio/dsp/gain_kernels.h"
#include "core/memory/allocator.h"

namespace ko::audio::core
{
namespace
{
// Newest registration first.
SubMix* g_registeredSubMixes = nullptr;

const ValueInfo kNameInfo = {"CONSTRUCTORPARAMETER_NAME", "Name", nullptr, 0.0, 0.0, nullptr};
const ValueInfo kGetConnectorInfo = {"GETSUBMIXCONNECTORPARAM_CONNECTOR", "Connector", nullptr, 0.0, 0.0, nullptr};
const ValueInfo kSendGainInfo = {"ATTRIBUTE_SETGAIN", "Gain", nullptr, -100000.0, 100000.0, nullptr};
const ValueInfo kConnectNameInfo = {"CONNECTBYNAMEPARAM_NAME", "Name", nullptr, 0.0, 0.0, nullptr};
const ValueInfo kConnectorInfo = {"CONNECTBYSUBMIXCONNECTORPARAM_SUBMIXCONNECTOR", "Connector", nullptr, 0.0, 0.0,
                                  nullptr};
const ValueInfo kSourceChannelInfo = {"CONNECTBYSUBMIXCONNECTORPARAM_SOURCECHANNEL", "Source channel", nullptr, 0.0,
                                      63.0, nullptr};
const ValueInfo kTargetChannelInfo = {"CONNECTBYSUBMIXCONNECTORPARAM_TARGETCHANNEL", "Target channel", nullptr, 0.0,
                                      7.0, nullptr};
const ValueInfo kChannelCountInfo = {"CONNECTBYSUBMIXCONNECTORPARAM_NUMCHANNELS", "Channels", nullptr, 0.0, 8.0,
                                     nullptr};
const EventInfo kEmptyEventInfo = {"", nullptr, "", nullptr};
const EventInfo kGetConnectorEventInfo = {"EVENT_GETSUBMIXCONNECTOR", "GetSubmixConnectorParam",
                                          "Get submix connector", nullptr};
const EventInfo kConnectByNameEventInfo = {"EVENT_CONNECTBYNAME", "ConnectByNameParam", "Connect by name", nullptr};
const EventInfo kConnectByConnectorEventInfo = {"EVENT_CONNECTBYSUBMIXCONNECTOR", "ConnectBySubmixConnectorParam",
                                                "Connect by submix connector", nullptr};

ValueDesc g_subMixValues[] = {
    Described(MakeValueDesc(0x300, 0.0, 0.0, 0.0), &kNameInfo),         // constructor: the name
    Described(MakeValueDesc(0x401, 0.0, 0.0, 0.0), &kGetConnectorInfo), // event 0: the connector (out)
};
const EventDesc kSubMixEvents[] = {{1, &kGetConnectorEventInfo}};
// Pairs of input and output counts: no input, with 1, 2, 4, 6 or 8 outputs.
const int8_t kSubMixChannels[] = {0, 1, 0, 2, 0, 4, 0, 6, 0, 8, kChannelsEnd, kChannelsEnd};
const ProcessTable kSubMixProcess = {nullptr, SubMix::Pull, SubMix::Process};
PlugInDescriptor g_subMix = {"SubMix", SubMix::GetInstanceSize, SubMix::Construct, &kSubMixProcess,
                             kSubMixChannels, g_subMixValues, kSubMixEvents, nullptr, nullptr, PlugInId("Sub0"),
                             kKindPlayer, 1, 0, 1, 0, 0, 0};

ValueDesc g_sendValues[] = {
    Described(MakeValueDesc(0x10100, 1.0, -100000.0, 100000.0), &kSendGainInfo),
    Described(MakeValueDesc(0x300, 0.0, 0.0, 0.0), &kConnectNameInfo),  // event 1: the SubMix's name
    Described(MakeValueDesc(0x400, 0.0, 0.0, 0.0), &kConnectorInfo),    // event 2: the connector
    Described(MakeValueDesc(0x401, 0.0, 0.0, 0.0), &kGetConnectorInfo), // event 3: the connector (out)
};
const EventDesc kSendEvents[] = {{0, &kEmptyEventInfo},
                                 {1, &kConnectByNameEventInfo},
                                 {1, &kConnectByConnectorEventInfo},
                                 {1, &kGetConnectorEventInfo}};
const int8_t kSenderChannels[] = {kChannelsOpen, kChannelsSameOutput, kChannelsEnd, kChannelsEnd};
const ProcessTable kSendProcess = {nullptr, nullptr, Send::Process};
PlugInDescriptor g_send = {"Send", Send::GetInstanceSize, Send::Construct, &kSendProcess, kSenderChannels,
                           g_sendValues, kSendEvents, nullptr, nullptr, PlugInId("Sen0"), kKindEffect, 0,
                           Send::kParameterCount, 4, 0, 0, 0};

ValueDesc g_routeValues[] = {
    Described(MakeValueDesc(0x10100, 1.0, -100000.0, 100000.0), &kSendGainInfo),
    // event 1: the connector, the source and target channels and the channel count
    Described(MakeValueDesc(0x400, 0.0, 0.0, 0.0), &kConnectorInfo),
    Described(MakeValueDesc(0x100, 0.0, 0.0, 63.0), &kSourceChannelInfo),
    Described(MakeValueDesc(0x100, 0.0, 0.0, 7.0), &kTargetChannelInfo),
    Described(MakeValueDesc(0x100, 0.0, 0.0, 8.0), &kChannelCountInfo),
    Described(MakeValueDesc(0x401, 0.0, 0.0, 0.0), &kGetConnectorInfo), // event 2: the connector (out)
};
// The leading number is the event's argument count, and the arguments follow the parameter in
// g_routeValues in event order. Here 1 parameter and 0 + 4 + 1 arguments make its 6 entries, so a
// change to one table needs the same change in the other.
const EventDesc kRouteEvents[] = {{0, &kEmptyEventInfo}, {4, &kConnectByConnectorEventInfo}, {1, &kGetConnectorEventInfo}};
const ProcessTable kRouteProcess = {nullptr, nullptr, RoutePlugIn::Process};
PlugInDescriptor g_route = {"Route", RoutePlugIn::GetInstanceSize, RoutePlugIn::Construct, &kRouteProcess, kSenderChannels,
                            g_routeValues, kRouteEvents, nullptr, nullptr, PlugInId("Rou0"), kKindEffect, 0,
                            RoutePlugIn::kParameterCount, 3, 0, 0, 0};

// The ramps move over the first 64 frames of a mix frame.
constexpr float kRampFrames = 64.0f;

void SubMixRelease(PlugIn* instance);
void SubMixEvent(PlugIn* instance, uint32_t event, ValueCell* arguments);
void SendRelease(PlugIn* instance);
void SendEvent(PlugIn* instance, uint32_t event, ValueCell* arguments);
void RouteEvent(PlugIn* instance, uint32_t event, ValueCell* arguments);
const PlugInOperations kSubMixOperations = {SubMixRelease, SubMixEvent, PlugInQueryZero, PlugInDestroyBase};
const PlugInOperations kSendOperations = {SendRelease, SendEvent, PlugInQueryZero, PlugInDestroyBase};
const PlugInOperations kRouteOperations = {SendRelease, RouteEvent, PlugInQueryZero, PlugInDestroyBase};

// Leaves link.sender alone, so a link that is cleared and used again still leads to its sender.
void ClearLink(SubMixSenderLink& link)
{
    link.next = link.previous = nullptr;
    link.buffer = nullptr;
    link.connector = nullptr;
    link.counterOffset = 0;
    link.subMixChannels = 0;
}

// The previous gain of 1 equals the default of the gain parameter, so a new sender has no gain
// change to ramp through.
void InitSender(SubMixSender& s)
{
    ClearLink(s.link);
    s.link.sender = &s;
    std::fill(s.lastValues, s.lastValues + SubMixConnector::kMaxChannels, 0.0f);
    s.previousGain = 1.0f;
    s.silent = 0;
}

// Tells apart the two layouts of lastValues: a route stores them by SubMix channel, a send by its
// own input channel.
bool IsRoute(const SubMixSender& s)
{
    return s.descriptor == &g_route;
}

// Leaves the sender's last values in the connector's de-click accumulators, in SubMix channel
// order, and unlinks it.
void Disconnect(SubMixSender& s)
{
    SubMixConnector* c = s.link.connector;
    // Makes a second call harmless, which the handlers use: they disconnect first, and Connect
    // does so again.
    if (c == nullptr)
        return;
    float folded[SubMixConnector::kMaxChannels] = {};
    const uint32_t channels = std::min<uint32_t>(s.link.subMixChannels, SubMixConnector::kMaxChannels);
    if (IsRoute(s))
    {
        std::copy(s.lastValues, s.lastValues + channels, folded);
    }
    else
    {
        // Treats each stored value as a channel one frame long, so the values go through the same
        // channel fold as the audio did. The gain is 1 because Process already scaled them.
        float* outputs[SubMixConnector::kMaxChannels];
        const float* inputs[SubMixConnector::kMaxChannels];
        for (uint32_t k = 0; k < SubMixConnector::kMaxChannels; ++k)
        {
            outputs[k] = &folded[k];
            inputs[k] = &s.lastValues[k];
        }
        MixChannels(outputs, inputs, 1.0f, channels, s.inputChannels, 1);
    }
    if (s.link.previous != nullptr)
        s.link.previous->next = s.link.next;
    else
        c->senders = s.link.next;
    if (s.link.next != nullptr)
        s.link.next->previous = s.link.previous;
    // Adds rather than assigns, since several senders can leave before the player runs: 0.2 from
    // one and -0.05 from another leave 0.15 for that channel.
    for (uint32_t k = 0; k < channels; ++k)
        c->declick[k] += folded[k];
    c->declickPending = 1;
    ClearLink(s.link);
    // Without this, a reconnect followed by another disconnect before the next Process would add
    // the same values twice.
    std::fill(s.lastValues, s.lastValues + SubMixConnector::kMaxChannels, 0.0f);
}

// False when the connector is null or has no buffer: the sender stays unconnected.
bool Connect(SubMixSender& s, SubMixConnector* c)
{
    // Comes before the null test, so connecting to a null connector serves as a plain disconnect.
    Disconnect(s);
    if (c == nullptr || c->mpSubMixBuffer == nullptr)
        return false;
    s.link.previous = nullptr;
    s.link.next = c->senders;
    if (c->senders != nullptr)
        c->senders->previous = &s.link;
    c->senders = &s.link;
    // The link keeps its own copy of the buffer pointer and channel count, so the connector's
    // buffer must exist before a sender connects and stay in place until the link is cleared.
    s.link.buffer = reinterpret_cast<float*>(c->mpSubMixBuffer);
    s.link.connector = c;
    s.link.counterOffset = c->counterOffset;
    s.link.subMixChannels = c->channels;
    return true;
}

// Header of a record of varying length. The characters of the name are stored straight after it,
// so the caller's string need not outlive the post.
struct ConnectByNameCommand
{
    CommandHandler handler;
    Send* send;
    uint32_t size;
    uint32_t length;
    const char* Name() const { return reinterpret_cast<const char*>(this + 1); }
};
static_assert(sizeof(ConnectByNameCommand) % 8 == 0);

uint32_t ConnectByNameHandler(void* record)
{
    auto* command = static_cast<ConnectByNameCommand*>(record);
    // Done before the lookup, so a name that is not found leaves the sender unconnected instead of
    // on its old SubMix.
    Disconnect(*command->send);
    if (SubMix* m = SubMix::FindByName(command->Name()))
        Connect(*command->send, &m->connector);
    return command->size;
}

// Shared by sends and routes. The three floats matter to a route only; a send posts them as 0.
struct ConnectCommand
{
    CommandHandler handler;
    SubMixSender* sender;
    SubMixConnector* connector;
    float source;
    float target;
    float count;
    uint32_t pad;
};
static_assert(sizeof(ConnectCommand) % 8 == 0);

uint32_t ConnectSendHandler(void* record)
{
    auto* command = static_cast<ConnectCommand*>(record);
    Connect(*command->sender, command->connector);
    return sizeof(ConnectCommand);
}

uint8_t RoundChannel(float value)
{
    return uint8_t(std::clamp(std::lround(value), 0l, 255l));
}

uint32_t ConnectRouteHandler(void* record)
{
    auto* command = static_cast<ConnectCommand*>(record);
    auto& r = *static_cast<RoutePlugIn*>(command->sender);
    // The old link must go before the channel fields change. With a 6-channel connector, target 4
    // and count 2 fit since 4 + 2 = 6, while count 3 is refused and leaves the route unconnected.
    // A count of 0 passes, giving a link that mixes nothing.
    Disconnect(r);
    r.sourceChannel = RoundChannel(command->source);
    r.targetChannel = RoundChannel(command->target);
    r.channelCount = RoundChannel(command->count);
    SubMixConnector* c = command->connector;
    // A run that leaves either side is refused rather than clipped.
    if (c != nullptr && uint32_t(r.targetChannel) + r.channelCount <= c->channels &&
        uint32_t(r.sourceChannel) + r.channelCount <= r.inputChannels)
        Connect(r, c);
    return sizeof(ConnectCommand);
}

bool PostConnect(SubMixSender* sender, CommandHandler handler, SubMixConnector* connector, float source,
                 float target, float count)
{
    auto* command = sender->system->commandBuffer.Append<ConnectCommand>();
    // With no room for the command nothing has been changed, and the sender keeps the link it had.
    if (command == nullptr)
        return false;
    *command = {handler, sender, connector, source, target, count, 0};
    return true;
}

// A SubMix can be found by name only once this has run; until then registered stays 0.
uint32_t RegisterHandler(void* record)
{
    auto* m = static_cast<SubMix*>(static_cast<WordCommand*>(record)->word);
    m->previousRegistered = nullptr;
    m->nextRegistered = g_registeredSubMixes;
    if (g_registeredSubMixes != nullptr)
        g_registeredSubMixes->previousRegistered = m;
    g_registeredSubMixes = m;
    m->registered = 1;
    return sizeof(WordCommand);
}

void SubMixRelease(PlugIn* instance)
{
    auto& m = *static_cast<SubMix*>(instance);
    // A SubMix that is not yet in the list has two null neighbours, so unlinking it would set the
    // list head to null and lose all the others.
    if (m.registered != 0)
    {
        if (m.previousRegistered != nullptr)
            m.previousRegistered->nextRegistered = m.nextRegistered;
        else
            g_registeredSubMixes = m.nextRegistered;
        if (m.nextRegistered != nullptr)
            m.nextRegistered->previousRegistered = m.previousRegistered;
        m.registered = 0;
    }
    // Comes after the unlinking, so a lookup by name cannot return a connector whose buffer is
    // gone.
    m.connector.Release(m.system);
}

void SubMixEvent(PlugIn* instance, uint32_t event, ValueCell* arguments)
{
    // The pointer handed out leads into the SubMix instance itself, so it is valid only as long as
    // that instance.
    if (event == SubMix::kEventGetConnector && arguments != nullptr)
        arguments[0] = ValueCell::FromPointer(&static_cast<SubMix*>(instance)->connector);
}

void SendRelease(PlugIn* instance)
{
    // Serves routes as well. Going through Disconnect leaves the last values behind, so a sender
    // released in mid-signal still gets its tail.
    Disconnect(*static_cast<SubMixSender*>(instance));
}

void SendEvent(PlugIn* instance, uint32_t event, ValueCell* arguments)
{
    auto* s = static_cast<Send*>(instance);
    if (arguments == nullptr)
        return;
    // The two connect events only queue a command; the link changes when the handler runs. The
    // third event writes its answer into the argument cell at once.
    if (event == Send::kEventConnectByName)
        Send::PostConnectByName(s, arguments[0].AsText());
    else if (event == Send::kEventConnectByConnector)
        Send::PostConnectByConnector(s, static_cast<SubMixConnector*>(arguments[0].AsPointer()));
    else if (event == Send::kEventGetConnector)
        arguments[0] = ValueCell::FromPointer(s->Connector());
}

void RouteEvent(PlugIn* instance, uint32_t event, ValueCell* arguments)
{
    auto* r = static_cast<RoutePlugIn*>(instance);
    if (arguments == nullptr)
        return;
    // The cells arrive in the order of the table: connector, source channel, target channel,
    // channel count.
    if (event == RoutePlugIn::kEventConnect)
        RoutePlugIn::PostConnect(r, static_cast<SubMixConnector*>(arguments[0].AsPointer()), arguments[1].AsFloat(),
                           arguments[2].AsFloat(), arguments[3].AsFloat());
    else if (event == RoutePlugIn::kEventGetConnector)
        arguments[0] = ValueCell::FromPointer(r->Connector());
}

// The gains at both ends of the ramp. The stopping flag tells the caller to store 0 as last
// values, so that a later disconnect adds no tail.
struct SenderGains
{
    float start;
    float end;
    bool stopping;
};

// The ramp of this mix frame: down to 0 on the voice's last frame, up from 0 on its first, else
// from the previous gain to the current one.
SenderGains FrameGains(SubMixSender& s, uint8_t reset)
{
    const float gain = s.Parameter(0);
    // After a reset or a time without connection the previous gain is out of date, so the ramp
    // starts from the current one.
    if (reset != 0 || s.silent != 0)
    {
        s.previousGain = gain;
        s.silent = 0;
    }
    const Voice* v = s.voice;
    const bool stopping = v != nullptr && v->pauseState == kPauseStateFadingOut;
    const bool starting = reset != 0 || (v != nullptr && v->pauseState == kPauseStateFadingIn);
    // With a previous gain of 0.5 and a current one of 0.8, the last frame ramps 0.5 to 0, the
    // first 0 to 0.8 and others 0.5 to 0.8. The fade out starts from the previous gain because
    // that is where the last block ended.
    if (stopping && reset == 0)
        return {s.previousGain, 0.0f, true};
    if (starting)
        return {0.0f, gain, stopping};
    return {s.previousGain, gain, false};
}
} // namespace

void SubMixConnector::Init(PlugIn* ownerPlugIn, uint8_t channelCount)
{
    owner = ownerPlugIn;
    senders = nullptr;
    mpSubMixBuffer = nullptr;
    std::fill(declick, declick + kMaxChannels, 0.0f);
    lock = nullptr;
    counterOffset = uint16_t(channelCount * kChannelBytes);
    declickPending = 0;
    channels = std::min<uint8_t>(channelCount, kMaxChannels);
}

// May be called again: an existing buffer is kept and counts as success.
bool SubMixConnector::CreateBuffer(System* system)
{
    if (mpSubMixBuffer != nullptr)
        return true;
    void* memory = system->allocator->Allocate(BufferBytes(channels), kBufferTag, 0, 128, 0);
    if (memory == nullptr)
        return false;
    mpSubMixBuffer = static_cast<uint8_t*>(memory);
    // Clears the samples only. The counter lies behind them at counterOffset and is set on its
    // own, and the mutex is built in place after the counter. One allocation thus holds all three.
    std::memset(mpSubMixBuffer, 0, size_t(channels) * kChannelBytes);
    counterOffset = uint16_t(channels * kChannelBytes);
    WriteCounter() = 0;
    lock = new (mpSubMixBuffer + counterOffset + kCounterBytes) Mutex(Mutex::Uninitialised{});
    MutexInit(*lock, nullptr, true);
    return true;
}

void SubMixConnector::Release(System* system)
{
    while (SubMixSenderLink* link = senders)
    {
        // The next pointer has to be read first, because ClearLink sets it to null.
        senders = link->next;
        ClearLink(*link);
    }
    if (mpSubMixBuffer != nullptr)
    {
        // The mutex lives inside the buffer, so it must be destroyed before the memory is freed.
        MutexDestroy(*lock);
        lock->~Mutex();
        system->Free(mpSubMixBuffer);
        mpSubMixBuffer = nullptr;
        lock = nullptr;
    }
}

PlugInDescriptor& SubMix::Descriptor()
{
    return g_subMix;
}

uint32_t SubMix::GetInstanceSize(const PlugInSpec*)
{
    // Rounds up to a multiple of 8: 100 becomes 104, and 104 stays 104.
    return (uint32_t(sizeof(SubMix)) + 7u) & ~7u;
}

bool SubMix::Construct(PlugIn* instance, const ValueCell* constructorCells)
{
    auto& m = *static_cast<SubMix*>(instance);
    m.operations = &kSubMixOperations;
    m.attributes = nullptr;
    m.nextRegistered = m.previousRegistered = nullptr;
    m.registered = 0;
    // strncpy adds no terminator when the name fills the whole length, so the zeroes written here
    // end a long name that gets cut.
    std::memset(m.name, 0, sizeof(m.name));
    const char* name = constructorCells != nullptr ? constructorCells[0].AsText() : nullptr;
    if (name != nullptr)
        std::strncpy(m.name, name, kMaxNameLength);
    // Clamped and then truncated: 300 gives 255 and 254.9 gives 254. The value 255 has an effect
    // of its own in Process.
    m.priority = m.voice != nullptr ? uint8_t(std::clamp(m.voice->priority, 0.0f, 255.0f)) : 0;
    // The buffer must be ready before the registration is posted, since a sender that finds this
    // SubMix by name connects to it directly and is refused without one.
    m.connector.Init(&m, m.outputChannels);
    if (!m.connector.CreateBuffer(m.system))
        return false;
    return m.system->commandBuffer.AppendWord(RegisterHandler, &m) != nullptr;
}

// Produces no frames: the audio comes in through the connector, and Process passes it on.
int32_t SubMix::Pull(PlugIn*, mixer::Mixer*, uint8_t, int32_t)
{
    return 0;
}

uint32_t SubMix::Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t)
{
    auto& m = *static_cast<SubMix*>(instance);
    SubMixConnector& c = m.connector;
    uint32_t& written = c.WriteCounter();
    // An idle SubMix reports no output, except at priority 255, where it goes on to deliver a
    // block of silence.
    if (written == 0 && c.declickPending == 0 && m.priority < 255)
        return 0;
    const uint32_t channels = c.channels;
    SampleBuffer& out = *mixer->output;
    for (uint32_t k = 0; k < channels; ++k)
    {
        if (written != 0)
            std::memcpy(out.Channel(k), c.Channel(k), SubMixConnector::kChannelBytes);
        else
            std::memset(out.Channel(k), 0, SubMixConnector::kChannelBytes);
    }
    // This is a reference to the counter itself, so it may be reset only after the loop has chosen
    // between copying and clearing.
    written = 0;
    if (c.declickPending != 0)
    {
        // Follows the copy, which would otherwise overwrite the tail.
        AddDeclickTail(out, c.declick, channels);
        c.declickPending = 0;
    }
    // Senders add to what is in the buffer, so without this the next block would contain this one
    // again.
    std::memset(c.mpSubMixBuffer, 0, size_t(channels) * SubMixConnector::kChannelBytes);
    mixer->channelCount = m.outputChannels;
    mixer->framesProduced = kMixBlockFrames;
    mixer->producedRate = mixer->OutputRate();
    out.channelCount = m.outputChannels;
    mixer->ExchangeBuffers();
    return 1;
}

SubMix* SubMix::FindByName(const char* name)
{
    if (name == nullptr)
        return nullptr;
    // With duplicate names the newest registration wins. The comparison includes the terminator,
    // so "Drum" does not match "Drums".
    for (SubMix* m = g_registeredSubMixes; m != nullptr; m = m->nextRegistered)
        if (std::strncmp(m->name, name, kMaxNameLength + 1) == 0)
            return m;
    return nullptr;
}

PlugInDescriptor& Send::Descriptor()
{
    return g_send;
}

uint32_t Send::GetInstanceSize(const PlugInSpec*)
{
    return (uint32_t(sizeof(Send)) + 7u) & ~7u;
}

bool Send::Construct(PlugIn* instance, const ValueCell*)
{
    auto& s = *static_cast<Send*>(instance);
    s.operations = &kSendOperations;
    s.attributes = s.values;
    CopyParameterDefaults(*s.descriptor, s.values);
    InitSender(s);
    return true;
}

uint32_t Send::Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t reset)
{
    auto& s = *static_cast<Send*>(instance);
    const SenderGains g = FrameGains(s, reset);
    if (!s.IsConnected())
    {
        // Makes the next connected block start at the gain of that time. The mixer's buffers are
        // not exchanged here or below, so the voice's own signal continues unchanged.
        s.silent = 1;
        return 1;
    }
    const uint32_t inputs = std::min<uint32_t>(s.inputChannels, SubMixConnector::kMaxChannels);
    float* outputs[SubMixConnector::kMaxChannels];
    const float* sources[SubMixConnector::kMaxChannels];
    // Fills every pointer slot, the unused ones too, by letting inputs beyond the real count refer
    // to channel 0.
    for (uint32_t k = 0; k < SubMixConnector::kMaxChannels; ++k)
    {
        outputs[k] = s.link.buffer + k * kMixBlockFrames;
        sources[k] = mixer->input->Channel(k < inputs ? k : 0);
    }
    Mutex& lock = *s.link.connector->lock;
    // Other senders may be adding to the same samples, so the counter and the mix are updated
    // under one lock.
    MutexLock(lock);
    // A count above 0 tells SubMix::Process to copy the buffer, even if the gain is 0.
    ++s.link.connector->WriteCounter();
    if (g.start == g.end)
        MixChannels(outputs, sources, g.end, s.link.subMixChannels, inputs, int32_t(kMixBlockFrames));
    else
        MixChannelsRamped(outputs, sources, g.start, g.end, s.link.subMixChannels, inputs,
                          int32_t(kMixBlockFrames));
    MutexUnlock(lock);
    const float gain = s.Parameter(kGain);
    s.previousGain = gain;
    // Kept by input channel and already scaled: a final sample of 0.4 at gain 0.5 is stored as
    // 0.2. Disconnect folds these to SubMix channels later.
    for (uint32_t k = 0; k < inputs; ++k)
        s.lastValues[k] = g.stopping ? 0.0f : sources[k][kMixBlockFrames - 1] * gain;
    return 1;
}

bool Send::PostConnectByName(Send* send, const char* name)
{
    // Cuts at the length used for stored names, so an overlong name still matches its SubMix. A
    // null name is posted as empty text.
    const uint32_t length = name != nullptr ? uint32_t(strnlen(name, SubMix::kMaxNameLength)) : 0u;
    // Header, text and terminator, rounded up to 8. With a 24-byte header, a 6-letter name needs
    // 31 bytes and takes 32.
    const uint32_t size = (uint32_t(sizeof(ConnectByNameCommand)) + length + 1u + 7u) & ~7u;
    void* room = send->system->commandBuffer.Append(size);
    if (room == nullptr)
        return false;
    auto* command = new (room) ConnectByNameCommand{ConnectByNameHandler, send, size, length};
    char* text = reinterpret_cast<char*>(command + 1);
    if (length != 0)
        std::memcpy(text, name, length);
    text[length] = '\0';
    return true;
}

bool Send::PostConnectByConnector(Send* send, SubMixConnector* connector)
{
    // Succeeds once the command is queued, which does not mean that the connection will be made.
    return PostConnect(send, ConnectSendHandler, connector, 0.0f, 0.0f, 0.0f);
}

PlugInDescriptor& RoutePlugIn::Descriptor()
{
    return g_route;
}

uint32_t RoutePlugIn::GetInstanceSize(const PlugInSpec*)
{
    return (uint32_t(sizeof(RoutePlugIn)) + 7u) & ~7u;
}

bool RoutePlugIn::Construct(PlugIn* instance, const ValueCell*)
{
    auto& r = *static_cast<RoutePlugIn*>(instance);
    r.operations = &kRouteOperations;
    r.attributes = r.values;
    CopyParameterDefaults(*r.descriptor, r.values);
    InitSender(r);
    r.sourceChannel = r.targetChannel = r.channelCount = 0;
    return true;
}

uint32_t RoutePlugIn::Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t reset)
{
    auto& r = *static_cast<RoutePlugIn*>(instance);
    const SenderGains g = FrameGains(r, reset);
    if (!r.IsConnected())
    {
        r.silent = 1;
        return 1;
    }
    const float gain = r.Parameter(kGain);
    Mutex& lock = *r.link.connector->lock;
    MutexLock(lock);
    ++r.link.connector->WriteCounter();
    // Neither index is checked here: ConnectRouteHandler has already made sure that both runs fit.
    // A new way to set the channel fields must keep to that.
    for (uint32_t k = 0; k < r.channelCount; ++k)
    {
        const uint32_t target = r.targetChannel + k;
        const float* source = mixer->input->Channel(r.sourceChannel + k);
        // The voice starts and stops within the same block, so it adds nothing and has no last
        // value to fade.
        if (g.stopping && reset != 0)
        {
            r.lastValues[target] = 0.0f;
            continue;
        }
        // The step is the gain change per frame: from 0 to 0.5 it is 0.5 / 64 = 0.0078125. Equal
        // gains give a step of 0, so a steady gain needs no separate path.
        MixScaledRamp(r.link.buffer + target * kMixBlockFrames, source, g.start, (g.end - g.start) / kRampFrames,
                      kMixBlockFrames);
        r.lastValues[target] = g.stopping ? 0.0f : source[kMixBlockFrames - 1] * gain;
    }
    MutexUnlock(lock);
    r.previousGain = gain;
    return 1;
}

bool RoutePlugIn::PostConnect(RoutePlugIn* route, SubMixConnector* connector, float sourceChannel, float targetChannel,
                        float channelCount)
{
    // Qualified because the plain name would find this member function and not the shared helper.
    return ko::audio::core::PostConnect(route, ConnectRouteHandler, connector, sourceChannel, targetChannel,
                                        channelCount);
}
} // namespace ko::audio::core
