#pragma once
// The account request messages the service-operation state sends the network module: every one
// starts with {kind, 0, request id} and keeps the network side's byte layout. Wide texts are
// UTF-16 fields of a fixed number of slots, terminator included. The two that carry addresses
// (the terms texts to fill, the fetch buffer) hold them as 8-byte fields, so the fields after
// them sit further on than they would with 4-byte addresses.
#include <cstddef>
#include <cstdint>

#include "network/login_parameters.h"
#include "network/online_game_requests.h"

enum ServiceRequestKind : uint32_t
{
    kConnectRequest = 0,
    kLoginRequest = 1,
    kPasswordLoginRequest = 2,
    kTokenLoginRequest = 3,
    kPrepareAccountRequest = 4,
    kSetAccountInfoRequest = 5,
    kCreateAccountRequest = 6,
    kTermsAnswerRequest = 7,
    kCancelLoginRequest = 8,
    kAddPersonaRequest = 9,
    kSpamOptionsRequest = 10,
    kForgotPasswordRequest = 11,
    kAccountUpdateRequest = 12,
    kAccountInfoRequest = 13,
    kReactivateRequest = 14,
    kTermsAddressesRequest = 20,
    kTextFetchRequest = 29,
};

namespace ServiceRequestSlots
{
inline constexpr uint32_t kEMail = 257;
inline constexpr uint32_t kPassword = 65;
inline constexpr uint32_t kPersona = 20;
inline constexpr uint32_t kUrlChars = 1500;
// The text-fetch address is cut to this many characters.
inline constexpr uint32_t kFetchUrlChars = 255;
// Each of kind 20's three buffers, terminator included.
inline constexpr uint32_t kTermsTextBytes = 140;
} // namespace ServiceRequestSlots

// Kinds 0, 4, 8 and 13: one word (the value 1 for a connect, else the player index).
struct ServiceWordRequest
{
    OnlineRequestHeader header;
    uint32_t value;
};
static_assert(offsetof(ServiceWordRequest, value) == 12 && sizeof(ServiceWordRequest) == 16);

// Kinds 1 and 7: the player index and a flag (reserved 0, or the terms accepted).
struct ServicePlayerFlagRequest
{
    OnlineRequestHeader header;
    uint32_t player;
    uint32_t flag;
};
static_assert(offsetof(ServicePlayerFlagRequest, flag) == 16 && sizeof(ServicePlayerFlagRequest) == 20);

// Kinds 2 and 14: an e-mail and password login.
struct ServicePasswordLoginRequest
{
    OnlineRequestHeader header;
    char16_t email[ServiceRequestSlots::kEMail];
    char16_t password[ServiceRequestSlots::kPassword];
    uint32_t player;
};
static_assert(offsetof(ServicePasswordLoginRequest, email) == 12 &&
              offsetof(ServicePasswordLoginRequest, password) == 526 &&
              offsetof(ServicePasswordLoginRequest, player) == 656 &&
              sizeof(ServicePasswordLoginRequest) == 660);

// Kind 3: a login with the remembered account's block.
struct ServiceTokenLoginRequest
{
    OnlineRequestHeader header;
    uint32_t unused;
    // A LoginParameters block as the remembered account keeps it.
    uint8_t block[sizeof(LoginParameters)];
    uint32_t player;
    uint32_t flag;
};
static_assert(offsetof(ServiceTokenLoginRequest, block) == 16 &&
              offsetof(ServiceTokenLoginRequest, player) == 1056 &&
              offsetof(ServiceTokenLoginRequest, flag) == 1060 && sizeof(ServiceTokenLoginRequest) == 1064);

// Kind 5: the country and the birth date.
struct ServiceAccountInfoRequest
{
    OnlineRequestHeader header;
    char country[8];
    uint32_t player;
    int32_t day;
    int32_t month;
    int32_t year;
};
static_assert(offsetof(ServiceAccountInfoRequest, country) == 12 &&
              offsetof(ServiceAccountInfoRequest, player) == 20 &&
              offsetof(ServiceAccountInfoRequest, day) == 24 &&
              offsetof(ServiceAccountInfoRequest, month) == 28 &&
              offsetof(ServiceAccountInfoRequest, year) == 32 && sizeof(ServiceAccountInfoRequest) == 36);

