#include "network/web_form.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(WebFormTest, FieldsAreJoinedAndEncodedAndAFieldThatDoesNotFitLeavesTheFormAsItWas)
{
    char text[40];
    WebForm form(text, sizeof text);
    EXPECT_STREQ(form.GetText(), "");
    ASSERT_TRUE(form.AddField("name", "a b&c"));
    ASSERT_TRUE(form.AddIntField("n", -42));
    EXPECT_STREQ(text, "name=a%20b%26c&n=%2D42");
    const std::string before = text;
    EXPECT_FALSE(form.AddField("long", "0123456789012345678901234567890"));
    EXPECT_EQ(before, text);
    ASSERT_TRUE(form.AddField("e", ""));
    EXPECT_STREQ(text, "name=a%20b%26c&n=%2D42&e=");
}
