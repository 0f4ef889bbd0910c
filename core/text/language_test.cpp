/*
 * Checks the lookups between language numbers, codes and locale names, the cached locale handle,
 * and the ordering of UTF-16 text. A language number is an index into the tables, and 0 doubles as
 * the answer for a code that is not found. The collation cases pass either a locale they create
 * themselves or none.
 */
#include "core/text/language.h"

#include <gtest/gtest.h>
#include <string>

TEST(Language, CodeAndLocaleTables)
{
    const char* codes[] = {"",   "EN_US", "EN_UK", "FR", "ES", "IT", "DE",
                           "RU", "PL",    "CS",    "HU", "JA", "ZH", "NL"};
    for (uint32_t i = 0; i < kLanguageCount; ++i)
    {
        EXPECT_STREQ(LanguageCodeText(i), codes[i]);
        // 0 is also what a failed lookup returns, so a match for entry 0 would prove nothing.
        if (i != 0)
        {
            EXPECT_EQ(LanguageFromCode(codes[i]), i);
        }
    }
    EXPECT_STREQ(LanguageCodeText(14), "");
    EXPECT_EQ(std::string(LanguageCodeText(0)) + "/" + "bundle", "/bundle");
    EXPECT_STREQ(LanguageLocaleName(0), "english-us");
    EXPECT_STREQ(LanguageLocaleName(2), "english_uk");
    EXPECT_STREQ(LanguageLocaleName(12), "chinese-traditional");
    EXPECT_STREQ(LanguageLocaleName(99), "english-us");
    EXPECT_STREQ(SystemLocaleName("english_uk"), "en_GB.UTF-8");
    EXPECT_EQ(SystemLocaleName("klingon"), nullptr);
}

TEST(Language, CodesMatchExactly)
{
    EXPECT_EQ(LanguageFromCode("FR"), 3u);
    EXPECT_EQ(LanguageFromCode("fr"), 0u);
    EXPECT_EQ(LanguageFromCode("FRA"), 0u);
    EXPECT_EQ(LanguageFromCode(""), 0u);
    EXPECT_EQ(LanguageFromCode(nullptr), 0u);
}

TEST(Language, LocaleIsMadeAgainOnlyWhenTheLanguageChanges)
{
    LanguageLocaleCache cache;
    const locale_t french = cache.Get(3);
    EXPECT_EQ(cache.Get(3), french);
    EXPECT_EQ(cache.GetCreateCount(), 1u);
    cache.Get(6);
    EXPECT_EQ(cache.GetCreateCount(), 2u);
    // The cache remembers just the latest language, so going back to 3 after 6 counts as a third
    // creation.
    cache.Get(3);
    EXPECT_EQ(cache.GetCreateCount(), 3u);
}

TEST(Language, WideCollationWithAndWithoutALocale)
{
    // Whatever locales the system has, the C collation of the global locale orders by code point.
    const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    ASSERT_NE(c, locale_t(0));
    EXPECT_LT(CompareWideByLocale(u"apple", u"banana", c), 0);
    EXPECT_GT(CompareWideByLocale(u"b", u"a", c), 0);
    EXPECT_EQ(CompareWideByLocale(u"same", u"same", c), 0);
    EXPECT_LT(CompareWideByLocale(nullptr, u"a", c), 0);
    // A pair of surrogates is one character beyond every unit below it.
    EXPECT_GT(CompareWideByLocale(u"\U0001F600", u"\uFFFD", c), 0);
    EXPECT_LT(CompareWideByLocale(u"a", u"b", nullptr), 0);
    EXPECT_EQ(CompareWideByLocale(u"", nullptr, nullptr), 0);
    freelocale(c);
}
