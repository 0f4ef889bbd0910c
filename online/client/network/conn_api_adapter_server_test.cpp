/*
 * Checks the adapter's recurring headset job end to end, by counting hardware-flag requests in the
 * log of a local test server. The fixture gives the hub a connection, a new account and a selected
 * persona; only then does the test make the adapter and read the counts, which are relative to the
 * log as it stood after that login. HeadsetRacer stores what the callbacks deliver, and pumpUntil
 * runs the hub's idle pass until such a value or the log changes. The voice module is steered
 * through its control selectors, and the change is expected in the adapter, in the local request
 * object and on the server.
 */
#include "online/client/network/conn_api_adapter.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "netsdk/voip/voip.h"
#include "online/client/components/authentication_component.h"
#include "online/client/core/connection_api.h"
#include "online/client/core/connection_manager.h"
#include "online/client/core/hub_test_support.h"
#include "online/client/core/login_manager.h"
#include "online/client/core/online_server_suite_test_support.h"
#include "online/client/core/online_test_server.h"
#include "online/client/core/packet_peer.h"
#include "online/client/messages/user_session_messages.h"
#include "online/client/usermanager/user_manager.h"
#include "platform/wave_audio.h"

// The adapter's headset job against the local online-services server: a racer logged in with
// its persona plugs a headset in and out, and the server hears of each change once.
namespace Fenra::Testing
{
namespace
{
// Callbacks append to the vectors, so a test waits for one to grow and then reads its last entry.
class HeadsetRacer
{
public:
    void connected(uint32_t error) { connects.push_back(error); }
    void lost(uint32_t) {}
    void created(Authentication::CreateAccountResponse*, Authentication::FieldValidateErrorList*, uint32_t error,
                 uint32_t)
    {
        errors.push_back(error);
    }
    // The flags of the last user with extended data win; a lookup of one name therefore leaves
    // that user's bits.
    void found(uint32_t error, uint32_t, UserVector* users)
    {
        lookups.push_back(error);
        for (User* user : *users)
            if (user->getExtendedData() != nullptr)
                flags = user->getExtendedData()->getHardwareFlags().getBits();
    }
    std::vector<uint32_t> connects;
    std::vector<uint32_t> errors;
    std::vector<uint32_t> lookups;
    int64_t personaId = 0;
    // Starts with all bits set, so a reply without extended data cannot pass for the 0x7 the test
    // expects.
    uint32_t flags = 0xFFFFFFFFu;
};

using CreateJob = TypedRpcJob<Authentication::CreateAccountResponse, Authentication::FieldValidateErrorList>;

// The search goes on one character after each hit, so overlapping matches count too: "aaa" holds
// "aa" twice.
size_t Count(const std::string& text, const std::string& word)
{
    size_t count = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        ++count;
    return count;
}
} // namespace

class HeadsetServerTest : public OnlineServerSuite
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(serverReady());
        ASSERT_EQ(FenraHub::initialize(&hub, TestHubParameters(), &allocator, nullptr, nullptr), 0u);
        // An emptied list makes the microphone and the phones the first of their kind, which is
        // what index 0 means when the test picks its devices.
        platform::WaveRemoveAllDevices();
        platform::WaveAddInputDevice("mic", platform::kWaveFormatVoice);
        platform::WaveAddOutputDevice("phones", platform::kWaveFormatVoice, "");
    }
    void TearDown() override
    {
        // The adapter was initialized with the hub, so it ends first; the allocator is counted
        // only when both are gone.
        adapter.reset();
        FenraHub::destroy(hub);
        ProtoSslClrCACerts();
        platform::WaveRemoveAllDevices();
        EXPECT_EQ(allocator.liveCount(), 0u);
    }
    template <class Done> bool pumpUntil(Done done, uint32_t milliseconds = 20000)
    {
        return PacketPeer::waitFor([this] { hub->idle(); }, done, milliseconds);
    }
    // Sends one authentication request and waits for its callback to add a code to racer.errors.
    // The size is noted before sending, so codes of earlier requests do not end the wait; ~0u
    // comes back while the list is empty.
    template <class Job, auto Method> uint32_t authenticate(uint16_t command, Tdf& request)
    {
        ComponentManager* components = hub->getConnectionApi()->getConnectionManager()->getComponentManager(0);
        Job* job = makeJob<Job>(Authentication::kComponentId, command, Job::Callback::template bind<Method>(&racer),
                                nullptr, components);
        const size_t before = racer.errors.size();
        components->sendRequest(nullptr, Authentication::kComponentId, command, &request, job, 0, 10000);
        EXPECT_TRUE(pumpUntil([&] { return racer.errors.size() > before; }));
        return racer.errors.empty() ? ~0u : racer.errors.back();
    }
    // A racer with an account and persona, logged in on the hub's own connection.
    void logIn(const std::string& persona)
    {
        ConnectionManager* main = hub->getConnectionApi()->getConnectionManager();
        main->connect("127.0.0.1", s_server->port("main"), true,
                      Functor<uint32_t>::bind<&HeadsetRacer::connected>(&racer),
                      Functor<uint32_t>::bind<&HeadsetRacer::lost>(&racer));
        ASSERT_TRUE(pumpUntil([&] { return !racer.connects.empty(); }));
        ASSERT_EQ(racer.connects.back(), 0u);
        const std::string email = persona + "@dov.test";
        Authentication::CreateAccountParameters account(kTemporaryMemoryGroup);
        account.setEmail(email.c_str());
        account.setPassword("night-run-7");
        account.setPersonaName(persona.c_str());
        ASSERT_EQ((authenticate<CreateJob, &HeadsetRacer::created>(Authentication::kCreateAccount, account)), 0u);
        // The login manager signs the racer in over the connection, as the game does.
        LoginManager* manager = hub->getLoginManager(0);
        manager->setApiLoginState(9, 0);
        manager->startAccountLogin();
        manager->loginWithCredentials(email.c_str(), "night-run-7", nullptr, 1);
        // Each wait reaches the state the next call needs: the persona can be picked only once the
        // account login has come to PERSONA_SELECT, and the user id is read only after state 11.
        ASSERT_TRUE(pumpUntil([&] { return manager->getStateMachine()->getCurrentStateId() == PERSONA_SELECT; }));
        manager->selectPersona(persona.c_str());
        ASSERT_TRUE(pumpUntil([&] { return manager->getState() == 11; }));
        racer.personaId = int64_t(manager->getUserId());
        ASSERT_NE(hub->getUserManager()->getLocalUser(0), nullptr);
    }
    size_t requestsSeen() const { return Count(s_server->log(), "updateHardwareFlags id="); }

    CountingAllocator allocator;
    EmptyMemoryGroups groups;
    FenraHub* hub = nullptr;
    std::unique_ptr<FenraNetworkAdapter::ConnApiAdapter> adapter;
    HeadsetRacer racer;
};

