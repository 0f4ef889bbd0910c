/*
 * Clears memory through OpenSSL's OPENSSL_cleanse after filtering out null and empty input.
 */
#include "platform/secret_wipe.h"

#include <openssl/crypto.h>

namespace platform
{
void WipeSecret(void* bytes, size_t size)
{
    if (bytes != nullptr && size != 0)
        OPENSSL_cleanse(bytes, size);
}
} // namespace platform
