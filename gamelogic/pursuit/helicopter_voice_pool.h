#pragma once
// The police helicopters' voices: one pool of eight for sound bank 28, registered with the audio
// module as the voice set "Helicopter" while the game logic loads, and updated every frame with
// the listener, held while the simulation clock stands. Main thread only.
#include <cstdint>

#include "audio/voice_pool.h"

class HelicopterVoicePool
{
public:
    static constexpr uint32_t kBank = 28;
    static constexpr uint32_t kVoices = 8;
    static constexpr uint32_t kVoiceType = 1;
    static constexpr uint32_t kPlayerFlag = 0;
    static constexpr const char* kSetName = "Helicopter";
    static constexpr uint32_t kRegistered = 2;

    // The pool for its bank, no voices given yet.
    void Construct();
    // Load phase: the voices given to the pool and the set registered; true (at once when it
    // already is). With no audio inbox nothing is posted, and it tries again next time.
    bool Register();
    void Update();
    VoicePool& GetPool() { return pool; }

    VoicePool pool;
    SoundVoice voices[kVoices];
    SoundVoice* addresses[kVoices] = {};
    uint32_t state = 0;
};
