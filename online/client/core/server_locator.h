#pragma once
#include <cstdint>

#include "online/client/core/connection_manager.h"
#include "online/client/core/fenra_hub.h"
#include "online/client/core/functor.h"

// Finds the server for a service name: queues the lookups, connects to the redirector of the
// configured environment, asks it for each in turn over a connection of its own and hands the
// answer to the requester.
namespace Fenra
{
class FenraHub;
class Heat2Decoder;
class Heat2Encoder;

namespace Redirector
{
class ServerInstanceError;
class ServerInstanceRequest;
class ServerInstanceInfo;
} // namespace Redirector

class ServerLocator
{
public:
    static constexpr uint16_t kRedirectorPort = 42127;
    static constexpr uint32_t kLookupTimeoutMs = 10000;
    static constexpr uint32_t kServiceNameCapacity = 128;
    static constexpr uint32_t kEnvironmentCount = 4;

    // (error, service name or null, answer or null, error answer or null).
    using Callback =
        Functor<uint32_t, const char*, Redirector::ServerInstanceInfo*, Redirector::ServerInstanceError*>;

    ServerLocator(FenraHub* hub, uint8_t memoryGroup);
    ~ServerLocator();
    ServerLocator(const ServerLocator&) = delete;
    ServerLocator& operator=(const ServerLocator&) = delete;

    // Queues a lookup (at most 127 characters of the name) on the next pass; the id it writes
    // and returns names the lookup's request to the redirector.
    uint32_t lookupServer(uint32_t* jobIdOut, const char* serviceName, const Callback& callback);

    // The redirector host of an environment when the hub's parameters name none ("" starts
    // nothing). A setting of the game, process-wide; null for an environment outside 0-3.
    static const char* getDefaultEndpoint(uint32_t environment);
    static void setDefaultEndpoint(uint32_t environment, const char* host);

    // The redirector's question for a service, from the hub's parameters.
    static void fillLookupRequest(const FenraHub::InitParameters& parameters, const char* serviceName,
                                  Redirector::ServerInstanceRequest& message);

    ConnectionManager& getConnectionManager() { return m_connection; }
    uint32_t getQueuedCount() const;

private:
    struct Request
    {
        Request* next = nullptr;
        char serviceName[kServiceNameCapacity] = {};
        Callback callback;
        uint32_t jobId = 0;
    };

    void startLookup(Request* request);
    void connectToRedirector();
    void onRedirectorConnected(uint32_t error);
    void onRedirectorLost(uint32_t error);
    void sendLookup(Request* request);
    void onServerInstance(Redirector::ServerInstanceInfo* answer,
                          Redirector::ServerInstanceError* errorAnswer, uint32_t error, uint32_t jobId);
    void finishLookup();
    void scheduleFinish();
    void enqueue(Request* request);
    Request* dequeue();
    static void freeRequest(Request* request);

    FenraHub* m_hub;
    Heat2Encoder* m_encoder;
    Heat2Decoder* m_decoder;
    ConnectionManager m_connection;
    Request* m_first = nullptr;
    Request* m_last = nullptr;
    bool m_finishPending = false;
    // The hub passes 1; nothing reads it.
    [[maybe_unused]] uint8_t m_memoryGroup;
};
} // namespace Fenra
