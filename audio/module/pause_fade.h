#pragma once
// The fade of the game buses while the game pauses its sound: out over 0.1 s, and back in over
// 0.1 s after 0.1 s of silence. Messages drive the state; the frame step moves the gain.
#include <cstdint>

struct PauseFade
{
    enum State : uint32_t
    {
        kAudible = 0,
        kFadingOut = 1,
        kSilent = 2,
        kWaiting = 3,
        kFadingIn = 4,
    };

    // The fade's length in either direction and the wait before a fade-in, seconds.
    static float FadeOutSeconds();
    static float FadeInSeconds();

    // Audible: gain and fade time 1.0, no wait.
    void Reset()
    {
        state = kAudible;
        gain = 1.0f;
        fadeTime = 1.0f;
        waitTime = 0.0f;
    }
    // A pause message (paused true) or a resume message.
    void OnMessage(bool paused);
    void Step(float dt);

    uint32_t state = kAudible;
    float fadeTime = 1.0f;
    float waitTime = 0.0f;
    float gain = 1.0f;
};
