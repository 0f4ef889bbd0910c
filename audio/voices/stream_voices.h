#pragma once
// The voices that feed a stream, packet by packet, to the encoded-packet player at the head of
// their chain: world sounds read from the entry in memory, speech, music and movies from files.
#include <cstdint>

#include "audio/voices/sample_voices.h"

class StreamReader;

class StreamVoice : public ChainVoice
{
public:
    // By the entry's stream kind: 1 the file, 2 the entry's data then the file, 3 the data only.
    void ReadMore(VoiceSlotRecord& record);
    void SetStream(StreamReader* streamReader, void* buffer, uint32_t size);
    void SetTemporaryStream(StreamReader* streamReader, void* buffer, uint32_t size);
    void ResetAndForgetStream();

    StreamReader* reader = nullptr;
    void* streamBuffer = nullptr;
    uint32_t bufferSize = 0;
    uint8_t temporaryStream = 0;

protected:
    // The packet player's events: 0 start, 1 stop, 2 submit, 3 is active, 4 is the id free.
    static bool IsPlayerActive(CoreVoice* voice);
    static void StopPlayer(CoreVoice* voice);
    static void StartStreamPlayer(CoreVoice* voice, const VoiceSlotRecord& record);
    // Retires what the player has let go, stops it at the end, submits at most one packet.
    static void HandPackets(CoreVoice* voice, VoiceSlotRecord& record);
    // The entry's in-memory data and its size.
    const uint8_t* MemoryData(uint32_t* size) const;
    void ForgetStream();
};

// Voice-set type 3.
class WorldStreamVoice : public StreamVoice
{
public:
    void UpdateCoreVoice(CoreVoice* coreVoice, VoiceSlotRecord& record, const ListenerState& listener,
                         const SnapshotBlend& blend, const BusChannelList* busLists, uint32_t busCount) override;
};

// Voice-set types 11, 12 and 14.
class FileStreamVoice : public StreamVoice
{
public:
    static constexpr uint32_t kNameBytes = 256;

    // n: the output channel count of the chain's Gain (1, 2 or 8 by type).
    explicit FileStreamVoice(uint32_t gainChannels = 1) : m_gainChannels(gainChannels) { ResetParameters(); }
    bool SetHandle(uint32_t number) override;
    void Update(VoiceSlotRecord& record, const VoiceMuteList& mute, bool pause, float dt) override;
    void Play(const DovResource::THandle& sound, const MixChannelAccessor& channel) override;
    void Prime(const DovResource::THandle& sound, const MixChannelAccessor& channel) override;
    void UpdateCoreVoice(CoreVoice* coreVoice, VoiceSlotRecord& record, const ListenerState& listener,
                         const SnapshotBlend& blend, const BusChannelList* busLists, uint32_t busCount) override;
    void ResetParameters() override;

    char name[kNameBytes] = {};
    uint8_t positional = 0;
    float drive = 0.00001f;
    float curve = 3.0f;
    float delayTime = 0.0f;
    float delaySecond = 0.0f;

private:
    void FrameValues(CoreVoice* coreVoice, const ListenerState& listener, const SnapshotBlend& blend);
    // The owner check: the record is the voice's while the player is active.
    void CheckOwner(CoreVoice* coreVoice, VoiceSlotRecord& record) const;
    uint32_t m_gainChannels;
};

// A name from data may only name a file under the data root.
bool IsDataRelativeName(const char* name);
