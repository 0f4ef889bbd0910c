/*
 * Drives the powertrain controller through scripted pedals, ignition, road speed and engine revs,
 * and checks the state, gear, clutch engagement and pedal demands that come out. A fixture owns a
 * hand-filled definition together with the controller, gearbox, engine and clutch bound to it. The
 * engine is not integrated here: a test sets the revs and they stay put, so a transition depends
 * on the scripted numbers and the controller's own timers. The random spread behind shift times is
 * shared between controllers and reseeded by constructing one, so drawn durations are checked as
 * ranges.
 */
#include "vehicle/powertrain.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

using KoMathVPU::Vector4;

namespace
{
using PS = EPowertrainState;

// Six gears (reverse and five forward); idle 800, limit 7000.
struct PowertrainFixture
{
    // The step the timing tolerances are built on: a timed phase ends on a whole step, so measured
    // times can differ from the set ones by up to 1/600 s.
    static constexpr float kDt = 1.0f / 600.0f;

    // The other members and the definition itself hold pointers into this object once the
    // constructor has run, so a fixture must stay where it was built. A copy would still point at
    // the first one's definition and flag.
    DrivetrainDefinition def;
    PowertrainController controller;
    Gearbox gearbox;
    EngineSpeed engine;
    ClutchState clutch;
    uint8_t topGearFlag = 0;

    // Inputs held by the script.
    float throttle = 0.0f;
    float brake = 0.0f;
    bool ignition = false;
    bool handbrake = false;
    float speed = 0.0f;
    float groundedTime = 5.0f;
    float tractionLoss = 0.0f;
    float brakeRamp = 0.0f;
    // The controls as the last step left them, kept so that a test can see what the controller
    // wrote back, such as a handbrake mask it forced on.
    DriveControls last;

    // Fills the definition by hand instead of deriving it through Refresh, since there are no
    // engine or gearbox records. The values come before the binds because binding and resetting
    // read them: the engine has its 800 idle revs straight after Bind, without a reset of its own.
    PowertrainFixture()
    {
        def.Reset();
        def.gearCount = 6;
        def.idleRpm = 800.0f;
        def.maxRpm = 7000.0f;
        def.shiftTime = 0.5f;
        def.crankDuration = 0.3f;
        def.limiterCutTime = 0.2f;
        // The definition keeps a pointer, not the value, so a test can change topGearFlag after
        // construction and the next step sees it.
        def.topGearNeedsInput = &topGearFlag;
        // Entry g is the speed to pass before gear g + 1 may be chosen. At 10 m/s only first's 8
        // is passed, so the gear for that speed is second; at 40 m/s fourth's 32 is passed and
        // fifth is open. Entry 0 is for rolling back: -1.5 m/s counts, -0.5 does not.
        const float thresholds[6] = {1.0f, 8.0f, 16.0f, 24.0f, 32.0f, 100.0f};
        const float ratios[6] = {-3.0f, 3.0f, 2.0f, 1.5f, 1.2f, 1.0f};
        for (int g = 0; g < 6; ++g)
        {
            def.gears[g].speedThreshold = KoMathVPU::Vector4Splat(thresholds[g]);
            def.gears[g].shiftUpRpm = KoMathVPU::Vector4Splat(g == 0 ? 1200.0f : 6000.0f);
            def.gears[g].ratio = KoMathVPU::Vector4Splat(ratios[g]);
            // With 2500 for second gear and up, 2000 rpm in third calls for a downshift while
            // still being well above the 800 idle, so a test can tell a downshift from a stall.
            def.gears[g].shiftDownRpm = KoMathVPU::Vector4Splat(g <= 1 ? 880.0f : 2500.0f);
        }
        def.enabled = 1;
        gearbox.Bind(&def);
        gearbox.Reset();
        engine.Bind(&def);
        clutch.Bind(&def);
        controller.BindDefinition(&def);
    }

    void SetRpm(float rpm) { engine.rpm = KoMathVPU::Vector4Splat(rpm); }

    void Step()
    {
        // The controls are built anew for every step because the controller may force the
        // handbrake mask on. Kept over, that mask would look like a pulled handbrake on the next
        // step.
        last = DriveControls{};
        // The throttle pedal travels in the y lane of the axes.
        last.axes = Vector4{0.0f, throttle, 0.0f, 0.0f};
        last.brake = KoMathVPU::Vector4Splat(brake);
        if (ignition)
            last.ignitionMask = KoMathVPU::Vector4Splat(~0u);
        if (handbrake)
            last.handbrakeMask = KoMathVPU::Vector4Splat(~0u);
        controller.Step(kDt, speed, Vector4{speed, 0.0f, 0.0f, 0.0f}, brakeRamp, tractionLoss, groundedTime,
                        last, engine, clutch, gearbox);
    }

    void Run(float seconds)
    {
        // Rounded, not truncated: a quotient such as 0.05 / kDt may land just under 30 in floating
        // point, and cutting it off would lose a step. A row lasting kDt gives exactly one step.
        const int steps = static_cast<int>(std::lround(seconds / kDt));
        for (int i = 0; i < steps; ++i)
            Step();
    }

