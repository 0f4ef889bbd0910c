#pragma once
#include "app/filesystem/dov_device.h"

#include <cstddef>

// Formed paths of the prefix device: 260 characters and the terminator.
constexpr size_t DovPrefixPathSize = 261;

// A layered device: puts its prefix in front of every path and hands the operation to the
// device below; file operations pass through unchanged.
class DovPrefixDevice : public DovDevice
{
public:
    DovPrefixDevice() { m_prefix[0] = 0; }
    // False (and the prefix cleared) when it does not fit.
    bool SetPrefix(const char* prefix);
    const char* Prefix() const { return m_prefix; }

    int32_t OnThreadStart() override { return DovResultOk; }
    int32_t Open(const char* path, uint32_t mode, void** file) override;
    int32_t PathOpenOperation(const char* path, uint32_t a, uint32_t b, void** file) override;
    int32_t Close(void* file) override;
    int32_t Delete(const char* path) override;
    int32_t Rename(const char* oldPath, const char* newPath) override;
    int32_t Read(void* file, void* buffer, uint32_t size, uint32_t* bytes) override;
    int32_t Write(void* file, const void* buffer, uint32_t size, uint32_t* bytes) override;
    int32_t Seek(void* file, uint64_t position, uint64_t* newPosition) override;
    int32_t PathQuery(const char* path, uint64_t* answer) override;
    int32_t PathOperation(const char* path, uint32_t a, uint32_t b) override;
    int32_t PathQueryWithAnswers(const char* path, uint32_t a, uint32_t b, uint32_t* answer,
                                 uint64_t* answer64) override;

private:
    // "%s%s" (or "%s/%s") of the prefix and the path; false when it would not fit, since a cut
    // path names another file.
    bool Form(const char* format, const char* path, char* out) const;

    char m_prefix[DovPrefixPathSize];
};
