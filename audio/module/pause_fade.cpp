/*
 * Runs a five-state fade in which OnMessage picks the state and Step turns elapsed time into gain.
 * Both directions follow a squared curve. A message that repeats the current direction changes
 * nothing, so callers may send it more than once.
 */
#include "audio/module/pause_fade.h"

#include <cmath>

#include "audio/audio_startup_values.h"

float PauseFade::FadeOutSeconds() { return kAudioMixerTenths[0].x; }
float PauseFade::FadeInSeconds() { return kAudioMixerTenths[1].x; }

void PauseFade::OnMessage(bool paused)
{
    switch (state)
    {
    case kAudible:
        if (paused)
        {
            fadeTime = 0.0f;
            state = kFadingOut;
        }
        break;
    case kFadingOut:
        // A reversal starts from 1 - t, beyond the fade's length: the next step completes it.
        if (!paused)
        {
            fadeTime = 1.0f - fadeTime;
            state = kFadingIn;
        }
        break;
    case kSilent:
        if (!paused)
        {
            // Step holds fadeTime at 1.0 while silent, so without this reset the fade-in would
            // complete on its first step.
            fadeTime = 0.0f;
            waitTime = 0.0f;
            state = kWaiting;
        }
        break;
    case kWaiting:
        if (paused)
            state = kSilent;
        break;
    case kFadingIn:
        if (paused)
        {
            fadeTime = 1.0f - fadeTime;
            state = kFadingOut;
        }
        break;
    default: break;
    }
}

void PauseFade::Step(float dt)
{
    switch (state)
    {
    case kAudible:
        gain = 1.0f;
        fadeTime = 1.0f;
        break;
    case kFadingOut:
    {
        fadeTime += dt;
        const float x = fadeTime / FadeOutSeconds();
        // Halfway through, x is 0.5 and the gain is already down to 0.25.
        if (x < 1.0f)
            gain = std::pow(1.0f - x, 2.0f);
        else
        {
            state = kSilent;
            gain = 0.0f;
            fadeTime = 1.0f;
        }
        break;
    }
    case kSilent:
        gain = 0.0f;
        fadeTime = 1.0f;
        break;
    case kWaiting:
        waitTime += dt;
        // Until the wait is over the gain stays at the 0 left by the silent state. The step that
        // ends it falls through, so its dt also counts towards the fade: with steps of 0.05 s the
        // second ends the wait and gives x = 0.5, gain 0.25, and the third reaches 1.0.
        if (waitTime / FadeInSeconds() < 1.0f)
            break;
        state = kFadingIn;
        [[fallthrough]];
    case kFadingIn:
    {
        fadeTime += dt;
        const float x = fadeTime / FadeInSeconds();
        if (x < 1.0f)
            gain = std::pow(x, 2.0f);
        else
        {
            state = kAudible;
            gain = 1.0f;
            fadeTime = 1.0f;
        }
        break;
    }
    default: break;
    }
}