    // Seconds spent in each state until `until` is first reached; the duration of the timed
    // phase as each state was entered.
    struct Trace
    {
        float time[16] = {};
        float enteredDuration[16] = {};
        bool reached = false;
    };
    // Charges a step's time to the state the step began in, and notes shiftDuration right after a
    // step that changed the state, before a later phase can overwrite it. The target is tested
    // after stepping, so a run may start in the state it waits for, provided the first step leaves
    // it. If that step stays put, the trace ends at once with reached set, which is why callers
    // check the gear as well.
    Trace RunUntil(PS until, float limit)
    {
        Trace t;
        PS previous = controller.state;
        for (float elapsed = 0.0f; elapsed < limit; elapsed += kDt)
        {
            t.time[uint32_t(controller.state)] += kDt;
            Step();
            if (controller.state != previous)
                t.enteredDuration[uint32_t(controller.state)] = controller.shiftDuration;
            previous = controller.state;
            if (controller.state == until)
            {
                t.reached = true;
                break;
            }
        }
        return t;
    }

    // Puts the controller straight into a gear with the clutch handled by ForceInGear. The reset
    // comes first because it clears timers, shift style and overrides, so a test that wants its
    // own values for those must set them after this call.
    void StartInGear(int32_t gear, float rpm, float forwardSpeed)
    {
        controller.Reset(true);
        controller.ForceInGear(clutch);
        gearbox.gear = gear;
        // Set by hand to the 6000 of the forward gear records, so the tests begin from a known
        // shift point and not a drawn one: 6500 rpm is above it, 5000 below.
        controller.shiftRpm = 6000.0f;
        SetRpm(rpm);
        speed = forwardSpeed;
    }
};
} // namespace

TEST(PowertrainTest, SharedSpreadSeed)
{
    // Constructing a controller reseeds the shared spread. Without this line the values would
    // depend on whatever earlier tests had drawn.
    PowertrainController c;
    const float table[8] = {1.19288969f, 1.70421982f, 1.76656675f, 1.73375201f,
                            1.22346330f, 1.14250064f, 1.71049786f, 1.93718958f};
    ShakeRandom& spread = PowertrainController::Spread();
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(spread.delayLine[i], table[i]) << i;
    // The two 32-bit seeds form one 64-bit state, with kSeedHigh in the upper half.
    EXPECT_EQ(spread.state, (uint64_t(3914865238u) << 32) | 641076120u);
    EXPECT_EQ(spread.index, 0u);
    EXPECT_EQ(PowertrainController::kJitter, 0.15f);
    EXPECT_EQ(PowertrainController::kRpmSpread, 50.0f);
    EXPECT_EQ(c.state, PS::Off);
    EXPECT_EQ(c.throttleLimit, 1.0f);
    EXPECT_EQ(c.reverseHoldTime, 2.0f);
    // A draw is a table entry less 1, so the first gives 1.19288969 - 1 = 0.19288969. It comes
    // last because drawing moves the shared generator on and would upset the checks of state and
    // index above.
    EXPECT_NEAR(spread.NextUnitFloat(), 0.19288969f, 1e-6f);
}

TEST(PowertrainTest, RecordsResetAndTopTwoGears)
{
    PowertrainFixture f;
    // Resets a filled definition, so the zero expected for first gear's shiftUpRpm replaces a real
    // 6000 and shows that the records are cleared. The gear checks below use a second fixture
    // because this one has lost its values.
    f.def.Reset();
    EXPECT_EQ(f.def.range.x, -1000.0f);
    EXPECT_EQ(f.def.range.w, -1000.0f);
    EXPECT_EQ(f.def.following.y, 1.0f);
    EXPECT_EQ(f.def.gears[7].ratio.x, 0.0f);
    EXPECT_EQ(f.def.gears[1].shiftUpRpm.x, 0.0f);
    EXPECT_EQ(f.def.torqueCurve.xs.y, 0.5f);

    PowertrainFixture g;
    // With a gearCount of 6 the highest index is 5, so the top two gears are 4 and 5.
    const bool top[6] = {false, false, false, false, true, true};
    for (int32_t gear = 0; gear < 6; ++gear)
    {
        g.gearbox.gear = gear;
        Vector4 out{};
        g.gearbox.IsInTopTwoGears(&out);
        EXPECT_EQ(DriveControls::MaskSet(out), top[gear]) << gear;
    }
    // The loop left the gearbox in gear 5, so returning to first is a real change. The input speed
    // goes to the definition's idle revs, not to 0.
    g.gearbox.Reset();
    EXPECT_EQ(g.gearbox.gear, 1);
    EXPECT_EQ(g.gearbox.inputSpeed.y, 800.0f);
    EXPECT_EQ(g.engine.rpm.x, 800.0f);

    // Only the x lane may be taken over. The 9s would otherwise end up in the y lane, which holds
    // the clutch load.
    g.clutch.SetEngagement(Vector4{0.25f, 9.0f, 9.0f, 9.0f});
    EXPECT_EQ(g.clutch.state.x, 0.25f);
    EXPECT_EQ(g.clutch.state.y, 0.0f);

    Vector4 mask{};
    for (PS s : {PS::UpshiftEngage, PS::DownshiftEngage, PS::InGear, PS::UpshiftChange})
    {
        g.controller.state = s;
        g.controller.IsInState10Or14(&mask);
        EXPECT_EQ(DriveControls::MaskSet(mask), s == PS::UpshiftEngage || s == PS::DownshiftEngage);
    }
}

