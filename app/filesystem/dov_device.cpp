/*
 * Supplies the base behaviour that a concrete device inherits for operations it leaves out.
 * Handles, byte counts and answers are cleared through whichever result pointers the caller
 * supplied before DovResultFailed is returned, so a caller that reads them after a failure finds
 * null or zero instead of an old value.
 */
#include "app/filesystem/dov_device.h"

// A device answers "not supported" for every operation it does not override.

int32_t DovDevice::Open(const char*, uint32_t, void** file)
{
    if (file)
        *file = nullptr;
    return DovResultFailed;
}

int32_t DovDevice::PathOpenOperation(const char*, uint32_t, uint32_t, void** file)
{
    if (file)
        *file = nullptr;
    return DovResultFailed;
}

int32_t DovDevice::Close(void*)
{
    return DovResultFailed;
}

int32_t DovDevice::Delete(const char*)
{
    return DovResultFailed;
}

int32_t DovDevice::Rename(const char*, const char*)
{
    return DovResultFailed;
}

int32_t DovDevice::Read(void*, void*, uint32_t, uint32_t* bytes)
{
    // Only the count is cleared; the caller's buffer keeps its old content.
    if (bytes)
        *bytes = 0;
    return DovResultFailed;
}

int32_t DovDevice::Write(void*, const void*, uint32_t, uint32_t* bytes)
{
    if (bytes)
        *bytes = 0;
    return DovResultFailed;
}

int32_t DovDevice::Seek(void*, uint64_t, uint64_t* newPosition)
{
    // The zero does not mean that the file was moved to its start; only the result code tells.
    if (newPosition)
        *newPosition = 0;
    return DovResultFailed;
}

int32_t DovDevice::PathQuery(const char*, uint64_t* answer)
{
    if (answer)
        *answer = 0;
    return DovResultFailed;
}

int32_t DovDevice::PathOperation(const char*, uint32_t, uint32_t)
{
    return DovResultFailed;
}

int32_t DovDevice::PathQueryWithAnswers(const char*, uint32_t, uint32_t, uint32_t* answer, uint64_t* answer64)
{
    // The two answers are tested separately, so a caller may ask for either one alone.
    if (answer)
        *answer = 0;
    if (answer64)
        *answer64 = 0;
    return DovResultFailed;
}

int32_t DovDevice::FileOperation(void*)
{
    return DovResultFailed;
}

int32_t DovDevice::FileQueryWithAnswer(void*, uint32_t, uint32_t, uint32_t* answer)
{
    if (answer)
        *answer = 0;
    return DovResultFailed;
}
