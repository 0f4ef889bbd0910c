/*
 * Defines three effect plug-ins that publish their descriptor tables but leave the mixer's samples
 * alone. The player's event handler turns plays, stops and start-time changes into command
 * records, whose handlers later fill, clear or edit a ring of requests stored directly behind the
 * instance. A timer callback then retires finished requests, one per call, and publishes the
 * current handle that the done query compares against. The controller speaker records which
 * remotes were chosen and registers a timer that does no work, while the arbiter keeps no state of
 * its own. A registered timer must be removed on release, since it lives inside the instance.
 */
#include "audio/plugins/hardware_placeholders.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "audio/audio_startup_values.h"
#include "audio/core/command_buffer.h"
#include "audio/core/voice.h"

namespace ko::audio::core
{
namespace
{
const EnumValue kHwPauseControlValues[] = {{"PAUSECONTROL_UNPAUSED", "Unpaused", nullptr, 0},
                                         {"PAUSECONTROL_PAUSED", "Paused", nullptr, 1}};
// The 2 is the length of the array beside it, typed by hand here and in the other EnumDesc tables,
// so adding an entry means changing the count too.
const EnumDesc kHwPauseControlEnum = {"PauseControl", nullptr, 2, kHwPauseControlValues};
const EnumValue kHwFilterTypeValues[] = {{"FILTERTYPE_NONE", "No filters", nullptr, 0},
                                       {"FILTERTYPE_LOWPASS", "Lowpass", nullptr, 1},
                                       {"FILTERTYPE_HIGHPASS", "Highpass", nullptr, 2},
                                       {"FILTERTYPE_BANDPASS", "Bandpass", nullptr, 3}};
const EnumDesc kHwFilterTypeEnum = {"FilterType", nullptr, 4, kHwFilterTypeValues};
const EnumValue kHwExpelValues[] = {{"EXPELMODE_LIVE", "Live", nullptr, 0}, {"EXPELMODE_DIE", "Die", nullptr, 1}};
const EnumDesc kHwExpelEnum = {"ExpelMode", nullptr, 2, kHwExpelValues};
const EnumValue kHwBooleanValues[] = {{"BOOLEAN_FALSE", "False", nullptr, 0}, {"BOOLEAN_TRUE", "True", nullptr, 1}};
const EnumDesc kHwBooleanEnum = {"Boolean", nullptr, 2, kHwBooleanValues};

// Row order is a contract: row 0 is the constructor value, rows 1 to 18 follow AttributeIndex, and
// rows 19 to 32 are the event parameters in event order. g_hwValues points at these rows by
// number, so an inserted row shifts every later index.
const ValueInfo kHwInfos[] = {
    {"CONSTRUCTORPARAM_MAXREQUESTS", "Max queue requests", nullptr, 1.0, 255.0, nullptr},
    {"ATTRIBUTE_SETPAUSECONTROL", "Pause control", nullptr, 0.0, 1.0, &kHwPauseControlEnum},
    {"ATTRIBUTE_SETPITCH", "Pitch", nullptr, 0.0, 32.0, nullptr},
    {"ATTRIBUTE_SETGAIN", "Gain", nullptr, 0.0, 2.0, nullptr},
    {"ATTRIBUTE_SETDRY", "Dry", nullptr, 0.0, 2.0, nullptr},
    {"ATTRIBUTE_SETWETMONO0", "Wet Mono Bus 0", nullptr, 0.0, 2.0, nullptr},
    {"ATTRIBUTE_SETWETMONO1", "Wet Mono Bus 1", nullptr, 0.0, 2.0, nullptr},
    {"ATTRIBUTE_SETWETMONO2", "Wet Mono Bus 2", nullptr, 0.0, 2.0, nullptr},
    {"ATTRIBUTE_SETWETMONO3", "Wet Mono Bus 3", nullptr, 0.0, 2.0, nullptr},
    {"ATTRIBUTE_SETWETMONO4", "Wet Mono Bus 4", nullptr, 0.0, 2.0, nullptr},
    {"ATTRIBUTE_SETWETMONO5", "Wet Mono Bus 5", nullptr, 0.0, 2.0, nullptr},
    {"ATTRIBUTE_SETWETMONO6", "Wet Mono Bus 6", nullptr, 0.0, 2.0, nullptr},
    {"ATTRIBUTE_SETWETMONO7", "Wet Mono Bus 7", nullptr, 0.0, 2.0, nullptr},
    {"ATTRIBUTE_SETFILTERTYPE", "Set filter type", nullptr, 0.0, 3.0, &kHwFilterTypeEnum},
    {"ATTRIBUTE_SETFILTERFREQUENCY", "Frequency", nullptr, 0.0, 96000.0, nullptr},
    {"ATTRIBUTE_SETFILTERBANDWIDTH", "Bandwidth", nullptr, 0.0, 192000.0, nullptr},
    {"ATTRIBUTE_GETCURRENTREQUEST", "Current request", nullptr, 0.0, 4194304.0, nullptr},
    {"ATTRIBUTE_GETSAMPLEPOSITION", "Sample position", nullptr, 0.0, 0.0, nullptr},
    {"ATTRIBUTE_GETSAMPLELENGTH", "Sample length", nullptr, 0.0, 0.0, nullptr},
    {"PLAYPARAM_RAMDATA", "Pointer to RAM sample", nullptr, 0.0, 0.0, nullptr},
    {"PLAYPARAM_EXPELMODE", "Expel mode", nullptr, 0.0, 1.0, &kHwExpelEnum},
    {"PLAYPARAM_REQUESTHANDLE", "Request handle", nullptr, 0.0, 4194304.0, nullptr},
    {"PLAYPARAM_RELATIVESTARTTIME", "Relative start time", nullptr, 0.0, 0.0, nullptr},
    {"PLAYPARAM_STREAMFILEOFFSET", "Stream file offset", nullptr, 0.0, 0.0, nullptr},
    {"PLAYPARAM_STREAMFILEPATH", "Stream path", nullptr, 0.0, 0.0, nullptr},
    {"PLAYPARAM_STREAMPOOLGUID", "StreamPool GUID", nullptr, 0.0, 0.0, nullptr},
    {"ISREQUESTDONEPARAM_REQUESTHANDLE", nullptr, nullptr, 0.0, 0.0, nullptr},
    {"ISREQUESTDONEPARAM_ISREQUESTDONE", nullptr, nullptr, 0.0, 1.0, &kHwBooleanEnum},
    {"GETREQUESTBUFFEREDPARAM_REQUESTHANDLE", nullptr, nullptr, 0.0, 0.0, nullptr},
    {"GETREQUESTBUFFEREDPARAM_STREAMBYTESBUFFERED", nullptr, nullptr, 0.0, 0.0, nullptr},
    {"GETREQUESTBUFFEREDPARAM_ISFULLYBUFFERED", nullptr, nullptr, 0.0, 1.0, &kHwBooleanEnum},
    {"MODIFYRELATIVESTARTTIMEPARAM_STARTTIME", "Relative start time", nullptr, 0.0, 0.0, nullptr},
    {"MODIFYRELATIVESTARTTIMEPARAM_REQUESTHANDLE", nullptr, nullptr, 0.0, 0.0, nullptr},
};
// Kept in the order of the Event enum, because kHwEvents pairs each entry with its parameter count
// by position.
const EventInfo kHwEventInfos[] = {
    {"EVENT_PLAY", "PlayParam", "Play", nullptr},
    {"EVENT_STOP", nullptr, "Stop", nullptr},
    {"EVENT_ISREQUESTDONE", "IsRequestDoneParam", "Is Request Done", nullptr},
    {"EVENT_GETREQUESTBUFFERED", "GetRequestBufferedParam", "Get Request Buffered", nullptr},
    {"EVENT_MODIFYRELATIVESTARTTIME", "ModifyRelativeStartTimeParam", "Modify Start Time", nullptr},
};
// Upper bound for the current-request attribute and the request handles. Handles travel as floats,
// which hold every whole number up to this size exactly.
constexpr double kHwUnbounded = 4194304.0;
// Each row gives a starting value, then the minimum and maximum. Gain and dry start at 1 and the
// eight wet buses at 0, so an untouched player is set to dry output alone.
ValueDesc g_hwValues[] = {
    Described(MakeValueDesc(0x100, 1.0, 1.0, 255.0), &kHwInfos[0]),
    Described(MakeValueDesc(0x0, 0.0, 0.0, 1.0), &kHwInfos[1]),
    Described(MakeValueDesc(0x20100, 1.0, 0.0, 32.0), &kHwInfos[2]),
    Described(MakeValueDesc(0x10100, 1.0, 0.0, 2.0), &kHwInfos[3]),
    Described(MakeValueDesc(0x10100, 1.0, 0.0, 2.0), &kHwInfos[4]),
    Described(MakeValueDesc(0x10100, 0.0, 0.0, 2.0), &kHwInfos[5]),
    Described(MakeValueDesc(0x10100, 0.0, 0.0, 2.0), &kHwInfos[6]),
    Described(MakeValueDesc(0x10100, 0.0, 0.0, 2.0), &kHwInfos[7]),
    Described(MakeValueDesc(0x10100, 0.0, 0.0, 2.0), &kHwInfos[8]),
    Described(MakeValueDesc(0x10100, 0.0, 0.0, 2.0), &kHwInfos[9]),
    Described(MakeValueDesc(0x10100, 0.0, 0.0, 2.0), &kHwInfos[10]),
    Described(MakeValueDesc(0x10100, 0.0, 0.0, 2.0), &kHwInfos[11]),
    Described(MakeValueDesc(0x10100, 0.0, 0.0, 2.0), &kHwInfos[12]),
    Described(MakeValueDesc(0x0, 0.0, 0.0, 3.0), &kHwInfos[13]),
    Described(MakeValueDesc(0x70100, 0.0, 0.0, 96000.0), &kHwInfos[14]),
    Described(MakeValueDesc(0x70100, 192000.0, 0.0, 192000.0), &kHwInfos[15]),
    Described(MakeValueDesc(0x101, 0.0, 0.0, kHwUnbounded), &kHwInfos[16]),
    Described(MakeValueDesc(0x50201, 0.0, -1.0, 2251799813685248.0), &kHwInfos[17]),
    Described(MakeValueDesc(0x50201, 0.0, -1.0, 2251799813685248.0), &kHwInfos[18]),
    Described(MakeValueDesc(0x400, 0.0, 0.0, 0.0), &kHwInfos[19]),
    Described(MakeValueDesc(0x0, 0.0, 0.0, 1.0), &kHwInfos[20]),
    Described(MakeValueDesc(0x101, 0.0, 0.0, kHwUnbounded), &kHwInfos[21]),
    Described(MakeValueDesc(0x50100, 0.0, 0.0, 1.0e9), &kHwInfos[22]),
    Described(MakeValueDesc(0xA0200, 0.0, 0.0, 4294967295.0), &kHwInfos[23]),
    Described(MakeValueDesc(0x300, 0.0, 0.0, 0.0), &kHwInfos[24]),
    Described(MakeValueDesc(0x500, 0.0, 0.0, 4294967295.0), &kHwInfos[25]),
    Described(MakeValueDesc(0x100, 0.0, 0.0, kHwUnbounded), &kHwInfos[26]),
    Described(MakeValueDesc(0x1, 0.0, 0.0, 1.0), &kHwInfos[27]),
    Described(MakeValueDesc(0x100, 0.0, 0.0, kHwUnbounded), &kHwInfos[28]),
    Described(MakeValueDesc(0xA0101, 0.0, 0.0, 4294967295.0), &kHwInfos[29]),
    Described(MakeValueDesc(0x1, 0.0, 0.0, 1.0), &kHwInfos[30]),
    Described(MakeValueDesc(0x50100, 0.0, 0.0, 1.0e9), &kHwInfos[31]),
    Described(MakeValueDesc(0x100, 0.0, 0.0, kHwUnbounded), &kHwInfos[32]),
};
// The first number is the event's parameter count: 7 + 0 + 2 + 3 + 2 = 14, which with 1
// constructor value and 18 attributes accounts for all 33 rows of g_hwValues.
const EventDesc kHwEvents[] = {{7, &kHwEventInfos[0]}, {0, &kHwEventInfos[1]}, {2, &kHwEventInfos[2]},
                               {3, &kHwEventInfos[3]}, {2, &kHwEventInfos[4]}};
const int8_t kHwPassChannels[] = {kChannelsAnyInput, kChannelsSameOutput, kChannelsEnd, kChannelsEnd};
const ProcessTable kHwProcess = {nullptr, nullptr, HwPlayer::Process};
// The counts 1, kAttributeCount and 5 are the constructor values, attributes and events, and must
// stay in step with g_hwValues and kHwEvents. The object is shared and mutable: Descriptor returns
// a reference to it, not a copy.
PlugInDescriptor g_hwPlayer = {"HwPlayer", HwPlayer::GetInstanceSize, HwPlayer::Construct, &kHwProcess,
                               kHwPassChannels, g_hwValues, kHwEvents, nullptr, nullptr, PlugInId("HPl0"),
                               kKindEffect, 1, HwPlayer::kAttributeCount, 5, 0, 0, 0};
const PlugInOperations kHwOperations = {HwPlayer::OnRelease, HwPlayer::OnEvent, HwPlayer::OnQuery,
                                        PlugInDestroyBase};

// The values are single bits so that remotes can be combined: 5 selects remotes 0 and 2, and 15
// selects all four.
const EnumValue kWrsRemoteValues[] = {{"REMOTE_0", "Remote 0", nullptr, 1},
                                   {"REMOTE_1", "Remote 1", nullptr, 2},
                                   {"REMOTE_2", "Remote 2", nullptr, 4},
                                   {"REMOTE_3", "Remote 3", nullptr, 8}};
const EnumDesc kWrsRemoteEnum = {"Remote", nullptr, 4, kWrsRemoteValues};
const EnumValue kWrsControlValues[] = {{"ONCONTROL_OFF", "Off", nullptr, 0}, {"ONCONTROL_ON", "On", nullptr, 1}};
const EnumDesc kWrsControlEnum = {"Control", nullptr, 2, kWrsControlValues};
const ValueInfo kWrsInfos[] = {
    {"CONSTRUCTORPARAM_REMOTESELECTOR", "Wii Remote", nullptr, 1.0, 15.0, &kWrsRemoteEnum},
    {"ATTRIBUTE_SETONCONTROL", "Control", nullptr, 0.0, 1.0, &kWrsControlEnum},
};
ValueDesc g_wrsValues[] = {Described(MakeValueDesc(0x0, 1.0, 1.0, 15.0), &kWrsInfos[0]),
                           Described(MakeValueDesc(0x0, 0.0, 0.0, 1.0), &kWrsInfos[1])};
const int8_t kWrsChannels[] = {1, 0, kChannelsEnd, kChannelsEnd};
const ProcessTable kWrsProcess = {nullptr, nullptr, WiiRemoteSpeaker::Process};
PlugInDescriptor g_wrs = {"WiiRemoteSpeaker", WiiRemoteSpeaker::GetInstanceSize, WiiRemoteSpeaker::Construct,
                          &kWrsProcess, kWrsChannels, g_wrsValues, nullptr, nullptr, nullptr, PlugInId("Wrs0"),
                          kKindEffect, 1, 1, 0, 0, 0, 0};
const PlugInOperations kWrsOperations = {WiiRemoteSpeaker::OnRelease, PlugInEventNothing, WiiRemoteSpeaker::OnQuery,
                                         PlugInDestroyBase};

const ProcessTable kUmaProcess = {nullptr, nullptr, UserMusicArbiter::Process};
PlugInDescriptor g_uma = {"UserMusicArbiter", UserMusicArbiter::GetInstanceSize, UserMusicArbiter::Construct,
                          &kUmaProcess, kHwPassChannels, nullptr, nullptr, nullptr, nullptr, PlugInId("Uma0"),
                          kKindEffect, 0, 0, 0, 0, 0, 0};

// Queued form of a play event. It carries everything by value, including the path text, apart from
// the RAM sample, of which it holds just the pointer.
struct HwPlayRecord
{
    CommandHandler handler;
    HwPlayer* player;
    double relativeStart;
    double fileOffset;
    const void* ram;
    uint32_t guid;
    // Byte length of this record. It has to be stored because the path makes each record's length
    // vary, and HwPlayCommand returns it.
    uint32_t size;
    float handle;
    uint32_t expelMode;
    // Start of the text, not its limit: OnEvent appends enough bytes for a longer path to run on
    // past these 8.
    char path[8];
};
struct HwStartRecord
{
    CommandHandler handler;
    HwPlayer* player;
    double relativeStart;
    float handle;
};

// Runs when the command buffer reaches a queued play. If the slot at writeIndex is still occupied
// the ring is full and the request is dropped, yet its handle has already become lastProcessed.
uint32_t HwPlayCommand(void* record)
{
    auto* c = static_cast<HwPlayRecord*>(record);
    HwPlayer* p = c->player;
    // A stop that runs while this play is still queued resets the count to 0, so the test keeps
    // the unsigned counter from wrapping to 4294967295.
    if (p->pendingPlays > 0)
        --p->pendingPlays;
    p->lastProcessed = c->handle;
    HwPlayer::Request& r = p->Requests()[p->writeIndex];
    if (r.state == HwPlayer::kFree)
    {
        // No hardware voice plays it: it is finished at once.
        r = {c->relativeStart + p->system->GetTime(), c->fileOffset, c->handle, HwPlayer::kFinished,
             uint8_t(c->expelMode)};
        p->writeIndex = uint8_t((p->writeIndex + 1) % p->maxRequests);
    }
    return c->size;
}

uint32_t HwStopCommand(void* record)
{
    static_cast<HwPlayer*>(static_cast<WordCommand*>(record)->word)->ReleaseAll();
    return uint32_t(sizeof(WordCommand));
}

// The new start is measured from the moment the command runs, not from when the event was sent.
// Free slots are skipped, and a handle that matches no request changes nothing.
uint32_t HwModifyStartCommand(void* record)
{
    auto* c = static_cast<HwStartRecord*>(record);
    HwPlayer* p = c->player;
    for (uint32_t i = 0; i < p->maxRequests; ++i)
        if (p->Requests()[i].state != HwPlayer::kFree && p->Requests()[i].handle == c->handle)
            p->Requests()[i].startTime = c->relativeStart + p->system->GetTime();
    return uint32_t(sizeof(HwStartRecord));
}

// Gives a count from 1 to 255, which fits the uint8_t ring fields and is never 0, so the modulo
// steps are valid. For example, 2.5 gives 3 and 300 gives 255; null cells give 1.
uint32_t HwMaxRequests(const ValueCell* cells)
{
    const double value = cells != nullptr ? double(cells[0].AsFloat()) : 1.0;
    // Written as a negated comparison so that NaN also ends up at 1.
    if (!(value >= 1.0))
        return 1;
    return uint32_t(std::min(std::lround(value), 255l));
}

void WrsNothing(void*, float) {}
} // namespace

// --- HwPlayer ---

PlugInDescriptor& HwPlayer::Descriptor()
{
    return g_hwPlayer;
}

// Reserves the request ring behind the object. Construct derives maxRequests through the same
// HwMaxRequests, and the two must agree or Requests() would reach past the allocation.
uint32_t HwPlayer::GetInstanceSize(const PlugInSpec* plugInSpec)
{
    return uint32_t(sizeof(HwPlayer)) + HwMaxRequests(plugInSpec->constructorCells) * uint32_t(sizeof(Request));
}

// Returns false when the timer cannot be registered. timerRegistered is cleared before the
// attempt, so a release after such a failure does not try to remove the timer.
bool HwPlayer::Construct(PlugIn* instance, const ValueCell* constructorCells)
{
    auto* p = static_cast<HwPlayer*>(instance);
    p->operations = &kHwOperations;
    p->attributes = p->attributeValues;
    CopyParameterDefaults(*p->descriptor, p->attributeValues);
    p->maxRequests = uint8_t(HwMaxRequests(constructorCells));
    // Taken after the defaults are copied, so the snapshot starts out equal to the attributes.
    for (uint32_t i = 0; i <= kFilterBandwidth; ++i)
        p->hardware[i] = p->Parameter(i);
    for (int32_t& v : p->hardwareVoices)
        v = -1;
    p->lastIssued = p->lastProcessed = 0.0f;
    p->pendingPlays = 0;
    p->writeIndex = p->playIndex = 0;
    for (uint32_t i = 0; i < p->maxRequests; ++i)
        p->Requests()[i] = Request{};
    p->timer = TimerClient{};
    p->timerRegistered = 0;
    if (p->system->AddTimerClient(&p->timer, &Service, p, "HwPlayer", 1, 1))
        return false;
    p->timerRegistered = 1;
    AddTimerClientSlot(p, &p->timer);
    return true;
}

// Empties the ring, starting from the oldest request, and puts both indexes back to slot 0. The
// voice is stopped only if a request still held has expel mode 1.
void HwPlayer::ReleaseAll()
{
    for (uint32_t k = 0; k < maxRequests; ++k)
    {
        Request& r = Requests()[(playIndex + k) % maxRequests];
        if (r.state == kFree)
            continue;
        if (r.expelMode == 1 && voice != nullptr)
            voice->Stop(kVoiceFinished);
        r = Request{};
    }
    for (int32_t& v : hardwareVoices)
        v = -1;
    writeIndex = playIndex = 0;
    pendingPlays = 0;
}

void HwPlayer::OnRelease(PlugIn* instance)
{
    auto* p = static_cast<HwPlayer*>(instance);
    p->ReleaseAll();
    if (p->timerRegistered)
        p->system->RemoveTimerClient(&p->timer);
    p->timerRegistered = 0;
}

void HwPlayer::OnEvent(PlugIn* instance, uint32_t event, ValueCell* args)
{
    auto* p = static_cast<HwPlayer*>(instance);
    CommandBuffer& buffer = p->system->commandBuffer;
    switch (event)
    {
    case kEventPlay:
    {
        // Handles count up from 1 and wrap back to 1, so 0, the value held before the first play,
        // is never handed out. The handle is written back before the early returns below, so a
        // play that is not queued still uses up a number.
        const double next = double(p->lastIssued) + 1.0;
        p->lastIssued = next >= kPluginDescriptorValue ? 1.0f : float(next);
        args[kPlayRequestHandle] = ValueCell::FromFloat(p->lastIssued);
        const char* path = args[kPlayStreamFilePath].AsText();
        // The scan stops one character past the limit, which is enough to tell a path that is too
        // long without reading further.
        const size_t length = path != nullptr ? strnlen(path, kMaxPathLength + 1) : 0;
        // A path longer than the file layer takes is never queued: the request counts as done.
        if (length > kMaxPathLength)
            return;
        // Counts the terminator and rounds up to a multiple of 8 to keep the next record aligned.
        // With 8-byte pointers path begins at byte 56, so 20 characters need 77 bytes and take 80,
        // while an empty path takes the minimum of 64.
        const uint32_t size = std::max<uint32_t>(
            (uint32_t(offsetof(HwPlayRecord, path)) + uint32_t(length) + 1 + 7u) & ~7u, uint32_t(sizeof(HwPlayRecord)));
        auto* c = static_cast<HwPlayRecord*>(buffer.Append(size));
        if (c == nullptr)
            return;
        // Counted only once the record has its space, so a full buffer does not leave a pending
        // play that no command would take off again.
        ++p->pendingPlays;
        c->handler = &HwPlayCommand;
        c->player = p;
        c->relativeStart = double(args[kPlayRelativeStartTime].AsFloat());
        c->fileOffset = args[kPlayStreamFileOffset].AsDouble();
        c->ram = args[kPlayRamData].AsPointer();
        c->guid = args[kPlayStreamPoolGuid].AsUnsigned();
        c->size = size;
        c->handle = p->lastIssued;
        c->expelMode = uint32_t(std::lround(std::clamp(double(args[kPlayExpelMode].AsFloat()), 0.0, 1.0)));
        if (length > 0)
            std::memcpy(c->path, path, length);
        c->path[length] = 0;
        return;
    }
    case kEventStop: buffer.AppendWord(&HwStopCommand, p); return;
    // Earlier handles are done, and the current one is done once the sample length is 0, which
    // Service writes. With current at 5, handles 4 and 5 give 1 and handle 6 gives 0.
    case kEventIsRequestDone:
    {
        const float h = args[0].AsFloat();
        const float current = p->attributeValues[kCurrentRequest].AsFloat();
        const bool ended = p->attributeValues[kSampleLength].AsDouble() == 0.0;
        args[1] = ValueCell::FromFloat(h < current || (h == current && ended) ? 1.0f : 0.0f);
        return;
    }
    case kEventGetRequestBuffered:
        // Nothing streams: every request is fully buffered.
        args[1] = ValueCell::FromFloat(0.0f);
        args[2] = ValueCell::FromFloat(1.0f);
        return;
    case kEventModifyRelativeStartTime:
        if (auto* c = buffer.Append<HwStartRecord>())
            *c = {&HwModifyStartCommand, p, double(args[0].AsFloat()), args[1].AsFloat()};
        return;
    default: return;
    }
}

uint32_t HwPlayer::OnQuery(PlugIn* instance)
{
    return static_cast<HwPlayer*>(instance)->timer.cycles;
}

// Timer callback that retires at most one request per call. With handles 1, 2 and 3 in the ring,
// the first call frees 1 and publishes 2. A stopped voice freezes the ring and the published
// values.
void HwPlayer::Service(void* instance, float)
{
    auto* p = static_cast<HwPlayer*>(instance);
    if (p->voice != nullptr && p->voice->state == kVoiceStopped)
        return;
    Request& r = p->Requests()[p->playIndex];
    if (r.state == kFinished)
    {
        if (r.expelMode == 1 && p->voice != nullptr)
            p->voice->Stop(kVoiceFinished);
        r = Request{};
        p->playIndex = uint8_t((p->playIndex + 1) % p->maxRequests);
    }
    const Request& now = p->Requests()[p->playIndex];
    // With the ring empty, the last processed handle is published only when no play is waiting in
    // the command buffer; until then the previous value stays.
    if (now.state != kFree)
        p->attributeValues[kCurrentRequest] = ValueCell::FromFloat(now.handle);
    else if (p->pendingPlays == 0)
        p->attributeValues[kCurrentRequest] = ValueCell::FromFloat(p->lastProcessed);
    p->attributeValues[kSamplePosition] = ValueCell::FromDouble(0.0);
    p->attributeValues[kSampleLength] = ValueCell::FromDouble(0.0);
}

// Copies the 15 attributes up to the filter bandwidth; the three after it are results that Service
// writes.
uint32_t HwPlayer::Process(PlugIn* instance, mixer::Mixer*, uint8_t)
{
    auto* p = static_cast<HwPlayer*>(instance);
    // The hardware voices would take the attributes; there are none to play.
    for (uint32_t i = 0; i <= kFilterBandwidth; ++i)
        p->hardware[i] = p->Parameter(i);
    return 1;
}

// --- WiiRemoteSpeaker ---

PlugInDescriptor& WiiRemoteSpeaker::Descriptor()
{
    return g_wrs;
}

uint32_t WiiRemoteSpeaker::GetInstanceSize(const PlugInSpec*)
{
    return uint32_t(sizeof(WiiRemoteSpeaker));
}

bool WiiRemoteSpeaker::Construct(PlugIn* instance, const ValueCell* constructorCells)
{
    auto* w = static_cast<WiiRemoteSpeaker*>(instance);
    w->operations = &kWrsOperations;
    w->attributes = w->attributeValues;
    w->attributeValues[0] = ValueCell::FromFloat(0.0f);
    // Rounds and limits the selector to four bits. Without constructor cells the mask is 1, which
    // is remote 0 alone.
    const uint32_t mask =
        constructorCells != nullptr ? uint32_t(std::clamp(std::lround(constructorCells[0].AsFloat()), 0l, 15l)) : 1u;
    w->remoteCount = 0;
    for (uint8_t r = 0; r < 4; ++r)
        if ((mask >> r) & 1u)
            w->remotes[w->remoteCount++] = r;
    // Spare entries become 0, which is also a real remote index, so remoteCount decides how many
    // are valid. Mask 10 gives remotes 1, 3, 0, 0 with a count of 2.
    for (uint8_t r = w->remoteCount; r < 4; ++r)
        w->remotes[r] = 0;
    std::memset(w->state, 0, sizeof w->state);
    w->timer = TimerClient{};
    w->timerRegistered = 0;
    if (w->system->AddTimerClient(&w->timer, &WrsNothing, w, "WiiRemoteSpeaker", 1, 1))
        return false;
    w->timerRegistered = 1;
    AddTimerClientSlot(w, &w->timer);
    return true;
}

// Clearing the flag makes a second call harmless to the timer list, as the timer is removed once
// per registration.
void WiiRemoteSpeaker::OnRelease(PlugIn* instance)
{
    auto* w = static_cast<WiiRemoteSpeaker*>(instance);
    if (w->timerRegistered)
        w->system->RemoveTimerClient(&w->timer);
    w->timerRegistered = 0;
}

uint32_t WiiRemoteSpeaker::OnQuery(PlugIn* instance)
{
    return static_cast<WiiRemoteSpeaker*>(instance)->timer.cycles;
}

uint32_t WiiRemoteSpeaker::Process(PlugIn*, mixer::Mixer*, uint8_t)
{
    return 1;
}

// --- UserMusicArbiter ---

PlugInDescriptor& UserMusicArbiter::Descriptor()
{
    return g_uma;
}

uint32_t UserMusicArbiter::GetInstanceSize(const PlugInSpec*)
{
    return uint32_t(sizeof(UserMusicArbiter));
}

// The base operations are enough because this plug-in registers no timer and has no attributes or
// events.
bool UserMusicArbiter::Construct(PlugIn* instance, const ValueCell*)
{
    instance->operations = &kPlugInBaseOperations;
    return true;
}

uint32_t UserMusicArbiter::Process(PlugIn*, mixer::Mixer*, uint8_t)
{
    return 1;
}
} // namespace ko::audio::core
