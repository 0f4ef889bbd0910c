/*
 * Keeps the prefix text and its length in step with the player number, rebuilding both in the
 * constructor and whenever SetPlayer brings a different number; text given to Write is dropped.
 */
#include "racecar/player_log_writer.h"

#include "core/text/bounded_print.h"

PlayerLogWriter::PlayerLogWriter()
{
    BuildPrefix();
    enabled = 1;
}

void PlayerLogWriter::SetPlayer(int32_t number)
{
    if (number == player)
        return;
    player = number;
    BuildPrefix();
}

void PlayerLogWriter::Write(const char* text)
{
    (void)text;
}

void PlayerLogWriter::BuildPrefix()
{
    const int length = player != kNoPlayer ? FormatToBuffer(prefix, sizeof prefix, "%02d> ", player)
                                           : FormatToBuffer(prefix, sizeof prefix, "  > ");
    prefixLength = length > 0 ? uint32_t(length) : 0;
}
