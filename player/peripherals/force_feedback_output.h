#pragma once
// The force-feedback output stage: once a frame it gathers the four effect players and the race
// car's four feedback values into one record, applies the player's gain and options and hands
// the record to the local player's active device.
#include <cstdint>

#include "app/input/force_feedback_record.h"

class ForceFeedbackPlayer;
class PeripheralsModule;

// What the stage reads from modules above the player library; the application installs them.
// A null entry stands for a source that has nothing to give.
struct ForceFeedbackSources
{
    // The UI runtime's player (n = 0) and the race cars' three (n = 1 to 3); null when absent.
    ForceFeedbackPlayer* (*getPlayer)(void* context, uint32_t n) = nullptr;
    // Copies the race cars' four feedback values into the record's carFeedback0..3.
    void (*copyCarFeedback)(void* context, ForceFeedbackRecord& record) = nullptr;
    void* context = nullptr;
};

class ForceFeedbackOutput
{
public:
    static constexpr uint32_t kPlayers = 4;
    static constexpr float kEpsilon = 1.1920929e-7f;

    // The record that stops a device's effects: no effect, a centred spring of full strength.
    static ForceFeedbackRecord Neutral();

    explicit ForceFeedbackOutput(PeripheralsModule* owner) : owner(owner), module(owner) {}

    bool Prepare()
    {
        ResetOptions();
        return true;
    }
    bool Stop()
    {
        ResetOptions();
        return true;
    }
    void Release() { ResetOptions(); }

    // Builds this frame's record and sends it; the record built is kept in `lastRecord` (and
    // `lastSent` says whether a device took it).
    void Step();
    // Steps 3 to 5 of the frame: the record from the players, the car values and the options.
    ForceFeedbackRecord Build() const;

    PeripheralsModule* owner;
    PeripheralsModule* module;
    float gain = 1.0f;
    bool suppressed = false;
    bool inverted = false;

    ForceFeedbackSources sources;
    ForceFeedbackRecord lastRecord = Neutral();
    bool lastSent = false;

private:
    void ResetOptions()
    {
        gain = 1.0f;
        suppressed = false;
    }
};
