#pragma once
#include <cstdint>

// Results every device operation and every request callback of the game's file system give.
constexpr int32_t DovResultOk = 0;
constexpr int32_t DovResultFailed = -2;  // failure, or not supported by the device
constexpr int32_t DovResultClosing = -3; // refused: the file system is closing or stopped

// Operation codes handed to a device's error handler.
constexpr uint32_t DovErrorRead = 0;
constexpr uint32_t DovErrorSeek = 1;
constexpr uint32_t DovErrorOpen = 2;
constexpr uint32_t DovErrorClose = 4;

// One device of the file system: a root device owns a request thread, a layered device sits on
// another one and runs on its thread. Every operation not overridden answers DovResultFailed.
// The "file" is the device's own record for an open file; callers hand it back unchanged.
class DovDevice
{
public:
    using ErrorHandler = bool (*)(uint32_t operation);

    virtual ~DovDevice() = default;

    virtual int32_t OnThreadStart() { return DovResultFailed; }
    virtual int32_t Open(const char* path, uint32_t mode, void** file);
    // Open-like path operation (request kind 11); no device of the game has one.
    virtual int32_t PathOpenOperation(const char* path, uint32_t a, uint32_t b, void** file);
    virtual int32_t Close(void* file);
    virtual int32_t Delete(const char* path);
    virtual int32_t Rename(const char* oldPath, const char* newPath);
    virtual int32_t Read(void* file, void* buffer, uint32_t size, uint32_t* bytes);
    virtual int32_t Write(void* file, const void* buffer, uint32_t size, uint32_t* bytes);
    virtual int32_t Seek(void* file, uint64_t position, uint64_t* newPosition);
    // Kinds 4 to 8: argument shapes only; none of the game's devices implements them.
    virtual int32_t PathQuery(const char* path, uint64_t* answer);
    virtual int32_t PathOperation(const char* path, uint32_t a, uint32_t b);
    virtual int32_t PathQueryWithAnswers(const char* path, uint32_t a, uint32_t b, uint32_t* answer,
                                         uint64_t* answer64);
    virtual int32_t FileOperation(void* file);
    virtual int32_t FileQueryWithAnswer(void* file, uint32_t a, uint32_t b, uint32_t* answer);
    virtual int32_t OnThreadEnd() { return DovResultFailed; }

    DovDevice* Underlying() const { return m_underlying; }
    ErrorHandler GetErrorHandler() const { return m_errorHandler; }

protected:
    // Tells the error handler, when there is one, which operation failed.
    void ReportError(uint32_t operation) const
    {
        if (m_errorHandler)
            m_errorHandler(operation);
    }

private:
    friend class DovFileSystem;
    DovDevice* m_underlying = nullptr; // null for a root device
    ErrorHandler m_errorHandler = nullptr;
};

// Completion of one request: 0 success, -2 failure or unsupported, -3 closing. The value is the
// byte count of a transfer or the 64-bit answer of a query, split in halves.
using DovFileCallback = void (*)(int32_t result, DovDevice* device, void* file, uint32_t valueLow,
                                 uint32_t valueHigh, void* userData);
