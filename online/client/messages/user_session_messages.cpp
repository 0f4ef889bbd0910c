/*
 * Defines the name tables of the two user-session enumerations, both numbered from zero.
 */
#include "online/client/messages/user_session_messages.h"

namespace Fenra
{
FENRA_TDF_ENUM_MAP_OF(LookupType, {"FENRA_ID", 0}, {"PERSONA_NAME", 1}, {"EXTERNAL_ID", 2}, {"ACCOUNT_ID", 3})

FENRA_TDF_ENUM_MAP_OF(UserSessionDisconnectReasonType, {"DUPLICATE_LOGIN", 0})
} // namespace Fenra
