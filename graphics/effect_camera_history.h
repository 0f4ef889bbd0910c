#pragma once

struct MotionBlurState;
struct QuonCameraBlock;

// The camera history the particle render pass reads: the motion blur's four view-projections
// (current first) and its frame times. The motion blur builds its view from the camera's axes as
// they stand, where the scene's camera turns its right axis round (its view negates x), so each
// matrix takes the scene's x: its first column negated. A capsule quad then lies on the screen
// where the scene's own draws put its ends.
void EffectCameraHistory(const MotionBlurState& history, QuonCameraBlock& out);
