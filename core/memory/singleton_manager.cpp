/*
 * Shares one registry record among the modules of a process. The first module to acquire it
 * allocates the record and publishes its address in an environment variable, and later ones read
 * it back, all under a named lock. A module's own count covers its startup hold plus the
 * singletons it has taken, while the record's count covers the modules. Singletons hang on a
 * circular list guarded by the record's own lock.
 */
#include "core/memory/singleton_manager.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unistd.h>

#include "core/threads/kernel_objects.h"
#include "core/threads/mutex.h"

namespace ko::core
{
namespace
{
// Constant initialisation makes this usable before dynamic constructors run, including the one
// below that acquires the record.
constinit SingletonManager::ModuleState g_thisModule;

// The record's address from the variable's text, 0 when it is missing, empty or not a plain
// hexadecimal number that fits the reader's 32-character buffer.
uintptr_t ReadRecordAddress(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] == 0 || std::strlen(value) >= 32)
        return 0;
    // Digits are taken from the highest down: "1f" gives 1 * 16 + 15 = 31. A "0x" prefix is
    // refused at the 'x'.
    uint64_t address = 0;
    for (const char* c = value; *c != 0; ++c)
    {
        const char ch = *c;
        uint32_t digit;
        if (ch >= '0' && ch <= '9')
            digit = uint32_t(ch - '0');
        else if (ch >= 'a' && ch <= 'f')
            digit = uint32_t(ch - 'a' + 10);
        else if (ch >= 'A' && ch <= 'F')
            digit = uint32_t(ch - 'A' + 10);
        else
            return 0;
        address = address * 16 + digit;
    }
    return uintptr_t(address);
}

// Taken before main and given back at exit, as every module of the process does.
struct AcquireForTheProcess
{
    AcquireForTheProcess()
    {
        SingletonManager::Acquire();
        std::atexit([] { SingletonManager::Release(); });
    }
} g_acquireForTheProcess;
} // namespace

SingletonManager::ModuleState& SingletonManager::ThisModule()
{
    return g_thisModule;
}

void SingletonManager::BuildName(char (&name)[32])
{
    // 16 letters, 8 digits and the terminator take 25 of the 32 bytes. Process id 4660 gives
    // "KoSingleMgrMutex00001234", so a child process that inherits the variable looks under a
    // different name.
    std::snprintf(name, sizeof name, "KoSingleMgrMutex%08x", unsigned(getpid()));
}

bool SingletonManager::Acquire()
{
    return Acquire(g_thisModule);
}

void SingletonManager::Release()
{
    Release(g_thisModule);
}

// The record sits on a 16-byte boundary inside its raw block, the raw address in the word
// just before it for freeing.
SingletonManager* SingletonManager::Create()
{
    constexpr size_t rawSize = sizeof(SingletonManager) + sizeof(void*) + 15;
    void* raw = std::malloc(rawSize);
    if (raw == nullptr)
        return nullptr;
    // With 8-byte pointers, a raw address of 0x1000 gives 0x1010 and the raw address is stored at
    // 0x1008. At most 23 bytes are skipped, which is what rawSize adds.
    const uintptr_t at = (reinterpret_cast<uintptr_t>(raw) + sizeof(void*) + 15) & ~uintptr_t(15);
    std::memcpy(reinterpret_cast<void*>(at - sizeof(void*)), &raw, sizeof raw);
    SingletonManager* record = new (reinterpret_cast<void*>(at)) SingletonManager();
    // An empty list is the sentinel linked to itself, so inserting and unlinking need no null
    // checks.
    record->next = record;
    record->previous = record;
    record->unused[0] = record->unused[1] = 0;
    record->shareCount.exchange(0);
    CriticalSectionInit(&record->lock);
    return record;
}

void SingletonManager::Destroy(SingletonManager* record)
{
    CriticalSectionDestroy(&record->lock);
    void* raw;
    std::memcpy(&raw, reinterpret_cast<char*>(record) - sizeof(void*), sizeof raw);
    record->~SingletonManager();
    std::free(raw);
}

bool SingletonManager::Acquire(ModuleState& module)
{
    // A repeated Acquire adds no count, so a module's startup hold is given back by one Release.
    if (module.manager != nullptr)
        return true;
    char name[32];
    BuildName(name);
    KernelObject* mutex = KernelMutexCreate(name);
    if (mutex == nullptr)
        return false;
    if (KernelWait(mutex, 0xFFFFFFFFu) != KernelWaitSignalled)
    {
        KernelClose(mutex);
    }
    else
    {
        const uintptr_t address = ReadRecordAddress(name);
        if (address == 0)
        {
            module.manager = Create();
            if (module.manager != nullptr)
            {
                char text[32];
                std::snprintf(text, sizeof text, "%llx",
                              static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(module.manager)));
                setenv(name, text, 1);
            }
        }
        else
        {
            module.manager = reinterpret_cast<SingletonManager*>(address);
        }
        // Still under the named lock, so a new record has its first share before another Acquire
        // can read the address.
        if (module.manager != nullptr)
            module.manager->shareCount.fetch_add(1);
        KernelMutexRelease(mutex);
        KernelClose(mutex);
    }
    if (module.manager == nullptr)
        return false;
    module.count.fetch_add(1);
    return true;
}

void SingletonManager::Release(ModuleState& module)
{
    // Singletons still held keep the count above 0 and the record in place. After a failed Acquire
    // the count goes from 0 to -1, which also stops here.
    if (module.count.fetch_sub(1) - 1 != 0)
        return;
    if (module.manager != nullptr)
    {
        if (module.manager->shareCount.fetch_sub(1) - 1 == 0)
            Destroy(module.manager);
        module.manager = nullptr;
    }
    // Whenever this module lets go, even while others still hold the record.
    char name[32];
    BuildName(name);
    unsetenv(name);
}

SingletonNode* SingletonManager::GetSingleton(uint32_t id, CreateFunction create, void* context)
{
    pthread_mutex_lock(&lock);
    SingletonNode* found = nullptr;
    // The walk ends on the record itself before the cast, because the sentinel is not a
    // SingletonNode.
    for (SingletonLink* link = next; link != this; link = link->next)
    {
        SingletonNode* node = static_cast<SingletonNode*>(link);
        if (node->id == id)
        {
            found = node;
            break;
        }
    }
    if (found == nullptr && create != nullptr)
    {
        // Called with the lock held, so two callers missing the same id cannot both create it. The
        // node's shareCount is not set here: create must return it at 0.
        found = create(id, context);
        if (found != nullptr)
        {
            found->id = id;
            found->next = next;
            found->previous = this;
            // On an empty list next is the record itself, so this sets the record's own previous
            // link. The head is replaced last because its old value is needed until then.
            next->previous = found;
            next = found;
        }
    }
    if (found != nullptr)
    {
        found->shareCount.fetch_add(1);
        g_thisModule.count.fetch_add(1);
    }
    pthread_mutex_unlock(&lock);
    return found;
}

bool SingletonManager::ReleaseSingleton(SingletonNode* node)
{
    pthread_mutex_lock(&lock);
    // A plain decrement rather than Release, since the record's lock is held and the list is still
    // needed below.
    g_thisModule.count.fetch_sub(1);
    const bool last = node->shareCount.fetch_sub(1) - 1 == 0;
    if (last)
    {
        node->previous->next = node->next;
        node->next->previous = node->previous;
        node->next = node->previous = nullptr;
    }
    pthread_mutex_unlock(&lock);
    return last;
}
} // namespace ko::core
