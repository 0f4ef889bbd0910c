#pragma once
#include <cstdint>
#include <tuple>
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

// What a command's callback receives before the job id: the response, the error response and
// the error; the response and the error; or the error alone.
enum class RpcResultKind
{
    kResponseAndError,
    kResponse,
    kErrorOnly,
};

template <RpcResultKind Kind, class Response, class ErrorResponse, class... Bound> struct RpcCallbackOf;
template <class Response, class ErrorResponse, class... Bound>
struct RpcCallbackOf<RpcResultKind::kResponseAndError, Response, ErrorResponse, Bound...>
{
    using Type = Functor<Response*, ErrorResponse*, uint32_t, uint32_t, Bound...>;
};
template <class Response, class ErrorResponse, class... Bound>
struct RpcCallbackOf<RpcResultKind::kResponse, Response, ErrorResponse, Bound...>
{
    using Type = Functor<Response*, uint32_t, uint32_t, Bound...>;
};
template <class Response, class ErrorResponse, class... Bound>
struct RpcCallbackOf<RpcResultKind::kErrorOnly, Response, ErrorResponse, Bound...>
{
    using Type = Functor<uint32_t, uint32_t, Bound...>;
};

// The job of one command: makes its classes in the temporary group and calls back with the
// arguments of its result kind, the job id and the values bound to it by the caller, unchanged
// and in order. The callback's object is the job's associated object, so jobs go when that
// object's jobs are cancelled. An empty callback drops the result.
template <class Response, class ErrorResponse, RpcResultKind Kind = RpcResultKind::kResponseAndError,
          class... Bound>
class TypedRpcJob final : public RpcJob
{
    static_assert(sizeof...(Bound) <= 7, "a job carries at most seven bound values");

public:
    using Callback = typename RpcCallbackOf<Kind, Response, ErrorResponse, Bound...>::Type;
    using ResponseType = Response;

    TypedRpcJob(uint16_t componentId, uint16_t commandId, const Callback& callback, Response* callerResponse,
                ComponentManager* componentManager, Bound... bound)
        : RpcJob(componentId, commandId, callerResponse, componentManager), m_callback(callback), m_bound(bound...)
    {
        associatedObject = callback.getObject();
    }

    void doCallback(Tdf* response, Tdf* errorResponse, uint32_t error) override
    {
        if (m_callback.isEmpty())
            return;
        std::apply(
            [&](const Bound&... bound) {
                if constexpr (Kind == RpcResultKind::kResponseAndError)
                    m_callback(static_cast<Response*>(response), static_cast<ErrorResponse*>(errorResponse), error,
                               id, bound...);
                else if constexpr (Kind == RpcResultKind::kResponse)
                    m_callback(static_cast<Response*>(response), error, id, bound...);
                else
                    m_callback(error, id, bound...);
            },
            m_bound);
    }
    Tdf* createResponse(MemoryGroup& group) override { return create<Response>(group); }
    Tdf* createErrorResponse(MemoryGroup& group) override { return create<ErrorResponse>(group); }

private:
    template <class T> static Tdf* create(MemoryGroup& group)
    {
        if constexpr (std::is_same_v<T, NoTdf>)
            return nullptr;
        else
        {
            group = kTemporaryMemoryGroup;
            return new (kTemporaryMemoryGroup) T(kTemporaryMemoryGroup);
        }
    }

    Callback m_callback;
    std::tuple<Bound...> m_bound;
};

// The jobs of the component proxies' request stubs: one that hears the error alone, and one per
// response class that hears the response and the error.
using RpcCallbackJob = TypedRpcJob<NoTdf, NoTdf, RpcResultKind::kErrorOnly>;
template <class Response> using RpcResponseJob = TypedRpcJob<Response, NoTdf, RpcResultKind::kResponse>;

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
                   Tdf* message, uint32_t messageId, uint16_t componentId, uint32_t commandId,
                   uint32_t error);
// Whether a text or blob member's tag holds a secret that no trace may show.
bool isSecretMemberTag(uint32_t tag);
} // namespace Fenra
