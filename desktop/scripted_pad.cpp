/*
 * Registers a virtual game controller with SDL and feeds it button and axis values, which SDL then
 * reports like a real pad's. Attach must succeed before the setters do anything; until then, and
 * after Detach, they return false. Rumble travels the other way: SDL calls back into the object,
 * which tallies the requests. Those tallies outlive Detach, so they run on across a second Attach.
 */
#include "desktop/scripted_pad.h"

#include <SDL.h>

#include <algorithm>

namespace desktop
{
int16_t ScriptedPad::TriggerAxis(int32_t value)
{
    const int32_t v = std::clamp(value, 0, 32767);
    // Stretches 0..32767 over the whole signed axis: 0 gives -32768 and 16384 gives 0. Doubling
    // 32767 reaches only 32766, so the top value gets one more to hit full scale.
    return int16_t(v * 2 - 32768 + (v == 32767 ? 1 : 0));
}

int ScriptedPad::OnRumble(void* self, uint16_t low, uint16_t high)
{
    ScriptedPad& pad = *static_cast<ScriptedPad*>(self);
    ++pad.m_rumbleCalls;
    if (low != 0 || high != 0)
        ++pad.m_rumbles;
    pad.m_strongestLow = std::max(pad.m_strongestLow, low);
    pad.m_strongestHigh = std::max(pad.m_strongestHigh, high);
    return 0;
}

bool ScriptedPad::Attach(std::string* error)
{
    if (m_joystick != nullptr)
        return true;
    SDL_VirtualJoystickDesc d;
    SDL_zero(d);
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = uint16_t(SDL_JOYSTICK_TYPE_GAMECONTROLLER);
    d.naxes = SDL_CONTROLLER_AXIS_MAX;
    d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    d.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
    d.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
    d.name = "Scripted Pad";
    // SDL hands this pointer back to OnRumble, so the object must outlive the attachment; the
    // destructor detaches for that reason.
    d.userdata = this;
    d.Rumble = &ScriptedPad::OnRumble;
    const int index = SDL_JoystickAttachVirtualEx(&d);
    if (index < 0)
    {
        if (error != nullptr)
            *error = SDL_GetError();
        return false;
    }
    m_instance = SDL_JoystickGetDeviceInstanceID(index);
    m_joystick = SDL_JoystickOpen(index);
    if (m_joystick == nullptr)
    {
        if (error != nullptr)
            *error = SDL_GetError();
        SDL_JoystickDetachVirtual(index);
        m_instance = -1;
        return false;
    }
    // Triggers at rest.
    SDL_JoystickSetVirtualAxis(m_joystick, SDL_CONTROLLER_AXIS_TRIGGERLEFT, TriggerAxis(0));
    SDL_JoystickSetVirtualAxis(m_joystick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, TriggerAxis(0));
    return true;
}

void ScriptedPad::Detach()
{
    if (m_joystick == nullptr)
        return;
    SDL_JoystickClose(m_joystick);
    m_joystick = nullptr;
    // Device indices shift as joysticks come and go, so the current one is looked up by the
    // lasting instance ID.
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_JoystickGetDeviceInstanceID(i) == m_instance)
        {
            SDL_JoystickDetachVirtual(i);
            break;
        }
    m_instance = -1;
}

bool ScriptedPad::SetButton(uint8_t control, bool down)
{
    return m_joystick != nullptr && control < SDL_CONTROLLER_BUTTON_MAX &&
           SDL_JoystickSetVirtualButton(m_joystick, control, down ? 1 : 0) == 0;
}

bool ScriptedPad::SetAxis(uint8_t control, int32_t value)
{
    if (m_joystick == nullptr || control >= SDL_CONTROLLER_AXIS_MAX)
        return false;
    const bool trigger = control == SDL_CONTROLLER_AXIS_TRIGGERLEFT || control == SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
    // Clamped before narrowing: 40000 becomes 32767 instead of wrapping to -25536.
    const int16_t raw = trigger ? TriggerAxis(value) : int16_t(std::clamp(value, -32768, 32767));
    return SDL_JoystickSetVirtualAxis(m_joystick, control, raw) == 0;
}
} // namespace desktop
