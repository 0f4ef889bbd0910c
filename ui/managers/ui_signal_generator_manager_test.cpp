/*
 * Pins the signal generator's values at chosen clock times, its getters and its registration with
 * the binding manager. Most tests take a generator from At, which needs no bindings, and compare
 * its fields with rows worked out by hand. The later ones register it with a real manager and read
 * it back through text paths, the way bound properties reach it. The last runs it inside the
 * managers block together with the menus.
 */
#include "ui/managers/ui_signal_generator_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "app/modules/module_command_buffer.h"
#include "core/memory/heap_test_support.h"
#include "core/memory/memory_heap.h"
#include "core/text/crc.h"
#include "core/time/game_clock.h"
#include "resource/binding/binding_manager.h"
#include "resource/binding/binding_path.h"
#include "resource/binding/typed_binding_readers.h"
#include "ui/managers/ui_managers.h"

namespace
{
using DovBinding::BindingPath;

struct SignalBindings
{
    // Runs after all members are built, so the manager already holds the heap's address before the
    // heap is initialised; registrations must wait until this has finished.
    SignalBindings() { EXPECT_TRUE(heap.Init(block.data(), kBytes)); }
    static constexpr uint32_t kBytes = 256 * 1024;
    // The order matters on the way out too: manager goes first, then heap, then the memory under
    // it.
    CallerBlock block{kBytes};
    MemoryHeap heap;
    DovBinding::BindingManager manager{"Game Logic Module", &heap};