// Kind 6: a new account.
struct ServiceCreateAccountRequest
{
    OnlineRequestHeader header;
    char language[6];
    char16_t email[ServiceRequestSlots::kEMail];
    char16_t password[ServiceRequestSlots::kPassword];
    uint32_t player;
    uint32_t flag;
};
static_assert(offsetof(ServiceCreateAccountRequest, language) == 12 &&
              offsetof(ServiceCreateAccountRequest, email) == 18 &&
              offsetof(ServiceCreateAccountRequest, password) == 532 &&
              offsetof(ServiceCreateAccountRequest, player) == 664 &&
              offsetof(ServiceCreateAccountRequest, flag) == 668 &&
              sizeof(ServiceCreateAccountRequest) == 672);

// Kind 9: a persona for the account.
struct ServiceAddPersonaRequest
{
    OnlineRequestHeader header;
    char16_t persona[ServiceRequestSlots::kPersona];
    uint32_t player;
};
static_assert(offsetof(ServiceAddPersonaRequest, persona) == 12 &&
              offsetof(ServiceAddPersonaRequest, player) == 52 && sizeof(ServiceAddPersonaRequest) == 56);

// Kind 10: the three spam options.
struct ServiceSpamOptionsRequest
{
    OnlineRequestHeader header;
    uint32_t player;
    uint8_t otInfo;
    uint8_t shareInfo;
    uint8_t shareUsage;
    uint8_t padding;
};
static_assert(offsetof(ServiceSpamOptionsRequest, otInfo) == 16 &&
              offsetof(ServiceSpamOptionsRequest, shareUsage) == 18 &&
              sizeof(ServiceSpamOptionsRequest) == 20);

// Kind 11: a password reminder.
struct ServiceForgotPasswordRequest
{
    OnlineRequestHeader header;
    char16_t email[ServiceRequestSlots::kEMail];
    uint32_t player;
};
static_assert(offsetof(ServiceForgotPasswordRequest, email) == 12 &&
              offsetof(ServiceForgotPasswordRequest, player) == 528 &&
              sizeof(ServiceForgotPasswordRequest) == 532);

// Kind 12: a new e-mail or a new password, with the current password.
struct ServiceAccountUpdateRequest
{
    OnlineRequestHeader header;
    char16_t newEMail[ServiceRequestSlots::kEMail];
    char16_t newPassword[ServiceRequestSlots::kPassword];
    char16_t password[ServiceRequestSlots::kPassword];
    uint32_t player;
    uint8_t hasNewEMail;
    uint8_t hasNewPassword;
    uint8_t padding[2];
};
static_assert(offsetof(ServiceAccountUpdateRequest, newEMail) == 12 &&
              offsetof(ServiceAccountUpdateRequest, newPassword) == 526 &&
              offsetof(ServiceAccountUpdateRequest, password) == 656 &&
              offsetof(ServiceAccountUpdateRequest, player) == 788 &&
              offsetof(ServiceAccountUpdateRequest, hasNewEMail) == 792 &&
              offsetof(ServiceAccountUpdateRequest, hasNewPassword) == 793 &&
              sizeof(ServiceAccountUpdateRequest) == 796);

// Kind 20: where the network module writes the terms path, the privacy path and their base
// (ServiceRequestSlots::kTermsTextBytes each; a null one is left out).
struct ServiceTermsAddressesRequest
{
    OnlineRequestHeader header;
    uint32_t player;
    char* termsPath;
    char* privacyPath;
    char* base;
};
static_assert(offsetof(ServiceTermsAddressesRequest, player) == 12 &&
              offsetof(ServiceTermsAddressesRequest, termsPath) == 16);

// Kind 29: a text fetched into a buffer of the sign-in parameters.
struct ServiceTextFetchRequest
{
    OnlineRequestHeader header;
    char url[ServiceRequestSlots::kUrlChars];
    char* buffer;
    uint32_t bufferBytes;
    uint32_t one;
};
static_assert(offsetof(ServiceTextFetchRequest, url) == 12 &&
              offsetof(ServiceTextFetchRequest, buffer) == 1512);
