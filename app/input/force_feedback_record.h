#pragma once

// The force-feedback record handed between the effect players, the output stage and the device.
// A device reads the first seven reals by position: vibration (strengthA), left motor
// (strengthB), right motor (strengthC), spring strength, centre, width and direction
// (carFeedback0 to carFeedback3).
struct ForceFeedbackRecord
{
    float strengthA;
    float strengthB;
    float strengthC;
    float carFeedback0;
    float carFeedback1;
    float carFeedback2;
    float carFeedback3;
    float strengthD;
    bool active;
};
static_assert(sizeof(float) == 4);
