#pragma once
// Speaker gains of the 2D and 3D panners for stereo, quad, 5.1 and 7.1: pairwise amplitude
// panning round the speaker ring, the stereo pan, a distance-weighted pan inside the circle, the
// power normalisation and the low-frequency column of the 8x8 mixing matrix.
#include <cstdint>

namespace ko::audio::core
{
struct PanDirection
{
    float x, y;
};

// Filled by the panner plug-ins. Gains are indexed by channel: the centre is index 1, the 7.1
// side and rear speakers positions 3 to 6; the low-frequency channel has no position.
struct PanLayout
{
    PanDirection speakers[7];
    int32_t channelCount; // 2, 4, 6 or 8
    // A1 < A2 < A3: the front half-angle, the next speakers, the pair after (8 channels); the ring
    // is symmetric, so the other side's boundaries are 2 pi - A3 and 2 pi - A2.
    float boundaries[3];
    float centreWeight;
    float inverses[6][4]; // one per adjacent speaker pair, from InvertSpeakerPair
    uint32_t frontLeft, frontRight, rearLeft, rearRight;
};

// x, y, the squared length (the reach, at most 1) and the direction angle.
struct PanVector2D
{
    float x = 0.0f, y = 0.0f, squaredLength = 0.0f, angle = 0.0f;

    void Set(float x, float y);
    void UpdateAngle();
};

struct PanState
{
    int32_t value = 0;
    float parameters[3] = {0.0f, 0.0f, 0.0f};

    void Reset();
};

// Row 0 of out gives the gain of speaker a, row 1 that of speaker b, applied to (sin, cos) of a
// direction.
void InvertSpeakerPair(float (&out)[4], const PanDirection& a, const PanDirection& b);
void DirectionFromAngle(PanDirection& vector, float angle);

// Adds the pair gains of the source's direction, at the level of its reach.
void PanRing(const PanLayout& layout, const PanVector2D& source, float spread, float* gains);
void PanStereoAngle(const PanLayout& layout, const PanVector2D& source, float* gains);
// Sets (does not add) the gains from the distances to the speakers; a reach of 1 is silent.
void PanByDistance(const PanLayout& layout, const PanVector2D& source, float centreWeight, float* gains);
// Multiplies the layout's gains by level * volume, brought to unit power when spread is below 1.
void NormaliseGains(const PanLayout& layout, float level, float volume, float* gains, float spread);
// The low-frequency column (5 for 6 channels, 7 for 8) of an 8x8 row-major matrix; other
// layouts are left alone.
void SetLowFrequencyColumn(const PanLayout& layout, float send, float passGain, float scale,
                           uint32_t inputChannels, float* matrix);
} // namespace ko::audio::core
