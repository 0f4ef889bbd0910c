/*
 * Checks the reader on small texts, on cut and oversized input, on output of Python's ElementTree
 * and on files in a temporary folder. A fixture owns a heap and a reader whose arena comes from
 * it, and Fresh rebuilds both when a case needs an empty arena or another size. The expected trees
 * are compared through two helpers that flatten child names and attributes into lists, which
 * checks their order too. Several tests also allocate from the heap afterwards, to show that
 * blocks and buffers were given back.
 */
#include "flow/script/xml_reader.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/memory/memory_heap.h"
#include "flow/script/xml_test_support.h"

namespace
{
// A reader over a heap of its own.
class Reader : public ::testing::Test
{
protected:
    void SetUp() override { Fresh(160 * 1024); }
    void TearDown() override
    {
        // The reader gives its block back while the heap still works, so the heap is shut down
        // second.
        reader.Release();
        heap.Shutdown();
    }
    void Fresh(uint32_t arenaBytes)
    {
        // The first call comes from SetUp with nothing to undo. Later calls must let go of the
        // reader's block and the heap before the memory under them is replaced.
        if (memory != nullptr)
        {
            reader.Release();
            heap.Shutdown();
        }
        // The extra 0x4000 bytes, 16 KiB, leave room beside the arena's block for the heap's own
        // needs and for the file buffers of LoadFile.
        memory.reset(new uint8_t[arenaBytes + 0x4000]);
        ASSERT_TRUE(heap.Init(memory.get(), arenaBytes + 0x4000));
        reader.Init(&heap, arenaBytes);
    }
    // The tree belongs to the reader's arena, so the node given back is good until the next Fresh,
    // Release or ParseFile.
    const XmlNode* Parse(const std::string& text)
    {
        EXPECT_TRUE(reader.Parse(text.c_str()));
        return reader.GetRoot();
    }

    std::unique_ptr<uint8_t[]> memory;
    MemoryHeap heap;
    XmlReader reader;
};

// The node must not be null, so the tests assert the root before they call this or rely on a text
// that surely makes one.
std::vector<std::string> Names(const XmlNode* node)
{
    std::vector<std::string> names;
    for (const XmlNode* c = node->GetFirstChild(); c != nullptr; c = c->nextSibling)
        names.push_back(c->name);
    return names;
}

// Gives each attribute as "name=value" in list order, so one comparison covers names, values,
// order and count.
std::vector<std::string> Attributes(const XmlNode* node)
{
    std::vector<std::string> out;
    for (const XmlAttribute* a = node->attributes; a != nullptr; a = a->next)
        out.push_back(std::string(a->name) + "=" + a->value);
    return out;
}

// Each value holds the quote of the other kind, which must come through as text because only the
// opening kind ends a value.
TEST_F(Reader, EmptyElementWithBothQuoteStyles)
{
    const XmlNode* a = Parse("<a x='1 \"q\"' y=\"two 'q'\"/>");
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->name, "a");
    EXPECT_EQ(Attributes(a), (std::vector<std::string>{"x=1 \"q\"", "y=two 'q'"}));
    EXPECT_EQ(a->GetChildCount(), 0u);
    EXPECT_EQ(a->parent, nullptr);
    EXPECT_EQ(reader.GetNodeCount(), 1u);
}

TEST_F(Reader, ChildrenInOrderWithTheirParent)
{
    // Covers the three ways a child can end: at its own '/', at a closing tag right behind it, and
    // at a closing tag after a child of its own.
    const XmlNode* a = Parse("<a><b/><c k='v'></c><d><e/></d></a>");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Names(a), (std::vector<std::string>{"b", "c", "d"}));
    EXPECT_EQ(a->GetChildCount(), 3u);
    for (const XmlNode* c = a->firstChild; c != nullptr; c = c->nextSibling)
        EXPECT_EQ(c->parent, a);
    // The walk runs while i < index, so -3 and 0 both take no step and give the first child, while
    // 3 steps off the end of three children.
    EXPECT_STREQ(a->GetChild(-3)->name, "b");
    EXPECT_STREQ(a->GetChild(0)->name, "b");
    EXPECT_STREQ(a->GetChild(2)->name, "d");
    EXPECT_EQ(a->GetChild(3), nullptr);
    EXPECT_STREQ(a->GetChild(2)->firstChild->name, "e");
    EXPECT_EQ(a->GetChild(2)->firstChild->parent, a->GetChild(2));
    // The count covers the whole tree, a with b, c, d and e, not just one level.
    EXPECT_EQ(reader.GetNodeCount(), 5u);
}

