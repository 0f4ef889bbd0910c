#pragma once
// For tests: a network module signed in to the local online-services server through its own
// requests, as the game signs in: connect through the redirector, then a new account's persona
// by e-mail and password. The caller's step runs in every frame beside the module's updates.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "network/network_module.h"
#include "network/network_request.h"
#include "network/service_requests.h"
#include "network/services/wide_text_test_support.h"
#include "online/client/components/authentication_component.h"
#include "online/client/core/fenra_hub.h"
#include "online/client/core/login_manager.h"
#include "online/client/core/online_test_server.h"
#include "online/client/usermanager/user_manager.h"

namespace online_test
{
class ModuleFrames
{
public:
    ModuleFrames(NetworkModule& module, NetworkModuleInput& input, std::function<void()> step = {})
        : m_module(module), m_input(input), m_step(std::move(step))
    {
    }

    void Frame()
    {
        m_module.LateUpdate(m_input);
        m_module.EarlyUpdate();
        if (m_step)
            m_step();
    }
    // Frames until the condition holds; false after 20 seconds.
    template <class Condition> bool Until(Condition condition)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end)
        {
            Frame();
            if (condition())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // The message, of any record whose head is `head`, sent as a fresh request that is framed
    // until it is done.
    template <class T, class Head> bool Send(NetworkRequest& request, T& message, Head& head, uint32_t kind)
    {
        request.Reset();
        request.NextId();
        head.kind = kind;
        head.requestId = request.requestId;
        return request.Start(&message, sizeof message, nullptr, nullptr) && Until([&] {
                   request.Update();
                   return request.state == NetworkRequest::kDone;
               });
    }

    // Connects to the server and signs in as a new account's persona of the name; the persona's
    // id into personaId.
    void SignIn(Fenra::Testing::OnlineTestServer& server, NetworkModuleState& state, const std::string& name,
                uint64_t& personaId)
    {
        ASSERT_TRUE(server.running()) << server.log();
        ASSERT_TRUE(server.trustAuthority());
        while (!m_module.Prepare(NetworkModule::kChannelCount))
        {
        }
        m_module.session.SetRedirector("127.0.0.1", server.port("redirector"));
        NetworkRequest request;
        ServiceWordRequest connect{};
        connect.value = 1;
        ASSERT_TRUE(Send(request, connect, connect.header, kConnectRequest)) << server.log();
        ASSERT_EQ(request.error, 0u) << server.log();
        ASSERT_TRUE(Until([&] { return state.HasServiceUrls(); })) << server.log();

        Fenra::FenraHub* hub = m_module.session.GetHub();
        ASSERT_NE(hub, nullptr);
        const std::string email = name + std::to_string(reinterpret_cast<uintptr_t>(this) & 0xFFFFFF) + "@dov.test";
        const std::string persona = name + std::to_string(reinterpret_cast<uintptr_t>(this) & 0xFFFF);
        const std::string password = "grid-walk-" + name;
        Fenra::Authentication::CreateAccountParameters account(Fenra::kTemporaryMemoryGroup);
        account.setEmail(email.c_str());
        account.setPassword(password.c_str());
        account.setPersonaName(persona.c_str());
        struct Made
        {
            bool done = false;
            void made(Fenra::Authentication::CreateAccountResponse*, Fenra::Authentication::FieldValidateErrorList*,
                      uint32_t error, uint32_t)
            {
                EXPECT_EQ(error, 0u);
                done = true;
            }
        } made;
        hub->getLoginManager(0)->getContext()->authentication->createAccount(
            nullptr, &account, Fenra::Authentication::CreateAccountJob::Callback::bind<&Made::made>(&made), 0, 10000);
        ASSERT_TRUE(Until([&] { return made.done; })) << server.log();

        ServicePlayerFlagRequest login{};
        ASSERT_TRUE(Send(request, login, login.header, kLoginRequest));
        ServicePasswordLoginRequest credentials{};
        Widen(credentials.email, email.c_str());
        Widen(credentials.password, password.c_str());
        ASSERT_TRUE(Send(request, credentials, credentials.header, kPasswordLoginRequest)) << server.log();
        ASSERT_EQ(request.error, 0u) << server.log();
        ASSERT_TRUE(state.IsLoggedInToServer());
        const Fenra::User* local = hub->getUserManager()->getLocalUser(0);
        ASSERT_NE(local, nullptr);
        personaId = local->getId();
    }

private:
    NetworkModule& m_module;
    NetworkModuleInput& m_input;
    std::function<void()> m_step;
};
} // namespace online_test
