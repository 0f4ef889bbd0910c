#pragma once
// Where the networking SDK's memory comes from while the network module runs: the module's heap,
// installed by the SDK connection wrapper before the connection layer starts and removed after it
// stops. The SDK calls SdkMemoryAlloc/SdkMemoryFree (netsdk/base/net_mem.h) for all of its modules.
class MemoryHeap;

// Blocks at 16-byte alignment from the heap; when it has no room the heap is walked once for
// its report and the SDK gets null. Null heap: the C heap again.
void InstallSdkAllocator(MemoryHeap* heap);
void RemoveSdkAllocator();
MemoryHeap* InstalledSdkAllocator();
