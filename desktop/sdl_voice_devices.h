#pragma once
// Voice chat's headset on the machine's audio: SDL's capture and playback devices as live wave
// devices, each opened at 11.025 kHz mono 16-bit (SDL converts from what the device plays) and
// driven through SDL's queues, so the headset's polling passes read what the microphone heard
// and hand the mix of the remote talkers to the speakers.
#include <cstdint>
#include <string>

namespace desktop
{
// The player's "--voice" choice: "default" for SDL's default devices, or "CAPTURE|PLAYBACK" with
// the names of one capture and one playback device as SDL lists them (an empty side: its default).
struct VoiceChoice
{
    std::string input;
    std::string output;
};
// False when the text names no capture and playback pair.
bool ParseVoiceChoice(const char* text, VoiceChoice& out);

// Brings SDL's audio up, adds every capture and playback device SDL lists (and the default
// devices, as "default") to the wave devices and chooses the named pair for voice chat. False,
// with the reason in error, when audio cannot start or a named device is not listed; the list of
// names SDL gives is in the reason.
bool StartSdlVoiceDevices(const VoiceChoice& choice, std::string& error);
// Removes the devices and lets SDL's audio go. Called after every headset is gone.
void StopSdlVoiceDevices();
} // namespace desktop
