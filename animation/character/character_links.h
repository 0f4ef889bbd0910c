#pragma once
// What the character module reaches of the modules above its library: the slot streamer that
// loads its bundles. The module holds the table; the application fills it in when it builds its
// modules; an entry left
// empty does nothing (no bundle is ever asked for), so the characters stay out of the scene.
#include <cstdint>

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
};

struct CharacterLinks
{
    CharacterStreamerLinks streamer;
};
