#pragma once
#include <cstddef>
#include <cstdint>

// What drives a race car this frame: filled by game logic for the car's owner, cleared when the
// car has none. The vehicle world hands floats 1-4 and 6 and bytes 45, 48 and 49 (counted from
// the start of the record) to the car's vehicle, so the layout is fixed.
struct CarControls
{
    enum Source : uint32_t
    {
        kSourceNone = 0,
        kSourceLocal = 1,
        kSourceRemote = 2, // another machine, the script or the AI
    };

    int32_t controllerKey = -1;
    float values[5] = {};
    float extraValue = 0.0f;
    uint16_t word = 0;
    uint8_t byte = 0;
    float scale = 1.0f;
    uint32_t controlSource = kSourceNone;
    uint32_t sirenControl = 0;
    uint8_t flags[6] = {};

    // No controller, everything zero but the scale, which is 1.
    void Reset() { *this = CarControls(); }

    // The float at word n of the record (1..5 the control values, 6 the extra value).
    float Float(uint32_t n) const { return n >= 1 && n <= 5 ? values[n - 1] : n == 6 ? extraValue : 0.0f; }
    // The byte at offset n of the record's six flag bytes (44..49); 0 elsewhere.
    uint8_t Byte(uint32_t n) const { return n >= 44 && n < 50 ? flags[n - 44] : 0; }
};
static_assert(offsetof(CarControls, values) == 4);
static_assert(offsetof(CarControls, extraValue) == 24);
static_assert(offsetof(CarControls, word) == 28 && offsetof(CarControls, byte) == 30);
static_assert(offsetof(CarControls, scale) == 32);
static_assert(offsetof(CarControls, controlSource) == 36 && offsetof(CarControls, sirenControl) == 40);
static_assert(offsetof(CarControls, flags) == 44);
