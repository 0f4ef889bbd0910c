/*
 * Each path call builds the prefixed path in a local buffer through Form and passes it to
 * Underlying(), whose result is returned as is. Open hands out the file pointer set by the device
 * below, so Read, Write, Seek and Close can forward it without any translation. Without a device
 * below, or with a path that cannot be formed, a call ends here, in the DovDevice base version or
 * with DovResultFailed.
 */
#include "app/filesystem/dov_prefix_device.h"

#include "core/text/bounded_print.h"

#include <cstring>

// Null counts as an empty prefix. A prefix of 260 characters just fits with its terminator; one of
// 261 is refused, and the previous prefix is lost too.
bool DovPrefixDevice::SetPrefix(const char* prefix)
{
    const size_t length = prefix ? std::strlen(prefix) : 0;
    if (length + 1 > sizeof m_prefix)
    {
        m_prefix[0] = 0;
        return false;
    }
    std::memcpy(m_prefix, prefix ? prefix : "", length + 1);
    return true;
}

// The caller's buffer must hold DovPrefixPathSize bytes; it is written only on success.
bool DovPrefixDevice::Form(const char* format, const char* path, char* out) const
{
    if (!path)
        return false;
    // One byte larger than a permitted path, so a result of 261 characters is still formatted
    // whole and then refused by the length check: 261 + 1 > 261.
    char formed[DovPrefixPathSize + 1];
    const int n = FormatToBuffer(formed, sizeof formed, format, m_prefix, path);
    if (n < 0 || size_t(n) + 1 > DovPrefixPathSize)
        return false;
    std::memcpy(out, formed, size_t(n) + 1);
    return true;
}

int32_t DovPrefixDevice::Open(const char* path, uint32_t mode, void** file)
{
    char formed[DovPrefixPathSize];
    // The device test comes first, and formed is only read once Form has filled it. The base
    // version receives the path without the prefix.
    if (!Underlying() || !Form("%s%s", path, formed))
        return DovDevice::Open(path, mode, file);
    return Underlying()->Open(formed, mode, file);
}

int32_t DovPrefixDevice::PathOpenOperation(const char* path, uint32_t a, uint32_t b, void** file)
{
    char formed[DovPrefixPathSize];
    if (!Underlying() || !Form("%s%s", path, formed))
        return DovDevice::PathOpenOperation(path, a, b, file);
    return Underlying()->PathOpenOperation(formed, a, b, file);
}

int32_t DovPrefixDevice::Close(void* file)
{
    return Underlying() ? Underlying()->Close(file) : DovResultFailed;
}

int32_t DovPrefixDevice::Delete(const char* path)
{
    char formed[DovPrefixPathSize];
    if (!Underlying() || !Form("%s%s", path, formed))
        return DovResultFailed;
    return Underlying()->Delete(formed);
}

int32_t DovPrefixDevice::Rename(const char* oldPath, const char* newPath)
{
    char formedOld[DovPrefixPathSize];
    char formedNew[DovPrefixPathSize];
    // Both paths must be formed before the device below is called, so a failure on either renames
    // nothing.
    if (!Underlying() || !Form("%s%s", oldPath, formedOld) || !Form("%s%s", newPath, formedNew))
        return DovResultFailed;
    return Underlying()->Rename(formedOld, formedNew);
}

int32_t DovPrefixDevice::Read(void* file, void* buffer, uint32_t size, uint32_t* bytes)
{
    return Underlying() ? Underlying()->Read(file, buffer, size, bytes)
                        : DovDevice::Read(file, buffer, size, bytes);
}

int32_t DovPrefixDevice::Write(void* file, const void* buffer, uint32_t size, uint32_t* bytes)
{
    return Underlying() ? Underlying()->Write(file, buffer, size, bytes)
                        : DovDevice::Write(file, buffer, size, bytes);
}

int32_t DovPrefixDevice::Seek(void* file, uint64_t position, uint64_t* newPosition)
{
    return Underlying() ? Underlying()->Seek(file, position, newPosition)
                        : DovDevice::Seek(file, position, newPosition);
}

int32_t DovPrefixDevice::PathQuery(const char* path, uint64_t* answer)
{
    char formed[DovPrefixPathSize];
    if (!Underlying() || !Form("%s%s", path, formed))
        return DovDevice::PathQuery(path, answer);
    return Underlying()->PathQuery(formed, answer);
}

int32_t DovPrefixDevice::PathOperation(const char* path, uint32_t a, uint32_t b)
{
    char formed[DovPrefixPathSize];
    // This format adds a slash: "/dir" and "x" give "/dir/x". Prefix and path together may
    // therefore have 259 characters here, not 260.
    if (!Underlying() || !Form("%s/%s", path, formed))
        return DovResultFailed;
    return Underlying()->PathOperation(formed, a, b);
}

int32_t DovPrefixDevice::PathQueryWithAnswers(const char* path, uint32_t a, uint32_t b, uint32_t* answer,
                                              uint64_t* answer64)
{
    char formed[DovPrefixPathSize];
    if (!Underlying() || !Form("%s%s", path, formed))
        return DovDevice::PathQueryWithAnswers(path, a, b, answer, answer64);
    return Underlying()->PathQueryWithAnswers(formed, a, b, answer, answer64);
}
