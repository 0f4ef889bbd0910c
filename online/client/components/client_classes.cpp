#include "online/client/components/client_classes.h"

namespace Fenra
{
// Two names share each of the values 0 and 1: the lookup by value gives the first.
FENRA_TDF_ENUM_MAP_OF(ClientType, {"CLIENT_TYPE_GAMEPLAY_USER", CLIENT_TYPE_GAMEPLAY_USER},
                      {"CLIENT_TYPE_CONSOLE_USER", CLIENT_TYPE_CONSOLE_USER},
                      {"CLIENT_TYPE_HTTP_USER", CLIENT_TYPE_HTTP_USER},
                      {"CLIENT_TYPE_WEB_ACCESS_LAYER", CLIENT_TYPE_WEB_ACCESS_LAYER},
                      {"CLIENT_TYPE_DEDICATED_SERVER", CLIENT_TYPE_DEDICATED_SERVER},
                      {"CLIENT_TYPE_INVALID", CLIENT_TYPE_INVALID})

FENRA_TDF_ENUM_MAP_OF(UpnpStatus, {"UPNP_UNKNOWN", UPNP_UNKNOWN}, {"UPNP_ENABLED", UPNP_ENABLED})
} // namespace Fenra
