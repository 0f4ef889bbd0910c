#include "ui/pages/page_timers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resource/binding/binding_path.h"
#include "resource/binding/typed_binding_readers.h"
#include "ui/pages/page_script_test_support.h"

namespace
{
using page_test::ScriptedPageRig;

class PageTimersTest : public ::testing::Test
{
protected:
    PageTimersTest() { rig.runner.timers.Start(&rig.runner, &rig.shared.heap); }

    // The tick a layout bound to "Vantix.Timer.<name>" reads; -1 when the path does not resolve.
    int64_t Tick(const char* name)
    {
        const std::string text = std::string("Vantix.Timer.") + name;
        DovBinding::BindingPath path;
        path.Parse(text.c_str(), &rig.bindings.manager);
        DovBinding::UIntBindingReader reader(&path, &rig.bindings.manager);
        uint32_t value = 0xDEAD;
        reader.Read(&value);
        return reader.HasFailed() || value == 0xDEAD ? -1 : int64_t(value);
    }
    ScriptedPageRig rig;
    PageTimers& timers = rig.runner.timers;
};

TEST_F(PageTimersTest, TicksCycleThroughTheBoundCountEveryDelay)
{
    rig.runner.WriteSessionInt("panels", 3, "");
    timers.Create(rig.Object(R"({"rotate": {"delay": 2000, "periodBinding": "Vantix.Session.panels"}})"));
    ASSERT_EQ(timers.count, 1u);
    EXPECT_EQ(timers.timers[0].delay, 2000u);
    EXPECT_FLOAT_EQ(timers.timers[0].remaining, 2.0f);
    EXPECT_EQ(Tick("rotate"), 1);
    std::vector<int64_t> ticks;
    for (int second = 0; second < 8; ++second)
    {
        timers.Update(0.5f);
        timers.Update(0.5f);
        ticks.push_back(Tick("rotate"));
    }
    EXPECT_EQ(ticks, (std::vector<int64_t>{1, 2, 2, 3, 3, 1, 1, 2}));
    EXPECT_EQ(timers.timers[0].count, 3u);
    EXPECT_EQ(Tick("other"), -1) << "an unknown timer does not resolve";
    DovBinding::BindingPath bare;
    bare.Parse("Vantix.Timer", &rig.bindings.manager);
    DovBinding::UIntBindingReader reader(&bare, &rig.bindings.manager);
    EXPECT_FALSE(timers.Resolve(bare, uint32_t(bare.componentCount), reader)) << "no timer named";
}

TEST_F(PageTimersTest, ACountOfZeroOrNoBindingKeepsTickOne)
{
    rig.runner.WriteSessionInt("none", 0, "");
    timers.Create(rig.Object(R"({"a": {"delay": 100, "periodBinding": "Vantix.Session.none"},
                                 "b": {"delay": 100, "periodBinding": "Vantix.Session.missing"}})"));
    ASSERT_EQ(timers.count, 2u);
    for (int frame = 0; frame < 5; ++frame)
        timers.Update(0.1f);
    EXPECT_EQ(Tick("a"), 1);
    EXPECT_EQ(Tick("b"), 1);
    EXPECT_EQ(timers.timers[1].count, 0u);
}

TEST_F(PageTimersTest, MalformedEntriesAndASeventeenthTimerRaiseThePageError)
{
    struct Case
    {
        const char* entry;
        bool added;
    };
    const Case cases[] = {
        {R"({"t": {"delay": 10, "periodBinding": "Vantix.Session.n"}})", true},
        {R"({"t": {"delay": 1.5, "periodBinding": "Vantix.Session.n"}})", false},
        {R"({"t": {"delay": "10", "periodBinding": "Vantix.Session.n"}})", false},
        {R"({"t": {"periodBinding": "Vantix.Session.n"}})", false},
        {R"({"t": {"delay": 10, "periodBinding": 4}})", false},
        {R"({"t": {"delay": 10}})", false},
        {R"({"t": 10})", false},
    };
    for (const Case& c : cases)
    {
        timers.Stop();
        rig.runner.pageError = 0;
        timers.Create(rig.Object(c.entry));
        EXPECT_EQ(timers.count, c.added ? 1u : 0u) << c.entry;
        EXPECT_EQ(rig.runner.pageError, c.added ? 0 : 1) << c.entry;
    }
    timers.Stop();
    rig.runner.pageError = 0;
    std::string many = "{";
    for (int t = 0; t < 17; ++t)
        many += std::string(t == 0 ? "" : ",") + "\"t" + std::to_string(t) +
                "\": {\"delay\": 10, \"periodBinding\": \"Vantix.Session.n\"}";
    many += "}";
    timers.Create(rig.Object(many));
    EXPECT_EQ(timers.count, 16u);
    EXPECT_EQ(rig.runner.pageError, 1);
    EXPECT_EQ(Tick("t15"), 1);
    EXPECT_EQ(Tick("t16"), -1) << "the seventeenth is not added";
    timers.Stop();
    EXPECT_EQ(Tick("t0"), -1) << "stopping removes every timer";
}
} // namespace
