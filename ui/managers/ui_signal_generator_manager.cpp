/*
 * Turns the game clock into a set of periodic values and publishes them to the binding manager.
 * Update writes the fields and the time in seconds; the getters compute their waves from that
 * stored time, so they stand still between updates. Fields are registered as offsets and the
 * object as this pointer, so a registered instance must stay at its address while bindings read
 * it.
 */
#include "ui/managers/ui_signal_generator_manager.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "core/time/game_clock.h"
#include "resource/binding/binding_manager.h"

namespace
{
using DovBinding::EBindingValueType;

constexpr const char* kSignalType = "UISignalGeneratorManager";
constexpr double kTwoPi = 6.283185307179586;
constexpr const char* kFixedValueText = "Just returns the value given to it verbatim - allows binding to a fixed value";

// Copies exactly sizeof(T) bytes, so the getter's type has to agree with the value type given when
// it is registered: float with Float, int32_t with Int32.
template <class T> bool WriteSignalValue(void* out, const T& value)
{
    std::memcpy(out, &value, sizeof(T));
    return true;
}

const UISignalGeneratorManager& Signals(void* object)
{
    return *static_cast<const UISignalGeneratorManager*>(object);
}

// The argument is passed on unchanged and the period is a + 1, so 999 means 1000 ms.
bool SawWaveGetter(void* object, void* out, uint32_t a)
{
    return WriteSignalValue(out, Signals(object).GetSawWave(int32_t(a)));
}
bool SawWaveInvGetter(void* object, void* out, uint32_t a)
{
    return WriteSignalValue(out, Signals(object).GetSawWaveInv(int32_t(a)));
}
bool SineWaveGetter(void* object, void* out, uint32_t a)
{
    return WriteSignalValue(out, Signals(object).GetSineWave(int32_t(a)));
}
// Needs no object, because the result depends on the argument alone.
bool ValueGetter(void*, void* out, uint32_t a)
{
    return WriteSignalValue(out, UISignalGeneratorManager::GetValue(int32_t(a)));
}
bool IntValueGetter(void*, void* out, uint32_t a)
{
    return WriteSignalValue(out, UISignalGeneratorManager::GetIntValue(int32_t(a)));
}

struct FieldEntry
{
    const char* name;
    size_t offset;
    const char* description;
};
} // namespace

void UISignalGeneratorManager::Initialise(DovBinding::BindingManager* bindings)
{
    Zero = 0.0f;
    One = 1.0f;
    SlowRotateCW = SlowRotateCCW = Bounce = 0.0f;
    ThreeSecondSquareWave = TenSecondSquareWave = SquareWave = SawWave = SineWavePos = 0.0f;
    time = 0.0;
    // Without a manager the values are still reset, but nothing is published.
    if (bindings == nullptr)
        return;
    using M = UISignalGeneratorManager;
    using T = EBindingValueType;
    const FieldEntry fields[] = {
        {"Zero", offsetof(M, Zero), "Erm...Zero! Can be multiplied, offset or otherwise molested"},
        {"One", offsetof(M, One), "Erm...One! Can be multiplied, offset or otherwise molested"},
        {"SlowRotateCW", offsetof(M, SlowRotateCW), "A slow rotation clockwise"},
        {"SlowRotateCCW", offsetof(M, SlowRotateCCW), "A slow rotation counter-clockwise"},
        {"Bounce", offsetof(M, Bounce), "A bounce that goes between 0 and 1"},
        {"3SecondSquareWave", offsetof(M, ThreeSecondSquareWave),
         "A value that is 0 for 1.5 seconds and 1 for 1.5 seconds, then repeats"},
        {"10SecondSquareWave", offsetof(M, TenSecondSquareWave),
         "A value that is 0 for the first 5 seconds and 1 for the next 5 then repeats"},
        {"SquareWave", offsetof(M, SquareWave),
         "A normalised signal value that is 0 for half a second and 1 for the next half then repeats"},
        {"SawWave", offsetof(M, SawWave),
         "A normalised signal value that smoothly increased from 0 to 1 over a second, then repeats"},
        {"SineWavePos", offsetof(M, SineWavePos),
         "A sine wave, compressed to a 1 second frequency and shifted to a 0-1 range (rather than -1-1)"},
    };
    // The type goes in first, since its fields, methods and object all refer to it by name.
    bindings->RegisterType(kSignalType, sizeof(M), "A signal generator for the UI");
    // All entries are registered as Float, so the table may hold float members only; time is a
    // double and is left out.
    for (const FieldEntry& f : fields)
        bindings->RegisterField(kSignalType, f.name, nullptr, uint32_t(f.offset), 1, T::Float, 0, f.description);
    bindings->RegisterMethod(kSignalType, "GetSawWave", nullptr, SawWaveGetter, kArgumentBound, T::Float, 2,
                             "Generate a saw wave with the given interval (in milliseconds, to a max of 10sec)");
    bindings->RegisterMethod(
        kSignalType, "GetSawWaveInv", nullptr, SawWaveInvGetter, kArgumentBound, T::Float, 2,
        "Generate a decreasing saw wave with the given interval (in milliseconds, to a max of 10sec)");
    bindings->RegisterMethod(kSignalType, "GetSineWave", nullptr, SineWaveGetter, kArgumentBound, T::Float, 2,
                             "Generate a 0-1 sine wave with the given interval (in milliseconds, to a max of 10sec)");
    bindings->RegisterMethod(kSignalType, "GetValue", nullptr, ValueGetter, kArgumentBound, T::Float, 2,
                             kFixedValueText);
    bindings->RegisterMethod(kSignalType, "GetIntValue", nullptr, IntValueGetter, kArgumentBound, T::Int32, 2,
                             kFixedValueText);
    bindings->RegisterObject("Signals", kSignalType, this, "The UI signal generator");
}

