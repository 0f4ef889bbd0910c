/*
 * Turns markup text into a tree of nodes and attributes in one pass, moving a single cursor that
 * the scanning steps share. The main loop finds the next tag mark, then either opens a node or
 * goes back up to the parent, until the text, the arena or the root element ends. Nodes, names and
 * values are copies in one arena block from the heap, so the source text can go after a parse
 * while the tree lives until the arena is cleared or released. Init comes before a parse, for the
 * nodes need its block.
 */
#include "flow/script/xml_reader.h"

#include <cstring>

#include "core/memory/memory_heap.h"
#include "platform/file_io.h"

namespace
{
struct XmlEntity
{
    const char* name;
    char replacement;
};
// Searched in this order, by exact comparison.
constexpr XmlEntity kXmlEntities[] = {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
} // namespace

uint32_t XmlNode::GetChildCount() const
{
    uint32_t n = 0;
    for (const XmlNode* c = firstChild; c != nullptr; c = c->nextSibling)
        ++n;
    return n;
}

XmlNode* XmlNode::GetChild(int32_t index) const
{
    XmlNode* c = firstChild;
    for (int32_t i = 0; i < index && c != nullptr; ++i)
        c = c->nextSibling;
    return c;
}

XmlAttribute* XmlNode::FindAttribute(const char* attributeName) const
{
    if (attributeName == nullptr)
        return nullptr;
    for (XmlAttribute* a = attributes; a != nullptr; a = a->next)
        if (std::strcmp(a->name, attributeName) == 0)
            return a;
    return nullptr;
}

void XmlReader::ClearTree()
{
    // Nodes and strings live in the arena, so pointers into the old tree must not be used after
    // this.
    arena.Reset();
    root = current = parent = nullptr;
    cursor = nullptr;
    nodeCount = 0;
    hasRoot = inElement = arenaFull = 0;
}

// The constructor runs this over fields without initial values, so it only writes. It frees no
// block: a reader that holds one goes through Release, or the block's owner must free it.
void XmlReader::Reset()
{
    allocator = nullptr;
    arena.Release();
    ClearTree();
}

void XmlReader::Init(MemoryHeap* heap, uint32_t size)
{
    if (allocator != nullptr)
        Release();
    allocator = heap;
    void* block = heap != nullptr ? heap->Allocate(size, 16) : nullptr;
    // When there is no heap or no block, the arena gets a capacity of 0 to match its null start.
    arena.Init(block, block != nullptr ? size : 0);
    arena.SetAlignment(16);
    ClearTree();
}

void XmlReader::Release()
{
    // The block's address is read first, because the arena forgets it when released and the heap
    // needs it.
    void* block = arena.GetBegin();
    arena.Reset();
    if (allocator != nullptr && block != nullptr)
        allocator->Free(block);
    arena.Release();
    allocator = nullptr;
    ClearTree();
}

bool XmlReader::Parse(const char* text)
{
    cursor = text;
    // The arena is not emptied here, so an earlier tree stays readable and the new one takes the
    // room that is left. A null text leaves the tree as it was.
    if (text != nullptr)
        ParseText();
    return true;
}

void XmlReader::SkipSpaces()
{
    while (*cursor != '\0' && IsSpace(*cursor))
        ++cursor;
}

bool XmlReader::ReadName(char* out)
{
    SkipSpaces();
    if (*cursor == '\0')
        return false;
    uint32_t n = 0;
    // Characters past the capacity are dropped but still passed over, so the cursor ends behind
    // the whole name. No name character at all gives an empty name and still true.
    for (; !IsNotNameChar(*cursor); ++cursor)
        if (n < kMaxNameLength)
            out[n++] = *cursor;
    out[n] = '\0';
    return true;
}

void XmlReader::FindNextTag()
{
    while (*cursor != '\0')
    {
        if (*cursor == '<')
        {
            ++cursor;
            SkipSpaces();
            // The text ended after '<', so inElement keeps its last value. Either branch of
            // ParseText copes: ReadName fails at the terminator, and the closing branch does not
            // step over it.
            if (*cursor == '\0')
                return;
            if (*cursor == '/')
            {
                inElement = 0;
                return;
            }
            if (*cursor != '!' && *cursor != '?')
            {
                inElement = 1;
                return;
            }
            // A comment or a declaration: to its first '>'.
            while (*cursor != '\0' && *cursor != '>')
                ++cursor;
            continue;
        }
        // Reached when ParseElement stopped at the '/' of an empty element such as <b/>, which
        // thus closes the same way as </b>.
        if (*cursor == '/')
        {
            inElement = 0;
            return;
        }
        ++cursor;
    }
}

bool XmlReader::ReadQuotedValue(const char*& begin, uint32_t& length)
{
    const char quote = *cursor;
    if (quote != '"' && quote != '\'')
        return false;
    // The value is a view into the source text without a terminator, hence the separate length.
    // The other kind of quote may stand inside it.
    begin = ++cursor;
    while (*cursor != '\0' && *cursor != quote)
        ++cursor;
    if (*cursor == '\0')
        return false;
    length = uint32_t(cursor - begin);
    ++cursor;
    return true;
}

char* XmlReader::CopyText(const char* text, uint32_t length)
{
    char* out = static_cast<char*>(arena.Allocate(length + 1));
    if (out == nullptr)
    {
        arenaFull = 1;
        return nullptr;
    }
    std::memcpy(out, text, length);
    out[length] = '\0';
    return out;
}

XmlNode* XmlReader::CreateNode(const char* name)
{
    XmlNode* node = static_cast<XmlNode*>(arena.Allocate(sizeof(XmlNode)));
    char* copy = node != nullptr ? CopyText(name, uint32_t(std::strlen(name))) : nullptr;
    if (copy == nullptr)
    {
        arenaFull = 1;
        return nullptr;
    }
    // Clearing makes the links null, which the walks along siblings and attributes rely on to end.
    // It comes before the name is set, or it would wipe it.
    std::memset(node, 0, sizeof *node);
    node->name = copy;
    ++nodeCount;
    return node;
}

XmlAttribute* XmlReader::CreateAttribute(const char* name, const char* rawValue, uint32_t rawLength)
{
    // The value with its entities replaced, cut to the value capacity.
    char value[kMaxValueLength + 1];
    uint32_t used = 0;
    const char* end = rawValue + rawLength;
    for (const char* p = rawValue; p < end && used < kMaxValueLength;)
    {
        if (*p != '&')
        {
            value[used++] = *p++;
            continue;
        }
        // The search ends with the value, so a ';' behind the closing quote is not taken for this
        // '&'.
        const char* semicolon = static_cast<const char*>(std::memchr(p, ';', size_t(end - p)));
        if (semicolon == nullptr)
        {
            // No entity follows: the rest stands as it is.
            while (p < end && used < kMaxValueLength)
                value[used++] = *p++;
            break;
        }
        // The length between '&' and ';' must match as well as the bytes: "&amp;" gives n = 3.
        // Without a match nothing is written, yet p still moves behind the ';'.
        const size_t n = size_t(semicolon - p - 1);
        for (const XmlEntity& e : kXmlEntities)
            if (std::strlen(e.name) == n && std::memcmp(p + 1, e.name, n) == 0)
            {
                value[used++] = e.replacement;
                break;
            }
        p = semicolon + 1;
    }
    XmlAttribute* a = static_cast<XmlAttribute*>(arena.Allocate(sizeof(XmlAttribute)));
    char* nameCopy = a != nullptr ? CopyText(name, uint32_t(std::strlen(name))) : nullptr;
    char* valueCopy = nameCopy != nullptr ? CopyText(value, used) : nullptr;
    if (valueCopy == nullptr)
    {
        arenaFull = 1;
        return nullptr;
    }
    a->name = nameCopy;
    a->value = valueCopy;
    a->next = nullptr;
    // Appended last, with both copies made, so the list holds whole attributes in text order. Of
    // two with the same name, FindAttribute gives the earlier one.
    XmlAttribute** link = &current->attributes;
    while (*link != nullptr)
        link = &(*link)->next;
    *link = a;
    return a;
}

void XmlReader::ParseElement()
{
    char name[kMaxNameLength + 1];
    if (!ReadName(name))
        return;
    XmlNode* node = CreateNode(name);
    if (node == nullptr)
        return;
    // The node joins the tree before its attributes are read, so it stays there if the arena fills
    // up or the text ends inside the tag.
    parent = current;
    current = node;
    node->parent = parent;
    if (parent != nullptr)
    {
        XmlNode** link = &parent->firstChild;
        while (*link != nullptr)
            link = &(*link)->nextSibling;
        *link = node;
    }
    if (hasRoot == 0)
    {
        root = node;
        hasRoot = 1;
    }
    SkipSpaces();
    while (*cursor != '\0' && arenaFull == 0)
    {
        // The mark is left unread for FindNextTag, which passes over '>' and takes '/' as the
        // close of this node.
        if (*cursor == '>' || *cursor == '/')
            return;
        char attributeName[kMaxNameLength + 1];
        if (!ReadName(attributeName))
            return;
        SkipSpaces();
        if (*cursor != '=')
        {
            // A character that starts nothing here (a '-' in a name, say) is passed over.
            if (attributeName[0] == '\0' && *cursor != '\0' && *cursor != '>' && *cursor != '/')
                ++cursor;
            // Each round moves the cursor by a name or by one character, so the loop ends. For
            // data-x='1' it drops "data", passes '-' and then stores x.
            continue;
        }
        ++cursor;
        SkipSpaces();
        const char* value = nullptr;
        uint32_t length = 0;
        if (!ReadQuotedValue(value, length))
            return;
        CreateAttribute(attributeName, value, length);
    }
}

void XmlReader::ParseText()
{
    parent = current = nullptr;
    nodeCount = 0;
    hasRoot = 0;
    arenaFull = 0;
    while (*cursor != '\0' && arenaFull == 0)
    {
        FindNextTag();
        SkipSpaces();
        if (inElement != 0)
        {
            SkipSpaces();
            ParseElement();
        }
        else if (parent != nullptr)
        {
            // Going up one level: in <a><b/></a> the '/' of b makes a current and parent null, so
            // the '/' of a reaches the break and the parse ends with the root.
            current = parent;
            if (*cursor != '\0')
                ++cursor;
            parent = current->parent;
        }
        else
            break;
    }
}

char* XmlReader::LoadFile(const char* path)
{
    if (allocator == nullptr || path == nullptr)
        return nullptr;
    // Drive paths from data never climb out of their folder.
    char posix[platform::FilePathCapacity];
    char resolved[platform::FilePathCapacity];
    if (!platform::PosixPathFromDrivePath(path, posix, sizeof posix) ||
        !platform::ResolvePathNoCase(posix, false, resolved, sizeof resolved))
        return nullptr;
    const int file = platform::FileOpen(resolved, false, platform::FileCreation::OpenExisting);
    if (file < 0)
        return nullptr;
    uint64_t size = 0;
    char* buffer = nullptr;
    // The upper limit keeps size + 1, with the room for the terminator, inside 32 bits.
    if (platform::FileGetSize(file, &size) && size > 0 && size < 0xFFFFFFFFu)
    {
        buffer = static_cast<char*>(allocator->Allocate(uint32_t(size) + 1, 4));
        uint32_t read = 0;
        if (buffer != nullptr && (!platform::FileRead(file, buffer, uint32_t(size), &read) || read != size))
        {
            allocator->Free(buffer);
            buffer = nullptr;
        }
        if (buffer != nullptr)
            buffer[size] = '\0';
    }
    platform::FileClose(file);
    return buffer;
}

void XmlReader::ParseFile(const char* path)
{
    // Cleared before the load, so a failed load leaves no tree of the previous file behind.
    ClearTree();
    char* text = LoadFile(path);
    if (text == nullptr)
        return;
    Parse(text);
    // The tree holds copies, so the file's buffer can go at once.
    allocator->Free(text);
}