TEST_F(Reader, EntitiesInValues)
{
    struct Case
    {
        const char* raw;
        const char* value;
    };
    // Known names are replaced, unknown and numeric ones vanish with their '&' and ';', and a '&'
    // with no ';' after it stays. In "x&amp;y & z" the first '&' finds its ';' and the second
    // finds none, so the rest is copied as it stands.
    const Case cases[] = {
        {"a&amp;b", "a&b"},
        {"&lt;word&gt;", "<word>"},
        {"&quot;&apos;", "\"'"},
        {"a&bogus;b", "ab"},
        {"a&#65;b", "ab"},
        {"a & b", "a & b"},
        {"x&amp;y & z", "x&y & z"},
        {"&AMP;", ""},
        {"&;", ""},
    };
    for (const Case& c : cases)
    {
        // A new arena for each case means a text that makes no node shows up as a null root, not
        // as the tree of the case before.
        Fresh(4096);
        const XmlNode* n = Parse(std::string("<n v=\"") + c.raw + "\"/>");
        ASSERT_NE(n, nullptr) << c.raw;
        EXPECT_STREQ(n->FindValue("v"), c.value) << c.raw;
    }
}

TEST_F(Reader, DeclarationsAndCommentsAreSkipped)
{
    // The space in "< root" is skipped before the name is read, and the word "text" is passed over
    // on the way to the next '<'.
    const XmlNode* r = Parse("<?xml version='1.0'?>\n<!-- a comment -->\n< root a='1'>text<!-- in --><k/></root>");
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->name, "root");
    EXPECT_EQ(Names(r), (std::vector<std::string>{"k"}));
    // A comment ends at its first '>'.
    Fresh(4096);
    // What is left after that '>' is passed over like text between elements, so z becomes the
    // root.
    r = Parse("<!-- x > y --><z/>");
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->name, "z");
}

TEST_F(Reader, SpacesAroundTheEqualsSignAndASecondParse)
{
    // The text ends with a still open, which is no error: the tree simply holds what was read.
    const XmlNode* a = Parse("<a x \t= \n 'v' y='w'><b/>");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Attributes(a), (std::vector<std::string>{"x=v", "y=w"}));
    // A second text in the same arena starts a tree of its own, even after one left open.
    const XmlNode* c = Parse("<c><d/></c>");
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->name, "c");
    EXPECT_EQ(c->parent, nullptr);
    EXPECT_EQ(Names(c), (std::vector<std::string>{"d"}));
    // The first tree can still be read, because Parse adds to the arena without emptying it. The
    // node count below covers the second text alone.
    EXPECT_EQ(a->GetChildCount(), 1u);
    EXPECT_EQ(reader.GetNodeCount(), 2u);
}

TEST_F(Reader, AttributeLookupIsExact)
{
    const XmlNode* n = Parse("<n name='low' Name2='x'/>");
    ASSERT_NE(n, nullptr);
    // The two attributes differ from the names asked for by case or by a last character, so a
    // lookup that ignored case or matched a prefix would find one of them.
    EXPECT_EQ(n->FindAttribute("Name"), nullptr);
    EXPECT_FALSE(n->HasAttribute("NAME"));
    EXPECT_FALSE(n->HasAttribute("nam"));
    ASSERT_NE(n->FindAttribute("name"), nullptr);
    EXPECT_STREQ(n->FindAttribute("name")->value, "low");
    EXPECT_TRUE(n->HasAttribute("Name2"));
    EXPECT_EQ(n->FindAttribute(nullptr), nullptr);
}

