// The "Value" texts of the extras lists, as the UI configuration data holds them: any bytes up to
// the first NUL, in a buffer of exactly that length.
#include "fuzz/fuzz_harness.h"
#include "ui/viewmodels/extras_item_value.h"

#include <cstring>

namespace
{
void Run(const uint8_t* data, size_t size)
{
    size_t length = 0;
    std::unique_ptr<char[]> text = dovfuzz::ExactText(data, size, &length);
    const DovViewModels::ExtrasItemValue v = DovViewModels::ParseExtrasItemValue(text.get());
    DOV_FUZZ_CHECK(v.type >= -1 && v.type <= 3);
    // A text with no colon in its part has no number.
    if (std::memchr(text.get(), ':', length) == nullptr)
        DOV_FUZZ_CHECK(v.number == 0);
}

std::vector<std::string> Seeds()
{
    return {"CREDITS:12", "XB{WEAPON:3}PC{TRAILER:7}", "PC{TUTORIAL:4", "WEAPON:-9", "TRAILER:99999999999",
            "{}", "PC{}", ":", "MOVIE:4"};
}
} // namespace

DOV_FUZZ_HARNESS(extras_item_value, Run, Seeds)
