#pragma once

// The components' server tests sign a player in the same way: connect the hub to the local
// online-services server, make the accounts, log in and open the persona. One recorder and one
// sign-in serve them all.

#include "online/client/components/authentication_component.h"
#include "online/client/core/connection_api.h"
#include "online/client/core/connection_manager.h"
#include "online/client/core/online_server_suite_test_support.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace Fenra::Testing
{
// What the connection and each sign-in step answered.
struct SignInRecorder
{
    std::vector<uint32_t> connects;
    std::vector<uint32_t> logins;
    int64_t personaId = 0;
    void connected(uint32_t error) { connects.push_back(error); }
    void lost(uint32_t) {}
    void accountMade(Authentication::CreateAccountResponse*, Authentication::FieldValidateErrorList*, uint32_t error,
                     uint32_t)
    {
        logins.push_back(error);
    }
    void loggedIn(Authentication::LoginResponse*, Authentication::CreateAccountResponse*, uint32_t error, uint32_t)
    {
        logins.push_back(error);
    }
    void opened(Authentication::SessionInfo* session, uint32_t error, uint32_t)
    {
        logins.push_back(error);
        if (session != nullptr)
            personaId = session->getUserId();
    }
};

class ComponentServerSuite : public OnlineHubSuite
{
protected:
    // Connects, makes an account for each of `others` and then for `persona` (its e-mail is the
    // persona's name at dov.test), logs in as `persona` and opens it. Every step must answer 0.
    void signInAs(AuthenticationComponent* auth, SignInRecorder& recorder, const std::string& persona,
                  const char* password, std::initializer_list<std::string> others = {})
    {
        signInOn(hub->getConnectionApi()->getConnectionManager(), auth, recorder, persona, password, others);
    }
    // The same on another connection of the hub (a second racer's).
    void signInOn(ConnectionManager* connection, AuthenticationComponent* auth, SignInRecorder& recorder,
                  const std::string& persona, const char* password, std::initializer_list<std::string> others = {})
    {
        namespace Auth = Authentication;
        connection->connect("127.0.0.1", s_server->port("main"), true,
                            Functor<uint32_t>::bind<&SignInRecorder::connected>(&recorder),
                            Functor<uint32_t>::bind<&SignInRecorder::lost>(&recorder));
        ASSERT_TRUE(pumpUntil([&] { return !recorder.connects.empty(); }));
        ASSERT_EQ(recorder.connects[0], 0u);
        std::vector<std::string> names(others);
        names.push_back(persona);
        for (const std::string& name : names)
        {
            Auth::CreateAccountParameters account(kDefaultMemoryGroup);
            account.setEmail((name + "@dov.test").c_str());
            account.setPassword(password);
            account.setPersonaName(name.c_str());
            auth->createAccount(nullptr, &account,
                                Auth::CreateAccountJob::Callback::bind<&SignInRecorder::accountMade>(&recorder), 0,
                                10000);
        }
        Auth::LoginRequest login(kDefaultMemoryGroup);
        login.setEmail((persona + "@dov.test").c_str());
        login.setPassword(password);
        auth->login(nullptr, &login, Auth::LoginJob::Callback::bind<&SignInRecorder::loggedIn>(&recorder), 0, 10000);
        Auth::LoginPersonaRequest open(kDefaultMemoryGroup);
        open.setPersonaName(persona.c_str());
        auth->loginPersona(nullptr, &open, Auth::LoginPersonaJob::Callback::bind<&SignInRecorder::opened>(&recorder), 0,
                           10000);
        const size_t steps = names.size() + 2;
        ASSERT_TRUE(pumpUntil([&] { return recorder.logins.size() >= steps; }));
        ASSERT_EQ(recorder.logins, std::vector<uint32_t>(steps, 0u));
        ASSERT_GT(recorder.personaId, 0);
    }
};
} // namespace Fenra::Testing
