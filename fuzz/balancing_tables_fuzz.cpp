// The balancing tables as the loader leaves them: each a data instance at the start of its
// resource (its definition handle filled by an import, as the input's handle sites say), passed
// through the instance type's own fix-up check as the loader does (an input it refuses is not
// used). The interceptor's table and the race balancing's five tables are that instance, as the
// input picks them, and the drive requests are filled from them for several ranks. Nothing may be
// read outside the resource.
#include "fuzz/fuzz_harness.h"

#include <cstring>
#include <memory>

#include "gamelogic/ai_drive_request.h"
#include "gamelogic/managers/interceptor_balancing.h"
#include "gamelogic/managers/race_balancing.h"
#include "resource/loader/resource_manager.h"
#include "resource/vastrel_definition.h"

namespace
{
void Run(const uint8_t* data, size_t size)
{
    static dovfuzz::LoadedResource resource(1 << 16);
    dovfuzz::Input in(data, size);
    const uint8_t present = in.U8();
    if (!resource.Load(in))
        return;
    dovfuzz::LoaderAnswers loader;
    VastrelInstanceResourceType type;
    if (!type.FixUpWithin(resource.Data(), uint32_t(resource.Size())))
        return;
    std::unique_ptr<InterceptorBalancing> interceptor(new InterceptorBalancing());
    interceptor->data = (present & 1) != 0 ? resource.Handle(0) : DovResource::THandle();
    AIDriveRequest request;
    interceptor->FillDriveRequest(request);
    std::unique_ptr<RaceBalancingManager> race(new RaceBalancingManager());
    race->Initialise(nullptr);
    for (uint32_t i = 0; i < RaceBalancingManager::kDataSets; ++i)
        race->data[i] = ((present >> (i + 1)) & 1) != 0 ? resource.Handle(0) : DovResource::THandle();
    for (int32_t competitor = -1; competitor < 3; ++competitor)
    {
        race->FillDriveRequest(competitor, request);
        RaceBalancingManager::Result result;
        race->Balance(competitor, result);
    }
    race->Release();
    interceptor->Release();
}

// One data instance at 0: its definition handle at 0 naming the definition at 32 (its fields at
// 48, an offset from the instance as the file holds it: "Speed", a word at 0 of the data at 128;
// a list "Ram Chance" at 4 naming four floats at 160), its data offset at 8.
std::vector<std::string> Seeds()
{
    std::string bytes(192, '\0');
    auto put = [&bytes](uint32_t at, uint32_t v) { std::memcpy(&bytes[at], &v, 4); };
    put(4, 32);
    put(8, 128);
    put(32 + 8, 48);
    put(32 + 12, 2);
    const VastrelFieldRecord speed{0x8A5C9B8Bu, 5, 1, 0, 4};
    const VastrelFieldRecord ram{0x1234567u, kVastrelListFlag | 5, 1, 4, 4};
    std::memcpy(&bytes[48], &speed, sizeof speed);
    std::memcpy(&bytes[68], &ram, sizeof ram);
    put(128, 0x42480000u);
    put(132, 160);
    put(136, 4);
    put(140, 4);
    for (uint32_t i = 0; i < 4; ++i)
        put(160 + 4 * i, 0x3F000000u);
    return {std::string(1, '\x3F') + dovfuzz::LoadedResourceSeed({40}, {0}, bytes),
            std::string(1, '\x01') + dovfuzz::LoadedResourceSeed({}, {0}, bytes.substr(0, 20))};
}
} // namespace

DOV_FUZZ_HARNESS(balancing_tables, Run, Seeds)
