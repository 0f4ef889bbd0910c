#pragma once
// The mixer channels of the default snapshot whose voices choose their bus themselves (the music,
// the speech and the sirens): each channel's record names its bus, the mixer root lists that bus
// under the bus's number, so a voice of the channel sends into that bus's input. A positional
// channel has a distance record: full level within its near distance, falling to nothing at its
// far distance.
#include <cstdint>
#include <vector>

#include "tools/world_data/world_data.h"

namespace WorldData
{
struct MixerRoute
{
    const char* channel; // the snapshot's field
    const char* record;  // the channel record's resource
    uint32_t bus;        // the bus number its voices send into
    float nearDistance;  // 0: not positional (no distance record)
    float farDistance;
};
constexpr MixerRoute kMixerRoutes[] = {
    {"Music_UI", "MixerChannelMusic", 4, 0.0f, 0.0f},
    {"Speech", "MixerChannelSpeech", 3, 0.0f, 0.0f},
    {"Positional_Speech", "MixerChannelPositionalSpeech", 3, 40.0f, 400.0f},
    {"Player_Vehicle_Sirens", "MixerChannelPlayerSirens", 1, 40.0f, 400.0f},
    {"Sirens_Competitor", "MixerChannelCompetitorSirens", 7, 40.0f, 400.0f},
};
constexpr uint32_t kMixerRouteCount = sizeof kMixerRoutes / sizeof kMixerRoutes[0];
// The root's field of a bus's channel list (its count follows), by bus number; buses 10-13 have
// none.
constexpr uint32_t kMixerRootListField[10] = {0x17c, 0x130, 0x168, 0x14c, 0x124, 0x118, 0xf8, 0xe4, 0x158, 0x140};
// The record that stands for bus b in the lists and in the channels' bus handles.
std::string MixerBusRecordName(uint32_t bus);

// The channel records of the routes (the values of the UI's channel, the bus handle at 0x28 and
// the distance record's handle at 0x20), their distance records and the bus records.
std::vector<Resource> BuildMixerRouteResources();
// Appends to the root the channel list of every bus a route names, one entry (the bus record's
// handle) each, and points the bus's list field at it.
void AddMixerBusLists(Resource& root);
} // namespace WorldData
