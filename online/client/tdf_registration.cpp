#include "online/client/tdf_registration.h"

#include <cstring>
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

    void Insert(TdfRegistration& record)
    {
        // The same class twice changes nothing; a clash of ids leaves the first class in place.
        if (Find(record.m_tdfId) != nullptr)
            return;
        TdfRegistration*& head = buckets[record.m_tdfId % kBuckets];
        record.m_next = head;
        head = &record;
        record.m_inRegistry = true;
        ++count;
    }

    void Remove(TdfRegistration& record)
    {
        for (TdfRegistration** link = &buckets[record.m_tdfId % kBuckets]; *link != nullptr;
             link = &(*link)->m_next)
        {
            if (*link == &record)
            {
                *link = record.m_next;
                record.m_next = nullptr;
                record.m_inRegistry = false;
                --count;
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
