#pragma once
#include <cstddef>
#include <cstdint>

#include "online/client/core/component_manager.h"
#include "online/client/core/fenra_hub.h"

// The name tables every component proxy answers from, and the way each is added to the users'
// component managers.
namespace Fenra
{
struct CodeName
{
    uint32_t code;
    const char* name;
};

// The name of the code, "" when the table has none.
template <size_t N> const char* findCodeName(const CodeName (&table)[N], uint32_t code)
{
    for (const CodeName& entry : table)
        if (entry.code == code)
            return entry.name;
    return "";
}

// The component under its id in every local user's component manager (kept when one is held).
inline void addComponentToEveryUser(FenraHub* hub, uint16_t componentId, ComponentManager::Factory factory)
{
    if (hub == nullptr)
        return;
    for (uint32_t user = 0; user < hub->getUserCount(); ++user)
        if (ComponentManager* manager = hub->getComponentManager(user); manager != nullptr)
            manager->addComponent(componentId, factory);
}
} // namespace Fenra
