/*
 * Turns per-model flags into a fresh request list on each update and lets the slot streamer base
 * carry the requests out. Two numberings meet here: a model slot is an index into the id list, a
 * streamer slot is a place in the base, and a request's first word carries the model slot from one
 * to the other. The base's callbacks use that word to keep the model's state and handle.
 * Initialise comes first, then SetModels; after that a frame clears the wants, marks new ones and
 * calls Update.
 */
#include "traffic/traffic_model_streamer.h"

#include "core/text/bounded_print.h"

namespace
{
// The base's kind word and owner flag for the traffic models.
constexpr uint32_t kModelKindWord = 5;
constexpr uint8_t kOwnerFlag = 1;
// Want requests are of kind 1.
constexpr uint8_t kWantKind = 1;
} // namespace

void TrafficModelStreamer::Initialise()
{
    // The base is given arrays that are members of this object, so the object must not move while
    // the base uses them.
    SlotStreamer::Initialise(requestArray, scratchArray, slotArray, pendingArray, batchArray, int32_t(kModels),
                             kModelKindWord, kOwnerFlag);
    listedCount = 0;
    for (uint32_t i = 0; i < kModels; ++i)
    {
        usageWords[i] = 0;
        wantedFlags[i] = 0;
        slotStates[i] = kFree;
        modelIds[i] = 0;
        modelIds64[i] = 0;
        handles[i] = DovResource::THandle();
    }
}

// Replaces ids only: flags, states and handles stay as they were. A null list counts as no models,
// and 25 ids are cut to 20.
void TrafficModelStreamer::SetModels(uint32_t count, const uint32_t* ids)
{
    listedCount = ids != nullptr ? (count < kModels ? count : kModels) : 0;
    for (uint32_t i = 0; i < listedCount; ++i)
    {
        modelIds[i] = ids[i];
        // The id is widened with its sign, so 0xFFFFFFF0 becomes 0xFFFFFFFFFFFFFFF0. Requests are
        // matched on this wide form.
        modelIds64[i] = uint64_t(int64_t(int32_t(ids[i])));
    }
}

void TrafficModelStreamer::Update()
{
    // 1.
    ClearRequests();
    // 2. The usage words age a frame; two lately seen models at most are kept.
    uint32_t kept = 0;
    for (uint32_t i = 0; i < listedCount; ++i)
    {
        // Every listed word ages, even once two models are kept. A bit set at 63 survives 63
        // shifts and is gone after the 64th.
        usageWords[i] >>= 1;
        // Lower slots get the places first, and a wanted model takes none, since it is requested
        // anyway.
        if (kept < kMostKept && usageWords[i] != 0 && (wantedFlags[i] & kWanted) == 0)
        {
            wantedFlags[i] = uint8_t(wantedFlags[i] | kRecentlySeen);
            ++kept;
        }
    }
    // 3. One want per id.
    for (uint32_t i = 0; i < listedCount; ++i)
        if ((wantedFlags[i] & (kWanted | kRecentlySeen)) != 0 && FindRequestById(modelIds64[i]) < 0)
            AddRequest(modelIds64[i], kWantKind, i, 0);
    // 4.
    SlotStreamer::Update();
}

bool TrafficModelStreamer::IsIdle() const
{
    for (uint32_t i = 0; i < listedCount; ++i)
        if ((wantedFlags[i] & (kWanted | kRecentlySeen)) != 0 && slotStates[i] != kLoaded)
            return false;
    return true;
}

// The usage words are left alone, so a model seen lately can be flagged again by the next Update.
void TrafficModelStreamer::ClearWanted()
{
    for (uint32_t i = 0; i < listedCount; ++i)
        wantedFlags[i] = uint8_t(wantedFlags[i] & ~(kWanted | kRecentlySeen));
}

// The bound is the 20 slots, not the listed count. A mark past the list is stored, but Update and
// IsIdle do not look at it.
uint32_t TrafficModelStreamer::MarkWanted(uint32_t count, const uint8_t* models)
{
    for (uint32_t k = 0; models != nullptr && k < count; ++k)
        if (models[k] < kModels)
            wantedFlags[models[k]] = uint8_t(wantedFlags[models[k]] | kWanted);
    return count;
}

// The caller's array needs room for every listed model, 20 at most.
void TrafficModelStreamer::ListUnwanted(uint8_t* out, uint32_t& count) const
{
    count = 0;
    for (uint32_t i = 0; i < listedCount; ++i)
        if ((wantedFlags[i] & (kWanted | kRecentlySeen)) == kRecentlySeen)
            out[count++] = uint8_t(i);
}

void TrafficModelStreamer::GetBundleName(uint64_t* resourceIdOut, uint64_t id, char name[kNameBytes],
                                         int32_t* kindIndexOut, uint32_t a, uint32_t b)
{
    (void)kindIndexOut;
    (void)a;
    (void)b;
    // Only the low 32 bits of the id count, printed as signed: 17 gives VEH_17_GR and 0xFFFFFFF0
    // gives VEH_-16_GR.
    FormatToBuffer(name, kNameBytes, "VEHICLES\\VEH_%d_GR.bin", int32_t(uint32_t(id)));
    if (resourceIdOut != nullptr)
        *resourceIdOut = uint64_t(uint32_t(id)) | uint64_t(kModelResourceTag) << 32;
}

int32_t TrafficModelStreamer::ChooseLoad(const SlotStreamEntry* candidates, int32_t count)
{
    (void)candidates;
    // Takes candidates in the order given; -1 means there is none to take.
    return count > 0 ? 0 : -1;
}

int32_t TrafficModelStreamer::ChooseUnload(const SlotStreamEntry* candidates, int32_t count)
{
    (void)candidates;
    return count > 0 ? 0 : -1;
}

// Returns kModels for a bad slot or request, and the callbacks test for it before they index their
// arrays.
uint32_t TrafficModelStreamer::ModelOf(int32_t slot) const
{
    if (slot < 0 || slot >= int32_t(kModels) || slots == nullptr)
        return kModels;
    const uint32_t model = slots[slot].a;
    return model < kModels ? model : kModels;
}

void TrafficModelStreamer::OnLoadStarted(int32_t slot)
{
    const uint32_t m = ModelOf(slot);
    if (m < kModels)
        slotStates[m] = kLoading;
}

void TrafficModelStreamer::OnUnloadStarted(int32_t slot)
{
    // The handle goes at once, so nothing reads a model on its way out.
    const uint32_t m = ModelOf(slot);
    if (m < kModels)
    {
        slotStates[m] = kUnloading;
        handles[m] = DovResource::THandle();
    }
}

void TrafficModelStreamer::OnLoaded(const SlotCompletion* completion, int32_t slot, uint64_t id)
{
    (void)id;
    const uint32_t m = ModelOf(slot);
    if (m < kModels)
    {
        slotStates[m] = kLoaded;
        // A null completion still counts as loaded but leaves a null handle, so users must test
        // the handle as well as the state.
        handles[m] = completion != nullptr ? completion->handles[0] : DovResource::THandle();
    }
}

void TrafficModelStreamer::OnUnloaded(int32_t slot, uint64_t id)
{
    (void)id;
    const uint32_t m = ModelOf(slot);
    // The handle already went in OnUnloadStarted. The streamer slot must still hold its request
    // here, or the model could not be found.
    if (m < kModels)
        slotStates[m] = kFree;
}
