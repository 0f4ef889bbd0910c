#pragma once
#include <cstdint>

// The AI module's command of id 51; the initialiser sets its first twelve words.
struct AICommandRecord
{
    static constexpr uint32_t kId = 51;
    uint32_t words[12];
};

// Words 0 = 51, 1 = 0, 2 = -1, 4 to 6 and 8 to 11 = 0; words 3 and 7 keep what they held.
AICommandRecord* InitAICommand51(AICommandRecord* record);
