/*
 * Checks the conversions between the game's input units and SDL's by plain value, with no device
 * opened. A small builder makes effect descriptions, ToSdlEffect turns them into SDL records, and
 * ApplyEffectParameters then writes new parameters into a finished record, the same two steps a
 * live effect goes through. The rest feeds tables of edge values to the single converters for
 * magnitudes, gain, length, axes, hats, triggers and sticks. The expected numbers fix the rounding
 * and clamping, so a change from rounding to truncation shows up here.
 */
#include "desktop/sdl_input_backend.h"

#include <gtest/gtest.h>

// The game's effects as SDL's effect records, without a device: SDL makes no virtual haptics.
namespace
{
// Builds a description with full gain, so magnitudes reach SDL unscaled, and with its parameters
// left at zero. Both axis slots and both directions are filled whatever the axis count; the
// conversion has to decide from axisCount which of them count.
input::EffectDescription Effect(input::EffectKind kind, uint32_t flags, uint32_t axes, int32_t d0, int32_t d1)
{
    input::EffectDescription e = {};
    e.kind = kind;
    e.flags = flags | input::kEffectObjectOffsets;
    e.axisCount = axes;
    e.axes[0] = input::kAxisOffsetX;
    e.axes[1] = input::kAxisOffsetY;
    e.directions[0] = d0;
    e.directions[1] = d1;
    e.duration = input::kInfiniteDuration;
    e.gain = 10000;
    e.triggerButton = input::kNoTriggerButton;
    return e;
}
} // namespace

TEST(SdlEffect, TheWheelsEffectsAsCreated)
{
    // The square wave of a wheel: one axis, all parameters 0.
    const SDL_HapticEffect square =
        desktop::ToSdlEffect(Effect(input::EffectKind::SquareWave, input::kEffectCartesian, 1, 0, 0));
    EXPECT_EQ(square.type, SDL_HAPTIC_SINE);
    EXPECT_EQ(square.periodic.direction.type, SDL_HAPTIC_CARTESIAN);
    // The direction given was 0, yet a one-axis effect needs a side to push to: anything not
    // negative becomes 1.
    EXPECT_EQ(square.periodic.direction.dir[0], 1);
    EXPECT_EQ(square.periodic.direction.dir[1], 0);
    EXPECT_EQ(square.periodic.length, SDL_HAPTIC_INFINITY);
    EXPECT_EQ(square.periodic.button, 0);
    EXPECT_EQ(square.periodic.magnitude, 0);
    EXPECT_EQ(square.periodic.period, 0);
    EXPECT_EQ(square.periodic.delay, 0);

    // The spring: offset 0, both coefficients and saturations 10000, dead band 0.
    input::EffectDescription springDescription = Effect(input::EffectKind::Spring, input::kEffectCartesian, 1, 1, 0);
    // The fields run offset, positive and negative coefficient, positive and negative saturation,
    // dead band. Coefficients end on SDL's signed scale (10000 becomes 32767), saturations on its
    // unsigned one (10000 becomes 65535).
    springDescription.parameters.condition = {0, 10000, 10000, 10000, 10000, 0};
    const SDL_HapticEffect spring = desktop::ToSdlEffect(springDescription);
    EXPECT_EQ(spring.type, SDL_HAPTIC_SPRING);
    EXPECT_EQ(spring.condition.direction.type, SDL_HAPTIC_CARTESIAN);
    EXPECT_EQ(spring.condition.direction.dir[0], 1);
    EXPECT_EQ(spring.condition.length, SDL_HAPTIC_INFINITY);
    // The game describes one axis, but the conversion repeats its condition on the three axes of
    // SDL's record.
    for (int axis = 0; axis < 3; ++axis)
    {
        EXPECT_EQ(spring.condition.center[axis], 0);
        EXPECT_EQ(spring.condition.right_coeff[axis], 32767);
        EXPECT_EQ(spring.condition.left_coeff[axis], 32767);
        EXPECT_EQ(spring.condition.right_sat[axis], 65535);
        EXPECT_EQ(spring.condition.left_sat[axis], 65535);
        EXPECT_EQ(spring.condition.deadband[axis], 0);
    }

    // The constant force of other devices: polar, 18000 on both axes, magnitude 0.
    const SDL_HapticEffect constant =
        desktop::ToSdlEffect(Effect(input::EffectKind::ConstantForce, input::kEffectPolar, 2, 18000, 18000));
    EXPECT_EQ(constant.type, SDL_HAPTIC_CONSTANT);
    EXPECT_EQ(constant.constant.direction.type, SDL_HAPTIC_POLAR);
    // A polar direction is a single angle, so the first entry alone is carried over and the second
    // 18000 is dropped.
    EXPECT_EQ(constant.constant.direction.dir[0], 18000);
    EXPECT_EQ(constant.constant.length, SDL_HAPTIC_INFINITY);
    EXPECT_EQ(constant.constant.level, 0);
}