TEST_F(Reader, OddTextGivesItsPartialTree)
{
    // A nameless tag is a node with an empty name.
    const XmlNode* r = Parse("<r><></><k/></r>");
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->GetChildCount(), 2u);
    EXPECT_STREQ(r->firstChild->name, "");
    EXPECT_STREQ(r->GetChild(1)->name, "k");

    // Nothing after the root's end is read.
    Fresh(4096);
    r = Parse("<r><a/></r><s/><t/>");
    // The root r and its child a make the 2. The loop stops at the root's closing tag, so s and t
    // add nothing.
    EXPECT_EQ(reader.GetNodeCount(), 2u);
    EXPECT_EQ(Names(r), (std::vector<std::string>{"a"}));

    // Closing tags close the innermost element whatever their name.
    Fresh(4096);
    // </b> closes a, so c becomes a second child of r instead of a child of a.
    r = Parse("<r><a></b><c/></r>");
    EXPECT_EQ(Names(r), (std::vector<std::string>{"a", "c"}));

    // A character that starts nothing inside a tag is passed over.
    Fresh(4096);
    // "data" has no '=' behind it and is dropped, then '-' is passed over and x gets the value.
    // The '-' before y and the lone '@' go the same way.
    r = Parse("<r data-x='1' -y='2' @ z='3'><k/></r>");
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->FindValue("x"), "1");
    EXPECT_STREQ(r->FindValue("y"), "2");
    EXPECT_STREQ(r->FindValue("z"), "3");
    EXPECT_EQ(Names(r), (std::vector<std::string>{"k"}));

    // A value without its quotes ends the attribute list; the next tag is still read.
    Fresh(4096);
    r = Parse("<r a=1 b='2'><k/></r>");
    ASSERT_NE(r, nullptr);
    // The list stops at the 1, so b is lost as well although its value is quoted. The scan goes on
    // to the next '<', which opens k.
    EXPECT_EQ(r->attributes, nullptr);
    EXPECT_EQ(Names(r), (std::vector<std::string>{"k"}));
}

TEST_F(Reader, CutTextStopsAtItsTerminator)
{
    // The texts stop at the different points of the scan: before a tag, in a comment, in a name,
    // around '=', inside a value and at a close with nothing open. With "<a x=\"1'/>" the quote
    // does not match, so the value runs to the terminator.
    const char* cases[] = {"", "   ", "<", "<!-- open", "<?xml", "<a", "<a x", "<a x=", "<a x='1", "<a x=\"1'/>",
                           "<a><b", "</a>", "/", "<a/", "<a x='&amp"};
    for (const char* text : cases)
    {
        Fresh(4096);
        EXPECT_TRUE(reader.Parse(text)) << text;
        // A root exists exactly when at least one node was counted, wherever the text was cut.
        EXPECT_EQ(reader.GetRoot() == nullptr, reader.GetNodeCount() == 0) << text;
    }
    Fresh(4096);
    Parse("<a x='1");
    ASSERT_NE(reader.GetRoot(), nullptr);
    EXPECT_EQ(reader.GetRoot()->attributes, nullptr) << "an unterminated value makes no attribute";
    EXPECT_TRUE(reader.Parse(nullptr));
}

TEST_F(Reader, LongNamesAndValuesAreCut)
{
    const std::string name(150, 'n');
    const std::string value(400, 'v');
    // The rest of a cut name or value must be passed over, or it would be read as further
    // attributes. In b the replaced '&' takes one of the 255 places, which leaves 254 for the 300
    // letters.
    const XmlNode* r = Parse("<" + name + " " + name + "='" + value + "' b='&amp;" + std::string(300, 'w') + "'/>");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(std::string(r->name), std::string(99, 'n'));
    ASSERT_NE(r->attributes, nullptr);
    EXPECT_EQ(std::string(r->attributes->name), std::string(99, 'n'));
    EXPECT_EQ(std::string(r->attributes->value), std::string(255, 'v'));
    EXPECT_EQ(std::string(r->FindValue("b")), "&" + std::string(254, 'w'));
}

TEST_F(Reader, AFullArenaKeepsThePartialTree)
{
    // With 8-byte pointers a node alone is 40 bytes, so 200 of them need 8000 and cannot fit in
    // 2048.
    Fresh(2048);
    std::string text = "<r>";
    for (int i = 0; i < 200; ++i)
        text += "<c k='value'/>";
    text += "</r>";
    const XmlNode* r = Parse(text);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(reader.IsArenaFull());
    const uint32_t children = r->GetChildCount();
    EXPECT_GT(children, 0u);
    EXPECT_LT(children, 200u);
    // Counted nodes are also linked ones: the children plus the root r give the total, so the
    // element that did not fit left no trace in the count.
    EXPECT_EQ(children + 1, reader.GetNodeCount());
    // The last child may lack its attribute, but one that is there has its full value, since it is
    // linked after its copies are made.
    for (const XmlNode* c = r->firstChild; c != nullptr; c = c->nextSibling)
        for (const XmlAttribute* a = c->attributes; a != nullptr; a = a->next)
            EXPECT_STREQ(a->value, "value");
    // A second arena at full size reads it all.
    Fresh(64 * 1024);
    r = Parse(text);
    EXPECT_FALSE(reader.IsArenaFull());
    EXPECT_EQ(r->GetChildCount(), 200u);
}

