#pragma once
// Which siren a police car sounds: the siren sound record its engine bank names, or one of the
// shared wave list's when another car already uses that sound, so two sirens never play the same
// sample in step. The loaded record's lists of entry handles become the sound ids the siren plays.
#include <cstdint>

#include "racecar/siren_sound.h"
#include "resource/loader/resource_handle.h"

class AudioModule;
struct MixChannelAccessor;

// The mixer channel a siren plays on when its car's listener words name none: the siren role
// (entry 42) of the player's channel set for the local car, of the competitors' set (from entry
// 136) for the others.
constexpr uint32_t kSirenChannelRole = 42;
MixChannelAccessor SirenChannel(const AudioModule& audio, bool localCar);

// A list of entry handles as loaded.
struct SirenHandleList
{
    Ptr32<const DovResource::THandle> entries;
    uint32_t count = 0;
};
static_assert(sizeof(SirenHandleList) == 8);

// The siren sound record as loaded: horn, alternate and pattern lists, then the end-cue id.
struct LoadedSirenSoundRecord
{
    SirenHandleList horn;
    SirenHandleList alternate;
    SirenHandleList patterns;
    uint32_t endCue[2] = {};
};
static_assert(sizeof(LoadedSirenSoundRecord) == 32);

// The shared wave list: handles of siren sound records.
using SirenWaveList = SirenHandleList;

struct SirenSoundChoice
{
    // Where the engine bank names the car's own siren sound, and its default road sound record;
    // the bytes of the bank and of that road record.
    static constexpr uint32_t kEngineBankSirenOffset = 152;
    static constexpr uint32_t kEngineBankRoadOffset = 72;
    static constexpr uint32_t kEngineBankBytes = 160;
    static constexpr uint32_t kRoadRecordBytes = 48;
    // An entry record's sound id: its words at these bytes.
    static constexpr uint32_t kEntrySoundIdOffset = 32;
    // Entries kept per list; the siren reads no further.
    static constexpr uint32_t kMaxEntries = 16;

    // The siren sound handle the engine bank names; the null handle when the bank cannot hold it
    // or its records overlap (see BankRecordsApart).
    static DovResource::THandle FromEngineBank(const DovResource::THandle& engineBank);
    // The road and siren records the bank at `bank` (bankOffset into its resource of
    // resourceBytes, entry `own`) names lie in that resource, clear of the bank and of each
    // other: a record over another would have its pointers fixed up through the other's handles.
    // Read from the handles' words only; nothing is followed, so a handle a fix-up tore (its
    // entry no longer `own`) is refused before anyone follows it. A siren record may also be a
    // resource of its own when the loader wrote its handle from the bank's import records.
    static bool BankRecordsApart(const uint8_t* bank, uint32_t bankOffset, uint32_t resourceBytes,
                                 const ResourceEntry* own);
    // Entry (car modulo count) of the wave list; the null handle for an empty or unreadable list.
    static DovResource::THandle FromWaveList(const DovResource::THandle& waveData, int32_t car);

    // The record a handle names, as sound ids; null (no siren) when it cannot be read. A list's
    // word below its resource's size is the offset from the resource's start the bundle stores.
    // Entries whose record is missing or too short, or outside the record's own resource with a
    // handle the loader did not write, read as id 0, which plays nothing.
    const SirenSoundRecord* Bind(const DovResource::THandle& handle);
    void Clear() { *this = SirenSoundChoice{}; }

    DovResource::THandle handle;
    SirenSoundRecord record;
    uint64_t ids[3][kMaxEntries] = {};
};
