#include "online/client/login/login_data.h"

#include <cstring>

#include "platform/secret_wipe.h"

namespace Fenra
{
void copyBoundedText(char* field, size_t size, const char* source)
{
    if (size == 0)
        return;
    size_t length = 0;
    if (source != nullptr)
        while (length + 1 < size && source[length] != '\0')
            ++length;
    if (length != 0 && field != source)
        std::memmove(field, source, length);
    field[length] = '\0';
}

LoginData::LoginData(MemoryGroup group)
    : mPersonaDetailsList(group), mUserDetailsList(group), accountCreationRequest(group)
{
}

LoginData::~LoginData()
{
    reset();
}

void LoginData::wipePassword()
{
    platform::WipeSecret(password, sizeof password);
}

void LoginData::freeDocuments()
{
    if (firstDocument != nullptr)
        freeInMemoryGroup(kDefaultMemoryGroup, firstDocument);
    if (secondDocument != nullptr)
        freeInMemoryGroup(kDefaultMemoryGroup, secondDocument);
    firstDocument = nullptr;
    secondDocument = nullptr;
}

void LoginData::setDocumentLocations(const char* path, const char* secondPath, const char* host)
{
    copyBoundedText(documentPath, sizeof documentPath, path);
    copyBoundedText(secondDocumentPath, sizeof secondDocumentPath, secondPath);
    copyBoundedText(documentHost, sizeof documentHost, host);
}

void LoginData::reset()
{
    loginType = 0;
    loginOption = 0;
    country[0] = '\0';
    platform[0] = '\0';
    platform::WipeSecret(email, sizeof email);
    reservedText[0] = '\0';
    wipePassword();
    platform::WipeSecret(extraText, sizeof extraText);
    documentPath[0] = '\0';
    secondDocumentPath[0] = '\0';
    documentHost[0] = '\0';
    deviceId = 0;
    dateOfBirth1 = 0;
    dateOfBirth2 = 0;
    dateOfBirth3 = 0;
    lastError = 0;
    secondOptInAllowed = 0;
    ageFlag = 1;
    settingA = 1;
    settingB = 0;
    optIn2 = 0;
    optIn1 = 0;
    autoSelect = 0;
    loginReplyFlag = 0;
    ageResult = 0;
    guest = 0;
    reservedByte = 0;
    freeDocuments();
    mPersonaDetailsList.releaseElements();
    mUserDetailsList.releaseElements();
}

bool LoginData::replacePersonas(const PersonaDetailsVector& other)
{
    return mPersonaDetailsList.copyFrom(other);
}

bool LoginData::replaceUserDetails(const UserDetailsVector& other)
{
    return mUserDetailsList.copyFrom(other);
}

bool LoginData::appendPersona(const Authentication::PersonaDetails& persona)
{
    Authentication::PersonaDetails* element = mPersonaDetailsList.pullBack();
    return element != nullptr && Tdf::copyInto(*element, persona);
}

Authentication::PersonaDetails* LoginData::findPersonaByName(const char* displayName) const
{
    if (displayName == nullptr)
        return nullptr;
    for (uint32_t i = mPersonaDetailsList.vectorSize(); i-- > 0;)
    {
        Authentication::PersonaDetails* persona = mPersonaDetailsList.at(i);
        if (std::strcmp(persona->getDisplayName().c_str(), displayName) == 0)
            return persona;
    }
    return nullptr;
}

void LoginData::removePersonaById(int64_t personaId)
{
    uint32_t found = mPersonaDetailsList.vectorSize();
    for (uint32_t i = 0; i < mPersonaDetailsList.vectorSize(); ++i)
        if (mPersonaDetailsList.at(i)->getPersonaId() == personaId)
        {
            found = i;
            break;
        }
    if (found == mPersonaDetailsList.vectorSize())
        return;
    // The vector has no removal of its own: the survivors are copied into a fresh vector,
    // which then takes the list's place.
    PersonaDetailsVector survivors(mPersonaDetailsList.getMemoryGroup());
    if (!survivors.reserve(mPersonaDetailsList.vectorSize() - 1))
        return;
    for (uint32_t i = 0; i < mPersonaDetailsList.vectorSize(); ++i)
    {
        if (i == found)
            continue;
        Authentication::PersonaDetails* element = survivors.pullBack();
        if (element == nullptr || !Tdf::copyInto(*element, *mPersonaDetailsList.at(i)))
            return;
    }
    mPersonaDetailsList.swap(survivors);
}

LoginContext::LoginContext(FenraHub* owner, uint32_t user, MemoryGroup group)
    : hub(owner), userIndex(user), sessionInfo(group)
{
}

LoginContext::~LoginContext()
{
    platform::WipeSecret(loginToken.text, sizeof loginToken.text);
}

void LoginContext::setLoginToken(const char* text, uint64_t id, uint32_t type)
{
    if (text != loginToken.text)
        copyBoundedText(loginToken.text, sizeof loginToken.text, text);
    loginToken.type = type;
    loginToken.id = id;
}
} // namespace Fenra
