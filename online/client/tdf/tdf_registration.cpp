#include "online/client/tdf/tdf_registration.h"

#include <cstring>
#include <new>
#include <type_traits>

namespace Fenra
{
struct TdfRegistry
{
    static constexpr uint32_t kBuckets = 31;

    TdfRegistration* buckets[kBuckets] = {};
    uint32_t count = 0;

    // Made on first use, so a registration in any unit's initializer finds it ready. Trivially
    // destructible: records destroyed after it at exit still find it intact.
    static TdfRegistry& Get()
    {
        static TdfRegistry registry;
        return registry;
    }

    TdfRegistration* Find(uint32_t id) const
    {
        for (TdfRegistration* r = buckets[id % kBuckets]; r != nullptr; r = r->m_next)
            if (r->m_tdfId == id)
                return r;
        return nullptr;
    }

    enum class Inserted
    {
        kYes,
        kSameClass,
        kClash,
    };

    Inserted Insert(TdfRegistration& record)
    {
        // The same class twice changes nothing; a clash of ids leaves the first class in place.
        if (const TdfRegistration* present = Find(record.m_tdfId))
            return std::strcmp(present->m_fullClassName, record.m_fullClassName) == 0 ? Inserted::kSameClass
                                                                                       : Inserted::kClash;
        TdfRegistration*& head = buckets[record.m_tdfId % kBuckets];
        record.m_next = head;
        head = &record;
        record.m_inRegistry = true;
        ++count;
        return Inserted::kYes;
    }

    // A record the registry made leaves it for good: destroyed and its memory given back.
    static void FreeIfOwned(TdfRegistration* record)
    {
        if (record->m_owned)
        {
            record->~TdfRegistration();
            freeInMemoryGroup(kDefaultMemoryGroup, record);
        }
    }

    void RemoveAll(uint32_t id)
    {
        TdfRegistration** link = &buckets[id % kBuckets];
        while (*link != nullptr)
        {
            TdfRegistration* record = *link;
            if (record->m_tdfId != id)
            {
                link = &record->m_next;
                continue;
            }
            *link = record->m_next;
            Unlink(*record);
            FreeIfOwned(record);
        }
    }

    void Clear()
    {
        for (TdfRegistration*& head : buckets)
        {
            while (head != nullptr)
            {
                TdfRegistration* record = head;
                head = record->m_next;
                Unlink(*record);
                FreeIfOwned(record);
            }
        }
    }

    void Unlink(TdfRegistration& record)
    {
        record.m_next = nullptr;
        record.m_inRegistry = false;
        --count;
    }

    void Remove(TdfRegistration& record)
    {
        for (TdfRegistration** link = &buckets[record.m_tdfId % kBuckets]; *link != nullptr;
             link = &(*link)->m_next)
        {
            if (*link == &record)
            {
                *link = record.m_next;
                Unlink(record);
                return;
            }
        }
    }
};

static_assert(std::is_trivially_destructible_v<TdfRegistry>);

TdfRegistration::TdfRegistration(const char* fullClassName, TdfCreateFunction create, uint32_t tdfId,
                                 bool owned)
    : m_tdfId(tdfId), m_create(create), m_owned(owned)
{
    if (fullClassName != nullptr)
        std::strncpy(m_fullClassName, fullClassName, kNameCapacity - 1);
    m_fullClassName[kNameCapacity - 1] = 0;
    TdfRegistry::Get().Insert(*this);
}

TdfRegistration::~TdfRegistration()
{
    // Only this record leaves: a duplicate or clashing record that never got in must not take
    // the class that holds the id with it.
    if (m_inRegistry)
        TdfRegistry::Get().Remove(*this);
}

bool registerTdf(const char* fullClassName, TdfCreateFunction create, uint32_t tdfId)
{
    TdfRegistry& registry = TdfRegistry::Get();
    if (const TdfRegistration* present = registry.Find(tdfId))
    {
        char name[TdfRegistration::kNameCapacity] = {};
        if (fullClassName != nullptr)
            std::strncpy(name, fullClassName, TdfRegistration::kNameCapacity - 1);
        return std::strcmp(present->GetFullClassName(), name) == 0;
    }
    void* memory = allocateInMemoryGroup(kDefaultMemoryGroup, uint32_t(sizeof(TdfRegistration)));
    if (memory == nullptr)
        return false;
    // The constructor inserts it.
    new (memory) TdfRegistration(fullClassName, create, tdfId, true);
    return true;
}

void unregisterTdf(uint32_t tdfId)
{
    TdfRegistry::Get().RemoveAll(tdfId);
}

void clearRegistry()
{
    TdfRegistry::Get().Clear();
}

TdfCreateFunction findCreateFunction(uint32_t tdfId)
{
    const TdfRegistration* r = TdfRegistry::Get().Find(tdfId);
    return r != nullptr ? r->GetCreateFunction() : nullptr;
}

const char* findRegisteredClassName(uint32_t tdfId)
{
    const TdfRegistration* r = TdfRegistry::Get().Find(tdfId);
    return r != nullptr ? r->GetFullClassName() : nullptr;
}

uint32_t getRegisteredTdfCount()
{
    return TdfRegistry::Get().count;
}
} // namespace Fenra
