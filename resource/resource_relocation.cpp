/*
 * Works out block sizes for three small layouts in 64 bits and hands them to one helper, which
 * clamps them and fills all four kinds.
 */
#include "resource/resource_relocation.h"

namespace
{
ko::core::MemoryRequirements* MainOnly(ko::core::MemoryRequirements* out, uint64_t size, uint32_t alignment)
{
    out->kinds[0] = {size > ResourceSizeUnmeetable ? ResourceSizeUnmeetable : uint32_t(size), alignment};
    for (uint32_t k = 1; k < ko::core::MemoryKindCount; ++k)
        out->kinds[k] = {0, 1};
    return out;
}
} // namespace

ko::core::MemoryRequirements* GetTextFileRequirements(ko::core::MemoryRequirements* out, const uint32_t* file)
{
    // A length near 4 GiB must not wrap to a small block the text would then overrun.
    return MainOnly(out, uint64_t(file[0]) + 5, 4);
}

ko::core::MemoryRequirements* GetTwoPartBlockRequirements(ko::core::MemoryRequirements* out,
                                                          const uint32_t* header)
{
    // Words 0xFFFFFFFF and 2 sum to 0x100000001 and are clamped; in 32 bits they would wrap to 1.
    return MainOnly(out, uint64_t(header[0]) + header[1], 4);
}

ko::core::MemoryRequirements* GetDescriptorTableRequirements(ko::core::MemoryRequirements* out,
                                                             const uint32_t* header)
{
    // Three entries need 3 x 8 + 16 = 40 bytes.
    return MainOnly(out, uint64_t(header[1]) * 8 + 16, 16);
}
