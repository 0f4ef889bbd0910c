#pragma once
// The states that walk the user interface step by step: a menu input waited for and left by the
// exit named after it, loading screens waited for, feedback groups loaded, one feedback message
// or a message sequence played to its end, movies played and stopped, the music chosen and the
// loading board lit.
#include <cstdint>

#include "flow/machine/hsm_behaviour.h"

namespace FlowSequencing
{
// How long a new input state ignores the inputs that led to it, in seconds of running game clock.
inline constexpr float kReleaseTime = 0.25f;
inline constexpr int32_t kNoMessage = 0x7FFFFFFF;
inline constexpr uint32_t kQueueNameChars = 256;
// The sound id of a movie: {sound number, UI tag}, or the name hash of the empty text without one.
uint64_t MovieSoundId(bool hasSound, uint32_t sound);
} // namespace FlowSequencing

// HSB_WAIT4IN: one menu input, left by the exit named after it when the node lists that exit.
class HSMBehaviourWaitForUIInput : public HSMBehaviour
{
public:
    void OnFirstEnter() override;
    uint32_t ChooseExit() override;

    uint8_t waitingForRelease = 1;
    float releaseTimeLeft = FlowSequencing::kReleaseTime;
};

// HSB_WAIT4NL: until no loading screen is asked for.
class HSMBehaviourWaitForNoLoadingScreen : public HSMBehaviour
{
public:
    uint32_t ChooseExit() override;
};

// HSB_WAIT4LS: until a loading screen is asked for.
class HSMBehaviourWaitForLoadingScreen : public HSMBehaviour
{
public:
    uint32_t ChooseExit() override;
};

// LOAD_FDBK_GR: a feedback-message group kept loaded while the state runs.
class HSMBehaviourLoadFeedbackGroup : public HSMBehaviour
{
public:
    void OnFirstEnter() override;
    uint32_t IsReadyToEnter() override;
    void OnFinish() override;
};

// WAIT4FEEDBK: until a feedback-message group is loaded.
class HSMBehaviourWaitForFeedbackGroup : public HSMBehaviour
{
public:
    uint32_t ChooseExit() override;
};

// PLAYFEEDBACK: one feedback message shown, until it has gone.
class HSMBehaviourPlayFeedbackMessage : public HSMBehaviour
{
public:
    void OnFirstEnter() override;
    uint32_t ChooseExit() override;

    int32_t messageHandle = FlowSequencing::kNoMessage;
    char queueName[FlowSequencing::kQueueNameChars] = {};
};

// HSB_PLAYSEQ: a message sequence played to its end.
class HSMBehaviourPlaySequence : public HSMBehaviour
{
public:
    void OnFirstEnter() override;
    uint32_t ChooseExit() override;
    void OnFinish() override;

    int32_t sequenceHandle = -1;
};

// HSB_PLAYMOV: a full-screen movie played to its end, or over and over with "LOOP".
class HSMBehaviourPlayMovie : public HSMBehaviour
{
public:
    void OnFirstEnter() override;
    uint32_t ChooseExit() override;
    void OnFinish() override;

private:
    void Play();
};

// STOPMOVIE: the movie stopped.
class HSMBehaviourStopMovie : public HSMBehaviour
{
public:
    void OnFirstEnter() override;
    uint32_t ChooseExit() override;
};

// HSB_PLAYSNG: the music of a track list.
class HSMBehaviourPlaySong : public HSMBehaviour
{
public:
    void OnFirstEnter() override;
};

// HSB_LDR_BRD: the loading board lit for the length of the state.
class HSMBehaviourLoadingBoard : public HSMBehaviour
{
public:
    void OnFirstEnter() override;
    void OnFinish() override;
};
