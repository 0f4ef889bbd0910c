#pragma once

struct AudioModuleLinks;

// What the game audio module reads of the modules above it: the camera (its current matrix and
// whether it is an in-car view), the system module's clocks and "Sound" settings, the graphics
// module's latched-time flag and the memory layout's audio allocators; the audio system is the
// offline one until the mixing graph drives the audio engine's own. The cameras give no
// listener offset yet, the race cars' reverb voice no blend value and game logic no condition
// flag: those links stay empty (no offset, no extra, flag set).
void InstallAudioLinks(AudioModuleLinks& links);