TEST(SdlEffect, TheOutputsParametersInSdlUnits)
{
    // The magnitudes pin the rounding: 5000 * 32767 / 10000 is 16383.5 and goes to 16384, while
    // -2500 gives -8191.75 and goes to -8192. Periods are cut instead, so 87500 microseconds
    // become 87 milliseconds, not 88.
    struct PeriodicCase
    {
        int32_t magnitude, period;
        int16_t sdlMagnitude;
        uint16_t sdlPeriod;
    } periodic[] = {
        {5000, 50000, 16384, 50},   // full vibration: a = 1
        {-2500, 87500, -8192, 87},  // microseconds cut to milliseconds
        {0, 125000, 0, 125},        // still
        {10000, 125000, 32767, 125},
        {-10000, 1000, -32767, 1},
    };
    for (const PeriodicCase& c : periodic)
    {
        SDL_HapticEffect e =
            desktop::ToSdlEffect(Effect(input::EffectKind::SquareWave, input::kEffectCartesian, 1, 0, 0));
        input::EffectParameters p = {};
        p.periodic = {c.magnitude, 0, 0, c.period};
        // Writes into the finished record, as a running effect does when the game changes its
        // parameters; length and direction must survive this.
        desktop::ApplyEffectParameters(e, input::EffectKind::SquareWave, 10000, p);
        EXPECT_EQ(e.periodic.magnitude, c.sdlMagnitude) << c.magnitude;
        EXPECT_EQ(e.periodic.period, c.sdlPeriod) << c.period;
        EXPECT_EQ(e.periodic.offset, 0);
        EXPECT_EQ(e.periodic.phase, 0);
        EXPECT_EQ(e.periodic.length, SDL_HAPTIC_INFINITY) << "only the type-specific part changes";
        EXPECT_EQ(e.periodic.direction.dir[0], 1);
    }

    // Offset and coefficient use the signed scale: 3000 gives 9830.1, so 9830. Saturation uses the
    // unsigned one: 8055 * 6.5535 is 52788.4, so 52788, and 4028 gives 26397.498, which just stays
    // at 26397.
    struct SpringCase
    {
        int32_t offset, coefficient, saturation;
        int16_t center, sdlCoefficient;
        uint16_t sdlSaturation;
    } springs[] = {
        {-10000, 3000, 8055, -32767, 9830, 52788},
        {10000, 10000, 8055, 32767, 32767, 52788},
        {0, 0, 0, 0, 0, 0},
        {5000, 6000, 4028, 16384, 19660, 26397},
    };
    for (const SpringCase& c : springs)
    {
        SDL_HapticEffect e = desktop::ToSdlEffect(Effect(input::EffectKind::Spring, input::kEffectCartesian, 1, 1, 0));
        input::EffectParameters p = {};
        p.condition = {c.offset, c.coefficient, c.coefficient, c.saturation, c.saturation, 0};
        desktop::ApplyEffectParameters(e, input::EffectKind::Spring, 10000, p);
        for (int axis = 0; axis < 3; ++axis)
        {
            EXPECT_EQ(e.condition.center[axis], c.center) << c.offset;
            EXPECT_EQ(e.condition.right_coeff[axis], c.sdlCoefficient) << c.coefficient;
            EXPECT_EQ(e.condition.left_coeff[axis], c.sdlCoefficient) << c.coefficient;
            EXPECT_EQ(e.condition.right_sat[axis], c.sdlSaturation) << c.saturation;
            EXPECT_EQ(e.condition.left_sat[axis], c.sdlSaturation) << c.saturation;
            EXPECT_EQ(e.condition.deadband[axis], 0);
        }
    }
}

