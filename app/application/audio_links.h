#pragma once

class AudioMixGraph;
class VoicePool;
struct AudioModuleLinks;

// What the game audio module reads of the modules above it: the camera (its current matrix and
// whether it is an in-car view), the system module's clocks and "Sound" settings, the graphics
// module's latched-time flag and the memory layout's audio allocators; the audio system is the
// offline one until the mixing graph drives the audio engine's own; the race cars' reverb voice
// gives the blend's extra. The cameras give no listener offset yet and game logic no condition
// flag: those links stay empty (no offset, flag set).
void InstallAudioLinks(AudioModuleLinks& links);

// The pools the graph binds to their voice sets each frame, from the owners' module handles:
// the vehicle world's fourteen, the race cars' four, the world's, traffic's, the UI's seven and
// game logic's helicopter pool, which the application hands in.
void InstallVoicePools(AudioMixGraph& graph, VoicePool* helicopters);