TEST_F(HeadsetServerTest, PluggingAndUnpluggingSendOneRequestEachAndTheServerKeepsTheFlag)
{
    // The low 16 bits of the fixture's address vary the name, which makes a clash with an account
    // the server already has unlikely.
    const std::string persona = "Headset" + std::to_string(reinterpret_cast<uintptr_t>(this) & 0xFFFF);
    logIn(persona);
    const size_t before = requestsSeen();
    adapter = std::make_unique<FenraNetworkAdapter::ConnApiAdapter>(FenraNetworkAdapter::ConnApiAdapterConfig());
    adapter->initialize(hub);
    UpdateHardwareFlagsRequest* flags = hub->getUserManager()->getHardwareFlags(0);
    ASSERT_NE(flags, nullptr);
    // Bits 1 and 2 are set and bit 0 is clear. The job may change bit 0 alone, so the value goes
    // from 0x6 to 0x7 and back to 0x6 below.
    flags->getHardwareFlags().setBits(0x6);
    // No headset yet: one request that says so.
    ASSERT_TRUE(pumpUntil([&] { return requestsSeen() == before + 1; })) << s_server->log();
    // State 2 is a headset found absent and 1 one found present; the field starts at 0, so the
    // first run counts as a change and sends a request even without a headset.
    EXPECT_EQ(adapter->getLastHeadsetState(), 2u);
    EXPECT_EQ(flags->getHardwareFlags().getBits(), 0x6u) << "bit 0 stays clear, the others stay";
    // Two more runs of the job change nothing.
    pumpUntil([] { return false; }, 2200);
    // The 2200 ms just waited hold two periods of kHeadsetRateMs, 1000 ms each.
    EXPECT_EQ(requestsSeen(), before + 1);

    VoipRefT* voice = VoipGetRef();
    ASSERT_NE(voice, nullptr);
    VoipControl(voice, NetSelector("idev"), 0, nullptr);
    VoipControl(voice, NetSelector("odev"), 0, nullptr);
    // Bit 4 is kHeadsetPresentBit. Waiting for it first keeps the voice module's own delay apart
    // from the wait for the job's next run.
    ASSERT_TRUE(pumpUntil([&] { return (VoipLocalFlags(voice) & 4) != 0; }, 4000));
    ASSERT_TRUE(pumpUntil([&] { return requestsSeen() == before + 2; }, 4000)) << s_server->log();
    EXPECT_EQ(adapter->getLastHeadsetState(), 1u);
    EXPECT_EQ(flags->getHardwareFlags().getBits(), 0x7u);
    pumpUntil([] { return false; }, 1200);
    EXPECT_EQ(requestsSeen(), before + 2);
    const char* names[] = {persona.c_str()};
    // The looked-up bits come from the server's reply, not from the local request object already
    // checked.
    hub->getUserManager()->fetchUsersByName(names, 1,
                                            UserManager::FetchUsersCallback::bind<&HeadsetRacer::found>(&racer));
    ASSERT_TRUE(pumpUntil([&] { return !racer.lookups.empty(); }));
    EXPECT_EQ(racer.lookups.back(), 0u);
    EXPECT_EQ(racer.flags, 0x7u) << "as the server keeps it";

    VoipControl(voice, NetSelector("cide"), 0, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return requestsSeen() == before + 3; }, 4000)) << s_server->log();
    EXPECT_EQ(adapter->getLastHeadsetState(), 2u);
    EXPECT_EQ(flags->getHardwareFlags().getBits(), 0x6u);

    // Without its voice the job ends.
    adapter->destroy(0);
    pumpUntil([] { return false; }, 1200);
    EXPECT_EQ(requestsSeen(), before + 3);
}
} // namespace Fenra::Testing
