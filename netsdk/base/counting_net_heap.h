#pragma once
// Tests only: the netsdk test program hands the SDK a heap that counts its blocks, installed
// before the first test, so a test can see that what a module took it gave back.
#include <cstdint>

// Blocks taken from the heap and not yet returned.
int64_t CountingNetHeapBlocks();
// Allocations the heap refuses from now on (0: none); for the no-memory paths.
void CountingNetHeapRefuse(int32_t count);
