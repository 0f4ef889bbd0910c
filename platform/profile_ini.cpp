/*
 * Reads and edits INI-style settings files of sections and key=value lines. Nothing is cached:
 * each call loads the file into a list of lines, and a save changes that list and writes it all
 * back, so comments and unknown lines survive an edit. Saves go through a temporary file and a
 * rename where the folder allows it. Two writers are not kept apart, so callers must not save the
 * same file at once. Failed writes return false with the reason in errno.
 */
#include "platform/profile_ini.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <strings.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform
{
namespace
{
// Settings files are a few hundred bytes; anything this large is not one of ours.
constexpr long kMaxFileSize = 1 << 20;

// Fails on an empty path, a file that cannot be opened or read, and one over the size limit, and
// leaves lines empty in those cases. Both line endings are taken: "a\r\nb" gives "a" and "b", and
// a final line break adds no empty line.
bool ReadLines(const char* path, std::vector<std::string>& lines)
{
    lines.clear();
    if (path == nullptr || path[0] == 0)
        return false;
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return false;
    std::string text;
    char buffer[4096];
    size_t got;
    bool ok = true;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
    {
        text.append(buffer, got);
        // Checked while reading, so a huge file is given up at most one buffer past the limit.
        if (long(text.size()) > kMaxFileSize)
        {
            ok = false;
            break;
        }
    }
    // fread returns 0 both at the end and on an error; only ferror tells a complete file from a
    // partial one.
    if (std::ferror(file))
        ok = false;
    std::fclose(file);
    if (!ok)
        return false;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return true;
}

// Strips blanks and tabs only. The result points into the caller's text and is valid only as long
// as that is.
std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

bool SameName(std::string_view a, const char* b)
{
    const size_t n = std::strlen(b);
    // The lengths are compared first, so "Key" does not match "KeyTwo", and the compare stays
    // inside the view, which has no terminator.
    return a.size() == n && strncasecmp(a.data(), b, n) == 0;
}

// The section name of a header line, or false when the line is no header.
bool SectionOf(std::string_view line, std::string_view& name)
{
    line = Trim(line);
    if (line.empty() || line.front() != '[')
        return false;
    line.remove_prefix(1);
    const size_t close = line.find(']');
    // A missing bracket is tolerated, so "[Video" names Video; text after the bracket is ignored.
    name = Trim(close == std::string_view::npos ? line : line.substr(0, close));
    return true;
}

// The key and value of an entry line, or false for comments and lines without '='.
bool EntryOf(std::string_view line, std::string_view& key, std::string_view& value)
{
    line = Trim(line);
    if (line.empty() || line.front() == ';')
        return false;
    // The first '=' divides the line, so "a=b=c" has the key a and the value "b=c".
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos)
        return false;
    key = Trim(line.substr(0, equals));
    value = Trim(line.substr(equals + 1));
    // Takes off one matching pair of quotes, which is how a value keeps blanks at its ends. The
    // length test keeps a lone quote from being taken as both halves of a pair.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return true;
}

// Index of the section's header line, or -1.
long FindSection(const std::vector<std::string>& lines, const char* section)
{
    for (size_t i = 0; i < lines.size(); ++i)
    {
        std::string_view name;
        if (SectionOf(lines[i], name) && SameName(name, section))
            return long(i);
    }
    return -1;
}

bool FindValue(const std::vector<std::string>& lines, const char* section, const char* key,
               std::string& value)
{
    // Only the first section of this name is searched, and in it the first matching key wins; a
    // later duplicate is never seen.
    const long header = FindSection(lines, section);
    if (header < 0)
        return false;
    for (size_t i = size_t(header) + 1; i < lines.size(); ++i)
    {
        std::string_view name, k, v;
        if (SectionOf(lines[i], name))
            break;
        if (EntryOf(lines[i], k, v) && SameName(k, key))
        {
            value.assign(v);
            return true;
        }
    }
    return false;
}

bool HasLineBreak(const char* text)
{
    return std::strpbrk(text, "\r\n") != nullptr;
}

// The file a save must change: a symbolic link is followed (the link stays a link), also when
// what it names does not exist yet.
std::string SaveTarget(const char* path)
{
    std::string target = path;
    // The limit ends the walk when links point at each other in a circle.
    for (int hops = 0; hops < 16; ++hops)
    {
        struct stat st;
        if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            break;
        char link[PATH_MAX];
        // readlink adds no terminator, so one byte is kept free for it.
        const ssize_t n = readlink(target.c_str(), link, sizeof link - 1);
        if (n <= 0)
            break;
        link[n] = 0;
        const size_t slash = target.rfind('/');
        // A relative link counts from the folder the link is in: "/cfg/game.ini" pointing to
        // "real.ini" gives "/cfg/real.ini".
        target = link[0] == '/' || slash == std::string::npos ? std::string(link)
                                                             : target.substr(0, slash + 1) + link;
    }
    return target;
}

// write may take only part of the data or be interrupted by a signal, so this goes on from where
// it stopped until everything is out.
bool WriteAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size())
    {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// Keeps errno of a failure across the clean-up that follows it.
bool Fail(int error)
{
    errno = error;
    return false;
}

bool WriteLines(const char* path, const std::vector<std::string>& lines)
{
    std::string text;
    // Each line gets a plain '\n', so a file that had "\r\n" endings loses the '\r' on its first
    // save.
    for (const std::string& line : lines)
        text += line + '\n';
    const std::string target = SaveTarget(path);
    struct stat existing;
    const bool exists = stat(target.c_str(), &existing) == 0;
    const mode_t mode = exists ? (existing.st_mode & 07777) : 0666;

    // A whole new file beside the old one, then a rename: a save cut short leaves the old file.
    const std::string temporary = target + ".tmp";
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0)
    {
        // An existing file's permissions are carried over before the rename. EPERM is let pass, so
        // a file system that refuses the change does not block the save.
        bool ok = WriteAll(fd, text) && (!exists || fchmod(fd, mode) == 0 || errno == EPERM);
        int error = ok ? 0 : errno;
        // close can be the first to report a failed write, so it is checked before the old file is
        // replaced. An earlier error is kept over this one.
        if (::close(fd) != 0 && ok)
        {
            ok = false;
            error = errno;
        }
        // The temporary file lies in the target's own folder because rename cannot cross file
        // systems.
        if (ok && std::rename(temporary.c_str(), target.c_str()) != 0)
        {
            ok = false;
            error = errno;
        }
        if (!ok)
        {
            unlink(temporary.c_str());
            // unlink may change errno, so the saved error is put back for the caller.
            return Fail(error);
        }
        return true;
    }
    // A folder that cannot take the temporary file may still hold a file we can write: write
    // that in place.
    const int folderError = errno;
    // Only a lack of permission or a read-only folder leads to the write in place; other errors,
    // such as a full disk, go back to the caller with the old file untouched.
    if (folderError != EACCES && folderError != EPERM && folderError != EROFS)
        return Fail(folderError);
    // An existing file is opened and not replaced here, so it keeps its own owner and permissions.
    fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return Fail(errno);
    bool ok = WriteAll(fd, text);
    int error = ok ? 0 : errno;
    if (::close(fd) != 0 && ok)
    {
        ok = false;
        error = errno;
    }
    return ok || Fail(error);
}
} // namespace

