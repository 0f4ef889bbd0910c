#pragma once
#include <cstdint>

class FileStream;

// The reader interface the loaders read through. This base reads a FileStream: the pointer
// hand-out and Advance hold the stream's lock; the other members rely on the stream's own
// locking. MemoryReader serves the same slots from memory.
class StreamReader
{
public:
    StreamReader() = default;
    virtual ~StreamReader() = default;
    StreamReader(const StreamReader&) = delete;
    StreamReader& operator=(const StreamReader&) = delete;

    virtual bool GetReadPointer(const uint8_t** pointer, uint32_t* size);
    virtual void Advance(uint32_t count);
    virtual uint32_t Read(uint32_t count, void* destination);
    virtual void Seek(uint64_t position);
    virtual uint64_t GetPosition();
    virtual bool IsValid();
    virtual uint32_t GetAvailable();
    // Kept in its place of the interface; the stream has nothing to do here.
    virtual void Unused7() {}
    virtual bool AtEnd();
    virtual void Unused9() {}
    // Attaches a FileStream (a MemoryReader takes its disk cache here instead).
    virtual void SetSource(void* source);

    StreamReader* Attach(FileStream* stream)
    {
        m_stream = stream;
        return this;
    }
    FileStream* Stream() const { return m_stream; }

protected:
    FileStream* m_stream = nullptr;
};
