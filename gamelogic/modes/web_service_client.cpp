/*
 * Takes a query from building to answer, one pending at a time. BeginQuery opens a record,
 * AddParameter fills it while it is idle, and Submit makes it the pending one; Answer or Fail then
 * reaches it through m_pending. That pointer refers to the caller's own record, which therefore
 * has to stay in place until it is answered, failed or released. Parsed answers are allocated from
 * the client's heap, so records are reset while the client still lives.
 */
#include "gamelogic/modes/web_service_client.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "network/network_request_pool.h"
#include "player/save/json_document.h"
#include "network/network_module.h"

namespace web_service_client_detail
{
// Copies the text when it fits with its terminator.
bool CopyText(char* out, uint32_t capacity, const char* text)
{
    if (text == nullptr)
        return false;
    const size_t length = std::strlen(text);
    // A text as long as the capacity is refused, since the terminator needs a place: 31 characters
    // fit in 32.
    if (length >= capacity)
        return false;
    std::memcpy(out, text, length + 1);
    return true;
}
} // namespace web_service_client_detail

void WebServiceClient::FreeAnswer(Query& query)
{
    JsonValue::Destroy(query.answer, &m_heap);
    query.answer = nullptr;
}

void WebServiceClient::Reset(Query& query)
{
    // Without this a later answer would be written into a record that its caller has closed or
    // reopened.
    if (m_pending == &query)
        m_pending = nullptr;
    FreeAnswer(query);
    query.open = 0;
    query.state = kIdle;
    query.request = 0;
    query.component[0] = 0;
    query.parameterCount = 0;
}

bool WebServiceClient::BeginQuery(Query& query, const char* component)
{
    Reset(query);
    if (!web_service_client_detail::CopyText(query.component, kComponentCapacity, component))
        return false;
    query.open = 1;
    return true;
}

bool WebServiceClient::AddParameter(Query& query, const char* name, const char* value)
{
    if (query.open == 0 || query.state != kIdle || query.parameterCount >= kMaxParameters)
        return false;
    Parameter& p = query.parameters[query.parameterCount];
    if (!web_service_client_detail::CopyText(p.name, kNameCapacity, name) ||
        !web_service_client_detail::CopyText(p.value, kValueCapacity, value))
        return false;
    // Counted only after both copies, so a name whose value was refused stays out of the query and
    // the next call overwrites it.
    ++query.parameterCount;
    return true;
}

bool WebServiceClient::AddParameter(Query& query, const char* name, int64_t value)
{
    // The longest int64_t text is 20 characters with its sign, so 24 bytes also hold the
    // terminator.
    char text[24];
    std::snprintf(text, sizeof text, "%" PRId64, value);
    return AddParameter(query, name, text);
}

void WebServiceClient::Submit(Query& query)
{
    if (query.open == 0)
        return;
    const NetworkModuleState* network = NetworkModuleState::Published();
    if (network == nullptr || !network->IsLoggedInToServer() || (m_pending != nullptr && m_pending != &query))
    {
        query.state = kNotSent;
        return;
    }
    query.state = kSent;
    query.request = m_nextRequest++;
    m_pending = &query;
}

void WebServiceClient::Release(Query& query)
{
    Reset(query);
}

bool WebServiceClient::Answer(const char* text, uint32_t length)
{
    if (m_pending == nullptr)
        return false;
    Query& query = *m_pending;
    // Cleared before parsing, so the client is free for another query however the parse ends.
    m_pending = nullptr;
    FreeAnswer(query);
    JsonParser parser(&m_heap);
    JsonValue* root = text != nullptr ? parser.Parse(text, length) : nullptr;
    if (root == nullptr || root->kind != kJsonObject)
    {
        JsonValue::Destroy(root, &m_heap);
        query.state = kFailed;
        return true;
    }
    query.answer = root;
    query.state = kAnswered;
    return true;
}

bool WebServiceClient::Fail()
{
    if (m_pending == nullptr)
        return false;
    m_pending->state = kFailed;
    m_pending = nullptr;
    return true;
}

const JsonObject* WebServiceClient::GetAnswerObject(const Query& query)
{
    if (query.open == 0 || query.state != kAnswered || query.answer == nullptr || query.answer->kind != kJsonObject)
        return nullptr;
    return static_cast<const JsonObject*>(query.answer);
}
