#pragma once
// The world's speech: the speech events a pursuit raises and the road speech, with every line
// made here as a voice of buzz syllables. A voice is a fixed pitch whose harmonics are shaped by
// the formants of a vowel, one vowel a syllable: each syllable sounds for kSyllableSeconds with a
// short noise burst before it on every other one, then a gap of kGapSeconds.
//
// The speech-event bundle holds the events' record (the layout of speech_event_format.h) and the
// speech banks it names; the road-speech bundle holds the banks of the road lines. A bank is the
// record the UI sounds choose a line from: the line table at word 11, its count at word 12 and
// no companion sound (words 8 and 9 zero); a line is a record with its attribute word (8) zero
// and every language's table pair naming one table of line ids. A line id is a streamed sound of
// the bundle (resource id: the number, high word 0). The banks and lines reach one another by
// imports, so no record needs a fix-up of its own. A road bank is numbered by its event's id
// (its resource id that number with the numbered tag, 0x01000000, as the high word); the other
// banks go by their names.
#include <cstdint>
#include <vector>

#include "tools/world_data/world_data.h"

namespace WorldData
{
// The voices: the dispatcher's, the road voice, and the three police voices a cop is given in
// turn (voice ids 716188, 716187, 644361), in which a cop speaks its own lines.
constexpr float kDispatcherPitchHz = 124.0f;
// The dispatcher speaks over the police radio: each of its lists plays through the radio effect
// (its radio count, above 0), which a racer hears wavering and a cop hears plain.
constexpr int32_t kDispatcherRadioCount = 1;
constexpr float kRoadVoicePitchHz = 196.0f;
struct CopVoice
{
    uint32_t id;
    float pitchHz;
};
constexpr CopVoice kCopVoices[3] = {{716188, 150.0f}, {716187, 165.0f}, {644361, 108.0f}};
constexpr float kSyllableSeconds = 0.16f;
constexpr float kGapSeconds = 0.07f;
constexpr float kBurstSeconds = 0.03f;
constexpr float kSpeechPeak = 0.55f;
// The harmonics a syllable carries: up to this one, and below the stream's half rate.
constexpr uint32_t kSpeechHarmonics = 24;

// The pursuit's start, as the script raises it when the cops set off: the dispatcher about the
// racer (both as the racer and as the cop).
constexpr uint32_t kPursuitIntroSpeech = 695842;

// One speech event of the world: its id, priority, whether it may speak during a feedback
// sequence (the bust's), its condition, its voices and the syllables of each of its lines. A
// dispatcher's or road event has one entry, voice 0, on which every speaker falls back; a cop's
// has one entry a police voice, each with its own bank of the same lines in that voice.
struct WorldSpeechEvent
{
    enum Voice : uint8_t
    {
        kDispatcher,
        kRoad,
        kCop,
    };
    uint32_t id;
    int32_t priority;
    uint8_t sequence;
    uint32_t condition;
    Voice voice;
    std::vector<std::vector<uint8_t>> lines; // vowels, by index into the vowel table
};
const std::vector<WorldSpeechEvent>& WorldSpeechEvents();

// The samples of one line at the stream rate: syllables of these vowels (0 a, 1 e, 2 i, 3 o, 4 u)
// at the pitch.
std::vector<float> SpeechLineSamples(const std::vector<uint8_t>& vowels, float pitchHz);

// The events' record in the layout the game reads.
Resource BuildSpeechEventRecord();
// The speech-event bundle's resources and the road-speech bundle's.
std::vector<Resource> BuildSpeechEventResources();
std::vector<Resource> BuildRoadSpeechResources();
} // namespace WorldData
