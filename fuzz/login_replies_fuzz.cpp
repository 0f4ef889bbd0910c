// What the service answers a user's login, fed to the login the way the connection hands it
// over: any answer bytes and any error for whichever login request waits, mixed with the title's
// operations, the user's arrival, connection changes and scheduler passes. Whatever arrives, the
// machine stays in one of its eight states, every text the login keeps is terminated inside its
// field, and the hub ends with nothing of the login left behind.
#include "fuzz/fuzz_harness.h"
#include "fuzz/online_fuzz_support.h"
#include "netsdk/base/net_conn.h"
#include "online/client/components/authentication_component.h"
#include "online/client/components/util_component.h"
#include "online/client/core/component_manager.h"
#include "online/client/core/fenra_hub.h"
#include "online/client/core/login_manager.h"
#include "online/client/core/rpc_job.h"
#include "online/client/messages/user_session_messages.h"
#include "online/client/tdf/heat2_decoder.h"
#include "online/client/tdf/raw_buffer.h"

#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace Fenra;
namespace Auth = Authentication;

// The user's requests stop here and wait on the hub's scheduler for the answer the input gives.
class LoginPeer final : public ComponentManager
{
public:
    explicit LoginPeer(FenraHub* hub) : ComponentManager(nullptr, 0), m_hub(hub) {}
    // Jobs still waiting carry this peer as their owner token, and the hub outlives the peer, so
    // they are taken off the scheduler here.
    ~LoginPeer() override
    {
        for (uint32_t id : m_jobs)
            m_hub->getScheduler().removeJob(id);
    }
    // Stands in for the connection: nothing is sent, and the job is parked on the hub's scheduler
    // under a message id of its own. m_messageIds and m_jobs are parallel lists, so an entry must
    // be added to or erased from both together.
    uint32_t sendRequest(uint32_t* jobIdOut, uint16_t, uint16_t, Tdf*, RpcJob* job, uint32_t,
                         uint32_t timeoutMs) override
    {
        job->ownerToken = this;
        job->messageId = m_next;
        m_messageIds.push_back(m_next);
        // Ids stay within 20 bits: after 0xFFFFF the next one is 0.
        m_next = (m_next + 1) & 0xFFFFFu;
        const uint32_t id = m_hub->getScheduler().scheduleJob(jobIdOut, job, nullptr, timeoutMs, 0);
        m_jobs.push_back(id);
        return id;
    }
    // The pick-th waiting request from the newest hears the error and the payload bytes.
    void answer(uint32_t pick, uint32_t error, const std::string& bytes)
    {
        if (m_messageIds.empty())
            return;
        // Counts back from the newest and wraps round: with three waiting, pick 0 gives index 2
        // and pick 4 gives 4 % 3 = 1, so index 1.
        const size_t at = m_messageIds.size() - 1 - pick % m_messageIds.size();
        FenraJob* found = m_hub->getScheduler().takeJobForAnswer(this, m_messageIds[at]);
        // Both entries go before the reply is handled, since the reply may make the login send
        // another request and grow these lists. They also go when the scheduler no longer has the
        // job, so a dead request is not picked again.
        m_messageIds.erase(m_messageIds.begin() + long(at));
        m_jobs.erase(m_jobs.begin() + long(at));
        if (found == nullptr)
            return;
        // The payload in memory of exactly its size, so a read past it is reported.
        std::unique_ptr<uint8_t[]> payload(new uint8_t[bytes.size() + 1]);
        std::memcpy(payload.get(), bytes.data(), bytes.size());
        RawBuffer buffer(payload.get(), uint32_t(bytes.size()));
        buffer.put(uint32_t(bytes.size()));
        Heat2Decoder decoder(false);
        auto* job = static_cast<RpcJob*>(found);
        // The job has left the scheduler, so this function owns it: it is marked as executing
        // while its reply runs and destroyed straight afterwards.
        job->executing = true;
        job->handleReply(error, decoder, buffer);
        destroyJob(job);
    }

private:
    FenraHub* m_hub;
    std::vector<uint32_t> m_messageIds;
    std::vector<uint32_t> m_jobs;
    uint32_t m_next = 1;
};

