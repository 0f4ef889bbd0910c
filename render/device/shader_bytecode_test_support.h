/*
 * Builds small shader programs in memory, so that tests need no compiler. The constant table is
 * laid out as bytes, wrapped in a comment after the version token, and followed by one instruction
 * and the end token. Offsets inside the table count from its first byte.
 */
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/software_graphics.h"

// Shader tokens for tests, with the constant table as the compiler embeds it: a comment block
// whose first word is "CTAB", then the table's header, its entries and its strings.
struct TestShaderConstant
{
    std::string name;
    // Sixteen bits wide, as in the table, so a test can ask for values above 255.
    uint16_t set, index, count;
};

inline std::vector<uint32_t>
BuildTestShaderTokens(bool pixel, const std::vector<TestShaderConstant>& constants, bool withTable = true)
{
    std::vector<uint8_t> table(28 + 20 * constants.size());
    // Takes an offset, not a pointer, because the table may move in memory as strings are added.
    auto put = [&](size_t at, uint32_t v) { std::memcpy(&table[at], &v, 4); };
    auto put16 = [&](size_t at, uint16_t v) { std::memcpy(&table[at], &v, 2); };
    put(0, 28);
    put(12, uint32_t(constants.size()));
    put(16, 28);
    for (size_t i = 0; i < constants.size(); ++i)
    {
        const size_t e = 28 + 20 * i;
        put(e, uint32_t(table.size()));
        put16(e + 4, constants[i].set);
        put16(e + 6, constants[i].index);
        put16(e + 8, constants[i].count);
        table.insert(table.end(), constants[i].name.begin(), constants[i].name.end());
        table.push_back(0);
    }
    const std::string target = pixel ? "ps_3_0" : "vs_3_0";
    put(24, uint32_t(table.size()));
    table.insert(table.end(), target.begin(), target.end() + 1);
    while (table.size() % 4 != 0)
        table.push_back(0);
    std::vector<uint32_t> tokens{pixel ? 0xFFFF0300u : 0xFFFE0300u};
    if (withTable)
    {
        // The length in the upper half counts the tag and the padded table in words. For a pixel
        // shader with one constant "a" the table has 28 + 20 + 2 + 7 = 57 bytes, padded to 60: 15
        // words, and the tag makes 16.
        tokens.push_back(0xFFFEu | uint32_t(1 + table.size() / 4) << 16);
        tokens.push_back(platform::FourCC('C', 'T', 'A', 'B'));
        for (size_t i = 0; i < table.size(); i += 4)
        {
            uint32_t w;
            std::memcpy(&w, &table[i], 4);
            tokens.push_back(w);
        }
    }
    tokens.push_back(0x02000001u); // mov oC0, c0
    tokens.push_back(0x800F0800u);
    tokens.push_back(0xA0E40000u);
    tokens.push_back(0x0000FFFFu);
    return tokens;
}
