#pragma once
// A loaded machine for in-process runs of the game: the frames come unevenly.
#include <chrono>
#include <cstdint>
#include <thread>

// After each frame the run waits a pseudo-random 0 to 3 ms, from a sequence its seed starts, as
// if other programs took the processor.
inline void UnevenPause(uint32_t& state)
{
    state = state * 1103515245u + 12345u;
    std::this_thread::sleep_for(std::chrono::microseconds((state >> 16) % 3000));
}
