#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "online/client/core/component_manager.h"
#include "online/client/core/job_scheduler.h"
#include "online/client/core/network_sdk_calls.h"
#include "online/client/tdf/tdf.h"

// A scripted online service for the online client's tests, standing where a user's requests
// leave the client: it is the user's component manager, so the proxies added to it send here.
// It records each request (component, command, the message's bytes), and the test then answers
// a request, fails it, lets it time out or sends a notification. The service keeps its own job
// scheduler and its own tick, which only the test moves.
namespace Fenra::Testing
{
class FakeService : public ComponentManager
{
public:
    struct Request
    {
        uint16_t componentId;
        uint16_t commandId;
        // Whether a message went with the request, and its Heat2 bytes (empty without one).
        bool hasMessage;
        std::vector<uint8_t> payload;
        uint32_t requestedJobId;
        uint32_t timeoutMs;
        // The id the request's job got (0 while a scripted failure is pending for it).
        uint32_t jobId;
        uint32_t messageId;
        // The service's tick when it was sent.
        uint32_t sentAt;
    };

    explicit FakeService(uint32_t userIndex = 0, uint32_t startTick = 1000);
    // A service whose jobs wait in another scheduler (a hub's), on that scheduler's tick: the
    // owner's passes run them, and the owner's cancellations reach them.
    FakeService(FenraJobScheduler& scheduler, uint32_t userIndex);
    ~FakeService() override;

    // The connection's part: the job is scheduled with the time-out and waits for an answer, or,
    // with a failure scripted by failNextSend, is scheduled to hear that error on the next pass.
    uint32_t sendRequest(uint32_t* jobIdOut, uint16_t componentId, uint16_t commandId, Tdf* request, RpcJob* job,
                         uint32_t requestedJobId, uint32_t timeoutMs) override;

    // The next request is not sent: its job hears error (0x80060000 not connected, 0x80020000
    // send failed) on the next pass.
    void failNextSend(uint32_t error) { m_failNext = error; }

    const std::vector<Request>& requests() const { return m_requests; }
    const Request& lastRequest() const { return m_requests.back(); }
    // The index-th request's message decoded into a fresh object; false when it did not decode.
    bool decodeRequest(size_t index, Tdf& into) const;

    // Answers the request of that job id: the message (null: an empty payload) is encoded and
    // handed to the job as the connection would. False when no job waits under the id.
    bool reply(uint32_t jobId, Tdf* response);
    bool replyError(uint32_t jobId, uint32_t error, Tdf* errorResponse);
    // A notification of a component, its payload encoded from the message.
    void notify(uint16_t componentId, uint32_t notificationId, Tdf& message);

    // Moves the tick on and runs one scheduler pass.
    void idle(uint32_t elapsedMs = 0);
    uint32_t now() const;
    FenraJobScheduler& getScheduler() { return *m_jobs; }
    // The id of the last request of that command, 0 when none was sent.
    uint32_t lastJobOf(uint16_t componentId, uint16_t commandId) const;
    size_t countOf(uint16_t componentId, uint16_t commandId) const;

private:
    bool answer(uint32_t jobId, uint32_t error, Tdf* message);

    FenraJobScheduler m_scheduler;
    FenraJobScheduler* m_jobs = &m_scheduler;
    bool m_ownTick = true;
    std::vector<Request> m_requests;
    uint32_t m_failNext = 0;
    uint32_t m_messageCounter = 1;
};

// The networking SDK as the connection sees it, scripted: the connection status the test sets,
// the hardware address and gateway name it gives, and a record of every call. Installed for the
// object's life.
class ScriptedNetworkSdk
{
public:
    ScriptedNetworkSdk();
    ~ScriptedNetworkSdk();
    ScriptedNetworkSdk(const ScriptedNetworkSdk&) = delete;
    ScriptedNetworkSdk& operator=(const ScriptedNetworkSdk&) = delete;

    // What "conn" answers from now on, "+onl", "-dup", ... ("~con", still connecting, at first).
    void setStatus(const char (&code)[5]);

    std::vector<std::string> connectTexts;
    int disconnects = 0;
    int idles = 0;
    std::string macAddress = "$0a1b2c3d4e5f";
    // What "dnam" copies out ("" before discovery).
    std::string deviceName;
    int upnpCreates = 0;
    int upnpDestroys = 0;
    // The buffer size each "dnam" read offered.
    std::vector<int32_t> deviceNameSizes;
    // Whether the memory group was pushed around every creation of the UPnP module.
    bool upnpCreatedInPushedGroup = true;
    int groupDepth = 0;
    // What "addr" (the local address) and "upnp" (the mapped port, all ones for none) answer.
    uint32_t localAddress = 0;
    uint32_t upnpPort = 0xFFFFFFFFu;

private:
    static int32_t connect(const char* parameters);
    static int32_t disconnect();
    static void idle();
    static int32_t status(uint32_t selector, int32_t value, void* buffer, int32_t size);
    static const char* mac();
    static ProtoUpnpRefT* upnpCreate();
    static int32_t upnpStatus(ProtoUpnpRefT* ref, uint32_t selector, void* buffer, int32_t size);
    static void upnpDestroy(ProtoUpnpRefT* ref);
    static void push(uint32_t group, uintptr_t userData);
    static void pop();

    static inline ScriptedNetworkSdk* s_current = nullptr;
    NetworkSdkCalls m_calls;
    uint32_t m_status;
    uint8_t m_upnpToken = 0;
};
} // namespace Fenra::Testing
