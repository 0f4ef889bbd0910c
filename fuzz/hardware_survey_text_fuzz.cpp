// The hardware survey's readers of the machine's management files (/proc/meminfo,
// /etc/os-release, the adapters' speed files) over any text: no read past the text, a value
// always terminated within its room.
#include "fuzz/fuzz_harness.h"
#include "player/system/hardware_survey.h"

#include <cstring>

namespace
{
void Run(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const char* c = text.c_str();
    uint64_t bytes = 0;
    if (HardwareSurveyText::ParseMemTotal(c, bytes))
        DOV_FUZZ_CHECK(bytes % 1024 == 0);
    char value[16];
    std::memset(value, 0x7F, sizeof value);
    if (HardwareSurveyText::FindOsReleaseValue(c, "PRETTY_NAME", value, sizeof value))
        DOV_FUZZ_CHECK(std::memchr(value, 0, sizeof value) != nullptr);
    int64_t number = 0;
    HardwareSurveyText::ParseInt64(c, number);
    char bandwidth[16];
    HardwareSurvey::FormatBandwidth(number, bandwidth);
    DOV_FUZZ_CHECK(std::memchr(bandwidth, 0, sizeof bandwidth) != nullptr);
}

std::vector<std::string> Seeds()
{
    return {"MemTotal:       16314932 kB\nMemFree: 1 kB\n", "NAME=x\nPRETTY_NAME=\"Test Linux 12\"\n",
            "PRETTY_NAME='a'\r\n", "1000\n", "-1\n", "9223372036854775807"};
}
} // namespace

DOV_FUZZ_HARNESS(hardware_survey_text, Run, Seeds)
