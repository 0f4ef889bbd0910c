#pragma once
// What the character module reaches of the modules above its library: the slot streamer that
// loads its bundles, the game flow's load-everything byte, the system clock and the race cars.
// The module holds the table; the application fills it in when it builds its modules. An entry
// left empty answers "no" (no bundle asked for, clock stopped, car not shown), so the characters
// stay out of the scene rather than guess.
#include <cstdint>

#include "core/math/vector.h"

class CharacterSlotCache;

struct CharacterStreamerLinks
{
    // Sets the cache's streamer up over `slots` slots with the bundle load flags.
    void (*initialise)(CharacterSlotCache* cache, int32_t slots, uint8_t loadFlags) = nullptr;
    // Queues a bundle for a slot; a request already queued changes nothing.
    void (*addRequest)(CharacterSlotCache* cache, uint64_t id, uint8_t kind, int32_t slot) = nullptr;
    void (*removeRequest)(CharacterSlotCache* cache, uint64_t id, int32_t slot) = nullptr;
    // One streamer step; its hooks call back into the cache.
    void (*update)(CharacterSlotCache* cache) = nullptr;
    // Every request dropped and the streamer's request lists given back, while the loader's
    // memory they came from is still there.
    void (*release)(CharacterSlotCache* cache) = nullptr;
};

// One seatbelt anchor of a car: a position and x, y, z angles in degrees.
struct SeatbeltAnchor
{
    KoMathVPU::Vector4 position = {};
    KoMathVPU::Vector4 degrees = {};
};

struct CharacterLinks
{
    CharacterStreamerLinks streamer;
    // The game flow's "LOAD_ALL" byte: the list bundle is asked for once it is set.
    const uint8_t* loadAllEntered = nullptr;
    // The system module's simulation clock: true while it runs, with its step times its scale.
    bool (*simulationClock)(float& scaledStep) = nullptr;
    // The race cars: the car's shown flag, its world matrix (rows right, up, forward, position),
    // its driver offset in its own axes and its three seatbelt anchors (bottom right, bottom
    // left, top); false for a car without them.
    bool (*isCarShown)(int32_t car) = nullptr;
    bool (*getCarWorldMatrix)(int32_t car, KoMathVPU::Matrix44& out) = nullptr;
    bool (*getDriverOffset)(int32_t car, KoMathVPU::Vector4& out) = nullptr;
    bool (*getSeatbeltAnchors)(int32_t car, SeatbeltAnchor out[3]) = nullptr;
};
