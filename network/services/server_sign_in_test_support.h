#pragma once
// The game's own way onto the local online-services server for tests above the network module:
// the connect request, an account of the test's own made through the hub, and the password login,
// each run by the caller's frames.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "network/network_module.h"
#include "network/network_request.h"
#include "network/online_peer_test_support.h"
#include "network/service_requests.h"
#include "network/services/wide_text_test_support.h"
#include "online/client/components/authentication_component.h"
#include "online/client/core/fenra_hub.h"
#include "online/client/core/login_manager.h"
#include "online/client/core/online_test_server.h"

namespace online_test
{
class ServerSignIn
{
public:
    static constexpr const char* kPassword = "dawn-run-3";

    ServerSignIn(PublishedNetwork& net, std::function<void()> frame) : m_net(net), m_frame(std::move(frame)) {}

    // Frames until the condition holds; false after 20 seconds.
    template <class Done> bool RunUntil(Done done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end)
        {
            m_frame();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    // Starts the message on the request with a fresh id and frames until it is done.
    template <class T> bool Send(NetworkRequest& request, T& message)
    {
        request.Reset();
        request.NextId();
        message.header.requestId = request.requestId;
        return request.Start(&message, sizeof message, nullptr, nullptr) && RunUntil([&] {
                   request.Update();
                   return request.state == NetworkRequest::kDone;
               });
    }

    // Connected to the server (trusted, its redirector set) with an account named after `name`.
    void Connect(const Fenra::Testing::OnlineTestServer& server, const std::string& name)
    {
        ASSERT_TRUE(server.running()) << server.log();
        ASSERT_TRUE(server.trustAuthority());
        while (!m_net.module.Prepare(NetworkModule::kChannelCount))
        {
        }
        m_net.module.session.SetRedirector("127.0.0.1", server.port("redirector"));
        NetworkRequest request;
        ServiceWordRequest connect{};
        connect.header.kind = kConnectRequest;
        connect.value = 1;
        ASSERT_TRUE(Send(request, connect)) << server.log();
        ASSERT_EQ(request.error, 0u) << server.log();
        hub = m_net.module.session.GetHub();
        ASSERT_NE(hub, nullptr);
        email = name + "@dov.test";
        Fenra::Authentication::CreateAccountParameters account(Fenra::kTemporaryMemoryGroup);
        account.setEmail(email.c_str());
        account.setPassword(kPassword);
        account.setPersonaName(name.substr(0, 16).c_str());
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
        ASSERT_TRUE(RunUntil([&] { return made.done; })) << server.log();
    }
    // The login as the game runs it: asked for credentials, then the password.
    void SignIn()
    {
        NetworkRequest request;
        ServicePlayerFlagRequest login{};
        login.header.kind = kLoginRequest;
        ASSERT_TRUE(Send(request, login));
        ServicePasswordLoginRequest credentials{};
        credentials.header.kind = kPasswordLoginRequest;
        Widen(credentials.email, email.c_str());
        Widen(credentials.password, kPassword);
        ASSERT_TRUE(Send(request, credentials));
        ASSERT_EQ(request.error, 0u);
    }

    Fenra::FenraHub* hub = nullptr;
    std::string email;

private:
    PublishedNetwork& m_net;
    std::function<void()> m_frame;
};
} // namespace online_test
