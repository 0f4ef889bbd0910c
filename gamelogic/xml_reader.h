#pragma once
// Least markup reader: builds the element tree of an XML text (elements with their names,
// attributes and child elements in document order) in a heap the caller gives. Text content,
// comments, processing instructions and CDATA are read past; a document type with an internal
// subset is refused, so no entity of the data's own is ever expanded. The script host's own
// reader replaces it.
#include <cstdint>

class MemoryHeap;

struct XmlAttribute
{
    const char* name = nullptr;
    // With the five named references and character references replaced.
    const char* value = nullptr;
    XmlAttribute* next = nullptr;
};

struct XmlNode
{
    const char* name = nullptr;
    XmlAttribute* attributes = nullptr;
    XmlNode* firstChild = nullptr;
    XmlNode* nextSibling = nullptr;
    XmlNode* parent = nullptr;

    // The value of the first attribute of that name, null when the element has none.
    const char* FindAttribute(const char* attributeName) const;
};

struct XmlDocument
{
    // Forgets the tree; the heap it lies in is the caller's to reset.
    void Reset()
    {
        root = nullptr;
        error = nullptr;
        errorOffset = 0;
    }

    XmlNode* root = nullptr;
    // Why the last parse failed, and where; null after a good one.
    const char* error = nullptr;
    uint32_t errorOffset = 0;
};

namespace XmlReader
{
// Elements deeper than this are refused.
inline constexpr uint32_t kMaxDepth = 256;

// The tree of `length` bytes of text into the document; false, with the reason in the document
// and no root, when the text is not well-formed (as far as this reader checks) or the heap is
// full. A parse of a text never reads past its length.
bool Parse(const char* text, uint32_t length, MemoryHeap& heap, XmlDocument& out);
} // namespace XmlReader
