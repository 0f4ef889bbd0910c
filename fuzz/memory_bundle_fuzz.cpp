// A screen bundle downloaded from the online service is loaded from the bytes in memory: any
// bytes, whole or cut, must end in an answer without reading past them, and bytes that do not
// match their digest (or claim to be a delta) must be refused before anything is posted.
#include "fuzz/fuzz_harness.h"
#include "core/text/md5.h"
#include "resource/loader/bundle_test_support.h"
#include "resource/loader/loader_units.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
struct MemoryBundleRig
{
    MemoryBundleRig()
    {
        ok = load.Start({loader_test::LoadTable(0, 64, 1u << 20, 1u << 20, 1)});
        // The slots read memory bundles through their own streams.
        load.manager.streamUnit.SetStream(0, nullptr);
        load.manager.streamUnit.SetStream(1, nullptr);
    }
    loader_test::LoadRig load;
    bool ok = false;
};

void RunMemoryBundle(const uint8_t* data, size_t size)
{
    static MemoryBundleRig rig;
    if (!rig.ok || size < 1 || size > (8u << 20))
        return;
    // The first byte chooses: bit 0 a wrong digest, bit 1 the delta flag, bit 2 upper-case hex.
    const uint8_t mode = data[0];
    // A private copy, exactly as long as the bytes, so a read past them is caught.
    std::vector<uint8_t> bytes(data + 1, data + size);
    char digest[33];
    Md5Digest(digest, sizeof digest, bytes.data(), int(bytes.size()));
    if ((mode & 1) != 0)
        digest[31] = digest[31] == '0' ? '1' : '0';
    if ((mode & 4) != 0)
        for (char& c : digest)
            c = (c >= 'a' && c <= 'f') ? char(c - 'a' + 'A') : c;
    const uint32_t flags = (mode & 2) != 0 ? BundleLoadList::FlagMemoryDelta : 0;

    BundleLoadList list;
    uint32_t status = 0;
    const bool added = list.AddBundleFromMemory("ui\\screens\\fuzz.bndl", bytes.empty() ? nullptr : bytes.data(),
                                                uint32_t(bytes.size()), 0, &status, digest, flags);
    const bool shouldAdd = !bytes.empty() && (mode & 3) == 0;
    if (added != shouldAdd)
        std::abort();
    if (!added)
    {
        if (status != LoadStatusFailed || list.count != 0)
            std::abort();
        return;
    }
    list.Submit();
    rig.load.Run(status);
    if (status == 2)
        std::abort(); // the load never answered
    if (status == 0)
        rig.load.Unload("ui\\screens\\fuzz.bndl");
    rig.load.Frames(6);
}

// A bundle with two resources (one compressed form of the same), an empty input and a cut one.
std::vector<std::string> MemoryBundleSeeds()
{
    using loader_test::BundleResource;
    BundleResource a;
    a.id = ResourceId::FromName("A");
    a.typeId = loader_test::LoadRig::PlainType;
    a.main = loader_test::Pattern(200, 3);
    BundleResource b = a;
    b.id = ResourceId::FromName("B");
    b.disposable = loader_test::Pattern(50, 4);
    std::vector<std::string> seeds;
    for (bool compressed : {false, true})
    {
        const std::vector<uint8_t> file = loader_test::WriteBundle({a, b}, compressed);
        seeds.push_back(std::string(1, '\0') + std::string(file.begin(), file.end()));
    }
    seeds.push_back(std::string(1, '\0'));
    seeds.push_back(seeds[0].substr(0, seeds[0].size() / 2));
    seeds.push_back(std::string(1, '\x01') + seeds[0].substr(1));
    return seeds;
}
} // namespace

DOV_FUZZ_HARNESS(memory_bundle, RunMemoryBundle, MemoryBundleSeeds)
