#pragma once
// The speech modulation record the audio module keeps: how a spoken line heard over the police
// radio wavers. The UI's speech voices read the module's current record every frame while such a
// line plays. Main thread only.

// The six settings: amount (how far the level dips, 0 to 1), frequency of the dip in Hz, setting
// C (the speech delay's second value) and setting D (its time in milliseconds), and the low and
// high ends of the pitch's random range.
struct SpeechModulation
{
    float amount = 0.0f;
    float frequency = 0.0f;
    float settingC = 0.0f;
    float settingD = 0.0f;
    float low = 1.0f;
    float high = 1.0f;
};

// The radio's: the level dips by up to half twelve times a second, with a random flutter on every
// frame; no delay; the pitch stays the line's own.
constexpr SpeechModulation kRadioSpeechModulation = {0.5f, 12.0f, 0.0f, 0.0f, 1.0f, 1.0f};
