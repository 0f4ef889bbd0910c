// The four nitrous tuning records as the loader leaves them (pointer and handle sites as the input
// lists them, the records at offsets the input gives in one resource): the manager's readers of
// the records and of their balancing, ramp and rule sub-records answer for every kind and level.
// Nothing may be read outside the resource.
#include "fuzz/fuzz_harness.h"

#include <cstring>
#include <memory>

#include "gamelogic/managers/nitrous_manager.h"
#include "resource/loader/resource_manager.h"

namespace
{
void Run(const uint8_t* data, size_t size)
{
    static dovfuzz::LoadedResource resource(1 << 16);
    dovfuzz::Input in(data, size);
    uint32_t at[4];
    for (uint32_t& a : at)
        a = in.U8() * 4u;
    if (!resource.Load(in))
        return;
    dovfuzz::LoaderAnswers loader;
    std::unique_ptr<NitrousManager> nitrous(new NitrousManager());
    nitrous->Construct(nullptr);
    nitrous->tuningOfflineRacer = resource.Handle(at[0]);
    nitrous->tuningOnlineRacer = resource.Handle(at[1]);
    nitrous->tuningOfflineCop = resource.Handle(at[2]);
    nitrous->tuningOnlineCop = resource.Handle(at[3]);
    nitrous->loadState = NitrousManager::kLoaded;
    volatile float sink = 0.0f;
    for (bool cop : {false, true})
        for (bool online : {false, true})
            for (uint32_t level = 0; level < 4; ++level)
                sink = sink + nitrous->GetLevelBoost(cop, online, level);
    for (int32_t competitor = -1; competitor < 3; ++competitor)
    {
        sink = sink + float(nitrous->GetFullMessage(competitor)) + nitrous->GetBoostStrength(competitor);
        for (uint32_t kind = 0; kind <= NitrousRecord::kKinds; ++kind)
            sink = sink + float(nitrous->GetRuleMessage(competitor, NitrousEarnKind(kind)));
        nitrous->AwardNitrous(competitor, 30.0f);
        nitrous->SetBoostInput(competitor, true);
        sink = sink + nitrous->GetAmount(competitor);
    }
    nitrous->Update();
    nitrous->Release();
    (void)sink;
}

// One tuning record at 0 (104 bytes) with its balancing sub-record at 128 and a rule at 192, all
// four handles naming it.
std::vector<std::string> Seeds()
{
    std::string bytes(256, '\0');
    auto put = [&bytes](uint32_t at, uint32_t v) { std::memcpy(&bytes[at], &v, 4); };
    put(NitrousManager::Tuning::kBalancing, 128);
    put(NitrousManager::Tuning::RuleByte(NitrousEarnKind::Speed), 192);
    put(NitrousManager::Tuning::kFullMessage, 77);
    put(192 + 32, 88);
    for (uint32_t i = 0; i < 3; ++i)
        put((NitrousManager::kBoostArrayWord + NitrousManager::kFirstBoostElement + i) * 4, 0x3F800000u);
    const std::string head(4, '\0');
    return {head + dovfuzz::LoadedResourceSeed({NitrousManager::Tuning::kBalancing,
                                                NitrousManager::Tuning::RuleByte(NitrousEarnKind::Speed)},
                                               {}, bytes),
            head + dovfuzz::LoadedResourceSeed({}, {}, bytes.substr(0, 110))};
}
} // namespace

DOV_FUZZ_HARNESS(nitrous_tables, Run, Seeds)