// Pedal scripts: each row holds its inputs for a while, then the state, gear and demands are
// checked.
TEST(PowertrainTest, PedalScripts)
{
    struct Row
    {
        // How long the row's inputs are held before its checks. The checks see the last step
        // alone, so a state passed through within a row goes unnoticed.
        float seconds;
        float throttle, brake;
        bool ignition;
        float rpm;
        float speed;
        PS state;
        int32_t gear;         // -1: not checked
        float throttleDemand; // < 0: not checked
        float brakeDemand;
        float clutch;
    };
    constexpr float kStep = PowertrainFixture::kDt;
    struct Script
    {
        const char* name;
        // Only InGear gets special treatment below; the other scripts begin from the idle that
        // Reset(true) leaves.
        PS start;
        // Rows run on from one another with the same controller, so timers add up. In the
        // quick-press script 0.02 + 0.1 + 0.3 = 0.42 s after switching off is still under the half
        // second, and the next 0.2 s takes it past.
        std::vector<Row> rows;
    };
    // Many scripts open with a short row that has the ignition released, because a press counts
    // only after a release. In the stall script 0.9 x 800 = 720, so 700 rpm drops the launch hold
    // within one step. In the reverse script 0.35 s of brake is too short and another 0.1 s passes
    // 0.4 s; from then on the brake pedal's 0.6 arrives as throttle. The 3 m/s script brakes for
    // 0.6 s, long enough for reverse, so the speed alone must be what prevents it.
    const Script scripts[] = {
        {"off needs half a second and a fresh press",
         PS::Idle,
         {
             {0.02f, 0.0f, 0.0f, false, 900.0f, 0.0f, PS::Idle, -1, -1.0f, -1.0f, -1.0f},
             {0.05f, 0.0f, 0.0f, true, 900.0f, 0.0f, PS::Off, -1, 0.0f, 0.0f, -1.0f},
             {1.0f, 0.0f, 0.0f, true, 0.0f, 0.0f, PS::Off, -1, 0.0f, 0.0f, -1.0f}, // held: no fresh press
             {0.1f, 0.0f, 0.0f, false, 0.0f, 0.0f, PS::Off, -1, 0.0f, 0.0f, -1.0f},
             {0.05f, 0.0f, 0.0f, true, 0.0f, 0.0f, PS::IgnitionOn, -1, 0.0f, 0.0f, -1.0f},
         }},
        {"a quick press after switching off does nothing",
         PS::Idle,
         {
             {0.02f, 0.0f, 0.0f, false, 900.0f, 0.0f, PS::Idle, -1, -1.0f, -1.0f, -1.0f},
             {0.02f, 0.0f, 0.0f, true, 900.0f, 0.0f, PS::Off, -1, 0.0f, 0.0f, -1.0f},
             {0.1f, 0.0f, 0.0f, false, 0.0f, 0.0f, PS::Off, -1, 0.0f, 0.0f, -1.0f},
             {0.3f, 0.5f, 0.0f, false, 0.0f, 0.0f, PS::Off, -1, 0.0f, 0.0f, -1.0f},
             {0.2f, 0.5f, 0.0f, false, 0.0f, 0.0f, PS::IgnitionOn, -1, 0.0f, 0.0f, -1.0f},
             {0.05f, 0.0f, 0.0f, false, 0.0f, 0.0f, PS::Off, -1, 0.0f, 0.0f, -1.0f},
         }},
        {"launch hold, then pull away",
         PS::Idle,
         {
             {0.2f, 0.8f, 0.8f, false, 1000.0f, 0.0f, PS::LaunchHold, 1, 0.8f, 0.8f, 1.0f},
             {0.02f, 0.8f, 0.0f, false, 1000.0f, 0.0f, PS::Idle, 1, -1.0f, -1.0f, 0.0f},
             {0.01f, 0.8f, 0.0f, false, 1300.0f, 0.0f, PS::PullAway, 1, 0.8f, 0.0f, 0.8f},
             {0.05f, 1.0f, 0.0f, false, 1300.0f, 1.0f, PS::InGear, 1, 1.0f, 0.0f, 1.0f},
         }},
        {"launch hold stalls below 0.9 idle",
         PS::Idle,
         {
             {0.1f, 0.8f, 0.8f, false, 1000.0f, 0.0f, PS::LaunchHold, 1, -1.0f, -1.0f, 1.0f},
             {kStep, 0.8f, 0.8f, false, 700.0f, 0.0f, PS::Idle, 1, -1.0f, -1.0f, 0.0f},
         }},
        {"reverse after 0.4 s of brake, pedals swapped",
         PS::Idle,
         {
             {0.35f, 0.0f, 0.6f, false, 900.0f, 0.0f, PS::Idle, 1, 0.0f, 0.6f, -1.0f},
             {0.1f, 0.0f, 0.6f, false, 900.0f, 0.0f, PS::Idle, 0, 0.6f, -1.0f, -1.0f},
             {0.1f, 0.0f, 0.6f, false, 1300.0f, 0.0f, PS::PullAway, 0, 0.6f, 0.0f, -1.0f},
             {0.1f, 0.0f, 1.0f, false, 1300.0f, -0.5f, PS::InGear, 0, 1.0f, 0.0f, 1.0f},
             // Throttle pedal in reverse: it brakes.
             {kStep, 0.7f, 0.0f, false, 1300.0f, -0.5f, PS::Idle, 0, 0.0f, 0.7f, 0.0f},
             // Then forward again.
             {0.01f, 0.7f, 0.0f, false, 1300.0f, -0.5f, PS::PullAway, 1, 0.7f, 0.0f, -1.0f},
         }},
        {"no reverse at 3 m/s and above",
         PS::Idle,
         {
             {0.6f, 0.0f, 0.6f, false, 900.0f, 3.0f, PS::Idle, 1, 0.0f, -1.0f, -1.0f},
         }},
        {"rolling back engages reverse",
         PS::Idle,
         {
             {kStep, 0.0f, 0.0f, false, 900.0f, -1.5f, PS::EngageNow, 0, -1.0f, -1.0f, -1.0f},
             {kStep, 0.0f, 0.0f, false, 900.0f, -1.5f, PS::InGear, 0, -1.0f, -1.0f, 1.0f},
         }},
        {"in gear below idle falls back to first",
         PS::InGear,
         {
             {0.01f, 0.5f, 0.0f, false, 700.0f, 5.0f, PS::Idle, 1, -1.0f, -1.0f, 0.0f},
         }},
    };
    for (const Script& script : scripts)
    {
        PowertrainFixture f;
        f.controller.Reset(true);
        // A reset leaves this at 2.0, already past the 0.4 s of braking that reverse needs, so the
        // reverse script would change gear without its wait.
        f.controller.reverseHoldTime = 0.0f;
        // This resets the controller again and picks third gear. Its revs and speed are replaced
        // by the first row before any step runs, so the gear is what carries over.
        if (script.start == PS::InGear)
            f.StartInGear(3, 3000.0f, 5.0f);
        int row = 0;
        for (const Row& r : script.rows)
        {
            f.throttle = r.throttle;
            f.brake = r.brake;
            f.ignition = r.ignition;
            // The revs hold for the whole row, as nothing here integrates the engine.
            f.SetRpm(r.rpm);
            f.speed = r.speed;
            f.Run(r.seconds);
            EXPECT_EQ(f.controller.state, r.state) << script.name << " row " << row;
            if (r.gear >= 0)
            {
                EXPECT_EQ(f.gearbox.gear, r.gear) << script.name << " row " << row;
            }
            if (r.throttleDemand >= 0.0f)
            {
                EXPECT_NEAR(f.controller.demand.x, r.throttleDemand, 1e-5f) << script.name << " row " << row;
            }
            if (r.brakeDemand >= 0.0f)
            {
                EXPECT_NEAR(f.controller.demand.y, r.brakeDemand, 1e-5f) << script.name << " row " << row;
            }
            if (r.clutch >= 0.0f)
            {
                EXPECT_NEAR(f.clutch.Engagement(), r.clutch, 1e-5f) << script.name << " row " << row;
            }
            ++row;
        }
    }
}

