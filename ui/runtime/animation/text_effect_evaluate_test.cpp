/*
 * Checks the evaluators against numbers worked out from their formulas. The effect cases build an
 * effect with Timed, set the parameters of its kind and compare calls at chosen clock times; the
 * text cases keep source, charset and output in WideText objects. Where noise or random numbers
 * are involved, the expected value comes from the same noise function or generator, or the check
 * is limited to what holds for any draw.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/math/noise.h"
#include "ui/runtime/animation/text_effect.h"

using namespace DovUIAnimation;

namespace
{
constexpr int64_t kEvalMs = 1000;

// Reset comes first so that the timing set after it stands. Start and duration are in seconds,
// unlike the clock the tests pass, which is in microseconds.
template <class T> T Timed(float start, float duration, uint8_t easing = 0, uint8_t noise = 0)
{
    T effect;
    effect.Reset();
    effect.start = start;
    effect.duration = duration;
    effect.easing = easing;
    effect.noise = noise;
    return effect;
}

// string works on this object's own buffer, so the object must stay where it was built; copying is
// deleted.
struct WideText
{
    explicit WideText(const char16_t* text = u"") : string(buffer, 512) { string.Assign(text); }
    WideText(const WideText&) = delete;
    char16_t buffer[512];
    FixedWideString string;
    std::u16string Str() const { return std::u16string(string.GetText()); }
};
} // namespace

// The rows include both joins of the in-out curve, 0.2 and 0.8, and a point in the braking tail of
// curve A, 0.9.
TEST(TextEffectProgress, CurvesMatchTheirTables)
{
    struct Row
    {
        uint8_t easing;
        float p;
        float expected;
    };
    const Row rows[] = {{kEaseIn, 0.5f, 0.4444444f},  {kEaseOut, 0.5f, 0.5555556f}, {kEaseInOut, 0.5f, 0.5f},
                        {kEaseInOut, 0.2f, 0.125f},   {kEaseInOut, 0.8f, 0.875f},   {kEaseInOut, 1.0f, 1.0f},
                        {kEaseOut, 1.0f, 1.0f},       {kEaseOut, 0.9f, 0.9753086f}, {kEaseNone, 0.3f, 0.3f},
                        {kEaseInOut, 0.1f, 0.0625f},  {kEaseIn, 0.0f, 0.0f}};
    for (const Row& row : rows)
    {
        const FadeEffect fade = Timed<FadeEffect>(1.0f, 2.0f, row.easing);
        // Start 1 and duration 2 put p = 0.5 at 2000000 microseconds; the tolerance below absorbs
        // the cut to whole microseconds and float rounding.
        const int64_t t = int64_t((1.0 + 2.0 * row.p) * 1e6);
        EXPECT_NEAR(EffectProgress(fade, t), row.expected, 2e-5f) << int(row.easing) << " " << row.p;
    }
}

TEST(TextEffectProgress, TimingEdges)
{
    const MoveEffect zero = Timed<MoveEffect>(0.5f, 0.0f);
    EXPECT_EQ(EffectProgress(zero, 499 * kEvalMs), 0.0f);
    EXPECT_EQ(EffectProgress(zero, 500 * kEvalMs), 1.0f);
    EXPECT_EQ(EffectProgress(zero, 9000 * kEvalMs), 1.0f);
    const MoveEffect timed = Timed<MoveEffect>(0.25f, 1.0f);
    EXPECT_EQ(EffectProgress(timed, 0), 0.0f);
    EXPECT_NEAR(EffectProgress(timed, 500 * kEvalMs), 0.25f, 1e-6f);
    EXPECT_EQ(EffectProgress(timed, 5000 * kEvalMs), 1.0f);
    EXPECT_TRUE(EffectIsStarted(timed, 250 * kEvalMs));
    EXPECT_FALSE(EffectIsStarted(timed, 249 * kEvalMs));
    EXPECT_FALSE(EffectIsOver(timed, 1250 * kEvalMs));
    EXPECT_TRUE(EffectIsOver(timed, 1251 * kEvalMs));

    // One effect is taken through the states in order. 3 is set by hand, since the update itself
    // goes no further than 2, and must survive a later call.
    MoveEffect state = Timed<MoveEffect>(0.25f, 1.0f);
    UpdateEffectTiming(state, 100 * kEvalMs);
    EXPECT_EQ(state.timingState, 0);
    UpdateEffectTiming(state, 300 * kEvalMs);
    EXPECT_EQ(state.timingState, 1);
    UpdateEffectTiming(state, 2000 * kEvalMs);
    EXPECT_EQ(state.timingState, 2);
    state.timingState = 3;
    UpdateEffectTiming(state, 3000 * kEvalMs);
    EXPECT_EQ(state.timingState, 3);
    // Waiting straight past the end also finishes.
    MoveEffect late = Timed<MoveEffect>(0.25f, 1.0f);
    UpdateEffectTiming(late, 9000 * kEvalMs);
    EXPECT_EQ(late.timingState, 2);
}

// The effect lasts 2 seconds, so the noise is sampled at 2 * p * 30, which is 6 for p = 0.1.
// Easing is off, which makes p itself the value the noise modes work on.
TEST(TextEffectProgress, NoiseFollowsTheCosineNoise)
{
    for (float p : {0.1f, 0.37f, 0.8f})
    {
        const int64_t t = int64_t(double(p) * 2.0 * 1e6);
        const float x = 2.0f * p * 30.0f;
        const float n = KoMathVPU::CosineNoise1D(x);
        const auto clamp = [](float v) { return v < 0 ? 0.0f : (v > 1 ? 1.0f : v); };
        EXPECT_NEAR(EffectProgress(Timed<MoveEffect>(0, 2.0f, 0, kNoiseRandom), t), clamp((n + 1) * 0.5f), 1e-5f);
        EXPECT_NEAR(EffectProgress(Timed<MoveEffect>(0, 2.0f, 0, kNoiseIn), t), clamp(p + n * p), 1e-5f);
        EXPECT_NEAR(EffectProgress(Timed<MoveEffect>(0, 2.0f, 0, kNoiseOut), t), clamp(p + (1 - p) * n), 1e-5f);
    }
}

// Without easing, one second from clock 0 makes progress equal to the time in seconds: 250 ms is
// 0.25 and 500 ms is 0.5.
TEST(TextEffectEvaluate, NumericKinds)
{
    const int64_t half = 500 * kEvalMs;
    FadeEffect fade = Timed<FadeEffect>(0, 1.0f);
    fade.mode = 1;
    EXPECT_FLOAT_EQ(EvaluateFade(fade, 250 * kEvalMs), 0.75f);
    fade.mode = 2;
    fade.from = 0.2f;
    fade.to = 0.8f;
    EXPECT_FLOAT_EQ(EvaluateFade(fade, half), 0.5f);
    fade.mode = 0;
    EXPECT_FLOAT_EQ(EvaluateFade(fade, 250 * kEvalMs), 0.25f);

    FadeToEffect fadeTo = Timed<FadeToEffect>(0, 1.0f);
    fadeTo.target = 0.2f;
    // The blend starts from the caller's current value: 1 + 0.5 * (0.2 - 1) = 0.6.
    EXPECT_FLOAT_EQ(EvaluateFadeTo(fadeTo, half, 1.0f), 0.6f);

    MoveEffect move = Timed<MoveEffect>(0, 1.0f);
    move.x = 200;
    move.y = -100;
    move.z = 7;
    const KoMathVPU::Vector4 m = EvaluateMove(move, 250 * kEvalMs);
    EXPECT_FLOAT_EQ(m.x, 50.0f);
    EXPECT_FLOAT_EQ(m.y, -25.0f);
    EXPECT_FLOAT_EQ(m.z, 1.75f);
    ApproachEffect approach = Timed<ApproachEffect>(0, 1.0f);
    approach.x = 40;
    approach.z = -8;
    const KoMathVPU::Vector4 a = EvaluateApproach(approach, 250 * kEvalMs);
    EXPECT_FLOAT_EQ(a.x, 30.0f);
    EXPECT_FLOAT_EQ(a.z, -6.0f);

    MoveToEffect to = Timed<MoveToEffect>(0, 1.0f);
    to.x = 100;
    to.y = 50;
    float x = 20, y = 10;
    // x and y are both input and output here: 20 + 80 * 0.5 = 60 and 10 + 40 * 0.5 = 30.
    EvaluateMoveTo(to, half, x, y);
    EXPECT_FLOAT_EQ(x, 60.0f);
    EXPECT_FLOAT_EQ(y, 30.0f);
    MoveFromEffect from = Timed<MoveFromEffect>(0, 1.0f);
    from.x = -100;
    from.y = 0;
    // Set again because the call above overwrote them; x then becomes -100 + 200 * 0.25 = -50.
    x = 100, y = 40;
    EvaluateMoveFrom(from, 250 * kEvalMs, x, y);
    EXPECT_FLOAT_EQ(x, -50.0f);
    EXPECT_FLOAT_EQ(y, 10.0f);

    ScaleEffect scale = Timed<ScaleEffect>(0, 1.0f);
    scale.from = 1.0f;
    scale.to = 2.0f;
    EXPECT_FLOAT_EQ(EvaluateScale(scale, half), 1.5f);
    ScaleXYEffect xy = Timed<ScaleXYEffect>(0, 1.0f);
    xy.xFrom = 1.0f;
    xy.xTo = 3.0f;
    xy.yFrom = 0.5f;
    xy.yTo = 0.25f;
    EvaluateScaleXY(xy, half, x, y);
    EXPECT_FLOAT_EQ(x, 2.0f);
    EXPECT_FLOAT_EQ(y, 0.375f);

    RotateEffect rotate = Timed<RotateEffect>(0, 1.0f);
    rotate.degrees = 90;
    EXPECT_FLOAT_EQ(EvaluateRotate(rotate, half), 45.0f);
    RotateToEffect rotateTo = Timed<RotateToEffect>(0, 1.0f);
    rotateTo.degrees = 90;
    // Goes from the caller's 10 towards 90: 10 + 0.25 * 80 = 30. The from kind below runs the
    // other way: 90 - 0.25 * 80 = 70.
    EXPECT_FLOAT_EQ(EvaluateRotateTo(rotateTo, 250 * kEvalMs, 10.0f), 30.0f);
    RotateFromEffect rotateFrom = Timed<RotateFromEffect>(0, 1.0f);
    rotateFrom.degrees = 90;
    EXPECT_FLOAT_EQ(EvaluateRotateFrom(rotateFrom, 250 * kEvalMs, 10.0f), 70.0f);
    Rotate3DEffect r3 = Timed<Rotate3DEffect>(0, 1.0f);
    r3.x = 1;
    r3.y = 2;
    r3.z = 3;
    r3.w = 4;
    const KoMathVPU::Vector4 r = EvaluateRotate3D(r3, half);
    EXPECT_FLOAT_EQ(r.y, 1.0f);
    EXPECT_FLOAT_EQ(r.w, 2.0f);

    PixelateEffect pixel = Timed<PixelateEffect>(0, 1.0f);
    pixel.amount = 8;
    pixel.direction = 1;
    EXPECT_FLOAT_EQ(EvaluatePixelate(pixel, 250 * kEvalMs), 6.0f);
    pixel.direction = 0;
    EXPECT_FLOAT_EQ(EvaluatePixelate(pixel, 250 * kEvalMs), 2.0f);
}

// Neighbouring bytes move in opposite directions, so a carry between them would show. FF to 00 and
// 00 to FF both reach 127.5, cut to 7F; 00 to 20 gives 10, and 80 to 00 gives 40.
TEST(TextEffectEvaluate, TintLerpsEachByte)
{
    const TintEffect tint = Timed<TintEffect>(0, 1.0f);
    EXPECT_EQ(EvaluateTint(tint, 500 * kEvalMs, 0xFF000080u, 0x00FF2000u), 0x7F7F1040u);
    EXPECT_EQ(EvaluateTint(tint, 0, 0x12345678u, 0xFFFFFFFFu), 0x12345678u);
    EXPECT_EQ(EvaluateTint(tint, 2000 * kEvalMs, 0x12345678u, 0x89ABCDEFu), 0x89ABCDEFu);
}

// 1e9 * 0.00003 is 30000, far past the limit of 100, so it is the clamp that is tested. Steps of
// 37 ms end at 999 ms.
TEST(TextEffectEvaluate, ShakeStaysWithinAHundred)
{
    ShakeEffect shake = Timed<ShakeEffect>(0, 1.0f);
    shake.vector = KoMathVPU::Vector4{1e9f, -1e9f, 1e9f, 0.0f};
    shake.randomFactor = 0.5f;
    for (int64_t ms = 0; ms <= 1000; ms += 37)
    {
        const KoMathVPU::Vector4 v = EvaluateShake(shake, ms * kEvalMs);
        EXPECT_LE(std::fabs(v.x), 100.0f);
        EXPECT_LE(std::fabs(v.y), 100.0f);
        EXPECT_LE(std::fabs(v.z), 100.0f);
    }
    // At the start the curve is still whole: k = 1, g = 0.
    shake.vector = KoMathVPU::Vector4{1000.0f, 2000.0f, 3000.0f, 0.0f};
    // The three results are -0.075, 0.06 and 0.162; x takes in half of z through randomFactor.
    const KoMathVPU::Vector4 first = EvaluateShake(shake, 0);
    EXPECT_FLOAT_EQ(first.x, -(1000.0f + 3000.0f * 0.5f) * 0.00003f);
    EXPECT_FLOAT_EQ(first.y, 2000.0f * 0.00003f);
    EXPECT_FLOAT_EQ(first.z, 3000.0f * 0.00003f * 1.8f);
    // At the end k = 0: no offset.
    const KoMathVPU::Vector4 last = EvaluateShake(shake, 1000 * kEvalMs);
    EXPECT_EQ(last.y, 0.0f);
}

// The window is open at its start and closed at its end: with a duration of 250 ms, elapsed times
// of 1 and 250 ms pass, while 0 and 251 ms fail.
TEST(TextEffectEvaluate, PlaySoundOnlyWhileRunning)
{
    PlaySoundEffect sound = Timed<PlaySoundEffect>(0.5f, 0.25f);
    sound.soundId = 42;
    EffectSoundRequest request{9, 9, 9, 9};
    EXPECT_FALSE(PlaySoundRequest(sound, 500 * kEvalMs, request));
    ASSERT_TRUE(PlaySoundRequest(sound, 501 * kEvalMs, request));
    EXPECT_EQ(request.requestId, sound.requestId);
    EXPECT_EQ(request.sound, 42u);
    EXPECT_EQ(request.flags, 0x1000000u);
    EXPECT_TRUE(PlaySoundRequest(sound, 750 * kEvalMs, request));
    EXPECT_FALSE(PlaySoundRequest(sound, 751 * kEvalMs, request));
}

TEST(TextEffectText, TypeOutRevealsAndBlinks)
{
    TypeOutEffect type = Timed<TypeOutEffect>(0, 2.0f);
    type.charactersPerSecond = 10;
    WideText source(u"Hello racer");
    WideText out;
    // 10 characters per second for 0.25 seconds make 2.5, cut to 2. 250 is below 266, so there is
    // no cursor yet.
    ASSERT_TRUE(TypeOutText(type, source.string, out.string, 250 * kEvalMs, nullptr, nullptr));
    EXPECT_EQ(out.Str(), u"He");
    // 300 ms: 300 mod 530 >= 266 shows the cursor.
    ASSERT_TRUE(TypeOutText(type, source.string, out.string, 300 * kEvalMs, nullptr, nullptr));
    EXPECT_EQ(out.Str(), std::u16string(u"Hel") + char16_t(0xE044));
    // At 0 nothing has elapsed: no cursor even though the blink would show at 266.
    ASSERT_TRUE(TypeOutText(type, source.string, out.string, 0, nullptr, nullptr));
    EXPECT_EQ(out.Str(), u"");
    // Beyond the text: false, the caller keeps the full text.
    EXPECT_FALSE(TypeOutText(type, source.string, out.string, 1200 * kEvalMs, nullptr, nullptr));

    // Without a speed the rate stretches the progress; a typing sound is queued when asked.
    TypeOutEffect rated = Timed<TypeOutEffect>(0, 2.0f);
    rated.rate = 2.0f;
    const uint32_t words[2] = {0xAB, 0xCD};
    EffectSoundRequest typing{};
    // Progress 0.3 times the rate 2 gives 0.6. 600 mod 530 is 70, so the blink is off and the
    // plain text can be compared.
    ASSERT_TRUE(TypeOutText(rated, source.string, out.string, 600 * kEvalMs, words, &typing));
    EXPECT_EQ(out.Str(), u"Hello "); // 11 x 0.6 = 6.6
    EXPECT_EQ(typing.requestId, rated.requestId);
    EXPECT_EQ(typing.sound, 0xABu);
    EXPECT_EQ(typing.flags, 0xCDu);
    // 0.55 * 2 is clamped to 1, and a count equal to the length still returns true.
    ASSERT_TRUE(TypeOutText(rated, source.string, out.string, 1100 * kEvalMs, nullptr, nullptr));
    EXPECT_EQ(out.Str(), u"Hello racer");
}

// Next returns the upper word before it steps, so state 1 first gives 0, and the second call gives
// the upper word of the state checked in between.
TEST(TextEffectText, GeneratorStepsAsTheGame)
{
    EffectRandom random{1};
    EXPECT_EQ(random.Next(), 0u);
    EXPECT_EQ(random.state, 0x5851F42D4C957F2Eull);
    EXPECT_EQ(random.Next(), 0x5851F42Du);
}

// The source has eight units with line breaks at 2 and 5. The random and shuffle modes must leave
// the breaks in place, while the password mode covers them with stars.
TEST(TextEffectText, DecodeRevealsInOrderAndKeepsLineBreaks)
{
    WideText source(u"AB\nCD\nEF");
    WideText charset(u"xyz");
    WideText out;
    for (uint8_t scramble : {0, 1})
    {
        DecodeEffect decode = Timed<DecodeEffect>(0, 1.0f);
        decode.scramble = scramble;
        decode.order = 1;
        // Divided by 3 and combined with the seed 77, these clocks start the generator from three
        // different states; the checks below must hold for each.
        for (uint64_t clock : {0ull, 3ull, 999999ull})
        {
            ASSERT_TRUE(DecodeText(decode, source.string, out.string, charset.string, 77, clock, 250 * kEvalMs));
            const std::u16string s = out.Str();
            ASSERT_EQ(s.size(), 8u);
            EXPECT_EQ(s[2], u'\n');
            EXPECT_EQ(s[5], u'\n');
            // 8 x 0.25 = 2 units revealed in linear order.
            EXPECT_EQ(s.substr(0, 2), u"AB");
        }
    }
    // Random scramble draws from the charset only.
    DecodeEffect random = Timed<DecodeEffect>(0, 1.0f);
    random.scramble = 0;
    random.order = 1;
    ASSERT_TRUE(DecodeText(random, source.string, out.string, charset.string, 5, 12, 0));
    for (char16_t c : out.Str())
        EXPECT_TRUE(c == u'\n' || c == u'x' || c == u'y' || c == u'z');

    // Password: all stars, one charset unit at the next reveal place, revealed ones shown.
    DecodeEffect password = Timed<DecodeEffect>(0, 1.0f);
    password.scramble = 2;
    password.order = 1;
    ASSERT_TRUE(DecodeText(password, source.string, out.string, charset.string, 5, 12, 250 * kEvalMs));
    const std::u16string p = out.Str();
    EXPECT_EQ(p.substr(0, 2), u"AB");
    EXPECT_TRUE(p[2] == u'x' || p[2] == u'y' || p[2] == u'z');
    EXPECT_EQ(p.substr(3), u"*****");

    // Direction out reveals n - count.
    DecodeEffect out2 = Timed<DecodeEffect>(0, 1.0f);
    out2.scramble = 2;
    out2.order = 1;
    out2.direction = 1;
    // The count has reached 8, so 8 - 8 = 0 units are revealed, and no place is left for a random
    // character.
    ASSERT_TRUE(DecodeText(out2, source.string, out.string, charset.string, 5, 12, 1000 * kEvalMs));
    EXPECT_EQ(out.Str(), u"********");
    // At 0 all 8 units are revealed, which also overwrites the random character put at the first
    // place.
    ASSERT_TRUE(DecodeText(out2, source.string, out.string, charset.string, 5, 12, 0));
    EXPECT_EQ(out.Str(), u"AB\nCD\nEF");
}

// Repeats the function's pick-and-fill steps from the same seed. A charset of one character makes
// the single random place predictable whatever the clock and element seed.
TEST(TextEffectText, DecodeRandomOrderIsAFixedPermutation)
{
    WideText source(u"ABCDEFGH");
    WideText charset(u"-");
    WideText out;
    DecodeEffect decode = Timed<DecodeEffect>(0, 1.0f);
    decode.scramble = 2;
    decode.order = 0;
    decode.charactersPerSecond = 0;
    // The permutation from the fixed seed, worked by hand from the generator.
    EffectRandom random{kDecodeOrderSeed};
    uint8_t remaining[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    uint8_t order[8];
    for (uint32_t i = 0, left = 8; i < 8; ++i, --left)
    {
        const uint32_t pick = random.Next() % left;
        order[i] = remaining[pick];
        remaining[pick] = remaining[left - 1];
    }
    // Half way, 8 * 0.5 = 4 places are revealed, which leaves the fifth in the order for the
    // charset character.
    ASSERT_TRUE(DecodeText(decode, source.string, out.string, charset.string, 0, 0, 500 * kEvalMs));
    const std::u16string s = out.Str();
    std::u16string expected(u"********");
    for (int k = 0; k < 4; ++k)
        expected[order[k]] = u"ABCDEFGH"[order[k]];
    expected[order[4]] = u'-';
    EXPECT_EQ(s, expected);
    // The first reveal place of the fixed seed's permutation: 0x3F8F9EAC % 8 = 4.
    EXPECT_EQ(order[0], 4);
}

// Only the first 255 units are scrambled, so of 300 the last 45 keep the source text. The charset
// of one character makes the result exact.
TEST(TextEffectText, DecodeScramblesAtMost255Units)
{
    std::u16string longText(300, u'A');
    WideText source(longText.c_str());
    WideText charset(u"Z");
    WideText out;
    DecodeEffect decode = Timed<DecodeEffect>(0, 1.0f);
    decode.scramble = 0;
    decode.order = 1;
    ASSERT_TRUE(DecodeText(decode, source.string, out.string, charset.string, 1, 1, 0));
    const std::u16string s = out.Str();
    ASSERT_EQ(s.size(), 300u);
    EXPECT_EQ(s.substr(0, 255), std::u16string(255, u'Z'));
    EXPECT_EQ(s.substr(255), std::u16string(45, u'A'));
    // A count beyond the 255 scrambled units gives up.
    decode.charactersPerSecond = 1000;
    // 1000 per second over 256 ms make 256, one more than 255, although the text itself has 300
    // units.
    EXPECT_FALSE(DecodeText(decode, source.string, out.string, charset.string, 1, 1, 256 * kEvalMs));
}

// With a step of 0.25 the number moves on at 250, 500, 750 and 1000 ms. The same out is passed
// throughout because each new number is worked out from the one shown, and dt matches the loop's
// stride so that no step is missed.
TEST(TextEffectText, CountUpChangesAtMostOncePerStep)
{
    CountUpEffect count = Timed<CountUpEffect>(0, 1.0f);
    count.step = 0.25f;
    count.direction = 0;
    WideText source(u"Cash 1000 now");
    WideText out(u"Cash 0 now");
    std::u16string last = out.Str();
    int changes = 0;
    const int64_t dt = 50 * kEvalMs;
    for (int64_t t = dt; t <= 1200 * kEvalMs; t += dt)
    {
        ASSERT_TRUE(CountUpText(count, source.string, out.string, t, dt));
        if (out.Str() != last)
            ++changes;
        last = out.Str();
    }
    EXPECT_LE(changes, 4);
    EXPECT_GE(changes, 3);
    EXPECT_EQ(out.Str(), u"Cash 1000 now");

    WideText plain(u"no digits");
    // The clock is still in step 0, where the call does not return early and so gets as far as
    // looking for a number.
    EXPECT_FALSE(CountUpText(count, plain.string, out.string, 100 * kEvalMs, 100 * kEvalMs));
}

// With a bound value both ends of the count are known, so the number already in out plays no part
// and one object serves both directions.
TEST(TextEffectText, CountUpFromABoundValue)
{
    CountUpEffect count = Timed<CountUpEffect>(0, 1.0f);
    count.step = 0.5f;
    count.readerReady = 1;
    count.boundValue = 200.0f;
    WideText source(u"x100");
    WideText out(u"x100");
    // Direction 0 counts from the text's number to the bound value.
    count.direction = 0;
    // 0.6 / 0.5 is step 1 and 0.4 / 0.5 is step 0, so the text is rewritten: 0.5 * (200 - 100) +
    // 100 = 150.
    ASSERT_TRUE(CountUpText(count, source.string, out.string, 600 * kEvalMs, 200 * kEvalMs));
    EXPECT_EQ(out.Str(), u"x150");
    // Direction 1 from the bound value to the text's number.
    count.direction = 1;
    ASSERT_TRUE(CountUpText(count, source.string, out.string, 600 * kEvalMs, 200 * kEvalMs));
    EXPECT_EQ(out.Str(), u"x150");
    // Step 0 is rewritten even when the step has not changed, and shows the bound value the count
    // begins from.
    ASSERT_TRUE(CountUpText(count, source.string, out.string, 0, 0));
    EXPECT_EQ(out.Str(), u"x200");
    // The last step reaches the text's number; later calls in the same step change nothing.
    ASSERT_TRUE(CountUpText(count, source.string, out.string, 1100 * kEvalMs, 200 * kEvalMs));
    EXPECT_EQ(out.Str(), u"x100");
    // A number this count would not produce, so a rewrite would show. 1.3 and 1.5 seconds both lie
    // in step 2.
    out.string.Assign(u"x7");
    ASSERT_TRUE(CountUpText(count, source.string, out.string, 1500 * kEvalMs, 200 * kEvalMs));
    EXPECT_EQ(out.Str(), u"x7");
}
