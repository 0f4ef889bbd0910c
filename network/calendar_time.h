#pragma once
// Calendar dates as signed microsecond counts since 1970, through the C library's local-time
// conversion, so the result follows TZ and daylight saving.
#include <cstdint>

// Month 1 to 12. Day of week and day of year are left to the conversion and daylight saving is
// "not known". Dates before 1970 give negative counts.
int64_t MakeMicrosecondTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                            int32_t second);
// The same count stored in out.
void MakeMicrosecondTime(int64_t& out, int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                         int32_t second);
