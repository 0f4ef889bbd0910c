#pragma once
#include <cstddef>
#include <cstdint>

struct ProtoHttpRefT;

// The GET of one legal-document text through the networking SDK's HTTP client, polled from the
// hub's idle pass. The body arrives without a known length: it is gathered in chunks of the
// client's buffer size and then copied once into one zero-terminated text of exactly its size.
// The host and path come from the service, so the address is checked before anything is sent.
namespace Fenra
{
constexpr size_t kLegalDocumentChunkSize = 50000;
// A body beyond this ends the fetch as failed.
constexpr size_t kLegalDocumentMaxBytes = size_t(1) << 20;
constexpr size_t kLegalDocumentUrlSize = 300;
// The longest host or path taken.
constexpr size_t kLegalDocumentPartMax = 127;
constexpr uint32_t kLegalDocumentMemGroupId = 0x6FFFFFFF;

// url := host immediately followed by path. False (and url "") unless the host begins with
// "http://" or "https://" (in any case), neither part is longer than kLegalDocumentPartMax, neither holds a
// space or a control character, and the whole fits in size.
bool buildLegalDocumentUrl(char* url, size_t size, const char* host, const char* path);

class LegalDocumentFetch
{
public:
    enum class Progress
    {
        kRunning,
        kComplete,
        kFailed,
    };

    LegalDocumentFetch() = default;
    ~LegalDocumentFetch() { end(); }
    LegalDocumentFetch(const LegalDocumentFetch&) = delete;
    LegalDocumentFetch& operator=(const LegalDocumentFetch&) = delete;

    // Ends a fetch still running, makes the client and sends the GET; with plainTextHeader the
    // request asks for plain text. False when the client could not be made or the request
    // could not start; nothing is then held.
    bool start(const char* url, bool plainTextHeader);
    // One poll of a running fetch. kComplete once the whole body is in: the client is gone and
    // takeText hands the text over. kFailed when the request failed, the server answered with
    // an error status, the body passed kLegalDocumentMaxBytes or memory ran out: everything is
    // released.
    Progress poll();
    // The finished text, now the caller's (memory group 1); null when there is none.
    char* takeText();
    // Releases the client, the chunks and any text not taken.
    void end();

    bool isRunning() const { return m_client != nullptr; }
    size_t getReceivedBytes() const { return m_received; }

private:
    struct Chunk
    {
        Chunk* newer;
        Chunk* older;
        char* buffer;
        size_t used;
    };

    bool pushChunk();
    void freeChunks();
    bool assemble();

    ProtoHttpRefT* m_client = nullptr;
    char* m_text = nullptr;
    size_t m_received = 0;
    Chunk* m_newest = nullptr;
    Chunk* m_oldest = nullptr;
};
} // namespace Fenra
