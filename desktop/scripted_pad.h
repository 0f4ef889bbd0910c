#pragma once
#include <cstdint>
#include <string>

#include <SDL.h>

// A game pad a key file plays: a virtual SDL game controller the SDL input backend finds like any
// other pad, whose buttons and axes the file's pad lines set. What the game sends to its rumble
// motors is counted.
namespace desktop
{
class ScriptedPad
{
public:
    ScriptedPad() = default;
    ~ScriptedPad() { Detach(); }
    ScriptedPad(const ScriptedPad&) = delete;
    ScriptedPad& operator=(const ScriptedPad&) = delete;

    // Attaches the controller (SDL's joystick part must be up). False, with SDL's reason in *error.
    bool Attach(std::string* error);
    void Detach();
    bool IsAttached() const { return m_joystick != nullptr; }

    // Button `control` (SDL's game-controller order) down (1) or up (0), or axis `control` to a
    // stick value (-32768 to 32767) or a trigger value (0 to 32767). False when not attached.
    bool SetButton(uint8_t control, bool down);
    bool SetAxis(uint8_t control, int32_t value);

    // Rumble requests (motors off included), those with a motor on, and the strongest low and
    // high motor values asked for.
    uint32_t RumbleCalls() const { return m_rumbleCalls; }
    uint32_t RumbleRequests() const { return m_rumbles; }
    uint16_t StrongestLow() const { return m_strongestLow; }
    uint16_t StrongestHigh() const { return m_strongestHigh; }

    // The raw axis SDL's virtual joystick takes for a trigger's value: 0 is the axis at -32768.
    static int16_t TriggerAxis(int32_t value);

private:
    static int OnRumble(void* self, uint16_t low, uint16_t high);

    SDL_Joystick* m_joystick = nullptr;
    int32_t m_instance = -1;
    uint32_t m_rumbleCalls = 0;
    uint32_t m_rumbles = 0;
    uint16_t m_strongestLow = 0;
    uint16_t m_strongestHigh = 0;
};
} // namespace desktop
