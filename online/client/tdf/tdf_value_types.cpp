/*
 * Writes object types and ids as decimal text, the id appending its part to the type's.
 */
#include "online/client/tdf/tdf_value_types.h"

#include "online/client/tdf/text_functions.h"

#include <cinttypes>

namespace Fenra
{
uint32_t FenraObjectType::toString(char* buffer, uint32_t size, char separator) const
{
    return FenraStringPrintf(buffer, size, "%hu%c%hu", componentId, separator, typeId);
}

uint32_t FenraObjectId::toString(char* buffer, uint32_t size, char separator) const
{
    const uint32_t length = type.toString(buffer, size, separator);
    if (length == 0)
        return 0;
    const uint32_t more = FenraStringPrintf(buffer + length, size - length, "%c%" PRIu64, separator, uint64_t(id));
    // The type's text, such as "4/1", is already in place when the id does not fit; it is wiped so
    // that no partial text remains.
    if (more == 0)
        buffer[0] = 0;
    return more == 0 ? 0 : length + more;
}
} // namespace Fenra