// Returns the number of characters copied, without the terminator. The default is used when the
// file, section or key is missing; a key that is there with an empty value gives an empty string.
uint32_t ReadProfileString(const char* section, const char* key, const char* defaultValue, char* out,
                           uint32_t size, const char* path)
{
    if (out == nullptr || size == 0)
        return 0;
    std::vector<std::string> lines;
    std::string value;
    const bool found = section != nullptr && key != nullptr && ReadLines(path, lines) &&
                       FindValue(lines, section, key, value);
    if (!found)
        value.assign(Trim(defaultValue != nullptr ? defaultValue : ""));
    // Keeps one byte for the terminator: with size 8, a value of ten characters is cut to seven.
    const size_t n = value.size() < size - 1 ? value.size() : size - 1;
    std::memcpy(out, value.data(), n);
    out[n] = 0;
    return uint32_t(n);
}

// Reads an optional sign, an optional 0x and digits up to the first other character: "12abc" gives
// 12 and "0x1F" gives 31. A value with no leading digits gives 0, not the default, which stands
// only for a missing entry.
int32_t ReadProfileInt(const char* section, const char* key, int32_t defaultValue, const char* path)
{
    std::vector<std::string> lines;
    std::string value;
    if (section == nullptr || key == nullptr || !ReadLines(path, lines) ||
        !FindValue(lines, section, key, value))
        return defaultValue;
    const char* p = value.c_str();
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = *p++ == '-';
    int base = 10;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
    {
        base = 16;
        p += 2;
    }
    int64_t magnitude = 0;
    for (;; ++p)
    {
        int digit;
        if (*p >= '0' && *p <= '9')
            digit = *p - '0';
        else if (base == 16 && *p >= 'a' && *p <= 'f')
            digit = *p - 'a' + 10;
        else if (base == 16 && *p >= 'A' && *p <= 'F')
            digit = *p - 'A' + 10;
        else
            break;
        magnitude = magnitude * base + digit;
        // Held at 2147483648 after each digit, so a long run of digits cannot overflow. That is
        // one above INT32_MAX so that a negative value can reach INT32_MIN; the last line brings a
        // positive one down to 2147483647.
        if (magnitude > int64_t(INT32_MAX) + 1)
            magnitude = int64_t(INT32_MAX) + 1;
    }
    const int64_t result = negative ? -magnitude : magnitude;
    return result > INT32_MAX ? INT32_MAX : int32_t(result);
}

