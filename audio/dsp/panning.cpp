/*
 * Turns a source position into speaker gains for the ring that a PanLayout describes.
 * PanVector2D::Set bounds the position and UpdateAngle derives its direction; the angle panners
 * then apply a pair matrix built by InvertSpeakerPair, while PanByDistance works from x and y.
 * PanRing adds to the gain buffer and PanByDistance overwrites its channels, so the buffer's
 * earlier content matters to the first and not to the second. NormaliseGains scales what is in the
 * buffer, and SetLowFrequencyColumn fills the one channel that has no position.
 */
#include "audio/dsp/panning.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ko::audio::core
{
namespace
{
constexpr uint32_t kCentre = 1;
// The float 1/(2 pi) and 2 pi of the direction's wrap.
constexpr float kInverseTwoPi = 0.15915493667125702f;
constexpr float kTwoPi = float(2.0 * std::numbers::pi);
constexpr float kPi = float(std::numbers::pi);
// Above 75 degrees of front half-angle the stereo pan follows the source's side coordinate.
constexpr float kWideStereo = 1.308997f;
// Shares of the front and rear groups below this are taken as none.
constexpr float kShareFloor = 0.0005f;

// The 7.1 speakers that are neither front, centre nor the rear pair.
void FurtherSpeakers(const PanLayout& layout, uint32_t (&out)[2])
{
    // At most five of the seven indices are excluded, so both slots get filled. Fronts 0 and 2
    // with rears 3 and 4 give 5 and 6; index 7, the low-frequency channel, lies outside the loop.
    uint32_t n = 0;
    for (uint32_t ch = 0; ch < 7 && n < 2; ++ch)
        if (ch != layout.frontLeft && ch != layout.frontRight && ch != kCentre && ch != layout.rearLeft &&
            ch != layout.rearRight)
            out[n++] = ch;
}

// The channels that carry a position: the front pair; the rear pair from 4 channels; the centre
// from 6; the two further speakers with 8.
uint32_t PositionedChannels(const PanLayout& layout, uint32_t (&out)[7])
{
    // The 2, 4, 6 and 8 channel layouts yield 2, 4, 5 and 7 entries, so seven slots suffice.
    uint32_t n = 0;
    out[n++] = layout.frontLeft;
    out[n++] = layout.frontRight;
    if (layout.channelCount >= 4)
    {
        out[n++] = layout.rearLeft;
        out[n++] = layout.rearRight;
    }
    if (layout.channelCount >= 6)
        out[n++] = kCentre;
    if (layout.channelCount == 8)
    {
        uint32_t further[2] = {kCentre, kCentre};
        FurtherSpeakers(layout, further);
        out[n++] = further[0];
        out[n++] = further[1];
    }
    return n;
}

// The source direction wrapped into [-A1, 2 pi - A1).
float WrappedDirection(const PanLayout& layout, float angle)
{
    const float a1 = layout.boundaries[0];
    // Subtracting the floor removes whole turns for negative angles too. With A1 = 30 degrees, -60
    // gives t = -30/360, its fractional part is 330/360, and the result is 330 - 30 = 300 degrees.
    const float t = (angle + a1) * kInverseTwoPi;
    return kTwoPi * (t - std::floor(t)) - a1;
}

struct PairGains
{
    float a, b;
};

// Applies a pair matrix to (sin, cos) of phi. For speakers at -30 and 30 degrees and phi = 10 this
// gives a = 0.395 and b = 0.742, whose squares sum to 0.707 and not 1, so callers must normalise.
PairGains RawGains(const float (&m)[4], float phi)
{
    const float s = float(std::sin(double(phi)));
    const float c = float(std::cos(double(phi)));
    return {m[0] * s + m[1] * c, m[2] * s + m[3] * c};
}
} // namespace

void InvertSpeakerPair(float (&out)[4], const PanDirection& a, const PanDirection& b)
{
    // For unit vectors this is the sine of the angle from b to a; it also vanishes for speakers
    // exactly opposite each other.
    const float det = b.x * a.y - b.y * a.x;
    // Two speakers at one angle span no plane: the pair keeps a zero matrix and gives no gain.
    if (det == 0.0f)
    {
        out[0] = out[1] = out[2] = out[3] = 0.0f;
        return;
    }
    const float inv = 1.0f / det;
    out[0] = b.x * inv;
    out[1] = -b.y * inv;
    out[2] = -a.x * inv;
    out[3] = a.y * inv;
}

// x points straight ahead and y to the left, so 30 degrees gives (0.866, 0.5).
void DirectionFromAngle(PanDirection& vector, float angle)
{
    vector.x = float(std::cos(double(angle)));
    vector.y = float(std::sin(double(angle)));
}

// Leaves angle as it was, so UpdateAngle has to follow before a panner that reads the direction.
// Lengths just below 1 are snapped to exactly 1 because PanByDistance compares the reach with
// 1.0f.
void PanVector2D::Set(float newX, float newY)
{
    x = newX;
    y = newY;
    const float r2 = x * x + y * y;
    if (r2 > 1.0f)
    {
        const float s = 1.0f / std::sqrt(r2);
        x *= s;
        y *= s;
        squaredLength = 1.0f;
    }
    else if (r2 > 0.999f && r2 < 1.0f)
        squaredLength = 1.0f;
    else
        squaredLength = r2;
}

void PanVector2D::UpdateAngle()
{
    angle = float(std::atan2(double(y), double(x)));
}

void PanState::Reset()
{
    value = 0;
    parameters[0] = parameters[1] = parameters[2] = 0.0f;
}

void PanRing(const PanLayout& layout, const PanVector2D& source, float spread, float* gains)
{
    const float a1 = layout.boundaries[0], a2 = layout.boundaries[1], a3 = layout.boundaries[2];
    const bool eight = layout.channelCount == 8;
    const float phi = WrappedDirection(layout, source.angle);
    // The first sector that holds the direction: its matrix and its two channels (a, b).
    int matrix;
    uint32_t chA, chB;
    // The tests rely on phi starting at -A1 and on ascending boundaries: each one needs just its
    // upper limit. Matrix 3 is the arc behind the listener, between channels 5 and 6 with 8
    // channels and between the rear pair otherwise. Channel a is the speaker at the lower angle,
    // matching row 0 of the matrix.
    if (phi < a1)
        matrix = 0, chA = layout.frontRight, chB = layout.frontLeft;
    else if (phi < a2)
        matrix = 1, chA = layout.frontLeft, chB = layout.rearLeft;
    else if (eight && phi < a3)
        matrix = 2, chA = 3, chB = 5;
    else if (eight && phi < kTwoPi - a3)
        matrix = 3, chA = 5, chB = 6;
    else if (layout.channelCount < 7 && phi < kTwoPi - a2)
        matrix = 3, chA = layout.rearLeft, chB = layout.rearRight;
    else if (eight && phi < kTwoPi - a2)
        matrix = 4, chA = 6, chB = 4;
    else
        matrix = 5, chA = layout.rearRight, chB = layout.frontRight;

    PairGains g = RawGains(layout.inverses[matrix], phi);
    float centre = 0.0f;
    if (matrix == 0 && layout.channelCount >= 6)
    {
        // Spread: the part common to both front speakers moves into the centre.
        const float d = std::min(g.a, g.b) * spread;
        g.a -= d;
        g.b -= d;
        centre = d * layout.centreWeight;
    }
    const float norm = g.a * g.a + g.b * g.b + centre * centre;
    if (norm == 0.0f)
        return; // a pair without an inverse
    // Brings the added power to the square of the reach: a reach of 0.5 adds gains whose squares
    // sum to 0.25.
    const float k = source.squaredLength / std::sqrt(norm);
    gains[chA] += g.a * k;
    gains[chB] += g.b * k;
    if (centre != 0.0f)
        gains[kCentre] += centre * k;
}

void PanStereoAngle(const PanLayout& layout, const PanVector2D& source, float* gains)
{
    const float a1 = layout.boundaries[0];
    // This branch overwrites channels 0 and 1 and ignores the reach. The two gains sum to 1: y =
    // 0.6 gives 0.8 and 0.2.
    if (a1 > kWideStereo)
    {
        gains[0] = 0.5f * source.y + 0.5f;
        gains[1] = 1.0f - gains[0];
        return;
    }
    float phi = WrappedDirection(layout, source.angle);
    if (phi >= a1)
    {
        // Beyond a front speaker the direction moves linearly towards straight ahead as it
        // approaches straight behind.
        const float folded = source.angle > kPi ? kTwoPi - phi : phi;
        // With A1 = 30 degrees, 90 becomes (1 - 60/150) x 30 = 18. An atan2 angle of -120 wraps to
        // 240 and becomes (1 - 210/150) x 30 = -12; the negative sign keeps it on the right.
        phi = (1.0f - (folded - a1) / (kPi - a1)) * a1;
    }
    const PairGains g = RawGains(layout.inverses[0], phi);
    const float k = source.squaredLength / std::sqrt(g.a * g.a + g.b * g.b);
    gains[layout.frontRight] += g.a * k;
    gains[layout.frontLeft] += g.b * k;
}

namespace
{
// Falls linearly from 1 at the speaker to 0 at the opposite point of the unit circle, a distance
// of 2.
float DistanceWeight(const PanVector2D& source, const PanDirection& speaker)
{
    const float dx = source.x - speaker.x, dy = source.y - speaker.y;
    return 1.0f - 0.5f * std::sqrt(dx * dx + dy * dy);
}

float Share(float v)
{
    return std::fabs(v) < kShareFloor ? 0.0f : v;
}
} // namespace

void PanByDistance(const PanLayout& layout, const PanVector2D& source, float centreWeight, float* gains)
{
    uint32_t positioned[7];
    const uint32_t count = PositionedChannels(layout, positioned);
    const float z = source.squaredLength;
    if (z == 1.0f)
    {
        for (uint32_t i = 0; i < count; ++i)
            gains[positioned[i]] = 0.0f;
        return;
    }
    const float front = Share(0.5f + 0.5f * source.x);
    // Taken from the floored front share, so a front share dropped to 0 leaves the rear exactly 1.
    // x = 0.5 splits the power into 0.75 and 0.25.
    const float rear = Share(1.0f - front);
    // Scales the total power by 1 - z * z, which fades the gains out as the source nears the
    // circle.
    const float inside = std::sqrt(1.0f - z * z);

    const float right = DistanceWeight(source, layout.speakers[layout.frontRight]);
    const float left = DistanceWeight(source, layout.speakers[layout.frontLeft]);
    const float s = right * right + left * left;
    if (layout.channelCount <= 4)
    {
        const float k = std::sqrt(front / s);
        gains[layout.frontLeft] = left * k * inside;
        gains[layout.frontRight] = right * k * inside;
    }
    else
    {
        const float centre = DistanceWeight(source, layout.speakers[kCentre]) * centreWeight;
        const float k = std::sqrt(front / (s + centre * centre));
        gains[layout.frontLeft] = left * k * inside;
        gains[layout.frontRight] = right * k * inside;
        gains[kCentre] = centre * k * inside;
    }
    if (layout.channelCount < 4)
        return;
    uint32_t rearChannels[4] = {layout.rearLeft, layout.rearRight, 0, 0};
    uint32_t rearCount = 2;
    if (layout.channelCount == 8)
    {
        uint32_t further[2] = {kCentre, kCentre};
        FurtherSpeakers(layout, further);
        rearChannels[rearCount++] = further[0];
        rearChannels[rearCount++] = further[1];
    }
    float weights[4];
    float sum = 0.0f;
    for (uint32_t i = 0; i < rearCount; ++i)
    {
        weights[i] = DistanceWeight(source, layout.speakers[rearChannels[i]]);
        sum += weights[i] * weights[i];
    }
    // Dividing by the sum of squares makes the group's power equal its share, however many
    // speakers it has.
    const float k2 = std::sqrt(rear / sum);
    for (uint32_t i = 0; i < rearCount; ++i)
        gains[rearChannels[i]] = weights[i] * k2 * inside;
}

void NormaliseGains(const PanLayout& layout, float level, float volume, float* gains, float spread)
{
    uint32_t positioned[7];
    const uint32_t count = PositionedChannels(layout, positioned);
    float g = level * volume;
    if (spread < 1.0f)
    {
        float sum = 0.0f;
        for (uint32_t i = 0; i < count; ++i)
            sum += gains[positioned[i]] * gains[positioned[i]];
        // Afterwards the positioned channels' power is (level * volume) squared: 0.5 and 0.8 give
        // 0.16. The low-frequency channel is neither counted nor scaled.
        g /= std::sqrt(sum);
    }
    for (uint32_t i = 0; i < count; ++i)
        gains[positioned[i]] *= g;
}

void SetLowFrequencyColumn(const PanLayout& layout, float send, float passGain, float scale,
                           uint32_t inputChannels, float* matrix)
{
    if (layout.channelCount != 6 && layout.channelCount != 8)
        return;
    constexpr uint32_t kSide = 8;
    const uint32_t column = layout.channelCount == 6 ? 5 : 7;
    // Rows are inputs and columns outputs. A send of 0.5 with scale 2 stores 0.5; rows beyond the
    // inputs get 0.
    for (uint32_t row = 0; row < kSide; ++row)
        matrix[row * kSide + column] = send > 0.0f && row < inputChannels ? send * (send * scale) : 0.0f;
    // An input with its own low-frequency channel passes it straight through.
    if (inputChannels == 6 || inputChannels == 8)
    {
        // Has to come after the loop above, which wrote a send into this row too. The whole row is
        // cleared, so gains stored in it earlier are lost.
        const uint32_t row = inputChannels - 1;
        for (uint32_t col = 0; col < kSide; ++col)
            matrix[row * kSide + col] = 0.0f;
        matrix[row * kSide + column] = passGain;
    }
}
} // namespace ko::audio::core
