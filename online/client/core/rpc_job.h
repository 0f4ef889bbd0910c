#pragma once
#include <cstdint>
#include <type_traits>

#include "online/client/core/functor.h"
#include "online/client/core/job_scheduler.h"
#include "online/client/tdf/tdf.h"

// A request waiting for its answer. It is scheduled with the request's time-out when the request
// has been sent; the answer (matched by connection and message id) or the time-out ends it, and
// either way its callback is called exactly once.
namespace Fenra
{
class ComponentManager;
class Heat2Decoder;
class RawBuffer;

class RpcJob : public FenraJob
{
public:
    RpcJob(uint16_t componentId, uint16_t commandId, Tdf* callerResponse, ComponentManager* componentManager)
        : componentId(componentId), commandId(commandId), callerResponse(callerResponse),
          componentManager(componentManager)
    {
    }
    ~RpcJob() override;

    // The answer if one came (error 0: the response, else the error response), else the error.
    void execute() override;
    void cancel(uint32_t error) override;
    bool isAssociatedWith(const void* object) const override
    {
        return object != nullptr && (object == associatedObject || object == provider);
    }
    void setProvider(void* object) override { provider = object; }

    virtual void doCallback(Tdf* response, Tdf* errorResponse, uint32_t error) = 0;
    // New objects of the command's response and the component's error class, or null.
    virtual Tdf* createResponse(MemoryGroup& group) = 0;
    virtual Tdf* createErrorResponse(MemoryGroup& group) = 0;

    // Decodes the answer's payload into its object, then runs the job's callback.
    void handleReply(uint32_t replyError, Heat2Decoder& decoder, RawBuffer& payload);
    void dropResult();

    uint16_t componentId;
    uint16_t commandId;
    uint32_t error = 0x80040000u; // SDK_ERR_RPC_TIMEOUT until an answer says otherwise
    Tdf* result = nullptr;
    MemoryGroup memoryGroup = kTemporaryMemoryGroup;
    Tdf* callerResponse;
    ComponentManager* componentManager;
    void* provider = nullptr;
};

// A class for "no object": a command without a response, or a component without an error class.
class NoTdf : public Tdf
{
public:
    NoTdf() = delete;
};

// The job of one command: makes its classes in the temporary group and calls back
// (response, error response, error, job id). The callback's object is the job's associated
// object, so jobs go when that object's jobs are cancelled.
template <class Response, class ErrorResponse> class TypedRpcJob final : public RpcJob
{
public:
    using Callback = Functor<Response*, ErrorResponse*, uint32_t, uint32_t>;

    TypedRpcJob(uint16_t componentId, uint16_t commandId, const Callback& callback, Response* callerResponse,
                ComponentManager* componentManager)
        : RpcJob(componentId, commandId, callerResponse, componentManager), m_callback(callback)
    {
        associatedObject = callback.getObject();
    }

    void doCallback(Tdf* response, Tdf* errorResponse, uint32_t error) override
    {
        m_callback(static_cast<Response*>(response), static_cast<ErrorResponse*>(errorResponse), error, id);
    }
    Tdf* createResponse(MemoryGroup& group) override { return create<Response>(group); }
    Tdf* createErrorResponse(MemoryGroup& group) override { return create<ErrorResponse>(group); }

private:
    template <class T> static Tdf* create(MemoryGroup& group)
    {
        group = kTemporaryMemoryGroup;
        if constexpr (std::is_same_v<T, NoTdf>)
            return nullptr;
        else
            return new (kTemporaryMemoryGroup) T(kTemporaryMemoryGroup);
    }

    Callback m_callback;
};

// Where the request and answer trace goes: the print hook the hub was started with (null: nowhere).
using PrintHook = void (*)(const char* text, void* context);
void setRpcTraceHook(PrintHook hook, void* context);

enum RpcTrafficKind : uint32_t
{
    kRpcTrafficRequest = 0,
    kRpcTrafficReply = 1,
    kRpcTrafficNotification = 2,
};

// One trace entry: the label, the component and command names, the message id, ", ERR[name
// (0x...)]" for an error and the message's text (at most 1024 bytes), passwords, tokens and
// session keys hidden.
void logRpcTraffic(const ComponentManager* componentManager, RpcTrafficKind kind, const char* label,
                   Tdf* message, uint32_t messageId, uint16_t componentId, uint16_t commandId,
                   uint32_t error);
// Whether a text or blob member's tag holds a secret that no trace may show.
bool isSecretMemberTag(uint32_t tag);
} // namespace Fenra
