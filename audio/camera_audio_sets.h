#pragma once
// The audio module's two camera audio sets: what a camera view reports for sound. The chase and
// outside views hear through the exterior set, the two in-car views through the interior one.
// A set is the play-settings record the local player's car sounds take while that view shows:
// its first two words are the listener words the car voices are started with. Header only: the
// camera reads them through the audio module's handle.
#include "audio/sound_tuning.h"

using CameraState = SoundPlaySettings;

struct CameraAudioSets
{
    CameraState exterior;
    CameraState interior;
};