TEST_F(Reader, ArenaBlockAlignedAndGivenBack)
{
    EXPECT_EQ(reinterpret_cast<uintptr_t>(reader.arena.GetBegin()) % 16, 0u);
    EXPECT_EQ(reader.arena.GetAlignment(), 16u);
    EXPECT_EQ(reader.arena.GetCapacity(), 160u * 1024u);
    Parse("<a b='c'/>");
    EXPECT_EQ(reinterpret_cast<uintptr_t>(reader.GetRoot()) % 16, 0u);
    reader.Release();
    EXPECT_EQ(reader.allocator, nullptr);
    EXPECT_EQ(reader.GetRoot(), nullptr);
    // The whole heap is free again.
    void* all = heap.Allocate(160 * 1024, 16);
    EXPECT_NE(all, nullptr);
    heap.Free(all);
    reader.Init(&heap, 160 * 1024);
    Parse("<a/>");
    // Reset forgets the allocator, the arena and the tree (the block stays the heap's).
    void* block = reader.arena.GetBegin();
    reader.Reset();
    EXPECT_EQ(reader.allocator, nullptr);
    EXPECT_FALSE(reader.arena.IsValid());
    EXPECT_EQ(reader.arena.GetCapacity(), 0u);
    EXPECT_EQ(reader.GetRoot(), nullptr);
    EXPECT_EQ(reader.GetNodeCount(), 0u);
    heap.Free(block);
}

TEST_F(Reader, MarkupOfTheRealWriter)
{
    // The Python script puts a '>' inside its comment, which ends the comment early for this
    // reader, and characters into the values that the writer must store as entities.
    const std::string text = xml_test::WriteWithRealWriter(R"(
root = ET.Element('Scripts')
root.append(ET.Comment(' the master scripts > first '))
ET.SubElement(root, 'Script', id='0x1234', name='Race & "Chase"', ismasterscript='TRUE')
s = ET.SubElement(root, 'Script', id='77', note="it's <here>")
ET.SubElement(s, 'Arg', value='a\tb')
ET.SubElement(root, 'Empty')
ET.ElementTree(root).write(sys.argv[1], encoding='utf-8', xml_declaration=True)
)",
                                                 "manifest");
    // An empty result fails the test instead of skipping it.
    ASSERT_FALSE(text.empty()) << "python3 and xmllint are needed";
    ASSERT_EQ(text.rfind("<?xml", 0), 0u) << "the writer leads with its declaration";
    const XmlNode* root = Parse(text);
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->name, "Scripts");
    EXPECT_EQ(Names(root), (std::vector<std::string>{"Script", "Script", "Empty"}));
    const XmlNode* first = root->GetChild(0);
    // The order is that of the keywords in the script, and TRUE keeps its case, since the reader
    // does not interpret values.
    EXPECT_EQ(Attributes(first),
              (std::vector<std::string>{"id=0x1234", "name=Race & \"Chase\"", "ismasterscript=TRUE"}));
    const XmlNode* second = root->GetChild(1);
    EXPECT_STREQ(second->FindValue("note"), "it's <here>");
    ASSERT_EQ(second->GetChildCount(), 1u);
    EXPECT_EQ(second->firstChild->parent, second);
    EXPECT_STREQ(second->firstChild->name, "Arg");
    EXPECT_EQ(root->GetChild(2)->attributes, nullptr);
    // Scripts, two Script elements, Arg and Empty make 5; the declaration and the comment make no
    // nodes.
    EXPECT_EQ(reader.GetNodeCount(), 5u);

}

