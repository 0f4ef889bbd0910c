#include "platform/data_protection.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include "platform/secret_wipe.h"
#include "platform/user_folders.h"

namespace platform
{
namespace
{
constexpr uint8_t kMagic[kProtectedMagicBytes] = {'D', 'V', 'P', '1'};
constexpr uint32_t kHeaderBytes = kProtectedMagicBytes + 2 + kProtectedNonceBytes;

bool KeyPath(char* out, uint32_t size)
{
    if (!GetGameConfigFolder(out, size))
        return false;
    const size_t length = std::strlen(out);
    const int n = std::snprintf(out + length, size - length, "%s", kProtectionKeyFileName);
    return n > 0 && size_t(n) < size - length;
}

bool ReadWhole(int file, uint8_t* key)
{
    uint32_t got = 0;
    while (got < kProtectionKeyBytes)
    {
        const ssize_t n = read(file, key + got, kProtectionKeyBytes - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += uint32_t(n);
    }
    uint8_t extra;
    return read(file, &extra, 1) == 0;
}

// The user's key, made when there is none. The file is made under a temporary name and linked
// into place, so a second process never reads half a key.
bool LoadKey(uint8_t* key, bool create)
{
    char path[4096];
    if (!KeyPath(path, sizeof path))
        return false;
    int file = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (file >= 0)
    {
        const bool ok = ReadWhole(file, key);
        close(file);
        return ok;
    }
    if (errno != ENOENT || !create)
        return false;
    char folder[4096];
    if (!GetGameConfigFolder(folder, sizeof folder) || CreateFolderChain(folder) != 0)
        return false;
    char temporary[4200];
    std::snprintf(temporary, sizeof temporary, "%s.%d.tmp", path, int(getpid()));
    file = open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file < 0)
        return false;
    bool ok = RAND_bytes(key, int(kProtectionKeyBytes)) == 1 &&
              write(file, key, kProtectionKeyBytes) == ssize_t(kProtectionKeyBytes) && fsync(file) == 0;
    ok = close(file) == 0 && ok;
    if (ok && link(temporary, path) != 0)
    {
        // Another process made its key first: use that one.
        unlink(temporary);
        platform::WipeSecret(key, kProtectionKeyBytes);
        return errno == EEXIST && LoadKey(key, false);
    }
    unlink(temporary);
    if (!ok)
        platform::WipeSecret(key, kProtectionKeyBytes);
    return ok;
}

struct CipherContext
{
    CipherContext() : context(EVP_CIPHER_CTX_new()) {}
    ~CipherContext() { EVP_CIPHER_CTX_free(context); }
    EVP_CIPHER_CTX* context;
};
} // namespace

bool IsProtectedBlob(const uint8_t* bytes, uint32_t size)
{
    return bytes != nullptr && size >= kProtectedMagicBytes && std::memcmp(bytes, kMagic, kProtectedMagicBytes) == 0;
}

bool ProtectRememberedToken(const uint8_t* plain, uint32_t plainBytes, uint8_t* out, uint32_t capacity,
                            uint32_t* written)
{
    if ((plain == nullptr && plainBytes != 0) || out == nullptr || plainBytes > 0xFFFF ||
        uint64_t(plainBytes) + kProtectedOverhead > capacity)
        return false;
    uint8_t key[kProtectionKeyBytes];
    if (!LoadKey(key, true))
        return false;
    uint8_t header[kHeaderBytes];
    std::memcpy(header, kMagic, kProtectedMagicBytes);
    header[4] = uint8_t(plainBytes);
    header[5] = uint8_t(plainBytes >> 8);
    uint8_t* nonce = header + kProtectedMagicBytes + 2;
    CipherContext cipher;
    int n = 0;
    // The sealed form goes to a scratch copy first, so a failure leaves out as it was.
    uint8_t scratch[0xFFFF + kProtectedOverhead];
    uint8_t* body = scratch + kHeaderBytes;
    bool ok = cipher.context != nullptr && RAND_bytes(nonce, int(kProtectedNonceBytes)) == 1 &&
              EVP_EncryptInit_ex(cipher.context, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(cipher.context, EVP_CTRL_GCM_SET_IVLEN, int(kProtectedNonceBytes), nullptr) == 1 &&
              EVP_EncryptInit_ex(cipher.context, nullptr, nullptr, key, nonce) == 1 &&
              EVP_EncryptUpdate(cipher.context, nullptr, &n, header, int(kHeaderBytes)) == 1 &&
              (plainBytes == 0 || EVP_EncryptUpdate(cipher.context, body, &n, plain, int(plainBytes)) == 1);
    int tail = 0;
    ok = ok && EVP_EncryptFinal_ex(cipher.context, body + plainBytes, &tail) == 1 &&
         EVP_CIPHER_CTX_ctrl(cipher.context, EVP_CTRL_GCM_GET_TAG, int(kProtectedTagBytes), body + plainBytes) == 1;
    platform::WipeSecret(key, sizeof key);
    if (!ok)
    {
        platform::WipeSecret(scratch, sizeof scratch);
        return false;
    }
    std::memcpy(scratch, header, kHeaderBytes);
    const uint32_t total = plainBytes + kProtectedOverhead;
    std::memcpy(out, scratch, total);
    platform::WipeSecret(scratch, sizeof scratch);
    if (written != nullptr)
        *written = total;
    return true;
}

bool UnprotectRememberedToken(const uint8_t* sealed, uint32_t sealedBytes, uint8_t* out, uint32_t capacity,
                              uint32_t* plainBytes)
{
    if (out != nullptr)
        std::memset(out, 0, capacity);
    if (plainBytes != nullptr)
        *plainBytes = 0;
    if (out == nullptr || !IsProtectedBlob(sealed, sealedBytes) || sealedBytes < kProtectedOverhead)
        return false;
    const uint32_t length = uint32_t(sealed[4]) | uint32_t(sealed[5]) << 8;
    if (uint64_t(length) + kProtectedOverhead > sealedBytes || length > capacity)
        return false;
    uint8_t key[kProtectionKeyBytes];
    if (!LoadKey(key, false))
        return false;
    const uint8_t* nonce = sealed + kProtectedMagicBytes + 2;
    const uint8_t* body = sealed + kHeaderBytes;
    uint8_t tag[kProtectedTagBytes];
    std::memcpy(tag, body + length, sizeof tag);
    CipherContext cipher;
    int n = 0;
    bool ok = cipher.context != nullptr &&
              EVP_DecryptInit_ex(cipher.context, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(cipher.context, EVP_CTRL_GCM_SET_IVLEN, int(kProtectedNonceBytes), nullptr) == 1 &&
              EVP_DecryptInit_ex(cipher.context, nullptr, nullptr, key, nonce) == 1 &&
              EVP_DecryptUpdate(cipher.context, nullptr, &n, sealed, int(kHeaderBytes)) == 1 &&
              (length == 0 || EVP_DecryptUpdate(cipher.context, out, &n, body, int(length)) == 1) &&
              EVP_CIPHER_CTX_ctrl(cipher.context, EVP_CTRL_GCM_SET_TAG, int(kProtectedTagBytes), tag) == 1;
    uint8_t end[16];
    ok = ok && EVP_DecryptFinal_ex(cipher.context, end, &n) == 1;
    platform::WipeSecret(key, sizeof key);
    if (!ok)
    {
        std::memset(out, 0, capacity);
        return false;
    }
    if (plainBytes != nullptr)
        *plainBytes = length;
    return true;
}
} // namespace platform