// Reading the list's size touches the memory the login hands over, so a stale pointer has a chance
// to show up under a memory checker.
class QuietListener final : public LoginManagerListener
{
public:
    // A title that reads what it is handed.
    void onPersonaSelectionRequired(void* personas) override
    {
        if (personas != nullptr)
            seen += static_cast<PersonaDetailsVector*>(personas)->vectorSize();
    }
    uint32_t seen = 0;
};

// The search is bounded by the field's size, so the check itself cannot run past a field that has
// no terminator.
bool Terminated(const char* field, size_t size)
{
    return std::memchr(field, 0, size) != nullptr;
}

// Runs after each step and once more after the last scheduler pass. The login data is only peeked
// at, and its fields are checked only while it exists.
void CheckLogin(LoginManager& login)
{
    const int32_t state = login.getStateMachine()->getCurrentStateId();
    DOV_FUZZ_CHECK(state >= 0 && state < kLoginStateCount);
    DOV_FUZZ_CHECK(Terminated(login.getContext()->loginToken.text, LoginTokenRecord::kTextSize));
    if (LoginData* data = login.peekLoginData())
    {
        DOV_FUZZ_CHECK(Terminated(data->email, sizeof data->email));
        DOV_FUZZ_CHECK(Terminated(data->password, sizeof data->password));
        DOV_FUZZ_CHECK(Terminated(data->documentPath, sizeof data->documentPath));
        DOV_FUZZ_CHECK(Terminated(data->secondDocumentPath, sizeof data->secondDocumentPath));
        DOV_FUZZ_CHECK(Terminated(data->documentHost, sizeof data->documentHost));
        DOV_FUZZ_CHECK(Terminated(data->extraText, sizeof data->extraText));
        for (uint32_t i = 0; i < data->mPersonaDetailsList.vectorSize(); ++i)
            DOV_FUZZ_CHECK(data->mPersonaDetailsList.at(i) != nullptr);
    }
}

void Done(uint32_t, uint32_t) {}
void AccountDone(uint32_t, uint32_t, bool, bool) {}

// Step and PutAnswer refer to these by index, not by value, so reordering them changes what the
// seeds mean. Index 0 is the answer without an error.
const uint32_t kErrors[] = {0,          0x002A0001, 0x00110001, 0x00120001, 0x00280001,
                            0x00290001, 0x000C0001, 0x80040000, 0x40040000};

