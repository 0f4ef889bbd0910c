#include "online/client/login/login_data.h"

#include "online/client/tdf/tdf_test_support.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace
{
using Fenra::LoginContext;
using Fenra::LoginData;
using Fenra::Authentication::PersonaDetails;

class LoginRecords : public ::testing::Test
{
protected:
    Fenra::Testing::CountingAllocator allocator;
    Fenra::Testing::ScopedMemoryGroups groups{&allocator};

    static void addPersona(LoginData& data, int64_t id, const char* name, uint32_t number)
    {
        PersonaDetails persona(Fenra::kDefaultMemoryGroup);
        persona.setPersonaId(id);
        persona.setDisplayName(name);
        persona.setNumber(number);
        ASSERT_TRUE(data.appendPersona(persona));
    }
    // "id:name:number" of every persona, in order.
    static std::string personas(const LoginData& data)
    {
        std::string out;
        for (uint32_t i = 0; i < data.mPersonaDetailsList.vectorSize(); ++i)
        {
            const PersonaDetails* p = data.mPersonaDetailsList.at(i);
            out += std::to_string(p->getPersonaId()) + ":" + p->getDisplayName().c_str() + ":" +
                   std::to_string(p->getNumber()) + " ";
        }
        return out;
    }
};

TEST_F(LoginRecords, TextCopiesAreBoundedByTheirField)
{
    struct Case
    {
        std::string source;
        size_t size;
        std::string stored;
    };
    const Case cases[] = {
        {"GBRX", 4, "GBR"},   {"DE", 4, "DE"}, {"", 4, ""},
        {"pc-and-more", 3, "pc"}, {std::string(1024, 't'), 1024, std::string(1023, 't')},
    };
    for (const Case& c : cases)
    {
        char field[1100];
        std::memset(field, 'x', sizeof field);
        Fenra::copyBoundedText(field, c.size, c.source.c_str());
        EXPECT_EQ(std::string(field), c.stored) << c.source.size() << " into " << c.size;
        EXPECT_EQ(field[c.size], 'x') << "nothing past the field is written";
    }
    char field[8] = "old";
    Fenra::copyBoundedText(field, sizeof field, nullptr);
    EXPECT_STREQ(field, "");
}

TEST_F(LoginRecords, ALongTokenKeepsItsFirst1023Characters)
{
    LoginContext context(nullptr, 1, Fenra::kDefaultMemoryGroup);
    EXPECT_STREQ(context.getLoginToken().text, "");
    EXPECT_EQ(context.getLoginToken().id, 0u);
    const std::string token = std::string(1000, 'a') + std::string(24, 'b');
    context.setLoginToken(token.c_str(), 0x1234567890ull, 2);
    EXPECT_EQ(std::string(context.getLoginToken().text), token.substr(0, 1023));
    EXPECT_EQ(context.getLoginToken().id, 0x1234567890ull);
    EXPECT_EQ(context.getLoginToken().type, 2u);
}

TEST_F(LoginRecords, TheRecordsOwnTokenTextKeepsTheTextAndTakesTypeAndId)
{
    LoginContext context(nullptr, 0, Fenra::kDefaultMemoryGroup);
    context.setLoginToken("token-one", 7, 2);
    context.setLoginToken(context.getLoginToken().text, 9, 3);
    EXPECT_STREQ(context.getLoginToken().text, "token-one");
    EXPECT_EQ(context.getLoginToken().id, 9u);
    EXPECT_EQ(context.getLoginToken().type, 3u);
    context.setLoginToken(nullptr, 0, 0);
    EXPECT_STREQ(context.getLoginToken().text, "");
}

TEST_F(LoginRecords, AFreshRecordAndAResetOneHoldTheStartValues)
{
    LoginData data(Fenra::kDefaultMemoryGroup);
    auto expectStart = [](const LoginData& d) {
        EXPECT_EQ(d.loginType, 0u);
        EXPECT_EQ(d.loginOption, 0u);
        for (const char* text : {d.country, d.platform, d.email, d.reservedText, d.password, d.extraText,
                                 d.documentPath, d.secondDocumentPath, d.documentHost})
            EXPECT_STREQ(text, "");
        EXPECT_EQ(d.firstDocument, nullptr);
        EXPECT_EQ(d.secondDocument, nullptr);
        EXPECT_EQ(d.deviceId, 0u);
        EXPECT_EQ(d.dateOfBirth1, 0);
        EXPECT_EQ(d.dateOfBirth2, 0);
        EXPECT_EQ(d.dateOfBirth3, 0);
        EXPECT_EQ(d.lastError, 0u);
        EXPECT_EQ(d.secondOptInAllowed, 0);
        EXPECT_EQ(d.ageFlag, 1);
        EXPECT_EQ(d.settingA, 1);
        EXPECT_EQ(d.settingB, 0);
        for (uint8_t flag : {d.optIn2, d.optIn1, d.autoSelect, d.loginReplyFlag, d.ageResult, d.guest,
                             d.reservedByte})
            EXPECT_EQ(flag, 0);
        EXPECT_EQ(d.mPersonaDetailsList.vectorSize(), 0u);
        EXPECT_EQ(d.mUserDetailsList.vectorSize(), 0u);
    };
    expectStart(data);

    data.loginType = 3;
    data.loginOption = 5;
    Fenra::copyBoundedText(data.country, sizeof data.country, "FRA");
    Fenra::copyBoundedText(data.platform, sizeof data.platform, "pc");
    Fenra::copyBoundedText(data.email, sizeof data.email, "racer@example.org");
    Fenra::copyBoundedText(data.password, sizeof data.password, "hunter2");
    Fenra::copyBoundedText(data.extraText, sizeof data.extraText, "extra");
    Fenra::copyBoundedText(data.documentPath, sizeof data.documentPath, "/doc/one");
    Fenra::copyBoundedText(data.secondDocumentPath, sizeof data.secondDocumentPath, "/doc/two");
    Fenra::copyBoundedText(data.documentHost, sizeof data.documentHost, "http://docs");
    data.firstDocument = static_cast<char*>(Fenra::allocateInMemoryGroup(Fenra::kDefaultMemoryGroup, 8));
    data.secondDocument = static_cast<char*>(Fenra::allocateInMemoryGroup(Fenra::kDefaultMemoryGroup, 8));
    data.deviceId = 0xABCDEF0123ull;
    data.dateOfBirth1 = 1999;
    data.dateOfBirth2 = 12;
    data.dateOfBirth3 = 31;
    data.lastError = 0x00110001;
    data.secondOptInAllowed = 1;
    data.ageFlag = 0;
    data.settingA = 0;
    data.settingB = 1;
    data.optIn2 = data.optIn1 = data.autoSelect = data.loginReplyFlag = data.ageResult = data.guest = 1;
    addPersona(data, 11, "Viper", 3);
    data.accountCreationRequest.setAccountId(77);

    data.reset();
    expectStart(data);
    EXPECT_EQ(data.accountCreationRequest.getAccountId(), 77) << "the account-creation request is kept";
    // A second reset of an empty record changes nothing and frees nothing twice.
    data.reset();
    expectStart(data);
}

TEST_F(LoginRecords, PersonaListOperations)
{
    LoginData data(Fenra::kDefaultMemoryGroup);
    addPersona(data, 5, "Viper", 1);
    addPersona(data, 6, "viper", 2);
    addPersona(data, 5, "Cobra", 3);
    addPersona(data, 7, "Viper", 4);

    PersonaDetails* found = data.findPersonaByName("Viper");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->getNumber(), 4u) << "the last match";
    EXPECT_EQ(data.findPersonaByName("VIPER"), nullptr) << "exact bytes";
    EXPECT_EQ(data.findPersonaByName("Vipe"), nullptr);
    EXPECT_EQ(data.findPersonaByName(nullptr), nullptr);

    data.removePersonaById(5);
    EXPECT_EQ(personas(data), "6:viper:2 5:Cobra:3 7:Viper:4 ") << "only the first of two";
    ASSERT_NE(data.findPersonaByName("viper"), nullptr) << "a match at the front";
    EXPECT_EQ(data.findPersonaByName("viper")->getPersonaId(), 6);
    data.removePersonaById(99);
    EXPECT_EQ(personas(data), "6:viper:2 5:Cobra:3 7:Viper:4 ");
    data.removePersonaById(7);
    EXPECT_EQ(personas(data), "6:viper:2 5:Cobra:3 ");
    data.removePersonaById(6);
    data.removePersonaById(5);
    EXPECT_EQ(personas(data), "");

    LoginData other(Fenra::kDefaultMemoryGroup);
    addPersona(other, 21, "Hawk", 8);
    addPersona(other, 22, "Kite", 9);
    addPersona(data, 1, "Gone", 1);
    ASSERT_TRUE(data.replacePersonas(other.mPersonaDetailsList));
    EXPECT_EQ(personas(data), "21:Hawk:8 22:Kite:9 ");
    other.reset();
    EXPECT_EQ(personas(data), "21:Hawk:8 22:Kite:9 ") << "copies, not shared elements";
}

TEST_F(LoginRecords, WipingThePasswordClearsEveryByte)
{
    LoginData data(Fenra::kDefaultMemoryGroup);
    std::memset(data.password, 'p', sizeof data.password);
    data.wipePassword();
    for (char c : data.password)
        EXPECT_EQ(c, '\0');
}
} // namespace
