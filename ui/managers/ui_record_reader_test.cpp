#include "ui/managers/ui_record_reader.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "ui/managers/ui_managers_test_support.h"

namespace
{
using B = UIRecordBuilder;

// The loader's answer for the layout's resource: the one address site of it that an import
// filled, and the resource the import names. `known` false stands for no loader to ask.
struct ImportAnswer
{
    const ResourceEntry* owner = nullptr;
    uint32_t site = 0;
    const ResourceEntry* target = nullptr;
    bool known = true;
    uint32_t asked = 0;
};
ImportAnswer g_import;

const ResourceEntry* OneAddressSite(const ResourceEntry* owner, uint32_t site, bool handleSite, bool* known)
{
    ++g_import.asked;
    *known = g_import.known;
    return owner == g_import.owner && !handleSite && site == g_import.site ? g_import.target : nullptr;
}

// A layout record in one resource whose list field at 8 leads into an array the data tool placed
// in a resource of its own, as an import fills it.
struct ListFixture
{
    static constexpr uint32_t kField = 8;
    ScopedImportSiteLookup lookup{OneAddressSite};
    UIRecordBuilder layout;
    UIRecordBuilder lists;
    uint8_t* record = layout.Record(32);
    uint8_t* entries[3] = {lists.Record(16), lists.Record(16), lists.Record(16)};
    DovResource::THandle owner = layout.HandleOf(record);
    DovResource::THandle other = lists.HandleOf(entries[0]);

    ListFixture()
    {
        lists.PointerList(record, kField, entries, 3);
        g_import = ImportAnswer{owner.entry.Get(), uint32_t(record + kField - owner.entry->Main()), other.entry.Get()};
    }
    uint8_t* Array() const { return UIRecord::Pointer(record, kField); }
    // The list's resource ends `bytes` after its array begins.
    void EndListsAfterArray(uint32_t bytes) const
    {
        other.entry->size[MAIN] = uint32_t(Array() - other.entry->Main()) + bytes;
    }
};

TEST(UIRecordListIn, AListAnImportPlacedInAnotherResourceIsReadThere)
{
    ListFixture f;
    DovResource::THandle in;
    const UIRecord::List list = UIRecord::ListIn(f.owner, f.record, ListFixture::kField, 4, &in);
    EXPECT_EQ(list.items, f.Array());
    ASSERT_EQ(list.count, 3u);
    EXPECT_EQ(in.entry.Get(), f.other.entry.Get()) << "the entries are read in the list's own resource";
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(UIRecord::PointerAt(list, i), f.entries[i]) << i;
    EXPECT_EQ(UIRecord::PointerAt(list, 3), nullptr);
    // A second read of the same record gives the same answer.
    const UIRecord::List again = UIRecord::ListIn(f.owner, f.record, ListFixture::kField, 4);
    EXPECT_EQ(again.items, list.items);
    EXPECT_EQ(again.count, 3u);
}

TEST(UIRecordListIn, ACountIsCutToTheEntriesThatLieInTheListsResource)
{
    // {bytes of the list's resource from its array on, entry bytes, count read}
    const struct
    {
        uint32_t bytes, entryBytes, count;
    } cases[] = {{12, 4, 3}, {11, 4, 2}, {8, 4, 2}, {4, 4, 1}, {3, 4, 0}, {16, 8, 2}, {23, 8, 2}, {24, 8, 3}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.bytes << " bytes, entries of " << c.entryBytes);
        ListFixture f;
        f.EndListsAfterArray(c.bytes);
        const UIRecord::List list = UIRecord::ListIn(f.owner, f.record, ListFixture::kField, c.entryBytes);
        EXPECT_EQ(list.count, c.count);
        EXPECT_EQ(list.items, c.count != 0 ? f.Array() : nullptr);
    }
    // A stored count far past the array (the file's bytes say 200000) reads only what is there.
    ListFixture f;
    B::U32(f.record, ListFixture::kField + 4, 200000);
    f.EndListsAfterArray(12);
    EXPECT_EQ(UIRecord::ListIn(f.owner, f.record, ListFixture::kField, 4).count, 3u);
}

TEST(UIRecordListIn, WithoutTheImportTheArrayOutsideTheRecordsResourceIsNoList)
{
    // The same pointer word, but no import filled it: its array lies in no resource the record
    // leads into, so nothing is read (and the list's resource is the record's own).
    ListFixture f;
    g_import.target = nullptr;
    DovResource::THandle in;
    const UIRecord::List list = UIRecord::ListIn(f.owner, f.record, ListFixture::kField, 4, &in);
    EXPECT_EQ(list.count, 0u);
    EXPECT_EQ(list.items, nullptr);
    EXPECT_EQ(in.entry.Get(), f.owner.entry.Get());
    EXPECT_GT(g_import.asked, 0u) << "the loader was asked about the site";

    // An import naming the other site of the record does not cover this one.
    ListFixture g;
    g_import.site += 4;
    EXPECT_EQ(UIRecord::ListIn(g.owner, g.record, ListFixture::kField, 4).count, 0u);

    // An import whose resource holds no data leaves the list in the record's own resource.
    ListFixture h;
    ResourceEntry empty{};
    g_import.target = &empty;
    EXPECT_EQ(UIRecord::ListIn(h.owner, h.record, ListFixture::kField, 4).count, 0u);
}

