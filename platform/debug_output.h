#pragma once

namespace platform
{
// Text for a developer watching the game: written to stderr as is (no newline added).
void DebugOutput(const char* text);
} // namespace platform