TEST(SdlEffect, UnitsAtTheirEdges)
{
    // Values beyond 10000 either way are clamped before scaling. The negative end is -32767, not
    // -32768, so both directions stay equally strong; 1 gives 3.28 and rounds to 3.
    struct MagnitudeCase
    {
        int32_t in;
        int16_t out;
    } magnitudes[] = {{10000, 32767}, {-10000, -32767}, {1, 3}, {20000, 32767}, {-20000, -32767}, {0, 0}};
    for (const MagnitudeCase& c : magnitudes)
        EXPECT_EQ(desktop::SdlMagnitude(c.in), c.out) << c.in;

    // Gain turns into whole percent by integer division, so 99 falls to 0, and anything above
    // 10000 stays at 100.
    struct GainCase
    {
        uint32_t in;
        int32_t out;
    } gains[] = {{10000, 100}, {5000, 50}, {0, 0}, {99, 0}, {12000, 100}};
    for (const GainCase& c : gains)
        EXPECT_EQ(desktop::SdlGain(c.in), c.out) << c.in;

    EXPECT_EQ(desktop::SdlLength(input::kInfiniteDuration), SDL_HAPTIC_INFINITY);
    EXPECT_EQ(desktop::SdlLength(1500000), 1500u);
    // The unsigned scale has no negative side; -5 is cut to 0 rather than wrapping to a large
    // value.
    EXPECT_EQ(desktop::SdlUnsignedMagnitude(-5), 0);
    EXPECT_EQ(desktop::SdlUnsignedMagnitude(10000), 65535);

    // An effect at half gain plays at half magnitude; a trigger button counts from 1 in SDL.
    input::EffectDescription half = Effect(input::EffectKind::ConstantForce, input::kEffectPolar, 2, 9000, 0);
    half.gain = 5000;
    half.triggerButton = 0;
    half.duration = 2000000;
    // Gain comes first: -10000 * 5000 / 10000 is -5000. Scaling then gives -16383.5, which rounds
    // away from zero to -16384.
    half.parameters.constantMagnitude = -10000;
    const SDL_HapticEffect e = desktop::ToSdlEffect(half);
    EXPECT_EQ(e.constant.level, -16384);
    EXPECT_EQ(e.constant.button, 1);
    EXPECT_EQ(e.constant.length, 2000u);
    EXPECT_EQ(e.constant.direction.dir[0], 9000);
}

TEST(SdlJoystickUnits, AxesHatsTriggersAndSticks)
{
    // A shift by 32768 maps the signed range onto 0 to 65535 without loss, so an axis at rest
    // reads 32768.
    EXPECT_EQ(desktop::JoystickAxisValue(-32768), 0);
    EXPECT_EQ(desktop::JoystickAxisValue(-1), 32767);
    EXPECT_EQ(desktop::JoystickAxisValue(0), 32768);
    EXPECT_EQ(desktop::JoystickAxisValue(32767), 65535);

    // Angles run clockwise from up. Opposite directions pressed together name no angle and read
    // 0xFFFF, like a centred hat.
    struct HatCase
    {
        uint8_t hat;
        uint32_t hundredths;
    } hats[] = {{SDL_HAT_UP, 0},           {SDL_HAT_RIGHTUP, 4500},   {SDL_HAT_RIGHT, 9000},
                {SDL_HAT_RIGHTDOWN, 13500}, {SDL_HAT_DOWN, 18000},     {SDL_HAT_LEFTDOWN, 22500},
                {SDL_HAT_LEFT, 27000},     {SDL_HAT_LEFTUP, 31500},   {SDL_HAT_CENTERED, 0xFFFF},
                {SDL_HAT_UP | SDL_HAT_DOWN, 0xFFFF}};
    for (const HatCase& c : hats)
        EXPECT_EQ(desktop::JoystickHatValue(c.hat), c.hundredths) << int(c.hat);

    // 3212 tells rounding from truncation: 3212 * 255 / 32767 is 24.997, which must read 25 and
    // not 24. Negative input counts as a released trigger.
    struct TriggerCase
    {
        int16_t in;
        uint8_t out;
    } triggers[] = {{0, 0}, {32767, 255}, {3212, 25}, {-5, 0}, {16384, 128}};
    for (const TriggerCase& c : triggers)
        EXPECT_EQ(desktop::PadTriggerValue(c.in), c.out) << c.in;

    // Flipping -32768 would give 32768, which int16_t cannot hold, so it stops at 32767; the other
    // end flips to -32767 exactly.
    EXPECT_EQ(desktop::PadStickY(-32768), 32767);
    EXPECT_EQ(desktop::PadStickY(32767), -32767);
    EXPECT_EQ(desktop::PadStickY(0), 0);
    EXPECT_EQ(desktop::PadStickY(100), -100);
}
