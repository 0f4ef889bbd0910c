#pragma once
#include <cstdint>

// Least version of the post-processing record the graphics module drives: its state snapshot
// and the two request bytes the frame update reads, settable until the post-processing state
// lands.
struct PostProcessingSnapshot
{
    float value = 0.0f;
    // Set when the snapshot asks the light view to follow the camera's motion.
    uint8_t flag = 0;
};

struct PostProcessing
{
    PostProcessingSnapshot snapshot;
    uint8_t requests[2] = {};
    // The last update's step, and how many updates ran.
    float stepSeconds = 0.0f;
    uint32_t updates = 0;

    void GetSnapshot(PostProcessingSnapshot& out) const { out = snapshot; }
    void Update(float seconds)
    {
        stepSeconds = seconds;
        ++updates;
    }
};
