#pragma once
#include <atomic>
#include <cstdint>
#include <pthread.h>

namespace ko::core
{
// The two links every list member starts with; the manager record is the list's own sentinel.
struct SingletonLink
{
    SingletonLink* next;
    SingletonLink* previous;
};

// A registered singleton; its own data follows. The registering module owns the memory.
struct SingletonNode : SingletonLink
{
    uint32_t id;
    std::atomic<uint32_t> shareCount;
};

// One registry record shared by every module of the process that carries the engine core. The
// first module to acquire it creates it and leaves its address in the environment variable
// "KoSingleMgrMutex<pid in 8 hex digits>"; the named lock of the same name keeps two modules
// from creating it at once. Every module releases its reference at exit.
class SingletonManager : public SingletonLink
{
public:
    // A module's hold on the record. Each module has its own; tests make extra ones to stand
    // in for other modules of the process.
    struct ModuleState
    {
        SingletonManager* manager = nullptr;
        std::atomic<int32_t> count{0};
    };

    using CreateFunction = SingletonNode* (*)(uint32_t id, void* context);

    // This module's reference: true once the record is available.
    static bool Acquire();
    static void Release();
    static bool Acquire(ModuleState& module);
    static void Release(ModuleState& module);
    static ModuleState& ThisModule();
    // "KoSingleMgrMutex%08x" with the process id.
    static void BuildName(char (&name)[32]);

    // Under the record's lock: the node with that id, or one made by create linked at the head.
    // Counts the node and this module up. Null when there is no node and create gives none.
    SingletonNode* GetSingleton(uint32_t id, CreateFunction create, void* context = nullptr);
    // Counts both down; true when the node's last reference went and it was unlinked, so the
    // caller may destroy it.
    bool ReleaseSingleton(SingletonNode* node);

    uint32_t GetShareCount() const { return shareCount.load(); }

private:
    SingletonManager() = default;
    static SingletonManager* Create();
    static void Destroy(SingletonManager* record);

    uint32_t unused[2];
    std::atomic<uint32_t> shareCount;
    pthread_mutex_t lock;
};
} // namespace ko::core
