#pragma once
#include <cstdint>

// Seven equal work areas that job bodies borrow for their run instead of allocating.

constexpr uint32_t JobScratchBufferCount = 7;
constexpr uint32_t JobScratchBufferAlignment = 128;

// Allocates the seven buffers (size + 128 bytes each, addresses rounded up to 128). Buffers
// set up before are freed first. False when an allocation fails (nothing is kept then).
bool InitJobScratchBuffers(uint32_t size);
// The lowest-numbered free buffer, or null when all seven are busy.
void* AcquireJobScratchBuffer(uint32_t* index = nullptr);
// What job entries use: waits until a buffer is free, so a job body never gets null. A thread
// that already holds a buffer does not wait for a second one (seven holders each waiting for
// an eighth would never wake) and gets AcquireJobScratchBuffer's answer instead. Null only when
// the buffers are not set up.
void* AcquireJobScratchBufferWaiting(uint32_t* index = nullptr);
// An address that is none of the seven changes nothing.
void ReleaseJobScratchBuffer(void* buffer);
void FreeJobScratchBuffers();
uint32_t GetJobScratchBufferSize();
