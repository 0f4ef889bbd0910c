/*
 * Runs an HTTP GET as a polled state machine. Start issues the request on the client given to
 * Init, and Update drives that client, then looks at time-out, body and status code in that order.
 * A fetch ends in kDone with a terminated text, or in kIdle with length 0.
 */
#include "netsdk/web_text_fetch.h"

#include "netsdk/proto/proto_http.h"

void WebTextFetch::Init(ProtoHttpRefT* client)
{
    m_client = client;
    m_state = kUnused;
    m_text[0] = '\0';
    m_length = 0;
    m_value = 0;
}

int32_t WebTextFetch::Start(const char* url, uint16_t value)
{
    m_length = 0;
    m_value = value;
    const int32_t result = ProtoHttpGet(m_client, url, 0);
    m_state = result < 0 ? kIdle : kFetching;
    return result;
}

void WebTextFetch::EndIdle()
{
    m_state = kIdle;
    m_length = 0;
}

void WebTextFetch::Update()
{
    if (m_state != kFetching)
        return;
    ProtoHttpUpdate(m_client);
    if (ProtoHttpStatus(m_client, ProtoHttpSelector("time"), nullptr, 0) >= 1)
    {
        EndIdle();
        return;
    }
    const int32_t received = ProtoHttpRecvAll(m_client, m_text, int32_t(kTextCapacity));
    const int32_t done = ProtoHttpStatus(m_client, ProtoHttpSelector("done"), nullptr, 0);
    // Receiving 0 bytes ends the fetch only when done is above 0, as an empty document; until then
    // it means waiting.
    if (received > 0 || (received == 0 && done > 0))
    {
        const int32_t code = ProtoHttpStatus(m_client, ProtoHttpSelector("code"), nullptr, 0);
        // Whole-number division rounds down to the hundred: 499 becomes 400 and is refused, while
        // 600 stays 600 and its body is kept.
        const int32_t hundreds = code / 100 * 100;
        if (hundreds == 400 || hundreds == 500)
        {
            EndIdle();
            return;
        }
        const uint32_t length = uint32_t(received) < kTextCapacity ? uint32_t(received) : kTextCapacity - 1;
        m_text[length] = '\0';
        m_length = length;
        m_state = kDone;
        return;
    }
    // A body still on its way is not a failure: keep waiting unless the client gave up.
    if (done < 0 || (received < 0 && received != PROTOHTTP_RECVWAIT))
        EndIdle();
}

void WebTextFetch::Cancel()
{
    if (m_state != kFetching)
        return;
    ProtoHttpAbort(m_client);
    m_state = kIdle;
}

void WebTextFetch::Reset()
{
    m_state = kIdle;
    m_length = 0;
    m_value = 0;
}

void WebTextFetch::Release()
{
    ProtoHttpDestroy(m_client);
    m_client = nullptr;
}
