#pragma once
// The game's markup reader: builds a tree of elements with their attributes from XML-like text,
// in an arena of its own. It is not a validating parser: declarations and comments are skipped,
// text between elements is skipped, and a closing tag closes the innermost open element whatever
// its name. Attribute values take either quote and have the five named entities replaced.
// Every scan stops at the text's terminator, names and values are cut to their capacities, and
// a full arena stops the parse with the tree built so far.
#include <cstdint>

#include "core/memory/linear_arena.h"

class MemoryHeap;

struct XmlAttribute
{
    char* name;
    // With the named entities replaced; unknown ones vanish.
    char* value;
    XmlAttribute* next;
};

struct XmlNode
{
    XmlNode* GetFirstChild() const { return firstChild; }
    uint32_t GetChildCount() const;
    // An index of 0 or less gives the first child; null past the last.
    XmlNode* GetChild(int32_t index) const;
    // The first attribute of exactly that name (case matters), null when there is none.
    XmlAttribute* FindAttribute(const char* attributeName) const;
    bool HasAttribute(const char* attributeName) const { return FindAttribute(attributeName) != nullptr; }
    // The value of FindAttribute, null when there is none.
    const char* FindValue(const char* attributeName) const
    {
        const XmlAttribute* a = FindAttribute(attributeName);
        return a != nullptr ? a->value : nullptr;
    }

    XmlAttribute* attributes;
    XmlNode* firstChild;
    char* name;
    XmlNode* parent;
    XmlNode* nextSibling;
};

class XmlReader
{
public:
    // Longest name and value kept, in characters; longer ones are cut.
    static constexpr uint32_t kMaxNameLength = 99;
    static constexpr uint32_t kMaxValueLength = 255;

    XmlReader() { Reset(); }
    XmlReader(const XmlReader&) = delete;
    XmlReader& operator=(const XmlReader&) = delete;

    void Reset();
    // The arena gets a block of `size` bytes from the allocator, at alignment 16.
    void Init(MemoryHeap* allocator, uint32_t size);
    // Parses a zero-terminated text into the tree; malformed text gives a partial tree, and
    // the result is always true.
    bool Parse(const char* text);
    // Empties the tree, then parses the whole file at that drive path ("data:\a\b.xml"); the
    // path never leaves the data folders. A file that cannot be read leaves an empty tree.
    void ParseFile(const char* path);
    // The whole file with a terminating zero, in a buffer from the allocator (the caller frees
    // it); null for a missing or empty file or a short read.
    char* LoadFile(const char* path);
    // Gives the arena's block back to the allocator.
    void Release();
    XmlNode* GetRoot() const { return root; }
    uint32_t GetNodeCount() const { return nodeCount; }
    // The last parse stopped because the arena was full.
    bool IsArenaFull() const { return arenaFull != 0; }

    static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    static bool IsNotNameChar(char c)
    {
        return !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_');
    }

    MemoryHeap* allocator;
    LinearArena arena;
    XmlNode* root;
    XmlNode* current;
    XmlNode* parent;
    const char* cursor;
    uint32_t nodeCount;
    uint8_t hasRoot;
    uint8_t inElement;
    uint8_t arenaFull;

private:
    void ClearTree();
    void ParseText();
    void SkipSpaces();
    // The run of name characters after white space, cut to the name capacity; false only at
    // the end of the text.
    bool ReadName(char* out);
    void FindNextTag();
    // The text between matching quotes; false when either quote is missing.
    bool ReadQuotedValue(const char*& begin, uint32_t& length);
    XmlNode* CreateNode(const char* name);
    XmlAttribute* CreateAttribute(const char* name, const char* rawValue, uint32_t rawLength);
    char* CopyText(const char* text, uint32_t length);
    void ParseElement();
};
