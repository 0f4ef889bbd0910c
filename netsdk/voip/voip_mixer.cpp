// The voice mixer, the conduit table and the voice memory group.
#include "netsdk/voip/voip_mixer.h"

#include "netsdk/base/net_lib.h"
#include "netsdk/base/net_mem.h"
#include "netsdk/voip/voip_codec.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace
{
constexpr uint32_t kMixerMemId = NetSelector("voip");
// The largest magnitude copied unscaled. A peak of 32767 already takes the scaling path.
constexpr int32_t kMixerPassLimit = 32766;

// Read again at each allocation and each free. Change the group only while no mixer or conduit
// table is alive, or a block is freed under another group than it was allocated from.
uint32_t g_mixerGroup = 0;
uintptr_t g_mixerGroupUser = 0;

// The callers fill the block themselves before using it.
void* MixerAlloc(size_t size)
{
    return NetMemAlloc(size, kMixerMemId, g_mixerGroup, g_mixerGroupUser);
}

void MixerFree(void* block) { NetMemFree(block, kMixerMemId, g_mixerGroup, g_mixerGroupUser); }
} // namespace

void VoipMemGroupQuery(uint32_t* groupId, uintptr_t* userData)
{
    if (groupId != nullptr)
        *groupId = g_mixerGroup;
    if (userData != nullptr)
        *userData = g_mixerGroupUser;
}

void VoipMemGroupSet(uint32_t groupId, uintptr_t userData)
{
    g_mixerGroup = groupId;
    g_mixerGroupUser = userData;
}

VoipMixerT* VoipMixerCreate(int32_t samplesPerFrame)
{
    if (samplesPerFrame <= 0)
        return nullptr;
    auto* mixer = static_cast<VoipMixerT*>(MixerAlloc(sizeof(VoipMixerT)));
    if (mixer == nullptr)
        return nullptr;
    // A decoder adds up to one codec frame, so a frame never holds fewer sums than that.
    const int32_t stride = std::max(samplesPerFrame, kVoipFrameSamples);
    // One block holds both frames: frame 0 starts at 0 and frame 1 at stride.
    auto* frames = static_cast<int32_t*>(MixerAlloc(size_t(stride) * 2 * sizeof(int32_t)));
    if (frames == nullptr)
    {
        MixerFree(mixer);
        return nullptr;
    }
    std::memset(frames, 0, size_t(stride) * 2 * sizeof(int32_t));
    *mixer = VoipMixerT{0, samplesPerFrame, stride, frames, {0, 0}, {0, 0}};
    return mixer;
}

void VoipMixerDestroy(VoipMixerT* mixer)
{
    if (mixer == nullptr)
        return;
    MixerFree(mixer->frames);
    MixerFree(mixer);
}

int32_t VoipMixerAccumulate(VoipMixerT* mixer, const uint8_t* data, int32_t length, int32_t frame,
                            uint32_t channelBit, int32_t channelIndex)
{
    frame &= 1;
    // Tested before decoding, because the decoder adds to the sums and a second record would be
    // mixed on top of the channel's first.
    if ((mixer->channels[frame] & channelBit) != 0)
        return -1;
    VoipCodecDecode(mixer->frames + frame * mixer->stride, data, length, channelIndex);
    mixer->channels[frame] |= channelBit;
    mixer->count[frame] += 1;
    return frame ^ 1;
}

