#pragma once
#include <cstdint>

struct ProtoHttpRefT;

// Fetches one small text document over HTTP into a fixed 8 KB buffer. Driven by the owner's
// frame: Start, then Update until the state leaves Fetching.
class WebTextFetch
{
public:
    enum State : uint32_t
    {
        kUnused = 0,
        kIdle = 1,
        kFetching = 2,
        kDone = 3,
    };
    static constexpr uint32_t kTextCapacity = 8192;

    // State unused, text and length cleared. The client (may be null until set) is the HTTP
    // client the fetches go through; Release destroys it.
    void Init(ProtoHttpRefT* client);
    // Starts a GET of the URL and returns its result. A request the client refuses leaves the
    // fetch idle rather than waiting on nothing.
    int32_t Start(const char* url, uint16_t value);
    void Update();
    // When fetching: drops the request and goes idle.
    void Cancel();
    // Idle, length and value 0.
    void Reset();
    void Release();

    uint32_t GetLength() const { return m_length; }
    bool IsActive() const { return m_state != kUnused; }
    uint32_t GetState() const { return m_state; }
    const char* GetText() const { return m_text; }
    uint16_t GetValue() const { return m_value; }

private:
    void EndIdle();

    ProtoHttpRefT* m_client = nullptr;
    uint32_t m_state = kUnused;
    char m_text[kTextCapacity] = {};
    uint32_t m_length = 0;
    uint16_t m_value = 0;
};
