/*
 * Checks the page vocabulary against texts written out a second time here. The first test hashes
 * each text at run time and compares it with the constant worked out by the compiler, then looks
 * for collisions through a set. The second covers the names that are compared as text and have no
 * hash. A changed spelling in the header therefore fails until the matching row here is changed as
 * well.
 */
#include "ui/pages/page_keys.h"

#include <gtest/gtest.h>
#include <set>

#include "core/text/crc.h"

namespace page_keys_test
{
using namespace DovUI::PageKeys;

// A key added to the header is covered only once it has a row in this table, since nothing here
// can list the constants by itself.
TEST(PageKeysTest, EachConstantIsTheHashOfItsText)
{
    const struct
    {
        uint32_t constant;
        const char* text;
    } cases[] = {
        {kControls, "controls"},
        {kLayoutgroup, "layoutgroup"},
        {kLayoutset, "layoutset"},
        {kViewmodels, "viewmodels"},
        {kLocalViewmodels, "localViewmodels"},
        {kDeferredViewmodels, "deferredViewmodels"},
        {kScripts, "scripts"},
        {kTimers, "timers"},
        {kAdapters, "adapters"},
        {kTraining, "training"},
        {kPostfx, "postfx"},
        {kBackgroundmovie, "backgroundmovie"},
        {kTransitions, "transitions"},
        {kRenderBlackBackground, "renderBlackBackground"},
        {kShowSubtitles, "showSubtitles"},
        {kTrainingSequenceId, "sequence_id"},
        {kTrainingPredicate, "predicate"},
        {kTrainingPauseScreen, "pause_screen"},
        {kTrainingOnUnload, "on_unload"},
        {kDownloadUrl, "url"},
        {kDownloadIsDelta, "isDelta"},
        {kDownloadMd5, "md5"},
        {kGetComponent, "getComponent"},
        {kAction, "action"},
        {kSavesToSession, "savesToSession"},
        {kScript, "script"},
        {kPerspective, "perspective"},
        {kRequestId, "requestId"},
        {kLocationId, "locationId"},
        {kCareerRacer, "Racer"},
        {kCareerCop, "Cop"},
        {kRootPage, "Page"},
        {kRootSession, "Session"},
        {kRootTimer, "Timer"},
        {kRootControls, "Controls"},
        {kRootAdapter, "Adapter"},
        {kRootImage, "Image"},
        {kRootServer, "Server"},
        {kIsConnected, "IsConnected"},
        {kJustDisconnected, "JustDisconnected"},
        {kIsDownloading, "IsDownloading"},
        {kPageLoaded, "PageLoaded"},
        {kIsTrainingPlaying, "IsTrainingPlaying"},
        {kAboutToAdvancePage, "AboutToAdvancePage"},
        {kAboutToGoBackPage, "AboutToGoBackPage"},
        {kAboutToChangePage, "AboutToChangePage"},
        {kJustAdvancedPage, "JustAdvancedPage"},
        {kJustGoneBackPage, "JustGoneBackPage"},
        {kJustChangedPage, "JustChangedPage"},
        {kPageHasFailedDownloads, "PageHasFailedDownloads"},
        {kSelectedItem, "SelectedItem"},
        {kItems, "Items"},
        {kIsSelected, "IsSelected"},
        {kSelected, "Selected"},
        {kAdapterPredicate, "predicate"},
    };
    // A set keeps one copy of equal values, so two different texts with the same hash would leave
    // it smaller than expected. The 55 rows should give 54 entries.
    std::set<uint32_t> seen;
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.constant, StringCrc32(c.text)) << c.text;
        // No key may hash to zero, so a zero identifier can never match one of these names.
        EXPECT_NE(c.constant, 0u) << c.text;
        seen.insert(c.constant);
    }
    // "predicate" appears twice; every other text is its own identifier.
    EXPECT_EQ(seen.size(), std::size(cases) - 1);
    // The two texts differ only in the case of their first letter, so a hash that folded case
    // would make them equal.
    EXPECT_NE(kControls, kRootControls);
}

TEST(PageKeysTest, NameComparedTextsStayTexts)
{
    // The two arrays are matched by position, and the loop takes its length from this one. A new
    // text needs its partner at the same place in the second array, or the loop would compare the
    // wrong pair or read past the end.
    const char* const texts[] = {kBundlesText, kDelayText, kPeriodBindingText, kMovieNameText, kMoviesText, kStopText,
                                 kContinueText, kConstructText, kSetConfigurationItemText, kPerspectiveCopText,
                                 kPerspectiveRacerText, kPerspectiveBothText};
    const char* const expected[] = {"bundles", "delay", "periodBinding", "Name", "Movies", "stop",
                                    "continue", "Construct", "SetConfigurationItem", "cop", "racer", "both"};
    // EXPECT_STREQ compares the characters; comparing the pointers would say nothing about the
    // spelling.
    for (size_t i = 0; i < std::size(texts); ++i)
        EXPECT_STREQ(texts[i], expected[i]);
}
} // namespace page_keys_test
