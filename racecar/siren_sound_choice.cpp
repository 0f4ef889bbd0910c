#include "racecar/siren_sound_choice.h"

#include <algorithm>

#include "audio/audio_module.h"
#include "core/math/byte_ranges.h"
#include "racecar/race_car_module.h"
#include "resource/loader/resource_imports.h"

namespace
{
using DovResource::THandle;

// The MAIN bytes of a handle's resource from its offset on; 0 for the null handle.
uint32_t SscBytesFrom(const THandle& handle)
{
    if (handle.IsNull() || handle.entry->data[MAIN] == 0)
        return 0;
    const uint32_t size = handle.entry->size[MAIN];
    return handle.offset <= size ? size - handle.offset : 0;
}

template <typename T> const T* SscRecordAt(const THandle& handle)
{
    const uint8_t* data = handle.GetData();
    if (data == nullptr || SscBytesFrom(handle) < sizeof(T) ||
        reinterpret_cast<uintptr_t>(data) % alignof(T) != 0)
        return nullptr;
    return reinterpret_cast<const T*>(data);
}

// The handle at byte `site` of the holder's resource was written there by the loader from one of
// the resource's import records: it names a resource that was loaded, whichever it is. A handle
// no import wrote is never followed into another resource.
bool SscImportedHandle(const ResourceEntry* holder, uint32_t site)
{
    THandle whole;
    whole.entry = const_cast<ResourceEntry*>(holder);
    ResourceImports imports;
    if (holder == nullptr || !FindResourceImports(whole, imports))
        return false;
    ResourceImportRecord record;
    for (uint32_t i = 0; imports.Get(i, record); ++i)
        if (record.site == (site | ResourceImportRecord::HandleSite))
            return true;
    return false;
}

// The entries of a list, when they lie inside the resource of the record that holds them,
// aligned for handles and clear of the record itself. The list's word may still be the offset
// from the resource's start the bundle stores (the plain type of a record of its own has no
// fix-up to make it an address): a word below the resource's size is that offset.
const THandle* SscEntries(const SirenHandleList& list, const THandle& holder, uint32_t holderBytes)
{
    if (list.count == 0 || !list.entries)
        return nullptr;
    const uintptr_t base = reinterpret_cast<uintptr_t>(holder.entry->Main());
    const uint32_t size = holder.entry->size[MAIN];
    const uint32_t word = list.entries.Raw();
    const uintptr_t at = word < size ? base + word : uintptr_t(word);
    if (at < base || at - base > size || at % alignof(THandle) != 0 ||
        uint64_t(list.count) * sizeof(THandle) > uint64_t(size - (at - base)) ||
        ByteRangesOverlap(at, uint64_t(list.count) * sizeof(THandle), reinterpret_cast<uintptr_t>(holder.GetData()),
                          holderBytes))
        return nullptr;
    return reinterpret_cast<const THandle*>(at);
}

// An entry handle names an entry record of its list's own resource (`own`), or of another
// resource when the loader wrote the handle (at byte `site` of `own`); any other entry word was
// torn by a fix-up over it and is never followed.
uint64_t SscSoundId(const THandle& entry, const ResourceEntry* own, uint32_t site)
{
    if (entry.entry.Get() != own && !SscImportedHandle(own, site))
        return 0;
    const uint8_t* data = entry.GetData();
    if (data == nullptr || SscBytesFrom(entry) < SirenSoundChoice::kEntrySoundIdOffset + 8)
        return 0;
    uint32_t words[2];
    std::copy_n(reinterpret_cast<const uint32_t*>(data + SirenSoundChoice::kEntrySoundIdOffset), 2, words);
    return uint64_t(words[1]) << 32 | words[0];
}

bool SscSame(const THandle& a, const THandle& b)
{
    return a.entry.Get() == b.entry.Get() && a.offset == b.offset;
}
} // namespace

MixChannelAccessor SirenChannel(const AudioModule& audio, bool localCar)
{
    constexpr uint32_t kCompetitorSet = 2;
    const uint32_t set = localCar ? 0 : kCompetitorSet;
    return audio.channelTable.entries[set * AudioMixerChannelTable::kSetEntries + kSirenChannelRole];
}

THandle SirenSoundChoice::FromEngineBank(const THandle& engineBank)
{
    const uint8_t* data = engineBank.GetData();
    if (data == nullptr || SscBytesFrom(engineBank) < kEngineBankBytes ||
        reinterpret_cast<uintptr_t>(data) % alignof(THandle) != 0 ||
        !BankRecordsApart(data, engineBank.offset, engineBank.entry->size[MAIN], engineBank.entry.Get()))
        return THandle{};
    return *reinterpret_cast<const THandle*>(data + kEngineBankSirenOffset);
}

