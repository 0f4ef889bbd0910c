#pragma once
#include <cstdint>

#include "online/client/components/authentication_component.h"
#include "online/client/components/util_component.h"
#include "online/client/core/fake_service.h"
#include "online/client/core/fenra_hub.h"
#include "online/client/core/login_manager.h"

// Tests of the login's neighbours: a user's persona logged in the way the login does it, the
// answer scripted, so that the login manager's session names the user and the persona. The API
// login state is left at 10 (a login under way) and the login data at the persona choice.
namespace Fenra::Testing
{
inline bool OpenScriptedSession(FenraHub* hub, uint32_t userIndex, int64_t userId, const char* personaName,
                                int64_t sessionNumber = 0)
{
    FakeService service(hub->getScheduler(), userIndex);
    AuthenticationComponent::addComponent(service);
    UtilComponent::addToComponentManager(service);
    LoginManager* login = hub->getLoginManager(userIndex);
    LoginContext* context = login->getContext();
    AuthenticationComponent* authentication = context->authentication;
    UtilComponent* util = context->util;
    context->authentication = static_cast<AuthenticationComponent*>(service.getComponent(Authentication::kComponentId));
    context->util = static_cast<UtilComponent*>(service.getComponent(Util::kComponentId));
    login->setApiLoginState(10, 0);
    login->getStateMachine()->changeState(PERSONA_SELECT, -1, -1);
    login->selectPersona(personaName);
    Authentication::SessionInfo info(kDefaultMemoryGroup);
    info.setUserId(userId);
    info.setText("session-key");
    info.setNumber(sessionNumber);
    info.getPersonaDetails().setDisplayName(personaName);
    info.getPersonaDetails().setPersonaId(userId);
    const bool answered = service.reply(service.lastJobOf(Authentication::kComponentId, Authentication::kLoginPersona), &info);
    context->authentication = authentication;
    context->util = util;
    return answered && login->getUserId() == uint64_t(userId);
}
} // namespace Fenra::Testing
