/*
 * Checks how the request holders split their state from the request's: what Reset, Finish and
 * ClearRequest wipe, what they keep, and which state number counts as done. Small concrete holders
 * supply the missing Update, and the tests set request fields by hand in place of a real network
 * call.
 */
#include <gtest/gtest.h>

#include "app/members/request_holders.h"

namespace
{
// Holder classes as their owners write them: the poll copies the request's progress.
template <class Base> class PollingHolder : public Base
{
public:
    void Update() override { this->state = this->request.state; }
};

// The base alone: its Reset and Finish touch only the request.
class BareHolder : public RequestHolderBase
{
public:
    // Does nothing, so changes seen in the tests come from the base's own methods.
    void Update() override {}
    bool IsIdle() override { return true; }
    bool IsDone() override { return false; }
};

// Fills the request with non-zero leftovers, so that a later zero or -1 proves a method cleared
// them.
void StartRequest(NetworkRequest& request, uint32_t id)
{
    request.requestId = id;
    request.state = 1;
    request.result[0] = 0xAB;
    request.extra = 9;
}
} // namespace

TEST(RequestHolderTest, ResetDropsTheRequestIdAndFinishKeepsIt)
{
    PollingHolder<WordsAndFlagRequestHolder> holder;
    holder.ownerWord0 = 11;
    holder.ownerWord1 = 22;

    StartRequest(holder.request, 77);
    holder.request.state = 2;
    // Copies state 2 into the holder; until this poll the holder still reads as idle.
    holder.Update();
    holder.results.words[1] = 5;
    holder.results.flag = 1;
    EXPECT_TRUE(holder.IsDone());
    EXPECT_FALSE(holder.IsIdle());

    EXPECT_EQ(holder.Finish(), 0);
    EXPECT_EQ(holder.request.requestId, 77u);
    EXPECT_EQ(holder.request.state, 0u);
    EXPECT_EQ(holder.request.result[0], 0u);
    // The cleared value of extra is -1, not 0.
    EXPECT_EQ(holder.request.extra, -1);
    EXPECT_TRUE(holder.IsIdle());
    EXPECT_EQ(holder.results.words[1], 0u);
    EXPECT_EQ(holder.results.flag, 0u);

    StartRequest(holder.request, 78);
    holder.Update();
    holder.results.words[0] = 3;
    // Reset comes while the holder is still pending, in state 1.
    holder.Reset();
    EXPECT_EQ(holder.request.requestId, NetworkRequest::kNoRequestId);
    EXPECT_TRUE(holder.IsIdle());
    EXPECT_EQ(holder.results.words[0], 0u);
    EXPECT_EQ(holder.ownerWord0, 11u);
    EXPECT_EQ(holder.ownerWord1, 22u);
}

TEST(RequestHolderTest, TheEmptyResultHolderIsDoneOnlyInStateThree)
{
    PollingHolder<EmptyResultRequestHolder> holder;
    // State 2 is neither idle nor done for this holder, while the plain one below is done at 2 and
    // not at 3.
    for (uint32_t state : {0u, 1u, 2u, 3u})
    {
        holder.state = state;
        EXPECT_EQ(holder.IsDone(), state == 3) << state;
        EXPECT_EQ(holder.IsIdle(), state == 0) << state;
    }
    PollingHolder<PlainRequestHolder> plain;
    plain.state = 2;
    EXPECT_TRUE(plain.IsDone());
    plain.state = 3;
    EXPECT_FALSE(plain.IsDone());
}

TEST(RequestHolderTest, ClearRequestKeepsTheHolderStateAndHasErrorReadsTheRequest)
{
    PollingHolder<PlainRequestHolder> holder;
    StartRequest(holder.request, 5);
    holder.request.state = 2;
    holder.request.error = 7;
    holder.Update();
    EXPECT_TRUE(holder.HasError());

    holder.ClearRequest();
    EXPECT_FALSE(holder.HasError());
    EXPECT_EQ(holder.request.requestId, 5u);
    EXPECT_EQ(holder.request.state, 0u);
    // The holder still has the 2 it copied before; another Update would copy the request's 0 and
    // make it idle.
    EXPECT_TRUE(holder.IsDone());
}

TEST(RequestHolderTest, TheBaseResetAndFinishTouchOnlyTheRequest)
{
    BareHolder holder;
    StartRequest(holder.request, 9);
    holder.Reset();
    EXPECT_EQ(holder.request.requestId, NetworkRequest::kNoRequestId);
    EXPECT_EQ(holder.request.result[0], 0u);

    StartRequest(holder.request, 10);
    // The base passes on what Init returns, whereas RequestHolder returns a literal 0.
    EXPECT_EQ(holder.Finish(), 0);
    EXPECT_EQ(holder.request.requestId, 10u);
    EXPECT_EQ(holder.request.state, 0u);
}
