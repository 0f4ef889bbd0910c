#pragma once
#include <cstdint>

#include "network/online_service.h"

// A service whose kinds are a fixed list.
class KindListService : public OnlineService
{
public:
    void RegisterTypes(RequestRouter& router) override;
    void HandleRequest(const void* message, uint32_t size) override { (void)message, (void)size; }
    const char* GetName() const override { return m_name; }

protected:
    KindListService(const char* name, const uint32_t* kinds, uint32_t kindCount)
        : m_name(name), m_kinds(kinds), m_kindCount(kindCount)
    {
    }
    ~KindListService() = default;

private:
    const char* m_name;
    const uint32_t* m_kinds;
    uint32_t m_kindCount;
};
