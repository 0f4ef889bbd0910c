// The headset pass over the wave devices.
#include "netsdk/voip/voip_headset.h"

#include "netsdk/base/net_mem.h"

#include <cstring>
#include <new>

namespace
{
// Allocation and release of the headset must name the same id.
constexpr uint32_t kHeadsetMemId = NetSelector("voip");

// Plain PCM, mono, 16 bits: a sample takes two bytes, which gives the block size of 2 and a byte
// rate of twice the sample rate.
const platform::WavePcmFormat kVoiceFormat = {1, 1, uint32_t(kVoipSampleRate), uint32_t(kVoipSampleRate) * 2, 2, 16};

// Rebuilds the list of devices that can do the voice format. The numbering may change when devices
// come or go, so the current device is remembered by name and looked up again in the new list.
void ListDevices(VoipWaveDeviceT& device, bool input)
{
    // Stays empty when no device is current, which also keeps the lookup at the end from running.
    char current[32] = {};
    if (device.currentId >= 0 && device.currentId < device.listed)
        std::memcpy(current, device.caps[device.currentId].name, sizeof current);
    const uint32_t count = input ? platform::WaveInDeviceCount() : platform::WaveOutDeviceCount();
    device.listed = 0;
    for (uint32_t id = 0; id < count && device.listed < kVoipHeadsetListed; ++id)
    {
        platform::WaveOutCaps& caps = device.caps[device.listed];
        std::memset(&caps, 0, sizeof caps);
        // The cast relies on the input and output structs having name and formats at the same
        // offsets, and on the input one being no larger.
        const int32_t result = input ? platform::WaveInCapabilities(id, reinterpret_cast<platform::WaveInCaps*>(&caps))
                                     : platform::WaveOutCapabilities(id, &caps);
        // The count moves on only for a usable device; otherwise the next candidate overwrites the
        // same entry.
        if (result == platform::kWaveOk && (caps.formats & platform::kWaveFormatVoice) != 0)
            device.listed += 1;
    }
    for (int32_t i = 0; current[0] != '\0' && i < device.listed; ++i)
    {
        if (std::strncmp(device.caps[i].name, current, sizeof current) == 0)
            device.currentId = i;
    }
}

// Does nothing for a device that is not open, so callers need not check and no second closed event
// is sent.
void CloseDevice(VoipHeadsetT* headset, VoipWaveDeviceT& device, bool input)
{
    if (device.handle == nullptr)
        return;
    for (VoipWaveBufferT& buffer : device.buffers)
    {
        // The reset comes first because a buffer still queued at the driver cannot be unprepared.
        if (input)
            platform::WaveInReset(device.handle);
        else
            platform::WaveOutReset(device.handle);
        if (input)
            platform::WaveInUnprepare(device.handle, &buffer.header);
        else
            platform::WaveOutUnprepare(device.handle, &buffer.header);
    }
    if (input)
        platform::WaveInClose(device.handle);
    else
        platform::WaveOutClose(device.handle);
    // The id is saved and the fields cleared before the callback, which therefore gets the old id
    // while the device already counts as closed.
    const int32_t old = device.currentId;
    device.handle = nullptr;
    device.active = 0;
    device.currentId = -1;
    if (headset->statusCallback != nullptr)
        headset->statusCallback(old, input ? kVoipInputClosed : kVoipOutputClosed, headset->callbackData);
}

// 0, -1 when the device did not open, -2 when a buffer could not be prepared.
int32_t OpenDevice(VoipWaveDeviceT& device, int32_t id, bool input)
{
    // The handle stays local until both buffers are prepared, so a failed open leaves the device
    // marked as closed.
    platform::WaveHandle handle = nullptr;
    const int32_t opened = input ? platform::WaveInOpen(&handle, uint32_t(id), kVoiceFormat)
                                 : platform::WaveOutOpen(&handle, uint32_t(id), kVoiceFormat);
    if (opened != platform::kWaveOk)
        return -1;
    for (VoipWaveBufferT& buffer : device.buffers)
    {
        buffer.header = platform::WaveHeader{buffer.data, uint32_t(kVoipFrameBytes), 0, 0, 0, 0};
        const int32_t prepared = input ? platform::WaveInPrepare(handle, &buffer.header)
                                       : platform::WaveOutPrepare(handle, &buffer.header);
        if (prepared != platform::kWaveOk)
        {
            if (input)
                platform::WaveInClose(handle);
            else
                platform::WaveOutClose(handle);
            return -2;
        }
    }
    device.handle = handle;
    device.currentId = id;
    // No requested volume from 0 to 100 equals -1, so the first play pass sets the volume on the
    // new device.
    device.volume = -1;
    device.currentBuffer = 0;
    // Output may play at once. Input waits for CapturePass to start it when capture is switched
    // on.
    device.active = input ? 0 : 1;
    return 0;
}

// Closes the old device before trying the new one, so a failed open leaves none. Going from device
// 0 to 2 reports 0 closed and then 2 opened, or 2 closed if it did not open.
void ChangeDevice(VoipHeadsetT* headset, VoipWaveDeviceT& device, bool input)
{
    CloseDevice(headset, device, input);
    const int32_t id = device.requestedId;
    const bool opened = OpenDevice(device, id, input) == 0;
    const int32_t event = input ? (opened ? kVoipInputOpened : kVoipInputClosed)
                                : (opened ? kVoipOutputOpened : kVoipOutputClosed);
    if (headset->statusCallback != nullptr)
        headset->statusCallback(id, event, headset->callbackData);
}

// Queues at most one mixed frame in each pass, alternating between the two buffers.
void PlayPass(VoipHeadsetT* headset)
{
    VoipWaveDeviceT& out = headset->output;
    if (out.handle == nullptr || out.active == 0)
        return;
    if (out.requestedVolume != out.volume)
    {
        // Scales 0 to 100 up to 0xFFFF and puts it in both halves, one for each stereo side: 50
        // gives 0x7FFF and so 0x7FFF7FFF.
        const uint32_t v = uint32_t(out.requestedVolume) * 0xFFFFu / 100u;
        // The volume is noted only on success, so a refused change is tried again in the next
        // pass.
        if (platform::WaveOutSetVolume(out.handle, v | (v << 16)) == platform::kWaveOk)
            out.volume = out.requestedVolume;
    }
    VoipWaveBufferT& buffer = out.buffers[out.currentBuffer];
    // Checked before mixing, so that no frame is drawn from the mixer while there is no buffer to
    // put it in.
    if ((buffer.header.flags & platform::kWaveHeaderInQueue) != 0)
        return;
    if (VoipMixerProcess(headset->mixer, headset->work) == kVoipFrameBytes)
    {
        std::memcpy(buffer.data, headset->work, kVoipFrameBytes);
        if (platform::WaveOutWrite(out.handle, &buffer.header) == platform::kWaveOk)
        {
            out.transferred += kVoipFrameBytes;
            // Flips between 0 and 1, and only after a successful write; otherwise the next pass
            // fills this buffer again.
            out.currentBuffer ^= 1;
        }
    }
    else
    {
        std::memset(headset->work, 0, sizeof headset->work);
    }
}

// A buffer that can be queued again held a finished frame: it is encoded and handed on, or
// played back locally with loopback on.
void CapturePass(VoipHeadsetT* headset, uint32_t pass)
{
    VoipWaveDeviceT& in = headset->input;
    if (in.handle == nullptr)
        return;
    // The first pass with capture on only starts the device, queues both buffers and resets the
    // codec for a new stream. No frame can be ready yet, so it ends there.
    if (in.active == 0)
    {
        if (headset->capture == 0)
            return;
        platform::WaveInStart(in.handle);
        platform::WaveInAddBuffer(in.handle, &in.buffers[0].header);
        platform::WaveInAddBuffer(in.handle, &in.buffers[1].header);
        in.currentBuffer = 0;
        in.active = 1;
        VoipCodecReset();
        return;
    }
    // There is no return after the stop: the buffer at hand still goes through the steps below in
    // this pass, and from the next one the inactive branch above applies.
    if (headset->capture == 0)
    {
        platform::WaveInStop(in.handle);
        in.active = 0;
    }
    uint32_t position = 0;
    platform::WaveInPosition(in.handle, &position);
    VoipWaveBufferT& buffer = in.buffers[in.currentBuffer];
    // Copied before the buffer is queued, because from then on the device may write into it. If
    // queuing fails the copy is simply not used.
    std::memcpy(headset->work, buffer.data, kVoipFrameBytes);
    const int32_t queued = platform::WaveInAddBuffer(in.handle, &buffer.header);
    // The driver is gone, so the device is closed, which also tells the owner through the status
    // callback.
    if (queued == platform::kWaveNoDriver)
    {
        CloseDevice(headset, in, true);
        return;
    }
    // The buffer could not be queued, so it is not taken as a finished frame; the same one is
    // tried again in the next pass.
    if (queued != platform::kWaveOk)
        return;
    in.transferred += kVoipFrameBytes;
    in.currentBuffer ^= 1;
    uint8_t* entry = headset->loopbackEntry;
    // The frame is encoded behind the space for a record header, so loopback can turn it into a
    // full record in place. A result of 0 or less drops the frame, though its buffer has already
    // been queued again.
    const int32_t bytes = VoipCodecEncode(entry + kVoipLoopbackData, headset->work, kVoipFrameSamples);
    if (bytes <= 0)
        return;
    if (headset->loopback == 0)
    {
        if (headset->frameCallback != nullptr)
            headset->frameCallback(entry + kVoipLoopbackData, bytes, 0, headset->frameCount, headset->callbackData);
        // Counts after the callback, so the first frame carries 0, and wraps from 255 to 0. It
        // advances even when there is no callback.
        headset->frameCount = uint8_t(headset->frameCount + 1);
        headset->lastVoicePass = pass;
        return;
    }
    // Builds the record header as a received one would have it: a tag that changes with each frame
    // and the encoded length in the first four bytes. The record goes straight to the conduits, so
    // looped frames reach neither the frame callback nor its count.
    entry[kVoipRecordTagOffset] = uint8_t(entry[kVoipRecordTagOffset] + 1);
    const uint32_t length = uint32_t(bytes);
    std::memcpy(entry, &length, 4);
    VoipConduitReceive(headset->conduits, "", entry, kVoipLoopbackData + bytes);
}
} // namespace

