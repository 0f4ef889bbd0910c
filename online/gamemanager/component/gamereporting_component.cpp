#include "online/gamemanager/component/gamereporting_component.h"

#include "online/client/core/group_allocator.h"

namespace Fenra
{
Component* createGameReportingComponent(ComponentManager& manager)
{
    return newInDefaultGroup<GameReportingComponent>(&manager);
}
} // namespace Fenra