TEST(PowertrainTest, StartUpThroughCranking)
{
    PowertrainFixture f;
    f.controller.SetIgnitionOn();
    f.throttle = 0.2f;
    f.Step();
    EXPECT_EQ(f.controller.state, PS::IgnitionOn);
    EXPECT_EQ(f.controller.drivetrainOpen, 1);
    // The controller holds the car by setting the handbrake mask in the step's controls, though
    // the script never pulled the handbrake.
    EXPECT_TRUE(DriveControls::MaskSet(f.last.handbrakeMask));
    f.controller.StartCranking();
    // 0.2 s is inside the 0.3 s crankDuration; the further 0.11 s makes 0.31 s and lets cranking
    // finish. While it lasts the throttle demand is 1 whatever the pedal says, here 0.2.
    f.Run(0.2f);
    EXPECT_EQ(f.controller.state, PS::Cranking);
    EXPECT_EQ(f.controller.demand.x, 1.0f);
    EXPECT_TRUE(DriveControls::MaskSet(f.last.handbrakeMask));
    f.Run(0.11f);
    EXPECT_EQ(f.controller.state, PS::Idle);
}

TEST(PowertrainTest, ASwitchedOffCarWaitsHalfASecondUnlessItIsReset)
{
    PowertrainFixture f;
    f.controller.Reset(true);
    f.speed = 0.0f;
    f.ignition = false;
    // A step with the ignition released comes first, so that the next one is seen as a fresh
    // press.
    f.Step();
    f.ignition = true;
    f.Step();
    ASSERT_EQ(f.controller.state, PS::Off) << "the ignition pressed at a standstill";
    f.ignition = false;
    f.throttle = 0.5f;
    f.Step();
    EXPECT_EQ(f.controller.state, PS::Off) << "too soon after switching off";
    f.Run(0.5f);
    EXPECT_EQ(f.controller.state, PS::IgnitionOn);

    // Switched off again, then reset: the pedal starts it at once.
    f.controller.Reset(true);
    f.throttle = 0.0f;
    f.Step();
    f.ignition = true;
    f.Step();
    ASSERT_EQ(f.controller.state, PS::Off);
    // Reset(false) sets the time spent off to the largest float, so the half-second wait counts as
    // long over and one step with the throttle down is enough.
    f.controller.Reset(false);
    EXPECT_EQ(f.controller.state, PS::Off);
    f.ignition = false;
    f.throttle = 0.5f;
    f.Step();
    EXPECT_EQ(f.controller.state, PS::IgnitionOn);
}

