#pragma once
#include <cstdint>

#include "app/filesystem/file_stream.h"

// What the loader reads a bundle through: the file stream's reading calls behind a small
// interface, so the header-bundle pair stream and test streams can stand in for it. Status
// words are the file stream's (closed, closing, opening, open, failed).
class BundleStream
{
public:
    virtual ~BundleStream() = default;

    // Starts the open; false when it cannot start.
    virtual bool Open(const char* name, void* buffer, uint32_t bufferSize, bool useDiskCache) = 0;
    virtual int32_t Status() = 0;
    // Up to count bytes that have arrived; a null destination skips them.
    virtual uint32_t Read(uint32_t count, void* destination) = 0;
    virtual uint64_t Position() = 0;
    virtual uint32_t BytesAvailable() = 0;
    // The file has been delivered to its end: nothing more will come.
    virtual bool Exhausted() = 0;
    virtual void RequestClose() = 0;

    // Open, or closed again without ever opening (a failed open).
    bool IsOpen() { return Status() == FileStreamOpen; }
};

// A bundle read from the game's file system.
class FileBundleStream : public BundleStream
{
public:
    // Read-ahead blocks, their priorities and the disk-cache throttle the loader opens with.
    static constexpr int32_t Blocks = 80;
    static constexpr int32_t CachedBlocks = 80;
    static constexpr uint32_t CacheThrottle = 15360;

    FileBundleStream() { m_stream.Construct(nullptr, 0); }
    bool Open(const char* name, void* buffer, uint32_t bufferSize, bool useDiskCache) override;
    int32_t Status() override { return m_stream.State(); }
    uint32_t Read(uint32_t count, void* destination) override { return m_stream.Read(count, destination); }
    uint64_t Position() override { return m_stream.GetPosition(); }
    uint32_t BytesAvailable() override { return m_stream.GetBufferedBytes(); }
    bool Exhausted() override;
    void RequestClose() override { m_stream.RequestClose(); }

    FileStream& GetFileStream() { return m_stream; }

private:
    FileStream m_stream;
};

// A bundle whose bytes are already in memory (a downloaded copy): open at once, everything
// available, nothing to wait for. The bytes stay the caller's and must outlive the load.
class MemoryBundleStream : public BundleStream
{
public:
    // Opens over the bytes; false (and closed) without any.
    bool Attach(const void* data, uint32_t size);
    // Memory bundles are opened with Attach; a name is refused.
    bool Open(const char*, void*, uint32_t, bool) override { return false; }
    int32_t Status() override { return m_state; }
    uint32_t Read(uint32_t count, void* destination) override;
    uint64_t Position() override { return m_position; }
    uint32_t BytesAvailable() override { return m_state == FileStreamOpen ? m_size - m_position : 0; }
    bool Exhausted() override { return m_state != FileStreamOpen || m_position == m_size; }
    void RequestClose() override;

private:
    const uint8_t* m_data = nullptr;
    uint32_t m_size = 0;
    uint32_t m_position = 0;
    int32_t m_state = FileStreamClosed;
};

// The stream of a bundle loaded with a header bundle. Only the header pass reads through it:
// it delivers the header bundle's bytes from an inner stream over the header name. The two
// request words and the pointer are kept as they came; nothing here reads them.
class PairStream : public BundleStream
{
public:
    explicit PairStream(BundleStream* inner = nullptr) : m_inner(inner != nullptr ? inner : &m_own) {}

    // Opens the header bundle into the buffer.
    bool OpenPair(uint32_t word, const char* headerName, uint32_t pointer, const char* bundleName,
                  uint8_t hasHeader, void* buffer, uint32_t bufferSize, bool useDiskCache);
    // Closes the inner stream; the pair is free again at once.
    void Close();

    bool Open(const char* name, void* buffer, uint32_t bufferSize, bool useDiskCache) override
    {
        return m_inner->Open(name, buffer, bufferSize, useDiskCache);
    }
    int32_t Status() override { return m_inner->Status(); }
    uint32_t Read(uint32_t count, void* destination) override { return m_inner->Read(count, destination); }
    uint64_t Position() override { return m_inner->Position(); }
    uint32_t BytesAvailable() override { return m_inner->BytesAvailable(); }
    bool Exhausted() override { return m_inner->Exhausted(); }
    void RequestClose() override { m_inner->RequestClose(); }

    void SetInner(BundleStream* inner) { m_inner = inner != nullptr ? inner : &m_own; }
    uint32_t GetWord() const { return m_word; }
    uint32_t GetPointer() const { return m_pointer; }
    uint8_t GetHasHeader() const { return m_hasHeader; }
    const char* GetBundleName() const { return m_bundleName; }

private:
    FileBundleStream m_own;
    BundleStream* m_inner;
    uint32_t m_word = 0;
    uint32_t m_pointer = 0;
    uint8_t m_hasHeader = 0;
    char m_bundleName[104] = {};
};