class ReaderFiles : public Reader
{
protected:
    void SetUp() override
    {
        Reader::SetUp();
        // The process id in the folder's name keeps test processes that run at the same time out
        // of each other's files.
        dir = std::filesystem::temp_directory_path() / ("dov_xml_files_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override
    {
        std::filesystem::remove_all(dir);
        Reader::TearDown();
    }
    // The drive path of a file in the test folder ("tmp:\dov_...\name").
    std::string DrivePath(const std::string& name) const
    {
        // For "/tmp/d/a.xml" the first slash goes, "tmp" up to the next slash becomes the drive,
        // and the slashes turn round: "tmp:\d\a.xml". The path must be absolute and have a second
        // slash.
        std::string posix = (dir / name).string();
        std::string drive = posix.substr(1);
        const size_t slash = drive.find('/');
        drive = drive.substr(0, slash) + ":" + drive.substr(slash);
        for (char& c : drive)
            if (c == '/')
                c = '\\';
        return drive;
    }
    void Write(const std::string& name, const std::string& text) const
    {
        // Binary mode writes the bytes as given, zeros included, and the temporary stream closes
        // the file at the end of the statement, so it can be read right after.
        std::ofstream(dir / name, std::ios::binary) << text;
    }
    std::filesystem::path dir;
};

TEST_F(ReaderFiles, LoadFileTerminatesAndRefusesEmptyOrMissing)
{
    // The length of 9 is given because the text holds a zero in its middle. The comparison of 10
    // bytes then covers the part behind that zero and the terminator added by LoadFile.
    Write("a.xml", std::string("<a/>\0<b/>", 9));
    char* text = reader.LoadFile(DrivePath("a.xml").c_str());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text, 10), std::string("<a/>\0<b/>\0", 10));
    heap.Free(text);
    Write("empty.xml", "");
    EXPECT_EQ(reader.LoadFile(DrivePath("empty.xml").c_str()), nullptr);
    EXPECT_EQ(reader.LoadFile(DrivePath("missing.xml").c_str()), nullptr);
    EXPECT_EQ(reader.LoadFile(nullptr), nullptr);
    // A folder opens and has a size, but reading it fails.
    std::filesystem::create_directory(dir / "folder.xml");
    EXPECT_EQ(reader.LoadFile(DrivePath("folder.xml").c_str()), nullptr);
    // A file that gives fewer bytes than its size promised (as a kernel status file does) is
    // refused whole, not handed out as a freed buffer.
    const std::filesystem::path shortFile = "/sys/devices/system/cpu/online";
    std::error_code error;
    // The form with an error code does not throw, and where the file does not exist the case is
    // left out.
    if (std::filesystem::exists(shortFile, error))
    {
        std::filesystem::create_symlink(shortFile, dir / "short.xml");
        EXPECT_EQ(reader.LoadFile(DrivePath("short.xml").c_str()), nullptr);
    }
    // No buffer is left behind.
    void* all = heap.Allocate(12 * 1024, 16);
    EXPECT_NE(all, nullptr);
    heap.Free(all);
}

TEST_F(ReaderFiles, ParseFileReplacesTheTreeAndStaysInItsFolder)
{
    Write("one.xml", "<one><k/></one>");
    Write("two.xml", "<two/>");
    reader.ParseFile(DrivePath("one.xml").c_str());
    ASSERT_NE(reader.GetRoot(), nullptr);
    EXPECT_STREQ(reader.GetRoot()->name, "one");
    EXPECT_EQ(reader.GetNodeCount(), 2u);
    reader.ParseFile(DrivePath("two.xml").c_str());
    ASSERT_NE(reader.GetRoot(), nullptr);
    EXPECT_STREQ(reader.GetRoot()->name, "two");
    EXPECT_EQ(reader.GetNodeCount(), 1u);
    EXPECT_EQ(reader.GetRoot()->firstChild, nullptr);
    // The tree of two.xml is still there at this point, so the null root shows that it was cleared
    // although nothing could be loaded.
    reader.ParseFile(DrivePath("missing.xml").c_str());
    EXPECT_EQ(reader.GetRoot(), nullptr);
    EXPECT_EQ(reader.GetNodeCount(), 0u);
    // A path that climbs out of its folder is never opened.
    std::filesystem::create_directories(dir / "sub");
    // The folder sub is made and one.xml exists, so the path would lead to a real file if it were
    // followed, and the root would then be "one".
    const std::string climbing = DrivePath("sub") + "\\..\\one.xml";
    reader.ParseFile(climbing.c_str());
    EXPECT_EQ(reader.GetRoot(), nullptr);
    reader.ParseFile((dir / "one.xml").string().c_str());
    EXPECT_EQ(reader.GetRoot(), nullptr) << "a POSIX path is not a drive path";
}
} // namespace
