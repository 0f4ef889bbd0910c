#pragma once
#include <cstdint>

struct ForceFeedbackRecord;

// A force-feedback effect player: four slots, each playing one effect of five time curves (four
// value tracks and a step track) with a gain, and a master gain; Evaluate mixes the playing slots
// into a force-feedback record. Main thread only.
class ForceFeedbackPlayer
{
public:
    static constexpr uint32_t kSlots = 4;
    static constexpr uint32_t kValueTracks = 4;
    static constexpr float kEpsilon = 1.1920929e-7f;
    // Mix modes: the strongest contribution wins, or the contributions add up.
    static constexpr uint32_t kStrongestWins = 0;
    static constexpr uint32_t kSum = 1;

    // Where an effect's data lies, from its resource word and offset (null: none). Players whose
    // owner installs no reader hold their effects without curves: a slot then plays until it is
    // stopped and adds nothing to the mix.
    using EffectDataReader = const uint8_t* (*)(uint32_t effect, uint32_t offset);
    // The reader of loaded resources: the effect word is the resource entry of a handle.
    static const uint8_t* ReadResourceEffect(uint32_t effect, uint32_t offset);

    // One curve as it plays: its key list, its duration in seconds and where it stands.
    struct Track
    {
        const uint8_t* keys = nullptr; // the key list's data
        float duration = 0.0f;
        float value = 0.0f;
        float time = 0.0f;
        uint8_t stepValue = 0;
        bool done = true;
    };

    struct Slot
    {
        // The effect as data holds it: the resource word and the offset into it.
        uint32_t effect = 0;
        uint32_t offset = 0;
        float gain = 1.0f;
        uint8_t playing = 0;
        uint8_t loops = 0;
        Track values[kValueTracks];
        Track step;
    };

    void Init(uint32_t mixMode)
    {
        mode = mixMode;
        InitialiseSlots();
    }
    // The three owner calls (prepare, shutdown, release) do the same: master gain 1, every slot
    // stopped, the mode kept.
    bool ResetAll()
    {
        InitialiseSlots();
        return true;
    }
    bool RestartAll()
    {
        InitialiseSlots();
        return true;
    }
    bool ClearAll()
    {
        InitialiseSlots();
        return true;
    }

    // The first slot not playing takes the effect; -1 when all four play.
    int32_t Play(uint32_t effect, uint32_t offset);
    void Stop(int32_t slot)
    {
        if (IsSlot(slot))
            slots[slot] = Slot();
    }
    void StopAll()
    {
        for (int32_t i = 0; i < int32_t(kSlots); ++i)
            if (slots[i].playing != 0)
                Stop(i);
    }
    void SetSlotGain(int32_t slot, float gain)
    {
        if (IsSlot(slot))
            slots[slot].gain = gain;
    }
    float GetSlotGain(int32_t slot) const { return IsSlot(slot) ? slots[slot].gain : 0.0f; }
    bool IsSlotPlaying(int32_t slot) const { return IsSlot(slot) && slots[slot].playing != 0; }
    // Advances every playing slot by dt seconds (the owner passes 0 while the simulation clock
    // is stopped): a slot whose five tracks have all ended restarts when its effect loops, else
    // stops.
    void Update(float dt);
    // Mixes the playing slots, scaled by the master gain, into the record (read and written).
    void Evaluate(ForceFeedbackRecord& record) const;

    float masterGain = 1.0f;
    uint32_t mode = 0;
    Slot slots[kSlots];
    EffectDataReader effectData = nullptr;

private:
    static bool IsSlot(int32_t slot) { return slot >= 0 && slot < int32_t(kSlots); }
    void InitialiseSlots()
    {
        masterGain = 1.0f;
        for (Slot& s : slots)
            s = Slot();
    }
};
