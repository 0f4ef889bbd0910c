/*
 * Turns a text script of frame-stamped lines into a list of key and typed-text events and, when
 * the caller passes one, a list of pad events. LoadScriptedInput reads the file whole and hands
 * the bytes to ParseScriptedInput, which goes through them line by line, carrying the line count
 * and the last frame along. A line that types text goes to ReadTypedText before any comment is cut
 * off; other lines are split into words and looked up in the name tables. The first bad line ends
 * the parse: Fail writes the message and both lists are emptied, so a caller gets a complete
 * script or nothing.
 */
#include "app/entry/scripted_input.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace
{
// A key's name and its virtual-key code. Names must be in lower case, since SameName lowers only
// the typed side, and no two entries may share a code, or ScriptedKeyName would give back the
// first of them for both.
struct NamedKey
{
    const char* name;
    uint32_t code;
};

// Every key the game's controller configurations read has a name; the generic shift, control and
// alt press the left key of the two.
constexpr NamedKey kNamedKeys[] = {
    {"backspace", 0x08}, {"tab", 0x09},       {"enter", 0x0D},    {"shift", 0x10},    {"control", 0x11},
    {"alt", 0x12},       {"pause", 0x13},     {"escape", 0x1B},   {"space", 0x20},    {"pageup", 0x21},
    {"pagedown", 0x22},  {"end", 0x23},       {"home", 0x24},     {"left", 0x25},     {"up", 0x26},
    {"right", 0x27},     {"down", 0x28},      {"insert", 0x2D},   {"delete", 0x2E},   {"numpad0", 0x60},
    {"numpad1", 0x61},   {"numpad2", 0x62},   {"numpad3", 0x63},  {"numpad4", 0x64},  {"numpad5", 0x65},
    {"numpad6", 0x66},   {"numpad7", 0x67},   {"numpad8", 0x68},  {"numpad9", 0x69},  {"lshift", 0xA0},
    {"rshift", 0xA1},    {"lcontrol", 0xA2},  {"rcontrol", 0xA3}, {"lalt", 0xA4},     {"ralt", 0xA5},
};
// What a text line may type at once.
constexpr size_t kMaxTextBytes = 1024;

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool SameName(const char* name, size_t length, const char* known)
{
    if (std::strlen(known) != length)
        return false;
    for (size_t i = 0; i < length; ++i)
    {
        if (Lower(name[i]) != known[i])
            return false;
    }
    return true;
}

// The position in this list is what a pad event stores as its control, so the order is part of the
// result: "a" is 0 and "dpright" is 14. A name inserted in the middle would renumber those after
// it.
constexpr const char* kPadButtons[] = {"a",         "b",          "x",           "y",
                                       "back",      "guide",      "start",       "leftstick",
                                       "rightstick", "leftshoulder", "rightshoulder", "dpup",
                                       "dpdown",    "dpleft",     "dpright"};
constexpr const char* kPadAxes[] = {"leftx", "lefty", "rightx", "righty", "lefttrigger", "righttrigger"};
// Index in kPadAxes from which the axes are triggers: "lefttrigger" is 4 and "righttrigger" 5. It
// must move with that list, as it decides which value range a line is held to.
constexpr uint8_t kFirstTrigger = 4;

// The place of a name in a list, or -1.
template <size_t N> int FindName(const char* const (&names)[N], const char* name, size_t length)
{
    for (size_t i = 0; i < N; ++i)
        if (SameName(name, length, names[i]))
            return int(i);
    return -1;
}

// A whole number, optionally negative, within [least, most]; false for anything else.
bool ReadInteger(const char* word, size_t length, int64_t least, int64_t most, int64_t& value)
{
    size_t at = 0;
    const bool negative = length > 0 && word[0] == '-';
    if (negative)
        at = 1;
    // Refuses an empty word and a lone '-', and caps the digits at six so the sum below cannot
    // overflow. Leading zeros count as digits: "0000001" is refused although its value is small.
    if (at == length || length - at > 6)
        return false;
    int64_t magnitude = 0;
    for (; at < length; ++at)
    {
        if (word[at] < '0' || word[at] > '9')
            return false;
        magnitude = magnitude * 10 + (word[at] - '0');
    }
    value = negative ? -magnitude : magnitude;
    // The value is stored before the range test, so it means something only when the result is
    // true.
    return value >= least && value <= most;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

void Fail(char* error, uint32_t errorSize, uint32_t line, const char* what, const char* word, size_t wordLength)
{
    if (error == nullptr || errorSize == 0)
        return;
    if (word == nullptr)
    {
        std::snprintf(error, errorSize, "line %u: %s", unsigned(line), what);
        return;
    }
    // A word is shown in part when it is long, and its unprintable bytes as '?'.
    char shown[33];
    size_t n = 0;
    // Stops at 32 bytes to leave room for the NUL. If n is then still short of wordLength, the
    // word was cut and "..." follows it.
    for (; n < wordLength && n + 1 < sizeof shown; ++n)
        shown[n] = word[n] >= 0x20 && word[n] < 0x7F ? word[n] : '?';
    shown[n] = 0;
    std::snprintf(error, errorSize, "line %u: %s \"%s%s\"", unsigned(line), what, shown,
                  n < wordLength ? "..." : "");
}
// True when the bytes are whole UTF-8 characters, none of them a control character.
bool IsTypedText(const std::string& text)
{
    for (size_t i = 0; i < text.size();)
    {
        const uint8_t lead = uint8_t(text[i]);
        // The high bits of the lead byte give the length: 110xxxxx is 2, 1110xxxx is 3, 11110xxx
        // is 4. A continuation byte in lead position, or 0xF8 and above, gives 0 and is refused.
        const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
        // The length is checked against the text's end here, so the loop over the continuation
        // bytes can index without a test of its own.
        if (length == 0 || i + length > text.size() || (length == 1 && (lead < 0x20 || lead == 0x7F)))
            return false;
        // Keeps the payload bits of the lead byte; each continuation byte then adds six. For C3 A7
        // this is 3, then 3 << 6 | 0x27 = 0xE7.
        uint32_t code = length == 1 ? lead : length == 2 ? lead & 0x1Fu : length == 3 ? lead & 0x0Fu : lead & 0x07u;
        for (size_t k = 1; k < length; ++k)
        {
            const uint8_t next = uint8_t(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = code << 6 | (next & 0x3Fu);
        }
        // Overlong forms, surrogates and what lies past the last character are no text.
        const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        // The table is indexed by the length. C0 AF decodes to 0x2F, below the 0x80 that a
        // two-byte form must reach, so it is refused as overlong.
        if (code < least[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
            return false;
        i += length;
    }
    return true;
}

// The text of a "frame text ..." line from just after "text" to the line's end: a word without
// blanks, '#' or '"', or a text in double quotes in which \" and \\ stand for a quote and a
// backslash; a comment may follow. False, with what is wrong in why, for anything else.
bool ReadTypedText(const char* at, const char* end, std::string& out, const char*& why)
{
    out.clear();
    while (at < end && IsBlank(*at))
        ++at;
    if (at < end && *at == '"')
    {
        ++at;
        bool closed = false;
        while (at < end && !closed)
        {
            const char c = *at++;
            // An escape consumes both of its bytes in the branch below, so an escaped quote never
            // reaches this test and does not close the text.
            if (c == '"')
                closed = true;
            else if (c == '\\' && at < end && (*at == '"' || *at == '\\'))
                out.push_back(*at++);
            else if (c == '\\')
                return why = "has a backslash that is not before a quote or a backslash", false;
            else
                out.push_back(c);
        }
        if (!closed)
            return why = "has a text whose quote is not closed", false;
    }
    else
    {
        // A '#' ends an unquoted word even with no blank before it, so ab#c types ab and the rest
        // is a comment.
        while (at < end && !IsBlank(*at) && *at != '#' && *at != '\r')
        {
            if (*at == '"')
                return why = "has a quote inside a word: put the whole text in quotes", false;
            out.push_back(*at++);
        }
    }
    // The caller passes the line with its '\r' still on, so a Windows line end is skipped here
    // with the blanks.
    while (at < end && (IsBlank(*at) || *at == '\r'))
        ++at;
    if (at < end && *at != '#')
        return why = "has more after its text: put a text with blanks in quotes", false;
    if (out.empty())
        return why = "has no text to type", false;
    if (out.size() > kMaxTextBytes)
        return why = "types more than 1024 bytes at once", false;
    if (!IsTypedText(out))
        return why = "has a text that is not UTF-8 without control characters", false;
    return true;
}
} // namespace

// Tries the table, then a single letter or digit, then the function keys. The result 0 stands for
// no such key, so no table entry may have that code.
uint32_t ScriptedKeyCode(const char* name, size_t length)
{
    for (const NamedKey& key : kNamedKeys)
    {
        if (SameName(name, length, key.name))
            return key.code;
    }
    if (length == 1)
    {
        const char c = Lower(name[0]);
        if (c >= 'a' && c <= 'z')
            return uint32_t(0x41 + (c - 'a'));
        if (c >= '0' && c <= '9')
            return uint32_t(0x30 + (c - '0'));
    }
    if ((length == 2 || length == 3) && Lower(name[0]) == 'f' && name[1] >= '1' && name[1] <= '9')
    {
        uint32_t number = uint32_t(name[1] - '0');
        if (length == 3)
        {
            // With two digits the first must be 1, so "f20" stops here; "f13" to "f19" get past
            // and fail the limit of 12 below.
            if (name[2] < '0' || name[2] > '9' || number != 1)
                return 0;
            number = 10 + uint32_t(name[2] - '0');
        }
        if (number <= 12)
            return 0x70 + number - 1;
    }
    return 0;
}

// Shares the table with ScriptedKeyCode but repeats its ranges, so a change to the letters, digits
// or function keys has to be made in both.
std::string ScriptedKeyName(uint32_t virtualKey)
{
    for (const NamedKey& key : kNamedKeys)
        if (key.code == virtualKey)
            return key.name;
    if (virtualKey >= 0x41 && virtualKey <= 0x5A)
        return std::string(1, char('a' + (virtualKey - 0x41)));
    if (virtualKey >= 0x30 && virtualKey <= 0x39)
        return std::string(1, char('0' + (virtualKey - 0x30)));
    if (virtualKey >= 0x70 && virtualKey < 0x70 + 12)
    {
        char name[4];
        std::snprintf(name, sizeof name, "f%u", unsigned(virtualKey - 0x70 + 1));
        return name;
    }
    return "";
}

// Reads the bytes in one pass and needs no NUL at their end. Whatever its kind, an event line
// needs a valid frame number, no step back and room under the event limit before its own fields
// are read. The error buffer is written only on failure.
bool ParseScriptedInput(const char* text, size_t size, std::vector<ScriptedKeyEvent>& events, char* error,
                        uint32_t errorSize, std::vector<ScriptedPadEvent>* pads)
{
    events.clear();
    if (pads != nullptr)
        pads->clear();
    // Any failure below leaves both lists empty.
    auto failed = [&]()
    {
        events.clear();
        if (pads != nullptr)
            pads->clear();
        return false;
    };
    uint32_t line = 0;
    size_t at = 0;
    // Shared by key, pad and text lines, so frames may not go back between the kinds either. Two
    // events on one frame are fine and keep their order within their list.
    uint32_t lastFrame = 0;
    while (at < size)
    {
        ++line;
        size_t end = at;
        while (end < size && text[end] != '\n')
            ++end;
        // Start of the next line, one past the '\n'. A last line without one ends at size, which
        // stops the outer loop.
        const size_t next = end < size ? end + 1 : end;
        if (std::memchr(text + at, 0, end - at) != nullptr)
        {
            Fail(error, errorSize, line, "holds a NUL byte", nullptr, 0);
            return failed();
        }
        // A text line types what it quotes, '#' included.
        {
            size_t k = at;
            while (k < end && IsBlank(text[k]))
                ++k;
            while (k < end && !IsBlank(text[k]))
                ++k;
            while (k < end && IsBlank(text[k]))
                ++k;
            // The word must end after "text", at a blank or the line's end, so a longer word such
            // as "texture" is left to the key lines.
            if (end - k >= 4 && SameName(text + k, 4, "text") && (end - k == 4 || IsBlank(text[k + 4])))
            {
                const size_t lineStart = at;
                at = next;
                size_t frameEnd = lineStart;
                // These two loops need no end test: a first word and a blank after it were found
                // above, before k.
                while (IsBlank(text[frameEnd]))
                    ++frameEnd;
                const size_t frameStart = frameEnd;
                while (!IsBlank(text[frameEnd]))
                    ++frameEnd;
                uint64_t frame = 0;
                // Ten digits are enough for 4294967295 and cannot overflow the 64-bit sum, so the
                // range test after the loop sees the true number.
                bool frameOk = frameEnd - frameStart <= 10;
                for (size_t f = frameStart; frameOk && f < frameEnd; ++f)
                {
                    frameOk = text[f] >= '0' && text[f] <= '9';
                    frame = frame * 10 + uint64_t(text[f] - '0');
                }
                if (!frameOk || frame == 0 || frame > UINT32_MAX)
                {
                    Fail(error, errorSize, line, "has no frame number from 1 to 4294967295 in", text + frameStart,
                         frameEnd - frameStart);
                    return failed();
                }
                if (frame < lastFrame)
                {
                    Fail(error, errorSize, line, "goes back to an earlier frame:", text + frameStart,
                         frameEnd - frameStart);
                    return failed();
                }
                if (events.size() + (pads != nullptr ? pads->size() : 0) >= kMaxScriptedKeyEvents)
                {
                    Fail(error, errorSize, line, "is one event too many (100000 at most)", nullptr, 0);
                    return failed();
                }
                // The key stays 0 and down stays false, which is how a text event differs from a
                // key event.
                ScriptedKeyEvent typed;
                const char* why = "";
                if (!ReadTypedText(text + k + 4, text + end, typed.text, why))
                {
                    Fail(error, errorSize, line, why, nullptr, 0);
                    return failed();
                }
                typed.frame = uint32_t(frame);
                lastFrame = typed.frame;
                events.push_back(std::move(typed));
                continue;
            }
        }
        // The comment and a Windows line end are not part of the line.
        const void* hash = std::memchr(text + at, '#', end - at);
        // With a comment, the cut at '#' already drops a '\r' behind it, so only the other case
        // has to remove one.
        if (hash != nullptr)
            end = size_t(static_cast<const char*>(hash) - text);
        else if (end > at && text[end - 1] == '\r')
            --end;

        // Up to six words, to tell a line with too many from a right one.
        const char* words[6] = {};
        size_t lengths[6] = {};
        uint32_t count = 0;
        size_t i = at;
        while (i < end)
        {
            while (i < end && IsBlank(text[i]))
                ++i;
            if (i == end)
                break;
            const size_t start = i;
            while (i < end && !IsBlank(text[i]))
                ++i;
            if (count < 6)
            {
                words[count] = text + start;
                lengths[count] = i - start;
            }
            ++count;
        }
        at = next;
        if (count == 0)
            continue;
        // No key is called "pad", so the second word alone tells the two kinds apart. This must be
        // settled before the word count, which is 5 for a pad line and 3 for a key line.
        const bool padLine = count >= 2 && SameName(words[1], lengths[1], "pad");
        if (!padLine && count != 3)
        {
            Fail(error, errorSize, line, "needs a frame, a key and \"down\" or \"up\"", nullptr, 0);
            return failed();
        }
        if (padLine && pads == nullptr)
        {
            Fail(error, errorSize, line, "is a pad line: pads play only in a desktop window (--window=sdl "
                 "--input-backend=sdl)", nullptr, 0);
            return failed();
        }
        if (padLine && count != 5)
        {
            Fail(error, errorSize, line, "needs a frame, \"pad\", \"button\" or \"axis\", a name and a value",
                 nullptr, 0);
            return failed();
        }

        uint64_t frame = 0;
        bool frameOk = lengths[0] <= 10;
        for (size_t k = 0; frameOk && k < lengths[0]; ++k)
        {
            const char c = words[0][k];
            frameOk = c >= '0' && c <= '9';
            frame = frame * 10 + uint64_t(c - '0');
        }
        if (!frameOk || frame == 0 || frame > UINT32_MAX)
        {
            Fail(error, errorSize, line, "has no frame number from 1 to 4294967295 in", words[0], lengths[0]);
            return failed();
        }
        if (frame < lastFrame)
        {
            Fail(error, errorSize, line, "goes back to an earlier frame:", words[0], lengths[0]);
            return failed();
        }
        if (events.size() + (pads != nullptr ? pads->size() : 0) >= kMaxScriptedKeyEvents)
        {
            Fail(error, errorSize, line, "is one event too many (100000 at most)", nullptr, 0);
            return failed();
        }
        if (padLine)
        {
            ScriptedPadEvent pad;
            pad.frame = uint32_t(frame);
            pad.line = line;
            pad.axis = SameName(words[2], lengths[2], "axis");
            if (!pad.axis && !SameName(words[2], lengths[2], "button"))
            {
                Fail(error, errorSize, line, "needs \"button\" or \"axis\", not", words[2], lengths[2]);
                return failed();
            }
            const int control =
                pad.axis ? FindName(kPadAxes, words[3], lengths[3]) : FindName(kPadButtons, words[3], lengths[3]);
            if (control < 0)
            {
                Fail(error, errorSize, line, pad.axis ? "names no pad axis:" : "names no pad button:", words[3],
                     lengths[3]);
                return failed();
            }
            pad.control = uint8_t(control);
            const bool trigger = pad.axis && pad.control >= kFirstTrigger;
            // Buttons take 0 to 1, triggers 0 to 32767 and sticks -32768 to 32767. A trigger thus
            // refuses -1, which a stick accepts.
            const int64_t least = !pad.axis || trigger ? 0 : -32768;
            const int64_t most = pad.axis ? 32767 : 1;
            int64_t value = 0;
            if (!ReadInteger(words[4], lengths[4], least, most, value))
            {
                Fail(error, errorSize, line,
                     !pad.axis ? "needs 1 or 0 for the button, not"
                               : trigger ? "needs a trigger value from 0 to 32767, not"
                                         : "needs a stick value from -32768 to 32767, not",
                     words[4], lengths[4]);
                return failed();
            }
            pad.value = int32_t(value);
            lastFrame = uint32_t(frame);
            pads->push_back(pad);
            continue;
        }
        const uint32_t key = ScriptedKeyCode(words[1], lengths[1]);
        if (key == 0)
        {
            Fail(error, errorSize, line, "names no known key:", words[1], lengths[1]);
            return failed();
        }
        bool down = false;
        // Unlike the key and pad names, these two words are matched with their case, so "Down" is
        // refused.
        if (lengths[2] == 4 && std::memcmp(words[2], "down", 4) == 0)
            down = true;
        else if (!(lengths[2] == 2 && std::memcmp(words[2], "up", 2) == 0))
        {
            Fail(error, errorSize, line, "needs \"down\" or \"up\", not", words[2], lengths[2]);
            return failed();
        }
        lastFrame = uint32_t(frame);
        events.push_back({uint32_t(frame), key, down});
    }
    return true;
}

bool LoadScriptedInput(const char* path, std::vector<ScriptedKeyEvent>& events, char* error, uint32_t errorSize,
                       std::vector<ScriptedPadEvent>* pads)
{
    // Cleared here as well as in the parser, because a file that cannot be opened or read never
    // gets that far.
    events.clear();
    if (pads != nullptr)
        pads->clear();
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
    {
        if (error != nullptr && errorSize > 0)
            std::snprintf(error, errorSize, "--input %s: %s", path, std::strerror(errno));
        return false;
    }
    std::vector<char> text;
    char block[4096];
    size_t got = 0;
    // 64 MiB is far more than the events a file may hold take.
    constexpr size_t kMaxFileSize = size_t(64) << 20;
    // The size test lets the text grow past the limit by at most one block, which is how the check
    // below tells a file that is too large from one of exactly 64 MiB.
    while ((got = std::fread(block, 1, sizeof block, file)) > 0 && text.size() <= kMaxFileSize)
        text.insert(text.end(), block, block + got);
    // Has to be asked before fclose, after which the stream may not be used.
    const bool readFailed = std::ferror(file) != 0;
    std::fclose(file);
    if (readFailed || text.size() > kMaxFileSize)
    {
        if (error != nullptr && errorSize > 0)
            std::snprintf(error, errorSize, "--input %s: %s", path,
                          readFailed ? "cannot be read" : "is larger than 64 MiB");
        return false;
    }
    char detail[160] = {};
    // An empty file passes size 0: the parser's loop does not run and the result is true with no
    // events.
    if (!ParseScriptedInput(text.data(), text.size(), events, detail, sizeof detail, pads))
    {
        if (error != nullptr && errorSize > 0)
            std::snprintf(error, errorSize, "--input %s: %s", path, detail);
        return false;
    }
    return true;
}
