/*
 * Turns a length-bounded XML text into a tree of nodes whose strings are copied or decoded into
 * the caller's heap, so the tree does not point back into the text. XmlReader::Parse runs a parser
 * that holds one cursor, m_at; its helpers move that cursor forward. Run walks the nesting with a
 * loop instead of recursion, passing parent, lastChild and depth by reference to the tag readers,
 * which link nodes and step in or out. The first failure is kept with its byte offset, and Parse
 * copies both into the document.
 */
#include "gamelogic/xml_reader.h"

#include <cstring>
#include <new>

#include "core/memory/memory_heap.h"

const char* XmlNode::FindAttribute(const char* attributeName) const
{
    // A null name matches nothing; the test keeps it out of strcmp below.
    if (attributeName == nullptr)
        return nullptr;
    for (const XmlAttribute* a = attributes; a != nullptr; a = a->next)
        if (std::strcmp(a->name, attributeName) == 0)
            return a->value;
    return nullptr;
}

namespace
{
// One pass over the text; every failure names its reason and stops the parse.
class XmlParser
{
public:
    XmlParser(const char* text, uint32_t length, MemoryHeap& heap) : m_text(text), m_length(length), m_heap(heap) {}

    bool Run(XmlDocument& out);
    // The fallback text serves a failure that returned false without recording a reason through
    // Fail.
    const char* Error() const { return m_error != nullptr ? m_error : "the heap is full"; }
    uint32_t ErrorOffset() const { return m_errorOffset; }

private:
    // Returns false so that callers can write "return Fail(...)". Only the first reason and
    // position stay, so a caller that fails in turn cannot hide the original cause.
    bool Fail(const char* why)
    {
        if (m_error == nullptr)
        {
            m_error = why;
            m_errorOffset = m_at;
        }
        return false;
    }
    bool AtEnd() const { return m_at >= m_length; }
    // Past the end this gives a zero byte, which equals none of the markup characters callers
    // compare with, so they need no separate end test.
    char Peek(uint32_t ahead = 0) const { return m_at + ahead < m_length ? m_text[m_at + ahead] : '\0'; }
    // The remaining length is compared first, so memcmp never reads beyond the text. The
    // subtraction relies on m_at never exceeding m_length.
    bool StartsWith(const char* s) const
    {
        const size_t n = std::strlen(s);
        return m_length - m_at >= n && std::memcmp(m_text + m_at, s, n) == 0;
    }
    static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    // Bytes from 0x80 up are accepted whole, so UTF-8 names pass without being decoded. The cast
    // matters where char is signed: such bytes would be negative there and fail the comparison.
    static bool IsNameStart(char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' ||
               static_cast<unsigned char>(c) >= 0x80;
    }
    static bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }
    void SkipSpace()
    {
        while (!AtEnd() && IsSpace(m_text[m_at]))
            ++m_at;
    }
    // Past the terminator; false when the text ends first.
    bool SkipPast(const char* terminator)
    {
        while (!AtEnd())
        {
            if (StartsWith(terminator))
            {
                m_at += uint32_t(std::strlen(terminator));
                return true;
            }
            ++m_at;
        }
        return false;
    }
    // The source is not null-terminated, so one extra byte is taken for the terminator that strcmp
    // and strlen later depend on.
    char* Copy(const char* begin, uint32_t n)
    {
        char* s = static_cast<char*>(m_heap.Allocate(n + 1, 1));
        if (s == nullptr)
            return nullptr;
        std::memcpy(s, begin, n);
        s[n] = '\0';
        return s;
    }
    // Placement new runs the member initialisers, so the links of a fresh node or attribute start
    // out null. Nothing is destroyed one by one; the memory goes back with the heap.
    template <class T> T* New()
    {
        void* place = m_heap.Allocate(sizeof(T), alignof(T));
        return place != nullptr ? new (place) T() : nullptr;
    }
    const char* ReadName();
    const char* ReadAttributeValue();
    bool AppendReference(char* out, uint32_t& used);
    bool SkipMisc();
    bool ReadStartTag(XmlNode*& parent, uint32_t& depth, XmlNode*& lastChild);
    bool ReadEndTag(XmlNode*& parent, uint32_t& depth);

