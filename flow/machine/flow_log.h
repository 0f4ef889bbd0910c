#pragma once
// The flow's complaints about broken graph data: a line on stderr each, and the count and last
// line kept for tests.
#include <cstdint>

namespace FlowLog
{
// printf-style; the line is cut to 255 characters.
void Error(const char* format, ...) __attribute__((format(printf, 1, 2)));
uint32_t ErrorCount();
const char* LastError();
// Quiet keeps counting but writes nothing (the fuzz harness runs millions of broken graphs).
void SetQuiet(bool quiet);
} // namespace FlowLog
