#pragma once
#include <cstdint>

#include <SDL.h>

// SDL's keys as the game's virtual-key codes (8 to 255): what the keyboard device's elements,
// the controls files' key names and the window's key messages all count in.
namespace desktop
{
// Virtual-key codes the bridge treats apart.
constexpr uint32_t kVirtualShift = 0x10;
constexpr uint32_t kVirtualControl = 0x11;
constexpr uint32_t kVirtualAlt = 0x12;
constexpr uint32_t kVirtualF10 = 0x79;
constexpr uint32_t kVirtualLeftShift = 0xA0;
constexpr uint32_t kVirtualRightShift = 0xA1;
constexpr uint32_t kVirtualLeftControl = 0xA2;
constexpr uint32_t kVirtualRightControl = 0xA3;
constexpr uint32_t kVirtualLeftAlt = 0xA4;
constexpr uint32_t kVirtualRightAlt = 0xA5;

// The key at a scancode, by its place on a US keyboard; 0 for a key the game has no code for.
uint32_t VirtualKeyForScancode(SDL_Scancode scancode);
// The key of an event: letters and digits by what the layout puts on the key (a German layout's
// Z key is "KEY_Y"), everything else by place. 0 for a key without a code.
uint32_t VirtualKeyForKey(SDL_Scancode scancode, SDL_Keycode keycode);
// Shift, Control or Alt for either of its two keys; 0 for any other code.
uint32_t GenericModifierOf(uint32_t virtualKey);
// The key that types the third symbol of a layout (AltGr), which the system reports as Control
// with right Alt.
bool IsAltGr(SDL_Scancode scancode, SDL_Keycode keycode, uint16_t modifiers);
} // namespace desktop
