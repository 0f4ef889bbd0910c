/*
 * Turns an effect's parameters and the animator clock into the number, colour, offset or text to
 * show at that moment. The numeric evaluators take their fraction from EffectProgress, which runs
 * elapsed time through the easing and then the noise, and blend their own parameters by it. The
 * sound request and the texts with a character speed count elapsed microseconds instead. Only
 * UpdateEffectTiming writes to an effect; counting up also leans on the caller's previous call and
 * the text it left.
 */
#include <cmath>
#include <cstdint>

#include "core/math/noise.h"
#include "core/math/shake_random.h"
#include "ui/runtime/animation/text_effect.h"

namespace DovUIAnimation
{
namespace
{
// Scales curve A to end at 1: the linear part covers 0.8 and the braking tail 0.1, and 0.9 *
// 1.1111111 = 1.
constexpr float kCurveK = 1.1111111f;
constexpr float kCurveK2 = 1.25f;

// A NaN (a script's zero-length hold, say) counts as 0.
float Clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }
float ClampShake(float v) { return v < -100.0f ? -100.0f : (v > 100.0f ? 100.0f : v); }
int64_t StartMicroseconds(const TextEffect& effect) { return TruncateToInt64(double(effect.start) * 1e6); }
// t less the effect's start, held to the 64-bit range.
int64_t Elapsed(const TextEffect& effect, int64_t t)
{
    int64_t elapsed;
    // Overflow needs a start of the opposite sign, so the sign of t tells which end was passed.
    if (__builtin_sub_overflow(t, StartMicroseconds(effect), &elapsed))
        return t < 0 ? INT64_MIN : INT64_MAX;
    return elapsed;
}
double Seconds(int64_t t) { return double(t) / 1000000.0; }
float Lerp(float a, float b, float e) { return a + (b - a) * e; }
} // namespace

// Constant speed up to 0.8, then slowing to the end; both pieces give 0.8889 at 0.8, so the value
// does not jump. For p = 0.9, r is 0.5 and the result is 0.8889 + 0.1 * 0.5 * 1.5556 * 1.1111 =
// 0.9753.
float EaseCurveA(float p)
{
    if (p < 0.8f)
        return kCurveK * p;
    const float r = (1.0f - p) / 0.2f;
    return 0.8f * kCurveK + (p - 0.8f) * 0.5f * (1.0f + r * kCurveK) * kCurveK;
}

// Half speed for the first fifth, full speed until 0.8, then a braking tail. The pieces meet at
// 0.125 and 0.875; p = 0.1 gives 0.0625.
float EaseCurveB(float p)
{
    if (p < 0.2f)
        return 0.5f * kCurveK2 * p;
    if (p <= 0.8f)
        return 0.1f * kCurveK2 + (p - 0.2f) * kCurveK2;
    const float r = (1.0f - p) / 0.2f;
    return 0.7f * kCurveK2 + (p - 0.8f) * 0.5f * (1.0f + r * kCurveK2) * kCurveK2;
}

bool EffectIsStarted(const TextEffect& effect, int64_t t) { return Seconds(t) >= double(effect.start); }

// The end itself is not yet over, so an effect of zero length still counts as running exactly at
// its start.
bool EffectIsOver(const TextEffect& effect, int64_t t)
{
    return Seconds(t) > double(effect.start) + double(effect.duration);
}

