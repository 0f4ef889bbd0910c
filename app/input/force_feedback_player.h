#pragma once
#include <cstdint>

// Least version of a force-feedback effect player: four slots that hold an effect while it
// plays, with a gain each and a master gain. The effect tracks, their advance and the mix into
// the force-feedback record come with the player services.
class ForceFeedbackPlayer
{
public:
    static constexpr uint32_t kSlots = 4;

    struct Slot
    {
        // The effect as data holds it: the resource word and the offset into it.
        uint32_t effect = 0;
        uint32_t offset = 0;
        float gain = 1.0f;
        uint8_t playing = 0;
    };

    void Init(uint32_t mixMode)
    {
        mode = mixMode;
        InitialiseSlots();
    }
    // The three owner calls (prepare, shutdown, release) do the same: master gain 1, every slot
    // stopped, the mode kept.
    void ResetAll() { InitialiseSlots(); }
    void RestartAll() { InitialiseSlots(); }
    void ClearAll() { InitialiseSlots(); }

    // The first slot not playing takes the effect; -1 when all four play.
    int32_t Play(uint32_t effect, uint32_t offset)
    {
        for (uint32_t i = 0; i < kSlots; ++i)
            if (slots[i].playing == 0)
            {
                slots[i] = {effect, offset, 1.0f, 1};
                return int32_t(i);
            }
        return -1;
    }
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
    void Update() {}

    float masterGain = 1.0f;
    uint32_t mode = 0;
    Slot slots[kSlots];

private:
    static bool IsSlot(int32_t slot) { return slot >= 0 && slot < int32_t(kSlots); }
    void InitialiseSlots()
    {
        masterGain = 1.0f;
        for (Slot& s : slots)
            s = Slot();
    }
};