// Sums that fit pass as they are; a louder frame is scaled as a whole so that its peak comes
// out at about full scale.
int32_t VoipMixerProcess(VoipMixerT* mixer, int16_t* output)
{
    const int32_t frame = mixer->current;
    // An empty frame does not switch current, so the mixer waits on it until a record arrives.
    if (mixer->count[frame] == 0)
        return 0;
    int32_t* sums = mixer->frames + frame * mixer->stride;
    const int32_t n = mixer->samples;
    // 64 bits, since the magnitude of the lowest 32-bit sum does not fit in 32.
    int64_t peak = 0;
    for (int32_t i = 0; i < n; ++i)
        peak = std::max(peak, sums[i] < 0 ? -int64_t(sums[i]) : int64_t(sums[i]));
    if (peak <= kMixerPassLimit)
    {
        for (int32_t i = 0; i < n; ++i)
            output[i] = int16_t(uint16_t(uint32_t(sums[i])));
    }
    else
    {
        // For a peak of 40000 the factor is 53687 * 32767 = 1759161929, and 2 * 40000 * factor >>
        // 32 gives 32766. No sum exceeds the peak, so the product stays below 2^47. The shift
        // rounds down, also for negative sums.
        const int64_t factor = (int64_t(std::numeric_limits<int32_t>::max()) / peak) * 32767;
        for (int32_t i = 0; i < n; ++i)
            output[i] = int16_t((2 * int64_t(sums[i]) * factor) >> 32);
    }
    // Clears the full stride, as a decoder may have added beyond the samples played. Resetting
    // channels lets the same talkers add to this frame again.
    std::memset(sums, 0, size_t(mixer->stride) * sizeof(int32_t));
    mixer->count[frame] = 0;
    mixer->channels[frame] = 0;
    mixer->current = frame ^ 1;
    return 2 * n;
}

VoipConduitTableT* VoipConduitCreate(int32_t entries, VoipMixerT* mixer)
{
    if (entries <= 0)
        return nullptr;
    // The struct already contains one entry.
    const size_t size = sizeof(VoipConduitTableT) + size_t(entries - 1) * sizeof(VoipConduitT);
    auto* table = static_cast<VoipConduitTableT*>(MixerAlloc(size));
    if (table == nullptr)
        return nullptr;
    // Zeroed entries have empty names, which marks them as free, and start at mixer frame 0.
    std::memset(table, 0, size);
    table->mixer = mixer;
    table->count = entries;
    return table;
}

// The mixer is not owned by the table and stays alive.
void VoipConduitDestroy(VoipConduitTableT* table)
{
    if (table != nullptr)
        MixerFree(table);
}

// Adding does not look for an entry that already has the name, and does nothing when the table is
// full.
void VoipConduitRegister(VoipConduitTableT* table, const char* name, int32_t add)
{
    for (int32_t i = 0; i < table->count; ++i)
    {
        VoipConduitT& entry = table->entries[i];
        if (add != 0 && entry.name[0] == '\0')
        {
            std::strncpy(entry.name, name, kVoipConduitNameBytes - 1);
            entry.name[kVoipConduitNameBytes - 1] = '\0';
            return;
        }
        if (add == 0 && std::strcmp(entry.name, name) == 0)
        {
            // Clears the tag and frame as well, so the next holder starts at frame 0.
            entry = VoipConduitT{};
            return;
        }
    }
}

int32_t VoipConduitReceive(VoipConduitTableT* table, const char* name, const uint8_t* record, int32_t recordBytes)
{
    // Ensures that the length and tag can be read and that the subtraction below cannot go
    // negative.
    if (recordBytes < kVoipRecordPayloadOffset)
        return -1;
    uint32_t length = 0;
    std::memcpy(&length, record, sizeof length);
    if (length > uint32_t(recordBytes - kVoipRecordPayloadOffset))
        return -1;
    for (int32_t i = 0; i < table->count; ++i)
    {
        VoipConduitT& entry = table->entries[i];
        // Stored names end within 20 bytes, so a longer name never matches its cut form. An empty
        // name matches a free entry.
        if (std::strncmp(entry.name, name, kVoipConduitNameBytes) != 0)
            continue;
        entry.tag = record[kVoipRecordTagOffset];
        // The bits are distinct for up to 32 entries; the headset allows 30 talkers.
        const int32_t result = VoipMixerAccumulate(table->mixer, record + kVoipRecordPayloadOffset, int32_t(length),
                                                   entry.frame, 1u << (i & 31), i);
        // A refused record leaves the talker on the same frame, though its tag has already been
        // stored.
        if (result >= 0)
            entry.frame = result;
        return result;
    }
    return -1;
}
