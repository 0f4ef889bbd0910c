#pragma once
// Who won each round of a match, and whether the match is over. A challenge can be played as a
// match of several rounds online; the challenge mode starts matches and rounds, the script
// function SetRoundWinner records a round, and the competitor info shows the rounds won.
#include <cstdint>

struct RoundResults
{
    static constexpr uint32_t kMaxRounds = 5;
    static constexpr int32_t kCompetitors = 8;

    struct Round
    {
        int64_t time = 0;
        int32_t winner = -1;
    };

    // Nothing recorded, no match.
    void Reset();
    // A new match: its rounds and whether a majority of wins decides it (1).
    void StartMatch(uint32_t rounds, uint32_t bestOf);
    void NextRound() { ++roundIndex; }
    // Appends the round. A sixth round of one match is refused (false, nothing kept): the record
    // holds five.
    bool AddRound(int64_t time, int32_t winner);
    // The script function's entry: a round without a time, for a winner 0..7 only.
    bool SetRoundWinner(int32_t winner);
    uint32_t CountWins(int32_t competitor) const;
    // Without best-of: the last round played and recorded. With it: some competitor has won more
    // than half the rounds of the match.
    bool IsMatchDecided() const;

    Round rounds[kMaxRounds];
    uint32_t roundCount = 0;
    uint32_t bestOf = 0;
    uint32_t roundIndex = 0;
    uint32_t roundsInMatch = 0;
};
