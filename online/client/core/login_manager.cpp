#include "online/client/core/login_manager.h"

#include "online/client/core/group_allocator.h"

namespace Fenra
{
LoginManager* createLoginManager(FenraHub* hub, uint32_t userIndex)
{
    return newInDefaultGroup<LoginManager>(hub, userIndex);
}
} // namespace Fenra
