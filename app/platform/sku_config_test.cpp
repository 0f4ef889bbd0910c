/*
 * Exercises region parsing, file loading, locale lookup and the combination of region and locale
 * into a game language. The tests write real files into a temporary folder, which serves both as
 * the program folder and as the configuration folder. Region, locale answer and recorded paths are
 * process-wide, so the fixture resets them around each test.
 */
#include "app/platform/sku_config.h"

#include "app/platform/language_settings.h"
#include "app/platform/platform_window.h"
#include "app/platform/registry_locale.h"
#include "core/text/language.h"
#include "platform/scoped_temp_folder.h"
#include "platform/user_folders.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace
{
class SkuConfigTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both resets matter: a failed load returns the region already held, and a locale once
        // read is not read again, so leftovers would decide the next test.
        SkuConfig::SetRegionForTests(SkuConfig::kNoRegion);
        ResetLocaleLanguageForTests();
    }
    void TearDown() override
    {
        SkuConfig::SetRegionForTests(SkuConfig::kNoRegion);
        ResetLocaleLanguageForTests();
        PlatformWindow::ResetForTests();
    }
    // LoadFrom joins folder and file name directly, so the slash has to be supplied here.
    std::string Folder() const { return folder.Path() + "/"; }
    void WriteSku(const std::string& text, const char* name = "SKUCONFIG.INI")
    {
        std::ofstream(folder.File(name), std::ios::binary) << text;
    }
    void WriteLocale(const std::string& text)
    {
        // A failed ASSERT leaves only this helper, not the calling test, but the test is still
        // marked as failed.
        ASSERT_EQ(platform::CreateFolderChain(folder.File("dovgame").c_str()), 0);
        std::ofstream(folder.File("dovgame/Locale"), std::ios::binary) << text;
    }

    // Must stay declared ahead of config, whose initializer uses its path; members are built in
    // declaration order.
    platform::ScopedTempFolder folder;
    platform::ScopedEnvironment config{"XDG_CONFIG_HOME", folder.Path().c_str()};
};
} // namespace