TEST(PowertrainTest, AGearWithoutARatioFallsBackToIdleInsteadOfDownshifting)
{
    PowertrainFixture f;
    // Third's ratio is taken away while the revs are set below its 2500 downshift point and above
    // the 800 idle. The fall to idle therefore comes from the missing ratio and not from a stall,
    // and the gear stays at 3.
    f.def.gears[3].ratio = KoMathVPU::Vector4Splat(0.0f);
    f.StartInGear(3, 1000.0f, 10.0f);
    f.throttle = 0.0f;
    f.Step();
    EXPECT_EQ(f.controller.state, PS::Idle) << "no ratio to compare the lower gears with";
    EXPECT_EQ(f.gearbox.gear, 3);
}

TEST(PowertrainTest, UpshiftAndDownshiftPhases)
{
    PowertrainFixture f;
    // Both upshift conditions hold from the first step: 6500 rpm is over 6000 and 10 m/s is over
    // first's 8. The run waits for the state it starts in, so that first step has to leave it.
    f.StartInGear(1, 6500.0f, 10.0f);
    f.throttle = 1.0f;
    PowertrainFixture::Trace t = f.RunUntil(PS::InGear, 3.0f);
    ASSERT_TRUE(t.reached);
    EXPECT_EQ(f.gearbox.gear, 2);
    EXPECT_EQ(f.controller.targetGear, 2);
    // Each phase is its share of a J drawn afresh in [shiftTime, 1.15 shiftTime).
    const float shares[3] = {0.1f, 0.5f, 0.4f};
    const PS phases[3] = {PS::UpshiftDeclutch, PS::UpshiftChange, PS::UpshiftEngage};
    float js[3];
    for (int i = 0; i < 3; ++i)
    {
        // Dividing a phase's duration by its share gives back the draw J. With shiftTime 0.5 it
        // lies between 0.5 and 0.575, so the declutch phase, for example, lasts 0.05 to 0.0575 s.
        js[i] = t.enteredDuration[uint32_t(phases[i])] / shares[i];
        EXPECT_GE(js[i], 0.5f - 1e-5f) << i;
        EXPECT_LT(js[i], 0.575f + 1e-5f) << i;
        // A phase runs until its timer is used up, which may overshoot by part of a step; the
        // extra hundredth is for rounding in the summed time.
        EXPECT_NEAR(t.time[uint32_t(phases[i])], t.enteredDuration[uint32_t(phases[i])],
                    PowertrainFixture::kDt * 1.01f)
            << i;
    }
    // Three equal values would mean one draw had been shared by all the phases.
    EXPECT_FALSE(js[0] == js[1] && js[1] == js[2]);
    // The run stops on the step that enters InGear, so a clock reading 0 shows that it is started
    // again when the upshift ends, not when it begins.
    EXPECT_NEAR(f.controller.shiftClock.x, 0.0f, 1e-6f);
    EXPECT_EQ(f.clutch.Engagement(), 1.0f);
    EXPECT_GE(f.controller.shiftStyle, 1);
    EXPECT_LE(f.controller.shiftStyle, 4);

    // Downshift from third at 2000 rpm: the target is second.
    PowertrainFixture d;
    d.StartInGear(3, 2000.0f, 10.0f);
    d.throttle = 0.5f;
    t = d.RunUntil(PS::ShiftSettle, 3.0f);
    ASSERT_TRUE(t.reached);
    EXPECT_EQ(d.gearbox.gear, 2);
    // A downshift's phases are a tenth of an upshift's or less: with J at 0.5 they last 5, 25 and
    // 20 ms, which is 3, 15 and 12 steps.
    const float downShares[3] = {0.01f, 0.05f, 0.04f};
    const PS downPhases[3] = {PS::DownshiftDeclutch, PS::GearChange, PS::DownshiftEngage};
    for (int i = 0; i < 3; ++i)
    {
        const float j = t.enteredDuration[uint32_t(downPhases[i])] / downShares[i];
        EXPECT_GE(j, 0.5f - 1e-5f) << i;
        EXPECT_LT(j, 0.575f + 1e-5f) << i;
    }
    EXPECT_NEAR(d.controller.shiftClock.z, 0.0f, 1e-6f);
}