void UISignalGeneratorManager::Update(const GameClock* clock)
{
    const double t = clock != nullptr ? double(clock->timeUs) / 1000000.0 : 0.0;
    const double frac = std::fmod(t, 1.0);
    // Truncated to whole tenths, so the square waves change only on a tenth: 1.55 s counts as 15.
    const int64_t tenths = int64_t(t * 10.0);
    const int64_t seconds = int64_t(t);
    Zero = 0.0f;
    One = 1.0f;
    SlowRotateCW = float(360.0 * frac);
    // Starts each second at 360 and falls towards 0, so at time 0 it reads 360, unlike the 0 set
    // by Initialise.
    SlowRotateCCW = float(360.0 - 360.0 * frac);
    // The absolute value folds the negative half of the sine up, giving two bounces a second with
    // peaks at 0.25 s and 0.75 s.
    Bounce = float(std::fabs(std::sin(kTwoPi * frac)));
    // Remainders 16 to 29 give 1, so within each three seconds the value rises at 1.6 s.
    ThreeSecondSquareWave = tenths % 30 > 15 ? 1.0f : 0.0f;
    TenSecondSquareWave = seconds % 10 > 5 ? 1.0f : 0.0f;
    SquareWave = tenths % 10 > 5 ? 1.0f : 0.0f;
    // Narrowed before the fraction is taken, so this wave gets coarser as the clock grows, while
    // the signals worked from t do not.
    const float single = float(t);
    SawWave = single - std::trunc(single);
    SineWavePos = float((std::sin(kTwoPi * (t - std::trunc(t))) + 1.0) * 0.5);
    time = t;
}

float UISignalGeneratorManager::GetSawWave(int32_t a) const
{
    // Widened before adding, so the largest int32_t cannot overflow. Only a = -1 gives 0, which
    // must be caught before the modulus.
    const int64_t n = int64_t(a) + 1;
    if (n == 0)
        return 0.5f;
    const int64_t milliseconds = int64_t(time * 1000.0);
    // With a = 999 at 3.125 s: 3125 % 1000 = 125, and 125 / 1000 = 0.125. For a positive period
    // the result stays below 1.
    return float(double(milliseconds % n) / double(n));
}

float UISignalGeneratorManager::GetSineWave(int32_t a) const
{
    if (a == 0)
        return 0.5f;
    // Here a itself is the period in milliseconds: with a = 1000 at 0.25 s the sine is 1 and the
    // result 1.
    return float(0.5 + 0.5 * std::sin(kTwoPi * time / (double(a) * 0.001)));
}
