#include "tools/world_data/world_data.h"

#include "tools/world_data/audio_data.h"
#include "tools/world_data/district_mesh_data.h"
#include "tools/world_data/world_environment_data.h"
#include "tools/world_data/global_render_data.h"
#include "tools/world_data/groundcover_data.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include <zlib.h>

#include "core/text/crc.h"
#include "resource/poly_soup_test_support.h"
#include "tools/world_data/bundle_bytes.h"
#include "tools/world_data/render_data.h"

namespace WorldData
{
namespace
{
// The bundle's layout, as the loader reads it: a 44-byte header, 80-byte table entries, four
// memory types of which MAIN and DISPOSABLE are written here.
constexpr uint32_t kHeaderBytes = 44;
constexpr uint32_t kEntryBytes = 80;
constexpr uint32_t kMemoryTypes = 4;
constexpr uint32_t kMain = 0;
constexpr uint32_t kDisposable = 1;
constexpr uint32_t kWrittenBlocks = 2;
constexpr uint32_t kFlagCompressed = 1;
constexpr uint32_t kAlignmentLog2 = 4;
constexpr uint32_t kImportBytes = 16;
constexpr uint32_t kHandleSite = 0x80000000u;

// The game's type ids of what is written.
constexpr uint32_t kZoneListType = 0x90;
constexpr uint32_t kVehicleListType = 0x105;
constexpr uint32_t kWheelListType = 0x109;
constexpr uint32_t kCharacterListType = 0x20A;
constexpr uint32_t kZoneHeaderType = 0x206;
constexpr uint32_t kDynamicInstanceListType = 0x204;
constexpr uint32_t kLightInstanceListType = 0x213;
constexpr uint32_t kPolySoupListType = 0x60;
constexpr uint32_t kUnknownType = 0x7777;

// The cells of the world: one square cell for the zone, in the district.
Resource ZoneCells()
{
    Resource r{kWorldName, kZoneListType, 0, {}, {}, {}, {}};
    constexpr uint32_t points = 32, cells = 96, neighbours = 124, words = 124;
    std::vector<uint8_t>& b = r.main;
    b.assign(words + 2, 0);
    Put32(b, 0, points);
    Put32(b, 4, cells);
    Put32(b, 8, neighbours);
    Put32(b, 12, words);
    Put32(b, 16, 1);
    const float corners[4][2] = {{-kCellHalfSize, -kCellHalfSize},
                                 {kCellHalfSize, -kCellHalfSize},
                                 {kCellHalfSize, kCellHalfSize},
                                 {-kCellHalfSize, kCellHalfSize}};
    for (uint32_t i = 0; i < 4; ++i)
    {
        PutF32(b, points + 16 * i, corners[i][0]);
        PutF32(b, points + 16 * i + 4, corners[i][1]);
    }
    Put32(b, cells, points);
    Put32(b, cells + 12, uint32_t(kZoneNumber));
    Put32(b, cells + 16, uint32_t(kDistrictNumber));
    Put16(b, cells + 22, 4);
    r.references = {0, 4, 8, 12, cells};
    return r;
}

// The district's game data: a wheel list, a vehicle list that refers to it, a character list.
std::vector<Resource> DistrictData()
{
    Resource wheels{"DISTRICT_WHEELS", kWheelListType, 0, {}, {}, {}, {}};
    wheels.main.assign(16 + 3 * 72, 0);
    Put32(wheels.main, 0, 3);
    Put32(wheels.main, 4, 16);
    for (uint32_t i = 0; i < 3 * 72; ++i)
        wheels.main[16 + i] = uint8_t(i * 7 + 1);
    wheels.references = {4};

    Resource vehicles{"DISTRICT_VEHICLES", kVehicleListType, 0, {}, {}, {}, {}};
    // (2 vehicles x 6 + 1 manufacturer + 2) x 16 bytes.
    vehicles.main.assign(240, 0);
    Put32(vehicles.main, 4, 2);
    Put32(vehicles.main, 8, 1);
    Put32(vehicles.main, 12, 32);
    Put32(vehicles.main, 16, 32 + 2 * 96);
    const int32_t ids[2] = {10, 20};
    for (uint32_t i = 0; i < 2; ++i)
    {
        const uint32_t at = 32 + 96 * i;
        Put32(vehicles.main, at, uint32_t(ids[i]));
        Put32(vehicles.main, at + 20, 5); // manufacturer
        PutF32(vehicles.main, at + 44, 150.0f + float(i));
        Put16(vehicles.main, at + 88, uint16_t(i + 1)); // tier
    }
    Put32(vehicles.main, 32 + 2 * 96, 5);
    vehicles.references = {12, 16};
    // Word 20 is not read by the game: it holds the wheel list's address once loaded.
    vehicles.imports = {{"DISTRICT_WHEELS", 20, false}};

    Resource characters{"DISTRICT_CHARS", kCharacterListType, 0, {}, {}, {}, {}};
    characters.main.assign(16 + 2 * 16, 0);
    Put32(characters.main, 0, 16);
    Put32(characters.main, 8, 2);
    for (uint32_t i = 0; i < 32; ++i)
        characters.main[16 + i] = uint8_t(0xC0 + i);
    characters.references = {0};
    return {wheels, vehicles, characters};
}

// The zone's road and its wall as one poly soup on the cell's lattice corner (-500, -500, -500):
// the ground quad over the whole cell at height 0, and a wall quad across the road ahead of the
// start positions, facing them.
void RoadCollision(Resource& collision)
{
    PolySoupTest::Soup soup;
    soup.offset[0] = soup.offset[1] = soup.offset[2] = -1;
    soup.soupWord = 1;
    soup.quadCount = 2;
    const uint16_t lo = kCellLowQuantum, hi = kCellHighQuantum, ground = kRoadHeightQuantum;
    soup.vertices = {{lo, ground, lo},
                     {lo, ground, hi},
                     {hi, ground, lo},
                     {hi, ground, hi},
                     {kWallLeftQuantum, ground, kWallQuantum},
                     {kWallLeftQuantum, kWallTopQuantum, kWallQuantum},
                     {kWallRightQuantum, ground, kWallQuantum},
                     {kWallRightQuantum, kWallTopQuantum, kWallQuantum}};
    // Both triangles of each quad wind so that their normals face up and towards -z.
    soup.polygons = {PolySoupTest::Polygon(kRoadSurface, 0, 1, 2, 3),
                     PolySoupTest::Polygon(kWallSurface, 4, 5, 6, 7)};
    soup.boxMin = {SoupCoordinate(lo), SoupCoordinate(ground), SoupCoordinate(lo), 0.0f};
    soup.boxMax = {SoupCoordinate(hi), SoupCoordinate(kWallTopQuantum), SoupCoordinate(hi), 0.0f};
    PolySoupTest::Layout layout;
    collision.main = PolySoupTest::BuildList({soup}, &layout);
    collision.references = {32, 36, layout.table, layout.headers[0], layout.headers[0] + 4};
}

// The street lamp: a light record of the point kind (its type descriptor's id in the descriptor's
// second word), its colour at 0x20, its reference intensity at 0x30 (the divisor of its scale,
// and as the light's attenuation times that scale, how short it reaches), no animation at 0x34,
// its intensity at 0x38 and a clear night-light byte at 0x3C: lit by the time of day's light
// switch, full at night and out by day.
std::vector<Resource> StreetLampRecords()
{
    Resource type{std::string(kStreetLampName) + "_TYPE", 0x80, 0, std::vector<uint8_t>(32, 0), {}, {}, {}};
    Put32(type.main, 4, kPointLightType);
    Resource lamp{kStreetLampName, 0x80, 0, std::vector<uint8_t>(64, 0), {}, {}, {}};
    for (uint32_t k = 0; k < 4; ++k)
        PutF32(lamp.main, 0x20 + 4 * k, kStreetLampColour[k]);
    PutF32(lamp.main, 0x30, kStreetLampReference);
    PutF32(lamp.main, 0x38, kStreetLampIntensity);
    lamp.imports = {{type.name, 0, true}};
    return {type, lamp};
}

// The zone's lights: the list (at 4 its records, at 8 their count), then a placement record of 96
// bytes for each lamp: its transform (rows, the lamp's head at the fourth), the handle of its light
// record at 64 and its key at 84.
Resource ZoneLights(const std::string& zone)
{
    constexpr uint32_t kListBytes = 16, kPlacementBytes = 96;
    Resource lights{zone + "_LIGHTS", kLightInstanceListType, 0, {}, {}, {}, {}};
    const uint32_t count = sizeof kStreetLamps / sizeof kStreetLamps[0];
    lights.main.assign(kListBytes + kPlacementBytes * count, 0);
    Put32(lights.main, 4, kListBytes);
    Put32(lights.main, 8, count);
    lights.optionalReferences = {4};
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t at = kListBytes + kPlacementBytes * i;
        const float rows[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0,
                                kStreetLamps[i][0], kStreetLampHeight, kStreetLamps[i][1], 1};
        for (uint32_t k = 0; k < 16; ++k)
            PutF32(lights.main, at + 4 * k, rows[k]);
        lights.imports.push_back({kStreetLampName, at + 64, true});
        Put32(lights.main, at + 84, kStreetLampFirstKey + i);
    }
    return lights;
}

// The zone: what it draws, its placed objects (none) and lights (the street lamps), its collision
// (the road) and its header, whose handles the loader fills.
std::vector<Resource> ZoneData()
{
    const std::string zone = "WORLDZN_" + std::to_string(kZoneNumber);
    Resource objects{zone + "_DYN", kDynamicInstanceListType, 0, {}, {}, {}, {}};
    objects.main.assign(16, 0);
    objects.optionalReferences = {4};

    const Resource lights = ZoneLights(zone);

    // Characters 4 to 7 of the zone's name become "COL_".
    Resource collision{zone.substr(0, 4) + "COL_" + zone.substr(8), kPolySoupListType, 1, {}, {}, {}, {}};
    RoadCollision(collision);

    Resource header{zone + "_hdr", kZoneHeaderType, 0, {}, {}, {}, {}};
    header.main.assign(48, 0);
    // No current-zone groundcover: the array at 40 is empty and lies at the header's end.
    Put32(header.main, 40, 44);
    header.references = {40};
    header.imports = {{DistrictInstanceListName(zone), 4, true},
                      {objects.name, 12, true},
                      {lights.name, 20, true},
                      {kGroundcoverCollectionName, 28, true}};
    // What the zone draws, before the header that names its instance list and its groundcover.
    std::vector<Resource> out = DistrictRenderRecords(zone);
    for (Resource& r : GroundcoverRecords())
        out.push_back(std::move(r));
    for (Resource& r : StreetLampRecords())
        out.push_back(std::move(r));
    for (const Resource& r : {objects, lights, collision, header})
        out.push_back(r);
    return out;
}
// An empty vehicle list with 64 KB of padding: it is placed from the bottom of its table like the
// district's lists.
Resource Filler()
{
    Resource r{"TESTWORLD_FILLER", kVehicleListType, 0, {}, {}, {}, {}};
    r.main.assign(65536, 0);
    Put32(r.main, 12, 32);
    Put32(r.main, 16, 32);
    r.references = {12, 16};
    return r;
}
} // namespace

