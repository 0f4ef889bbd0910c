#pragma once
// Seconds since 1970 (unsigned 32-bit), broken-down time and the dates web servers write.
#include <cstdint>
#include <ctime>

// Seconds to broken-down UTC time. The day of week is left as it was; the daylight flag is 0.
struct tm* NetTimeFromSeconds(struct tm* out, uint32_t seconds);
// The seconds whose broken-down time matches year, month, day, hour, minute and second; 0 when none.
uint32_t NetSecondsFromTime(const struct tm* time);
// Seconds of an HTTP date (RFC 1123, RFC 850 or asctime form); 0 when the text cannot be read.
uint32_t NetParseDate(const char* text);
// Local time minus UTC now, in seconds; worked out on the first call and kept.
int32_t NetTimeZoneOffset();

// Thin wrappers of the C library: the time now, seconds to local broken-down time, and back.
uint32_t NetTimeNow();
struct tm* NetTimeToLocal(struct tm* out, uint32_t seconds);
uint32_t NetTimeFromLocal(const struct tm* time);
