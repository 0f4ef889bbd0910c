#pragma once
// Where the networking SDK's memory comes from while the network module runs: the module's heap,
// installed by the SDK connection wrapper before the connection layer starts and removed after it
// stops. The SDK calls SdkMemoryAlloc/SdkMemoryFree (netsdk/base/net_mem.h) for all of its modules.
class MemoryHeap;

// Blocks at 16-byte alignment from the heap; when it has no room the heap is walked once for
// its report and the SDK gets null. With a null heap new blocks come from the C heap.
void InstallSdkAllocator(MemoryHeap* heap);
// Back to the C heap for new blocks, when this heap is the one installed (another network
// module may have installed its own since). Blocks the heap gave still go back to it.
void RemoveSdkAllocator(MemoryHeap* heap);
MemoryHeap* InstalledSdkAllocator();
