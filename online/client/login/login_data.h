#pragma once
#include <cstddef>
#include <cstdint>

#include "online/client/components/authentication_component.h"
#include "online/client/core/memory_groups.h"

// What the login of one local user collects (LoginData) and what of it outlives a single login
// (LoginContext). Every text copy into these records is bounded by its field and always ends in
// a zero; a null source gives an empty text.
namespace Fenra
{
class FenraHub;
class UtilComponent;

// Copies at most size - 1 characters of source into field and terminates it; null gives "".
void copyBoundedText(char* field, size_t size, const char* source);

using PersonaDetailsVector = TdfStructVectorOf<Authentication::PersonaDetails>;
using UserDetailsVector = TdfStructVectorOf<Authentication::UserDetails>;

class LoginData
{
public:
    static constexpr size_t kCountrySize = 4;
    static constexpr size_t kDocumentPathSize = 128;
    static constexpr size_t kPlatformSize = 20;
    static constexpr size_t kEmailSize = 256;
    static constexpr size_t kPasswordSize = 64;
    static constexpr size_t kExtraTextSize = 1024;

    explicit LoginData(MemoryGroup group);
    ~LoginData();
    LoginData(const LoginData&) = delete;
    LoginData& operator=(const LoginData&) = delete;

    // Back to the state of a fresh login; the account-creation request keeps its contents.
    void reset();

    // The list replaced by copies of other's elements; false when a copy could not be made.
    bool replacePersonas(const PersonaDetailsVector& other);
    bool replaceUserDetails(const UserDetailsVector& other);
    // A copy of persona appended; false when it could not be made.
    bool appendPersona(const Authentication::PersonaDetails& persona);
    // The last persona whose display name has exactly these bytes, or null.
    Authentication::PersonaDetails* findPersonaByName(const char* displayName) const;
    // Removes the first persona with this id; nothing when there is none.
    void removePersonaById(int64_t personaId);

    // The password overwritten with zeros.
    void wipePassword();
    // The document texts freed and set to null.
    void freeDocuments();
    // Where the legal documents are: the first path, the second path and the host both begin with.
    void setDocumentLocations(const char* path, const char* secondPath, const char* host);

    uint32_t loginType = 0;
    uint32_t loginOption = 0;
    PersonaDetailsVector mPersonaDetailsList;
    UserDetailsVector mUserDetailsList;
    char country[kCountrySize] = {};
    char* firstDocument = nullptr;
    char* secondDocument = nullptr;
    char documentPath[kDocumentPathSize] = {};
    char secondDocumentPath[kDocumentPathSize] = {};
    char documentHost[kDocumentPathSize] = {};
    char platform[kPlatformSize] = {};
    char email[kEmailSize] = {};
    char reservedText[kEmailSize] = {};
    char password[kPasswordSize] = {};
    char extraText[kExtraTextSize] = {};
    uint64_t deviceId = 0;
    int32_t dateOfBirth1 = 0;
    int32_t dateOfBirth2 = 0;
    int32_t dateOfBirth3 = 0;
    uint32_t lastError = 0;
    uint8_t secondOptInAllowed = 0;
    uint8_t ageFlag = 1;
    uint8_t settingA = 1;
    uint8_t settingB = 0;
    uint8_t optIn2 = 0;
    uint8_t optIn1 = 0;
    uint8_t autoSelect = 0;
    uint8_t loginReplyFlag = 0;
    uint8_t ageResult = 0;
    uint8_t guest = 0;
    uint8_t reservedByte = 0;
    Authentication::ConsoleCreateAccountRequest accountCreationRequest;
};

// The login token that allows a later silent login.
struct LoginTokenRecord
{
    static constexpr size_t kTextSize = 1024;
    char text[kTextSize] = {};
    uint32_t type = 0;
    uint64_t id = 0;
};

// The part of a login manager that outlives a single login.
class LoginContext
{
public:
    LoginContext(FenraHub* hub, uint32_t userIndex, MemoryGroup group);
    ~LoginContext();
    LoginContext(const LoginContext&) = delete;
    LoginContext& operator=(const LoginContext&) = delete;

    // A bounded copy of text unless it is the record's own text; then type and id.
    void setLoginToken(const char* text, uint64_t id, uint32_t type);
    const LoginTokenRecord& getLoginToken() const { return loginToken; }

    FenraHub* hub;
    uint32_t userIndex;
    uint32_t titleValue = 0;
    AuthenticationComponent* authentication = nullptr;
    // The first user's Util proxy, where "postAuth" and the user options go.
    UtilComponent* util = nullptr;
    LoginTokenRecord loginToken;
    Authentication::SessionInfo sessionInfo;
    uint64_t accountId = 0;
    uint32_t consoleSessionValue = 0;
    uint8_t consoleSessionFlag = 0;
};
} // namespace Fenra