// Sets one entry, or removes it when value is null. Removing something that is not there succeeds
// without touching the file.
bool WriteProfileString(const char* section, const char* key, const char* value, const char* path)
{
    if (path == nullptr || path[0] == 0 || section == nullptr || key == nullptr)
        return Fail(EINVAL);
    const std::string_view sectionName = Trim(section);
    const std::string_view keyName = Trim(key);
    // Names the readers would take apart differently are refused: ']' would end the section name
    // early, '=' the key, a leading '[' or ';' would turn the entry into a header or a comment,
    // and a line break would start a new line.
    if (sectionName.empty() || keyName.empty() || HasLineBreak(section) || HasLineBreak(key) ||
        std::strchr(section, ']') != nullptr || std::strchr(key, '=') != nullptr || keyName.front() == '[' ||
        keyName.front() == ';' || (value != nullptr && HasLineBreak(value)))
        return Fail(EINVAL);

    std::vector<std::string> lines;
    // A file that does not exist also fails to read, but it counts as empty and is created by the
    // save.
    if (!ReadLines(path, lines) && access(path, F_OK) == 0)
        return Fail(errno != 0 ? errno : EIO); // there but unreadable: never replace what we could not read
    const std::string entry = std::string(keyName) + "=" + (value != nullptr ? value : "");
    const long header = FindSection(lines, std::string(sectionName).c_str());
    if (header < 0)
    {
        if (value == nullptr)
            return true;
        lines.push_back("[" + std::string(sectionName) + "]");
        lines.push_back(entry);
        return WriteLines(path, lines);
    }
    size_t end = size_t(header) + 1;     // first line after the section
    // A new key goes right after this line, so blank lines before the next section stay there:
    // with "[A]", "x=1", "", "[B]" it is inserted at index 2. Starting at the header covers a
    // section with no content.
    size_t lastContent = size_t(header); // its last line that is not blank
    for (; end < lines.size(); ++end)
    {
        std::string_view name, k, v;
        if (SectionOf(lines[end], name))
            break;
        // Only the first match is changed, the same one FindValue reads. The whole line is
        // replaced, so its old spacing is lost.
        if (EntryOf(lines[end], k, v) && SameName(k, std::string(keyName).c_str()))
        {
            if (value == nullptr)
                lines.erase(lines.begin() + long(end));
            else
                lines[end] = entry;
            return WriteLines(path, lines);
        }
        if (!Trim(lines[end]).empty())
            lastContent = end;
    }
    if (value == nullptr)
        return true;
    lines.insert(lines.begin() + long(lastContent) + 1, entry);
    return WriteLines(path, lines);
}
// True when the file holds nothing but blank lines, comments, headers and entries, and also when
// there is no file. One that exists but cannot be read, or is too large, gives false.
bool IsProfileFileClean(const char* path)
{
    struct stat info;
    if (path == nullptr || path[0] == 0 || stat(path, &info) != 0)
        return true;
    std::vector<std::string> lines;
    if (!ReadLines(path, lines))
        return false;
    for (const std::string& line : lines)
    {
        // The cast matters where char is signed: without it, bytes from 0x80 up, as in UTF-8 text,
        // would be negative and count as control characters.
        for (const char c : line)
            if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F)
                return false;
        const std::string_view text = Trim(line);
        std::string_view name, key, value;
        if (!text.empty() && text[0] != ';' && text[0] != '#' && !SectionOf(text, name) && !EntryOf(text, key, value))
            return false;
    }
    return true;
}

bool ClearProfileFile(const char* path)
{
    if (path == nullptr || path[0] == 0)
        return Fail(EINVAL);
    // With no lines this writes a file of zero length and creates it if it was missing; a symbolic
    // link on the path stays a link.
    return WriteLines(path, {});
}
} // namespace platform
