// The voice module: start-up, the worker thread, the idle reporter, status and control.
#include "netsdk/voip/voip.h"

#include "netsdk/base/net_conn.h"
#include "netsdk/base/net_mem.h"
#include "platform/clock.h"

#include <cstring>
#include <new>

namespace
{
constexpr uint32_t kVoipMemId = NetSelector("voip");
std::atomic<VoipRefT*> g_voip{nullptr};
uint32_t g_voipGroup = 0;
uintptr_t g_voipGroupUser = 0;

void NoEvent(VoipRefT*, int32_t, int32_t, void*) {}

void* VoipWorker(void* argument)
{
    auto* voip = static_cast<VoipRefT*>(argument);
    voip->threadId = NetThreadId();
    while (voip->runState.load() == 0)
        platform::SleepMs(kVoipWorkerPeriodMs);
    uint32_t pass = 0;
    while (voip->runState.load() == 1)
    {
        NetCritEnter(&voip->lock);
        VoipConnectionUpdate(&voip->connections);
        VoipHeadsetProcess(voip->headset, pass++);
        NetCritLeave(&voip->lock);
        platform::SleepMs(kVoipWorkerPeriodMs);
    }
    voip->threadRunning.store(0);
    return nullptr;
}

// Reports what changed since the last idle pass.
void VoipIdleReport(void* reference, uint32_t)
{
    auto* voip = static_cast<VoipRefT*>(reference);
    VoipConnectionListT& list = voip->connections;
    if (voip->headsetStatus != voip->reportedHeadset)
    {
        voip->reportedHeadset = voip->headsetStatus;
        voip->eventCallback(voip, kVoipEventHeadset, int32_t(voip->headsetStatus), voip->eventData);
    }
    if (list.recvvoice != voip->reportedTalkers)
    {
        voip->reportedTalkers = list.recvvoice;
        voip->eventCallback(voip, kVoipEventTalkers, int32_t(list.recvvoice), voip->eventData);
    }
    for (int32_t i = 0; i < list.maxConnections; ++i)
    {
        VoipConnectionT& record = list.records[i];
        if (record.state == kVoipConnActive && record.remoteChannel != record.remoteChannelReported)
        {
            record.remoteChannelReported = record.remoteChannel;
            voip->eventCallback(voip, kVoipEventChannel, i, voip->eventData);
        }
    }
    const uint32_t sending = list.localFlags & kVoipLocalSending;
    if (sending != (voip->reportedFlags & kVoipLocalSending))
    {
        voip->reportedFlags = (voip->reportedFlags & ~kVoipLocalSending) | sending;
        voip->eventCallback(voip, kVoipEventSending, int32_t(sending), voip->eventData);
    }
}

void VoipFrameCaptured(const uint8_t* frame, int32_t length, int32_t flags, uint32_t, void* data)
{
    VoipConnectionSend(&static_cast<VoipRefT*>(data)->connections, frame, length, uint32_t(flags));
}

// Device events of the headset: bits 4 (input) and 5 (output), and bit 2 when both are open.
void VoipDeviceEvent(int32_t, int32_t event, void* data)
{
    uint32_t& flags = static_cast<VoipRefT*>(data)->connections.localFlags;
    if (event == kVoipOutputOpened)
        flags |= kVoipLocalOutput;
    else if (event == kVoipOutputClosed)
        flags &= ~kVoipLocalOutput;
    else if (event == kVoipInputOpened)
        flags |= kVoipLocalInput;
    else if (event == kVoipInputClosed)
        flags &= ~kVoipLocalInput;
    const bool both = (flags & (kVoipLocalInput | kVoipLocalOutput)) == (kVoipLocalInput | kVoipLocalOutput);
    flags = (flags & ~kVoipLocalHeadset) | (both ? kVoipLocalHeadset : 0);
}

void VoipFree(VoipRefT* voip)
{
    voip->lock.~NetCritT();
    voip->runState.~atomic();
    voip->threadRunning.~atomic();
    NetMemFree(voip, kVoipMemId, g_voipGroup, g_voipGroupUser);
}
} // namespace