// Plays one step, read as a text, an operation number, the operation's own values and a word that
// decides on a scheduler pass. The seed builders below write the same layout, so a change to what
// a case reads must be matched there.
void Step(dovfuzz::Input& in, FenraHub* hub, LoginManager& login, LoginPeer& peer)
{
    const std::string text = in.Text(40);
    switch (in.Below(20))
    {
    case 0:
        login.startAccountLogin();
        break;
    case 1:
        login.loginWithCredentials(text.c_str(), "pw", in.Bool() ? nullptr : text.c_str(), in.Below(4));
        break;
    case 2:
        login.startDeviceAccountLogin(in.U8(), in.U64());
        break;
    case 3: {
        LoginTokenRecord token;
        // snprintf cuts the text to the field and terminates it, so a token made here is well
        // formed and a later failed check points at the login.
        std::snprintf(token.text, sizeof token.text, "%s", text.c_str());
        token.type = in.U8();
        token.id = in.U64();
        // The second choice hands the login a pointer to the token it keeps itself, so source and
        // destination may be the same record.
        login.startSilentLogin(in.Bool() ? &token : &login.getContext()->getLoginToken());
        break;
    }
    case 4:
        login.selectPersona(text.c_str());
        break;
    case 5:
        login.createPersona(text.c_str());
        break;
    case 6:
        login.disablePersona(text.c_str());
        break;
    case 7:
        login.loginAsGuest(0, 0, 0, 0);
        break;
    case 8:
        login.loginWithPersonaName(text.c_str(), "pw");
        break;
    case 9:
        login.logoutPersona();
        break;
    case 10:
        login.getAccount(Functor<uint32_t, uint32_t, bool, bool>(&AccountDone));
        break;
    case 11:
        login.updateOptIns(int8_t(in.U8()), int8_t(in.U8()), Functor<uint32_t, uint32_t>(&Done));
        break;
    case 12:
        login.updateAccountDetails(text.c_str(), "pw", in.Bool() ? nullptr : "next", Functor<uint32_t, uint32_t>(&Done));
        break;
    case 13: {
        Util::UserOptions options(kTemporaryMemoryGroup);
        options.setTelemetryOpt(Util::TelemetryOpt(in.Below(3)));
        login.setUserOptions(options, Functor<uint32_t, uint32_t>(&Done));
        break;
    }
    case 14:
        if (in.Bool())
            login.logout();
        else
            login.cancel();
        break;
    case 15: {
        // The user manager hears of a user: the session's own one or another.
        NotifyUserAdded added(kTemporaryMemoryGroup);
        added.getUserInfo().setFenraId(in.Bool() ? int64_t(login.getUserId()) : int64_t(in.U32()));
        added.getUserInfo().setName(text.c_str());
        // The user is encoded and delivered as notification bytes, so it goes through decoding
        // instead of being set directly.
        const std::vector<uint8_t> bytes = dovfuzz::Heat2Bytes(added);
        hub->getComponentManager(0)->onNotification(0x7802, 2, bytes.data(), uint32_t(bytes.size()));
        break;
    }
    case 16: {
        static const int32_t kStates[] = {3, 6, 8, 9};
        hub->getUserConnectionState(0)->changeState(kStates[in.Below(4)], 0, in.U32());
        break;
    }
    case 17:
        login.refreshPrompt();
        break;
    // Numbers 18 and 19 both land here, and the seeds use 19. Choices 0 to 8 take an error from
    // the table, while 9 takes any word from the input.
    default: {
        const uint32_t pick = in.U8();
        const uint32_t choice = in.Below(10);
        const uint32_t error = choice < 9 ? kErrors[choice] : in.U32();
        const uint16_t length = in.U16();
        size_t taken = 0;
        // At most 2047 bytes are taken, and fewer when the input ends early. The length passed on
        // is therefore the count really taken, and 0 when there is no pointer.
        const uint8_t* bytes = in.Take(length % 2048, &taken);
        peer.answer(pick, error, std::string(reinterpret_cast<const char*>(bytes), bytes != nullptr ? taken : 0));
        break;
    }
    }
    // Only about one step in four runs the scheduler, so several requests can be waiting at once
    // and answers can arrive out of order.
    if (in.Below(4) == 0)
        hub->idle();
}

bool NetworkStarted()
{
    // The network is started once and stays up for the process; later inputs reuse the first
    // result.
    static const bool started = NetConnStartup("-noupnp") == 0;
    return started;
}

void Run(const uint8_t* data, size_t size)
{
    dovfuzz::OnlineAllocator();
    DOV_FUZZ_CHECK(NetworkStarted());
    FenraHub::InitParameters parameters;
    std::strcpy(parameters.clientName, "dovgame");
    std::strcpy(parameters.clientVersion, "1.0");
    std::strcpy(parameters.clientSkuId, "dov-pc");
    std::strcpy(parameters.serviceName, "dovgame-pc");
    FenraHub* hub = nullptr;
    DOV_FUZZ_CHECK(FenraHub::initialize(&hub, parameters, &dovfuzz::OnlineAllocator(), nullptr, nullptr) == 0);
    {
        // The inner block makes the peer go before the hub, because the peer's destructor still
        // uses the hub's scheduler.
        LoginPeer peer(hub);
        AuthenticationComponent::addComponent(peer);
        UtilComponent::addToComponentManager(peer);
        LoginManager& login = *hub->getLoginManager(0);
        // The login's two components are replaced by ones registered with the peer, so its
        // requests end up in sendRequest and wait for an answer from the input.
        login.getContext()->authentication =
            static_cast<AuthenticationComponent*>(peer.getComponent(Auth::kComponentId));
        login.getContext()->util = static_cast<UtilComponent*>(peer.getComponent(Util::kComponentId));
        QuietListener listener;
        login.addLoginListener(&listener);
        hub->getUserConnectionState(0)->changeState(9, 0, 0);
        dovfuzz::Input in(data, size);
        // The cap of 64 steps bounds the time a long input can take.
        for (int steps = 0; steps < 64 && !in.Empty(); ++steps)
        {
            Step(in, hub, login, peer);
            CheckLogin(login);
        }
        // One last pass lets work left by the final step run while the peer and the listener are
        // still alive.
        hub->idle();
        CheckLogin(login);
        login.removeLoginListener(&listener);
    }
    FenraHub::destroy(hub);
}