// Returns null for a talker count outside 1 to kVoipHeadsetMaxTalkers, or when memory, mixer or
// conduits cannot be had. On success no device is open yet; that is left to VoipHeadsetProcess.
VoipHeadsetT* VoipHeadsetCreate(int32_t maxTalkers, int32_t, VoipFrameCallbackT frameCallback,
                                VoipHeadsetStatusCallbackT statusCallback, void* data)
{
    if (maxTalkers <= 0 || maxTalkers > kVoipHeadsetMaxTalkers)
        return nullptr;
    uint32_t group = 0;
    uintptr_t user = 0;
    VoipMemGroupQuery(&group, &user);
    void* block = NetMemAlloc(sizeof(VoipHeadsetT), kHeadsetMemId, group, user);
    if (block == nullptr)
        return nullptr;
    std::memset(block, 0, sizeof(VoipHeadsetT));
    auto* headset = static_cast<VoipHeadsetT*>(block);
    // The memory is raw and zeroed, so the lock has to be constructed in place, and its destructor
    // called by hand wherever the block is freed.
    new (&headset->lock) NetCritT();
    headset->maxTalkers = maxTalkers;
    headset->frameCallback = frameCallback;
    headset->statusCallback = statusCallback;
    headset->callbackData = data;
    headset->mixer = VoipMixerCreate(kVoipFrameSamples);
    headset->conduits = VoipConduitCreate(maxTalkers, headset->mixer);
    if (headset->mixer == nullptr || headset->conduits == nullptr)
    {
        // At least one of the two is null here, so both destroy calls have to accept null. The
        // lock has not been initialised yet, hence no NetCritKill.
        VoipConduitDestroy(headset->conduits);
        VoipMixerDestroy(headset->mixer);
        headset->lock.~NetCritT();
        NetMemFree(block, kHeadsetMemId, group, user);
        return nullptr;
    }
    for (VoipWaveDeviceT* device : {&headset->input, &headset->output})
    {
        device->currentId = -1;
        device->requestedId = -1;
        device->volume = -1;
        device->requestedVolume = kVoipDefaultVolume;
    }
    ListDevices(headset->input, true);
    ListDevices(headset->output, false);
    // Devices the player chose open with the first pass.
    if (platform::WaveVoiceDevicesChosen())
    {
        // If there is no preferred device the status is -1, which equals currentId, and the first
        // pass then opens nothing despite the change flag.
        headset->input.requestedId = VoipHeadsetStatus(headset, NetSelector("idft"), 0, nullptr, 0);
        headset->output.requestedId = VoipHeadsetStatus(headset, NetSelector("odft"), 0, nullptr, 0);
        headset->inputChange = 1;
        headset->outputChange = 1;
    }
    NetCritInit(&headset->lock, "voipheadsetpc-global");
    return headset;
}