// Gives 0 before the start whatever the noise mode, and otherwise a fraction held to 0..1 by the
// last clamp, whatever the noise adds.
float EffectProgress(const TextEffect& effect, int64_t t)
{
    if (Seconds(t) < double(effect.start))
        return 0.0f;
    // Stands when the duration is not positive: the effect is complete from its start on, and
    // nothing is divided by zero.
    float p = 1.0f;
    if (effect.duration > 0.0f)
        p = Clamp01(float((double(Elapsed(effect, t)) / 1e6) / double(effect.duration)));
    float e = p;
    switch (effect.easing)
    {
    case kEaseIn: e = 1.0f - EaseCurveA(1.0f - p); break;
    case kEaseOut: e = EaseCurveA(p); break;
    case kEaseInOut: e = EaseCurveB(p); break;
    default: break;
    }
    // The noise advances 30 units per second of eased time, so a longer effect wobbles for longer,
    // not more slowly.
    const float x = effect.duration * e * 30.0f;
    switch (effect.noise)
    {
    case kNoiseRandom: e = (KoMathVPU::CosineNoise1D(x) + 1.0f) * 0.5f; break;
    // Scaled by e, the noise is nothing at the start and full at the end. The next case scales it
    // by 1 - e instead, so that one settles on the end value.
    case kNoiseIn: e = e + KoMathVPU::CosineNoise1D(x) * e; break;
    case kNoiseOut: e = e + (1.0f - e) * KoMathVPU::CosineNoise1D(x); break;
    default: break;
    }
    return Clamp01(e);
}

// Before the start the state is left alone. State 3 survives calls past the end, so a handled
// finish is not reported again, but a clock that is back inside the effect's span sets it to
// running.
void UpdateEffectTiming(TextEffect& effect, int64_t t)
{
    if (!EffectIsStarted(effect, t))
        return;
    if (EffectIsOver(effect, t))
    {
        if (effect.timingState <= 1)
            effect.timingState = 2;
    }
    else
        effect.timingState = 1;
}

float EvaluateFade(const FadeEffect& effect, int64_t t)
{
    const float e = EffectProgress(effect, t);
    if (effect.mode == 1)
        return 1.0f - e;
    if (effect.mode == 2)
        return effect.from + e * (effect.to - effect.from);
    return e;
}

float EvaluateFadeTo(const FadeToEffect& effect, int64_t t, float current)
{
    return current + EffectProgress(effect, t) * (effect.target - current);
}

KoMathVPU::Vector4 EvaluateMove(const MoveEffect& effect, int64_t t)
{
    const float e = EffectProgress(effect, t);
    return KoMathVPU::Vector4{effect.x * e, effect.y * e, effect.z * e, 0.0f};
}

KoMathVPU::Vector4 EvaluateApproach(const ApproachEffect& effect, int64_t t)
{
    const float k = 1.0f - EffectProgress(effect, t);
    return KoMathVPU::Vector4{effect.x * k, effect.y * k, effect.z * k, 0.0f};
}

// x and y come in as the base position and go out blended, so the caller must supply the base
// afresh on each call; feeding the result back would compound the blend.
void EvaluateMoveTo(const MoveToEffect& effect, int64_t t, float& x, float& y)
{
    const float e = EffectProgress(effect, t);
    x = x + (effect.x - x) * e;
    y = y + (effect.y - y) * e;
}

void EvaluateMoveFrom(const MoveFromEffect& effect, int64_t t, float& x, float& y)
{
    const float e = EffectProgress(effect, t);
    x = effect.x + (x - effect.x) * e;
    y = effect.y + (y - effect.y) * e;
}

float EvaluateScale(const ScaleEffect& effect, int64_t t)
{
    return Lerp(effect.from, effect.to, EffectProgress(effect, t));
}

void EvaluateScaleXY(const ScaleXYEffect& effect, int64_t t, float& x, float& y)
{
    const float e = EffectProgress(effect, t);
    x = Lerp(effect.xFrom, effect.xTo, e);
    y = Lerp(effect.yFrom, effect.yTo, e);
}

float EvaluateRotate(const RotateEffect& effect, int64_t t) { return EffectProgress(effect, t) * effect.degrees; }

float EvaluateRotateTo(const RotateToEffect& effect, int64_t t, float current)
{
    return current + EffectProgress(effect, t) * (effect.degrees - current);
}

