/*
 * Joins a host and a path into an address, then downloads the text behind it with the SDK's HTTP
 * client. start makes the client and sends the GET, and each poll drains what has arrived into a
 * linked list of fixed-size chunks. Once the body is done, assemble joins the chunks into one
 * terminated text, which takeText hands over. m_client doubles as the running flag. end releases
 * whatever is still held; start, a poll that fails mid-fetch and the destructor all go through it.
 */
#include "online/client/login/legal_document_fetch.h"

#include <cstring>
#include <new>
#include <strings.h>

#include "netsdk/proto/proto_http.h"
#include "online/client/core/memory_groups.h"
#include "online/client/core/network_sdk_calls.h"

namespace Fenra
{
namespace
{
// Where a text from the service may not go into an address: nothing that could end the request
// line or add a header.
bool isSafeUrlPart(const char* text, size_t length)
{
    for (size_t i = 0; i < length; ++i)
    {
        // Unsigned, because bytes from 0x80 up would be negative where char is signed and fail the
        // <= 0x20 test. As it is, they pass.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c <= 0x20 || c == 0x7F)
            return false;
    }
    return true;
}

bool hasWebScheme(const char* host)
{
    return strncasecmp(host, "http://", 7) == 0 || strncasecmp(host, "https://", 8) == 0;
}

constexpr char kPlainTextHeader[] = "Content-Type: text/plain\r\n";
} // namespace

bool buildLegalDocumentUrl(char* url, size_t size, const char* host, const char* path)
{
    if (url == nullptr || size == 0)
        return false;
    url[0] = '\0';
    if (host == nullptr || path == nullptr)
        return false;
    // Counting stops at 128, which is enough to tell that a part is too long without reading the
    // rest of it.
    const size_t hostLength = strnlen(host, kLegalDocumentPartMax + 1);
    const size_t pathLength = strnlen(path, kLegalDocumentPartMax + 1);
    if (hostLength > kLegalDocumentPartMax || pathLength > kLegalDocumentPartMax)
        return false;
    if (!hasWebScheme(host) || !isSafeUrlPart(host, hostLength) || !isSafeUrlPart(path, pathLength))
        return false;
    // Equality is refused too, to keep a byte for the terminator: 19 + 0 characters fit a size of
    // 20, 19 + 1 do not.
    if (hostLength + pathLength >= size)
        return false;
    std::memcpy(url, host, hostLength);
    std::memcpy(url + hostLength, path, pathLength);
    url[hostLength + pathLength] = '\0';
    return true;
}

bool LegalDocumentFetch::start(const char* url, bool plainTextHeader)
{
    end();
    const NetworkSdkCalls& sdk = networkSdk();
    sdk.memGroupPush(kLegalDocumentMemGroupId, uintptr_t(getMemoryGroupAllocator(kDefaultMemoryGroup)));
    m_client = ProtoHttpCreate(int32_t(kLegalDocumentChunkSize));
    // Popped before the null check, so push and pop stay paired when no client was made.
    sdk.memGroupPop();
    if (m_client == nullptr)
        return false;
    if (plainTextHeader)
    {
        char header[64];
        std::memcpy(header, kPlainTextHeader, sizeof kPlainTextHeader);
        ProtoHttpControl(m_client, ProtoHttpSelector("apnd"), 0, 0, header);
    }
    if (ProtoHttpGet(m_client, url, 0) < 0)
    {
        end();
        return false;
    }
    return true;
}

bool LegalDocumentFetch::pushChunk()
{
    void* node = allocateInMemoryGroup(kDefaultMemoryGroup, uint32_t(sizeof(Chunk)));
    if (node == nullptr)
        return false;
    auto* buffer =
        static_cast<char*>(allocateInMemoryGroup(kDefaultMemoryGroup, uint32_t(kLegalDocumentChunkSize)));
    if (buffer == nullptr)
    {
        freeInMemoryGroup(kDefaultMemoryGroup, node);
        return false;
    }
    // The list is touched only after both allocations succeeded, so a failed push leaves it as it
    // was.
    auto* chunk = new (node) Chunk{nullptr, m_newest, buffer, 0};
    if (m_newest != nullptr)
        m_newest->newer = chunk;
    else
        m_oldest = chunk;
    m_newest = chunk;
    return true;
}

void LegalDocumentFetch::freeChunks()
{
    while (m_oldest != nullptr)
    {
        Chunk* chunk = m_oldest;
        m_oldest = chunk->newer;
        freeInMemoryGroup(kDefaultMemoryGroup, chunk->buffer);
        chunk->~Chunk();
        freeInMemoryGroup(kDefaultMemoryGroup, chunk);
    }
    m_newest = nullptr;
}

bool LegalDocumentFetch::assemble()
{
    // Allocated before anything is released, so on failure the client and chunks are still there
    // for poll's end(). The used counts add up to m_received, since poll raises both by the same
    // amount, so the copy fills the text exactly.
    auto* text = static_cast<char*>(allocateInMemoryGroup(kDefaultMemoryGroup, uint32_t(m_received + 1)));
    if (text == nullptr)
        return false;
    ProtoHttpDestroy(m_client);
    m_client = nullptr;
    size_t at = 0;
    for (Chunk* chunk = m_oldest; chunk != nullptr; chunk = chunk->newer)
    {
        std::memcpy(text + at, chunk->buffer, chunk->used);
        at += chunk->used;
    }
    freeChunks();
    text[at] = '\0';
    if (m_text != nullptr)
        freeInMemoryGroup(kDefaultMemoryGroup, m_text);
    m_text = text;
    return true;
}

LegalDocumentFetch::Progress LegalDocumentFetch::poll()
{
    // A finished fetch keeps answering kComplete until takeText; after that the answer is kFailed,
    // as for a fetch never started.
    if (m_client == nullptr)
        return m_text != nullptr ? Progress::kComplete : Progress::kFailed;
    ProtoHttpUpdate(m_client);
    if (ProtoHttpStatus(m_client, ProtoHttpSelector("done"), nullptr, 0) < 0)
    {
        end();
        return Progress::kFailed;
    }
    int32_t result = 0;
    for (;;)
    {
        // Receiving needs free room even to learn that the body is over: a body of exactly 50000
        // bytes takes a second chunk that stays empty.
        if (m_newest == nullptr || m_newest->used == kLegalDocumentChunkSize)
        {
            // The limit is tested here only at chunk boundaries. After 20 chunks (1000000 bytes) a
            // 21st is still allowed, so up to 1050000 bytes can be gathered; the exact test
            // against 1048576 follows once the body is done.
            if (m_received >= kLegalDocumentMaxBytes || !pushChunk())
            {
                end();
                return Progress::kFailed;
            }
        }
        Chunk* chunk = m_newest;
        result = ProtoHttpRecv(m_client, chunk->buffer + chunk->used, 1,
                               int32_t(kLegalDocumentChunkSize - chunk->used));
        if (result <= 0)
            break;
        chunk->used += size_t(result);
        m_received += size_t(result);
    }
    // Otherwise the chunks keep what came and the next poll continues at the same place. Below,
    // the status code has to be read before assemble, which destroys the client.
    if (result != PROTOHTTP_RECVDONE)
        return Progress::kRunning;
    // An error page is not the document.
    if (ProtoHttpStatus(m_client, ProtoHttpSelector("code"), nullptr, 0) >= 400 ||
        m_received > kLegalDocumentMaxBytes || !assemble())
    {
        end();
        return Progress::kFailed;
    }
    return Progress::kComplete;
}

// Clearing m_text passes ownership on: a later end() or start() no longer frees the text, and a
// second call returns null.
char* LegalDocumentFetch::takeText()
{
    char* text = m_text;
    m_text = nullptr;
    return text;
}

void LegalDocumentFetch::end()
{
    freeChunks();
    if (m_text != nullptr)
        freeInMemoryGroup(kDefaultMemoryGroup, m_text);
    m_text = nullptr;
    if (m_client != nullptr)
        ProtoHttpDestroy(m_client);
    m_client = nullptr;
    m_received = 0;
}
} // namespace Fenra
