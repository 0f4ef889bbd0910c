/*
 * Turns the route table into linked records: one per distinct bus, one channel record per route,
 * and a distance record for each route with a far distance. Records refer to one another by
 * resource name, through imports that give the offset of the handle. The root's lists are added
 * separately, but both steps take their buses from the same walk of the table, so the names they
 * import match the records built.
 */
#include "tools/world_data/mixer_route_data.h"

#include "tools/world_data/audio_data.h"
#include "tools/world_data/bundle_bytes.h"

#include <algorithm>
#include <string>

namespace WorldData
{
namespace mixer_route_data
{
constexpr uint32_t kPlainType = 0x80;
constexpr uint32_t kDistanceAt = 0x20;
constexpr uint32_t kBusAt = 0x28;

Resource ChannelSized(const std::string& name)
{
    return Resource{name, kPlainType, 0, std::vector<uint8_t>(kChannelRecordBytes, 0), {}, {}, {}};
}

// The buses the routes name, each once, in bus order.
std::vector<uint32_t> RoutedBuses()
{
    // Routes may share a bus: the table's 4, 3, 3, 1, 7 gives 1, 3, 4, 7.
    std::vector<uint32_t> buses;
    for (const MixerRoute& route : kMixerRoutes)
        if (std::find(buses.begin(), buses.end(), route.bus) == buses.end())
            buses.push_back(route.bus);
    std::sort(buses.begin(), buses.end());
    return buses;
}
} // namespace mixer_route_data

std::string MixerBusRecordName(uint32_t bus)
{
    return "MixerBus" + std::to_string(bus);
}

std::vector<Resource> BuildMixerRouteResources()
{
    using namespace mixer_route_data;
    std::vector<Resource> out;
    // The bus records first: the channels and the root import them.
    for (const uint32_t bus : RoutedBuses())
        out.push_back(ChannelSized(MixerBusRecordName(bus)));
    for (const MixerRoute& route : kMixerRoutes)
    {
        if (route.farDistance > 0.0f)
        {
            // The direct gain falls linearly (exponent 1) from the near to the far distance; the
            // reverb send and the filter likewise, the filter clear (0) throughout.
            Resource distance = ChannelSized(std::string(route.record) + ".Distance");
            PutF32(distance.main, 0x20, 1.0f);
            PutF32(distance.main, 0x24, 1.0f);
            for (const uint32_t at : {0x40u, 0x44u, 0x48u})
                PutF32(distance.main, at, route.farDistance);
            for (const uint32_t at : {0x4cu, 0x50u, 0x54u})
                PutF32(distance.main, at, route.nearDistance);
            out.push_back(std::move(distance));
        }
        Resource channel = ChannelSized(route.record);
        for (const auto& [at, value] : kUIChannelWords)
            PutF32(channel.main, uint32_t(at), value);
        channel.imports.push_back({MixerBusRecordName(route.bus), kBusAt, true});
        // Same condition as above, so the import never names a distance record that was not built.
        if (route.farDistance > 0.0f)
            channel.imports.push_back({std::string(route.record) + ".Distance", kDistanceAt, true});
        out.push_back(std::move(channel));
    }
    return out;
}

// The root must already have its full fixed size, as the lists go after its end.
void AddMixerBusLists(Resource& root)
{
    using namespace mixer_route_data;
    for (const uint32_t bus : RoutedBuses())
    {
        // Each list is one 8-byte entry on a 16-byte boundary, so successive lists start 16 bytes
        // apart.
        const uint32_t list = Align16(uint32_t(root.main.size()));
        root.main.resize(list + 8, 0);
        // Bus numbers must stay below 10, the table's length; bus 1 gets its list offset at 0x130
        // and its count at 0x134.
        const uint32_t field = kMixerRootListField[bus];
        Put32(root.main, field, list);
        Put32(root.main, field + 4, 1);
        root.references.push_back(field);
        root.imports.push_back({MixerBusRecordName(bus), list, true});
    }
}
} // namespace WorldData