VoipRefT* VoipStartup(int32_t maxConnections, int32_t headsetValue)
{
    if (g_voip.load() != nullptr || maxConnections <= 0 || maxConnections > 32)
        return nullptr;
    NetMemGroupQuery(&g_voipGroup, &g_voipGroupUser);
    void* block = NetMemAlloc(sizeof(VoipRefT), kVoipMemId, g_voipGroup, g_voipGroupUser);
    if (block == nullptr)
        return nullptr;
    std::memset(block, 0, sizeof(VoipRefT));
    auto* voip = static_cast<VoipRefT*>(block);
    new (&voip->lock) NetCritT();
    new (&voip->runState) std::atomic<int32_t>(0);
    new (&voip->threadRunning) std::atomic<int32_t>(0);
    NetCritInit(&voip->lock, "voip-module");
    voip->eventCallback = NoEvent;
    if (VoipConnectionListInit(&voip->connections, maxConnections) != 0)
    {
        NetCritKill(&voip->lock);
        VoipFree(voip);
        return nullptr;
    }
    const int32_t talkers = maxConnections < kVoipHeadsetMaxTalkers ? maxConnections : kVoipHeadsetMaxTalkers;
    voip->headset = VoipHeadsetCreate(talkers, headsetValue, VoipFrameCaptured, VoipDeviceEvent, voip);
    if (voip->headset == nullptr)
    {
        VoipConnectionListShutdown(&voip->connections);
        NetCritKill(&voip->lock);
        VoipFree(voip);
        return nullptr;
    }
    VoipConnectionListCallbacks(&voip->connections, VoipHeadsetReceiveVoice, VoipHeadsetRegisterTalker,
                                voip->headset);
    NetConnIdleAdd(VoipIdleReport, voip);
    voip->connections.localFlags = kVoipLocalStarted;
    VoipCodecRegister(NetSelector("lpcm"), &VoipLpcmCodec);
    VoipCodecRegister(NetSelector("dvi "), &VoipDviCodec);
    VoipHeadsetControl(voip->headset, NetSelector("cdec"), int32_t(NetSelector("dvi ")));
    g_voip.store(voip);
    voip->threadRunning.store(1);
    if (NetThreadStart(VoipWorker, voip, kVoipWorkerPriority, "voip") != 0)
        voip->threadRunning.store(0);
    voip->runState.store(1);
    return voip;
}

void VoipShutdown(VoipRefT* voip)
{
    if (voip == nullptr || voip != g_voip.load())
        return;
    voip->runState.store(2);
    while (voip->threadRunning.load() != 0)
        platform::SleepMs(kVoipWorkerPeriodMs);
    NetConnIdleDel(VoipIdleReport, voip);
    VoipHeadsetDestroy(voip->headset);
    VoipConnectionListShutdown(&voip->connections);
    NetCritKill(&voip->lock);
    g_voip.store(nullptr);
    VoipFree(voip);
}

VoipRefT* VoipGetRef() { return g_voip.load(); }

void VoipSetLocalUser(VoipRefT* voip, const char* name)
{
    std::strncpy(voip->connections.localName, name, kVoipNameBytes - 1);
    voip->connections.localName[kVoipNameBytes - 1] = '\0';
}

void VoipSetEventCallback(VoipRefT* voip, VoipEventCallbackT callback, void* data)
{
    voip->eventCallback = callback != nullptr ? callback : NoEvent;
    voip->eventData = data;
}

