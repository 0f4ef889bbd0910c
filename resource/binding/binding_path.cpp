/*
 * Turns the text of a binding path into a fixed-size record of hashed components, indexes and
 * modifiers, and compares, copies and extends such records. Parse cuts a local copy of the text at
 * the dots outside parentheses and gives each piece to ParseComponent, which hands the
 * parenthesised part to ParseArguments before it reads index and name. All components write into
 * one modifier array, so its limit holds for the whole path. Braces inside an argument lead back
 * into Parse for the embedded path, whose value is read through the binding manager.
 */
#include "resource/binding/binding_path.h"

#include <cstdlib>
#include <cstring>

#include "core/text/crc.h"
#include "core/text/fixed_string.h"
#include "resource/binding/text_binding_readers.h"

namespace DovBinding
{
namespace
{
// Copies at most capacity - 1 characters of [begin, end) and terminates.
void CopyCut(char* out, uint32_t capacity, const char* begin, const char* end)
{
    // The capacity must be at least 1, since 0 would wrap round in the subtraction. The two ranges
    // must not overlap, because memcpy does the copying.
    size_t length = size_t(end - begin);
    if (length > capacity - 1)
        length = capacity - 1;
    std::memcpy(out, begin, length);
    out[length] = 0;
}

// The matching close of the open character at text[open], nesting counted; -1 when none.
int32_t FindMatching(const char* text, int32_t open, char opening, char closing)
{
    int32_t depth = 0;
    // The character at open must be the opening one, so that the depth starts at 1. In "{a{b}c}"
    // the brace after b only lowers it from 2 to 1, and index 6 is returned.
    for (int32_t i = open; text[i] != 0; ++i)
    {
        if (text[i] == opening)
            ++depth;
        else if (text[i] == closing && --depth == 0)
            return i;
    }
    return -1;
}

// Replaces each "{path}" of the argument by the text of the path's value. An opening brace
// without its close leaves the rest as it is; the passes are capped because a value's text may
// bring braces of its own.
void ExpandEmbeddedPaths(char* argument, const BindingManager* manager)
{
    constexpr uint32_t kCap = BindingPath::kArgumentCapacity;
    for (uint32_t pass = 0; pass < BindingPath::kMaxExpansionPasses; ++pass)
    {
        const char* open = std::strchr(argument, '{');
        if (open == nullptr)
            return;
        const int32_t openAt = int32_t(open - argument);
        const int32_t closeAt = FindMatching(argument, openAt, '{', '}');
        if (closeAt < 0)
            return;
        // The three pieces are copied out first because the end of the pass overwrites the
        // argument, a buffer of kArgumentCapacity bytes.
        char before[kCap], inner[kCap], after[kCap];
        CopyCut(before, kCap, argument, argument + openAt);
        CopyCut(inner, kCap, argument + openAt + 1, argument + closeAt);
        CopyCut(after, kCap, argument + closeAt + 1, argument + std::strlen(argument));

        BindingPath embedded;
        embedded.Parse(inner, manager);
        FixedStringN<kCap> result(before);
        ArgumentTextBindingReader reader(&embedded, manager);
        // The reader works on a string that already holds the front part, and the back part
        // follows: "x{Sample.I32}y" with the value 5 becomes "x5y". The next pass searches the new
        // text from its start.
        reader.Read(result);
        result.Append(after);
        std::memcpy(argument, result.GetText(), result.GetLength() + 1);
    }
}

void UpperCase(char* text)
{
    for (; *text != 0; ++text)
        if (*text >= 'a' && *text <= 'z')
            *text = char(*text - 'a' + 'A');
}

uint32_t ParseIndex(const char* begin, const char* end)
{
    char text[BindingPath::kIndexCapacity];
    CopyCut(text, sizeof(text), begin, end);
    if (text[0] == 0)
        return 1;
    // A quoted index is hashed with its case kept. The copy holds 32 characters, so with more than
    // 30 between the quotes the closing one is cut off and the index falls back to 1.
    if (text[0] == '"')
    {
        char* close = std::strchr(text + 1, '"');
        if (close == nullptr)
            return 1;
        *close = 0;
        return StringCrc32(text + 1);
    }
    // atoi stops at the first character that is no digit: "12x" gives 12, and a text without a
    // leading number gives 0.
    return uint32_t(std::atoi(text));
}
} // namespace

void BindingPath::AppendComponent(uint32_t index, uint32_t nameHash)
{
    // A default or failed record stands at -1 and becomes an empty one that can grow. Components
    // past the sixth are dropped without telling the caller.
    if (componentCount < 0)
        componentCount = 0;
    if (componentCount >= kMaxComponents)
        return;
    componentHashes[componentCount] = nameHash;
    componentIndexes[componentCount] = index;
    ++componentCount;
}

uint32_t BindingPath::AppendComponent(const char* name, uint32_t index)
{
    // The hash is returned even when the record is full, so it does not show that the component
    // was stored. Note that the two overloads take index and name in opposite order.
    const uint32_t hash = StringCrc32(name != nullptr ? name : "");
    AppendComponent(index, hash);
    return hash;
}

bool BindingPath::ParseArguments(const char* begin, const char* end, const BindingManager* manager)
{
    char text[kTextCapacity];
    CopyCut(text, sizeof(text), begin, end);
    const char* at = text;
    while (true)
    {
        // Only spaces in front of an argument are skipped; one behind it stays and becomes part of
        // the hash.
        while (*at == ' ')
            ++at;
        // This exit also serves empty parentheses and a trailing comma, neither of which adds a
        // modifier.
        if (*at == 0)
            return true;
        const char* comma = std::strchr(at, ',');
        const char* argumentEnd = comma != nullptr ? comma : at + std::strlen(at);
        // A path holds five modifiers; a sixth is outside the format.
        if (modifierCount >= kMaxModifiers)
            return false;
        char argument[kArgumentCapacity];
        CopyCut(argument, sizeof(argument), at, argumentEnd);
        // Expansion must come before upper-casing, because component names are hashed with their
        // case and an upper-cased embedded path would name something else. The colon is searched
        // last, so one brought in by a value splits the argument too.
        ExpandEmbeddedPaths(argument, manager);
        UpperCase(argument);
        BindingModifier& modifier = modifiers[modifierCount++];
        char* colon = std::strchr(argument, ':');
        if (colon != nullptr)
        {
            *colon = 0;
            modifier.nameHash = StringCrc32(argument);
            modifier.valueHash = StringCrc32(colon + 1);
            modifier.number = float(std::atof(colon + 1));
        }
        else
        {
            // Equal hashes mark an entry without a value; Operand and ArgumentHash depend on this
            // to look for the argument in the next entry.
            modifier.nameHash = modifier.valueHash = StringCrc32(argument);
            modifier.number = float(std::atof(argument));
        }
        if (comma == nullptr)
            return true;
        at = comma + 1;
    }
}

bool BindingPath::ParseComponent(const char* begin, const char* end, const BindingManager* manager)
{
    // Empty pieces come from "A..B", a leading or trailing dot and an empty text.
    if (begin == end)
        return false;
    if (componentCount >= kMaxComponents)
        return false; // a seventh component has no place in the record

    // The modifier part first: from the first "(" to the first ")" after it.
    const char* nameEnd = end;
    const char* open = static_cast<const char*>(std::memchr(begin, '(', size_t(end - begin)));
    if (open != nullptr)
    {
        const char* close = static_cast<const char*>(std::memchr(open, ')', size_t(end - open)));
        // Without a closing parenthesis the arguments run to the end of the component. Text behind
        // the closing one is ignored, so an index must stand before the parentheses.
        if (!ParseArguments(open + 1, close != nullptr ? close : end, manager))
            return false;
        nameEnd = open;
    }

    // Then the index: from the first "[" to the first "]".
    uint32_t index = 1;
    char name[kTextCapacity];
    const char* bracket = static_cast<const char*>(std::memchr(begin, '[', size_t(nameEnd - begin)));
    if (bracket != nullptr)
    {
        const char* closeBracket =
            static_cast<const char*>(std::memchr(bracket, ']', size_t(nameEnd - bracket)));
        if (closeBracket != nullptr)
        {
            index = ParseIndex(bracket + 1, closeBracket);
            // What is left around the brackets is the name.
            CopyCut(name, sizeof(name), begin, bracket);
            const size_t head = std::strlen(name);
            // For "Get[2]Item" the first copy leaves "Get" and this one puts "Item" behind it,
            // giving the name GetItem with index 2.
            CopyCut(name + head, uint32_t(sizeof(name) - head), closeBracket + 1, nameEnd);
        }
        else
        {
            CopyCut(name, sizeof(name), begin, bracket);
        }
    }
    else
    {
        CopyCut(name, sizeof(name), begin, nameEnd);
    }

    componentHashes[componentCount] = StringCrc32(name);
    componentIndexes[componentCount] = index;
    ++componentCount;
    return true;
}

void BindingPath::Parse(const char* text, const BindingManager* manager)
{
    // The resolution and the count of tree adds are forgotten without touching a tree, so a path
    // still counted in one has to be removed before it is parsed again.
    modifierCount = 0;
    componentCount = -1;
    resolvedNode = nullptr;
    treeAdds = 0;
    char buffer[kTextCapacity];
    const char* source = text != nullptr ? text : "";
    CopyCut(buffer, sizeof(buffer), source, source + strnlen(source, kTextCapacity - 1));

    // Components are counted here and the count is stored only when the whole text parsed.
    componentCount = 0;
    const char* at = buffer;
    while (true)
    {
        // A "." inside parentheses does not end the component.
        const char* end = at;
        int32_t depth = 0;
        // An unclosed parenthesis keeps the depth above 0, so later dots no longer split:
        // "A(NOT.B" is the single component A with the argument NOT.B. Brackets do not shield a
        // dot.
        while (*end != 0 && !(*end == '.' && depth == 0))
        {
            if (*end == '(')
                ++depth;
            else if (*end == ')' && depth > 0)
                --depth;
            ++end;
        }
        if (!ParseComponent(at, end, manager))
        {
            // ParseComponent has already raised the count for earlier pieces, so it is reset here.
            // Modifiers read so far stay in the record; check IsValid before using them.
            componentCount = -1;
            return;
        }
        if (*end == 0)
            return;
        at = end + 1;
    }
}
bool BindingPath::Equals(const BindingPath& other) const
{
    if (componentCount != other.componentCount || modifierCount != other.modifierCount)
        return false;
    // For two failed paths the count is -1 and this loop does not run, so they are equal when
    // their modifiers are.
    for (int32_t i = 0; i < componentCount && i < kMaxComponents; ++i)
        if (componentHashes[i] != other.componentHashes[i] || componentIndexes[i] != other.componentIndexes[i])
            return false;
    for (uint32_t i = 0; i < modifierCount && i < kMaxModifiers; ++i)
        if (modifiers[i].nameHash != other.modifiers[i].nameHash ||
            modifiers[i].valueHash != other.modifiers[i].valueHash || modifiers[i].number != other.modifiers[i].number)
            return false;
    return true;
}

void BindingPath::Copy(BindingPath& out, const BindingPath& in)
{
    if (&out == &in)
    {
        out.resolvedNode = nullptr;
        out.treeAdds = 0;
        return;
    }
    out.componentCount = in.componentCount;
    for (int32_t i = 0; i < kMaxComponents; ++i)
    {
        out.componentHashes[i] = in.componentHashes[i];
        out.componentIndexes[i] = in.componentIndexes[i];
    }
    out.modifierCount = in.modifierCount < kMaxModifiers ? in.modifierCount : kMaxModifiers;
    for (uint32_t i = 0; i < kMaxModifiers; ++i)
        out.modifiers[i] = in.modifiers[i];
    out.resolvedNode = nullptr;
    out.treeAdds = 0;
}

void BindingPath::AppendModifiers(BindingPath& out, const BindingPath& in)
{
    const uint32_t count = in.modifierCount < kMaxModifiers ? in.modifierCount : kMaxModifiers;
    // A path appended to itself appends the modifiers it had before.
    BindingModifier source[kMaxModifiers];
    for (uint32_t i = 0; i < count; ++i)
        source[i] = in.modifiers[i];
    // With four entries in out and two in the source, the first is taken and the second dropped.
    for (uint32_t i = 0; i < count && out.modifierCount < kMaxModifiers; ++i)
        out.modifiers[out.modifierCount++] = source[i];
}

void BindingPath::SetModifiers(BindingPath& out, const BindingPath& in)
{
    // Without this return the count would be zeroed first, and in, being the same record, would
    // have nothing left to append.
    if (&out == &in)
        return;
    out.modifierCount = 0;
    AppendModifiers(out, in);
}
} // namespace DovBinding
