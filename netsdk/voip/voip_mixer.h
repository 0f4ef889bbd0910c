#pragma once
// The playback side of voice chat: the voice module's memory group, a two-frame mixer that sums
// the decoded voice of several talkers into one 16-bit frame, and the conduit table that routes
// each talker's received records into the mixer by talker name.
#include <cstdint>

void VoipMemGroupQuery(uint32_t* groupId, uintptr_t* userData);
void VoipMemGroupSet(uint32_t groupId, uintptr_t userData);

struct VoipMixerT
{
    int32_t current;      // the frame VoipMixerProcess plays next
    int32_t samples;      // samples per frame
    int32_t stride;       // accumulators per frame (at least one codec frame)
    int32_t* frames;      // two frames of stride sums
    int32_t count[2];     // records added to each frame
    uint32_t channels[2]; // channel bits that have added to each frame
};

VoipMixerT* VoipMixerCreate(int32_t samplesPerFrame);
void VoipMixerDestroy(VoipMixerT* mixer);
// Decodes data with the active codec into the frame; -1 when the channel has already added to
// that frame, else the other frame's index.
int32_t VoipMixerAccumulate(VoipMixerT* mixer, const uint8_t* data, int32_t length, int32_t frame,
                            uint32_t channelBit, int32_t channelIndex);
// Writes the current frame as n 16-bit samples and moves to the other frame: 2n, or 0 while the
// current frame holds no record.
int32_t VoipMixerProcess(VoipMixerT* mixer, int16_t* output);

constexpr int32_t kVoipConduitNameBytes = 20;
// A voice record: the payload length (u32, host order), then the voice packet: its tag at
// record byte 24 and its payload from byte 26.
constexpr int32_t kVoipRecordTagOffset = 24;
constexpr int32_t kVoipRecordPayloadOffset = 26;

struct VoipConduitT
{
    char name[kVoipConduitNameBytes]; // empty when free
    uint8_t tag;                      // tag of the last record taken
    int32_t frame;                    // the mixer frame this talker adds to next
};

struct VoipConduitTableT
{
    VoipMixerT* mixer;
    int32_t count;
    VoipConduitT entries[1];
};

VoipConduitTableT* VoipConduitCreate(int32_t entries, VoipMixerT* mixer);
void VoipConduitDestroy(VoipConduitTableT* table);
// add != 0: the name (cut to 19 characters) takes the first free entry; add == 0: the entry of
// exactly that name is cleared.
void VoipConduitRegister(VoipConduitTableT* table, const char* name, int32_t add);
// The entry named name takes the record of recordBytes bytes into the mixer. The mixer's result,
// or -1 when no entry has the name or the record's length does not fit in what arrived.
int32_t VoipConduitReceive(VoipConduitTableT* table, const char* name, const uint8_t* record, int32_t recordBytes);
