/*
 * Drives the listener set and both forwarders with recording doubles and compares what arrived.
 * The doubles store copies, because the forwarders' text is valid only during the call. Forwarders
 * without a target or sink are called too, to show that they ignore the text.
 */
#include "core/text/output_listeners.h"

#include <cstdio>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
class Recorder : public IOutputListener
{
public:
    void Write(const char* text) override { texts.emplace_back(text); }
    std::vector<std::string> texts;
};

class RecordingSink : public IFormattedTextSink
{
public:
    void PrintV(const char* format, va_list args) override
    {
        char buffer[128];
        // Expands the arguments as a real sink would, so that format and finished text can be
        // checked separately.
        std::vsnprintf(buffer, sizeof buffer, format, args);
        formats.emplace_back(format);
        printed.emplace_back(buffer);
    }
    std::vector<std::string> formats;
    std::vector<std::string> printed;
};
} // namespace

TEST(OutputListenerSet, FourSlots)
{
    OutputListenerSet set;
    Recorder listeners[5];
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(set.Add(&listeners[i]), i);
    EXPECT_EQ(set.Add(&listeners[4]), 4u);
    EXPECT_EQ(set.Add(nullptr), 4u);

    set.Broadcast("hi");
    set.Broadcast(nullptr);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_THAT(listeners[i].texts, testing::ElementsAre("hi", "<NULLSTRING>"));
    EXPECT_TRUE(listeners[4].texts.empty());

    EXPECT_EQ(set.Remove(&listeners[2]), 2u);
    EXPECT_EQ(set.Remove(&listeners[4]), 4u);
    // The slot freed by listener 2 is the lowest empty one, so the newcomer gets it.
    EXPECT_EQ(set.Add(&listeners[4]), 2u);
    set.Clear();
    set.Broadcast("gone");
    // Still the two texts from before: nothing arrives after Clear.
    EXPECT_EQ(listeners[0].texts.size(), 2u);
}

TEST(ChunkedForwarder, PiecesOfFortyNine)
{
    Recorder target;
    ChunkedForwarder forwarder(&target);
    std::string text(130, 'x');
    // The alphabet repeats every 26 characters, which does not divide 49, so the pieces start with
    // 'a', 'x' and 'u' and a misplaced one would show.
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = char('a' + i % 26);
    forwarder.Write(text.c_str(), 120); // not terminated at 120
    ASSERT_EQ(target.texts.size(), 3u);
    EXPECT_EQ(target.texts[0], text.substr(0, 49));
    EXPECT_EQ(target.texts[1], text.substr(49, 49));
    EXPECT_EQ(target.texts[2], text.substr(98, 22));

    target.texts.clear();
    forwarder.Write(text.c_str(), 130); // terminated there: one piece
    // The length 5 is ignored here; the null text must not be indexed.
    forwarder.Write(nullptr, 5);
    EXPECT_THAT(target.texts, testing::ElementsAre(text, "<NULLSTRING>"));

    ChunkedForwarder none;
    none.Write("ignored", 7);
}

TEST(FormattedForwarder, PrintsTextsThroughPercentS)
{
    RecordingSink sink;
    FormattedForwarder forwarder(&sink);
    // Used as a format itself, this text would have "% s" read as a conversion with no argument to
    // match.
    forwarder.Write("100% sure");
    EXPECT_THAT(sink.formats, testing::ElementsAre("%s"));
    EXPECT_THAT(sink.printed, testing::ElementsAre("100% sure"));
    FormattedForwarder unconnected;
    unconnected.Write("nothing");
}
