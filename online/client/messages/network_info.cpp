/*
 * Defines the name tables of three enumerations, pairing each name with its number; the external
 * system numbers jump from 2 to 32, so the rows spell out every value.
 */
#include "online/client/messages/network_info.h"

namespace Fenra
{
FENRA_TDF_ENUM_MAP_OF(ClientPlatformType, {"INVALID", 0}, {"xbl2", 1}, {"ps3", 2}, {"wii", 3}, {"pc", 4},
                      {"common", 5})

FENRA_TDF_ENUM_MAP_OF(PresenceMode, {"PRESENCE_MODE_NONE", 0}, {"PRESENCE_MODE_STANDARD", 1},
                      {"PRESENCE_MODE_PRIVATE", 2})

FENRA_TDF_ENUM_MAP_OF(ExternalSystemType, {"NONE", 0}, {"XBOX", 1}, {"PS3", 2}, {"WII", 32}, {"MOBILE", 33},
                      {"LEGACYPROFILEID", 34}, {"VERIZON", 35}, {"FACEBOOK", 36}, {"FACEBOOK_OTCOM", 37},
                      {"BEBO", 38}, {"FRIENDSTER", 39})
} // namespace Fenra
