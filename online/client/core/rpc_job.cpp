#include "online/client/core/rpc_job.h"

#include <cstdio>

#include "online/client/core/component_manager.h"
#include "online/client/core/fenra_error.h"
#include "online/client/tdf/heat2_decoder.h"
#include "online/client/tdf/raw_buffer.h"
#include "online/client/tdf/tdf_print_encoder.h"
#include "online/client/tdf/tdf_string.h"
#include "online/client/tdf/tdf_visitor.h"

namespace Fenra
{
namespace
{
PrintHook g_traceHook = nullptr;
void* g_traceContext = nullptr;

constexpr uint32_t kTraceTextBytes = 1024;
constexpr const char* kHiddenText = "<hidden>";

// The tags of the login messages' passwords, tokens and session keys, and of the games' secrets.
constexpr uint32_t kSecretTags[] = {
    0x875D2800u, // authentication token
    0x8F0DE400u, // second password
    0xA2F9A600u, // hand-off token
    0xAE5E4000u, // session key of a persona's session
    0xC21CF300u, // password
    0xC23D2B00u, // token issued with a login
    0xC27CE300u, // secret of a persisted game id, in a create request
    0xC27CF200u, // secret of a persisted game id, in a game's record
    0xCEB97900u, // session key
    0xD2FAEE00u, // token to log in with
};

// The message printer with the secret texts replaced.
class TracePrintEncoder final : public TdfPrintEncoder
{
public:
    using TdfPrintEncoder::TdfPrintEncoder;
    using TdfPrintEncoder::visit;

    void visit(Tdf& root, Tdf& parent, uint32_t tag, TdfString& value, const TdfString& reference,
               const char* defaultValue, uint32_t maxLength) override
    {
        if (!isSecretMemberTag(tag) || value.length() == 0)
        {
            TdfPrintEncoder::visit(root, parent, tag, value, reference, defaultValue, maxLength);
            return;
        }
        TdfString hidden(kDefaultMemoryGroup);
        hidden.setReference(kHiddenText);
        TdfPrintEncoder::visit(root, parent, tag, hidden, hidden, defaultValue, maxLength);
    }
    // A secret held as bytes is shown as the same text.
    void visit(Tdf& root, Tdf& parent, uint32_t tag, TdfBlob& value, const TdfBlob& reference) override
    {
        if (!isSecretMemberTag(tag) || value.getSize() == 0)
        {
            TdfPrintEncoder::visit(root, parent, tag, value, reference);
            return;
        }
        TdfString hidden(kDefaultMemoryGroup);
        hidden.setReference(kHiddenText);
        TdfPrintEncoder::visit(root, parent, tag, hidden, hidden, "", 0);
    }
};

const char* const kTrafficKindNames[] = {"request", "reply", "notification"};
} // namespace

bool isSecretMemberTag(uint32_t tag)
{
    for (uint32_t secret : kSecretTags)
        if (secret == tag)
            return true;
    return false;
}

void setRpcTraceHook(PrintHook hook, void* context)
{
#ifdef NDEBUG
    // A released game traces no traffic, whatever print hook it was started with.
    hook = nullptr;
    context = nullptr;
#endif
    g_traceHook = hook;
    g_traceContext = context;
}

void logRpcTraffic(const ComponentManager* componentManager, RpcTrafficKind kind, const char* label,
                   Tdf* message, uint32_t messageId, uint16_t componentId, uint32_t commandId, uint32_t error)
{
    if (g_traceHook == nullptr)
        return;
    char suffix[160] = "";
    if (error != 0)
        std::snprintf(suffix, sizeof(suffix), ", ERR[%s (0x%X)]", errorName(componentManager, error), error);
    const char* componentName =
        componentManager != nullptr ? componentManager->getComponentName(componentId) : "";
    const char* commandName = "";
    if (componentManager != nullptr)
        commandName = kind == kRpcTrafficNotification
                          ? componentManager->getNotificationName(componentId, uint16_t(commandId))
                          : componentManager->getCommandName(componentId, uint16_t(commandId));
    char line[512];
    std::snprintf(line, sizeof(line), "%s %s %s(%u).%s(%u) id=%u%s\n", kTrafficKindNames[kind % 3], label,
                  componentName, componentId, commandName, commandId, messageId, suffix);
    g_traceHook(line, g_traceContext);
    if (message == nullptr)
        return;
    uint8_t text[kTraceTextBytes + 1] = {};
    RawBuffer buffer(text, kTraceTextBytes);
    TracePrintEncoder printer(1);
    printer.setBuffer(&buffer);
    printer.visit(*message, *message);
    text[buffer.datasize() < kTraceTextBytes ? buffer.datasize() : kTraceTextBytes] = 0;
    g_traceHook(reinterpret_cast<const char*>(buffer.data()), g_traceContext);
}

RpcJob::~RpcJob()
{
    delete result;
}

void RpcJob::execute()
{
    logRpcTraffic(componentManager, kRpcTrafficReply, "resp", result != nullptr ? result : callerResponse,
                  messageId & 0xFFFFFu, componentId, commandId, error);
    if (callerResponse != nullptr)
        doCallback(callerResponse, error == 0 ? nullptr : result, error);
    else if (error == 0)
        doCallback(result, nullptr, 0);
    else
        doCallback(nullptr, result, error);
}

void RpcJob::cancel(uint32_t cancelError)
{
    // The caller's response object is a response, never an error object.
    doCallback(callerResponse, nullptr, cancelError);
}

void RpcJob::handleReply(uint32_t replyError, Heat2Decoder& decoder, RawBuffer& payload)
{
    error = replyError;
    if (error != 0)
    {
        result = createErrorResponse(memoryGroup);
        // An error object that cannot be read is dropped; the error itself stands.
        if (result != nullptr && decoder.decode(payload, *result) != 0)
            dropResult();
    }
    else if (callerResponse == nullptr)
    {
        result = createResponse(memoryGroup);
        if (result != nullptr && decoder.decode(payload, *result) != 0)
        {
            dropResult();
            error = ERR_SYSTEM;
        }
    }
    else
    {
        const bool decoded = decoder.decode(payload, *callerResponse) == 0;
        if (decoder.decodesInPlace() && decoder.getBytesReferenced() > 0)
        {
            // Its texts still point into the packet, which goes once this call returns.
            TdfRelocatingVisitor relocate(decoder.getBytesReferenced());
            relocate.relocate(*callerResponse);
        }
        if (!decoded)
            error = ERR_SYSTEM;
    }
    execute();
}

void RpcJob::dropResult()
{
    delete result;
    result = nullptr;
}
} // namespace Fenra
