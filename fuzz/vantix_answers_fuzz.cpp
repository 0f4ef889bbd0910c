// The rivalry service's answers are outside input: a JSON data set or a picture, with any
// received length the network module may claim. Any answer must become a data set or a page error,
// bindings and listings over it must stay inside it, a picture must load within the size limits or
// fail, and nothing may stay allocated once the page lets go.
#include "core/memory/memory_heap.h"
#include "core/text/crc.h"
#include "core/time/game_clock.h"
#include "fuzz/fuzz_harness.h"
#include "player/save/json_document.h"
#include "resource/binding/binding_path.h"
#include "resource/binding/binding_reader.h"
#include "ui/pages/page_runner.h"
#include "ui/pages/page_runner_test_support.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Discards whatever a binding delivers: the run only needs the path to be resolved without harm.
// DataAnswer sets kind before each resolve, and the reader reports it through GetKind.
class Receiver : public DovBinding::BindingReader
{
public:
    using BindingReader::BindingReader;
    uint32_t GetKind() override { return kind; }
    void OnTexture(const KoRaster*) override {}
    void OnNull() override {}
    void OnIndexOutOfRange(uint32_t) override {}
    void OnUnsupportedType(uint32_t) override {}
    uint32_t kind = 3;
};

// Fixed answers about the player and the game, so a run depends on its input and not on game
// state. There is no text source, which makes localised lookups meet a null one.
class Services : public VantixGameServices
{
public:
    const char16_t* GetLocalPlayerName() override { return u"Fuzz"; }
    const char* GetLanguageName() override { return "English"; }
    int32_t GetCareerRank(bool) override { return 1; }
    bool IsLocalCompetitorActiveCop() override { return false; }
    const char16_t* GetLocalCompetitorName() override { return u"Fuzz"; }
    uint32_t GetSpeedwallEvents(int32_t, int32_t*, uint32_t) override { return 0; }
    bool IsCopEvent(int32_t) override { return false; }
    bool ReadEventResult(int32_t, int64_t*, int32_t*) override { return false; }
    DovBinding::ILocalisedTextSource* GetTexts() override { return nullptr; }
};

// The surroundings both kinds of answer share. The block is declared before the heaps that live in
// it, so it is destroyed after them.
struct Rig
{
    Rig()
    {
        // The block gets its final size before the heaps are placed in its two 4 MB halves;
        // resizing it later could move the memory under them.
        block.resize(8u << 20);
        ready = shared.Init(block.data(), 4u << 20) && textures.Init(block.data() + (4u << 20), 4u << 20);
        OnlineStateSeam::SetServiceUrl(net.module, "view_model", "https://svc.dovgame.test/rivalry/vm");
        OnlineStateSeam::LogIn(net.module, "key");
        runner.manifest.serverActive = 1;
        runner.onlineAllowed = 1;
        clock.step = 1.0f;
        clock.scale = 1.0f;
    }
    std::vector<uint8_t> block;
    MemoryHeap shared;
    MemoryHeap textures;
    bool ready = false;
    page_test::FakeNetwork net;
    PageRunner runner;
    Services services;
    GameClock clock;
};

// Installs the answer and serves the waiting requests at once. The lambda refers to this call's
// body and claim, so it must not be served after the function returns; each call installs a new
// one first.
void Answer(Rig& rig, const std::string& body, uint32_t claim)
{
    rig.net.answer = [&](uint32_t, const std::string&)
    {
        page_test::FakeNetwork::Answer a;
        a.body = body;
        // With the top bit set, the reported length is the real one plus the low 15 bits: a claim
        // of 0x8000 | 200 on an 8-byte body reports 208.
        if (claim & 0x8000)
            a.reported = int64_t(body.size()) + (claim & 0x7fff);
        return a;
    };
    rig.net.Serve();
    // The stand-in keeps what it saw; nothing here reads it.
    rig.net.seen.clear();
}

