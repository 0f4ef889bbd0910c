#pragma once
#include <cstdint>

class BankTable;
class IAllocator;
class ResourceManager;
class ResourceTypeRegistry;
struct MemoryMap;
struct MultiRegion;

// Start-up of the resource manager, as the resource module does it when it is built.

constexpr uint32_t ResourcePoolCount = 22;

// Pools in creation order 0 to 21, each carved as a bank record of its own (the pool's id and
// name) out of its bank and handed to the manager; then the pool set is closed with the largest
// entry count. A pool whose entry is missing is skipped, one whose carve fails goes on with null
// blocks; either makes the answer false.
bool CreateResourcePools(ResourceManager& manager, const MemoryMap& map, BankTable& banks);

// The registrations, the manager's start with the type table and resourceMemory (allocator 74),
// and the pools. False when a handler or a pool could not be made.
bool InitialiseResourceManager(ResourceManager& manager, ResourceTypeRegistry& registry,
                               IAllocator* handlerAllocator, MultiRegion* resourceMemory,
                               const MemoryMap& map, BankTable& banks);
