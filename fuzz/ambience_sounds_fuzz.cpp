// The ambience's loaded data as the loader leaves it (pointer and handle sites as the input lists
// them): the reverb road data (a table of road records whose entries point at sound ids) and, in
// a resource of its own, the speed sound data (a data instance naming its two sound definitions,
// passed through the instance type's own fix-up check as the loader does), with the audio
// configuration's ambience record. The manager runs frame after frame over roads,
// lanes, weather, night and the speed flag going on and off. Nothing may be read outside the
// resource.
#include "fuzz/fuzz_harness.h"

#include <cstring>
#include <memory>

#include "gamelogic/sounds/ambience_sounds.h"
#include "resource/loader/resource_manager.h"
#include "resource/vastrel_definition.h"

namespace
{
struct World
{
    uint8_t flags = 0;
    uint32_t road = 0;
    uint32_t lanes = 0;
    int32_t lane = 0;
    float speed = 0.0f;
    uint8_t ambience[64] = {};
    int32_t nextHandle = 1;
};
World g_world;

void Link()
{
    AmbienceWorld::Links& l = AmbienceWorld::GetLinks();
    l.worldStarted = [] { return true; };
    l.weather = [] { return (g_world.flags & 1) != 0 ? 0.5f : 0.0f; };
    l.secondEnvironmentFlag = [] { return (g_world.flags & 2) != 0; };
    l.renderInterfaceFlag = [] { return (g_world.flags & 4) != 0; };
    l.isNight = [] { return (g_world.flags & 8) != 0; };
    l.localRoadElement = [](uint32_t& road, uint32_t& lanes, int32_t& lane) {
        road = g_world.road;
        lanes = g_world.lanes;
        lane = g_world.lane;
        return (g_world.flags & 16) == 0;
    };
    l.ambienceRecord = []() -> const uint8_t* { return (g_world.flags & 32) != 0 ? g_world.ambience : nullptr; };
    l.raceCarReverbFlag = [] { return (g_world.flags & 64) != 0; };
    l.raceCarStateFlag = [] { return (g_world.flags & 128) != 0; };
    l.localSpeedFraction = [] { return g_world.speed; };
    l.clockStep = [] { return 0.25f; };
    l.requestSound = [](const char*, uint64_t, uint32_t, uint32_t, uint64_t, float, int32_t, uint8_t) {
        return g_world.nextHandle++;
    };
    l.stopSound = [](int32_t) {};
    l.setSoundVolume = [](int32_t, float) {};
    l.isSoundInQueue = [](int32_t handle) { return (handle & 1) != 0; };
    l.isSoundPlaying = [](int32_t handle) { return (handle & 2) != 0; };
}

void Run(const uint8_t* data, size_t size)
{
    static dovfuzz::LoadedResource resource(1 << 16);
    static dovfuzz::LoadedResource speed(1 << 16);
    dovfuzz::Input in(data, size);
    uint8_t frames[16];
    for (uint8_t& f : frames)
        f = in.U8();
    g_world = World{};
    for (uint8_t& b : g_world.ambience)
        b = in.U8();
    g_world.road = in.U8();
    g_world.lanes = in.U8() % 8;
    if (!resource.LoadSized(in))
        return;
    const bool withSpeed = speed.Load(in) && speed.Size() != 0;
    dovfuzz::LoaderAnswers loader;
    VastrelInstanceResourceType type;
    const bool speedTaken = withSpeed && type.FixUpWithin(speed.Data(), uint32_t(speed.Size()));
    Link();
    std::unique_ptr<AmbienceSoundManager> ambience(new AmbienceSoundManager());
    ambience->Construct(nullptr);
    ambience->reverbRoadData = resource.Handle(0);
    ambience->speedData = speedTaken ? speed.Handle(0) : DovResource::THandle();
    ambience->loadState = 7;
    for (uint8_t f : frames)
    {
        g_world.flags = f;
        g_world.lane = int32_t(f % 9) - 1;
        g_world.speed = float(f) / 200.0f;
        ambience->Load();
        volatile float v = ambience->VolumeFactor();
        (void)v;
    }
    AmbienceWorld::ResetLinks();
}

// Reverb road data at 0: the records pointer at 48 (to 64) and a count of 2 at 52; each 60-byte
// record's six entries point at the sound ids at 192.
std::vector<std::string> Seeds()
{
    std::string bytes(256, '\0');
    auto put = [&bytes](uint32_t at, uint32_t v) { std::memcpy(&bytes[at], &v, 4); };
    put(48, 64);
    put(52, 2);
    std::vector<uint32_t> pointers = {48};
    for (uint32_t r = 0; r < 2; ++r)
    {
        const uint32_t record = 64 + 60 * r;
        for (uint32_t e = 0; e < 6; ++e)
        {
            put(record + 8 * e, 192 + 8 * (e % 4));
            pointers.push_back(record + 8 * e);
        }
        put(record + 48, r + 1);
    }
    for (uint32_t i = 0; i < 4; ++i)
        put(192 + 8 * i, 0x1000 + i);
    std::string head;
    for (uint8_t f : {16, 0, 8, 1, 0x41, 0x22, 0x26, 0x80, 0, 0x80, 0, 3, 0x10, 0, 0, 0})
        head.push_back(char(f));
    head.append(64, '\x02');
    head.push_back(1);
    head.push_back(6);
    // The speed data: an instance whose definition (at 32, handle at 0) has the two fields of
    // the sound definitions' references at 0 and 4 of the data at 96, both naming the definition
    // instance at 128 (its data at 160: "Sound" at 0).
    std::string speed(192, '\0');
    auto at = [&speed](uint32_t p, uint32_t v) { std::memcpy(&speed[p], &v, 4); };
    at(4, 32);
    at(8, 96);
    at(40, 48);
    at(44, 2);
    const VastrelFieldRecord on{AmbienceSoundManager::kSpeedOnField, 9, 1, 0, 4};
    const VastrelFieldRecord off{AmbienceSoundManager::kSpeedOffField, 9, 1, 4, 4};
    std::memcpy(&speed[48], &on, sizeof on);
    std::memcpy(&speed[68], &off, sizeof off);
    at(96, 128);
    at(100, 128);
    return {head + dovfuzz::SizedResourceSeed(pointers, {}, bytes) + dovfuzz::LoadedResourceSeed({}, {0}, speed),
            head + dovfuzz::SizedResourceSeed({48}, {}, bytes.substr(0, 100))};
}
} // namespace

DOV_FUZZ_HARNESS(ambience_sounds, Run, Seeds)
