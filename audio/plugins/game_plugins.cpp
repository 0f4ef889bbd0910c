/*
 * Builds a fixed table of the six types' descriptors on the first call and returns a reference to
 * that same table afterwards, so callers may keep the reference; the order of the entries is the
 * registration order.
 */
#include "audio/plugins/game_plugins.h"

#include "audio/plugins/distortion.h"
#include "audio/plugins/limiter.h"
#include "audio/plugins/panner.h"
#include "audio/plugins/phaser.h"
#include "audio/plugins/sub_harmoniser.h"
#include "audio/plugins/tavri_player.h"

namespace ko::audio::core
{
const std::array<PlugInDescriptor*, kRegisteredGamePlugInCount>& RegisteredGamePlugIns()
{
    static const std::array<PlugInDescriptor*, kRegisteredGamePlugInCount> list = {
        &TavriPlayer::Descriptor(), &Distortion::Descriptor(), &Limiter::Descriptor(),
        &Panner::Descriptor(),      &Phaser::Descriptor(),     &SubHarmoniser::Descriptor()};
    return list;
}
} // namespace ko::audio::core