float EvaluateRotateFrom(const RotateFromEffect& effect, int64_t t, float current)
{
    return effect.degrees + EffectProgress(effect, t) * (current - effect.degrees);
}

KoMathVPU::Vector4 EvaluateRotate3D(const Rotate3DEffect& effect, int64_t t)
{
    const float e = EffectProgress(effect, t);
    return KoMathVPU::Vector4{effect.x * e, effect.y * e, effect.z * e, effect.w * e};
}

// Blends the four bytes separately and drops fractions: 0xFF to 0x00 at half way gives 127, or
// 0x7F. Both end colours come from the caller; effect.target is not read here.
uint32_t EvaluateTint(const TintEffect& effect, int64_t t, uint32_t from, uint32_t to)
{
    const float e = EffectProgress(effect, t);
    uint32_t result = 0;
    for (uint32_t shift = 0; shift < 32; shift += 8)
    {
        const float a = float((from >> shift) & 0xFFu);
        const float b = float((to >> shift) & 0xFFu);
        result |= (uint32_t(int32_t((b - a) * e + a)) & 0xFFu) << shift;
    }
    return result;
}

float EvaluatePixelate(const PixelateEffect& effect, int64_t t)
{
    const float e = EffectProgress(effect, t);
    return effect.direction == 1 ? effect.amount * (1.0f - e) : effect.amount * e;
}

// The factor k falls to 0 at the end and takes the offset with it. g is e raised to the power
// decay; at e = 0 the logarithm is minus infinity, which a positive decay turns into g = 0, so the
// shake opens with just the scaled vector.
KoMathVPU::Vector4 EvaluateShake(const ShakeEffect& effect, int64_t t)
{
    const float e = EffectProgress(effect, t);
    const float k = 1.0f - e;
    const float g = float(std::exp(std::log(double(e)) * double(effect.decay)));
    const float s4 = KoMathVPU::CosineNoise1D(4.0f * e);
    const float s2 = KoMathVPU::CosineNoise1D(2.0f * e);
    const float s1 = KoMathVPU::CosineNoise1D(e);
    const KoMathVPU::Vector4& v = effect.vector;
    const float r = effect.randomFactor;
    KoMathVPU::Vector4 out{0.0f, 0.0f, 0.0f, 0.0f};
    out.x = -ClampShake((g * s4 + k) * k * (v.x + v.z * r) * 0.00003f);
    out.y = ClampShake((g * s2 + k) * k * v.y * 0.00003f);
    out.z = ClampShake((g * s1 + k) * k * v.z * 0.00003f * 1.8f);
    return out;
}

// The request is written only on true, and its unset word is left as the caller had it. A zero
// duration never yields a request.
bool PlaySoundRequest(const PlaySoundEffect& effect, int64_t t, EffectSoundRequest& out)
{
    const int64_t elapsed = Elapsed(effect, t);
    const int64_t durationUs = TruncateToInt64(double(effect.duration) * 1e6);
    if (elapsed <= 0 || elapsed > durationUs)
        return false;
    out.requestId = effect.requestId;
    out.sound = effect.soundId;
    out.flags = 0x1000000u;
    return true;
}

uint32_t EffectRandom::Next()
{
    const uint32_t high = uint32_t(state >> 32);
    state = state * ShakeRandom::kMultiplier + ShakeRandom::kIncrement;
    return high;
}

