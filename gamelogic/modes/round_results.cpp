/*
 * Records round winners in a fixed array and derives from it whether the match is over. The count
 * of recorded rounds and the index of the current round move independently.
 */
#include "gamelogic/modes/round_results.h"

void RoundResults::Reset()
{
    // Old entries stay in the array; only those below roundCount are read.
    roundCount = 0;
    bestOf = 0;
    roundIndex = 0;
    roundsInMatch = 0;
}

void RoundResults::StartMatch(uint32_t rounds, uint32_t bestOfMatch)
{
    roundsInMatch = rounds;
    bestOf = bestOfMatch;
    roundIndex = 0;
    roundCount = 0;
}

bool RoundResults::AddRound(int64_t time, int32_t winner)
{
    if (roundCount >= kMaxRounds)
        return false;
    rounds[roundCount] = Round{time, winner};
    ++roundCount;
    return true;
}

bool RoundResults::SetRoundWinner(int32_t winner)
{
    if (winner < 0 || winner >= kCompetitors)
        return false;
    return AddRound(0, winner);
}

uint32_t RoundResults::CountWins(int32_t competitor) const
{
    uint32_t wins = 0;
    for (uint32_t i = 0; i < roundCount && i < kMaxRounds; ++i)
        wins += rounds[i].winner == competitor ? 1u : 0u;
    return wins;
}

bool RoundResults::IsMatchDecided() const
{
    // The index starts at 0, so three rounds need index 2 and three records.
    if (bestOf == 0)
        return roundIndex + 1 == roundsInMatch && roundCount == roundsInMatch;
    // A strict majority: 2 of 3, 3 of 4.
    const uint32_t need = roundsInMatch / 2 + 1;
    for (int32_t c = 0; c < kCompetitors; ++c)
        if (CountWins(c) >= need)
            return true;
    return false;
}
