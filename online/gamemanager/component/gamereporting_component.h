#pragma once
#include <cstdint>

#include "online/client/core/component_manager.h"

// The GameReporting component (28) of a local user. The game sends no game reports yet: the
// component only names itself and drops what the service tells it.
namespace Fenra
{
constexpr uint16_t kGameReportingComponentId = 28;

class GameReportingComponent final : public Component
{
public:
    explicit GameReportingComponent(ComponentManager* manager) : Component(manager, kGameReportingComponentId) {}
    const char* getComponentName() const override { return "GameReporting"; }
    const char* getCommandName(uint16_t) const override { return ""; }
    const char* getNotificationName(uint16_t) const override { return ""; }
    const char* getErrorName(int32_t) const override { return ""; }
    void onNotification(uint32_t, const uint8_t*, uint32_t) override {}
};

// The component in the default group; null when it cannot be allocated.
Component* createGameReportingComponent(ComponentManager& manager);
} // namespace Fenra