// Empties out first, so on false there is no text in it. With a character speed the count follows
// elapsed time and ignores the duration; otherwise the rate scales the progress, and the clamp
// holds the count to the text length.
bool TypeOutText(const TypeOutEffect& effect, const FixedWideString& source, FixedWideString& out, int64_t t,
                 const uint32_t* soundWords, EffectSoundRequest* soundOut)
{
    out.Terminate(0);
    int64_t elapsed = Elapsed(effect, t);
    if (elapsed < 0)
        elapsed = 0;
    const uint32_t length = source.GetLength();
    int64_t count;
    if (effect.charactersPerSecond != 0)
    {
        int64_t product;
        // A product past the range counts as a negative one does.
        if (__builtin_mul_overflow(elapsed, int64_t(effect.charactersPerSecond), &product) || product < 0)
            product = 0x7FFFFFFF;
        count = product / 1000000;
    }
    else
    {
        count = int64_t(float(length) * Clamp01(effect.rate * EffectProgress(effect, t)));
    }
    // A count equal to the length still returns true, so the cursor can blink after the last
    // character.
    if (count > int64_t(length))
        return false;
    source.AppendSubstringTo(out, 0, uint32_t(count));
    // The blink follows the animator clock, not the effect's start: the cursor shows for the last
    // 264 of each 530 milliseconds.
    if (elapsed > 0 && (t / 1000) % 530 >= 266)
        out.AppendChar(kTypingCursor);
    if (soundWords && soundOut)
        *soundOut = EffectSoundRequest{effect.requestId, 0, soundWords[0], soundWords[1]};
    return true;
}

// Progress is cut into whole steps, and the text is rewritten when the step at t differs from the
// one at t - d, or while the step is 0. d must reach back exactly to the previous call, or a step
// is lost or repeated. Without a bound value, out must also be kept between calls.
bool CountUpText(const CountUpEffect& effect, const FixedWideString& source, FixedWideString& out, int64_t t,
                 int64_t d)
{
    const float step = effect.step > 0.0f ? effect.step : 1.0f;
    int64_t before;
    if (__builtin_sub_overflow(t, d, &before))
        before = INT64_MIN;
    const int64_t q = int64_t(EffectProgress(effect, t) / step);
    const int64_t qBefore = int64_t(EffectProgress(effect, before) / step);
    if (q == qBefore && q != 0)
        return true;
    const float percent = float(qBefore) * step * 100.0f;
    if (percent >= 100.0f && effect.direction == 1)
    {
        out.Assign(source);
        return true;
    }
    int32_t value = 0, start = 0, length = 0;
    if (!source.FindNumber(value, start, length))
        return false;
    int64_t shown;
    if (effect.readerReady)
    {
        const float bound = effect.boundValue;
        const float from = effect.direction == 1 ? bound : float(value);
        const float to = effect.direction == 1 ? float(value) : bound;
        shown = TruncateToInt64(double(float(q) * step * (to - from))) + int64_t(from);
    }
    else
    {
        int32_t current = 0, currentStart = 0, currentLength = 0;
        out.FindNumber(current, currentStart, currentLength);
        if (percent >= 100.0f)
            shown = value;
        else
        {
            // w is the change per percent still to go, which puts the new number on the line
            // through the shown one and the target. Showing 250 at 25 percent with a target of
            // 1000, w = 750 / 75 = 10, and step 2 of 0.25 gives 250 - 250 + 500 = 500.
            const double w = (double(value) - double(current)) / (100.0 - double(percent));
            shown = TruncateToInt64(double(current) - w * double(percent) + double(q) * double(step) * w * 100.0);
        }
    }
    if (shown > INT32_MAX)
        shown = INT32_MAX;
    if (shown < INT32_MIN)
        shown = INT32_MIN;
    char16_t buffer[512];
    FixedWideString rewritten(buffer, 512);
    rewritten.Terminate(0);
    source.AppendSubstringTo(rewritten, 0, start);
    NumberFormat plain;
    plain.groupDigits = 0;
    rewritten.AppendInt(int32_t(shown), plain);
    source.AppendSubstringTo(rewritten, start + length, int32_t(source.GetLength()) - (start + length));
    out.Assign(rewritten);
    return true;
}

