#pragma once
// A download streamed into a ring the requester supplies (request kind 32). The HTTP request
// manager writes into the ring as the answer arrives and stops while it is full; the requester
// reads through an HttpStreamReader it gets in the request's one event, on the main thread, while
// the download runs. The control block sits at the start of the requester's memory block and the
// ring fills the rest.
#include <cstdint>
#include <thread>

struct HttpStreamBuffer
{
    static constexpr uint32_t kUrlCharacters = 127;

    char* data = nullptr;
    uint32_t capacity = 0;
    uint32_t held = 0;
    uint64_t totalRead = 0;
    uint32_t readIndex = 0;
    uint32_t writeIndex = 0;
    uint8_t readerBusy = 0;
    uint8_t writerBusy = 0;
    uint8_t finished = 0;
    uint8_t failed = 0;
    char url[kUrlCharacters + 1] = {};
    std::thread::id creator;

    void Init(char* ring, uint32_t ringBytes, const char* address);
    // The contiguous run the writer may fill next (0 while the ring is full).
    uint32_t FreeRun() const;
    void Produce(uint32_t n);
};

class HttpStreamReader
{
public:
    HttpStreamReader() = default;
    explicit HttpStreamReader(HttpStreamBuffer* buffer) : m_buffer(buffer) {}
    HttpStreamReader(const HttpStreamReader&) = default;
    HttpStreamReader& operator=(const HttpStreamReader&) = default;

    // The reader's operations in their table order; the destructor comes after them.
    // False with (null, 0) while the ring holds nothing; else the run from the read index (to the
    // write index, or to the end of the ring when that is not ahead). Marks the reader busy.
    virtual bool GetReadRegion(const char** region, uint32_t* length);
    // Takes n bytes of the region and clears the busy mark.
    virtual void Consume(uint32_t n);
    // Copies up to length bytes into destination (drops them when it is null); the bytes taken.
    virtual uint32_t Read(uint32_t length, void* destination);
    // Does nothing for a download.
    virtual void Unused3(uint32_t, uint32_t) {}
    virtual uint64_t TotalRead() const;
    virtual bool IsValid() const { return m_buffer != nullptr; }
    virtual uint32_t Available() const;
    // Does nothing for a download.
    virtual void Unused7() {}
    // The download ended with the whole answer.
    virtual bool IsFinished() const;
    // Always false for a download.
    virtual bool Unused9() const { return false; }
    // The same as Read.
    virtual uint32_t ReadBytes(uint32_t length, void* destination) { return Read(length, destination); }
    virtual ~HttpStreamReader() = default;

private:
    HttpStreamBuffer* m_buffer = nullptr;
};

// The stream's event record: the request id, then the reader by value.
struct HttpStreamEvent
{
    uint32_t requestId;
    HttpStreamReader reader;
};
static_assert(sizeof(HttpStreamReader) == 16 && sizeof(HttpStreamEvent) == 24, "pointer-sized handle and record");
