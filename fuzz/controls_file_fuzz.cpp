// A controls or presets file as found in the user's save folder: the whole file comes from the
// input. The best configuration for a few products is loaded from it, checked, saved into a
// second file and loaded back; the single-line parsers also get the raw input.
#include "fuzz/fuzz_harness.h"
#include "player/peripherals/action_table.h"
#include "player/peripherals/controller_file_format.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

namespace
{
// The process id keeps harnesses running side by side from sharing a file; within one process the
// same two paths are used again for each input.
std::string TempPath(const char* what)
{
    return "/tmp/dov-controls-fuzz-" + std::to_string(::getpid()) + "-" + what;
}

void Run(const uint8_t* data, size_t size)
{
    ActionTable::ComputeHashes();
    const std::string text(reinterpret_cast<const char*>(data), size);
    ControllerDeviceEntry entry{};
    ConfigurationFile::BindingLine line{};
    DeviceGuid guid{};
    // The line parsers take C strings, so the text is cut at its first zero; without one, find
    // gives npos and all of it is kept. The file below gets every byte.
    const std::string first = text.substr(0, text.find('\0'));
    if (ConfigurationFile::ParseDeviceLine(first.c_str(), entry))
        DOV_FUZZ_CHECK(entry.id <= 255 && entry.kind <= 3);
    (void)ConfigurationFile::ParseBindingLine(first.c_str(), line);
    // The GUIDs are compared and not the texts, so a spelling that GuidToText would write
    // differently is still fine.
    if (ConfigurationFile::TextToGuid(first.c_str(), guid))
    {
        char back[ConfigurationFile::kGuidTextSize];
        ConfigurationFile::GuidToText(guid, back);
        DeviceGuid again{};
        DOV_FUZZ_CHECK(ConfigurationFile::TextToGuid(back, again) && GuidEquals(again, guid));
    }

    const std::string path = TempPath("in");
    if (FILE* f = std::fopen(path.c_str(), "wb"))
    {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    // The last two match devices in the seeds: the second is the pad's, and the third ends in the
    // bytes 4 to 11, written 0405-060708090A0B in the wheel's device line.
    const DeviceGuid products[] = {
        {}, {0x028E045E, 0, 0, {0, 0, 0x50, 0x49, 0x44, 0x56, 0x49, 0x44}}, {0x11111111, 0x2222, 0x3333, {4, 5, 6, 7, 8, 9, 10, 11}}};
    for (const DeviceGuid& product : products)
    {
        auto c = std::make_unique<ControllerConfiguration>();
        if (!ConfigurationFile::LoadBest(path.c_str(), product, *c))
            continue;
        DOV_FUZZ_CHECK(c->GetDeviceCount() <= ConfigurationFile::kMaxControllers);
        DOV_FUZZ_CHECK(c->GetName().GetLength() < ConfigurationFile::kNameUnits);
        DOV_FUZZ_CHECK(c->Validate());
        const std::string out = TempPath("out");
        // Clears away any leftover so that Save starts without a file.
        std::remove(out.c_str());
        if (ConfigurationFile::Save(out.c_str(), *c))
        {
            // Loaded into a fresh object, and neither outcome is judged: only the reading of a
            // file that Save wrote is exercised.
            auto back = std::make_unique<ControllerConfiguration>();
            (void)ConfigurationFile::LoadBest(out.c_str(), product, *back);
        }
        std::remove(out.c_str());
    }
    std::remove(path.c_str());
}

// The first seed is a bare GUID for the round trip in Run. The last one claims five controllers
// for Keys and lists none.
std::vector<std::string> Seeds()
{
    return {
        "8BADF00D-BEEF-0C0F-1032-547698BADCFE",
        "[General]\nVersion=0\n[Configs]\nNumConfigs=1\n0=Wheel\n[Controllers_Wheel]\nNumControllers=1\n"
        "0=0,00000000-0000-0000-0000-000000000000,11111111-2222-3333-0405-060708090A0B,0\n"
        "[Config_Wheel]\nSTEERLEFT=0,X_AXIS,0.00,-1.00\nACCELERATE=0,RZ_AXIS,1.00,0.00\nSIRENS=0,BUTTON_3,0.00,1.00\n",
        "[Configs]\nNumConfigs=2\n0=Pad\n1=Keys\n[Controllers_Pad]\nNumControllers=1\n"
        "0=2,00000000-0000-0000-0000-000000000000,028E045E-0000-0000-0000-504944564944,1\n"
        "[Config_Pad]\nBRAKE=2,TRIGGER (L),0.00,1.00\n[Controllers_Keys]\nNumControllers=5\n",
    };
}
} // namespace

DOV_FUZZ_HARNESS(controls_file, Run, Seeds)