// Takes one request from queue to data set or page error, reads bindings from the result, then
// tears everything down and compares the shared heap with its state at the start.
void DataAnswer(Rig& rig, const std::string& body, uint32_t claim, uint32_t mode)
{
    VantixImageCache& cache = rig.runner.imageCache;
    VantixDataRequests& requests = rig.runner.dataRequests;
    // The largest free block serves as the leak measure: it returns to its old size only if what
    // was allocated in it has been freed and joined up again.
    const uint32_t sharedFree = rig.shared.GetLargestFreeBlock(1);
    cache.Init();
    cache.Start(&rig.runner, nullptr, &rig.shared, nullptr, nullptr);
    requests.Init();
    requests.services = &rig.services;
    requests.Start(&rig.shared, &cache, &rig.runner);
    // A failed answer of the last run switched the runner off the service.
    rig.runner.onlineAllowed = 1;
    rig.runner.offline = 0;
    JsonObject* request = JsonObject::Create(&rig.shared);
    request->SetMember("getComponent", JsonString::Create(&rig.shared, rig.shared.StrDup("x")), &rig.shared);
    const bool queued = requests.AddRequest("Set", request, mode % 3, false);
    // The request object still belongs to this function after queuing, and it is destroyed before
    // the first update.
    JsonValue::Destroy(request, &rig.shared);
    DOV_FUZZ_CHECK(queued && requests.queueCount == 1);
    // The answer is served between two updates, so the second one finds it. The page error is
    // cleared just before that, which ties any error seen afterwards to this answer.
    requests.Update();
    Answer(rig, body, claim);
    rig.runner.pageError = 0;
    requests.Update();
    VantixDataSet* set = requests.FindDataSet(StringCrc32("Set"));
    // Exactly one of the two must hold: a data set without an error, or an error without a data
    // set.
    DOV_FUZZ_CHECK((set != nullptr) != (rig.runner.pageError != 0));
    DOV_FUZZ_CHECK(requests.queueCount == 0);
    if (set != nullptr)
    {
        // Misses matter as much as hits here. The first seed's Items has two elements, so index 3
        // lies outside the list, and most of the other paths name members a given body may lack.
        const char* const paths[] = {"Set.Items[1].Pic", "Set.Items[3]", "Set.a.b.c.d.e", "Set.Items[2].a[1]", "Set"};
        for (const char* text : paths)
        {
            DovBinding::BindingPath path;
            path.Parse(text, nullptr);
            for (uint32_t kind : {0u, 3u})
            {
                Receiver reader(&path, nullptr);
                reader.kind = kind;
                requests.ResolveBinding(path, 0, reader);
            }
            uint32_t listed = 0;
            // The callback captures nothing and gets its counter through the context pointer. The
            // count itself isn't compared with anything; the check is that each listed name is
            // there.
            requests.EnumerateMembers(path, 0, [](void* c, const char* name, uint32_t, uint32_t)
                                      {
                                          DOV_FUZZ_CHECK(name != nullptr);
                                          ++*static_cast<uint32_t*>(c);
                                      },
                                      &listed);
        }
    }
    // The requests were started with a pointer to the cache, so they stop before it is released.
    // The heap is measured only after both.
    requests.Stop();
    cache.Release();
    DOV_FUZZ_CHECK(rig.shared.GetLargestFreeBlock(1) == sharedFree);
}

