/*
 * Runs SetStateFlag on rows in states 0 to 19 and 0xFFFFFFFF; only 0 and 12 may raise the flag,
 * and the swept states must stay unchanged.
 */
#include "ui/viewmodels/lobby_player_view_model.h"

#include <gtest/gtest.h>

TEST(LobbyPlayerViewModel, TheFlagIsSetOnlyInStates0And12)
{
    for (uint32_t state = 0; state < 20; ++state)
    {
        LobbyPlayerViewModel row;
        row.state = state;
        row.SetStateFlag();
        EXPECT_EQ(row.flag, state == 0 || state == 12 ? 1 : 0) << state;
        EXPECT_EQ(row.state, state);
    }
    LobbyPlayerViewModel row;
    row.state = 0xFFFFFFFFu;
    row.SetStateFlag();
    EXPECT_EQ(row.flag, 0);
}
