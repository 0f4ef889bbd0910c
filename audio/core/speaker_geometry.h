#pragma once
// The speaker circle of the positional panners and the placement of a source's channels on it:
// the geometry is built once per panner; the points and the 8x8 gain matrix (row = input channel,
// column = output channel) are refilled whenever the panner's attributes change.
//
// Callers pass angles in degrees, clockwise from straight ahead. Inside, x points ahead, y to the
// left and angles are radians counter-clockwise.
#include <cstdint>

#include "audio/dsp/panning.h"

namespace ko::audio::core
{
// x, y, reach (squared length, at most 1) and direction.
using PanPoint = PanVector2D;

// Speaker vectors by output channel, output count, front/rear/far rear angles (radians), twice
// the cosine of the front angle, the six neighbouring-pair matrices and the slots of FL, FR, RL
// and RR. A pair of speakers at one angle has no inverse: its matrix is left at zero and the pair
// gives no gain.
struct SpeakerGeometry : PanLayout
{
    void Build(uint32_t outputChannels, float frontAngle, float rearAngle, float farRearAngle);
};

// One point per positioned input channel (2, 4, 6 or 8 channels; the low-frequency input gets
// none; other counts leave the points alone). A single channel is placed by PlacePoint.
void PlaceChannels(PanPoint* points, uint32_t inputChannels, float panAngle, float panDistance, float panSize,
                   float panTwist, float sourceFrontAngle, float sourceRearAngle, float sourceFarRearAngle);
void PlacePoint(PanPoint& point, float panAngle, float panDistance);

void ComputeChannelGains(const SpeakerGeometry& geometry, const PanPoint* points, uint32_t inputChannels,
                         float mainLevel, float centreLevel, float lfeMixLevel, float lfePassThroughLevel,
                         float normalisationGain, float (&matrix)[8][8]);
void ComputePointGains(const SpeakerGeometry& geometry, const PanPoint& point, float mainLevel, float centreLevel,
                       float normalisationGain, float* row);
} // namespace ko::audio::core