TEST_F(SkuConfigTest, RegionTextsOfTheFile)
{
    // The SKUREGION row shows that a longer key starting with SKU is accepted as well.
    struct Case
    {
        const char* text;
        int32_t region;
    } cases[] = {
        {"SKU=WW\n", 0},
        {"SKU = eu1 \r\n", 2},
        {"SKU=EU2", 3},
        {"# comment\nSKUREGION=jp\n", 4},
        {"OTHER=1\nSKU=tw\n", 5},
        {"SKU=N A\n", 1}, // blanks vanish inside a token too
        {"SKU", -1},      // a key with nothing after it is not taken
        {"SKU=\n", -1},
        {"SKU=XX\n", -1},
        {"sku=EU1\n", -1}, // the key's case matters
        {"", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SkuConfig::ParseRegion(c.text), c.region) << c.text;
    // An over-long value is cut and terminated, and matches nothing.
    EXPECT_EQ(SkuConfig::ParseRegion(("SKU=EU1" + std::string(400, 'X') + "\n").c_str()), -1);
    // Fifteen characters and the terminator fill the 16-byte value buffer exactly.
    EXPECT_EQ(SkuConfig::ParseRegion(("SKU=" + std::string(15, 'A')).c_str()), -1);
}

TEST_F(SkuConfigTest, LoadReadsTheFileOfTheProgramFolderWhateverItsCase)
{
    EXPECT_EQ(SkuConfig::LoadFrom(Folder().c_str()), -1);
    EXPECT_STREQ(SkuConfig::GetRegionName(), "INVALID");
    // On a case-sensitive file system the exact name is not found, so this load goes through the
    // directory search.
    WriteSku("SKU = eu1 \n", "SkuConfig.ini");
    // The path has no trailing slash, so Load can find the file only if GetProgramFolder returns
    // one ending in a separator.
    PlatformWindow::RecordPaths(folder.Path().c_str());
    EXPECT_EQ(SkuConfig::Load(), 2);
    EXPECT_EQ(SkuConfig::GetRegion(), 2);
    EXPECT_STREQ(SkuConfig::GetRegionName(), "EU1");
}

TEST_F(SkuConfigTest, UnknownRegionLeavesTheOneWeHave)
{
    WriteSku("SKU=JP\n");
    ASSERT_EQ(SkuConfig::LoadFrom(Folder().c_str()), 4);
    // Replaces the first file. MOON parses to no region, so the 4 from JP has to survive.
    WriteSku("SKU=MOON\n");
    EXPECT_EQ(SkuConfig::LoadFrom(Folder().c_str()), 4);
}

TEST_F(SkuConfigTest, OnlyTheFirst511BytesAreRead)
{
    // 506 line breaks and the 5 characters of "SKU=N" make 511 bytes. In the second file the whole
    // text is 507 bytes, so NA is read complete.
    WriteSku(std::string(506, '\n') + "SKU=NA\n"); // cut to "SKU=N"
    EXPECT_EQ(SkuConfig::LoadFrom(Folder().c_str()), -1);
    WriteSku(std::string(500, '\n') + "SKU=NA\n");
    EXPECT_EQ(SkuConfig::LoadFrom(Folder().c_str()), 1);
}

TEST_F(SkuConfigTest, RegionNames)
{
    const char* names[] = {"WW", "NA", "EU1", "EU2", "JP", "TW"};
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_STREQ(SkuConfig::RegionName(i), names[i]);
    EXPECT_STREQ(SkuConfig::RegionName(-1), "INVALID");
    EXPECT_STREQ(SkuConfig::RegionName(6), "INVALID");
}

// The column is the locale language and the cell the result. Columns 0 and 14 lie outside the
// known ids and take each region's fallback, which is 11 for region 4 and 1 elsewhere; the last
// row covers a missing region.
TEST_F(SkuConfigTest, LanguageByRegion)
{
    // For each region, the languages 0..14 that come out for locale languages 0..14.
    struct Case
    {
        int32_t region;
        uint32_t result[15];
    } cases[] = {
        {0, {1, 1, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 1}},
        {1, {1, 1, 1, 3, 4, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {2, {1, 1, 1, 3, 4, 5, 6, 1, 1, 1, 1, 1, 1, 13, 1}},
        {3, {1, 1, 1, 1, 1, 1, 1, 7, 8, 9, 10, 1, 1, 1, 1}},
        {4, {11, 1, 1, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11}},
        {5, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 12, 1, 1}},
        {-1, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
    };
    for (const Case& c : cases)
        for (uint32_t l = 0; l < 15; ++l)
            EXPECT_EQ(SkuConfig::LanguageForRegion(c.region, l), c.result[l]) << c.region << " " << l;
}

TEST_F(SkuConfigTest, LocaleValueIsMatchedWithoutCaseAndReadOnce)
{
    SetLocaleRegistryPath("SOFTWARE\\Otrivon\\Parvane(TM) Blitzhunt\\", "Locale");
    WriteLocale("EN_uk\n");
    EXPECT_EQ(GetLocaleLanguage(), 2u);
    // The file now says "de", but the remembered 2 must stand until the reset, after which the
    // same file gives 6.
    WriteLocale("de");
    EXPECT_EQ(GetLocaleLanguage(), 2u) << "read once per process";
    ResetLocaleLanguageForTests();
    EXPECT_EQ(GetLocaleLanguage(), 6u);

    // Repeats the order of the table in the code, so moving an entry there fails here.
    const char* texts[] = {"en_us", "en_uk", "fr_fr", "es", "it",    "de", "ru",
                           "pl",    "cs",    "hu",    "ja", "zh_tw", "nl"};
    for (uint32_t i = 0; i < 13; ++i)
        EXPECT_EQ(LocaleTextToLanguage(texts[i]), i + 1);
    // The whole text has to match: neither a prefix such as "fr" nor a trailing blank is forgiven.
    for (const char* unknown : {"fr", "en_us ", "", "xx"})
        EXPECT_EQ(LocaleTextToLanguage(unknown), 1u) << unknown;
}

TEST_F(SkuConfigTest, MissingOrOverLongLocaleGivesOne)
{
    SetLocaleRegistryPath("KEY\\", "Locale");
    EXPECT_EQ(GetLocaleLanguage(), 1u);
    // The missing value was remembered as 1 too; without this reset the long text would never be
    // read.
    ResetLocaleLanguageForTests();
    // At 102 characters this exceeds the 64-byte value buffer, and the "nl" at its end must not be
    // taken for language 13.
    WriteLocale(std::string(100, 'n') + "nl");
    EXPECT_EQ(GetLocaleLanguage(), 1u);
}

TEST_F(SkuConfigTest, GameLanguageCombinesLocaleAndRegion)
{
    SetLocaleRegistryPath("KEY\\", "Locale");
    // In JP, "de" is language 6 and comes out as 11, while "en_uk" is 2 and comes out as 1. In
    // EU1, "fr_fr" keeps its 3, and without a region it drops to 1.
    struct Case
    {
        int32_t region;
        const char* locale;
        uint32_t language;
    } cases[] = {{4, "en_uk", 1}, {4, "de", 11}, {0, "en_uk", 1}, {2, "fr_fr", 3}, {-1, "fr_fr", 1}};
    for (const Case& c : cases)
    {
        // Each row writes a new locale, which would go unseen behind the answer remembered from
        // the row before.
        ResetLocaleLanguageForTests();
        WriteLocale(c.locale);
        SkuConfig::SetRegionForTests(c.region);
        EXPECT_EQ(SkuConfig::GetLanguage(), c.language) << c.region << " " << c.locale;
    }
}

TEST_F(SkuConfigTest, LanguageLocaleIsMadeOncePerLanguage)
{
    SetLocaleRegistryPath("KEY\\", "Locale");
    WriteLocale("fr_fr");
    // Region WW lets "fr_fr" through as language 3; with no region set the language would be 1.
    SkuConfig::SetRegionForTests(0);
    LanguageLocaleCache& cache = GetLanguageLocaleCache();
    cache.Get(13); // start from some other language
    // Taken after the switch to 13, so that only the creation for language 3 is counted: two
    // calls, one new locale, the same handle.
    const uint32_t before = cache.GetCreateCount();
    const locale_t first = CreateLanguageLocale();
    EXPECT_EQ(CreateLanguageLocale(), first);
    EXPECT_EQ(cache.GetCreateCount(), before + 1);
}
