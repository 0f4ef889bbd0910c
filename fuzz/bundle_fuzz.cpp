// A bundle comes from disk: its header and table of contents must be judged without reading
// past the header buffer, and a whole load of it (plain or compressed, any sizes and offsets)
// must end in an answer without touching memory outside the blocks it was given.
#include "fuzz/fuzz_harness.h"
#include "resource/loader/bundle_test_support.h"
#include "resource/loader/loader_units.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
struct Rig
{
    Rig()
    {
        ok = load.Start({loader_test::LoadTable(0, 64, 1u << 20, 1u << 20, 1)});
        buffer = static_cast<uint8_t*>(platform::AllocateLow(BundleHeaderBufferBytes));
        output = static_cast<uint8_t*>(platform::AllocateLow(OutputBytes));
        list.Init(nullptr, ranges, 2);
    }
    static constexpr uint32_t OutputBytes = 1u << 16;

    loader_test::LoadRig load;
    bool ok = false;
    uint8_t* buffer = nullptr;
    uint8_t* output = nullptr;
    DecompressionRange ranges[2] = {};
    DecompressionRangeList list;
};

// The inflate path on its own: the input as one block's stream, cut in two batches (the first
// carried open into the second), the way the read unit feeds it.
void Inflate(Rig& rig, const uint8_t* data, size_t size)
{
    if (size < 2)
        return;
    const uint32_t outputBytes = 1u + (uint32_t(data[0]) << 8) % Rig::OutputBytes;
    std::vector<uint8_t> input(data + 1, data + size);
    const size_t cut = 1 + data[1] % input.size();
    DecompressionRangeList& list = rig.list;
    list.Reset();
    list.BeginRange(rig.output, outputBytes);
    list.AddSource(input.data(), uint32_t(cut));
    const bool whole = cut == input.size();
    if (whole)
        list.CloseRange();
    if (list.Submit() && list.Complete(true) && !list.Failed() && !whole)
    {
        list.AddSource(input.data() + cut, uint32_t(input.size() - cut));
        list.CloseRange();
        if (list.Submit())
            list.Complete(true);
    }
    list.Reset();
    list.SetIdle();
}

void Run(const uint8_t* data, size_t size)
{
    static Rig rig;
    if (!rig.ok)
        return;

    BundleHeader header;
    if (ParseBundleHeader(data, uint32_t(size < 0xFFFFFFFFu ? size : 0xFFFFFFFFu), header))
    {
        const uint32_t held = uint32_t(size < BundleHeaderBufferBytes ? size : BundleHeaderBufferBytes);
        std::memcpy(rig.buffer, data, held);
        CheckBundleLayout(header, rig.buffer, held, 1 + data[0] % 4);
    }
    Inflate(rig, data, size);

    // The whole loader over the bytes as a file, then back to an empty table.
    rig.load.files["FUZZ.BNDL"] = std::vector<uint8_t>(data, data + size);
    rig.load.streams[0].slice = rig.load.streams[1].slice = 1 + (size != 0 ? data[size - 1] : 0) * 97u;
    if (rig.load.Load("fuzz.bndl") == 0)
        rig.load.Unload("fuzz.bndl");
    rig.load.Frames(6);
}

// The empty input, a zlib stream of a short text (the inflate path), and a header-sized block.
std::vector<std::string> Seeds()
{
    const unsigned char deflated[] = {0x78, 0x9c, 0xcb, 0x48, 0xcd, 0xc9, 0xc9, 0x57, 0x28, 0xcf,
                                      0x2f, 0xca, 0x49, 0x01, 0x00, 0x1a, 0x0b, 0x04, 0x5d};
    std::string zlib(1, '\x02');
    zlib.append(reinterpret_cast<const char*>(deflated), sizeof deflated);
    return {std::string(), zlib, std::string(256, '\0')};
}
} // namespace

DOV_FUZZ_HARNESS(bundle, Run, Seeds)