// Runs one download through the image cache on both heaps. Unlike the data path, it gives the
// cache a clock and a texture heap.
void PictureAnswer(Rig& rig, const std::string& body, uint32_t claim)
{
    VantixImageCache& cache = rig.runner.imageCache;
    const uint32_t sharedFree = rig.shared.GetLargestFreeBlock(1);
    const uint32_t textureFree = rig.textures.GetLargestFreeBlock(1);
    cache.Init();
    cache.clock = &rig.clock;
    cache.Start(&rig.runner, &rig.textures, &rig.shared, nullptr, nullptr);
    const char* url = "https://svc.dovgame.test/p/a.png";
    cache.AddReference(url, VantixImageCache::kDownloaded);
    // The same body is offered in every frame, so a repeated request gets it too. Six frames have
    // to be enough for the image to end up loaded or failed, as the check below accepts nothing in
    // between.
    for (int frame = 0; frame < 6; ++frame)
    {
        Answer(rig, body, claim);
        cache.Update();
    }
    VantixImage* image = cache.Find(url);
    DOV_FUZZ_CHECK(image != nullptr);
    DOV_FUZZ_CHECK(image->state == VantixImage::kLoaded || image->step == VantixImage::kFailed);
    // The size limit applies to loaded images only; a failed one makes no promise about its width
    // and height.
    if (image->state == VantixImage::kLoaded)
        DOV_FUZZ_CHECK(image->width <= 4096 && image->height <= 4096);
    // The reference added above is never dropped by hand, so the release must free the image along
    // with the cache. The image pointer isn't used after this.
    cache.Release();
    DOV_FUZZ_CHECK(rig.shared.GetLargestFreeBlock(1) == sharedFree);
    DOV_FUZZ_CHECK(rig.textures.GetLargestFreeBlock(1) == textureFree);
}

void Run(const uint8_t* data, size_t size)
{
    // The rig is built once and kept for later runs, which is why both paths must leave its heaps
    // as they found them.
    static Rig rig;
    // Three bytes are the header: one for the choice and two for the claim. The body may be empty.
    if (!rig.ready || size < 3)
        return;
    dovfuzz::Input input(data, size);
    const uint8_t what = input.U8();
    const uint32_t claim = input.U16();
    const std::string body = input.Rest();
    // The low bit selects the picture path and the other bits become the request mode, so a first
    // byte of 4 means a data answer in mode 2.
    if (what & 1)
        PictureAnswer(rig, body, claim);
    else
        DataAnswer(rig, body, claim, what >> 1);
}

std::vector<std::string> Seeds()
{
    // Mirrors the header Run reads: choice, claim, then the body.
    auto seed = [](uint8_t what, uint16_t claim, const std::string& body)
    {
        std::string out(1, char(what));
        dovfuzz::PutU16(out, claim);
        return out + body;
    };
    static const uint8_t kPng[] = {0x89, 'P',  'N',  'G',  0x0D, 0x0A, 0x1A, 0x0A, 0,    0,    0,    0x0D, 'I',
                                   'H',  'D',  'R',  0,    0,    0,    1,    0,    0,    0,    1,    8,    6,
                                   0,    0,    0,    0x1F, 0x15, 0xC4, 0x89, 0,    0,    0,    0x0D, 'I',  'D',
                                   'A',  'T',  0x78, 0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0xF0, 0x1F, 0,    5,    0,
                                   1,    0xFF, 0x89, 0x99, 0x3D, 0x1D, 0,    0,    0,    0,    'I',  'E',  'N',
                                   'D',  0xAE, 0x42, 0x60, 0x82};
    // The first three seeds reach the three request modes, the third with an overstated length.
    // The fourth has an array at its root instead of an object. The last passes its length
    // explicitly because the zeros inside would otherwise end the string early.
    return {
        seed(0, 0, R"({"Items": [{"Pic": "!img:https://svc.dovgame.test/p/a.png"}, {"a": [1, "!pal:x"]}], "Title": "t"})"),
        seed(2, 0, R"({"Items": [[["!pp:big"]]], "b": {"c": {"d": "!dimg:https://svc.dovgame.test/q"}}})"),
        seed(4, 0x8000 | 200, R"({"a": 1})"),
        seed(0, 0, "[1, 2]"),
        seed(1, 0, std::string(reinterpret_cast<const char*>(kPng), sizeof kPng)),
        seed(1, 0, std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20)),
    };
}
} // namespace

DOV_FUZZ_HARNESS(vantix_answers, Run, Seeds)
