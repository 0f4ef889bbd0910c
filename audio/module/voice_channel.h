#pragma once
// A voice's mixer channel while it plays: its record in the snapshot, the bus its output Send goes
// to, the blended channel values, and the positional values from the listener and distance model.
#include <cstdint>

#include "audio/module/listener_state.h"
#include "audio/module/mix_core.h"
#include "audio/module/mix_snapshot.h"

class SoundVoice;
struct VoiceSlotRecord;
struct BusChannelList;

// What Compute3D gives the voice classes.
struct PositionalValues
{
    float directGain;
    float doppler;
    float azimuth; // degrees, signed
    float nearFactor;
    float lowPassCutoff; // Hz
    float filterValue;
    float reverbSend;
};

struct VoiceChannel
{
    const SnapshotBlend* blend = nullptr;
    const uint8_t* record = nullptr;
    SoundVoice* voice = nullptr;

    static const uint8_t* GetRecord(const SoundVoice& voice, const uint8_t* snapshot);
    // The input connector of the first bus whose list names the channel's bus; null for none.
    static void* FindBusConnector(const SoundVoice& voice, const uint8_t* snapshot, const BusChannelList* busLists,
                                  uint32_t busCount);
    static void RouteSend(MixCore& core, const SoundVoice& voice, VoiceSlotRecord& record, CoreVoice* coreVoice,
                          uint32_t sendIndex, const uint8_t* snapshot, const BusChannelList* busLists,
                          uint32_t busCount);
    void Blend(const SnapshotBlend& frameBlend, SoundVoice& target);
    static void Compute3D(const SoundVoice& voice, PositionalValues* out, const ListenerState& listener,
                          const uint8_t* channelRecord, const SnapshotBlend& frameBlend);
};
