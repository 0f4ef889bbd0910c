/*
 * Reads and writes named configurations through the platform's INI calls, turning each line into a
 * typed entry and back. LoadBest scores the configurations against a product, reads the winner a
 * second time and resolves its action lines; Save writes the same sections in the form the parsers
 * accept. Names read from the file go through a fixed UTF-16 buffer and back, and that cut form
 * names their sections. No state is kept between calls: the file is read anew each time, and
 * ActionTable supplies the keys.
 */
#include "player/peripherals/controller_file_format.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/input/input_element_names.h"
#include "core/text/utf8.h"
#include "platform/profile_ini.h"
#include "player/peripherals/action_table.h"

namespace ConfigurationFile
{
namespace
{
// 32 hex digits and 4 hyphens make 36 characters, which with the terminator gives kGuidTextSize.
constexpr char kGuidFormat[] = "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X";
// UTF-8 may take up to three bytes per unit.
constexpr uint32_t kNameBytes = kNameUnits * 3;
// 768 bytes. A surrogate pair takes four bytes for two units, so it stays within three per unit
// too.
constexpr uint32_t kLineBytes = kLineUnits * 3;

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Moves p past the digits only on success, while out is overwritten either way. The terminator is
// no hex digit, so reading stops at the end of a short text.
bool ReadHex(const char*& p, uint32_t digits, uint32_t& out)
{
    out = 0;
    for (uint32_t i = 0; i < digits; ++i)
    {
        const int v = HexValue(p[i]);
        if (v < 0)
            return false;
        // "1F" gives 1, then 1 << 4 | 15 = 31. Eight digits fill the 32 bits exactly.
        out = out << 4 | uint32_t(v);
    }
    p += digits;
    return true;
}

// Splits a line at commas into at most four fields; returns the number of fields found.
uint32_t Split(const char* line, std::string fields[4])
{
    uint32_t n = 0;
    const char* start = line;
    for (const char* p = line;; ++p)
    {
        // The terminator closes a field just as a comma does, so "a,b," has three fields, the last
        // one empty, and an empty line has one.
        if (*p == ',' || *p == '\0')
        {
            if (n < 4)
                fields[n] = std::string(start, size_t(p - start));
            // Fields past the fourth are counted but not stored, so callers that ask for at least
            // four accept longer lines and ignore the rest.
            ++n;
            if (*p == '\0')
                break;
            start = p + 1;
        }
    }
    return n;
}

// A whole decimal integer; false for anything else.
bool ParseInt(const std::string& text, long& out)
{
    // Needed because strtol stops at once on an empty text, which would look like a complete parse
    // of 0.
    if (text.empty())
        return false;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it, so an older error would otherwise
    // refuse a good number.
    errno = 0;
    out = std::strtol(text.c_str(), &end, 10);
    return errno == 0 && end != nullptr && *end == '\0';
}

bool ParseReal(const std::string& text, float& out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    out = std::strtof(text.c_str(), &end);
    // The last test is false only for NaN, which strtof accepts as the text "nan".
    return end != nullptr && *end == '\0' && out == out;
}

std::string ToUtf8(const char16_t* text)
{
    // Sized for a line, the longer of the two texts converted here, so names fit as well.
    char buffer[kLineBytes];
    Utf16ToUtf8(text, buffer, sizeof(buffer));
    return buffer;
}

// Only the first count entries have been set; the rest must not be read.
struct FileDevices
{
    ControllerDeviceEntry entries[kMaxControllers];
    uint32_t count = 0;
};

// The "Controllers_" section; no devices unless NumControllers is 1-4.
void ReadDevices(const char* path, const std::string& name, FileDevices& out)
{
    out.count = 0;
    const std::string section = "Controllers_" + name;
    const int32_t k = platform::ReadProfileInt(section.c_str(), "NumControllers", 0, path);
    // A count of 5 yields no devices at all, not the first four.
    if (k < 1 || k > int32_t(kMaxControllers))
        return;
    for (int32_t i = 0; i < k; ++i)
    {
        char line[kLineBytes];
        platform::ReadProfileString(section.c_str(), std::to_string(i).c_str(), "", line, sizeof(line), path);
        ControllerDeviceEntry entry{};
        if (ParseDeviceLine(line, entry))
            out.entries[out.count++] = entry;
    }
}

// 0 rejects the configuration.
uint32_t Score(const FileDevices& devices, const DeviceGuid& product)
{
    uint32_t score = 0;
    for (uint32_t k = 0; k < devices.count; ++k)
    {
        const DeviceGuid& p = devices.entries[k].product;
        if (GuidIsNull(p))
            continue;
        // A single entry for another product rules the whole configuration out, even when a
        // different entry matches. Null entries are skipped above but keep their position.
        if (!GuidEquals(p, product))
            return 0;
        // Positions are worth 2, 8, 32 and 128, so a match outweighs all earlier ones together: a
        // null entry followed by a match scores 8, a lone match in first place 2.
        score += 2u << (2 * k);
    }
    return score;
}

// Fills wide with the name cut to 63 units and returns that same text in UTF-8, so the section
// names built from it agree with the name given to the configuration.
std::string ReadName(const char* path, uint32_t index, char16_t wide[kNameUnits])
{
    char name[kNameBytes];
    platform::ReadProfileString("Configs", std::to_string(index).c_str(), "", name, sizeof(name), path);
    Utf8ToUtf16(name, wide, kNameUnits);
    return ToUtf8(wide);
}

bool FileExists(const char* path)
{
    FILE* f = path != nullptr ? std::fopen(path, "rb") : nullptr;
    if (f == nullptr)
        return false;
    std::fclose(f);
    return true;
}
} // namespace

void GuidToText(const DeviceGuid& g, char out[kGuidTextSize])
{
    std::snprintf(out, kGuidTextSize, kGuidFormat, g.data1, unsigned(g.data2), unsigned(g.data3),
                  unsigned(g.data4[0]), unsigned(g.data4[1]), unsigned(g.data4[2]), unsigned(g.data4[3]),
                  unsigned(g.data4[4]), unsigned(g.data4[5]), unsigned(g.data4[6]), unsigned(g.data4[7]));
}

bool TextToGuid(const char* text, DeviceGuid& out)
{
    // The exact length is checked first, which keeps the fixed steps below inside the text.
    if (text == nullptr || std::strlen(text) != kGuidTextSize - 1)
        return false;
    const char* p = text;
    DeviceGuid g{};
    uint32_t v = 0;
    if (!ReadHex(p, 8, v) || *p++ != '-')
        return false;
    g.data1 = v;
    if (!ReadHex(p, 4, v) || *p++ != '-')
        return false;
    g.data2 = uint16_t(v);
    if (!ReadHex(p, 4, v) || *p++ != '-')
        return false;
    g.data3 = uint16_t(v);
    for (uint32_t i = 0; i < 8; ++i)
    {
        // The last hyphen stands after the second of the eight bytes. The increment happens only
        // at that byte, so the others are read without skipping a character.
        if (i == 2 && *p++ != '-')
            return false;
        if (!ReadHex(p, 2, v))
            return false;
        g.data4[i] = uint8_t(v);
    }
    // Parsed into a local and copied only now, so a text that fails halfway leaves out unchanged.
    out = g;
    return true;
}

bool ParseDeviceLine(const char* line, ControllerDeviceEntry& out)
{
    std::string f[4];
    if (line == nullptr || Split(line, f) < 4)
        return false;
    long id = 0, type = 0;
    ControllerDeviceEntry e{};
    // Each ParseInt stands before the range test on its number, so an unparsed value is never
    // judged.
    if (!ParseInt(f[0], id) || id < 0 || id > 255 || !ParseInt(f[3], type) || type < 0 || type > 3 ||
        !TextToGuid(f[1].c_str(), e.instance) || !TextToGuid(f[2].c_str(), e.product))
        return false;
    e.id = uint32_t(id);
    e.kind = uint32_t(type);
    out = e;
    return true;
}

bool ParseBindingLine(const char* line, BindingLine& out)
{
    std::string f[4];
    if (line == nullptr || Split(line, f) < 4)
        return false;
    long id = 0;
    BindingLine b{};
    // long may be wider than 32 bits, hence the explicit range. The element must leave room for
    // its terminator, so it has at most 255 bytes.
    if (!ParseInt(f[0], id) || id < INT32_MIN || id > INT32_MAX || !ParseReal(f[2], b.minimum) ||
        !ParseReal(f[3], b.maximum) || f[1].size() >= sizeof(b.element))
        return false;
    b.deviceId = int32_t(id);
    std::memcpy(b.element, f[1].c_str(), f[1].size() + 1);
    out = b;
    return true;
}

void CutName(const char16_t* name, char16_t out[kNameUnits])
{
    // Testing n + 1 keeps one unit free: at most 63 are copied and the terminator always fits. A
    // null name gives an empty one.
    uint32_t n = 0;
    if (name != nullptr)
        for (; n + 1 < kNameUnits && name[n] != 0; ++n)
            out[n] = name[n];
    out[n] = 0;
}

bool IsStorableName(const char16_t* name)
{
    if (name == nullptr || name[0] == 0)
        return false;
    // The name becomes part of a section header, which a ']' or a line break would end early.
    for (const char16_t* p = name; *p != 0; ++p)
        if (*p == u'\r' || *p == u'\n' || *p == u']')
            return false;
    return true;
}

// Works in two passes: the first finds the best score, the second loads that configuration. Lines
// that cannot be resolved are skipped one by one, so true does not promise any bindings.
bool LoadBest(const char* path, const DeviceGuid& product, ControllerConfiguration& out)
{
    if (!FileExists(path))
        return false;
    // A file without this key counts as version 0.
    const int32_t version = platform::ReadProfileInt("General", "VERSION", 0, path);
    const int32_t n = platform::ReadProfileInt("Configs", "NumConfigs", 0, path);
    if (version != 0)
        return false;
    uint32_t bestScore = 0;
    int32_t best = -1;
    const uint32_t count = n < 0 ? 0 : (uint32_t(n) > kMaxConfigs ? kMaxConfigs : uint32_t(n));
    for (uint32_t i = 0; i < count; ++i)
    {
        char16_t wide[kNameUnits];
        const std::string name = ReadName(path, i, wide);
        FileDevices devices;
        ReadDevices(path, name, devices);
        const uint32_t score = Score(devices, product);
        // Strictly greater, starting from 0: a rejected configuration never wins, and of two equal
        // scores the earlier one stays.
        if (score > bestScore)
        {
            bestScore = score;
            best = int32_t(i);
        }
    }
    if (best < 0)
        return false;
    char16_t wide[kNameUnits];
    const std::string name = ReadName(path, uint32_t(best), wide);
    FileDevices devices;
    ReadDevices(path, name, devices);
    // Not reached without a match, so a failed search leaves out as the caller passed it.
    out.Initialise(wide);
    const std::string section = "Config_" + name;
    for (uint32_t c = 0; c < ActionTable::CountConfigurable(); ++c)
    {
        const uint32_t action = uint32_t(ActionTable::GetConfigurableId(c));
        char line[kLineBytes];
        char16_t units[kLineUnits];
        platform::ReadProfileString(section.c_str(), ActionTable::GetName(action), "", line, sizeof(line), path);
        // The line as the 256-unit buffer would hold it.
        Utf8ToUtf16(line, units, kLineUnits);
        const std::string cut = ToUtf8(units);
        BindingLine b;
        if (cut.empty() || !ParseBindingLine(cut.c_str(), b))
            continue;
        const ControllerDeviceEntry* entry = nullptr;
        // Compared as 64-bit numbers, so a device id of -1 in the file cannot match a large
        // unsigned one. If two entries share an id, the first is taken.
        for (uint32_t d = 0; d < devices.count && entry == nullptr; ++d)
            if (int64_t(devices.entries[d].id) == b.deviceId)
                entry = &devices.entries[d];
        if (entry == nullptr)
            continue;
        // The entry's kind selects the table, because the same index means different elements on
        // different kinds of device.
        const int32_t element = FindElementByName(entry->kind, b.element);
        if (element < 0)
            continue;
        // The file's device id has done its work in finding the entry; AddBinding is given the
        // GUIDs instead.
        out.AddBinding(action, entry->product, entry->instance, entry->kind, uint32_t(element), b.minimum,
                       b.maximum);
    }
    return true;
}

// Stores the configuration under its own name, taking over that name's index or adding a new one
// at the end. The name is checked before the first write, so a refusal leaves the file alone.
bool Save(const char* path, const ControllerConfiguration& c)
{
    const char16_t* wideName = c.GetName().GetText();
    if (path == nullptr || !IsStorableName(wideName))
        return false;
    const std::string name = ToUtf8(wideName);
    bool ok = platform::WriteProfileString("General", "Version", "0", path);
    const int32_t n = platform::ReadProfileInt("Configs", "NumConfigs", 0, path);
    const uint32_t count = n < 0 ? 0 : uint32_t(n);
    // Staying equal to count means that the name was not found.
    uint32_t index = count;
    for (uint32_t i = 0; i < count && i < kMaxConfigs; ++i)
    {
        char16_t wide[kNameUnits];
        if (ReadName(path, i, wide) == name)
        {
            index = i;
            break;
        }
    }
    // With one stored name, a new one gets index 1 and NumConfigs becomes 2. In these statements
    // the write stands before "&& ok", so it is still tried after an earlier failure.
    if (index == count)
        ok = platform::WriteProfileString("Configs", "NumConfigs", std::to_string(count + 1).c_str(), path) && ok;
    ok = platform::WriteProfileString("Configs", std::to_string(index).c_str(), name.c_str(), path) && ok;
    const std::string devices = "Controllers_" + name;
    ok = platform::WriteProfileString(devices.c_str(), "NumControllers", std::to_string(c.GetDeviceCount()).c_str(),
                                      path) &&
         ok;
    for (uint32_t d = 0; d < c.GetDeviceCount(); ++d)
    {
        const ControllerDeviceEntry& e = c.GetDevice(d);
        char instance[kGuidTextSize], product[kGuidTextSize], line[kLineBytes];
        GuidToText(e.instance, instance);
        GuidToText(e.product, product);
        std::snprintf(line, sizeof(line), "%u,%s,%s,%u", e.id, instance, product, e.kind);
        ok = platform::WriteProfileString(devices.c_str(), std::to_string(d).c_str(), line, path) && ok;
    }
    const std::string bindings = "Config_" + name;
    for (uint32_t a = 0; a < ActionTable::CountConfigurable(); ++a)
    {
        const uint32_t action = uint32_t(ActionTable::GetConfigurableId(a));
        // Starts empty and is written even then, so an action that is no longer bound overwrites
        // its old line from an earlier save.
        char line[kLineBytes] = "";
        for (uint32_t i = 0; i < c.GetBindingCount(); ++i)
        {
            const ControllerBinding& b = c.GetBinding(i);
            if (b.action != action)
                continue;
            const ControllerDeviceEntry* e = c.FindDeviceById(b.deviceId);
            const char* element = e != nullptr ? GetElementName(e->kind, b.element) : nullptr;
            // Two decimals are kept, so 0.5 is stored as 0.50. A binding whose device or element
            // cannot be named leaves the line empty.
            if (element != nullptr)
                std::snprintf(line, sizeof(line), "%d,%s,%.2f,%.2f", int(b.deviceId), element, double(b.minimum),
                              double(b.maximum));
            // The format has one line per action, so only the first binding of an action is
            // stored.
            break;
        }
        ok = platform::WriteProfileString(bindings.c_str(), ActionTable::GetName(action), line, path) && ok;
    }
    return ok;
}
} // namespace ConfigurationFile
