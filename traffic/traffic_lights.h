#pragma once
// The junction signals: 600 light records whose lamps the world switches by part name hash, and
// the phase cycle of every loaded junction. A member of the traffic system.
#include <cstdint>

class TrafficSystem;

struct TrafficLightRecord
{
    static constexpr uint8_t kRed = 0;
    static constexpr uint8_t kChangingToRed = 1;
    static constexpr uint8_t kGreen = 2;
    // Which lamps show: bit 0 red, bit 1 amber (changing), bit 2 green.
    static constexpr uint8_t kShowsRed = 0x01;
    static constexpr uint8_t kShowsChanging = 0x02;
    static constexpr uint8_t kShowsGreen = 0x04;

    uint32_t objectId;
    float timer;
    uint8_t state;
    uint8_t flags;
    uint8_t spare[2];
};
static_assert(sizeof(TrafficLightRecord) == 12);

class TrafficLights
{
public:
    static constexpr uint32_t kRecords = 600;
    // Seconds a light shows red and amber before it shows red alone.
    static constexpr float kChangeSeconds = 2.0f;
    // Phase durations are in tenths of a second.
    static constexpr float kDurationUnit = 0.1f;

    // The lamp hashes, and every record green on object 0.
    void Initialise();
    // 1 turns to red, 2 to green; any other state or record does nothing.
    void SetState(uint32_t record, uint32_t state);
    // A light changing to red shows red alone once its timer runs out.
    void Tick(uint32_t record, float dt);
    // Every loaded zone's junctions move through their phases, then the zone's lights are ticked.
    static void UpdateJunctions(TrafficSystem& system, float dt);

    static uint32_t RedHash() { return s_red; }
    static uint32_t AmberHash() { return s_amber; }
    static uint32_t GreenHash() { return s_green; }

    TrafficLightRecord records[kRecords];

private:
    // A lamp command to the world: 12 switches the object's parts of that hash on, 13 off.
    static void PostLamp(uint32_t objectId, uint32_t hash, bool on);

    static inline uint32_t s_red = 0;
    static inline uint32_t s_amber = 0;
    static inline uint32_t s_green = 0;
};
