/*
 * Maps online errors to result codes for the services and reads the kind and request id from a
 * message head, with fallback values for short or null messages.
 */
#include "network/online_service.h"

#include <cstring>

#include "network/network_request.h"

uint32_t OnlineService::MapError(uint32_t error) const
{
    switch (error)
    {
    case 0:
        return 0;
    case 0x40060000u: // the connection was lost
    case 0x800E0000u:
        return 2;
    case 0x40050000u: // no answer in time
    case 0x80040000u:
        return 3;
    default:
        break;
    }
    // The first matching pair wins, and a null table is skipped whatever its count.
    for (uint32_t i = 0; m_errors != nullptr && i < m_errorCount; ++i)
        if (m_errors[i].error == error)
            return m_errors[i].code;
    return 1;
}

uint32_t OnlineService::MessageRequestId(const void* message, uint32_t size)
{
    uint32_t id = NetworkRequest::kNoRequestId;
    // A copy, since the bytes may not be aligned for a 32-bit read.
    if (message != nullptr && size >= NetworkRequest::kMessageHeadBytes)
        std::memcpy(&id, static_cast<const uint8_t*>(message) + 8, 4);
    return id;
}

uint32_t OnlineService::MessageKind(const void* message, uint32_t size)
{
    uint32_t kind = 0xFFFFFFFFu;
    if (message != nullptr && size >= 4)
        std::memcpy(&kind, message, 4);
    return kind;
}