int32_t VoipConnStatus(VoipRefT* voip, int32_t index)
{
    const VoipConnectionListT& list = voip->connections;
    if (list.records == nullptr)
        return int32_t(0x80000000u);
    if (index == -2)
    {
        uint32_t flags = 0;
        for (int32_t i = 0; i < list.maxConnections; ++i)
            flags |= list.records[i].flags;
        return int32_t(flags);
    }
    if (index < 0 || index >= list.maxConnections)
        return int32_t(0x80000000u);
    return int32_t(list.records[index].flags);
}

int32_t VoipLocalFlags(VoipRefT* voip) { return int32_t(voip->connections.localFlags); }

int32_t VoipStatus(VoipRefT* voip, uint32_t selector, int32_t value, void* buffer, int32_t size)
{
    const VoipConnectionListT& list = voip->connections;
    switch (selector)
    {
    case NetSelector("avlb"):
        return VoipConnectionAvailable(&list, value);
    case NetSelector("chan"):
        return int32_t(list.channel);
    case NetSelector("from"):
        return int32_t(list.recvvoice);
    case NetSelector("hset"):
        return int32_t(voip->headsetStatus);
    case NetSelector("lprt"):
        return int32_t(list.localPort);
    case NetSelector("mgrp"):
        return int32_t(g_voipGroup);
    case NetSelector("mgud"):
        if (buffer == nullptr || size < int32_t(sizeof(void*)))
            return -1;
        std::memcpy(buffer, &g_voipGroupUser, sizeof(uintptr_t));
        return 0;
    case NetSelector("micr"):
        return int32_t(list.sendmask);
    case NetSelector("rchn"):
        return value >= 0 && value < list.maxConnections ? int32_t(list.records[value].remoteChannel) : -1;
    case NetSelector("sock"):
        if (buffer == nullptr || size < int32_t(sizeof(void*)))
            return -1;
        std::memcpy(buffer, &list.socket, sizeof(void*));
        return 0;
    case NetSelector("spkr"):
        return int32_t(list.recvmask);
    case NetSelector("umic"):
        return int32_t(list.usendmask);
    case NetSelector("uspk"):
        return int32_t(list.urecvmask);
    default:
        return VoipHeadsetStatus(voip->headset, selector, value, buffer, size);
    }
}

int32_t VoipControl(VoipRefT* voip, uint32_t selector, int32_t value, void* pointer)
{
    VoipConnectionListT& list = voip->connections;
    switch (selector)
    {
    case NetSelector("creg"):
        return VoipCodecRegister(uint32_t(value), static_cast<const VoipCodecDefT*>(pointer));
    case NetSelector("plvl"):
    {
        if (pointer == nullptr)
            return -1;
        const float level = *static_cast<const float*>(pointer);
        if (!(level >= 0.0f && level < 16.0f))
            return -1;
        return VoipCodecControl(selector, int32_t(level * 4096.0f));
    }
    case NetSelector("qual"):
        return VoipCodecControl(selector, value);
    case NetSelector("chan"):
        list.channel = uint32_t(value);
        return 0;
    case NetSelector("clid"):
        list.clientId = uint32_t(value);
        return 0;
    case NetSelector("conm"):
        if (list.serverMode == 0 || pointer == nullptr || value < 0 || value >= list.maxConnections)
            return -1;
        std::memcpy(&list.records[value].remoteVoiceId, pointer, 4);
        return 0;
    case NetSelector("flsh"):
        return VoipConnectionFlush(&list, value);
    case NetSelector("serv"):
        list.serverMode = uint8_t(value != 0);
        for (int32_t i = 0; i < list.maxConnections; ++i)
            list.records[i].remoteVoiceId = -1;
        return 0;
    case NetSelector("time"):
        list.timeoutMs = value;
        return 0;
    case NetSelector("umic"):
        VoipConnectionSetSendMask(&list, uint32_t(value));
        return 0;
    case NetSelector("uspk"):
        VoipConnectionSetRecvMask(&list, uint32_t(value));
        return 0;
    default:
        return VoipHeadsetControl(voip->headset, selector, value);
    }
}
