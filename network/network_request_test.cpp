#include "network/network_request.h"

#include <gtest/gtest.h>

namespace
{
void Ignore(NetworkRequest*, void*) {}

NetworkRequest Busy()
{
    NetworkRequest r;
    r.result[0] = 1;
    r.result[23] = 2;
    r.state = 1;
    r.error = 5;
    r.requestId = 42;
    r.extra = 7;
    r.callback = Ignore;
    r.context = &r;
    return r;
}

void ExpectCleared(const NetworkRequest& r)
{
    for (uint8_t b : r.result)
        EXPECT_EQ(b, 0);
    EXPECT_EQ(r.state, 0u);
    EXPECT_EQ(r.error, 0u);
    EXPECT_EQ(r.extra, -1);
    EXPECT_EQ(r.callback, nullptr);
    EXPECT_EQ(r.context, nullptr);
}
} // namespace

TEST(NetworkRequest, ClearAndInitKeepTheRequestIdResetDropsIt)
{
    NetworkRequest r = Busy();
    r.Clear();
    ExpectCleared(r);
    EXPECT_EQ(r.requestId, 42u);

    r = Busy();
    EXPECT_EQ(r.Init(), 0);
    ExpectCleared(r);
    EXPECT_EQ(r.requestId, 42u);

    r = Busy();
    r.Reset();
    ExpectCleared(r);
    EXPECT_EQ(r.requestId, NetworkRequest::kNoRequestId);
}
TEST(NetworkRequestIds, TheCounterStepsOverTheIdleId)
{
    NetworkRequest::SetNextId(0x7FFFFFFDu);
    EXPECT_EQ(NetworkRequest::NextId(), 0x7FFFFFFDu);
    EXPECT_EQ(NetworkRequest::NextId(), 0x7FFFFFFEu);
    EXPECT_EQ(NetworkRequest::NextId(), 0x80000000u) << "0x7FFFFFFF is never handed out";
    EXPECT_EQ(NetworkRequest::NextId(), 0x80000001u);
    NetworkRequest::SetNextId(0x7FFFFFFFu);
    EXPECT_EQ(NetworkRequest::NextId(), 0x80000000u);
    NetworkRequest::SetNextId(0xFFFFFFFFu);
    EXPECT_EQ(NetworkRequest::NextId(), 0xFFFFFFFFu);
    EXPECT_EQ(NetworkRequest::NextId(), 0u) << "the counter wraps like any unsigned word";
    NetworkRequest::SetNextId(1);
}
