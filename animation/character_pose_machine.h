#pragma once
#include <cstdint>

#include "animation/animation_cursor.h"

// A character's cursors and its pose machine's state words.
struct PoseMachineState
{
    uint32_t state;
    uint32_t stateAtFrameStart; // written by the dispatcher after the step
    uint32_t selectedCursor;
    float fadeStart;
    float fadeEnd;
    float fadeElapsed;
};

struct CursorBank
{
    static constexpr uint32_t kCursors = 20;
    AnimationCursor cursors[kCursors];
    PoseMachineState machine;
};

// The commands the animation job runs to build the pose: 32-bit words, opcode first.
struct AnimationCommandList
{
    static constexpr uint32_t kWords = 256;
    uint32_t words[kWords];
    uint32_t* writePosition; // the next free word

    void Reset() { writePosition = words; }
    uint32_t Used() const { return uint32_t(writePosition - words); }
};

struct PoseStepContext
{
    CursorBank* cursorBank;
    AnimationCommandList* commands;
    PoseMachineState* machine;
    float dt;
    // The animation job's per-character input: word 1 the control value, byte 21 hold flag A,
    // byte 23 hold flag B.
    uint8_t input[24];
    uint32_t direction; // 0 settled, 1 forward, 2 backward; kept between steps

    float GetControl() const;
    uint8_t GetHoldA() const { return input[21]; }
    uint8_t GetHoldB() const { return input[23]; }
};

// Steps of the character pose machine that play a base animation at full weight and fade an
// overlay in on top over a quarter of a second.
struct CharacterPoseMachine
{
    static constexpr uint32_t kOpSample = 0;
    static constexpr float kCrossFadeSeconds = 0.25f;
    static constexpr float kFadeScale = 4.0f;

    // Runs the step of the current state and records the state it found. Only the overlay
    // states 26 to 28 are stepped here; any other state does nothing.
    static void Run(PoseStepContext* context);
    // States 26 (base cursor 3 driven by the control value), 27 (the selected base cursor
    // forward) and 28 (looping base cursor 0 under overlay 19).
    static void Step(PoseStepContext* context);
};