// Closing the devices can still call the status callback, so its data must be valid until this
// returns. The conduits were given the mixer and go before it.
void VoipHeadsetDestroy(VoipHeadsetT* headset)
{
    if (headset == nullptr)
        return;
    CloseDevice(headset, headset->input, true);
    CloseDevice(headset, headset->output, false);
    VoipConduitDestroy(headset->conduits);
    VoipMixerDestroy(headset->mixer);
    VoipCodecDestroy(-1);
    NetCritKill(&headset->lock);
    headset->lock.~NetCritT();
    uint32_t group = 0;
    uintptr_t user = 0;
    // The group is asked for again instead of being kept from creation, so it should not change in
    // between if both calls are to name the same one.
    VoipMemGroupQuery(&group, &user);
    NetMemFree(headset, kHeadsetMemId, group, user);
}

// Moves audio first and applies device requests afterwards, so a newly opened device is first used
// in the next pass. The audio passes run without the lock; the device changes, and the status
// callbacks they make, run with it held.
void VoipHeadsetProcess(VoipHeadsetT* headset, uint32_t pass)
{
    PlayPass(headset);
    CapturePass(headset, pass);
    NetCritEnter(&headset->lock);
    // A change to another device wins over a close asked for in the same pass, since changing
    // closes the old device anyway.
    if (headset->inputChange != 0 && headset->input.requestedId != headset->input.currentId)
        ChangeDevice(headset, headset->input, true);
    else if (headset->closeInput != 0)
        CloseDevice(headset, headset->input, true);
    if (headset->outputChange != 0 && headset->output.requestedId != headset->output.currentId)
        ChangeDevice(headset, headset->output, false);
    else if (headset->closeOutput != 0)
        CloseDevice(headset, headset->output, false);
    // Cleared whatever the outcome, so a device that failed to open is not tried again until it is
    // asked for again.
    headset->inputChange = headset->outputChange = 0;
    headset->closeInput = headset->closeOutput = 0;
    NetCritLeave(&headset->lock);
}

