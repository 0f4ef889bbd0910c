#pragma once
// Time signals the UI movies bind element properties to (spins, pulses, blinks), recomputed once
// per UI update from the game clock, and getters that make a saw or sine wave of any period or
// hand back a constant. Published as the root object "Signals". Main thread only.
#include <cstdint>

struct GameClock;

namespace DovBinding
{
class BindingManager;
}

class UISignalGeneratorManager
{
public:
    // The getters' argument bound (the binding framework refuses larger arguments).
    static constexpr int32_t kArgumentBound = 100000;

    // One = 1 and everything else 0; registers the type and the root object with a manager.
    void Initialise(DovBinding::BindingManager* bindings);
    // Every value from the clock's time; a missing clock reads as time 0.
    void Update(const GameClock* clock);

    // The getters' arithmetic at the current time. A period of 0 (a + 1 = 0 for the saw waves)
    // has no wave: it answers the mid value 0.5.
    float GetSawWave(int32_t a) const;
    float GetSawWaveInv(int32_t a) const { return 1.0f - GetSawWave(a); }
    float GetSineWave(int32_t a) const;
    static float GetValue(int32_t a) { return float(int64_t(a) + 1); }
    static int32_t GetIntValue(int32_t a) { return int32_t(uint32_t(a) + 1u); }

    float Zero = 0.0f;
    float One = 1.0f;
    float SlowRotateCW = 0.0f;
    float SlowRotateCCW = 0.0f;
    float Bounce = 0.0f;
    float ThreeSecondSquareWave = 0.0f;
    float TenSecondSquareWave = 0.0f;
    float SquareWave = 0.0f;
    float SawWave = 0.0f;
    float SineWavePos = 0.0f;
    // The game clock in seconds.
    double time = 0.0;
};