// Every step ends with the word that decides on a scheduler pass: these seeds always pass.
void PutAnswer(std::string& seed, uint8_t error, Tdf& message)
{
    // Writes an empty text, operation 19, pick 0 for the newest request, the error's index, the
    // length and the payload. The payload must stay under 2048 bytes: Step takes the length modulo
    // 2048, so one of 2048 would count as empty and its bytes would be read as further steps.
    dovfuzz::PutU8(seed, 0);
    dovfuzz::PutU32(seed, 19);
    dovfuzz::PutU8(seed, 0);
    dovfuzz::PutU32(seed, error);
    const std::vector<uint8_t> bytes = dovfuzz::Heat2Bytes(message);
    dovfuzz::PutU16(seed, uint16_t(bytes.size()));
    seed.append(bytes.begin(), bytes.end());
    dovfuzz::PutU32(seed, 0);
}

// The operation's text, its number, then what the operation reads besides.
void PutOperation(std::string& seed, uint32_t operation, const std::string& text, const std::string& extra = "")
{
    // The length is a single byte, and Step asks for at most 40 characters, so seed texts should
    // stay within that or the fields after them would be misread.
    dovfuzz::PutU8(seed, uint8_t(text.size()));
    seed += text;
    dovfuzz::PutU32(seed, operation);
    seed += extra;
    dovfuzz::PutU32(seed, 0);
}

// Built from a byte list because the operands contain zeros, at which a plain C string would end.
std::string Extra(std::initializer_list<uint8_t> bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

std::vector<std::string> Seeds()
{
    dovfuzz::OnlineAllocator();
    std::vector<std::string> seeds;
    Auth::LoginResponse login(kTemporaryMemoryGroup);
    login.setToken("token-1");
    login.setAccountId(77);
    login.getPersonaDetailsList().pullBack()->setDisplayName("Kestrel");
    login.getPersonaDetailsList().at(0)->setPersonaId(301);
    Auth::SessionInfo session(kTemporaryMemoryGroup);
    session.setUserId(9001);
    session.getPersonaDetails().setPersonaId(301);
    Util::PostAuthResponse postAuth(kTemporaryMemoryGroup);
    postAuth.getTickerServer().setAddress("ticker");
    Auth::FullLoginResponse full(kTemporaryMemoryGroup);
    full.setToken("token-2");
    full.getSessionInfo().setUserId(9002);
    full.setTosText3("/terms");
    full.setTosText2("docs");
    Auth::ListDeviceAccountsResponse devices(kTemporaryMemoryGroup);
    devices.getUserList().pullBack()->setEmail("a@dov.test");

    // The account login to the end and the logout.
    std::string account;
    PutOperation(account, 0, "");
    PutOperation(account, 1, "kestrel@dov.test", Extra({1, 1, 0, 0, 0}));
    PutAnswer(account, 0, login);
    // The text matches the display name in the login answer above, so the selection names a
    // persona the login has been given.
    PutOperation(account, 4, "Kestrel");
    PutAnswer(account, 0, session);
    PutAnswer(account, 0, postAuth);
    // The single 1 is the flag Step reads for operation 14, where true means logout and false
    // means cancel.
    PutOperation(account, 14, "", Extra({1}));
    seeds.push_back(account);
    // A silent login into the documents, a device-account list, a pending account.
    std::string silent;
    PutOperation(silent, 3, "remembered", Extra({2, 45, 1, 0, 0, 0, 0, 0, 0, 0}));
    PutAnswer(silent, 0, full);
    PutOperation(silent, 2, "", Extra({1, 7, 0, 0, 0, 0, 0, 0, 0}));
    PutAnswer(silent, 0, devices);
    seeds.push_back(silent);
    std::string pending;
    PutOperation(pending, 0, "");
    PutOperation(pending, 1, "p@dov.test", Extra({0, 1, 0, 0, 0}));
    // The 1 is an index into kErrors, so this answer carries 0x002A0001 together with a full login
    // response.
    PutAnswer(pending, 1, login);
    seeds.push_back(pending);
    return seeds;
}
} // namespace

DOV_FUZZ_HARNESS(login_replies, Run, Seeds)