    // Borrowed from the caller and bounded by m_length alone; it need not end in a zero byte.
    const char* m_text;
    uint32_t m_length;
    uint32_t m_at = 0;
    MemoryHeap& m_heap;
    // Set when the first element without a parent is linked. It reaches the document only after
    // the whole text has parsed.
    XmlNode* m_root = nullptr;
    const char* m_error = nullptr;
    uint32_t m_errorOffset = 0;
};

// Leaves the cursor on the first byte after the name. Null means that Fail has already recorded
// the reason, so callers just return.
const char* XmlParser::ReadName()
{
    const uint32_t begin = m_at;
    if (AtEnd() || !IsNameStart(m_text[m_at]))
    {
        Fail("a name was expected");
        return nullptr;
    }
    while (!AtEnd() && IsNameChar(m_text[m_at]))
        ++m_at;
    const char* name = Copy(m_text + begin, m_at - begin);
    if (name == nullptr)
        Fail("the heap is full");
    return name;
}

// Writes the character of one reference (at '&') as UTF-8; the value buffer has room for it,
// since no reference is shorter than its UTF-8 form.
bool XmlParser::AppendReference(char* out, uint32_t& used)
{
    const uint32_t begin = m_at;
    uint32_t end = begin;
    // The search stops 12 bytes after the '&', so a stray ampersand fails close by instead of
    // running on to some distant ';'. The longest body that fits is 11 characters.
    while (end < m_length && m_text[end] != ';' && end - begin < 12)
        ++end;
    if (end >= m_length || m_text[end] != ';')
        return Fail("an unterminated reference");
    const char* r = m_text + begin + 1;
    const uint32_t n = end - begin - 1;
    struct Named
    {
        const char* name;
        char value;
    };
    static constexpr Named kNamed[] = {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
    // Both length and bytes must match, since the body is not terminated: "&l;" or "&ltx;" does
    // not pass for "lt".
    for (const Named& k : kNamed)
        if (std::strlen(k.name) == n && std::memcmp(r, k.name, n) == 0)
        {
            out[used++] = k.value;
            m_at = end + 1;
            return true;
        }
    if (n < 2 || r[0] != '#')
        return Fail("an unknown entity");
    // Only a lower-case x marks hexadecimal; in "&#X41;" the X is taken as a decimal digit and
    // refused.
    const bool hex = r[1] == 'x';
    uint32_t code = 0;
    uint32_t digits = 0;
    for (uint32_t i = hex ? 2 : 1; i < n; ++i, ++digits)
    {
        const char c = r[i];
        uint32_t d = 0;
        if (c >= '0' && c <= '9')
            d = uint32_t(c - '0');
        else if (hex && c >= 'a' && c <= 'f')
            d = uint32_t(c - 'a' + 10);
        else if (hex && c >= 'A' && c <= 'F')
            d = uint32_t(c - 'A' + 10);
        else
            return Fail("a bad character reference");
        // For "&#xE9;" the digits 14 and 9 give 14 * 16 + 9 = 233. The range test after each digit
        // also keeps the product from overflowing 32 bits, however many digits follow.
        code = code * (hex ? 16 : 10) + d;
        if (code > 0x10FFFF)
            return Fail("a character reference out of range");
    }
    // Refuses "&#x;" for want of digits, zero because it would end the stored string early, and
    // the surrogate range because those codes have no UTF-8 form.
    if (digits == 0 || code == 0 || (code >= 0xD800 && code <= 0xDFFF))
        return Fail("a bad character reference");
    if (code < 0x80)
        out[used++] = char(code);
    else if (code < 0x800)
    {
        // Code 233 (0xE9) becomes 0xC3 0xA9: the top bits 3 go into the lead byte, the low six
        // bits 0x29 into the second.
        out[used++] = char(0xC0 | (code >> 6));
        out[used++] = char(0x80 | (code & 0x3F));
    }
    else if (code < 0x10000)
    {
        // Code 0x20AC becomes 0xE2 0x82 0xAC.
        out[used++] = char(0xE0 | (code >> 12));
        out[used++] = char(0x80 | ((code >> 6) & 0x3F));
        out[used++] = char(0x80 | (code & 0x3F));
    }
    else
    {
        out[used++] = char(0xF0 | (code >> 18));
        out[used++] = char(0x80 | ((code >> 12) & 0x3F));
        out[used++] = char(0x80 | ((code >> 6) & 0x3F));
        out[used++] = char(0x80 | (code & 0x3F));
    }
    // The cursor moves only on success, so a failed reference is reported at its '&'.
    m_at = end + 1;
    return true;
}

// Finds the closing quote first, which fixes the buffer size, then decodes up to it. The other
// kind of quote may stand inside the value unescaped.
const char* XmlParser::ReadAttributeValue()
{
    const char quote = Peek();
    if (quote != '"' && quote != '\'')
    {
        Fail("a quoted value was expected");
        return nullptr;
    }
    ++m_at;
    uint32_t end = m_at;
    while (end < m_length && m_text[end] != quote)
        ++end;
    if (end >= m_length)
    {
        Fail("an unterminated value");
        return nullptr;
    }
    // The decoded value is never longer than the raw one.
    char* value = static_cast<char*>(m_heap.Allocate(end - m_at + 1, 1));
    if (value == nullptr)
    {
        Fail("the heap is full");
        return nullptr;
    }
    uint32_t used = 0;
    while (m_at < end)
    {
        const char c = m_text[m_at];
        // Only a raw '<' is refused; one written as "&lt;" is decoded by AppendReference and never
        // reaches this test.
        if (c == '<')
        {
            Fail("'<' in a value");
            return nullptr;
        }
        if (c == '&')
        {
            if (!AppendReference(value, used))
                return nullptr;
            if (m_at > end)
            {
                Fail("an unterminated reference");
                return nullptr;
            }
            // AppendReference has already moved the cursor past the ';', so the plain copy below
            // must be skipped.
            continue;
        }
        value[used++] = c;
        ++m_at;
    }
    value[used] = '\0';
    // Steps over the closing quote, where the loop stopped.
    ++m_at;
    return value;
}

// Comments, processing instructions and white space between elements.
bool XmlParser::SkipMisc()
{
    for (;;)
    {
        SkipSpace();
        if (StartsWith("<!--"))
        {
            if (!SkipPast("-->"))
                return Fail("an unterminated comment");
        }
        else if (StartsWith("<?"))
        {
            if (!SkipPast("?>"))
                return Fail("an unterminated processing instruction");
        }
        else
            return true;
    }
}

// Reads one start or empty-element tag at '<' and links its node. An open tag makes the node the
// new parent; an empty one only becomes lastChild, leaving parent and depth alone.
bool XmlParser::ReadStartTag(XmlNode*& parent, uint32_t& depth, XmlNode*& lastChild)
{
    ++m_at; // '<'
    // The root is read at depth 0, so 256 levels are accepted and an element inside the 256th is
    // refused, even an empty one.
    if (depth >= XmlReader::kMaxDepth)
        return Fail("elements nest too deep");
    XmlNode* node = New<XmlNode>();
    if (node == nullptr)
        return Fail("the heap is full");
    node->name = ReadName();
    if (node->name == nullptr)
        return false;
    XmlAttribute* lastAttribute = nullptr;
    for (;;)
    {
        // Remembers where the last token ended. If no space was skipped and the tag does not end
        // here, as at c in <a b="1"c="2">, the attribute is refused.
        const uint32_t before = m_at;
        SkipSpace();
        if (Peek() == '/' || Peek() == '>')
            break;
        if (m_at == before)
            return Fail("attributes must be separated by space");
        XmlAttribute* a = New<XmlAttribute>();
        if (a == nullptr)
            return Fail("the heap is full");
        a->name = ReadName();
        if (a->name == nullptr)
            return false;
        // The new attribute is not linked yet, so the search sees only the earlier ones and cannot
        // find itself.
        if (node->FindAttribute(a->name) != nullptr)
            return Fail("an attribute given twice");
        SkipSpace();
        if (Peek() != '=')
            return Fail("'=' was expected");
        ++m_at;
        SkipSpace();
        a->value = ReadAttributeValue();
        if (a->value == nullptr)
            return false;
        (lastAttribute != nullptr ? lastAttribute->next : node->attributes) = a;
        lastAttribute = a;
    }
    // Linked into the tree: the last child of the parent, or the root.
    node->parent = parent;
    // No parent means top level, where only one element may stand. The second is caught here,
    // after its attributes have been read.
    if (parent == nullptr)
    {
        if (m_root != nullptr)
            return Fail("a second root element");
        m_root = node;
    }
    else
        (lastChild != nullptr ? lastChild->nextSibling : parent->firstChild) = node;
    lastChild = node;
    if (Peek() == '/')
    {
        if (Peek(1) != '>')
            return Fail("'>' was expected");
        m_at += 2;
        return true;
    }
    ++m_at; // '>'
    parent = node;
    // The new parent has no children yet, so its first child must go into firstChild and not after
    // an older sibling.
    lastChild = nullptr;
    ++depth;
    return true;
}

// Compares the name directly in the text, without a heap copy. An empty name as in "</>" fails
// too, since a stored name has at least one character.
bool XmlParser::ReadEndTag(XmlNode*& parent, uint32_t& depth)
{
    m_at += 2; // "</"
    const uint32_t begin = m_at;
    while (!AtEnd() && IsNameChar(m_text[m_at]))
        ++m_at;
    const uint32_t n = m_at - begin;
    if (parent == nullptr || std::strlen(parent->name) != n || std::memcmp(parent->name, m_text + begin, n) != 0)
        return Fail("an end tag that does not match");
    SkipSpace();
    if (Peek() != '>')
        return Fail("'>' was expected");
    ++m_at;
    parent = parent->parent;
    --depth;
    return true;
}

bool XmlParser::Run(XmlDocument& out)
{
    // Clears an earlier result first, so a document can be reused and a successful parse leaves
    // error null.
    out.Reset();
    // A byte-order mark may lead the text.
    if (StartsWith("\xEF\xBB\xBF"))
        m_at = 3;
    if (!SkipMisc())
        return false;
    if (StartsWith("<!DOCTYPE"))
    {
        while (!AtEnd() && m_text[m_at] != '>')
        {
            // A '[' before the closing '>' opens an internal subset, which could declare entities;
            // the parse stops there.
            if (m_text[m_at] == '[')
                return Fail("a document type with an internal subset");
            ++m_at;
        }
        if (AtEnd())
            return Fail("an unterminated document type");
        ++m_at;
    }
    XmlNode* parent = nullptr;
    XmlNode* lastChild = nullptr;
    uint32_t depth = 0;
    // One turn reads a top-level element with all its content. Later turns accept only comments,
    // instructions and space, since a second element fails in ReadStartTag.
    do
    {
        if (!SkipMisc())
            return false;
        if (AtEnd())
            break;
        if (Peek() != '<')
            return Fail("text outside the root element");
        if (!ReadStartTag(parent, depth, lastChild))
            return false;
        // Inside the element: its content up to its end tag.
        while (parent != nullptr)
        {
            if (AtEnd())
                return Fail("the text ends inside an element");
            if (StartsWith("<!--"))
            {
                if (!SkipPast("-->"))
                    return Fail("an unterminated comment");
            }
            else if (StartsWith("<![CDATA["))
            {
                if (!SkipPast("]]>"))
                    return Fail("an unterminated CDATA section");
            }
            else if (StartsWith("<?"))
            {
                if (!SkipPast("?>"))
                    return Fail("an unterminated processing instruction");
            }
            else if (StartsWith("</"))
            {
                // ReadEndTag moves parent outward, so the closing element is saved first. It
                // becomes lastChild: in <r><a></a><b/></r>, b is then linked as a's nextSibling.
                XmlNode* closing = parent;
                if (!ReadEndTag(parent, depth))
                    return false;
                lastChild = closing;
            }
            else if (Peek() == '<')
            {
                if (!ReadStartTag(parent, depth, lastChild))
                    return false;
            }
            else if (Peek() == '&')
            {
                // References in text content are checked and then dropped, so an unknown entity
                // still fails the parse. Four bytes hold the longest UTF-8 form.
                char scratch[4];
                uint32_t used = 0;
                if (!AppendReference(scratch, used))
                    return false;
            }
            else
                ++m_at;
        }
    } while (!AtEnd());
    // Reached with an empty text, or one holding only comments, instructions, space or a document
    // type.
    if (m_root == nullptr)
        return Fail("no root element");
    out.root = m_root;
    return true;
}
} // namespace

// Nodes made before a failure stay allocated in the heap, but the document gets no root to reach
// them by.
bool XmlReader::Parse(const char* text, uint32_t length, MemoryHeap& heap, XmlDocument& out)
{
    if (text == nullptr)
    {
        out.Reset();
        out.error = "no text";
        return false;
    }
    XmlParser parser(text, length, heap);
    const bool ok = parser.Run(out);
    if (!ok)
    {
        out.root = nullptr;
        out.error = parser.Error();
        out.errorOffset = parser.ErrorOffset();
    }
    return ok;
}
