/*
 * Checks the exact body text after each append, for fields that fit and for fields cut by a full
 * buffer, and then the text each typed adder prints.
 */
#include "network/web_form.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(WebFormTest, FieldsAreJoinedAndEncodedAndAFieldThatDoesNotFitIsCutAtTheCapacity)
{
    // Room for 39 characters and the terminator.
    char text[40];
    WebForm form(text, sizeof text);
    EXPECT_STREQ(form.GetText(), "");
    ASSERT_TRUE(form.AddField("name", "a b&c"));
    EXPECT_STREQ(text, "name=a%20b%26c");
    ASSERT_TRUE(form.AddIntField("n", -42));
    EXPECT_STREQ(text, "name=a%20b%26c&n=%2D42");
    ASSERT_TRUE(form.AddField("e", ""));
    EXPECT_STREQ(text, "name=a%20b%26c&n=%2D42&e=");
    // 14 for the name field, 8 for "&n=%2D42" and 3 for "&e=".
    EXPECT_EQ(form.GetLength(), 25u);
    // 39 - 25 leaves 14 characters: "&long=" takes 6, so 8 of the digits fit.
    EXPECT_FALSE(form.AddField("long", "0123456789012345678901234567890"));
    EXPECT_STREQ(text, "name=a%20b%26c&n=%2D42&e=&long=01234567");
    EXPECT_EQ(form.GetLength(), 39u);
    // On a full buffer the append leaves the text alone and still reports failure.
    EXPECT_FALSE(form.AddField("x", "y"));
    EXPECT_STREQ(text, "name=a%20b%26c&n=%2D42&e=&long=01234567");

    // A value's escape that does not fit whole is left out.
    char small[7];
    WebForm cut(small, sizeof small);
    // Six characters fit. "ab=c" takes 4, the 3 of "%20" do not go into the remaining 2, and the
    // "d" after it is dropped as well.
    EXPECT_FALSE(cut.AddField("ab", "c d"));
    EXPECT_STREQ(small, "ab=c");
}

TEST(WebFormTest, TypedFieldsPrintTheirValues)
{
    // The lambdas capture nothing, so they convert to plain function pointers. The smallest
    // int32_t is written as a subtraction because 2147483648 does not fit an int.
    const struct
    {
        bool (*add)(WebForm&);
        const char* text;
    } cases[] = {
        {[](WebForm& f) { return f.AddIntField("v", -2147483647 - 1); }, "v=%2D2147483648"},
        {[](WebForm& f) { return f.AddUIntField("v", 4294967295u); }, "v=4294967295"},
        {[](WebForm& f) { return f.AddFloatField("v", 2.5f); }, "v=2%2E500000"},
        {[](WebForm& f) { return f.AddInt64Field("v", -9000000000LL); }, "v=%2D9000000000"},
        {[](WebForm& f) { return f.AddUInt64Field("v", 18446744073709551615ull); }, "v=18446744073709551615"},
        {[](WebForm& f) { return f.AddMillisecondsField("v", 1999); }, "v=1"},
        {[](WebForm& f) { return f.AddMillisecondsField("v", 61000); }, "v=61"},
        {[](WebForm& f) { return f.AddMillisecondsField("v", 999); }, "v=0"},
    };
    for (const auto& c : cases)
    {
        char text[64];
        WebForm form(text, sizeof text);
        ASSERT_TRUE(c.add(form)) << c.text;
        EXPECT_STREQ(text, c.text);
    }
    // A float that prints past 19 characters is cut to them.
    char text[64];
    WebForm form(text, sizeof text);
    // Still true: the value was shortened before AddField, which sees a field that fits.
    ASSERT_TRUE(form.AddFloatField("f", 1e30f));
    EXPECT_STREQ(text, "f=1000000015047466219");
}