uint64_t ResourceIdOf(const std::string& name)
{
    return NameHash64(name.c_str());
}

uint64_t ResourceIdOf(const Resource& resource)
{
    return resource.id != 0 ? resource.id : ResourceIdOf(resource.name);
}

uint64_t NumberedIdOf(uint32_t number, uint16_t subtype, uint8_t group)
{
    constexpr uint32_t kNumberedTag = 0x01000000u;
    return uint64_t(number) | uint64_t(kNumberedTag | uint32_t(group) << 16 | subtype) << 32;
}

uint32_t ImportOffsetOf(const Resource& resource)
{
    return Align16(uint32_t(resource.main.size()));
}

std::string ZoneBundlePath()
{
    return std::string(kWorldName) + "/WORLDZN_" + std::to_string(kZoneNumber) + "_GR.bndl";
}

std::vector<Bundle> BuildDataSet()
{
    const std::string world = kWorldName;
    std::vector<Bundle> bundles;
    bundles.push_back({world + "/pvs.bndl", false, {ZoneCells()}});
    bundles.push_back(
        {world + "/DISTRICT_" + std::to_string(kDistrictNumber) + ".BNDL", true, DistrictData()});
    bundles.push_back({ZoneBundlePath(), false, ZoneData()});
    bundles.push_back({kFillerBundle, false, {Filler()}});
    return bundles;
}

