/*
 * Stands in for the server and for the networking SDK in tests. Requests sent through FakeService
 * are recorded and their jobs are put into a scheduler; a test then names a job id, and the
 * matching job is taken out and given an encoded reply, just as notifications go through encoded
 * bytes. Time for a service with its own scheduler comes from one tick of this file, installed as
 * the online tick source. ScriptedNetworkSdk installs a table of static functions that reach the
 * living object through s_current, so one such object may exist at a time.
 */
#include "online/client/core/fake_service.h"

#include "online/client/core/rpc_job.h"

#include <cstring>

#include "netsdk/base/net_lib.h"
#include "online/client/tdf/heat2_decoder.h"
#include "online/client/tdf/raw_buffer.h"
#include "online/client/tdf/tdf_test_support.h"

namespace Fenra::Testing
{
namespace
{
// The tick source is a plain function without an object, so the tick lives at file level. Services
// that keep their own tick share it, and constructing one sets it anew.
uint32_t g_fakeServiceTick = 0;

uint32_t ReadFakeServiceTick()
{
    return g_fakeServiceTick;
}
} // namespace

FakeService::FakeService(uint32_t userIndex, uint32_t startTick) : ComponentManager(nullptr, userIndex)
{
    // Set before the source is installed, so the first read already gives startTick.
    g_fakeServiceTick = startTick;
    setOnlineTickSource(&ReadFakeServiceTick);
}

// The scheduler is borrowed and must outlive this service, because the destructor still removes
// jobs from it. The tick source is left as it is.
FakeService::FakeService(FenraJobScheduler& scheduler, uint32_t userIndex)
    : ComponentManager(nullptr, userIndex), m_jobs(&scheduler), m_ownTick(false)
{
}

FakeService::~FakeService()
{
    // Jobs still waiting hold pointers to the components; they go first, unrun.
    for (const Request& request : m_requests)
        m_jobs->removeJob(request.jobId);
    // A service on a borrowed scheduler did not install the source, so it must not clear it
    // either.
    if (m_ownTick)
        setOnlineTickSource(nullptr);
}

// Searches from the newest record back: when a command was sent twice, the later job's id is
// returned.
uint32_t FakeService::lastJobOf(uint16_t componentId, uint16_t commandId) const
{
    for (auto at = m_requests.rbegin(); at != m_requests.rend(); ++at)
        if (at->componentId == componentId && at->commandId == commandId)
            return at->jobId;
    return 0;
}

size_t FakeService::countOf(uint16_t componentId, uint16_t commandId) const
{
    size_t count = 0;
    for (const Request& request : m_requests)
        count += request.componentId == componentId && request.commandId == commandId ? 1 : 0;
    return count;
}

uint32_t FakeService::sendRequest(uint32_t* jobIdOut, uint16_t componentId, uint16_t commandId, Tdf* request,
                                  RpcJob* job, uint32_t requestedJobId, uint32_t timeoutMs)
{
    // The job id and message id start at 0. The message id stays 0 for a scripted failure, and
    // answer() skips such records because that request never went out.
    Request record{componentId, commandId, request != nullptr, {}, requestedJobId, timeoutMs, 0, 0,
                   m_ownTick ? g_fakeServiceTick : onlineTick()};
    if (request != nullptr)
        record.payload = EncodeHeat2(*request);
    if ((requestedJobId & kJobIdMask) != 0)
        job->id = requestedJobId & kJobIdMask;
    uint32_t id = 0;
    if (m_failNext != 0)
    {
        // The failure serves one request: the job carries the error into the scheduler with no
        // time-out, and the next request is sent normally again. No message number is used up.
        job->error = m_failNext;
        m_failNext = 0;
        id = m_jobs->scheduleJob(jobIdOut, job, nullptr, 0, 0);
    }
    else
    {
        logRpcTraffic(this, kRpcTrafficRequest, "req", request, m_messageCounter, componentId, commandId, 0);
        // The owner token and the message id are the pair by which answer() later finds this job,
        // so both are set before it is scheduled.
        job->ownerToken = this;
        job->messageId = m_messageCounter;
        record.messageId = m_messageCounter;
        m_messageCounter = (m_messageCounter + 1) & 0xFFFFFu;
        id = m_jobs->scheduleJob(jobIdOut, job, nullptr, timeoutMs, 0);
    }
    // The record is stored last, since the id is known only once the job is scheduled.
    record.jobId = id;
    m_requests.push_back(std::move(record));
    return id;
}

bool FakeService::decodeRequest(size_t index, Tdf& into) const
{
    if (index >= m_requests.size())
        return false;
    return DecodeHeat2(m_requests[index].payload, into) == 0;
}

// Goes from the job id to the record, from the record's message id to the waiting job, and hands
// that job the encoded message through a decoder, so replies pass through real Heat2 bytes. A job
// that no longer waits, for instance one already answered, gives false.
bool FakeService::answer(uint32_t jobId, uint32_t error, Tdf* message)
{
    for (const Request& request : m_requests)
    {
        // Ids are compared under kJobIdMask, so bits outside the mask make no difference.
        if ((request.jobId & kJobIdMask) != (jobId & kJobIdMask) || request.messageId == 0)
            continue;
        FenraJob* found = m_jobs->takeJobForAnswer(this, request.messageId);
        if (found == nullptr)
            return false;
        std::vector<uint8_t> bytes;
        if (message != nullptr)
            bytes = EncodeHeat2(*message);
        RawBuffer buffer(bytes.data(), uint32_t(bytes.size()));
        buffer.put(uint32_t(bytes.size()));
        Heat2Decoder decoder(false);
        // The cast holds because sendRequest gives this owner token to RpcJobs only.
        RpcJob* job = static_cast<RpcJob*>(found);
        job->executing = true;
        job->handleReply(error, decoder, buffer);
        // Taking the job removed it from the scheduler, so it has to be destroyed here.
        destroyJob(job);
        return true;
    }
    return false;
}

bool FakeService::reply(uint32_t jobId, Tdf* response)
{
    return answer(jobId, 0, response);
}

bool FakeService::replyError(uint32_t jobId, uint32_t error, Tdf* errorResponse)
{
    return answer(jobId, error, errorResponse);
}

void FakeService::notify(uint16_t componentId, uint32_t notificationId, Tdf& message)
{
    // The bytes live only for the length of this call; the component hears the notification before
    // notify() returns.
    std::vector<uint8_t> bytes = EncodeHeat2(message);
    onNotification(componentId, notificationId, bytes.data(), uint32_t(bytes.size()));
}

void FakeService::idle(uint32_t elapsedMs)
{
    // The tick moves before the pass, so a job that falls due within elapsedMs runs in this pass
    // and not in the next.
    g_fakeServiceTick += elapsedMs;
    m_jobs->idle(m_ownTick ? g_fakeServiceTick : onlineTick(), elapsedMs);
}

uint32_t FakeService::now() const
{
    return g_fakeServiceTick;
}

ScriptedNetworkSdk::ScriptedNetworkSdk()
    : m_calls{&connect, &disconnect, &idle, &status, &mac, &upnpCreate, &upnpStatus, &upnpDestroy, &push, &pop},
      m_status(NetSelector("~con"))
{
    // Set before the table is installed, because the static calls reach the object through it; the
    // destructor undoes the two in reverse.
    s_current = this;
    setNetworkSdkCalls(&m_calls);
}

ScriptedNetworkSdk::~ScriptedNetworkSdk()
{
    setNetworkSdkCalls(nullptr);
    s_current = nullptr;
}

// The array type admits exactly four characters and the terminator, so a code of another length
// does not compile.
void ScriptedNetworkSdk::setStatus(const char (&code)[5])
{
    m_status = NetSelector(code);
}

int32_t ScriptedNetworkSdk::connect(const char* parameters)
{
    s_current->connectTexts.push_back(parameters != nullptr ? parameters : "");
    return 0;
}

int32_t ScriptedNetworkSdk::disconnect()
{
    ++s_current->disconnects;
    return 0;
}

void ScriptedNetworkSdk::idle()
{
    ++s_current->idles;
}

int32_t ScriptedNetworkSdk::status(uint32_t selector, int32_t value, void* buffer, int32_t size)
{
    (void)value;
    (void)buffer;
    (void)size;
    if (selector == NetSelector("addr"))
        return int32_t(s_current->localAddress);
    if (selector == NetSelector("upnp"))
        return int32_t(s_current->upnpPort);
    return selector == NetSelector("conn") ? int32_t(s_current->m_status) : -1;
}

const char* ScriptedNetworkSdk::mac()
{
    return s_current->macAddress.c_str();
}

ProtoUpnpRefT* ScriptedNetworkSdk::upnpCreate()
{
    ++s_current->upnpCreates;
    // The flag is only ever cleared, so a single creation outside a pushed group stays visible
    // after later correct ones.
    if (s_current->groupDepth == 0)
        s_current->upnpCreatedInPushedGroup = false;
    return reinterpret_cast<ProtoUpnpRefT*>(&s_current->m_upnpToken);
}

int32_t ScriptedNetworkSdk::upnpStatus(ProtoUpnpRefT* ref, uint32_t selector, void* buffer, int32_t size)
{
    if (ref != reinterpret_cast<ProtoUpnpRefT*>(&s_current->m_upnpToken) || selector != NetSelector("dnam") ||
        buffer == nullptr || size <= 0)
        return -1;
    s_current->deviceNameSizes.push_back(size);
    // A longer name is cut to size - 1 characters and always terminated.
    std::snprintf(static_cast<char*>(buffer), size_t(size), "%s", s_current->deviceName.c_str());
    return 0;
}

void ScriptedNetworkSdk::upnpDestroy(ProtoUpnpRefT* ref)
{
    if (ref == reinterpret_cast<ProtoUpnpRefT*>(&s_current->m_upnpToken))
        ++s_current->upnpDestroys;
}

void ScriptedNetworkSdk::push(uint32_t group, uintptr_t userData)
{
    (void)group;
    (void)userData;
    ++s_current->groupDepth;
}

void ScriptedNetworkSdk::pop()
{
    --s_current->groupDepth;
}
} // namespace Fenra::Testing
