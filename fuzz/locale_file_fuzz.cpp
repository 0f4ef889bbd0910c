// The recorded system language: the whole input is the value file the installer leaves in the
// per-user configuration folder.
#include "app/platform/registry_locale.h"
#include "fuzz/fuzz_harness.h"
#include "platform/user_folders.h"

#include <cstdlib>
#include <sys/stat.h>

namespace
{
constexpr const char* kKey = "SOFTWARE\\Fuzz\\";
constexpr const char* kValue = "Locale";

// The configuration folder points into the scratch folder for the whole process.
std::string ValueFolder()
{
    // The static runs this once per process. The variable has to be set before the folder is asked
    // for, or the answer would lie outside the scratch folder.
    static const std::string folder = []
    {
        const std::string config = dovfuzz::ScratchFolder::Get().Path() + "/config";
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        char path[1024];
        if (!platform::GetGameConfigFolder(path, sizeof path))
            dovfuzz::Fail("the configuration folder", __FILE__, __LINE__);
        return std::string(path);
    }();
    return folder;
}

// Makes each parent in turn: "/a/b" gives "/a", then "/a/b". Starting at 1 skips the root slash,
// and mkdir results are ignored because a folder may already exist.
void MakeFolders(const std::string& path)
{
    for (size_t i = 1; i <= path.size(); ++i)
        if (i == path.size() || path[i] == '/')
            ::mkdir(path.substr(0, i).c_str(), 0755);
}

void Run(const uint8_t* data, size_t size)
{
    const std::string folder = ValueFolder();
    // Emptying the scratch folder takes the configuration folders with it, so they are made again
    // for each input.
    dovfuzz::ScratchFolder::Get().Empty();
    MakeFolders(folder);
    FILE* f = std::fopen((folder + kValue).c_str(), "wb");
    if (f == nullptr)
        dovfuzz::Fail("the value file", __FILE__, __LINE__);
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    // The language is kept between calls, so it is reset before the path is set; otherwise an
    // earlier input could answer for this one.
    ResetLocaleLanguageForTests();
    SetLocaleRegistryPath(kKey, kValue);
    const uint32_t language = GetLocaleLanguage();
    DOV_FUZZ_CHECK(language >= 1 && language <= 13);
    DOV_FUZZ_CHECK(GetLocaleLanguage() == language);
    const std::string text(reinterpret_cast<const char*>(data), size);
    // c_str() ends at the first NUL, so the seed "de\0x" is read here as "de".
    const uint32_t direct = LocaleTextToLanguage(text.c_str());
    DOV_FUZZ_CHECK(direct >= 1 && direct <= 13);
    ResetLocaleLanguageForTests();
    dovfuzz::ScratchFolder::Get().Empty();
}

std::vector<std::string> Seeds()
{
    return {"fr_fr\n", "ZH_TW", "en_us\r\nignored", std::string(200, 'e'), std::string("de\0x", 4)};
}
} // namespace

DOV_FUZZ_HARNESS(locale_file, Run, Seeds)
