#pragma once
// The sign-in block: what a token login sends and what the remembered account keeps. It holds
// no password and no e-mail address; the token is a credential and leaves memory only sealed.
#include <cstddef>
#include <cstdint>

struct LoginParameters
{
    static constexpr uint32_t kTokenBytes = 1024;

    char AuthToken[kTokenBytes]; // NUL-terminated within the field
    uint32_t LoginType;
    uint32_t Reserved;
    uint64_t PersonaId;
};
static_assert(sizeof(LoginParameters) == 1040, "the block crosses into the profile and the login request");
static_assert(offsetof(LoginParameters, LoginType) == 1024 && offsetof(LoginParameters, Reserved) == 1028 &&
              offsetof(LoginParameters, PersonaId) == 1032);
