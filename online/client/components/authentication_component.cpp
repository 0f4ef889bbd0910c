/*
 * Supplies the run-time side of the authentication proxy: the texts for command ids and error
 * codes, the name tables of its enums, and the ways to make and register the component. create is
 * the factory; addComponent hands it to one manager, and createComponent hands it to a helper that
 * works through a hub, both under the same component id. The name lookups search constant tables
 * and keep no state, so their answer does not depend on which proxy is asked.
 */
#include "online/client/components/authentication_component.h"

#include "online/client/components/component_names.h"
#include "online/client/core/group_allocator.h"

namespace Fenra
{
namespace
{
// Pairs command ids with the texts getCommandName looks up. Ids that have a Command enumerator
// must stay equal to it, for instance 41 for kAcceptTos. The table is the wider of the two: it
// also names ids without an enumerator, such as 36 "getAuthToken" and 170 "xboxLogin", so a name
// here does not mean that the proxy has a method for it.
const CodeName kAuthenticationCommands[] = {
    {10, "createAccount"},
    {20, "updateAccount"},
    {28, "updateParentalEmail"},
    {30, "getAccount"},
    {36, "getAuthToken"},
    {37, "getHandoffToken"},
    {40, "login"},
    {41, "acceptTos"},
    {42, "getTosInfo"},
    {45, "passwordForgot"},
    {50, "silentLogin"},
    {51, "checkAgeReq"},
    {60, "expressLogin"},
    {70, "logout"},
    {80, "createPersona"},
    {90, "getPersona"},
    {100, "listPersonas"},
    {110, "loginPersona"},
    {120, "logoutPersona"},
    {140, "deletePersona"},
    {141, "disablePersona"},
    {143, "listDeviceAccounts"},
    {150, "xboxCreateAccount"},
    {160, "xboxAssociateAccount"},
    {170, "xboxLogin"},
    {180, "ps3CreateAccount"},
    {190, "ps3AssociateAccount"},
    {200, "ps3Login"},
    {210, "validateSessionKey"},
    {230, "createWalUserSession"},
    {300, "deviceLoginGuest"},
};

// Error codes as whole 32-bit values. In each the low 16 bits are 1, equal to
// Authentication::kComponentId, and the high 16 bits tell the errors apart: 0x000A0001 is 10 and
// 1, 0x012C0001 is 300 and 1. A lookup needs the combined value, since 10 alone matches no row,
// and a new row has to keep the same low half.
const CodeName kAuthenticationErrors[] = {
    {0x00020001u, "AUTH_ERR_TOS_REQUIRED"},
    {0x000A0001u, "AUTH_ERR_INVALID_COUNTRY"},
    {0x000B0001u, "AUTH_ERR_INVALID_USER"},
    {0x000C0001u, "AUTH_ERR_INVALID_PASSWORD"},
    {0x000D0001u, "AUTH_ERR_INVALID_TOKEN"},
    {0x000E0001u, "AUTH_ERR_EXPIRED_TOKEN"},
    {0x000F0001u, "AUTH_ERR_EXISTS"},
    {0x00100001u, "AUTH_ERR_TOO_YOUNG"},
    {0x00110001u, "AUTH_ERR_NO_ACCOUNT"},
    {0x00120001u, "AUTH_ERR_PERSONA_NOT_FOUND"},
    {0x00130001u, "AUTH_ERR_PERSONA_INACTIVE"},
    {0x00140001u, "AUTH_ERR_INVALID_PMAIL"},
    {0x00150001u, "AUTH_ERR_INVALID_FIELD"},
    {0x00160001u, "AUTH_ERR_INVALID_EMAIL"},
    {0x00170001u, "AUTH_ERR_INVALID_STATUS"},
    {0x001F0001u, "AUTH_ERR_INVALID_SESSION_KEY"},
    {0x00200001u, "AUTH_ERR_PERSONA_BANNED"},
    {0x00210001u, "AUTH_ERR_INVALID_PERSONA"},
    {0x00220001u, "AUTH_ERR_CURRENT_PASSWORD_REQUIRED"},
    {0x00280001u, "AUTH_ERR_INV_MASTER"},
    {0x00290001u, "AUTH_ERR_DEACTIVATED"},
    {0x002A0001u, "AUTH_ERR_PENDING"},
    {0x002B0001u, "AUTH_ERR_BANNED"},
    {0x002C0001u, "AUTH_ERR_DISABLED"},
    {0x00390001u, "AUTH_ERR_MISSING_PERSONAID"},
    {0x003A0001u, "AUTH_ERR_USER_DOES_NOT_MATCH_PERSONA"},
    {0x003B0001u, "AUTH_ERR_WHITELIST"},
    {0x003C0001u, "AUTH_ERR_LINK_PERSONA"},
    {0x00410001u, "AUTH_ERR_DEVICE_ID_ALREADY_USED"},
    {0x00650001u, "AUTH_ERR_USER_INACTIVE"},
    {0x00660001u, "AUTH_ERR_UNEXPECTED_ACTIVATION"},
    {0x00670001u, "AUTH_ERR_NAME_MISMATCH"},
    {0x00680001u, "AUTH_ERR_INVALID_PS3_TICKET"},
    {0x00690001u, "AUTH_ERR_INVALID_NAMESPACE"},
    {0x006A0001u, "AUTH_ERR_EXPIRED_PS3_TICKET"},
    {0x00C90001u, "AUTH_ERR_FIELD_INVALID_CHARS"},
    {0x00CA0001u, "AUTH_ERR_FIELD_TOO_SHORT"},
    {0x00CB0001u, "AUTH_ERR_FIELD_TOO_LONG"},
    {0x00CC0001u, "AUTH_ERR_FIELD_MUST_BEGIN_WITH_LETTER"},
    {0x00CD0001u, "AUTH_ERR_FIELD_MISSING"},
    {0x00CE0001u, "AUTH_ERR_FIELD_INVALID"},
    {0x00CF0001u, "AUTH_ERR_FIELD_NOT_ALLOWED"},
    {0x00D00001u, "AUTH_ERR_FIELD_NEEDS_SPECIAL_CHARS"},
    {0x00D10001u, "AUTH_ERR_FIELD_ALREADY_EXISTS"},
    {0x00D20001u, "AUTH_ERR_FIELD_NEEDS_CONSENT"},
    {0x00D30001u, "AUTH_ERR_FIELD_TOO_YOUNG"},
    {0x012C0001u, "AUTH_ERR_TOO_MANY_PERSONA_FOR_NAMESPACE"},
};
} // namespace

namespace Authentication
{
// These tables join enum values to their texts and repeat the header's enums by hand, so the two
// must be changed together. Numbers count, not positions: AuthErrorReason goes from 7 to 10. One
// text can stand for different numbers ("BANNED" is 2 in AccountStatus, 6 in PersonaStatus and 19
// in StatusReason), so a text has to be looked up in the table of its own enum.
FENRA_TDF_ENUM_MAP_OF(TokenType, {"UNKNOWN", 0}, {"AUTHTOKEN", 1}, {"PCLOGINTOKEN", 2}, {"HANDOFFTOKEN", 3})

FENRA_TDF_ENUM_MAP_OF(IdentityType, {"USER", 0}, {"PERSONA", 1}, {"DEVICE", 2})

FENRA_TDF_ENUM_MAP_OF(ConsoleCreateAccountResult, {"CREATED", 0}, {"ASSOCIATED", 1}, {"ACTIVATED", 2})

FENRA_TDF_ENUM_MAP_OF(AccountStatus, {"UNKNOWN", 0}, {"ACTIVE", 1}, {"BANNED", 2}, {"CHILD_APPROVED", 3},
                      {"CHILD_PENDING", 4}, {"DEACTIVATED", 5}, {"DELETED", 6}, {"DISABLED", 7},
                      {"PENDING", 8}, {"TENTATIVE", 9}, {"VOLATILE", 10})

FENRA_TDF_ENUM_MAP_OF(AccountVerificationStatus, {"BAD", 0}, {"UNKNOWN", 1}, {"VERIFIED", 2}, {"GUEST", 3},
                      {"ANONYMOUS", 4})

FENRA_TDF_ENUM_MAP_OF(PersonaStatus, {"UNKNOWN", 0}, {"PENDING", 1}, {"ACTIVE", 2}, {"DEACTIVATED", 3},
                      {"DISABLED", 4}, {"DELETED", 5}, {"BANNED", 6})

FENRA_TDF_ENUM_MAP_OF(StatusReason, {"UNKNOWN", 0}, {"NONE", 1}, {"REACTIVATED_CUSTOMER", 2},
                      {"INVALID_EMAIL", 3}, {"PRIVACY_POLICY", 4}, {"PARENTS_REQUEST", 5},
                      {"PARENTAL_REQUEST", 6}, {"SUSPENDED_MISCONDUCT_GENERAL", 7},
                      {"SUSPENDED_MISCONDUCT_HARASSMENT", 8}, {"SUSPENDED_MISCONDUCT_MACROING", 9},
                      {"SUSPENDED_MISCONDUCT_EXPLOITATION", 10}, {"CUSTOMER_OPT_OUT", 11},
                      {"CUSTOMER_UNDER_AGE", 12}, {"EMAIL_CONFIRMATION_REQUIRED", 13}, {"MISTYPED_ID", 14},
                      {"ABUSED_ID", 15}, {"DEACTIVATED_EMAIL_LINK", 16}, {"DEACTIVATED_CS", 17},
                      {"CLAIMED_BY_TRUE_OWNER", 18}, {"BANNED", 19})

FENRA_TDF_ENUM_MAP_OF(Gender, {"UNKNOWN", 0}, {"FEMALE", 1}, {"MALE", 2})

FENRA_TDF_ENUM_MAP_OF(ExternalRefType, {"FENRA_EXTERNAL_REF_TYPE_UNKNOWN", 0},
                      {"FENRA_EXTERNAL_REF_TYPE_XBOX", 1}, {"FENRA_EXTERNAL_REF_TYPE_PS3", 2},
                      {"FENRA_EXTERNAL_REF_TYPE_WII", 3}, {"FENRA_EXTERNAL_REF_TYPE_MOBILE", 4},
                      {"FENRA_EXTERNAL_REF_TYPE_LEGACYPROFILEID", 5})

FENRA_TDF_ENUM_MAP_OF(AccountField, {"UNKNOWN", 0}, {"NONE", 1}, {"EMAIL", 2}, {"PASSWORD", 3}, {"DOB", 4},
                      {"COUNTRY", 5}, {"LANGUAGE", 6}, {"PARENTAL_EMAIL", 7})

FENRA_TDF_ENUM_MAP_OF(AuthErrorReason, {"UNKNOWN", 0}, {"VALIDATION_FAILED", 1}, {"NO_SUCH_USER", 2},
                      {"NO_SUCH_COUNTRY", 3}, {"NO_SUCH_PERSONA", 4}, {"NO_SUCH_EXTERNAL_REFERENCE", 5},
                      {"NO_SUCH_NAMESPACE", 6}, {"INVALID_PASSWORD", 7}, {"PARSE_EXCEPTION", 10})

FENRA_TDF_ENUM_MAP_OF(ValidationField, {"UNKNOWN", 0}, {"PASSWORD", 1}, {"EMAIL", 2}, {"PARENTAL_EMAIL", 3},
                      {"DISPLAY_NAME", 4}, {"STATUS", 5}, {"DOB", 6}, {"TOKEN", 7}, {"EXPIRATION", 8})

FENRA_TDF_ENUM_MAP_OF(ValidationError, {"UNKNOWN", 0}, {"INVALID_VALUE", 1}, {"ILLEGAL_VALUE", 2},
                      {"MISSING_VALUE", 3}, {"DUPLICATE_VALUE", 4}, {"INVALID_EMAIL_DOMAIN", 5},
                      {"SPACES_NOT_ALLOWED", 6}, {"TOO_SHORT", 7}, {"TOO_LONG", 8}, {"TOO_YOUNG", 9},
                      {"TOO_OLD", 10}, {"ILLEGAL_FOR_COUNTRY", 11}, {"BANNED_COUNTRY", 12},
                      {"NOT_ALLOWED", 13}, {"TOKEN_EXPIRED", 14})

FENRA_TDF_ENUM_MAP_OF(ValidationErrorBasic, {"UNKNOWN", 0}, {"INVALID_VALUE", 1}, {"ILLEGAL_VALUE", 2},
                      {"MISSING_VALUE", 3}, {"DUPLICATE_VALUE", 4}, {"INVALID_EMAIL_DOMAIN", 5},
                      {"SPACES_NOT_ALLOWED", 6}, {"TOO_SHORT", 7}, {"TOO_LONG", 8}, {"TOO_YOUNG", 9},
                      {"TOO_OLD", 10}, {"ILLEGAL_FOR_COUNTRY", 11}, {"BANNED_COUNTRY", 12})
} // namespace Authentication

Component* AuthenticationComponent::create(ComponentManager& manager)
{
    // The caller's reference becomes the pointer the constructor takes, so the proxy works with
    // that manager and the manager has to outlive it.
    return newInDefaultGroup<AuthenticationComponent>(&manager);
}

void AuthenticationComponent::addComponent(ComponentManager& manager)
{
    // Registers the factory, not a finished proxy, so the signature of create has to stay the one
    // that addComponent accepts.
    manager.addComponent(Authentication::kComponentId, &create);
}

void AuthenticationComponent::createComponent(FenraHub* hub)
{
    // Same id and factory as in addComponent, so both routes lead to the same kind of proxy.
    addComponentToEveryUser(hub, Authentication::kComponentId, &create);
}

const char* AuthenticationComponent::getCommandName(uint16_t commandId) const
{
    // Takes command ids, not error codes: the 16-bit parameter would cut 0x000A0001 down to 1.
    return findCodeName(kAuthenticationCommands, commandId);
}

const char* AuthenticationComponent::getErrorName(int32_t error) const
{
    // The table holds unsigned codes and the caller a signed one. The cast keeps all 32 bits, and
    // a negative code becomes a value far above the last row, so it matches none.
    return findCodeName(kAuthenticationErrors, uint32_t(error));
}
} // namespace Fenra
