#pragma once
// The pool and voice the owners play through until they move to the mixing graph's pool.
namespace LeastAudio
{
class VoicePool;
struct SoundVoice;
} // namespace LeastAudio
using LeastAudio::SoundVoice;
using LeastAudio::VoicePool;
