/*
 * Declares the messages, enums and proxy for authentication calls. Each message is a macro list of
 * tagged members that becomes a Tdf class, and smaller messages nest in larger ones, as
 * PersonaDetails does in SessionInfo. A TypedRpcJob alias fixes which response and error response
 * a callback gets; the proxy method takes the request, that callback, a wanted job id and a
 * time-out. Login can take two steps: login answers with a list of personas, and loginPersona then
 * answers with the SessionInfo. Silent and express login answer with a message that already
 * contains one.
 */
#pragma once
#include <cstdint>

#include "online/client/core/component_manager.h"
#include "online/client/core/rpc_job.h"
#include "online/client/tdf/tdf_class.h"
#include "online/client/tdf/tdf_collections.h"

// Authentication: logins by e-mail and password, token, persona or device; the account, its
// terms of service, age checks and personas. The proxy names the commands and errors; the
// classes are what those commands carry.
namespace Fenra
{
// A declaration is enough, since the hub appears here just as a pointer parameter.
class FenraHub;

namespace Authentication
{
// Goes to the Component base and to both registration routes. It is also the low half of the codes
// in the error name table, so a change here means changing those codes too.
constexpr uint16_t kComponentId = 1;

// Sixteen bits wide like the parameter of getCommandName; a byte would not hold kDeviceLoginGuest,
// 300. New commands need explicit values because of the gaps: a bare enumerator after kLogin would
// become 41, which is kAcceptTos.
enum Command : uint16_t
{
    kCreateAccount = 10,
    kUpdateAccount = 20,
    kUpdateParentalEmail = 28,
    kGetAccount = 30,
    kLogin = 40,
    kAcceptTos = 41,
    kGetTosInfo = 42,
    kPasswordForgot = 45,
    kSilentLogin = 50,
    kCheckAgeReq = 51,
    kExpressLogin = 60,
    kLogout = 70,
    kCreatePersona = 80,
    kListPersonas = 100,
    kLoginPersona = 110,
    kLogoutPersona = 120,
    kDisablePersona = 141,
    kListDeviceAccounts = 143,
    kCreateWalUserSession = 230,
    kDeviceLoginGuest = 300,
};

// Tells the receiver of a login request what kind of token came with it. The messages store it as
// a plain int32_t, so a number outside 0..3 can be held and has no name in the table.
enum class TokenType : int32_t
{
    UNKNOWN = 0,
    AUTHTOKEN = 1,
    PCLOGINTOKEN = 2,
    HANDOFFTOKEN = 3,
};
// The argument's type picks the overload and with it the name table. The tables are in
// authentication_component.cpp, so an enumerator added here needs an entry there; the same holds
// for the overloads below.
const TdfEnumMap& tdfEnumMapOf(TokenType);

// Zero is a real value, USER, so a cleared variable cannot be told from a user identity.
enum class IdentityType : int32_t
{
    USER = 0,
    PERSONA = 1,
    DEVICE = 2,
};
const TdfEnumMap& tdfEnumMapOf(IdentityType);

// Zero is CREATED, which is also the starting value in ConsoleCreateAccountResponse, so look at
// the call's error before trusting the result.
enum class ConsoleCreateAccountResult : int32_t
{
    CREATED = 0,
    ASSOCIATED = 1,
    ACTIVATED = 2,
};
const TdfEnumMap& tdfEnumMapOf(ConsoleCreateAccountResult);

// The state of a whole account. The PersonaStatus names all occur here too, but apart from UNKNOWN
// with other numbers: ACTIVE is 1 here and 2 there, PENDING 8 here and 1 there. A cast between the
// two changes the meaning.
enum class AccountStatus : int32_t
{
    UNKNOWN = 0,
    ACTIVE = 1,
    BANNED = 2,
    CHILD_APPROVED = 3,
    CHILD_PENDING = 4,
    DEACTIVATED = 5,
    DELETED = 6,
    DISABLED = 7,
    PENDING = 8,
    TENTATIVE = 9,
    VOLATILE = 10,
};
const TdfEnumMap& tdfEnumMapOf(AccountStatus);

// UNKNOWN is 1 here, while the other enums that have it put it at 0. A cleared value therefore
// reads as BAD, not as UNKNOWN.
enum class AccountVerificationStatus : int32_t
{
    BAD = 0,
    UNKNOWN = 1,
    VERIFIED = 2,
    GUEST = 3,
    ANONYMOUS = 4,
};
const TdfEnumMap& tdfEnumMapOf(AccountVerificationStatus);

// The state of one persona, held in PersonaInfo. The account has its own state in AccountInfo, and
// checking one says nothing about the other.
enum class PersonaStatus : int32_t
{
    UNKNOWN = 0,
    PENDING = 1,
    ACTIVE = 2,
    DEACTIVATED = 3,
    DISABLED = 4,
    DELETED = 5,
    BANNED = 6,
};
const TdfEnumMap& tdfEnumMapOf(PersonaStatus);

// Shared by accounts and personas: AccountInfo and PersonaInfo each hold one beside their status.
// UNKNOWN (0) and NONE (1) are different answers, and so are PARENTS_REQUEST (5) and
// PARENTAL_REQUEST (6), so a test for one misses the other.
enum class StatusReason : int32_t
{
    UNKNOWN = 0,
    NONE = 1,
    REACTIVATED_CUSTOMER = 2,
    INVALID_EMAIL = 3,
    PRIVACY_POLICY = 4,
    PARENTS_REQUEST = 5,
    PARENTAL_REQUEST = 6,
    SUSPENDED_MISCONDUCT_GENERAL = 7,
    SUSPENDED_MISCONDUCT_HARASSMENT = 8,
    SUSPENDED_MISCONDUCT_MACROING = 9,
    SUSPENDED_MISCONDUCT_EXPLOITATION = 10,
    CUSTOMER_OPT_OUT = 11,
    CUSTOMER_UNDER_AGE = 12,
    EMAIL_CONFIRMATION_REQUIRED = 13,
    MISTYPED_ID = 14,
    ABUSED_ID = 15,
    DEACTIVATED_EMAIL_LINK = 16,
    DEACTIVATED_CS = 17,
    CLAIMED_BY_TRUE_OWNER = 18,
    BANNED = 19,
};
const TdfEnumMap& tdfEnumMapOf(StatusReason);

// UserProfileInfo starts at UNKNOWN, so a profile in which nothing was chosen stays distinct from
// either answer.
enum class Gender : int32_t
{
    UNKNOWN = 0,
    FEMALE = 1,
    MALE = 2,
};
const TdfEnumMap& tdfEnumMapOf(Gender);

// Goes with the ExtId of a PersonaDetails: the same number under another type is another identity,
// so compare both. The long prefix is part of the texts in the name table too.
enum class ExternalRefType : int32_t
{
    FENRA_EXTERNAL_REF_TYPE_UNKNOWN = 0,
    FENRA_EXTERNAL_REF_TYPE_XBOX = 1,
    FENRA_EXTERNAL_REF_TYPE_PS3 = 2,
    FENRA_EXTERNAL_REF_TYPE_WII = 3,
    FENRA_EXTERNAL_REF_TYPE_MOBILE = 4,
    FENRA_EXTERNAL_REF_TYPE_LEGACYPROFILEID = 5,
};
const TdfEnumMap& tdfEnumMapOf(ExternalRefType);

// Not interchangeable with ValidationField although names recur: EMAIL is 2 in both, but PASSWORD
// is 3 here and 1 there, and DOB is 4 here and 6 there.
enum class AccountField : int32_t
{
    UNKNOWN = 0,
    NONE = 1,
    EMAIL = 2,
    PASSWORD = 3,
    DOB = 4,
    COUNTRY = 5,
    LANGUAGE = 6,
    PARENTAL_EMAIL = 7,
};
const TdfEnumMap& tdfEnumMapOf(AccountField);

// 8 and 9 are absent and PARSE_EXCEPTION is 10, so code that loops over the values or indexes an
// array by them has to allow for the gap.
enum class AuthErrorReason : int32_t
{
    UNKNOWN = 0,
    VALIDATION_FAILED = 1,
    NO_SUCH_USER = 2,
    NO_SUCH_COUNTRY = 3,
    NO_SUCH_PERSONA = 4,
    NO_SUCH_EXTERNAL_REFERENCE = 5,
    NO_SUCH_NAMESPACE = 6,
    INVALID_PASSWORD = 7,
    PARSE_EXCEPTION = 10,
};
const TdfEnumMap& tdfEnumMapOf(AuthErrorReason);

// The "where" of a FieldValidationError; the ValidationError beside it is the "what". An e-mail
// that is too long is EMAIL (2) with TOO_LONG (8).
enum class ValidationField : int32_t
{
    UNKNOWN = 0,
    PASSWORD = 1,
    EMAIL = 2,
    PARENTAL_EMAIL = 3,
    DISPLAY_NAME = 4,
    STATUS = 5,
    DOB = 6,
    TOKEN = 7,
    EXPIRATION = 8,
};
const TdfEnumMap& tdfEnumMapOf(ValidationField);

// Values 0 to 12 equal those of ValidationErrorBasic; NOT_ALLOWED and TOKEN_EXPIRED exist just in
// this enum.
enum class ValidationError : int32_t
{
    UNKNOWN = 0,
    INVALID_VALUE = 1,
    ILLEGAL_VALUE = 2,
    MISSING_VALUE = 3,
    DUPLICATE_VALUE = 4,
    INVALID_EMAIL_DOMAIN = 5,
    SPACES_NOT_ALLOWED = 6,
    TOO_SHORT = 7,
    TOO_LONG = 8,
    TOO_YOUNG = 9,
    TOO_OLD = 10,
    ILLEGAL_FOR_COUNTRY = 11,
    BANNED_COUNTRY = 12,
    NOT_ALLOWED = 13,
    TOKEN_EXPIRED = 14,
};
const TdfEnumMap& tdfEnumMapOf(ValidationError);

// The first thirteen values of ValidationError under the same numbers. A value cast from here to
// ValidationError keeps its meaning; in the other direction 13 and 14 have no name. A change to
// the common part belongs in both enums.
enum class ValidationErrorBasic : int32_t
{
    UNKNOWN = 0,
    INVALID_VALUE = 1,
    ILLEGAL_VALUE = 2,
    MISSING_VALUE = 3,
    DUPLICATE_VALUE = 4,
    INVALID_EMAIL_DOMAIN = 5,
    SPACES_NOT_ALLOWED = 6,
    TOO_SHORT = 7,
    TOO_LONG = 8,
    TOO_YOUNG = 9,
    TOO_OLD = 10,
    ILLEGAL_FOR_COUNTRY = 11,
    BANNED_COUNTRY = 12,
};
const TdfEnumMap& tdfEnumMapOf(ValidationErrorBasic);

// An entry gives a tag, a type, a name and a starting value; strings carry one number more, while
// nested messages, lists and blobs stop after the name. Tags rise from entry to entry in this list
// and the later ones, so a new member takes its place by tag, not at the end.
#define FENRA_AUTH_PERSONA_DETAILS_MEMBERS(M)                                                                \
    M(0x933BAD00u, TdfString, DisplayName, "", 257)                                                          \
    M(0xB21CF400u, uint32_t, Number, 0u)                                                                     \
    M(0xC2990000u, int64_t, PersonaId, int64_t(0))                                                           \
    M(0xE3296600u, uint64_t, ExtId, uint64_t(0))                                                             \
    M(0xE34E7000u, ExternalRefType, ExtType, ExternalRefType::FENRA_EXTERNAL_REF_TYPE_UNKNOWN)
// One persona as the answers carry it: singly in SessionInfo, in lists in LoginResponse,
// UserDetails and ListPersonasResponse, and as the whole response of createPersona. A new member
// changes all of these messages.
class PersonaDetails : public Tdf
{
    // The text spells out namespace and class and is separate from the first argument, so a
    // renamed class needs both changed. The same goes for the classes below.
    FENRA_TDF_CLASS(PersonaDetails, "Fenra::Authentication::PersonaDetails",
                    FENRA_AUTH_PERSONA_DETAILS_MEMBERS)
};

// In the PersonaDetails entry, type and member share one name. UserId, AccountId and the nested
// PersonaId are separate ids of the same 64-bit type, so the compiler does not notice when they
// are mixed up.
#define FENRA_AUTH_SESSION_INFO_MEMBERS(M)                                                                   \
    M(0x8B5A6400u, int64_t, UserId, int64_t(0))                                                              \
    M(0x9B2CF400u, bool, Flag, false)                                                                        \
    M(0xAE5E4000u, TdfString, Text, "", 65)                                                                  \
    M(0xB2CBE700u, int64_t, Number, int64_t(0))                                                              \
    M(0xB61A6C00u, TdfString, Email, "", 257)                                                                \
    M(0xC24D2C00u, PersonaDetails, PersonaDetails)                                                           \
    M(0xD6990000u, int64_t, AccountId, int64_t(0))
// The logged-in session: the direct response of loginPersona, and a member under tag 0xCE5CF300 in
// the full login, console login and console create-account responses.
class SessionInfo : public Tdf
{
    FENRA_TDF_CLASS(SessionInfo, "Fenra::Authentication::SessionInfo", FENRA_AUTH_SESSION_INFO_MEMBERS)
};

// One request serves several ways of logging in: Email with Password, Token and DeviceId are
// separate members, and TokenType qualifies the Token.
#define FENRA_AUTH_LOGIN_REQUEST_MEMBERS(M)                                                                  \
    M(0x936A6400u, uint64_t, DeviceId, uint64_t(0))                                                          \
    M(0xB61A6C00u, TdfString, Email, "", 257)                                                                \
    M(0xC21CF300u, TdfString, Password, "", 65)                                                              \
    M(0xD2FAEE00u, TdfString, Token, "", 1025)                                                               \
    M(0xD39C2500u, TokenType, TokenType, TokenType::UNKNOWN)
class LoginRequest : public Tdf
{
    // The closing statement sets AUTHTOKEN (1) where the list gives UNKNOWN (0). A caller with
    // another kind of token, such as HANDOFFTOKEN, has to set the type along with the token.
    FENRA_TDF_CLASS_STARTING(LoginRequest, "Fenra::Authentication::LoginRequest",
                             FENRA_AUTH_LOGIN_REQUEST_MEMBERS, mTokenType = int32_t(TokenType::AUTHTOKEN);)
};

// Has no e-mail or password: the token takes their place, and PersonaId already picks the persona,
// so no loginPersona step is needed to choose one.
#define FENRA_AUTH_SILENT_LOGIN_REQUEST_MEMBERS(M)                                                           \
    M(0x875D2800u, TdfString, AuthToken, "", 1025)                                                           \
    M(0xC2990000u, int64_t, PersonaId, int64_t(0))                                                           \
    M(0xD39C2500u, TokenType, TokenType, TokenType::UNKNOWN)
class SilentLoginRequest : public Tdf
{
    // Sets the token type in the same way as LoginRequest; if the usual kind of token changes,
    // both classes have to follow.
    FENRA_TDF_CLASS_STARTING(SilentLoginRequest, "Fenra::Authentication::SilentLoginRequest",
                             FENRA_AUTH_SILENT_LOGIN_REQUEST_MEMBERS,
                             mTokenType = int32_t(TokenType::AUTHTOKEN);)
};

// Account and persona in one request: Email and Password have the tags they have in LoginRequest,
// and PersonaName the tag it has in LoginPersonaRequest.
#define FENRA_AUTH_EXPRESS_LOGIN_REQUEST_MEMBERS(M)                                                          \
    M(0xB61A6C00u, TdfString, Email, "", 257)                                                                \
    M(0xC21CF300u, TdfString, Password, "", 65)                                                              \
    M(0xC2E86D00u, TdfString, PersonaName, "", 257)
class ExpressLoginRequest : public Tdf
{
    FENRA_TDF_CLASS(ExpressLoginRequest, "Fenra::Authentication::ExpressLoginRequest",
                    FENRA_AUTH_EXPRESS_LOGIN_REQUEST_MEMBERS)
};

// Matches ExpressLoginRequest in Email and PersonaName, but has a 64-bit Number under a tag of its
// own where that one has the Password.
#define FENRA_AUTH_STRESS_LOGIN_REQUEST_MEMBERS(M)                                                           \
    M(0xB61A6C00u, TdfString, Email, "", 257)                                                                \
    M(0xBB5A6400u, uint64_t, Number, uint64_t(0))                                                            \
    M(0xC2E86D00u, TdfString, PersonaName, "", 257)
class StressLoginRequest : public Tdf
{
    FENRA_TDF_CLASS(StressLoginRequest, "Fenra::Authentication::StressLoginRequest",
                    FENRA_AUTH_STRESS_LOGIN_REQUEST_MEMBERS)
};

// The persona is chosen by name here, while SilentLoginRequest and PersonaRequest choose it by
// PersonaId.
#define FENRA_AUTH_LOGIN_PERSONA_REQUEST_MEMBERS(M) M(0xC2E86D00u, TdfString, PersonaName, "", 257)
class LoginPersonaRequest : public Tdf
{
    FENRA_TDF_CLASS(LoginPersonaRequest, "Fenra::Authentication::LoginPersonaRequest",
                    FENRA_AUTH_LOGIN_PERSONA_REQUEST_MEMBERS)
};

// DeviceId has the tag and type it has in LoginRequest, so the same number can go into either
// message.
#define FENRA_AUTH_DEVICE_LOGIN_GUEST_REQUEST_MEMBERS(M) M(0x936A6400u, uint64_t, DeviceId, uint64_t(0))
class DeviceLoginGuestRequest : public Tdf
{
    FENRA_TDF_CLASS(DeviceLoginGuestRequest, "Fenra::Authentication::DeviceLoginGuestRequest",
                    FENRA_AUTH_DEVICE_LOGIN_GUEST_REQUEST_MEMBERS)
};

// The same single member as in DeviceLoginGuestRequest. Being separate classes, they let the
// compiler refuse a guest login request where a list request is expected.
#define FENRA_AUTH_LIST_DEVICE_ACCOUNTS_REQUEST_MEMBERS(M) M(0x936A6400u, uint64_t, DeviceId, uint64_t(0))
class ListDeviceAccountsRequest : public Tdf
{
    FENRA_TDF_CLASS(ListDeviceAccountsRequest, "Fenra::Authentication::ListDeviceAccountsRequest",
                    FENRA_AUTH_LIST_DEVICE_ACCOUNTS_REQUEST_MEMBERS)
};

// The console side gives a name and a 64-bit id, and there is no password entry. Email is declared
// as in LoginRequest.
#define FENRA_AUTH_XBOX_LOGIN_REQUEST_MEMBERS(M)                                                             \
    M(0x9F486700u, TdfString, ConsoleName, "", 65)                                                           \
    M(0xB61A6C00u, TdfString, Email, "", 257)                                                                \
    M(0xE35A6400u, uint64_t, ConsoleId, uint64_t(0))
class XboxLoginRequest : public Tdf
{
    FENRA_TDF_CLASS(XboxLoginRequest, "Fenra::Authentication::XboxLoginRequest",
                    FENRA_AUTH_XBOX_LOGIN_REQUEST_MEMBERS)
};

// The ticket is a blob because binary data may contain zero bytes, which would end a terminated
// text early.
#define FENRA_AUTH_PS3_LOGIN_REQUEST_MEMBERS(M)                                                              \
    M(0xB61A6C00u, TdfString, Email, "", 257)                                                                \
    M(0xD23AF400u, TdfBlob, Ticket)
class PS3LoginRequest : public Tdf
{
    FENRA_TDF_CLASS(PS3LoginRequest, "Fenra::Authentication::PS3LoginRequest",
                    FENRA_AUTH_PS3_LOGIN_REQUEST_MEMBERS)
};

// SessionKey has the same tag and type as in LoginResponse and CreateWalUserSessionResponse, so a
// key from either fits this request.
#define FENRA_AUTH_VALIDATE_SESSION_KEY_REQUEST_MEMBERS(M) M(0xCEB97900u, TdfString, SessionKey, "", 65)
class ValidateSessionKeyRequest : public Tdf
{
    FENRA_TDF_CLASS(ValidateSessionKeyRequest, "Fenra::Authentication::ValidateSessionKeyRequest",
                    FENRA_AUTH_VALIDATE_SESSION_KEY_REQUEST_MEMBERS)
};

// Answers the account step of a login: it has the personas to choose from but no SessionInfo. Tag
// 0xCF086D00 is a bool here and a uint8_t in CheckAgeReqResponse, so a tag has to be read together
// with the message it stands in.
#define FENRA_AUTH_LOGIN_RESPONSE_MEMBERS(M)                                                                 \
    M(0xC23D2B00u, TdfString, Token, "", 1025)                                                               \
    M(0xC2CCF400u, TdfStructVectorOf<PersonaDetails>, PersonaDetailsList)                                    \
    M(0xC32A7600u, TdfString, TosText1, "", 129)                                                             \
    M(0xCEB97900u, TdfString, SessionKey, "", 65)                                                            \
    M(0xCF086D00u, bool, Flag, false)                                                                        \
    M(0xD28CF400u, TdfString, TosText2, "", 129)                                                             \
    M(0xD35CA900u, TdfString, TosText3, "", 129)                                                             \
    M(0xD6990000u, int64_t, AccountId, int64_t(0))
// LoginJob pairs it with CreateAccountResponse as the error response, so the callback of a failed
// login reads a different class from this one.
class LoginResponse : public Tdf
{
    FENRA_TDF_CLASS(LoginResponse, "Fenra::Authentication::LoginResponse", FENRA_AUTH_LOGIN_RESPONSE_MEMBERS)
};

// The ids lie deeper than in LoginResponse: AccountId is inside SessionInfo, and PersonaId one
// level further down in its PersonaDetails.
#define FENRA_AUTH_FULL_LOGIN_RESPONSE_MEMBERS(M)                                                            \
    M(0x867D7000u, bool, Flag1, false)                                                                       \
    M(0xC23D2B00u, TdfString, Token, "", 1025)                                                               \
    M(0xC32A7600u, TdfString, TosText1, "", 129)                                                             \
    M(0xCE5CF300u, SessionInfo, SessionInfo)                                                                 \
    M(0xCF086D00u, bool, Flag, false)                                                                        \
    M(0xD28CF400u, TdfString, TosText2, "", 129)                                                             \
    M(0xD35CA900u, TdfString, TosText3, "", 129)
// Shared by silent and express login, so a member added for one of them appears in the answer of
// the other too.
class FullLoginResponse : public Tdf
{
    FENRA_TDF_CLASS(FullLoginResponse, "Fenra::Authentication::FullLoginResponse",
                    FENRA_AUTH_FULL_LOGIN_RESPONSE_MEMBERS)
};

// FullLoginResponse without the Token; the other six entries agree in tag, type and name. No
// common base ties the two classes together, so a change to the shared entries has to be made in
// both lists.
#define FENRA_AUTH_CONSOLE_LOGIN_RESPONSE_MEMBERS(M)                                                         \
    M(0x867D7000u, bool, Flag1, false)                                                                       \
    M(0xC32A7600u, TdfString, TosText1, "", 129)                                                             \
    M(0xCE5CF300u, SessionInfo, SessionInfo)                                                                 \
    M(0xCF086D00u, bool, Flag, false)                                                                        \
    M(0xD28CF400u, TdfString, TosText2, "", 129)                                                             \
    M(0xD35CA900u, TdfString, TosText3, "", 129)
class ConsoleLoginResponse : public Tdf
{
    FENRA_TDF_CLASS(ConsoleLoginResponse, "Fenra::Authentication::ConsoleLoginResponse",
                    FENRA_AUTH_CONSOLE_LOGIN_RESPONSE_MEMBERS)
};

// One account with its own personas. The list has the same tag and element type as the one in
// LoginResponse, so one routine can walk either.
#define FENRA_AUTH_USER_DETAILS_MEMBERS(M)                                                                   \
    M(0xB61A6C00u, TdfString, Email, "", 257)                                                                \
    M(0xC2CCF400u, TdfStructVectorOf<PersonaDetails>, PersonaDetailsList)
class UserDetails : public Tdf
{
    FENRA_TDF_CLASS(UserDetails, "Fenra::Authentication::UserDetails", FENRA_AUTH_USER_DETAILS_MEMBERS)
};

// Lists nest two deep: each UserDetails holds its own PersonaDetailsList, so finding a persona
// takes a loop over the users and another inside it over their personas.
#define FENRA_AUTH_LIST_DEVICE_ACCOUNTS_RESPONSE_MEMBERS(M)                                                  \
    M(0xD73CAC00u, TdfStructVectorOf<UserDetails>, UserList)
class ListDeviceAccountsResponse : public Tdf
{
    FENRA_TDF_CLASS(ListDeviceAccountsResponse, "Fenra::Authentication::ListDeviceAccountsResponse",
                    FENRA_AUTH_LIST_DEVICE_ACCOUNTS_RESPONSE_MEMBERS)
};

// AuthToken is declared as in SilentLoginRequest, tag included, so this token goes into that
// request with the type it starts from, AUTHTOKEN.
#define FENRA_AUTH_GET_AUTH_TOKEN_RESPONSE_MEMBERS(M) M(0x875D2800u, TdfString, AuthToken, "", 1025)
class GetAuthTokenResponse : public Tdf
{
    FENRA_TDF_CLASS(GetAuthTokenResponse, "Fenra::Authentication::GetAuthTokenResponse",
                    FENRA_AUTH_GET_AUTH_TOKEN_RESPONSE_MEMBERS)
};

// Text says little, so go by the tag: 0x8F3D3200 occurs in no other list of this header.
#define FENRA_AUTH_GET_HANDOFF_TOKEN_REQUEST_MEMBERS(M) M(0x8F3D3200u, TdfString, Text, "", 129)
class GetHandoffTokenRequest : public Tdf
{
    FENRA_TDF_CLASS(GetHandoffTokenRequest, "Fenra::Authentication::GetHandoffTokenRequest",
                    FENRA_AUTH_GET_HANDOFF_TOKEN_REQUEST_MEMBERS)
};

// The tag differs from those of Token and AuthToken. A LoginRequest that passes this token on
// needs TokenType HANDOFFTOKEN (3) in place of the AUTHTOKEN (1) it starts with.
#define FENRA_AUTH_GET_HANDOFF_TOKEN_RESPONSE_MEMBERS(M) M(0xA2F9A600u, TdfString, HandoffToken, "", 1025)
class GetHandoffTokenResponse : public Tdf
{
    FENRA_TDF_CLASS(GetHandoffTokenResponse, "Fenra::Authentication::GetHandoffTokenResponse",
                    FENRA_AUTH_GET_HANDOFF_TOKEN_RESPONSE_MEMBERS)
};

// TosText3 has the same tag in the three login responses and in GetTosInfoResponse, so the value
// to accept can be taken over from whichever of them arrived.
#define FENRA_AUTH_ACCEPT_TOS_REQUEST_MEMBERS(M) M(0xD35CA900u, TdfString, TosText3, "", 129)
class AcceptTosRequest : public Tdf
{
    FENRA_TDF_CLASS(AcceptTosRequest, "Fenra::Authentication::AcceptTosRequest",
                    FENRA_AUTH_ACCEPT_TOS_REQUEST_MEMBERS)
};

// CountryCode is declared as in the age check and in account creation, so one code can go into all
// of these requests.
#define FENRA_AUTH_GET_TOS_INFO_REQUEST_MEMBERS(M)                                                           \
    M(0x8F4CB900u, TdfString, CountryCode, "", 5)                                                            \
    M(0xC349AD00u, TdfString, Text, "", 21)
class GetTosInfoRequest : public Tdf
{
    FENRA_TDF_CLASS(GetTosInfoRequest, "Fenra::Authentication::GetTosInfoRequest",
                    FENRA_AUTH_GET_TOS_INFO_REQUEST_MEMBERS)
};

// The three TosText entries have the tags they have in the login responses, so code that reads the
// terms from a login answer can read them here in the same way.
#define FENRA_AUTH_GET_TOS_INFO_RESPONSE_MEMBERS(M)                                                          \
    M(0x961B6300u, uint32_t, Number1, 0u)                                                                    \
    M(0xC2D8C000u, uint32_t, Number2, 0u)                                                                    \
    M(0xC32A7600u, TdfString, TosText1, "", 129)                                                             \
    M(0xD28CF400u, TdfString, TosText2, "", 129)                                                             \
    M(0xD35CA900u, TdfString, TosText3, "", 129)
class GetTosInfoResponse : public Tdf
{
    FENRA_TDF_CLASS(GetTosInfoResponse, "Fenra::Authentication::GetTosInfoResponse",
                    FENRA_AUTH_GET_TOS_INFO_RESPONSE_MEMBERS)
};

// The answer of "createWalUserSession": the key the web services take for this user's session.
#define FENRA_AUTH_CREATE_WAL_USER_SESSION_RESPONSE_MEMBERS(M) M(0xCEB97900u, TdfString, SessionKey, "", 65)
// Repeats the SessionKey entry of LoginResponse; the class, not the tag, tells which call a key
// came from.
class CreateWalUserSessionResponse : public Tdf
{
    FENRA_TDF_CLASS(CreateWalUserSessionResponse, "Fenra::Authentication::CreateWalUserSessionResponse",
                    FENRA_AUTH_CREATE_WAL_USER_SESSION_RESPONSE_MEMBERS)
};

// Flag1 and Flag2 are int8_t and start at -1, a third state beside 0 and 1: tested as a bool, an
// untouched flag would count as true. Status starts at UNKNOWN but VerificationStatus at BAD, the
// zero of its enum, so BAD can also mean that no value came.
#define FENRA_AUTH_ACCOUNT_INFO_MEMBERS(M)                                                                   \
    M(0x873CA300u, TdfString, Text1, "", 65)                                                                 \
    M(0x8EF00000u, TdfString, ShortCode1, "", 4)                                                             \
    M(0x92F88000u, TdfString, Text2, "", 33)                                                                 \
    M(0x9348F200u, TdfString, Text3, "", 33)                                                                 \
    M(0x9EFC3400u, int8_t, Flag1, int8_t(-1))                                                                \
    M(0xB21D2800u, TdfString, Text4, "", 33)                                                                 \
    M(0xB2E00000u, TdfString, ShortCode2, "", 4)                                                             \
    M(0xB61A6C00u, TdfString, Email, "", 257)                                                                \
    M(0xC2DB0000u, TdfString, Text5, "", 257)                                                                \
    M(0xCA300000u, StatusReason, StatusReason, StatusReason::UNKNOWN)                                        \
    M(0xCF487300u, AccountStatus, Status, AccountStatus::UNKNOWN)                                            \
    M(0xCF487400u, AccountVerificationStatus, VerificationStatus, AccountVerificationStatus::BAD)            \
    M(0xD2FCF600u, TdfString, ShortText, "", 9)                                                              \
    M(0xD30BF400u, int8_t, Flag2, int8_t(-1))                                                                \
    M(0xD6990000u, int64_t, AccountId, int64_t(0))
// Result of getAccount. It describes the account and has no personas; those come from
// listPersonas.
class AccountInfo : public Tdf
{
    FENRA_TDF_CLASS(AccountInfo, "Fenra::Authentication::AccountInfo", FENRA_AUTH_ACCOUNT_INFO_MEMBERS)
};

// Tag 0xCF487400 is a string here but the AccountVerificationStatus in AccountInfo, and 0x8F4CB900
// is declared with 33 here and with 5 in the other messages that use it. Matching tags are no
// licence to copy an entry between messages.
#define FENRA_AUTH_USER_PROFILE_INFO_MEMBERS(M)                                                              \
    M(0x8E9D3900u, TdfString, Text1, "", 33)                                                                 \
    M(0x8F4CB900u, TdfString, Country, "", 33)                                                               \
    M(0x9EE93200u, Gender, Gender, Gender::UNKNOWN)                                                          \
    M(0xCF487400u, TdfString, Text2, "", 33)                                                                 \
    M(0xCF4CB400u, TdfString, Text3, "", 65)                                                                 \
    M(0xEA9C0000u, TdfString, Text4, "", 17)
// Travels inside CreateAccountParameters as its Profile; no proxy method takes it alone.
class UserProfileInfo : public Tdf
{
    FENRA_TDF_CLASS(UserProfileInfo, "Fenra::Authentication::UserProfileInfo",
                    FENRA_AUTH_USER_PROFILE_INFO_MEMBERS)
};

// The three BirthPart entries and CountryCode repeat CheckAgeReqRequest, so the data that was
// checked can be carried over unchanged. The country occurs twice, here and as Country in Profile,
// and nothing in the class keeps the two alike.
#define FENRA_AUTH_CREATE_ACCOUNT_PARAMETERS_MEMBERS(M)                                                      \
    M(0x8A487900u, int32_t, BirthPart1, 0)                                                                   \
    M(0x8ADBEE00u, int32_t, BirthPart2, 0)                                                                   \
    M(0x8B9C8000u, int32_t, BirthPart3, 0)                                                                   \
    M(0x8F4CB900u, TdfString, CountryCode, "", 5)                                                            \
    M(0x936A6400u, uint64_t, DeviceId, uint64_t(0))                                                          \
    M(0x9E5CF400u, bool, Flag, false)                                                                        \
    M(0xB21BA700u, TdfString, ShortCode, "", 5)                                                              \
    M(0xB61A6C00u, TdfString, Email, "", 257)                                                                \
    M(0xBF0D1100u, uint8_t, Option1, uint8_t(0))                                                             \
    M(0xBF0D1300u, uint8_t, Option2, uint8_t(0))                                                             \
    M(0xC21CF300u, TdfString, Password, "", 65)                                                              \
    M(0xC2E86D00u, TdfString, PersonaName, "", 257)                                                          \
    M(0xC32BB400u, TdfString, Text1, "", 257)                                                                \
    M(0xC32BE600u, UserProfileInfo, Profile)                                                                 \
    M(0xD2FCF600u, TdfString, Text2, "", 129)
// The request of createAccount and also the AccountParameters of ConsoleCreateAccountRequest, so a
// member added here shows up in the console message as well.
class CreateAccountParameters : public Tdf
{
    FENRA_TDF_CLASS(CreateAccountParameters, "Fenra::Authentication::CreateAccountParameters",
                    FENRA_AUTH_CREATE_ACCOUNT_PARAMETERS_MEMBERS)
};

#define FENRA_AUTH_CREATE_ACCOUNT_RESPONSE_MEMBERS(M)                                                        \
    M(0xC2E86D00u, TdfString, PersonaName, "", 257)                                                          \
    M(0xD6990000u, int64_t, AccountId, int64_t(0))
// Besides answering createAccount, it is the error response of login, so a failed login can
// deliver a PersonaName and an AccountId.
class CreateAccountResponse : public Tdf
{
    FENRA_TDF_CLASS(CreateAccountResponse, "Fenra::Authentication::CreateAccountResponse",
                    FENRA_AUTH_CREATE_ACCOUNT_RESPONSE_MEMBERS)
};

// Password and NewPassword are separate entries, so one request can carry the old and the new.
// Option1 and Option2 are signed and start at -1, which keeps an untouched option apart from one
// set to 0. Account creation has the same tags unsigned, starting at 0: the byte 0xFF is -1 here
// and 255 there.
#define FENRA_AUTH_UPDATE_ACCOUNT_REQUEST_MEMBERS(M)                                                         \
    M(0x8F0DE400u, TdfString, NewPassword, "", 65)                                                           \
    M(0x8F4CB900u, TdfString, CountryCode, "", 5)                                                            \
    M(0x92F88000u, TdfString, Text2, "", 33)                                                                 \
    M(0xB21BA700u, TdfString, ShortCode, "", 5)                                                              \
    M(0xB61A6C00u, TdfString, Email, "", 257)                                                                \
    M(0xBF0D1100u, int8_t, Option1, int8_t(-1))                                                              \
    M(0xBF0D1300u, int8_t, Option2, int8_t(-1))                                                              \
    M(0xC21CF300u, TdfString, Password, "", 65)                                                              \
    M(0xC32BB400u, TdfString, Text1, "", 257)                                                                \
    M(0xD6990000u, int64_t, AccountId, int64_t(0))
// Also the request of updateParentalEmail, which has no message of its own, so a change here
// reaches both calls.
class UpdateAccountRequest : public Tdf
{
    FENRA_TDF_CLASS(UpdateAccountRequest, "Fenra::Authentication::UpdateAccountRequest",
                    FENRA_AUTH_UPDATE_ACCOUNT_REQUEST_MEMBERS)
};

// Token has the tag it has in LoginResponse and FullLoginResponse, but arrives after an account
// change instead of a login.
#define FENRA_AUTH_UPDATE_ACCOUNT_RESPONSE_MEMBERS(M) M(0xC23D2B00u, TdfString, Token, "", 1025)
class UpdateAccountResponse : public Tdf
{
    FENRA_TDF_CLASS(UpdateAccountResponse, "Fenra::Authentication::UpdateAccountResponse",
                    FENRA_AUTH_UPDATE_ACCOUNT_RESPONSE_MEMBERS)
};

// The birth date is three separate numbers, not one timestamp, so no time zone can shift the day.
#define FENRA_AUTH_CHECK_AGE_REQ_REQUEST_MEMBERS(M)                                                          \
    M(0x8A487900u, int32_t, BirthPart1, 0)                                                                   \
    M(0x8ADBEE00u, int32_t, BirthPart2, 0)                                                                   \
    M(0x8B9C8000u, int32_t, BirthPart3, 0)                                                                   \
    M(0x8F4CB900u, TdfString, CountryCode, "", 5)
class CheckAgeReqRequest : public Tdf
{
    FENRA_TDF_CLASS(CheckAgeReqRequest, "Fenra::Authentication::CheckAgeReqRequest",
                    FENRA_AUTH_CHECK_AGE_REQ_REQUEST_MEMBERS)
};

// Flag is a yes or no, but Value1 and Value2 hold numbers from 0 to 255. Reading Value2 as a bool,
// as its tag is read in LoginResponse, would turn 16 into a mere true.
#define FENRA_AUTH_CHECK_AGE_REQ_RESPONSE_MEMBERS(M)                                                         \
    M(0x86EBEE00u, bool, Flag, false)                                                                        \
    M(0xC25BA400u, uint8_t, Value1, uint8_t(0))                                                              \
    M(0xCF086D00u, uint8_t, Value2, uint8_t(0))
class CheckAgeReqResponse : public Tdf
{
    FENRA_TDF_CLASS(CheckAgeReqResponse, "Fenra::Authentication::CheckAgeReqResponse",
                    FENRA_AUTH_CHECK_AGE_REQ_RESPONSE_MEMBERS)
};

// The address is the whole input. PasswordForgotJob is of the error-only kind, so the callback
// learns success or failure and gets no message.
#define FENRA_AUTH_PASSWORD_FORGOT_REQUEST_MEMBERS(M) M(0xB61A6C00u, TdfString, Email, "", 257)
class PasswordForgotRequest : public Tdf
{
    FENRA_TDF_CLASS(PasswordForgotRequest, "Fenra::Authentication::PasswordForgotRequest",
                    FENRA_AUTH_PASSWORD_FORGOT_REQUEST_MEMBERS)
};

// Wraps the ordinary CreateAccountParameters whole instead of repeating its members, so Email and
// Password are one level down. ExtId has the tag of the ExtId in PersonaDetails.
#define FENRA_AUTH_CONSOLE_CREATE_ACCOUNT_REQUEST_MEMBERS(M)                                                 \
    M(0x8F297100u, CreateAccountParameters, AccountParameters)                                               \
    M(0xC25CB300u, TdfString, Text, "", 257)                                                                 \
    M(0xD298EB00u, TdfBlob, ConsoleData)                                                                     \
    M(0xD6990000u, int64_t, AccountId, int64_t(0))                                                           \
    M(0xE3296600u, uint64_t, ExtId, uint64_t(0))
// Named a request, but also the error response of deviceLoginGuest: a failed guest login can bring
// account parameters back in this shape.
class ConsoleCreateAccountRequest : public Tdf
{
    FENRA_TDF_CLASS(ConsoleCreateAccountRequest, "Fenra::Authentication::ConsoleCreateAccountRequest",
                    FENRA_AUTH_CONSOLE_CREATE_ACCOUNT_REQUEST_MEMBERS)
};

// Result tells which of three things happened to the account, and the SessionInfo comes in the
// same message, so a caller interested in the session need not branch on Result to find it.
#define FENRA_AUTH_CONSOLE_CREATE_ACCOUNT_RESPONSE_MEMBERS(M)                                                \
    M(0xCB3B3400u, ConsoleCreateAccountResult, Result, ConsoleCreateAccountResult::CREATED)                  \
    M(0xCE5CF300u, SessionInfo, SessionInfo)
class ConsoleCreateAccountResponse : public Tdf
{
    FENRA_TDF_CLASS(ConsoleCreateAccountResponse, "Fenra::Authentication::ConsoleCreateAccountResponse",
                    FENRA_AUTH_CONSOLE_CREATE_ACCOUNT_RESPONSE_MEMBERS)
};

// Email and Password stand where the create request has its AccountParameters, since the account
// to link is already there. Text, ConsoleData and ExtId keep the tags they have in that request.
#define FENRA_AUTH_CONSOLE_ASSOCIATE_ACCOUNT_REQUEST_MEMBERS(M)                                              \
    M(0xB61A6C00u, TdfString, Email, "", 257)                                                                \
    M(0xC21CF300u, TdfString, Password, "", 65)                                                              \
    M(0xC25CB300u, TdfString, Text, "", 257)                                                                 \
    M(0xD298EB00u, TdfBlob, ConsoleData)                                                                     \
    M(0xE3296600u, uint64_t, ExtId, uint64_t(0))
class ConsoleAssociateAccountRequest : public Tdf
{
    FENRA_TDF_CLASS(ConsoleAssociateAccountRequest, "Fenra::Authentication::ConsoleAssociateAccountRequest",
                    FENRA_AUTH_CONSOLE_ASSOCIATE_ACCOUNT_REQUEST_MEMBERS)
};

// One problem with one input field. Both halves start at UNKNOWN, so a record that was not filled
// does not pass for a real finding.
#define FENRA_AUTH_FIELD_VALIDATION_ERROR_MEMBERS(M)                                                         \
    M(0x972C8000u, ValidationError, Error, ValidationError::UNKNOWN)                                         \
    M(0x9AC90000u, ValidationField, Field, ValidationField::UNKNOWN)
class FieldValidationError : public Tdf
{
    FENRA_TDF_CLASS(FieldValidationError, "Fenra::Authentication::FieldValidationError",
                    FENRA_AUTH_FIELD_VALIDATION_ERROR_MEMBERS)
};

// A list, because one request can have several bad fields: EMAIL with INVALID_VALUE and PASSWORD
// with TOO_SHORT make two entries.
#define FENRA_AUTH_FIELD_VALIDATE_ERROR_LIST_MEMBERS(M)                                                      \
    M(0xB29CF400u, TdfStructVectorOf<FieldValidationError>, List)
// The error response of createAccount, checkAgeReq and createPersona, so one routine can show the
// field errors of all three.
class FieldValidateErrorList : public Tdf
{
    FENRA_TDF_CLASS(FieldValidateErrorList, "Fenra::Authentication::FieldValidateErrorList",
                    FENRA_AUTH_FIELD_VALIDATE_ERROR_LIST_MEMBERS)
};

// Adds Status and StatusReason to what PersonaDetails has. DisplayName and PersonaId keep their
// tags, but Number does not (0xB2193400 here, 0xB21CF400 there), so the two Numbers are different
// entries.
#define FENRA_AUTH_PERSONA_INFO_MEMBERS(M)                                                                   \
    M(0x933BAD00u, TdfString, DisplayName, "", 257)                                                          \
    M(0x9348F200u, TdfString, Text, "", 33)                                                                  \
    M(0xB2193400u, uint32_t, Number, 0u)                                                                     \
    M(0xBB3BAD00u, TdfString, Text2, "", 33)                                                                 \
    M(0xC2990000u, int64_t, PersonaId, int64_t(0))                                                           \
    M(0xCF487300u, PersonaStatus, Status, PersonaStatus::UNKNOWN)                                            \
    M(0xCF4CA300u, StatusReason, StatusReason, StatusReason::UNKNOWN)
class PersonaInfo : public Tdf
{
    FENRA_TDF_CLASS(PersonaInfo, "Fenra::Authentication::PersonaInfo", FENRA_AUTH_PERSONA_INFO_MEMBERS)
};

// Asks by name alone; the id of the new persona comes back as the PersonaId of the PersonaDetails
// response.
#define FENRA_AUTH_CREATE_PERSONA_REQUEST_MEMBERS(M) M(0xC2E86D00u, TdfString, PersonaName, "", 257)
class CreatePersonaRequest : public Tdf
{
    FENRA_TDF_CLASS(CreatePersonaRequest, "Fenra::Authentication::CreatePersonaRequest",
                    FENRA_AUTH_CREATE_PERSONA_REQUEST_MEMBERS)
};

// Tag 0xC29BA600 holds a single PersonaInfo here and a list of PersonaDetails in
// ListPersonasResponse, so the command decides which class to read with, not the tag.
#define FENRA_AUTH_GET_PERSONA_RESPONSE_MEMBERS(M)                                                           \
    M(0xC29BA600u, PersonaInfo, PersonaInfo)                                                                 \
    M(0xD6990000u, int64_t, AccountId, int64_t(0))
class GetPersonaResponse : public Tdf
{
    FENRA_TDF_CLASS(GetPersonaResponse, "Fenra::Authentication::GetPersonaResponse",
                    FENRA_AUTH_GET_PERSONA_RESPONSE_MEMBERS)
};

// PersonaId picks the persona and DisplayName is its text. That text has the DisplayName tag of
// PersonaDetails, not the PersonaName tag of CreatePersonaRequest.
#define FENRA_AUTH_UPDATE_PERSONA_REQUEST_MEMBERS(M)                                                         \
    M(0x933BAD00u, TdfString, DisplayName, "", 257)                                                          \
    M(0xC2990000u, int64_t, PersonaId, int64_t(0))
class UpdatePersonaRequest : public Tdf
{
    FENRA_TDF_CLASS(UpdatePersonaRequest, "Fenra::Authentication::UpdatePersonaRequest",
                    FENRA_AUTH_UPDATE_PERSONA_REQUEST_MEMBERS)
};

// Carries an id and nothing about the action, so the command it is sent with decides what happens
// to the persona; disablePersona takes it.
#define FENRA_AUTH_PERSONA_REQUEST_MEMBERS(M) M(0xC2990000u, int64_t, PersonaId, int64_t(0))
class PersonaRequest : public Tdf
{
    FENRA_TDF_CLASS(PersonaRequest, "Fenra::Authentication::PersonaRequest",
                    FENRA_AUTH_PERSONA_REQUEST_MEMBERS)
};

// The entries are PersonaDetails, which lack the Status and StatusReason members of PersonaInfo.
#define FENRA_AUTH_LIST_PERSONAS_RESPONSE_MEMBERS(M) M(0xC29BA600u, TdfStructVectorOf<PersonaDetails>, List)
class ListPersonasResponse : public Tdf
{
    FENRA_TDF_CLASS(ListPersonasResponse, "Fenra::Authentication::ListPersonasResponse",
                    FENRA_AUTH_LIST_PERSONAS_RESPONSE_MEMBERS)
};

// The jobs of the requests the client sends, by the result its callback receives (response and
// error response, response, or the error alone) and the values the caller binds to it.
using CreateAccountJob = TypedRpcJob<CreateAccountResponse, FieldValidateErrorList>;
// The account change that carries two flag bytes and the caller's continuation.
using UpdateAccountJob =
    TypedRpcJob<UpdateAccountResponse, NoTdf, RpcResultKind::kResponse, uint8_t, uint8_t, FunctorBase>;
using UpdateAccountContinuedJob = TypedRpcJob<UpdateAccountResponse, NoTdf, RpcResultKind::kResponse, FunctorBase>;
using UpdateParentalEmailJob = TypedRpcJob<NoTdf, NoTdf, RpcResultKind::kErrorOnly>;
using GetAccountJob = TypedRpcJob<AccountInfo, NoTdf, RpcResultKind::kResponse, uintptr_t>;
using LoginJob = TypedRpcJob<LoginResponse, CreateAccountResponse>;
using AcceptTosJob = TypedRpcJob<NoTdf, NoTdf, RpcResultKind::kErrorOnly>;
using GetTosInfoJob = TypedRpcJob<GetTosInfoResponse, NoTdf, RpcResultKind::kResponse>;
using CreateWalUserSessionJob = TypedRpcJob<CreateWalUserSessionResponse, NoTdf, RpcResultKind::kResponse>;
using PasswordForgotJob = TypedRpcJob<NoTdf, NoTdf, RpcResultKind::kErrorOnly, FunctorBase>;
// Silent and express logins share their job.
using FullLoginJob = TypedRpcJob<FullLoginResponse, NoTdf, RpcResultKind::kResponse>;
using CheckAgeReqJob = TypedRpcJob<CheckAgeReqResponse, FieldValidateErrorList>;
using LogoutJob = TypedRpcJob<NoTdf, NoTdf, RpcResultKind::kErrorOnly>;
using CreatePersonaJob = TypedRpcJob<PersonaDetails, FieldValidateErrorList>;
using ListPersonasJob = TypedRpcJob<ListPersonasResponse, NoTdf, RpcResultKind::kResponse>;
using LoginPersonaJob = TypedRpcJob<SessionInfo, NoTdf, RpcResultKind::kResponse>;
using LogoutPersonaJob = TypedRpcJob<NoTdf, NoTdf, RpcResultKind::kErrorOnly>;
using DisablePersonaJob = TypedRpcJob<NoTdf, NoTdf, RpcResultKind::kErrorOnly, uintptr_t>;
using ListDeviceAccountsJob = TypedRpcJob<ListDeviceAccountsResponse, NoTdf, RpcResultKind::kResponse>;
using DeviceLoginGuestJob = TypedRpcJob<ConsoleLoginResponse, ConsoleCreateAccountRequest>;
} // namespace Authentication

// Adds no data members of its own; the connection and the running jobs belong to the manager
// behind the Component base. In the request methods requestedJobId and timeoutMs are neighbours of
// the same type, so a swapped pair compiles without a warning.
class AuthenticationComponent final : public Component
{
public:
    // explicit keeps a bare manager pointer from turning into a proxy by conversion.
    explicit AuthenticationComponent(ComponentManager* manager)
        : Component(manager, Authentication::kComponentId)
    {
    }

