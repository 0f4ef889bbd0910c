// The camera module's loaded records as a bundle gives them: the camera list handed to the take
// behaviour and searched for take durations (its handle array, count and take headers), and the
// camera data record whose self-relative default texts and zoom block the bound camera reads, and
// a car's data record whose camera set and camera records fill the driving views' settings. Pointers and
// handles are resolved as the loader would; nothing is read outside the placed bytes.
#include "camera/camera_entity_module.h"
#include "fuzz/fuzz_harness.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>

namespace
{
constexpr uint32_t kEntries = 4;
constexpr uint32_t kDataBytes = 1u << 16;

struct Records
{
    dovfuzz::LowBlock entries{kEntries * sizeof(ResourceEntry)};
    dovfuzz::LowBlock data{kDataBytes};
    std::unique_ptr<CameraEntityModule> module;
    std::unique_ptr<CameraContext> context = std::make_unique<CameraContext>();
    std::unique_ptr<PlayerCamera> camera = std::make_unique<PlayerCamera>();
    std::unique_ptr<CameraEntityInbox> inbox = std::make_unique<CameraEntityInbox>();
    DovResource::THandle listHandle;

    Records()
    {
        GetEntityTable().Reset();
        module = std::make_unique<CameraEntityModule>();
        context->Construct();
        context->activePlayer = 0;
        camera->Initialise(context.get());
        camera->links.inbox = inbox.get();
        // As the application's link does: the record from the handle to the end of its block.
        camera->links.cameraData = [](const DovResource::THandle& h, uint32_t* bytes) -> const uint8_t*
        {
            const uint8_t* p = h.GetData();
            if (p == nullptr)
                return nullptr;
            const uint32_t size = h.entry->size[MAIN];
            *bytes = h.offset < size ? size - h.offset : 0;
            return p;
        };
    }
    ResourceEntry* Entry(uint32_t i) const
    {
        return reinterpret_cast<ResourceEntry*>(entries.Base()) + i;
    }
    // A handle word of loaded data: 0 stays null, any other names one of the entries.
    uint32_t ResolveEntry(uint32_t word) const
    {
        return word == 0 ? 0u : uint32_t(uintptr_t(Entry(word % kEntries)));
    }
};

Records& Get()
{
    static Records records;
    return records;
}

uint32_t Word(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void PutWord(uint8_t* p, uint32_t v)
{
    std::memcpy(p, &v, 4);
}

void Run(const uint8_t* bytes, size_t size)
{
    Records& r = Get();
    dovfuzz::Input in(bytes, size);
    const uint32_t listOffset = in.U16();
    const uint32_t recordOffset = in.U16();
    uint32_t sizes[kEntries];
    for (uint32_t& s : sizes)
        s = in.U32();
    const std::string positionText = in.Text();
    const std::string targetText = in.Text();
    const uint32_t askedId = in.U32();
    const uint32_t carDataOffset = in.U16();
    size_t taken = 0;
    const uint8_t* rest = in.Take(in.Remaining(), &taken);
    uint8_t* data = r.data.Place(rest, taken);
    r.entries.Zeros(kEntries * sizeof(ResourceEntry));
    // Every entry's MAIN block is the placed data, of a size no larger than it (the loader's
    // promise); entry 0 holds the camera list.
    for (uint32_t i = 0; i < kEntries; ++i)
    {
        ResourceEntry* e = r.Entry(i);
        e->data[MAIN] = data != nullptr ? uint32_t(uintptr_t(data)) : 0;
        e->size[MAIN] = taken ? sizes[i] % uint32_t(taken + 1) : 0;
    }
    const uint32_t listBytes = r.Entry(0)->size[MAIN];
    // The loader's fix-ups: the list's handle pointer, its handles' entries and each take's
    // header pointer. A bundle never lays two of these words over one another; an input that
    // does is no loaded list and is dropped.
    std::vector<uint8_t> claimed(taken, 0);
    auto claim = [&](uint64_t at, uint32_t bytes)
    {
        if (at + bytes > taken)
            return true;
        for (uint32_t i = 0; i < bytes; ++i)
            if (claimed[at + i]++ != 0)
                return false;
        return true;
    };
    std::vector<std::pair<uint32_t, uint32_t>> takes;
    const bool listLoaded = [&]
    {
        if (data == nullptr || uint64_t(listOffset) + 16 > listBytes)
            return data != nullptr;
        if (!claim(listOffset + 8, 8))
            return false;
        r.data.ResolveOffset(listOffset + 8);
        const uint32_t handlesAt = Word(data + listOffset + 8) - r.data.Address();
        const uint32_t count = Word(data + listOffset + 12);
        for (uint32_t i = 0; i < count && uint64_t(handlesAt) + 8ull * (i + 1) <= listBytes; ++i)
        {
            if (!claim(handlesAt + 8ull * i, 8))
                return false;
            uint8_t* h = data + handlesAt + 8ull * i;
            PutWord(h, r.ResolveEntry(Word(h)));
            if (Word(h) != 0)
                takes.emplace_back(Word(h), Word(h + 4));
        }
        std::sort(takes.begin(), takes.end());
        takes.erase(std::unique(takes.begin(), takes.end()), takes.end());
        std::set<uint32_t> headerWords;
        for (const auto& [entry, offset] : takes)
        {
            const auto* e = reinterpret_cast<const ResourceEntry*>(uintptr_t(entry));
            if (uint64_t(offset) + 20 <= e->size[MAIN] && headerWords.insert(offset + 16).second)
            {
                if (!claim(offset + 16, 4))
                    return false;
                r.data.ResolveOffset(offset + 16);
            }
        }
        return true;
    }();

    // The list as the module loads it and hands it to the take behaviour.
    CameraEntityModule& m = *r.module;
    m.loadState = 0;
    r.listHandle = DovResource::THandle{};
    if (listLoaded)
    {
        r.listHandle.entry = r.Entry(0);
        r.listHandle.offset = listOffset;
    }
    m.links.requestCameraList = [](BundleResourceRequest*, uint32_t*, DovResource::THandle* out)
    {
        *out = Get().listHandle;
        return true;
    };
    m.links.requestPending = nullptr;
    DOV_FUZZ_CHECK(m.LoadCameraList());
    DOV_FUZZ_CHECK(m.playerCamera.tak.takeList.entry.Get() == r.listHandle.entry.Get());
    (void)m.GetTakeDuration(askedId);
    // The ids the takes' headers hold, when they lie in the data.
    for (const auto& [entry, offset] : takes)
    {
        const auto* e = reinterpret_cast<const ResourceEntry*>(uintptr_t(entry));
        if (!listLoaded || uint64_t(offset) + 20 > e->size[MAIN])
            continue;
        const uint32_t header = Word(data + offset + 16) - r.data.Address();
        if (uint64_t(header) + 12 <= taken)
            (void)m.GetTakeDuration(Word(data + header + 8));
    }
    m.cameraList = DovResource::THandle{};
    m.playerCamera.tak.SetTakeList(DovResource::THandle{});

    // The bound camera's zoom block: word 56 of the record is a loaded address.
    if (data != nullptr && uint64_t(recordOffset) + 60 <= taken && claim(recordOffset + 56, 4))
        r.data.ResolveOffset(recordOffset + 56);

    // Kind 5: the bound camera from a camera data record, its texts empty for the record's own.
    auto bound = std::make_unique<CameraBoundCommand>();
    bound->header = ModuleCommandHeader(kCameraUseBound);
    bound->player = 0;
    if (data != nullptr)
    {
        bound->cameraData.entry = r.Entry(1);
        bound->cameraData.offset = recordOffset;
    }
    bound->positionPath.Append(positionText.c_str());
    bound->targetPath.Append(targetText.c_str());
    bound->first = 1;
    bound->second = 2;
    DOV_FUZZ_CHECK(r.inbox->PostCopy(bound.get(), sizeof *bound) != nullptr);
    r.camera->ProcessCommands();
    r.inbox->list.Reset();
    const BoundCameraBehaviour& b = r.camera->bound;
    DOV_FUZZ_CHECK(b.positionSource.path == &b.positionPath && b.targetSource.path == &b.targetPath);
    // The bound camera's default texts straight from the record, each text given or not.
    uint32_t recordBytes = 0;
    const uint8_t* record = r.camera->links.cameraData(bound->cameraData, &recordBytes);
    for (int i = 0; i < 4; ++i)
        r.camera->bound.Configure(nullptr, record, recordBytes, bound->cameraData, 0, 0,
                                  (i & 1) ? positionText.c_str() : nullptr, (i & 2) ? targetText.c_str() : nullptr,
                                  i == 3 ? targetText.c_str() : nullptr);
    const AutoZoomParameters& zoom = r.camera->bound.autoZoom.parameters;
    DOV_FUZZ_CHECK(zoom.gain == 1.1f && zoom.maxRate == 50.0f);

    // The driving settings from a car's data record: its camera set's handle at words 12 and 13,
    // the set's record handles, and the second view's lens record handle, as the loader fixes them.
    // A handle word another fix-up already took is no loaded camera data: the step is dropped.
    bool camerasLoaded = true;
    auto fixEntry = [&](uint64_t at)
    {
        if (data == nullptr || at + 8 > taken)
            return;
        if (!claim(at, 4))
            camerasLoaded = false;
        else
            PutWord(data + at, r.ResolveEntry(Word(data + at)));
    };
    auto offsetAt = [&](uint64_t at) -> uint64_t { return at + 8 <= taken ? Word(data + at + 4) : taken; };
    fixEntry(carDataOffset + 48);
    const uint64_t setOffset = offsetAt(carDataOffset + 48);
    for (uint32_t word : {8u, 10u, 12u, 16u})
        fixEntry(setOffset + 4 * word);
    const uint64_t secondOffset = offsetAt(setOffset + 64);
    fixEntry(secondOffset + 32);
    if (!camerasLoaded)
        return;
    static DovResource::THandle carData;
    carData = DovResource::THandle{};
    if (data != nullptr)
    {
        carData.entry = r.Entry(1);
        carData.offset = carDataOffset;
    }
    r.context->targetCar = 0;
    r.camera->links.carActive = [](int32_t) { return true; };
    r.camera->links.carDataRecord = [](int32_t) -> const DovResource::THandle* { return &carData; };
    r.camera->chaseSettings.Reset();
    r.camera->secondViewSettings.Reset();
    r.camera->RefreshDrivingSettings();
    DOV_FUZZ_CHECK(r.camera->chaseSettings.Loaded == 1 && r.camera->chaseSettings.PitchLimitDivisor == 8.0f);
    DOV_FUZZ_CHECK(r.camera->secondViewSettings.set == 1);
    r.context->targetCar = -1;
}

std::string Seed(bool withTexts)
{
    // A list at 0 with two take handles at 64, takes at 128 and 256, each header 20 bytes on;
    // a camera data record at 320 whose words 32 and 40 lead to two texts.
    std::string d(400, '\0');
    auto put = [&](size_t at, uint32_t v) { std::memcpy(&d[at], &v, 4); };
    put(8, 64);
    put(12, 2);
    put(64, 1);
    put(68, 128);
    put(72, 2);
    put(76, 256);
    put(128 + 16, 148);
    put(148 + 8, 0x11);
    const float first = 2.5f, second = 7.25f;
    std::memcpy(&d[148 + 44], &first, 4);
    put(256 + 16, 276);
    put(276 + 8, 0x22);
    std::memcpy(&d[276 + 44], &second, 4);
    put(320 + 32, 368 - 352);
    put(320 + 40, 384 - 360);
    std::memcpy(&d[368], "Cars.Pos", 9);
    std::memcpy(&d[384], "Cars.Aim", 9);
    std::string s;
    dovfuzz::PutU16(s, 0);
    dovfuzz::PutU16(s, 320);
    for (int i = 0; i < 4; ++i)
        dovfuzz::PutU32(s, 800);
    dovfuzz::PutText(s, withTexts ? "Given.Position" : "");
    dovfuzz::PutText(s, withTexts ? "Given.Target" : "");
    dovfuzz::PutU32(s, 0x22);
    // A car data record at 400 whose camera set (at 416) names the chase record at 512 and the
    // second view at 656, which names its lens record at 720.
    dovfuzz::PutU16(s, 400);
    d.resize(800, '\0');
    put(400 + 48, 1);
    put(400 + 52, 416);
    for (uint32_t word : {8u, 10u, 12u, 16u})
        put(416 + 4 * word, 1);
    put(416 + 36, 512);
    put(416 + 44, 512);
    put(416 + 52, 512);
    put(416 + 68, 656);
    put(656 + 32, 1);
    put(656 + 36, 720);
    for (uint32_t w = 0; w < 35; ++w)
        put(512 + 4 * w, 0x3F800000u + w);
    return s + d;
}

std::vector<std::string> Seeds()
{
    return {Seed(false), Seed(true), std::string(8, '\0')};
}
} // namespace

DOV_FUZZ_HARNESS(camera_records, Run, Seeds)