// Starts from the whole source, scrambles the first n units and writes the originals back over the
// revealed places, so units past n show as they are. Once the count passes n it returns false with
// out empty.
bool DecodeText(const DecodeEffect& effect, const FixedWideString& source, FixedWideString& out,
                const FixedWideString& charset, uint64_t elementSeed, uint64_t gameClock, int64_t t)
{
    out.Terminate(0);
    int64_t elapsed = Elapsed(effect, t);
    if (elapsed < 0)
        elapsed = 0;
    const uint32_t length = source.GetLength();
    const uint32_t n = length < kDecodeMaxUnits ? length : kDecodeMaxUnits;
    int64_t count;
    if (effect.charactersPerSecond != 0)
    {
        const int32_t product = int32_t(uint32_t(effect.charactersPerSecond) * uint32_t(elapsed));
        count = (product < 0 ? 0x7FFFFFFF : product) / 1000000;
    }
    else
        count = int64_t(float(length) * EffectProgress(effect, t));
    if (count > int64_t(n))
        return false;
    out.Assign(source);
    if (out.GetLength() < n)
        return true; // the output cannot hold the text: it stays as far as it went
    char16_t* text = out.GetText();
    const char16_t* original = source.GetText();

    uint8_t order[kDecodeMaxUnits];
    for (uint32_t i = 0; i < n; ++i)
        order[i] = uint8_t(i);
    if (effect.order == 0)
    {
        uint8_t remaining[kDecodeMaxUnits];
        for (uint32_t i = 0; i < n; ++i)
            remaining[i] = uint8_t(i);
        // The fixed seed gives the same order on each call for a given length; otherwise the
        // revealed places would jump about between frames.
        EffectRandom orderRandom{kDecodeOrderSeed};
        for (uint32_t i = 0, left = n; i < n; ++i, --left)
        {
            const uint32_t pick = orderRandom.Next() % left;
            order[i] = remaining[pick];
            // The last free index fills the gap, so no index is picked twice: from 0 1 2 3,
            // picking place 1 leaves 0 3 2.
            remaining[pick] = remaining[left - 1];
        }
    }

    // Clock values are grouped in threes, so one scramble holds for three of them before it
    // changes.
    EffectRandom random{uint64_t(int64_t((gameClock / 3) ^ elementSeed))};
    // The first result would be the upper word of the seed itself, 0 for a small seed, so ten
    // results are thrown away.
    for (int i = 0; i < 10; ++i)
        random.Next();
    const uint32_t charsetLength = charset.GetLength();
    const uint32_t charsetModulus = charsetLength > 0 ? charsetLength : 1;
    auto charsetUnit = [&](uint32_t value) -> char16_t {
        return charsetLength > 0 ? charset.GetText()[value % charsetModulus] : char16_t(0);
    };
    if (effect.scramble == 0)
    {
        for (uint32_t i = 0; i < n; ++i)
        {
            const uint32_t value = random.Next();
            if (text[i] != u'\n' && charsetLength > 0)
                text[i] = charsetUnit(value);
        }
    }
    else if (effect.scramble == 2)
    {
        for (uint32_t i = 0; i < n; ++i)
            text[i] = u'*';
        // At count = n there is no next place, and order must not be read there.
        if (count < int64_t(n) && charsetLength > 0)
            text[order[count]] = charsetUnit(random.Next());
    }
    else
    {
        const uint32_t modulus = n > 0 ? n : 1;
        for (uint32_t pass = 0; n > 0 && pass < (n - 1) / 2 + 1; ++pass)
        {
            const uint32_t i = random.Next() % modulus;
            const uint32_t j = random.Next() % modulus;
            if (text[i] != u'\n' && text[j] != u'\n')
            {
                const char16_t swap = text[i];
                text[i] = text[j];
                text[j] = swap;
            }
        }
    }
    // count lies in 0..n here, so neither direction reads past the filled part of order.
    const int64_t reveal = effect.direction == 0 ? count : int64_t(n) - count;
    for (int64_t k = 0; k < reveal; ++k)
        text[order[k]] = original[order[k]];
    return true;
}
} // namespace DovUIAnimation