TEST(UIRecordListIn, AListInTheRecordsOwnResourceIsBoundedByIt)
{
    // Placed by the record's own resource and no import: read there, up to that resource's end.
    ListFixture f;
    g_import.target = nullptr;
    uint8_t* own[2] = {f.layout.Record(16), f.layout.Record(16)};
    f.layout.PointerList(f.record, ListFixture::kField, own, 2);
    B::U32(f.record, ListFixture::kField + 4, 5);
    ResourceEntry* entry = f.owner.entry.Get();
    entry->size[MAIN] = uint32_t(f.Array() - entry->Main()) + 8;
    DovResource::THandle in;
    const UIRecord::List list = UIRecord::ListIn(f.owner, f.record, ListFixture::kField, 4, &in);
    EXPECT_EQ(list.count, 2u);
    EXPECT_EQ(UIRecord::PointerAt(list, 1), own[1]);
    EXPECT_EQ(in.entry.Get(), entry);
    // With no loader to ask, a list is read in the record's own resource as well.
    g_import.known = false;
    EXPECT_EQ(UIRecord::ListIn(f.owner, f.record, ListFixture::kField, 4).count, 2u);
}

TEST(UIRecordListIn, AListFieldThatDoesNotLieWholeInTheResourceIsEmpty)
{
    for (uint32_t fieldBytes : {0u, 4u, 7u})
    {
        SCOPED_TRACE(fieldBytes);
        ListFixture f;
        ResourceEntry* entry = f.owner.entry.Get();
        entry->size[MAIN] = uint32_t(f.record + ListFixture::kField - entry->Main()) + fieldBytes;
        DovResource::THandle in;
        const UIRecord::List list = UIRecord::ListIn(f.owner, f.record, ListFixture::kField, 4, &in);
        EXPECT_EQ(list.count, 0u);
        EXPECT_EQ(list.items, nullptr);
        EXPECT_EQ(in.entry.Get(), entry);
    }
    // A record that lies in no resource at all, and a null one.
    ListFixture f;
    uint8_t outside[16] = {};
    EXPECT_EQ(UIRecord::ListIn(f.owner, outside, 0, 4).count, 0u);
    EXPECT_EQ(UIRecord::ListIn(f.owner, nullptr, ListFixture::kField, 4).count, 0u);
}

TEST(UIRecordTextIn, ATextFieldIsReadOnlyWhereFieldAndTextLieInTheResource)
{
    UIRecordBuilder data;
    uint8_t* record = data.Record(16);
    data.Text(record, 8, "Sample.Text");
    const DovResource::THandle owner = data.HandleOf(record);
    ResourceEntry* entry = owner.entry.Get();
    const uint32_t textEnd = uint32_t(UIRecord::Text(record, 8) - reinterpret_cast<const char*>(entry->Main())) + 12;
    EXPECT_STREQ(UIRecord::TextIn(owner, record, 8), "Sample.Text");
    // The text's terminator is the resource's last byte: still read; one byte less, and not.
    entry->size[MAIN] = textEnd;
    EXPECT_STREQ(UIRecord::TextIn(owner, record, 8), "Sample.Text");
    entry->size[MAIN] = textEnd - 1;
    EXPECT_EQ(UIRecord::TextIn(owner, record, 8), nullptr);
    EXPECT_STREQ(UIRecord::TextInOrEmpty(owner, record, 8), "");
    // A field whose four bytes end the resource, its text before it; three of them, and no text.
    uint8_t* last = data.Record(8);
    const int32_t back = int32_t(UIRecord::Text(record, 8) - reinterpret_cast<const char*>(last + 4));
    B::U32(last, 4, uint32_t(back));
    entry->size[MAIN] = uint32_t(last + 8 - entry->Main());
    EXPECT_STREQ(UIRecord::TextIn(owner, last, 4), "Sample.Text");
    entry->size[MAIN] -= 1;
    EXPECT_EQ(UIRecord::TextIn(owner, last, 4), nullptr);
    // Offset 0 is no text.
    B::U32(last, 4, 0);
    entry->size[MAIN] += 1;
    EXPECT_EQ(UIRecord::TextIn(owner, last, 4), nullptr);
}
} // namespace