TEST(PowertrainTest, NoRpmDownshiftSoonAfterLanding)
{
    PowertrainFixture f;
    f.StartInGear(3, 2000.0f, 10.0f);
    f.throttle = 0.5f;
    // The limit is exclusive: at exactly 1.0 s on the ground the downshift is still held back, and
    // 1.01 s releases it on the next step.
    f.groundedTime = 1.0f;
    f.Run(0.5f);
    EXPECT_EQ(f.controller.state, PS::InGear);
    EXPECT_EQ(f.gearbox.gear, 3);
    f.groundedTime = 1.01f;
    f.Step();
    EXPECT_EQ(f.controller.state, PS::DownshiftDeclutch);
}

TEST(PowertrainTest, UpshiftsHeldBackByWheelspinAndTopGearFlag)
{
    PowertrainFixture f;
    f.StartInGear(1, 6500.0f, 10.0f);
    f.throttle = 1.0f;
    // Revs, speed and pedal match the upshift test, so the traction loss is the one thing left to
    // stop the change.
    f.tractionLoss = 0.8f;
    f.Step();
    EXPECT_EQ(f.controller.state, PS::InGear);

    // Fourth at speed: the top gear waits for input while the flag is set.
    PowertrainFixture g;
    g.topGearFlag = 1;
    // 40 m/s is past fourth's 32 and 6500 rpm is above the shift point, so nothing but the flag
    // keeps the car out of fifth. Setting topGearUnlocked lets the same inputs through.
    g.StartInGear(4, 6500.0f, 40.0f);
    g.throttle = 1.0f;
    g.Step();
    EXPECT_EQ(g.controller.state, PS::InGear);
    g.controller.topGearUnlocked = 1;
    g.Step();
    EXPECT_EQ(g.controller.state, PS::UpshiftDeclutch);
    EXPECT_EQ(g.controller.targetGear, 5);
}

TEST(PowertrainTest, BlipStyles)
{
    struct Case
    {
        uint8_t style;
        float duration;
        float remaining;
        float throttle;
        bool blip;
    };
    // The pedal is held down in all rows, so a demand of 0 shows the throttle being cut during the
    // change. Style 2 halfway through 0.3 s gives sqrt(0.5), about 0.707; style 3 with 0.1 s left
    // gives about 0.633. With 0.05 s left style 2 has its window open but asks for 0 throttle,
    // hence the separate check of blipWindow.
    const Case cases[] = {
        {2, 0.3f, 0.25f, 0.0f, false},
        {2, 0.3f, 0.15f, std::sqrt(0.5f), true},
        {2, 0.3f, 0.05f, 0.0f, true},
        {2, 0.2f, 0.15f, 0.0f, false}, // change too short for a blip
        {3, 0.3f, 0.1f, std::pow(std::sin(3.14159265f * 1.41421356f * 0.5f), 2.0f), true},
        {3, 0.25f, 0.1f, 0.0f, false},
        {3, 0.3f, 0.22f, 0.0f, false},
        {1, 0.3f, 0.15f, 0.0f, false},
        {4, 0.3f, 0.15f, 0.0f, false},
    };
    for (const Case& k : cases)
    {
        PowertrainFixture f;
        f.StartInGear(2, 5000.0f, 10.0f);
        f.throttle = 1.0f;
        // The state, style and timers are written after StartInGear, whose reset would wipe them.
        f.controller.state = PS::UpshiftChange;
        f.controller.targetGear = 3;
        f.controller.shiftStyle = k.style;
        f.controller.shiftDuration = k.duration;
        f.controller.shiftTimer = k.remaining;
        f.Step();
        EXPECT_NEAR(f.controller.demand.x, k.throttle, 1e-4f) << int(k.style) << " " << k.remaining;
        EXPECT_EQ(f.controller.blipWindow, k.blip) << int(k.style) << " " << k.remaining;
    }

    // Re-engaging: style 4 full throttle, others 0.7 sqrt(c).
    for (uint8_t style : {uint8_t(4), uint8_t(2)})
    {
        PowertrainFixture f;
        f.StartInGear(2, 5000.0f, 10.0f);
        f.throttle = 1.0f;
        f.controller.state = PS::UpshiftEngage;
        f.controller.shiftStyle = style;
        f.controller.shiftDuration = 0.2f;
        // One step is added because the engagement is worked out after the timer has been lowered:
        // 0.1 of 0.2 s is then left and the clutch is at 0.5. The demand for styles other than 4
        // is 0.7 x sqrt(0.5), about 0.495.
        f.controller.shiftTimer = 0.1f + PowertrainFixture::kDt;
        f.Step();
        EXPECT_NEAR(f.clutch.Engagement(), 0.5f, 1e-4f);
        EXPECT_NEAR(f.controller.demand.x, style == 4 ? 1.0f : 0.7f * std::sqrt(0.5f), 1e-4f);
    }
}

