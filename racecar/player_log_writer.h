#pragma once
#include <cstdint>

#include "core/text/text_writer.h"

// A text writer that keeps a line prefix naming the player it speaks for ("07> ", or "  > "
// without a player). Its writes go nowhere: only the prefix is kept up to date, so callers may
// hand it text freely.
class PlayerLogWriter : public TextWriter
{
public:
    static constexpr uint32_t kPrefixCharacters = 16;
    static constexpr int32_t kNoPlayer = -1;

    PlayerLogWriter();

    // A new number rebuilds the prefix; the same number again leaves it alone.
    void SetPlayer(int32_t number);
    void Write(const char* text) override;

    const char* GetPrefix() const { return prefix; }
    uint32_t GetPrefixLength() const { return prefixLength; }
    int32_t GetPlayer() const { return player; }

    char prefix[kPrefixCharacters] = {};
    uint32_t prefixLength = 0;
    int32_t player = kNoPlayer;
    uint8_t enabled = 0;

private:
    void BuildPrefix();
};