bool SirenSoundChoice::BankRecordsApart(const uint8_t* bank, uint32_t bankOffset, uint32_t resourceBytes,
                                        const ResourceEntry* own)
{
    // The records lie in the bank's own resource, so their places are compared as offsets there:
    // a handle torn by a fix-up over it is never followed to find out.
    THandle road, siren;
    std::copy_n(bank + kEngineBankRoadOffset, sizeof road, reinterpret_cast<uint8_t*>(&road));
    std::copy_n(bank + kEngineBankSirenOffset, sizeof siren, reinterpret_cast<uint8_t*>(&siren));
    // A siren record of a resource of its own, whose handle the loader wrote, lies clear of the
    // bank's. A handle naming any other entry was torn (or names what these offsets cannot place).
    const bool sirenElsewhere = !siren.IsNull() && siren.entry.Get() != own &&
                                SscImportedHandle(own, bankOffset + kEngineBankSirenOffset);
    if ((!road.IsNull() && road.entry.Get() != own) || (!siren.IsNull() && siren.entry.Get() != own && !sirenElsewhere))
        return false;
    if (sirenElsewhere)
        siren = THandle{};
    const uint64_t roadBytes = road.IsNull() ? 0 : kRoadRecordBytes;
    const uint64_t sirenBytes = siren.IsNull() ? 0 : sizeof(LoadedSirenSoundRecord);
    if (uint64_t(road.offset) + roadBytes > resourceBytes || uint64_t(siren.offset) + sirenBytes > resourceBytes)
        return false;
    return !ByteRangesOverlap(road.offset, roadBytes, bankOffset, kEngineBankBytes) &&
           !ByteRangesOverlap(siren.offset, sirenBytes, bankOffset, kEngineBankBytes) &&
           !ByteRangesOverlap(road.offset, roadBytes, siren.offset, sirenBytes);
}

THandle SirenSoundChoice::FromWaveList(const THandle& waveData, int32_t car)
{
    const SirenWaveList* list = SscRecordAt<SirenWaveList>(waveData);
    const THandle* entries = list != nullptr ? SscEntries(*list, waveData, sizeof(SirenWaveList)) : nullptr;
    if (entries == nullptr || car < 0)
        return THandle{};
    return entries[uint32_t(car) % list->count];
}

const SirenSoundRecord* SirenSoundChoice::Bind(const THandle& chosen)
{
    Clear();
    handle = chosen;
    const LoadedSirenSoundRecord* loaded = SscRecordAt<LoadedSirenSoundRecord>(chosen);
    if (loaded == nullptr)
        return nullptr;
    const SirenHandleList* lists[3] = {&loaded->horn, &loaded->alternate, &loaded->patterns};
    std::span<const uint64_t>* views[3] = {&record.horn, &record.alternate, &record.patterns};
    for (uint32_t l = 0; l < 3; ++l)
    {
        const THandle* entries = SscEntries(*lists[l], chosen, sizeof(LoadedSirenSoundRecord));
        const uint32_t count = entries != nullptr ? std::min(lists[l]->count, kMaxEntries) : 0;
        const uint32_t first = uint32_t(reinterpret_cast<uintptr_t>(entries) -
                                        reinterpret_cast<uintptr_t>(chosen.entry->Main()));
        for (uint32_t i = 0; i < count; ++i)
            ids[l][i] = SscSoundId(entries[i], chosen.entry.Get(), first + i * uint32_t(sizeof(THandle)));
        *views[l] = std::span<const uint64_t>(ids[l], count);
    }
    record.endCue = uint64_t(loaded->endCue[1]) << 32 | loaded->endCue[0];
    return &record;
}

THandle RaceCarModule::ChooseSirenSound(int32_t car, const THandle& engineBank) const
{
    const THandle own = SirenSoundChoice::FromEngineBank(engineBank);
    if (own.IsNull())
        return own;
    for (int32_t other = 0; other < kCars; ++other)
    {
        const RaceCarRecord& r = cars[other];
        if (other == car || !r.IsActive() || !r.HasModel() || !r.HasSiren() ||
            !SscSame(r.sirenChoice.handle, own))
            continue;
        // Taken: a sound of the shared list, unless it has none.
        const THandle wave = SirenSoundChoice::FromWaveList(waveData, car);
        return wave.IsNull() ? own : wave;
    }
    return own;
}