TEST(PowertrainTest, RevLimiter)
{
    // Second gear at the limit, too slow to shift up: the limiter starts and then scales the
    // throttle by the remaining cut time.
    PowertrainFixture f;
    // 7000 is the definition's maxRpm, and 5 m/s is under second's 16, so the car cannot escape
    // the limit by shifting up.
    f.StartInGear(2, 7000.0f, 5.0f);
    f.throttle = 1.0f;
    f.Step();
    EXPECT_EQ(f.controller.limiterHit, 1);
    EXPECT_EQ(f.controller.limiterActive, 1);
    EXPECT_NEAR(f.controller.limiterTimer, 0.2f, 1e-6f);
    f.Run(0.1f);
    // The hit flag marks the step on which a cut starts; it is clear again during the cut even
    // though the revs are still at the limit.
    EXPECT_EQ(f.controller.limiterHit, 0);
    // Sixty steps have run, but the demand uses the timer as it was before the last step lowered
    // it, hence 59: (0.2 - 0.0983) / 0.2, about 0.508.
    EXPECT_NEAR(f.controller.demand.x, (0.2f - 59.0f * PowertrainFixture::kDt) / 0.2f, 1e-3f);

    // Never in the two highest gears with the handbrake released.
    for (int32_t gear : {4, 5})
    {
        PowertrainFixture g;
        g.StartInGear(gear, 7000.0f, 5.0f);
        g.throttle = 1.0f;
        g.Run(0.05f);
        EXPECT_EQ(g.controller.limiterHit, 0) << gear;
        EXPECT_EQ(g.controller.limiterActive, 0) << gear;
        EXPECT_EQ(g.controller.demand.x, 1.0f) << gear;
    }

    // Strong wheelspin keeps it off too.
    PowertrainFixture h;
    h.StartInGear(2, 7000.0f, 5.0f);
    h.throttle = 1.0f;
    h.tractionLoss = 0.99f;
    h.Step();
    EXPECT_EQ(h.controller.limiterHit, 0);
}

TEST(PowertrainTest, HandbrakeHoldsAndReleases)
{
    PowertrainFixture f;
    f.StartInGear(3, 3000.0f, 10.0f);
    f.handbrake = true;
    f.Run(0.05f);
    EXPECT_EQ(f.controller.state, PS::HandbrakeHeld);
    EXPECT_EQ(f.clutch.Engagement(), 0.0f);
    f.handbrake = false;
    f.Step();
    // Releasing while moving goes straight to the gear change without a declutch phase; the clutch
    // is already open from the handbrake hold.
    EXPECT_EQ(f.controller.state, PS::GearChange);
    EXPECT_EQ(f.controller.targetGear, 2); // 10 m/s is past first's threshold only
    // Stopped with no throttle: straight to idle in the gear for the speed.
    PowertrainFixture g;
    g.StartInGear(3, 3000.0f, 0.0f);
    g.handbrake = true;
    g.Step();
    g.handbrake = false;
    g.Step();
    EXPECT_EQ(g.controller.state, PS::Idle);
    EXPECT_EQ(g.gearbox.gear, 1);
    // The brake has to be held for its full time again before reverse can follow.
    EXPECT_EQ(g.controller.reverseHoldTime, 0.0f);
}

TEST(PowertrainTest, HoldMaskAndBrakeOverride)
{
    PowertrainFixture f;
    f.StartInGear(2, 3000.0f, 5.0f);
    f.throttle = 1.0f;
    // The override replaces the brake pedal, which is not pressed here, for a single step; the
    // controller clears the mask once it has used it.
    f.controller.brakeOverrideMask = true;
    f.controller.brakeOverrideValue = 0.3f;
    f.Step();
    EXPECT_NEAR(f.controller.demand.y, 0.3f, 1e-6f);
    EXPECT_FALSE(f.controller.brakeOverrideMask);
    f.controller.LimitThrottle(0.5f);
    // The looser limit comes second on purpose: the lower 0.5 must survive it. The cap is back at
    // 1 after the step, so a lasting limit has to be given again before each step.
    f.controller.LimitThrottle(0.8f);
    f.Step();
    EXPECT_NEAR(f.controller.demand.x, 0.5f, 1e-6f);
    EXPECT_EQ(f.controller.throttleLimit, 1.0f);
    // A reset drops an override not yet used: the pedal brakes again.
    f.controller.brakeOverrideMask = true;
    f.controller.brakeOverrideValue = 0.3f;
    f.StartInGear(2, 3000.0f, 5.0f);
    f.brake = 0.6f;
    f.Step();
    EXPECT_GT(f.controller.demand.y, 0.1f) << "the pedal, not an override of 0";
}

