/*
 * Checks the popups' names and button counts, how Set copies records and starts the countdowns,
 * and that answering closes through the page. No test calls Update or runs a clock: the timer
 * counts are read and written directly.
 */
#include "app/members/display_change_popups.h"

#include <gtest/gtest.h>

TEST(DisplayChangePopups, NamesAreTheKeysAndStayTheSame)
{
    ChangeResolutionInformation info;
    ChangingResolution changing;
    ChangingShadowLevel shadow;
    EXPECT_STREQ(info.GetName(), "ChangeResolutionInformation");
    EXPECT_STREQ(changing.GetName(), "ChangingResolution");
    EXPECT_STREQ(shadow.GetName(), "ChangingShadowLevel");
    // Compares the pointers rather than the text, so repeated calls must return the same string.
    EXPECT_EQ(info.GetName(), info.GetName());
    EXPECT_EQ(info.GetNumButtons(), 2u);
    EXPECT_EQ(changing.GetNumButtons(), 2u);
    EXPECT_EQ(shadow.GetNumButtons(), 0u);
    // The constructors set the timers to 0, before any record has been given.
    EXPECT_EQ(changing.countdown.count, 0);
    EXPECT_EQ(shadow.applyCountdown.count, 0);
    EXPECT_EQ(shadow.closeCountdown.count, 0);
}

TEST(DisplayChangePopups, ResolutionInformationCopiesTheSize)
{
    ChangeResolutionInformation info;
    const ResolutionRecord size{1920, 1080};
    info.Set(&size);
    EXPECT_EQ(info.newWidth, 1920u);
    EXPECT_EQ(info.newHeight, 1080u);
}

TEST(DisplayChangePopups, ChangingResolutionCountsSignedSecondsInMicroseconds)
{
    struct Case
    {
        int32_t seconds;
        int64_t microseconds;
    };
    // The negative case checks that the sign reaches the high half of the count, and 3000 s needs
    // more than a signed 32-bit count can hold.
    for (Case c : {Case{15, 15000000}, Case{-1, -1000000}, Case{0, 0}, Case{3000, 3000000000LL}})
    {
        ChangingResolution popup;
        // The old and new sizes are equal on purpose: the record must be copied whole even when
        // nothing changes.
        const ResolutionChangeRecord record{c.seconds, 1280, 720, 1280, 720};
        popup.Set(&record);
        EXPECT_EQ(popup.countdown.count, c.microseconds) << c.seconds;
        // All five words, even when the size does not change.
        EXPECT_EQ(popup.change.seconds, c.seconds);
        EXPECT_EQ(popup.change.previousWidth, 1280u);
        EXPECT_EQ(popup.change.previousHeight, 720u);
        EXPECT_EQ(popup.change.newWidth, 1280u);
        EXPECT_EQ(popup.change.newHeight, 720u);
    }
}

TEST(DisplayChangePopups, ShadowLevelRestartsBothCountdownsAtOneSecond)
{
    ChangingShadowLevel popup;
    const ShadowLevelRecord level{3};
    popup.Set(&level);
    EXPECT_EQ(popup.shadowLevel, 3u);
    EXPECT_EQ(popup.applyCountdown.count, 1000000);
    EXPECT_EQ(popup.closeCountdown.count, 1000000);
    // Leaves both countdowns partly spent, so the second Set has to restart them rather than let
    // them run on.
    popup.applyCountdown.count = 20;
    popup.closeCountdown.count = 400000;
    const ShadowLevelRecord again{1};
    popup.Set(&again);
    EXPECT_EQ(popup.shadowLevel, 1u);
    EXPECT_EQ(popup.applyCountdown.count, 1000000);
    EXPECT_EQ(popup.closeCountdown.count, 1000000);
}

TEST(DisplayChangePopups, AnsweringClosesThroughThePage)
{
    PopupPage page;
    // Starts from an open popup, so the -1 below shows that OnButton closed it.
    page.currentPopup = 1;
    ChangingResolution popup(&page);
    popup.OnButton(1);
    EXPECT_EQ(page.currentPopup, -1);
    ChangeResolutionInformation info(nullptr);
    info.OnButton(0); // no page: nothing to close, nothing breaks
    EXPECT_EQ(info.GetButtonText(0), 800077u);
    // There are two buttons, so index 2 has no text.
    EXPECT_EQ(info.GetButtonText(2), 0u);
}