    // The factory that both registration routes pass on. It returns the base pointer, so the code
    // that calls it need not know this class.
    static Component* create(ComponentManager& manager);
    // Registers with one given manager, where createComponent goes through the hub.
    static void addComponent(ComponentManager& manager);
    // One proxy in every local user's manager.
    static void createComponent(FenraHub* hub);

    const char* getComponentName() const override { return "AuthenticationComponent"; }
    const char* getCommandName(uint16_t commandId) const override;
    // An empty text and not null, so a caller can print the result for any id.
    const char* getNotificationName(uint16_t) const override { return ""; }
    // Expects the full code with the component id in its low half, as in 0x00120001, not the bare
    // error number 18.
    const char* getErrorName(int32_t error) const override;
    // Incoming notifications are dropped; the proxy keeps nothing that one could update.
    void onNotification(uint32_t, const uint8_t*, uint32_t) override {}

    // The requests. Each makes its job and sends through this proxy's manager with this proxy's
    // component id; the id the job got is written and returned, and the callback hears the
    // answer, a failure or the time-out on a later pass. A request message is only read during
    // the call. A response object, when given, is filled instead of a new one.
    uint32_t createAccount(uint32_t* jobIdOut, Authentication::CreateAccountParameters* request,
                           const Authentication::CreateAccountJob::Callback& callback, uint32_t requestedJobId,
                           uint32_t timeoutMs, Authentication::CreateAccountResponse* response = nullptr);
    // The two flag bytes ahead of the continuation select this overload. Flags and continuation
    // are bound to the job and do not become part of the request message, so a value meant for the
    // server belongs in the request.
    uint32_t updateAccount(uint32_t* jobIdOut, Authentication::UpdateAccountRequest* request,
                           const Authentication::UpdateAccountJob::Callback& callback, uint8_t firstFlag,
                           uint8_t secondFlag, const FunctorBase& continuation, uint32_t requestedJobId,
                           uint32_t timeoutMs, Authentication::UpdateAccountResponse* response = nullptr);
    // The overload without flags. Its callback type differs from the one above, so a callback
    // written for one does not fit the other.
    uint32_t updateAccount(uint32_t* jobIdOut, Authentication::UpdateAccountRequest* request,
                           const Authentication::UpdateAccountContinuedJob::Callback& callback,
                           const FunctorBase& continuation, uint32_t requestedJobId, uint32_t timeoutMs,
                           Authentication::UpdateAccountResponse* response = nullptr);
    // Takes a whole UpdateAccountRequest, and the callback gets the error alone: unlike
    // updateAccount, there is no response object and so no Token to read.
    uint32_t updateParentalEmail(uint32_t* jobIdOut, Authentication::UpdateAccountRequest* request,
                                 const Authentication::UpdateParentalEmailJob::Callback& callback,
                                 uint32_t requestedJobId, uint32_t timeoutMs);
    // Needs no request message. word is bound to the job for the callback; if it stands for a
    // pointer, what it points to has to live until the answer, a failure or the time-out.
    uint32_t getAccount(uint32_t* jobIdOut, const Authentication::GetAccountJob::Callback& callback, uintptr_t word,
                        uint32_t requestedJobId, uint32_t timeoutMs, Authentication::AccountInfo* response = nullptr);
    // On failure the callback can get a CreateAccountResponse as the error response. Success
    // brings the personas; the SessionInfo follows from loginPersona.
    uint32_t login(uint32_t* jobIdOut, Authentication::LoginRequest* request,
                   const Authentication::LoginJob::Callback& callback, uint32_t requestedJobId, uint32_t timeoutMs,
                   Authentication::LoginResponse* response = nullptr);
    // Nothing but the error comes back, so the caller has to remember for itself which terms it
    // sent.
    uint32_t acceptTos(uint32_t* jobIdOut, Authentication::AcceptTosRequest* request,
                       const Authentication::AcceptTosJob::Callback& callback, uint32_t requestedJobId,
                       uint32_t timeoutMs);
    // The continuation travels with the job, so the callback can go on with the caller's next step
    // although the answer itself carries no data.
    uint32_t passwordForgot(uint32_t* jobIdOut, Authentication::PasswordForgotRequest* request,
                            const Authentication::PasswordForgotJob::Callback& callback,
                            const FunctorBase& continuation, uint32_t requestedJobId, uint32_t timeoutMs);
    // Uses the same job type as expressLogin, so one callback can serve both calls.
    uint32_t silentLogin(uint32_t* jobIdOut, Authentication::SilentLoginRequest* request,
                         const Authentication::FullLoginJob::Callback& callback, uint32_t requestedJobId,
                         uint32_t timeoutMs, Authentication::FullLoginResponse* response = nullptr);
    // A refusal can come with a FieldValidateErrorList that names the fields, so the callback has
    // two messages to look at besides the error.
    uint32_t checkAgeReq(uint32_t* jobIdOut, Authentication::CheckAgeReqRequest* request,
                         const Authentication::CheckAgeReqJob::Callback& callback, uint32_t requestedJobId,
                         uint32_t timeoutMs, Authentication::CheckAgeReqResponse* response = nullptr);
    // Sends account and persona together and so gets its SessionInfo in one call, where login
    // needs loginPersona after it.
    uint32_t expressLogin(uint32_t* jobIdOut, Authentication::ExpressLoginRequest* request,
                          const Authentication::FullLoginJob::Callback& callback, uint32_t requestedJobId,
                          uint32_t timeoutMs, Authentication::FullLoginResponse* response = nullptr);
    // No request message and no response; the callback gets the error alone.
    uint32_t logout(uint32_t* jobIdOut, const Authentication::LogoutJob::Callback& callback, uint32_t requestedJobId,
                    uint32_t timeoutMs);
    // The response is the new persona itself, so its PersonaId is at hand without another
    // listPersonas.
    uint32_t createPersona(uint32_t* jobIdOut, Authentication::CreatePersonaRequest* request,
                           const Authentication::CreatePersonaJob::Callback& callback, uint32_t requestedJobId,
                           uint32_t timeoutMs, Authentication::PersonaDetails* response = nullptr);
    // Takes no request message, so there is no filter to set; the caller picks from the returned
    // list.
    uint32_t listPersonas(uint32_t* jobIdOut, const Authentication::ListPersonasJob::Callback& callback,
                          uint32_t requestedJobId, uint32_t timeoutMs,
                          Authentication::ListPersonasResponse* response = nullptr);
    // The second step after login: the request names the persona, and the response is the
    // SessionInfo itself, not a message wrapped around it.
    uint32_t loginPersona(uint32_t* jobIdOut, Authentication::LoginPersonaRequest* request,
                          const Authentication::LoginPersonaJob::Callback& callback, uint32_t requestedJobId,
                          uint32_t timeoutMs, Authentication::SessionInfo* response = nullptr);
    // The counterpart of loginPersona, kept apart from logout as a command of its own (120 and
    // 70).
    uint32_t logoutPersona(uint32_t* jobIdOut, const Authentication::LogoutPersonaJob::Callback& callback,
                           uint32_t requestedJobId, uint32_t timeoutMs);
    // Picks the persona by id, not by name. As the answer is an error alone, word is the way to
    // let the callback know which persona it was about.
    uint32_t disablePersona(uint32_t* jobIdOut, Authentication::PersonaRequest* request,
                            const Authentication::DisablePersonaJob::Callback& callback, uintptr_t word,
                            uint32_t requestedJobId, uint32_t timeoutMs);
    // The personas are inside each user entry of the response, not in one flat list.
    uint32_t listDeviceAccounts(uint32_t* jobIdOut, Authentication::ListDeviceAccountsRequest* request,
                                const Authentication::ListDeviceAccountsJob::Callback& callback,
                                uint32_t requestedJobId, uint32_t timeoutMs,
                                Authentication::ListDeviceAccountsResponse* response = nullptr);
    // Answers with a ConsoleLoginResponse, which has no Token. The error response is a
    // ConsoleCreateAccountRequest, so a failure can bring account parameters back to the callback.
    uint32_t deviceLoginGuest(uint32_t* jobIdOut, Authentication::DeviceLoginGuestRequest* request,
                              const Authentication::DeviceLoginGuestJob::Callback& callback, uint32_t requestedJobId,
                              uint32_t timeoutMs, Authentication::ConsoleLoginResponse* response = nullptr);
    // Where the legal documents are, for a country and platform.
    uint32_t getTosInfo(uint32_t* jobIdOut, Authentication::GetTosInfoRequest* request,
                        const Authentication::GetTosInfoJob::Callback& callback, uint32_t requestedJobId,
                        uint32_t timeoutMs, Authentication::GetTosInfoResponse* response = nullptr);
    // A session of the web services for the logged-in user; the answer carries its key.
    uint32_t createWalUserSession(uint32_t* jobIdOut, const Authentication::CreateWalUserSessionJob::Callback& callback,
                                  uint32_t requestedJobId, uint32_t timeoutMs,
                                  Authentication::CreateWalUserSessionResponse* response = nullptr);
};
} // namespace Fenra