// The state tests over every state word 0..15, against the sets written out by hand.
TEST(PowertrainTest, StateMasksCoverTheirStates)
{
    const struct
    {
        const char* name;
        Vector4 (PowertrainController::*mask)() const;
        std::vector<uint32_t> states;
    } masks[] = {
        {"running",
         &PowertrainController::IsStateRunningMask,
         {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        {"state 1", &PowertrainController::IsState1Mask, {1}},
        {"states 8 to 10", &PowertrainController::IsStates8To10Mask, {8, 9, 10}},
        {"states 12 to 14", &PowertrainController::IsStates12To14Mask, {12, 13, 14}},
        {"state 15", &PowertrainController::IsState15Mask, {15}},
    };
    PowertrainController controller;
    for (uint32_t word = 0; word < 16; ++word)
    {
        controller.state = static_cast<EPowertrainState>(word);
        for (const auto& m : masks)
        {
            bool expected = false;
            for (uint32_t s : m.states)
                expected = expected || s == word;
            const Vector4 v = (controller.*m.mask)();
            // The lanes are compared as bits because an all-ones float is a NaN, which is unequal
            // even to itself.
            const uint32_t lanes[4] = {std::bit_cast<uint32_t>(v.x), std::bit_cast<uint32_t>(v.y),
                                       std::bit_cast<uint32_t>(v.z), std::bit_cast<uint32_t>(v.w)};
            for (uint32_t lane : lanes)
                EXPECT_EQ(lane, expected ? 0xffffffffu : 0u) << m.name << " in state " << word;
        }
        EXPECT_EQ(controller.IsState6(), word == 6) << word;
    }
}

TEST(PowertrainTest, ABindStartsTheCrankAgain)
{
    PowertrainFixture f;
    f.controller.Reset(true);
    // A controller bound again part-way through a crank cranks for the whole time again.
    f.controller.crankTime = 0.25f;
    f.controller.BindDefinition(&f.def);
    EXPECT_EQ(f.controller.crankTime, 0.0f);
    EXPECT_EQ(f.controller.state, EPowertrainState::Off);
}

TEST(PowertrainTest, IdleRpmSplatReadsTheBoundDefinition)
{
    PowertrainController controller;
    // Filled with 9s so that the zeros must have been written by the call, even with no definition
    // bound.
    Vector4 idle{9.0f, 9.0f, 9.0f, 9.0f};
    controller.GetIdleRpmSplat(&idle);
    EXPECT_EQ(idle.x + idle.y + idle.z + idle.w, 0.0f) << "no definition";
    DrivetrainDefinition def;
    def.Reset();
    def.idleRpm = 850.0f;
    controller.BindDefinition(&def);
    controller.GetIdleRpmSplat(&idle);
    EXPECT_EQ(idle.x, 850.0f);
    EXPECT_EQ(idle.w, 850.0f);
}

// A reset after a shift puts every clock and latch the shift left behind back to its start.
TEST(PowertrainTest, AResetAfterAShiftStartsEveryShiftClockAgain)
{
    PowertrainFixture f;
    f.StartInGear(1, 6500.0f, 10.0f);
    f.throttle = 1.0f;
    ASSERT_TRUE(f.RunUntil(PS::InGear, 3.0f).reached);
    // Lets the clocks run on after the shift so that the reset has something to clear. The z clock
    // advances too, though no downshift took place.
    f.Run(0.3f);
    ASSERT_GT(f.controller.shiftClock.x, 0.2f);
    ASSERT_GT(f.controller.shiftClock.z, 0.2f);
    ASSERT_NE(f.controller.shiftStyle, 0);
    f.controller.Reset(false);
    const PowertrainController& c = f.controller;
    EXPECT_EQ(c.shiftClock.x, 0.0f) << "since the upshift";
    EXPECT_EQ(c.shiftClock.y, 0.0f) << "the upshift's draw";
    EXPECT_EQ(c.shiftClock.z, 0.0f) << "since the downshift";
    EXPECT_EQ(c.shiftClock.w, 0.0f);
    EXPECT_EQ(c.shiftStyle, 0);
    EXPECT_EQ(c.shiftDuration, 0.0f);
    EXPECT_EQ(c.shiftTimer, 0.0f);
    EXPECT_EQ(c.throttleHeldTime, 0.0f);
    EXPECT_EQ(c.standstillTime, 0.0f);
    EXPECT_EQ(c.throttleLimit, 1.0f);
    EXPECT_EQ(c.reverseHoldTime, 2.0f);
    // The largest float stands for having been off long enough, so the first press after a reset
    // is not held up.
    EXPECT_EQ(c.offTime, 3.4028235e38f);
    EXPECT_EQ(c.state, PS::Off);
}
