#pragma once
#include <cstdint>

#include "online/client/tdf/tdf.h"

// The process-wide registry that maps a 32-bit TDF id to the class it names, so a payload that
// names a registered class can be decoded. Static registrations are records built by their
// owners' initializers and removed by their destructors; components that add classes at run
// time register owned records. No lock: one thread at a time.
namespace Fenra
{
class TdfRegistration
{
public:
    static constexpr uint32_t kNameCapacity = 64;

    // Fills the record (the name cut to 63 characters) and inserts it. An id that is already
    // registered keeps its first class, silently; the record then stays outside the registry.
    TdfRegistration(const char* fullClassName, TdfCreateFunction create, uint32_t tdfId, bool owned = false);
    // Takes this record out of the registry when it is in it.
    ~TdfRegistration();
    TdfRegistration(const TdfRegistration&) = delete;
    TdfRegistration& operator=(const TdfRegistration&) = delete;

    uint32_t GetTdfId() const { return m_tdfId; }
    const char* GetFullClassName() const { return m_fullClassName; }
    TdfCreateFunction GetCreateFunction() const { return m_create; }
    bool IsInRegistry() const { return m_inRegistry; }
    bool IsOwned() const { return m_owned; }

private:
    friend struct TdfRegistry;

    TdfRegistration* m_next = nullptr;
    uint32_t m_tdfId = 0;
    char m_fullClassName[kNameCapacity] = {};
    TdfCreateFunction m_create = nullptr;
    bool m_owned = false;
    bool m_inRegistry = false;
};

// When the id is registered: whether it is registered under this name. Otherwise registers the
// class with a record of the registry's own, made in memory group 1; false only when that
// allocation fails.
bool registerTdf(const char* fullClassName, TdfCreateFunction create, uint32_t tdfId);
// Takes every record of the id out of the registry and frees those the registry made.
void unregisterTdf(uint32_t tdfId);
// Empties the registry at exit, freeing the records the registry made.
void clearRegistry();

// The create function of a registered id, or null.
TdfCreateFunction findCreateFunction(uint32_t tdfId);
// The full class name registered under the id, or null.
const char* findRegisteredClassName(uint32_t tdfId);
uint32_t getRegisteredTdfCount();
} // namespace Fenra