    float ReadFloat(const char* text, bool* failed = nullptr)
    {
        BindingPath path;
        path.Parse(text, &manager);
        DovBinding::FloatBindingReader reader(&path, &manager);
        // A start value outside the signals' range, so a read that writes nothing shows up as -99
        // and cannot pass for a signal of 0.
        float out = -99.0f;
        reader.Read(&out);
        if (failed != nullptr)
            *failed = reader.HasFailed();
        return out;
    }
    // The same as ReadFloat for a property registered as Int32, which among the signals is
    // GetIntValue alone.
    int32_t ReadInt(const char* text)
    {
        BindingPath path;
        path.Parse(text, &manager);
        DovBinding::IntBindingReader reader(&path, &manager);
        int32_t out = -99;
        reader.Read(&out);
        return out;
    }
};

// Gives a generator updated once at the given time. It can be returned by value because Initialise
// gets no manager, so no binding holds the address of the local object.
UISignalGeneratorManager At(uint64_t microseconds)
{
    UISignalGeneratorManager s;
    s.Initialise(nullptr);
    GameClock clock;
    clock.timeUs = microseconds;
    s.Update(&clock);
    return s;
}

TEST(UISignalGenerators, InitialiseLeavesOnlyOne)
{
    // As constructed, before any initialise: the same values.
    const UISignalGeneratorManager fresh;
    const float initial[] = {fresh.Zero,    fresh.SlowRotateCW,          fresh.SlowRotateCCW,
                             fresh.Bounce,  fresh.SawWave,               fresh.ThreeSecondSquareWave,
                             fresh.SquareWave, fresh.TenSecondSquareWave, fresh.SineWavePos};
    for (float v : initial)
        EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(fresh.One, 1.0f);
    EXPECT_EQ(fresh.time, 0.0);

    UISignalGeneratorManager s;
    // Spoils a few fields and both non-zero candidates, so the values below show that Initialise
    // writes them and does not rely on the member defaults.
    s.Zero = s.SlowRotateCW = s.SawWave = 5.0f;
    s.One = 7.0f;
    s.time = 3.0;
    s.Initialise(nullptr);
    const float values[] = {s.Zero,       s.SlowRotateCW,          s.SlowRotateCCW,       s.Bounce,
                            s.SawWave,    s.ThreeSecondSquareWave, s.TenSecondSquareWave, s.SquareWave,
                            s.SineWavePos};
    for (float v : values)
        EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(s.One, 1.0f);
    EXPECT_EQ(s.time, 0.0);
}

// Rows sit on both sides of each switching point, since the waves work on truncated tenths and
// seconds.
TEST(UISignalGenerators, SquareWavesSwitchAtTheirTenths)
{
    struct Row
    {
        uint64_t us;
        float three, ten, square;
    };
    // Worked for 4600000: 46 tenths, 46 % 30 = 16 is above 15, so three is 1; 4 seconds is not
    // above 5, so ten is 0; 46 % 10 = 6 is above 5, so square is 1. At 5999999 the seconds still
    // truncate to 5, which keeps ten at 0 until 6000000.
    const Row rows[] = {
        {0, 0, 0, 0},
        {590000, 0, 0, 0},
        {600000, 0, 0, 1},
        {990000, 0, 0, 1},
        {1000000, 0, 0, 0},
        {1550000, 0, 0, 0}, // 15 tenths mod 30 is not above 15
        {1600000, 1, 0, 1},
        {2990000, 1, 0, 1},
        {3000000, 0, 0, 0},
        {4600000, 1, 0, 1},
        {5999999, 1, 0, 1},
        {6000000, 0, 1, 0},
        {9990000, 0, 1, 1},
        {10000000, 0, 0, 0},
        {16000000, 0, 1, 0},
        {31700000, 1, 0, 1},
    };
    for (const Row& r : rows)
    {
        const UISignalGeneratorManager s = At(r.us);
        // Exact comparison is fine because these fields hold either 0 or 1.
        EXPECT_EQ(s.ThreeSecondSquareWave, r.three) << r.us;
        EXPECT_EQ(s.TenSecondSquareWave, r.ten) << r.us;
        EXPECT_EQ(s.SquareWave, r.square) << r.us;
    }
}

TEST(UISignalGenerators, RotationsBounceSawAndSineFollowTheSecond)
{
    struct Row
    {
        uint64_t us;
        float cw, ccw, bounce, saw, sine;
    };
    // The fractions are eighths, which binary floats hold exactly. At 2.25 s the sine is 1, at
    // 3.75 s it is -1: bounce reads 1 both times because it is folded, while the shifted sine
    // reads 1 and then 0. At 12.125 s the angle is 45 degrees, so bounce is 0.7071 and sine is
    // (0.7071 + 1) / 2 = 0.8536.
    const Row rows[] = {
        {0, 0.0f, 360.0f, 0.0f, 0.0f, 0.5f},
        {2250000, 90.0f, 270.0f, 1.0f, 0.25f, 1.0f},
        {7500000, 180.0f, 180.0f, 0.0f, 0.5f, 0.5f},
        {3750000, 270.0f, 90.0f, 1.0f, 0.75f, 0.0f},
        {12125000, 45.0f, 315.0f, 0.70710678f, 0.125f, 0.85355339f},
    };
    for (const Row& r : rows)
    {
        const UISignalGeneratorManager s = At(r.us);
        EXPECT_NEAR(s.SlowRotateCW, r.cw, 1e-4) << r.us;
        EXPECT_NEAR(s.SlowRotateCCW, r.ccw, 1e-4) << r.us;
        EXPECT_NEAR(s.Bounce, r.bounce, 1e-6) << r.us;
        EXPECT_NEAR(s.SawWave, r.saw, 1e-6) << r.us;
        EXPECT_NEAR(s.SineWavePos, r.sine, 1e-6) << r.us;
        EXPECT_EQ(s.Zero, 0.0f);
        EXPECT_EQ(s.One, 1.0f);
        // Exact, because Update performs this same division in double precision.
        EXPECT_EQ(s.time, double(r.us) / 1000000.0);
    }
}

TEST(UISignalGenerators, TheSawWaveIsWorkedInSinglePrecision)
{
    // 100000.3 s is 100000.296875 as a float: the saw keeps the float's fraction, while the
    // double-precision signals keep the true one.
    const UISignalGeneratorManager s = At(100000300000ull);
    // 0.296875 is 19/64, exactly representable, so no tolerance is needed.
    EXPECT_EQ(s.SawWave, 0.296875f);
    // 0.3 of a turn is 108 degrees. The float's fraction would give 106.875, far outside the
    // tolerance, so this tells the two precisions apart.
    EXPECT_NEAR(s.SlowRotateCW, 108.0f, 1e-3);
    EXPECT_NEAR(s.SineWavePos, float((std::sin(2.0 * 3.141592653589793 * 0.3) + 1.0) * 0.5), 1e-5);
    EXPECT_EQ(s.time, 100000.3);
}

TEST(UISignalGenerators, AMissingClockReadsAsTimeZero)
{
    // Starts from a time where the signals are not at rest, so the zeros below can only come from
    // the second update.
    UISignalGeneratorManager s = At(2250000);
    // Every value is recomputed, the constants too.
    s.Zero = 3.0f;
    s.One = 2.0f;
    s.Update(nullptr);
    EXPECT_EQ(s.Zero, 0.0f);
    EXPECT_EQ(s.One, 1.0f);
    EXPECT_EQ(s.time, 0.0);
    // At fraction 0 the counter-clockwise angle is 360 - 0, not 0.
    EXPECT_EQ(s.SlowRotateCCW, 360.0f);
}

TEST(UISignalGenerators, GettersBuildWavesOfAnyPeriod)
{
    struct Row
    {
        uint64_t us;
        int32_t a;
        float saw;
    };
    // The column a is one less than the saw's period in milliseconds, as the getter adds 1.
    const Row rows[] = {
        {3125000, 999, 0.125f}, // 3125 ms into a 1000 ms saw
        {3125000, 99, 0.25f},   // 3125 mod 100 = 25 of 100
        {250000, 999, 0.25f},
        {750000, 999, 0.75f},
        {2500000, 1999, 0.25f}, // 2500 mod 2000 = 500 of 2000
        {1500000, 2, 0.0f},     // 1500 mod 3 = 0
        {1999999, 4, 0.8f},     // 1999 ms: the clock's part millisecond is dropped
    };
    for (const Row& r : rows)
    {
        const UISignalGeneratorManager s = At(r.us);
        EXPECT_NEAR(s.GetSawWave(r.a), r.saw, 1e-6) << r.us << " " << r.a;
        // The inverse is 1 minus the saw, so the same column serves both.
        EXPECT_NEAR(s.GetSawWaveInv(r.a), 1.0f - r.saw, 1e-6) << r.us << " " << r.a;
        // The sine takes a as its period without adding 1, so in the second row it runs at 99 ms
        // while the saw runs at 100 ms.
        const double expected = 0.5 + 0.5 * std::sin(2.0 * 3.141592653589793 * (double(r.us) / 1e6) / (r.a * 0.001));
        EXPECT_NEAR(s.GetSineWave(r.a), float(expected), 1e-5) << r.us << " " << r.a;
    }
    // Round sine periods that can be checked by hand. For 2125000 with a = 2000, 2.125 / 2 is
    // 1.0625 turns, or 22.5 degrees past a full turn: 0.5 + 0.5 * 0.38268 = 0.69134.
    const struct
    {
        uint64_t us;
        int32_t a;
        float sine;
    } sines[] = {{250000, 1000, 1.0f}, {750000, 1000, 0.0f}, {125000, 1000, 0.85355339f}, {2125000, 2000, 0.69134172f},
                 {500000, 1000, 0.5f}};
    for (const auto& r : sines)
        EXPECT_NEAR(At(r.us).GetSineWave(r.a), r.sine, 1e-6) << r.us << " " << r.a;
}

// For the saw, a = 0 means a period of 1 ms, and any whole millisecond count modulo 1 is 0. With a
// = -1 the period is 0, and the getter answers 0.5 without dividing.
TEST(UISignalGenerators, APeriodOfOneIsFlatAndUnusablePeriodsAnswerTheMidValue)
{
    // Covers the start, times with a part millisecond and a full day, since these answers must not
    // depend on the clock.
    for (uint64_t us : {0ull, 1234567ull, 999999ull, 86400000000ull})
    {
        const UISignalGeneratorManager s = At(us);
        EXPECT_EQ(s.GetSawWave(0), 0.0f) << us;
        EXPECT_EQ(s.GetSawWaveInv(0), 1.0f) << us;
        EXPECT_EQ(s.GetSawWave(-1), 0.5f) << us;
        // 1 - 0.5 is 0.5 again, so the inverse needs no guard of its own.
        EXPECT_EQ(s.GetSawWaveInv(-1), 0.5f) << us;
        EXPECT_EQ(s.GetSineWave(0), 0.5f) << us;
        // Without the guard the division by a zero period would give a NaN or an infinity that
        // reaches the bound property.
        EXPECT_TRUE(std::isfinite(s.GetSineWave(0)));
    }
}

TEST(UISignalGenerators, ValueGettersAddOne)
{
    // The argument is the bracketed number less one, so 41 gives back 42 and 99999 gives the
    // largest bindable value, 100000. Negative arguments cannot come from a bracket in range, but
    // the arithmetic holds for them too.
    const struct
    {
        int32_t a;
        float f;
        int32_t i;
    } rows[] = {{0, 1.0f, 1}, {41, 42.0f, 42}, {99999, 100000.0f, 100000}, {-1, 0.0f, 0}, {-5, -4.0f, -4}};
    for (const auto& r : rows)
    {
        EXPECT_EQ(UISignalGeneratorManager::GetValue(r.a), r.f) << r.a;
        EXPECT_EQ(UISignalGeneratorManager::GetIntValue(r.a), r.i) << r.a;
    }
}

TEST(UISignalGenerators, BindingsAreRegisteredAsTabled)
{
    SignalBindings b;
    UISignalGeneratorManager s;
    s.Initialise(&b.manager);
    const DovBinding::BindingTypeRecord* type = b.manager.FindType(StringCrc32("UISignalGeneratorManager"));
    ASSERT_NE(type, nullptr);
    EXPECT_STREQ(type->description, "A signal generator for the UI");
    // Ten fields and five getters.
    EXPECT_EQ(type->propertyCount, 15u);
    const DovBinding::BindingObjectRecord* root = b.manager.FindObject(StringCrc32("Signals"));
    ASSERT_NE(root, nullptr);
    // The manager must hold this very instance, since field reads start from its address.
    EXPECT_EQ(root->object, &s);
    EXPECT_EQ(root->type, type);
    EXPECT_STREQ(root->description, "The UI signal generator");
    const char* fixed = "Just returns the value given to it verbatim - allows binding to a fixed value";
    // The field pointer is set for the plain values and null for the getters, which have no
    // storage to locate.
    const struct
    {
        const char* name;
        uint32_t arity;
        uint32_t code;
        const float* field;
        const char* description;
    } rows[] = {
        {"Zero", 0, 5, &s.Zero, "Erm...Zero! Can be multiplied, offset or otherwise molested"},
        {"One", 0, 5, &s.One, "Erm...One! Can be multiplied, offset or otherwise molested"},
        {"SlowRotateCW", 0, 5, &s.SlowRotateCW, "A slow rotation clockwise"},
        {"SlowRotateCCW", 0, 5, &s.SlowRotateCCW, "A slow rotation counter-clockwise"},
        {"Bounce", 0, 5, &s.Bounce, "A bounce that goes between 0 and 1"},
        {"3SecondSquareWave", 0, 5, &s.ThreeSecondSquareWave,
         "A value that is 0 for 1.5 seconds and 1 for 1.5 seconds, then repeats"},
        {"10SecondSquareWave", 0, 5, &s.TenSecondSquareWave,
         "A value that is 0 for the first 5 seconds and 1 for the next 5 then repeats"},
        {"SquareWave", 0, 5, &s.SquareWave,
         "A normalised signal value that is 0 for half a second and 1 for the next half then repeats"},
        {"SawWave", 0, 5, &s.SawWave,
         "A normalised signal value that smoothly increased from 0 to 1 over a second, then repeats"},
        {"SineWavePos", 0, 5, &s.SineWavePos,
         "A sine wave, compressed to a 1 second frequency and shifted to a 0-1 range (rather than -1-1)"},
        {"GetSawWave", 2, 5, nullptr,
         "Generate a saw wave with the given interval (in milliseconds, to a max of 10sec)"},
        {"GetSawWaveInv", 2, 5, nullptr,
         "Generate a decreasing saw wave with the given interval (in milliseconds, to a max of 10sec)"},
        {"GetSineWave", 2, 5, nullptr,
         "Generate a 0-1 sine wave with the given interval (in milliseconds, to a max of 10sec)"},
        {"GetValue", 2, 5, nullptr, fixed},
        {"GetIntValue", 2, 1, nullptr, fixed},
    };
    for (const auto& r : rows)
    {
        // Properties are found by the CRC of their name, so a misspelt name in the registration
        // fails here.
        const DovBinding::BindingPropertyRecord* p = b.manager.FindProperty(type, StringCrc32(r.name));
        ASSERT_NE(p, nullptr) << r.name;
        EXPECT_EQ(p->arity, r.arity) << r.name;
        EXPECT_EQ(uint32_t(p->valueCode), r.code) << r.name;
        EXPECT_STREQ(p->description, r.description) << r.name;
        // For a getter the count is its argument bound; a plain field counts as one element.
        EXPECT_EQ(p->count, r.arity == 2 ? 100000u : 1u) << r.name;
        if (r.field != nullptr)
        {
            // The byte distance from the object to the member has to equal the registered offset,
            // which catches an entry whose name is paired with another member.
            EXPECT_EQ(p->location, uint32_t(reinterpret_cast<const char*>(r.field) - reinterpret_cast<const char*>(&s)))
                << r.name;
        }
    }
}

TEST(UISignalGenerators, BoundReadsGiveTheCurrentSignals)
{
    SignalBindings b;
    UISignalGeneratorManager s;
    s.Initialise(&b.manager);
    GameClock clock;
    // At 3.125 s there are 31 tenths: 31 % 10 and 31 % 30 are both 1, so the two square waves read
    // 0, and 0.125 of a turn is 45 degrees.
    clock.timeUs = 3125000;
    s.Update(&clock);
    EXPECT_EQ(b.ReadFloat("Signals.One"), 1.0f);
    EXPECT_EQ(b.ReadFloat("Signals.SquareWave"), 0.0f);
    EXPECT_EQ(b.ReadFloat("Signals.3SecondSquareWave"), 0.0f);
    EXPECT_NEAR(b.ReadFloat("Signals.SlowRotateCW"), 45.0f, 1e-4);
    // The bracketed argument counts from 1: [1000] is a period of 1000 ms.
    EXPECT_NEAR(b.ReadFloat("Signals.GetSawWave[1000]"), 0.125f, 1e-6);
    // [100] arrives as 99, giving a 100 ms period: 3125 % 100 = 25, so the saw is 0.25 and its
    // inverse 0.75.
    EXPECT_NEAR(b.ReadFloat("Signals.GetSawWaveInv[100]"), 0.75f, 1e-6);
    // [2000] arrives as 1999, which the sine uses directly, hence the divisor 1.999 seconds.
    EXPECT_NEAR(b.ReadFloat("Signals.GetSineWave[2000]"), float(0.5 + 0.5 * std::sin(2.0 * 3.141592653589793 * 3.125 / 1.999)), 1e-5);
    EXPECT_EQ(b.ReadFloat("Signals.GetValue[37]"), 37.0f);
    EXPECT_EQ(b.ReadInt("Signals.GetIntValue[12]"), 12);
    // 100000 is the last argument accepted; one more must make the reader fail.
    EXPECT_EQ(b.ReadFloat("Signals.GetValue[100000]"), 100000.0f);
    bool failed = false;
    b.ReadFloat("Signals.GetValue[100001]", &failed);
    EXPECT_TRUE(failed);
    // A second update with no new registration shows that reads follow the live field: 16 tenths
    // is above 15, so the wave is now 1.
    clock.timeUs = 1600000;
    s.Update(&clock);
    EXPECT_EQ(b.ReadFloat("Signals.3SecondSquareWave"), 1.0f);
}

// The block runs the signals first in its update and the menus with its members.
TEST(UISignalGenerators, TheManagersBlockDrivesSignalsAndMenus)
{
    SignalBindings b;
    // Declared after b, so the block is destroyed before the binding manager it registers with.
    auto block = std::make_unique<UIManagers>();
    block->Initialise(nullptr, &b.manager, nullptr);
    EXPECT_EQ(block->signals.One, 1.0f);
    EXPECT_NE(b.manager.FindObject(StringCrc32("Signals")), nullptr);
    ASSERT_NE(block->menus.FindMenu("UIMenu"), nullptr);
    EXPECT_EQ(b.manager.FindObject(StringCrc32("UIMenu"))->object, block->menus.FindMenu("UIMenu"));

    // Stands in for the control groups: it keeps one bit per reason for group 3 alone, set on
    // disable and cleared on enable.
    struct Groups
    {
        uint32_t mask = 0;
        static void Enable(void* g, uint32_t group, uint32_t reason)
        {
            if (group == 3)
                static_cast<Groups*>(g)->mask &= ~(1u << reason);
        }
        static void Disable(void* g, uint32_t group, uint32_t reason)
        {
            if (group == 3)
                static_cast<Groups*>(g)->mask |= 1u << reason;
        }
    } groups;
    // The block keeps a pointer to the local groups, so Release has to run before groups goes out
    // of scope.
    block->menus.controlLock = {&groups, &Groups::Enable, &Groups::Disable};
    block->menus.AddMenuItemWithoutImage("UIMenu", u"Play", true, false);
    block->menus.SelectNext("UIMenu");

    GameClock clock;
    clock.timeUs = 1600000;
    UIEnvironment env;
    env.gameClock = &clock;
    block->Update(env);
    // 1600000 microseconds divided by 1000000 is the double nearest 1.6, so exact equality holds.
    EXPECT_EQ(block->signals.time, 1.6);
    EXPECT_EQ(block->signals.ThreeSecondSquareWave, 1.0f);
    // Bit 2 alone is set: group 3 is left disabled for reason 2 and for no other.
    EXPECT_EQ(groups.mask, 4u);
    EXPECT_EQ(block->menus.FindMenu("UIMenu")->JustIncremented, 0);

    block->Release();
    EXPECT_EQ(block->menus.GetMenuCount(), 0u);
    // Release must also take the menu's root object out of the manager, or paths would still
    // resolve to a menu that is gone.
    EXPECT_EQ(b.manager.FindObject(StringCrc32("UIMenu")), nullptr);
}
} // namespace
