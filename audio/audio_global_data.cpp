#include "audio/audio_global_data.h"

#include <cstddef>
#include <cstring>

#include "platform/debug_output.h"

static_assert(offsetof(AudioGlobalRecord, specialZoneEnvironment) == 32 &&
              offsetof(AudioGlobalRecord, zoneEnvironments) == 40 &&
              offsetof(AudioGlobalRecord, zoneEnvironmentCount) == 44 &&
              offsetof(AudioGlobalRecord, outputWords) == 48);
static_assert(sizeof(ZoneEnvironmentEntry) == 16);

bool ReadAudioGlobalRecord(const DovResource::THandle& data, AudioGlobalRecord& out)
{
    out = AudioGlobalRecord{};
    const uint8_t* head = data.GetData();
    if (head == nullptr)
        return false;
    const uint64_t size = data.entry->size[MAIN];
    if (data.offset > size || size - data.offset < sizeof(AudioGlobalRecord))
        return false;
    AudioGlobalRecord read;
    std::memcpy(&read, head, sizeof read);
    if (read.zoneEnvironmentCount > 0)
    {
        // The entries follow the head in the same resource.
        const uintptr_t first = reinterpret_cast<uintptr_t>(head) + sizeof(AudioGlobalRecord);
        const uintptr_t end = reinterpret_cast<uintptr_t>(data.entry->Main()) + size;
        const uintptr_t at = reinterpret_cast<uintptr_t>(read.zoneEnvironments.Get());
        if (at < first || at > end || (at - first) % 8 != 0 ||
            uint64_t(read.zoneEnvironmentCount) * sizeof(ZoneEnvironmentEntry) > end - at)
            return false;
    }
    else
        read.zoneEnvironments = nullptr;
    out = read;
    return true;
}

void AudioGlobalData::Start()
{
    if (state != kIdle)
        return;
    handle = DovResource::THandle();
    status = 0;
    request.ResetAndAddByName(kAudioGlobalBundle, kAudioGlobalTable, kAudioGlobalResource, kAudioGlobalTable,
                              &status, &handle, 0);
    request.Submit();
    state = kLoading;
}

bool AudioGlobalData::Poll()
{
    if (state == kDone)
        return true;
    if (state != kLoading || Contract::IsPending(request.state))
        return false;
    state = kDone;
    if (handle.IsNull())
    {
        record = AudioGlobalRecord{};
        platform::DebugOutput("Audio: SOUND/AUDIOGLOBAL.BNDL did not load; the listener environment uses "
                              "the defaults\n");
    }
    else if (!ReadAudioGlobalRecord(handle, record))
        platform::DebugOutput("Audio: the global record in SOUND/AUDIOGLOBAL.BNDL is short or damaged; the "
                              "listener environment uses the defaults\n");
    return true;
}
