/*
 * Loads the audio module's global record and the engine sound settings with one bundle request and
 * turns their bytes into checked structs. Start submits the request; Poll waits until it is no
 * longer pending, lets Take settle the record and reads the settings itself. Later polls read the
 * record again through the kept handle, because its zone list points into the resource. Both
 * readers reset their output first and fill it only after every check has passed.
 */
#include "audio/audio_global_data.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "platform/debug_output.h"

// The head is copied from the file byte for byte, so these offsets are the file format.
static_assert(offsetof(AudioGlobalRecord, specialZoneEnvironment) == 32 &&
              offsetof(AudioGlobalRecord, zoneEnvironments) == 40 &&
              offsetof(AudioGlobalRecord, zoneEnvironmentCount) == 44 &&
              offsetof(AudioGlobalRecord, outputWords) == 48);
static_assert(sizeof(ZoneEnvironmentEntry) == 16);

bool ReadAudioGlobalRecord(const DovResource::THandle& data, AudioGlobalRecord& out)
{
    out = AudioGlobalRecord{};
    const uint8_t* head = data.GetData();
    const uint64_t available = data.GetBytes();
    if (head == nullptr || available < sizeof(AudioGlobalRecord))
        return false;
    AudioGlobalRecord read;
    std::memcpy(&read, head, sizeof read);
    // On disk the list's word is its offset from the record's start.
    const uint32_t listAt = read.zoneEnvironments.Raw();
    // Cleared before the count is looked at, so that an empty list is null and never a file offset
    // taken for an address.
    read.zoneEnvironments = nullptr;
    if (read.zoneEnvironmentCount > 0)
    {
        // With 88 bytes and a list at 56, 32 are left: two entries fit, three need 48 and are
        // refused. The offset is tested against the size first, as the unsigned subtraction would
        // otherwise wrap; the product is taken in 64 bits for the same reason.
        if (listAt < sizeof(AudioGlobalRecord) || listAt % 8 != 0 || listAt > available ||
            uint64_t(read.zoneEnvironmentCount) * sizeof(ZoneEnvironmentEntry) > available - listAt)
            return false;
        read.zoneEnvironments = reinterpret_cast<const ZoneEnvironmentEntry*>(head + listAt);
    }
    out = read;
    return true;
}

bool ReadSoundTuning(const DovResource::THandle& data, SoundTuning& out)
{
    out = SoundTuning{};
    const uint8_t* words = data.GetData();
    if (words == nullptr || data.GetBytes() < sizeof out.words)
        return false;
    // Read aside, so a bad last word cannot leave the earlier ones in `out`.
    SoundTuning read;
    std::memcpy(read.words, words, sizeof read.words);
    for (float w : read.words)
        if (!std::isfinite(w))
            return false;
    out = read;
    return true;
}

void AudioGlobalData::Start()
{
    if (state != kIdle)
        return;
    handle = DovResource::THandle();
    status = 0;
    // The request gets the addresses of `status` and `handle`, so this object must stay in place
    // while the load runs.
    request.ResetAndAddByName(kAudioGlobalBundle, kAudioGlobalTable, kAudioGlobalResource, kAudioGlobalTable,
                              &status, &handle, 0);
    // The engine sound settings come out of the same bundle load.
    tuningHandle = DovResource::THandle();
    const ResourceId tuningId = ResourceId::FromName(kEngineSoundTuningResource);
    request.AddResourceToLast(tuningId.low, tuningId.high, kAudioGlobalTable, &tuningHandle);
    request.Submit();
    state = kLoading;
}

bool AudioGlobalData::Poll()
{
    if (state == kLoading)
    {
        if (Contract::IsPending(request.state))
            return false;
        // Moves the state to done, so this branch and its messages run once per load.
        Take(handle);
        // Read only once: the floats are copied and hold no address that could go stale when the
        // resource moves.
        if (!ReadSoundTuning(tuningHandle, tuning))
            platform::DebugOutput("Audio: no engine sound settings in SOUND/AUDIOGLOBAL.BNDL; the engines fall "
                                  "silent above idle\n");
        return true;
    }
    if (state != kDone)
        return false;
    // Defaults have no resource behind them and are left as they are.
    if (fromFile)
        ReadAudioGlobalRecord(handle, record);
    return true;
}

void AudioGlobalData::Take(const DovResource::THandle& loaded)
{
    state = kDone;
    handle = loaded;
    fromFile = false;
    // A null handle gets its own message, and the record is reset here because the reader is not
    // called.
    if (handle.IsNull())
    {
        record = AudioGlobalRecord{};
        platform::DebugOutput("Audio: SOUND/AUDIOGLOBAL.BNDL did not load; the listener environment uses "
                              "the defaults\n");
    }
    else if (!ReadAudioGlobalRecord(handle, record))
        platform::DebugOutput("Audio: the global record in SOUND/AUDIOGLOBAL.BNDL is short or damaged; the "
                              "listener environment uses the defaults\n");
    else
        fromFile = true;
}