int32_t VoipHeadsetControl(VoipHeadsetT* headset, uint32_t selector, int32_t value)
{
    if (selector == NetSelector("cdec"))
        return VoipCodecSelect(uint32_t(value), headset->maxTalkers);
    if (selector == NetSelector("cide") || selector == NetSelector("code"))
    {
        // Only leaves a note for VoipHeadsetProcess: the audio passes use the handles without the
        // lock, so closing here could take a handle away from under them.
        NetCritEnter(&headset->lock);
        (selector == NetSelector("cide") ? headset->closeInput : headset->closeOutput) = 1;
        NetCritLeave(&headset->lock);
        return -1;
    }
    if (selector == NetSelector("edev"))
    {
        NetCritEnter(&headset->lock);
        ListDevices(headset->input, true);
        ListDevices(headset->output, false);
        NetCritLeave(&headset->lock);
        return 0;
    }
    if (selector == NetSelector("idev") || selector == NetSelector("odev"))
    {
        const bool input = selector == NetSelector("idev");
        VoipWaveDeviceT& device = input ? headset->input : headset->output;
        NetCritEnter(&headset->lock);
        int32_t result = -1;
        // Asking for the device that is already open changes nothing and gives -1. A closed device
        // has id -1, so the one last used can be chosen again.
        if (value != device.currentId)
        {
            device.requestedId = value;
            (input ? headset->inputChange : headset->outputChange) = 1;
            result = 0;
        }
        NetCritLeave(&headset->lock);
        return result;
    }
    if (selector == NetSelector("loop"))
    {
        headset->loopback = uint8_t(value != 0);
        return 0;
    }
    if (selector == NetSelector("micr"))
    {
        // Takes effect in the next CapturePass, which starts or stops the device to match.
        headset->capture = uint8_t(value != 0);
        return 0;
    }
    return -1;
}

int32_t VoipHeadsetStatus(VoipHeadsetT* headset, uint32_t selector, int32_t value, void* buffer, int32_t size)
{
    if (selector == NetSelector("ndev"))
        return 0;
    if (selector == NetSelector("idev") || selector == NetSelector("odev"))
    {
        const VoipWaveDeviceT& device = selector == NetSelector("idev") ? headset->input : headset->output;
        // A value of -1 asks for the number of listed devices. A value in range copies that
        // device's 32-byte name, so a smaller buffer is refused, and gives the value back.
        if (value == -1)
            return device.listed;
        if (value < 0 || value >= device.listed || buffer == nullptr || size < 32)
            return -1;
        std::memcpy(buffer, device.caps[value].name, 32);
        return value;
    }
    if (selector == NetSelector("idft") || selector == NetSelector("odft"))
    {
        uint32_t id = 0, flags = 0;
        // The question goes to the wave mapper, not to one device, so it can be answered before
        // any device is open.
        const int32_t result =
            selector == NetSelector("idft")
                ? platform::WaveInMessage(platform::kWaveMapper, platform::kWaveQueryPreferredVoice, &id, &flags)
                : platform::WaveOutMessage(platform::kWaveMapper, platform::kWaveQueryPreferredVoice, &id, &flags);
        return result == platform::kWaveOk ? int32_t(id) : -1;
    }
    return -1;
}

// Drops the voice while no output is active, because PlayPass does not run the mixer then and
// nothing would consume what the conduits take in. The data pointer must be the headset.
void VoipHeadsetReceiveVoice(const char* name, const uint8_t* record, int32_t recordBytes, void* data)
{
    auto* headset = static_cast<VoipHeadsetT*>(data);
    if (headset->output.handle != nullptr && headset->output.active != 0)
        VoipConduitReceive(headset->conduits, name, record, recordBytes);
}

// Unlike voice, this is passed on even without an output device, so talkers registered earlier are
// known when one opens.
void VoipHeadsetRegisterTalker(const char* name, int32_t, int32_t enable, void* data)
{
    VoipConduitRegister(static_cast<VoipHeadsetT*>(data)->conduits, name, enable);
}
