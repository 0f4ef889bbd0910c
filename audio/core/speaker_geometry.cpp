/*
 * Places loudspeakers and a source's channels as points around the listener and turns them into a
 * gain matrix. Build prepares the speaker vectors and pair matrices and must run before the gain
 * functions use the geometry. PlaceChannels or PlacePoint then fills the points, and
 * ComputeChannelGains pans each of them into its own matrix row before the low-frequency column is
 * set.
 */
#include "audio/core/speaker_geometry.h"

#include <cmath>
#include <numbers>

namespace ko::audio::core
{
namespace
{
constexpr float kToRadians = float(std::numbers::pi / 180.0);
constexpr float kHalfTurn = 3.1415927f;

// Slots of the pair matrices. Build passes each pair's speakers counter-clockwise, as in front
// right then front left.
enum Pair : uint32_t
{
    kFrontPair = 0,
    kLeftPair = 1,
    kLeftFarPair = 2,
    kRearPair = 3,
    kRightFarPair = 4,
    kRightPair = 5,
};

constexpr uint32_t kCentre = 1;
constexpr uint32_t kFarRearLeft = 5;
constexpr uint32_t kFarRearRight = 6;

PanDirection At(float angle)
{
    PanDirection d;
    DirectionFromAngle(d, angle);
    return d;
}

void SetPoint(PanPoint& point, float x, float y)
{
    point.Set(x, y);
    point.UpdateAngle();
}
} // namespace

void SpeakerGeometry::Build(uint32_t outputChannels, float frontAngle, float rearAngle, float farRearAngle)
{
    frontLeft = 0;
    // Above four outputs slot 1 belongs to the centre speaker, which moves the other three up by
    // one.
    if (outputChannels <= 4)
        frontRight = 1, rearLeft = 2, rearRight = 3;
    else
        frontRight = 2, rearLeft = 3, rearRight = 4;
    channelCount = int32_t(outputChannels);
    const float f = frontAngle * kToRadians, r = rearAngle * kToRadians, q = farRearAngle * kToRadians;
    boundaries[0] = f;
    boundaries[1] = r;
    boundaries[2] = q;
    // Unit vectors at f and -f add up to (2 cos f, 0), this many times the centre vector: about
    // 1.73 at 30 degrees.
    centreWeight = 2.0f * std::cos(f);

    speakers[frontLeft] = At(f);
    speakers[frontRight] = At(-f);
    speakers[rearLeft] = At(r);
    speakers[rearRight] = At(-r);
    InvertSpeakerPair(inverses[kFrontPair], speakers[frontRight], speakers[frontLeft]);
    InvertSpeakerPair(inverses[kLeftPair], speakers[frontLeft], speakers[rearLeft]);
    InvertSpeakerPair(inverses[kRightPair], speakers[rearRight], speakers[frontRight]);
    // Without far rear speakers the two rear ones are neighbours. With eight outputs the far rear
    // pair takes this slot, and two more pairs close the gaps at the sides.
    if (outputChannels == 4 || outputChannels == 6)
        InvertSpeakerPair(inverses[kRearPair], speakers[rearLeft], speakers[rearRight]);
    if (outputChannels >= 6)
        speakers[kCentre] = {1.0f, 0.0f};
    if (outputChannels == 8)
    {
        speakers[kFarRearLeft] = At(q);
        speakers[kFarRearRight] = At(-q);
        InvertSpeakerPair(inverses[kLeftFarPair], speakers[rearLeft], speakers[kFarRearLeft]);
        InvertSpeakerPair(inverses[kRearPair], speakers[kFarRearLeft], speakers[kFarRearRight]);
        InvertSpeakerPair(inverses[kRightFarPair], speakers[kFarRearRight], speakers[rearRight]);
    }
}

void PlacePoint(PanPoint& point, float panAngle, float panDistance)
{
    // The sign turns clockwise degrees into counter-clockwise radians: 90 gives -pi/2, a point on
    // the right with negative y.
    const float a = panAngle * -kToRadians;
    point.Set(panDistance * std::cos(a), panDistance * std::sin(a));
    // A negative distance puts the point on the opposite side, hence the half turn. The angle
    // comes from the input and not from x and y, so it is defined at distance zero too.
    point.angle = panDistance > 0.0f ? a : a + kHalfTurn;
}

void PlaceChannels(PanPoint* points, uint32_t inputChannels, float panAngle, float panDistance, float panSize,
                   float panTwist, float sourceFrontAngle, float sourceRearAngle, float sourceFarRearAngle)
{
    if (inputChannels == 1)
    {
        PlacePoint(points[0], panAngle, panDistance);
        return;
    }
    if (inputChannels != 2 && inputChannels != 4 && inputChannels != 6 && inputChannels != 8)
        return;
    const float a = panAngle * -kToRadians;
    // The twist turns the channels about the source's own middle and leaves px and py alone.
    const float b = a + panTwist * -kToRadians;
    const float px = panDistance * std::cos(a), py = panDistance * std::sin(a);
    const float sf = sourceFrontAngle * kToRadians, sr = sourceRearAngle * kToRadians,
                sq = sourceFarRearAngle * kToRadians;
    // Offsets of the placed channels, in channel order.
    float offsets[7];
    uint32_t placed = 0;
    if (inputChannels <= 4)
    {
        offsets[placed++] = sf;
        offsets[placed++] = -sf;
        if (inputChannels == 4)
        {
            offsets[placed++] = sr;
            offsets[placed++] = -sr;
        }
    }
    else
    {
        // Front left, centre, front right, rear left, rear right: the order of the output slots.
        // The last input, the low-frequency one, gets no offset.
        offsets[placed++] = sf;
        offsets[placed++] = 0.0f;
        offsets[placed++] = -sf;
        offsets[placed++] = sr;
        offsets[placed++] = -sr;
        if (inputChannels == 8)
        {
            offsets[placed++] = sq;
            offsets[placed++] = -sq;
        }
    }
    // The channels lie on a circle of radius panSize around (px, py). With distance, angle and
    // twist 0, size 1 and a front angle of 30, stereo lands at (0.87, 0.5) and (0.87, -0.5). Size
    // 0 puts them all on one point.
    for (uint32_t k = 0; k < placed; ++k)
        SetPoint(points[k], px + panSize * std::cos(b + offsets[k]), py + panSize * std::sin(b + offsets[k]));
}

void ComputePointGains(const SpeakerGeometry& geometry, const PanPoint& point, float mainLevel, float centreLevel,
                       float normalisationGain, float* row)
{
    // The three steps work on the same row, with normalisation last so that it sees the gains of
    // both panning steps.
    PanByDistance(geometry, point, centreLevel, row);
    if (geometry.channelCount == 2)
        PanStereoAngle(geometry, point, row);
    else
        PanRing(geometry, point, centreLevel, row);
    NormaliseGains(geometry, mainLevel, normalisationGain, row, point.squaredLength);
}

void ComputeChannelGains(const SpeakerGeometry& geometry, const PanPoint* points, uint32_t inputChannels,
                         float mainLevel, float centreLevel, float lfeMixLevel, float lfePassThroughLevel,
                         float normalisationGain, float (&matrix)[8][8])
{
    // Six inputs have five points and eight have seven, so points beyond those are not read.
    const uint32_t rows = inputChannels >= 6 ? inputChannels - 1 : inputChannels;
    for (uint32_t i = 0; i < rows && i < 8; ++i)
        ComputePointGains(geometry, points[i], mainLevel, centreLevel, normalisationGain, matrix[i]);
    SetLowFrequencyColumn(geometry, lfeMixLevel, lfePassThroughLevel, normalisationGain, inputChannels, &matrix[0][0]);
}
} // namespace ko::audio::core