std::vector<uint8_t> WriteBundle(const Bundle& source, Fault fault)
{
    Bundle bundle = source;
    if (fault == Fault::MissingImport)
    {
        for (Resource& r : bundle.resources)
            if (!r.imports.empty())
            {
                r.imports[0].target = "NO_SUCH_RESOURCE";
                break;
            }
    }
    else if (fault == Fault::UnknownType && !bundle.resources.empty())
    {
        bundle.resources.back().typeId = kUnknownType;
    }

    const uint32_t count = uint32_t(bundle.resources.size());
    const uint32_t tocEnd = kHeaderBytes + count * kEntryBytes;
    const uint32_t mainAt = Align16(tocEnd);
    // The MAIN and DISPOSABLE blocks; the two further memory types carry nothing.
    std::vector<uint8_t> blocks[kWrittenBlocks];
    // Where the last DISPOSABLE record starts in its block, and its stored size.
    uint32_t lastDisposableAt = 0, lastDisposableSize = 0;
    std::vector<uint8_t> toc(size_t(count) * kEntryBytes, 0);
    for (uint32_t i = 0; i < count; ++i)
    {
        const Resource& r = bundle.resources[i];
        // The resource's bytes, then its import records.
        std::vector<uint8_t> bytes[kWrittenBlocks] = {r.main, r.disposable};
        const uint32_t importAt = ImportOffsetOf(r);
        if (!r.imports.empty())
        {
            bytes[kMain].resize(importAt + r.imports.size() * kImportBytes, 0);
            for (size_t k = 0; k < r.imports.size(); ++k)
            {
                const Import& im = r.imports[k];
                const uint64_t id = im.id != 0 ? im.id : ResourceIdOf(im.target);
                const uint32_t at = importAt + uint32_t(k) * kImportBytes;
                Put32(bytes[kMain], at, uint32_t(id));
                Put32(bytes[kMain], at + 4, uint32_t(id >> 32));
                Put32(bytes[kMain], at + 8, im.site | (im.handle ? kHandleSite : 0));
            }
        }

        std::vector<uint8_t> entry(kEntryBytes, 0);
        const uint64_t id = ResourceIdOf(r);
        Put32(entry, 0, uint32_t(id));
        Put32(entry, 4, uint32_t(id >> 32));
        for (uint32_t m = 0; m < kWrittenBlocks; ++m)
        {
            // A resource without bytes of a memory type has all its words of that type 0. Its MAIN
            // words are written whatever its size, as they always were.
            if (m != kMain && bytes[m].empty())
                continue;
            std::vector<uint8_t> stored = bytes[m];
            if (bundle.compressed)
            {
                uLongf size = compressBound(uLong(bytes[m].size()));
                stored.assign(size, 0);
                if (compress2(stored.data(), &size, bytes[m].data(), uLong(bytes[m].size()),
                              Z_DEFAULT_COMPRESSION) != Z_OK)
                    return {};
                stored.resize(size);
                if (fault == Fault::BadDeflate && i == 0 && m == kMain && stored.size() > 8)
                    for (size_t k = 2; k < stored.size() - 4; ++k)
                        stored[k] ^= 0x5A;
            }
            std::vector<uint8_t>& block = blocks[m];
            block.resize(Align16(uint32_t(block.size())), 0);
            const uint32_t offset = uint32_t(block.size());
            block.insert(block.end(), stored.begin(), stored.end());
            if (m == kDisposable)
            {
                lastDisposableAt = offset;
                lastDisposableSize = uint32_t(stored.size());
            }
            // Size in memory and log2 of the alignment; the bytes in the block; where they start.
            Put32(entry, 16 + 4 * m, uint32_t(bytes[m].size()) | (kAlignmentLog2 << 28));
            Put32(entry, 32 + 4 * m, uint32_t(stored.size()));
            Put32(entry, 48 + 4 * m, offset);
        }
        Put32(entry, 64, r.imports.empty() ? 0 : importAt);
        Put32(entry, 68, r.typeId);
        Put16(entry, 72, uint16_t(r.imports.size()));
        entry[75] = r.tableSlot;
        std::memcpy(toc.data() + size_t(i) * kEntryBytes, entry.data(), kEntryBytes);
    }

    std::vector<uint8_t> file(mainAt, 0);
    Put32(file, 16, count);
    Put32(file, 20, kHeaderBytes);
    const uint32_t mainEnd = mainAt + uint32_t(blocks[kMain].size());
    // The DISPOSABLE block starts on 16 bytes after the MAIN block; without one, the file ends
    // where the MAIN block does.
    const uint32_t disposableAt = blocks[kDisposable].empty() ? mainEnd : Align16(mainEnd);
    const uint32_t end = disposableAt + uint32_t(blocks[kDisposable].size());
    Put32(file, 24, mainAt);
    Put32(file, 24 + 4 * kDisposable, disposableAt);
    for (uint32_t m = kWrittenBlocks; m < kMemoryTypes; ++m)
        Put32(file, 24 + 4 * m, end);
    Put32(file, 40, bundle.compressed ? kFlagCompressed : 0);
    std::memcpy(file.data() + kHeaderBytes, toc.data(), toc.size());
    file.insert(file.end(), blocks[kMain].begin(), blocks[kMain].end());
    if (!blocks[kDisposable].empty())
    {
        file.resize(disposableAt, 0);
        file.insert(file.end(), blocks[kDisposable].begin(), blocks[kDisposable].end());
    }
    if (fault == Fault::CutTableOfContents)
        file.resize(kHeaderBytes + kEntryBytes / 2);
    else if (fault == Fault::CutDisposableBlock && lastDisposableSize != 0)
        file.resize(disposableAt + lastDisposableAt + lastDisposableSize / 2);
    return file;
}

