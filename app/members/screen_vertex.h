#pragma once
#include <cstdint>

// A full-screen pass's vertex as the passes build it: the colour packed 0xAARRGGBB. The graphics
// module's screen passes name it from here alone.
struct ScreenVertex
{
    float x, y;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(ScreenVertex) == 20);
