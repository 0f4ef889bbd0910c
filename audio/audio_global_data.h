#pragma once
// The audio module's global record on disk: one plain resource in its own bundle, loaded at the
// module's start-up and kept for as long as the module runs, so it outlives the race cars that
// read it.
//
// Layout of the resource (little-endian, offsets in bytes):
//   0  impulse-response entries: two first handles (exterior, interior), then two second handles
//  32  the special-zone environment's handle
//  40  the zone-environment list: the entries' offset from the record's start, then their count
//  48  the two output words handed over with the impulse responses
//  56  the zone-environment entries, 16 bytes each: the zone record's handle, the environment's
// Every handle is an import the loader fills in; the list must lie in the resource after the
// head, on an 8-byte boundary. Read, the list's word becomes the entries' address.
#include <cstdint>

#include "audio/audio_global_record.h"
#include "audio/sound_tuning.h"
#include "resource/loader/request_lists.h"
#include "resource/loader/resource_handle.h"

constexpr char kAudioGlobalBundle[] = "SOUND/AUDIOGLOBAL.BNDL";
constexpr char kAudioGlobalResource[] = "AudioGlobalData";
// The engine sound settings every vehicle reads (`SoundTuning`): 32 little-endian floats, in
// the same bundle.
constexpr char kEngineSoundTuningResource[] = "EngineSoundTuning";
// The loader's table of plain records.
constexpr uint32_t kAudioGlobalTable = 5;

// The record a handle names, checked against its resource: false (and `out` the defaults) when
// the resource is shorter than the head or the zone list does not lie in it.
bool ReadAudioGlobalRecord(const DovResource::THandle& data, AudioGlobalRecord& out);
// The engine sound settings a handle names: false (and `out` all zero) when the resource is
// shorter than the 32 words or a word is not a finite number.
bool ReadSoundTuning(const DovResource::THandle& data, SoundTuning& out);

class AudioGlobalData
{
public:
    // Asks for the bundle; a second call while a load runs or after it ends does nothing.
    void Start();
    // True once the load has ended: `record` and `tuning` then hold what the file gave, or the
    // defaults.
    // Called every frame: the loader may move the resource between frames, so a record read from
    // the file is read again through its handle.
    bool Poll();
    bool IsStarted() const { return state != kIdle; }
    // Ends the load with the resource it gave (null when it failed).
    void Take(const DovResource::THandle& loaded);

    AudioGlobalRecord record;
    SoundTuning tuning;

private:
    enum : uint32_t
    {
        kIdle,
        kLoading,
        kDone
    };
    uint32_t state = kIdle;
    uint32_t status = 0;
    bool fromFile = false;
    DovResource::THandle handle;
    BundleResourceRequest request;
    DovResource::THandle tuningHandle;
};