namespace
{
bool WriteBundleFiles(const std::string& folder, const std::vector<Bundle>& bundles, Fault fault,
                      const std::string& faultyBundle, std::string* error)
{
    auto fail = [&](const std::string& what)
    {
        if (error != nullptr)
            *error = what + ": " + std::strerror(errno);
        return false;
    };
    for (const Bundle& bundle : bundles)
    {
        const std::string path = folder + "/" + bundle.path;
        // Every folder on the way, the data folder's own included.
        for (size_t at = 1; (at = path.find('/', at)) != std::string::npos; ++at)
            if (::mkdir(path.substr(0, at).c_str(), 0755) != 0 && errno != EEXIST)
                return fail("cannot make " + path.substr(0, at));
        const bool faulty =
            fault != Fault::None && path.size() >= faultyBundle.size() &&
            path.compare(path.size() - faultyBundle.size(), faultyBundle.size(), faultyBundle) == 0;
        const std::vector<uint8_t> bytes = WriteBundle(bundle, faulty ? fault : Fault::None);
        std::FILE* out = std::fopen(path.c_str(), "wb");
        if (out == nullptr)
            return fail("cannot write " + path);
        const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
        if (std::fclose(out) != 0 || !written)
            return fail("cannot write " + path);
    }
    return true;
}
} // namespace

bool WriteBundles(const std::string& folder, const std::vector<Bundle>& bundles, std::string* error)
{
    return WriteBundleFiles(folder, bundles, Fault::None, "", error);
}

bool WriteDataFolder(const std::string& folder, Fault fault, const std::string& faultyBundle,
                     std::string* error)
{
    // The audio module's mixer data comes with every world: the module runs only once it is in;
    // so do the shader bundles and the global dictionaries the renderer loads at start, and the
    // post-processing bundle, and the environment the graphics start loads with them. What the
    // zone draws must lie on its collision.
    return CheckDistrictOnCollision(error) && WriteBundleFiles(folder, BuildDataSet(), fault, faultyBundle, error) &&
           WriteBundles(folder, BuildMixerBundles(), error) && WriteShaderData(folder, error) &&
           WriteGlobalRenderData(folder, error) && WriteEnvironmentData(folder, error);
}
} // namespace WorldData
