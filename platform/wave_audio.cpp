/*
 * Keeps numbered capture and playback devices and the streams opened on them, and moves audio
 * between those devices and buffers queued by the caller. A prepared buffer joins its stream's
 * queue, is filled or played from the front, then is marked done and leaves. Live devices move on
 * in Pump, which runs when a stream is polled or given a buffer; simulated ones move on in
 * WaveAdvance. All of this sits in one state object behind a single lock, which the helpers that
 * don't take it expect to be held already. Device code is called under that lock, so it must not
 * call back into these functions.
 */
#include "platform/wave_audio.h"

#include "platform/wav_writer.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>

namespace platform
{
// One device in a list. A stream shares ownership of its entry, so the entry outlives its removal
// from the list and the stream can still see present go false.
struct WaveDeviceEntry
{
    std::string name;
    uint32_t formats = 0;
    std::string wavPath;
    std::vector<int16_t> capture;
    // Samples handed out so far, used modulo the capture size: with 3 samples the reads go 0, 1,
    // 2, 0 and so on.
    size_t captureAt = 0;
    // Both 16-bit halves at full until a volume is set. It belongs to the device, so it outlasts
    // the stream that set it.
    uint32_t volume = 0xFFFFFFFFu;
    bool present = true;
    std::shared_ptr<WaveDeviceIo> io;
    // Set while a stream holds io open, which keeps a second stream off a live device. Simulated
    // devices have no io, so several streams can share one.
    bool ioOpen = false;
};

// An open stream; its address is the handle the caller holds.
struct WaveStream
{
    bool input = false;
    std::shared_ptr<WaveDeviceEntry> device;
    bool started = false;
    // The caller's buffers, oldest first. They are not copied, so a buffer must stay in memory
    // until it is marked done.
    std::deque<WaveHeader*> queue;
    // Bytes moved since the stream was opened; a reset does not set it back.
    uint32_t position = 0;
    WavWriter wav;
};

namespace
{
struct WaveState
{
    std::mutex lock;
    std::vector<std::shared_ptr<WaveDeviceEntry>> inputs;
    std::vector<std::shared_ptr<WaveDeviceEntry>> outputs;
    // Owns the streams: Open adds them, Close erases and deletes them.
    std::vector<WaveStream*> streams;
    uint32_t preferredInput = 0;
    uint32_t preferredOutput = 0;
    bool chosen = false;
};

WaveState& Waves()
{
    static WaveState state;
    return state;
}

// The block alignment and average byte rate are not looked at, so a caller's mistake there does
// not fail the open.
bool VoiceFormat(const WavePcmFormat& format)
{
    return format.tag == 1 && format.channels == 1 && format.rate == 11025 && format.bits == 16;
}

// Shared by both directions. The checks come before the allocation, so a failed open leaves
// *handle as it was and has nothing to undo.
int32_t Open(WaveHandle* handle, uint32_t id, const WavePcmFormat& format, bool input)
{
    WaveState& s = Waves();
    std::lock_guard<std::mutex> hold(s.lock);
    auto& list = input ? s.inputs : s.outputs;
    if (handle == nullptr || id >= list.size())
        return kWaveBadDevice;
    if (!VoiceFormat(format) || (list[id]->formats & kWaveFormatVoice) == 0)
        return kWaveBadFormat;
    // A device already held by a stream is turned down before io->Open is called, so io never gets
    // a second Open without a Close between.
    if (list[id]->io != nullptr)
    {
        if (list[id]->ioOpen || !list[id]->io->Open())
            return kWaveBadDevice; // taken by another stream, or the machine refused it
        list[id]->ioOpen = true;
    }
    auto* stream = new WaveStream;
    stream->input = input;
    stream->device = list[id];
    // The file stays open as long as the stream and is closed by the writer's destructor when
    // Close deletes the stream.
    if (!input && !list[id]->wavPath.empty())
        stream->wav.Open(list[id]->wavPath, 1, 11025);
    s.streams.push_back(stream);
    *handle = stream;
    return kWaveOk;
}

// Compares addresses without following them, so a null or closed handle can be tested without
// touching freed memory. The lock must be held.
bool Known(WaveHandle handle)
{
    const auto& streams = Waves().streams;
    return std::find(streams.begin(), streams.end(), handle) != streams.end();
}

// A live stream moves on: capture fills its queued buffers with what the device recorded, and
// playback hands its queued buffers to the device. A full (or handed) buffer is done.
void Pump(WaveStream& stream)
{
    WaveDeviceEntry& device = *stream.device;
    if (device.io == nullptr || !device.present || (stream.input && !stream.started))
        return;
    while (!stream.queue.empty())
    {
        WaveHeader* header = stream.queue.front();
        // Whole samples still missing. A buffer left part full on an earlier call resumes here: 8
        // bytes with 2 recorded leaves room for 3 samples.
        const uint32_t room = (header->bufferLength - header->bytesRecorded) / 2;
        uint32_t moved = room;
        if (stream.input)
        {
            int16_t samples[512];
            moved = 0;
            while (moved < room)
            {
                // Reads in pieces of at most 512 samples, the size of the stack buffer, until the
                // buffer is full or the device runs short.
                const uint32_t want = std::min<uint32_t>(room - moved, 512);
                const uint32_t got = device.io->Read(samples, want);
                // Copied as bytes because data is a byte pointer that need not be aligned for
                // 16-bit access.
                std::memcpy(header->data + header->bytesRecorded + 2 * moved, samples, 2 * size_t(got));
                moved += got;
                if (got < want)
                    break;
            }
        }
        else
        {
            // The left channel's volume scales the mono voice.
            const uint32_t volume = device.volume & 0xFFFFu;
            for (uint32_t i = 0; i < room; ++i)
            {
                int16_t sample = 0;
                std::memcpy(&sample, header->data + header->bytesRecorded + 2 * i, 2);
                // Dividing by 0xFFFF keeps full volume exact. At volume 0x4000, 30000 gives
                // 491520000 / 65535 = 7500. Even -32768 * 65535 still fits in 32 bits.
                sample = int16_t(int32_t(sample) * int32_t(volume) / 0xFFFF);
                device.io->Write(&sample, 1);
            }
        }
        header->bytesRecorded += 2 * moved;
        stream.position += 2 * moved;
        // The + 1 lets a buffer of odd length finish: with 7 bytes, 3 samples make 6, and 6 + 1 is
        // not below 7. Without it the last byte would keep the buffer queued for good.
        if (header->bytesRecorded + 1 < header->bufferLength)
            return; // capture waits for more
        header->flags = (header->flags & ~kWaveHeaderInQueue) | kWaveHeaderDone;
        stream.queue.pop_front();
    }
}

// Looks the handle up under the lock; kWaveNoDriver once its device has gone.
int32_t Check(WaveHandle handle)
{
    // The order matters: the handle is proved known before its device is read, and Pump runs last,
    // so each caller sees the flags and position brought up to date.
    if (!Known(handle))
        return kWaveBadDevice;
    if (!handle->device->present)
        return kWaveNoDriver;
    Pump(*handle);
    return kWaveOk;
}

// Neither pumps nor asks whether the device is still present, so buffers can be unprepared after a
// removal. Unpreparing is refused while the buffer is queued.
int32_t Prepare(WaveHandle handle, WaveHeader* header, bool prepare)
{
    std::lock_guard<std::mutex> hold(Waves().lock);
    if (!Known(handle) || header == nullptr)
        return kWaveBadDevice;
    if (!prepare && (header->flags & kWaveHeaderInQueue) != 0)
        return kWaveStillPlaying;
    header->flags = prepare ? (header->flags | kWaveHeaderPrepared) : (header->flags & ~kWaveHeaderPrepared);
    return kWaveOk;
}

// Queues a buffer; a buffer still in the queue cannot be queued again.
int32_t Queue(WaveHandle handle, WaveHeader* header)
{
    std::lock_guard<std::mutex> hold(Waves().lock);
    // Pumps the older buffers first. If that finishes this very buffer, its queue mark is cleared
    // and it can be queued again in the same call.
    const int32_t status = Check(handle);
    if (status != kWaveOk)
        return status;
    if ((header->flags & kWaveHeaderPrepared) == 0)
        return kWaveUnprepared;
    if ((header->flags & kWaveHeaderInQueue) != 0)
        return kWaveStillPlaying;
    header->flags = (header->flags & ~kWaveHeaderDone) | kWaveHeaderInQueue;
    // bytesRecorded serves as the progress mark in both directions, so playback too must start
    // from 0 when a buffer is used again.
    header->bytesRecorded = 0;
    handle->queue.push_back(header);
    // Moves live audio at once: a written buffer is normally done by the time the call returns.
    Pump(*handle);
    return kWaveOk;
}

// Marks the queued buffers done as they stand; bytesRecorded tells how far each one got.
void Flush(WaveHandle handle)
{
    for (WaveHeader* header : handle->queue)
        header->flags = (header->flags & ~kWaveHeaderInQueue) | kWaveHeaderDone;
    handle->queue.clear();
}

int32_t Close(WaveHandle handle)
{
    WaveState& s = Waves();
    std::lock_guard<std::mutex> hold(s.lock);
    if (!Known(handle))
        return kWaveBadDevice;
    // The queue must be empty first, since the caller still waits for those buffers; a reset
    // empties it.
    if (!handle->queue.empty())
        return kWaveStillPlaying;
    s.streams.erase(std::find(s.streams.begin(), s.streams.end(), handle));
    // The stream still holds the entry, so io is closed here even when the device was removed from
    // the list meanwhile.
    if (handle->device->ioOpen)
    {
        handle->device->io->Close();
        handle->device->ioOpen = false;
    }
    delete handle;
    return kWaveOk;
}

// Answers one query, on the mapper id; anything else is a bad device. flags may be null, value may
// not.
int32_t Preferred(uint32_t id, uint32_t message, uint32_t* value, uint32_t* flags, uint32_t preferred)
{
    if (id != kWaveMapper || message != kWaveQueryPreferredVoice || value == nullptr)
        return kWaveBadDevice;
    *value = preferred;
    if (flags != nullptr)
        *flags = 0;
    return kWaveOk;
}

// Names are compared with the simulated entries of the same list too, so a live device cannot
// share a name with one.
bool AddLive(std::vector<std::shared_ptr<WaveDeviceEntry>>& list, const std::string& name,
             std::shared_ptr<WaveDeviceIo> io)
{
    if (io == nullptr)
        return false;
    for (const auto& entry : list)
    {
        if (entry->name == name)
            return false;
    }
    auto entry = std::make_shared<WaveDeviceEntry>();
    entry->name = name;
    entry->formats = kWaveFormatVoice;
    entry->io = std::move(io);
    list.push_back(std::move(entry));
    return true;
}

// The first match wins, which matters because simulated devices can be added with equal names.
int32_t Find(const std::vector<std::shared_ptr<WaveDeviceEntry>>& list, const std::string& name)
{
    for (size_t i = 0; i < list.size(); ++i)
    {
        if (list[i]->name == name)
            return int32_t(i);
    }
    return -1;
}

// Marks the entry before erasing it, since open streams learn of the removal from present. Later
// devices move down one id; streams hold the entry, not the id, and are not disturbed.
void Remove(std::vector<std::shared_ptr<WaveDeviceEntry>>& list, uint32_t id)
{
    if (id >= list.size())
        return;
    list[id]->present = false;
    list.erase(list.begin() + id);
}

// The 32 bytes are zeroed and at most 31 copied, so a longer name is cut and still ends in a zero.
void CapsName(char* name, const std::string& text)
{
    std::memset(name, 0, 32);
    std::strncpy(name, text.c_str(), 31);
}
} // namespace

uint32_t WaveInDeviceCount()
{
    std::lock_guard<std::mutex> hold(Waves().lock);
    return uint32_t(Waves().inputs.size());
}

int32_t WaveInCapabilities(uint32_t id, WaveInCaps* caps)
{
    std::lock_guard<std::mutex> hold(Waves().lock);
    if (caps == nullptr || id >= Waves().inputs.size())
        return kWaveBadDevice;
    *caps = WaveInCaps{};
    CapsName(caps->name, Waves().inputs[id]->name);
    caps->formats = Waves().inputs[id]->formats;
    caps->channels = 1;
    return kWaveOk;
}

int32_t WaveInOpen(WaveHandle* handle, uint32_t id, const WavePcmFormat& format)
{
    return Open(handle, id, format, true);
}
int32_t WaveInPrepare(WaveHandle handle, WaveHeader* header) { return Prepare(handle, header, true); }
int32_t WaveInUnprepare(WaveHandle handle, WaveHeader* header) { return Prepare(handle, header, false); }
int32_t WaveInAddBuffer(WaveHandle handle, WaveHeader* header) { return Queue(handle, header); }

// The mark is set after Check has pumped, so live capture begins with the next call that polls the
// stream.
int32_t WaveInStart(WaveHandle handle)
{
    std::lock_guard<std::mutex> hold(Waves().lock);
    const int32_t status = Check(handle);
    if (status == kWaveOk)
        handle->started = true;
    return status;
}

// Leaves the buffers in the queue, part filled or not, so a later start carries on with them.
int32_t WaveInStop(WaveHandle handle)
{
    std::lock_guard<std::mutex> hold(Waves().lock);
    if (!Known(handle))
        return kWaveBadDevice;
    handle->started = false;
    return kWaveOk;
}

// Tests Known rather than Check, so it still works on a removed device; otherwise its queue could
// not be emptied and the stream could not close.
int32_t WaveInReset(WaveHandle handle)
{
    std::lock_guard<std::mutex> hold(Waves().lock);
    if (!Known(handle))
        return kWaveBadDevice;
    handle->started = false;
    Flush(handle);
    return kWaveOk;
}

int32_t WaveInClose(WaveHandle handle) { return Close(handle); }

// Polling the position is also what moves live capture on, as Check pumps the stream first.
int32_t WaveInPosition(WaveHandle handle, uint32_t* bytes)
{
    std::lock_guard<std::mutex> hold(Waves().lock);
    const int32_t status = Check(handle);
    if (status == kWaveOk && bytes != nullptr)
        *bytes = handle->position;
    return status;
}

int32_t WaveInMessage(uint32_t id, uint32_t message, uint32_t* value, uint32_t* flags)
{
    std::lock_guard<std::mutex> hold(Waves().lock);
    return Preferred(id, message, value, flags, Waves().preferredInput);
}

uint32_t WaveOutDeviceCount()
{
    std::lock_guard<std::mutex> hold(Waves().lock);
    return uint32_t(Waves().outputs.size());
}

int32_t WaveOutCapabilities(uint32_t id, WaveOutCaps* caps)
{
    std::lock_guard<std::mutex> hold(Waves().lock);
    if (caps == nullptr || id >= Waves().outputs.size())
        return kWaveBadDevice;
    *caps = WaveOutCaps{};
    CapsName(caps->name, Waves().outputs[id]->name);
    caps->formats = Waves().outputs[id]->formats;
    caps->channels = 1;
    return kWaveOk;
}

int32_t WaveOutOpen(WaveHandle* handle, uint32_t id, const WavePcmFormat& format)
{
    return Open(handle, id, format, false);
}
int32_t WaveOutPrepare(WaveHandle handle, WaveHeader* header) { return Prepare(handle, header, true); }
int32_t WaveOutUnprepare(WaveHandle handle, WaveHeader* header) { return Prepare(handle, header, false); }
int32_t WaveOutWrite(WaveHandle handle, WaveHeader* header) { return Queue(handle, header); }

int32_t WaveOutSetVolume(WaveHandle handle, uint32_t volume)
{
    std::lock_guard<std::mutex> hold(Waves().lock);
    const int32_t status = Check(handle);
    if (status == kWaveOk)
        handle->device->volume = volume;
    return status;
}

int32_t WaveOutReset(WaveHandle handle)
{
    std::lock_guard<std::mutex> hold(Waves().lock);
    if (!Known(handle))
        return kWaveBadDevice;
    Flush(handle);
    return kWaveOk;
}

int32_t WaveOutClose(WaveHandle handle) { return Close(handle); }

int32_t WaveOutMessage(uint32_t id, uint32_t message, uint32_t* value, uint32_t* flags)
{
    std::lock_guard<std::mutex> hold(Waves().lock);
    return Preferred(id, message, value, flags, Waves().preferredOutput);
}

void WaveAddInputDevice(const std::string& name, uint32_t formats)
{
    std::lock_guard<std::mutex> hold(Waves().lock);
    auto entry = std::make_shared<WaveDeviceEntry>();
    entry->name = name;
    entry->formats = formats;
    Waves().inputs.push_back(entry);
}

void WaveAddOutputDevice(const std::string& name, uint32_t formats, const std::string& wavPath)
{
    std::lock_guard<std::mutex> hold(Waves().lock);
    auto entry = std::make_shared<WaveDeviceEntry>();
    entry->name = name;
    entry->formats = formats;
    entry->wavPath = wavPath;
    Waves().outputs.push_back(entry);
}

bool WaveAddLiveInputDevice(const std::string& name, std::shared_ptr<WaveDeviceIo> io)
{
    std::lock_guard<std::mutex> hold(Waves().lock);
    return AddLive(Waves().inputs, name, std::move(io));
}

bool WaveAddLiveOutputDevice(const std::string& name, std::shared_ptr<WaveDeviceIo> io)
{
    std::lock_guard<std::mutex> hold(Waves().lock);
    return AddLive(Waves().outputs, name, std::move(io));
}

int32_t WaveFindInputDevice(const std::string& name)
{
    std::lock_guard<std::mutex> hold(Waves().lock);
    return Find(Waves().inputs, name);
}

int32_t WaveFindOutputDevice(const std::string& name)
{
    std::lock_guard<std::mutex> hold(Waves().lock);
    return Find(Waves().outputs, name);
}

void WaveRemoveInputDevice(uint32_t id)
{
    std::lock_guard<std::mutex> hold(Waves().lock);
    Remove(Waves().inputs, id);
}

void WaveRemoveOutputDevice(uint32_t id)
{
    std::lock_guard<std::mutex> hold(Waves().lock);
    Remove(Waves().outputs, id);
}

// Open streams are kept; they report kWaveNoDriver when polled and still have to be closed. The
// preferred ids keep their values, while the chosen mark is cleared.
void WaveRemoveAllDevices()
{
    std::lock_guard<std::mutex> hold(Waves().lock);
    for (auto& entry : Waves().inputs)
        entry->present = false;
    for (auto& entry : Waves().outputs)
        entry->present = false;
    Waves().inputs.clear();
    Waves().outputs.clear();
    Waves().chosen = false;
}

// Starts again from the first sample. An id past the list is ignored, and live devices do not use
// these samples.
void WaveSetCaptureSamples(uint32_t id, const std::vector<int16_t>& samples)
{
    std::lock_guard<std::mutex> hold(Waves().lock);
    if (id < Waves().inputs.size())
    {
        Waves().inputs[id]->capture = samples;
        Waves().inputs[id]->captureAt = 0;
    }
}

void WaveSetPreferred(uint32_t input, uint32_t output)
{
    std::lock_guard<std::mutex> hold(Waves().lock);
    Waves().preferredInput = input;
    Waves().preferredOutput = output;
}

void WaveChooseVoiceDevices(uint32_t input, uint32_t output)
{
    std::lock_guard<std::mutex> hold(Waves().lock);
    Waves().preferredInput = input;
    Waves().preferredOutput = output;
    Waves().chosen = true;
}

bool WaveVoiceDevicesChosen()
{
    std::lock_guard<std::mutex> hold(Waves().lock);
    return Waves().chosen;
}

// Capture fills the front buffers with the device's samples; playback takes the front buffers
// and writes them out. A buffer that is full (or played) is done and leaves the queue.
void WaveAdvance(uint32_t bytes)
{
    std::lock_guard<std::mutex> hold(Waves().lock);
    for (WaveStream* stream : Waves().streams)
    {
        // Live streams are skipped because Pump moves them; counting them here too would shift
        // their audio twice.
        if (!stream->device->present || stream->device->io != nullptr || (stream->input && !stream->started))
            continue;
        // Rounds down to whole samples, so 101 bytes count as 100.
        uint32_t left = bytes & ~1u;
        // With two 8-byte buffers queued, 10 bytes finish the first and put 2 into the second.
        // Time that finds no buffer is dropped: neither position nor captureAt moves.
        while (left > 0 && !stream->queue.empty())
        {
            WaveHeader* header = stream->queue.front();
            const uint32_t take = std::min(left, header->bufferLength - header->bytesRecorded);
            if (stream->input)
            {
                WaveDeviceEntry& device = *stream->device;
                for (uint32_t i = 0; i < take / 2; ++i)
                {
                    int16_t sample = 0;
                    if (!device.capture.empty())
                        sample = device.capture[device.captureAt++ % device.capture.size()];
                    std::memcpy(header->data + header->bytesRecorded + 2 * i, &sample, 2);
                }
            }
            else
            {
                // Goes to the file as given; the device volume is not applied here.
                stream->wav.Append(header->data + header->bytesRecorded, take);
            }
            header->bytesRecorded += take;
            stream->position += take;
            left -= take;
            if (header->bytesRecorded >= header->bufferLength)
            {
                header->flags = (header->flags & ~kWaveHeaderInQueue) | kWaveHeaderDone;
                stream->queue.pop_front();
            }
        }
    }
}

uint32_t WaveOutputVolume(uint32_t id)
{
    std::lock_guard<std::mutex> hold(Waves().lock);
    return id < Waves().outputs.size() ? Waves().outputs[id]->volume : 0xFFFFFFFFu;
}
} // namespace platform
