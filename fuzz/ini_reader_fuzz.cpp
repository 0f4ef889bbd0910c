// The settings-file reader and writer: the whole input is the file.
#include "fuzz/fuzz_harness.h"
#include "platform/profile_ini.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
// The section and key names the file itself uses, so the reads reach its lines.
void CollectNames(const std::string& text, std::vector<std::pair<std::string, std::string>>& out)
{
    std::string section;
    size_t start = 0;
    while (start <= text.size() && out.size() < 64)
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        if (!line.empty() && line[0] == '[')
            section =
                line.substr(1, line.find(']') == std::string::npos ? std::string::npos : line.find(']') - 1);
        else if (line.find('=') != std::string::npos)
            out.emplace_back(section, line.substr(0, line.find('=')));
        start = end + 1;
    }
}

void Run(const uint8_t* data, size_t size)
{
    dovfuzz::ScratchFolder& folder = dovfuzz::ScratchFolder::Get();
    folder.Empty();
    const std::string path = folder.Write("settings.ini", data, size);
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::pair<std::string, std::string>> names;
    CollectNames(text, names);
    names.emplace_back("Display", "Width");
    for (const auto& [section, key] : names)
    {
        char out[64];
        std::memset(out, 'x', sizeof out);
        const uint32_t n =
            platform::ReadProfileString(section.c_str(), key.c_str(), "none", out, sizeof out, path.c_str());
        // A value may hold a NUL byte of the file, so the text can end before the count.
        DOV_FUZZ_CHECK(n < sizeof out && out[n] == 0 && std::strlen(out) <= n);
        char one[1] = {'x'};
        DOV_FUZZ_CHECK(
            platform::ReadProfileString(section.c_str(), key.c_str(), "none", one, 1, path.c_str()) == 0 &&
            one[0] == 0);
        (void)platform::ReadProfileInt(section.c_str(), key.c_str(), -7, path.c_str());
    }
    // A key written is read back as written, whatever else the file holds.
    if (platform::WriteProfileString("Fuzz", "Written", "value 1", path.c_str()))
    {
        char out[32] = {};
        platform::ReadProfileString("Fuzz", "Written", "", out, sizeof out, path.c_str());
        DOV_FUZZ_CHECK(std::strcmp(out, "value 1") == 0);
        DOV_FUZZ_CHECK(platform::WriteProfileString("Fuzz", "Written", nullptr, path.c_str()));
        // The file may hold the key twice; only the first goes.
        platform::ReadProfileString("Fuzz", "Written", "gone", out, sizeof out, path.c_str());
        DOV_FUZZ_CHECK(std::strcmp(out, "value 1") != 0);
    }
    if (!names.empty())
        (void)platform::WriteProfileString(names[0].first.c_str(), names[0].second.c_str(), "2",
                                           path.c_str());
    folder.Empty();
}

std::vector<std::string> Seeds()
{
    return {
        "[Display]\nWidth=1024\nHeight=768\nGammaRamp=1.150\n\n[Sound]\nSpeakerSetup=2\n",
        "; comment\r\n[a]\r\nk = \"quoted value\" \r\nn=0x7fffffff\r\n[b]\r\nk=-12\r\n",
        "[Fuzz]\nWritten=old\n[FUZZ]\nwritten=older\nnosection=1\n[unterminated\nkey",
        "",
    };
}
} // namespace

DOV_FUZZ_HARNESS(ini_reader, Run, Seeds)
