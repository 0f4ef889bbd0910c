/*
 * Drives a photo request by hand through its whole life: request, capture, storage slot, encoding
 * and upload of three pictures, commit and report. The manager talks to the world through a table
 * of links, which the fixture swaps for lambdas reading one shared Fake, and through inboxes put
 * into the module directory. Each test takes the posted messages out of an inbox, answers them as
 * the graphics or network module would, and calls Update so that the manager reads the answer and
 * moves on. Order therefore matters throughout: an answer has no effect until the next Update, and
 * some states need one Update to read the answer and another to post the next request. The last
 * test repeats the path with the real network module against local servers.
 */
#include "gamelogic/photo/photo_request_manager.h"
#include "ui/pages/page_runner_host.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include <jpeglib.h>

#include "app/modules/module_directory.h"
#include "camera/camera_entity_module.h"
#include "collision/volumes/scene_queries.h"
#include "core/text/fixed_string.h"
#include "gamelogic/feedback_messages_test_support.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/photo/photo_world.h"
#include "network/network_module.h"
#include "network/online_state_seam.h"
#include "network/session_sign_in_test_support.h"
#include "netsdk/proto/local_http_server.h"
#include "netsdk/proto/proto_http.h"
#include "netsdk/proto/proto_ssl.h"
#include "online/client/core/online_test_server.h"

namespace photo_request_manager_test
{
using UIInbox = ModuleCommandBufferStorage<128, 4096>;
using KoMathVPU::Vector4;
using Manager = PhotoRequestManager;

// What the test's world answers.
struct Fake
{
    bool loggedIn = true;
    // Holds characters that have a meaning of their own in a URL query, so the report's address
    // has to carry the key escaped and give back the same text when decoded.
    std::string sessionKey = "k&y+1/=";
    std::string serviceUrl = "https://photos.example/report";
    PhotoWorld::FeatureSwitches switches{4, true, false, false};
    uint8_t* memory = nullptr;
    uint32_t memorySize = 0;
    bool hasCamera = true;
    Vector4 planes[8] = {};
    Vector4 camera{0.0f, 2.0f, 0.0f, 1.0f};
    PhotoWorld::Car cars[8];
    VX::Scene::SceneQueryBuffer* queries = nullptr;
    const VX::Scene::SceneOutput* results = nullptr;
    uint32_t road = 0;
    uint32_t mode = 0;
    std::string folders[2];
    uint32_t effectResets = 0;
    std::vector<uint32_t> rivalryVehicles;
    uint32_t rivalryChecks = 0;
};
// One static instance, because the link lambdas capture nothing and can reach the test's data only
// through a function like this one. SetUp assigns a fresh Fake, so no value passes from one test
// to the next.
Fake& F()
{
    static Fake fake;
    return fake;
}

// Each link reads the Fake at the moment it is called, so a test can change an answer between two
// Updates without installing the links again.
PhotoWorld::Links FakeLinks()
{
    PhotoWorld::Links l;
    l.isLoggedIn = [] { return F().loggedIn; };
    l.sessionKey = []() -> const char* { return F().sessionKey.c_str(); };
    l.photoServiceUrl = [](char* out, uint32_t capacity)
    {
        // The terminator counts: an address of 10 characters needs a capacity of 11. When it does
        // not fit, nothing is written and the link reports failure.
        if (F().serviceUrl.size() + 1 > capacity)
            return false;
        std::memcpy(out, F().serviceUrl.c_str(), F().serviceUrl.size() + 1);
        return true;
    };
    l.featureSwitches = [](const GameLogicModuleData*) { return F().switches; };
    l.lentImageMemory = [](const GameLogicModuleData*, uint8_t*& base, uint32_t& size)
    {
        base = F().memory;
        size = F().memorySize;
        return F().memory != nullptr;
    };
    l.renderCamera = [](Vector4 planes[8], Vector4& position)
    {
        for (int i = 0; i < 8; ++i)
            planes[i] = F().planes[i];
        position = F().camera;
        return F().hasCamera;
    };
    // An index outside 0 to 7 gives a default Car instead of reading past the array.
    l.car = [](int32_t car) { return car >= 0 && car < 8 ? F().cars[car] : PhotoWorld::Car{}; };
    l.sceneQueries = [] { return F().queries; };
    l.sceneResults = [] { return F().results; };
    l.localRoad = [](const GameLogicModuleData*) { return F().road; };
    l.modeIdentifier = [](const GameLogicModuleData*) { return F().mode; };
    l.photoFolder = [](uint32_t kind, FixedString& out)
    {
        // Kinds 0 and 1 are the two folders, Lumivista and snapshot. Another kind, or a folder
        // left empty by the test, counts as having no folder.
        if (kind > 1 || F().folders[kind].empty())
            return false;
        // Append adds to what the string already holds, so it is emptied first.
        out.Truncate(0);
        out.Append(F().folders[kind].c_str());
        return true;
    };
    l.resetPhotoEffects = [](GameLogicModuleData*) { ++F().effectResets; };
    l.checkRivalryPhoto = [](const uint32_t* vehicles, const int32_t*, uint32_t count)
    {
        ++F().rivalryChecks;
        // Copies the ids, because the caller's array need not outlive the call. The count of calls
        // is kept apart from the ids, so a test can tell a call with no vehicles from no call at
        // all.
        F().rivalryVehicles.assign(vehicles, vehicles + count);
    };
    return l;
}

// A frustum whose block A keeps x within [-10, 10] and z within [0, 50] (the B block repeats
// them): a centre c is outside plane k when n.c - d > 0.
void BoxFrustum(Vector4 planes[8])
{
    // Lanes: x <= 10, -x <= 10, z <= 50, -z <= 0.
    const Vector4 nx{1.0f, -1.0f, 0.0f, 0.0f}, ny{0.0f, 0.0f, 0.0f, 0.0f}, nz{0.0f, 0.0f, 1.0f, -1.0f};
    // Each lane of the four vectors is one plane. For a centre at x = 40 the first lane gives 1 *
    // 40 - 10 = 30, which is above 0 and so outside; at x = 9 it gives -1, inside. The ny lanes
    // are zero, so height never puts a car out of view.
    const Vector4 d{10.0f, 10.0f, 50.0f, 0.0f};
    planes[0] = planes[4] = nx;
    planes[1] = planes[5] = ny;
    planes[2] = planes[6] = nz;
    planes[3] = planes[7] = d;
}

// A decoded picture as tightly packed rows of three bytes a pixel, top row first. At does no range
// check, so the caller checks ok and the size first. The index is computed as size_t: at width
// 1280 the pixel (100, 100) starts at byte (100 * 1280 + 100) * 3 = 384300.
struct Decoded
{
    bool ok = false;
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* At(uint32_t x, uint32_t y) const { return &rgb[(size_t(y) * width + x) * 3]; }
};

// Decoded by the system's libjpeg, not by our own code.
Decoded DecodeWithLibjpeg(const void* data, uint32_t size)
{
    Decoded out;
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    // libjpeg does not expect error_exit to return, and its default handler ends the process.
    // Throwing instead turns a broken picture into ok = false, so one test fails and the run
    // continues.
    jerr.error_exit = [](j_common_ptr c) { throw std::runtime_error(c->err->jpeg_message_table[c->err->msg_code]); };
    try
    {
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, static_cast<const unsigned char*>(data), size);
        jpeg_read_header(&cinfo, TRUE);
        // Has to stand between reading the header, which sets the default output format, and
        // starting the decompression, which fixes it. The three bytes a pixel used below depend on
        // it.
        cinfo.out_color_space = JCS_RGB;
        jpeg_start_decompress(&cinfo);
        out.width = cinfo.output_width;
        out.height = cinfo.output_height;
        out.rgb.resize(size_t(out.width) * out.height * 3);
        while (cinfo.output_scanline < cinfo.output_height)
        {
            // libjpeg advances output_scanline by the lines it delivers, so the row address is
            // worked out anew before each read and the loop ends by itself.
            JSAMPROW row = &out.rgb[size_t(cinfo.output_scanline) * out.width * 3];
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_decompress(&cinfo);
        out.ok = true;
    }
    catch (const std::exception&)
    {
        out.ok = false;
    }
    // Reached after success and after a caught error alike, so libjpeg's memory is released either
    // way.
    jpeg_destroy_decompress(&cinfo);
    return out;
}

// JPEG is lossy, so a channel may be off by up to 12. Callers choose points well inside a colour
// area, since scaling and compression mix the colours along its edges.
void ExpectColour(const Decoded& d, uint32_t x, uint32_t y, int r, int g, int b, const char* what)
{
    const uint8_t* p = d.At(x, y);
    EXPECT_NEAR(p[0], r, 12) << what;
    EXPECT_NEAR(p[1], g, 12) << what;
    EXPECT_NEAR(p[2], b, 12) << what;
}

// The form as Python's urllib.parse reads it: one "name=value" line a field, in order.
std::vector<std::pair<std::string, std::string>> ParseForm(const std::string& dir, const std::string& form)
{
    // The form goes through a file and not the command line, where the shell would act on its &
    // signs. Each ofstream is a temporary that closes at the end of its statement, so both files
    // are complete before Python starts.
    const std::string input = dir + "/form.txt";
    const std::string script = dir + "/parse_form.py";
    std::ofstream(input) << form;
    std::ofstream(script) << "import sys, urllib.parse\n"
                             "for k, v in urllib.parse.parse_qsl(open(sys.argv[1]).read(), keep_blank_values=True,"
                             " strict_parsing=True):\n"
                             "    print(k + '\\t' + v)\n";
    // The script prints a name, a tab and the value on one line. Blank values are kept, which lets
    // a test see an empty driver name, and strict parsing makes a malformed field raise an error.
    std::vector<std::pair<std::string, std::string>> fields;
    FILE* p = popen(("python3 " + script + " " + input).c_str(), "r");
    if (p == nullptr)
        return fields;
    char line[1024];
    while (std::fgets(line, sizeof line, p) != nullptr)
    {
        std::string s(line);
        if (!s.empty() && s.back() == '\n')
            s.pop_back();
        const size_t tab = s.find('\t');
        // Splits at the first tab, so a name must not contain one. A line without a tab gives the
        // whole line as name and an empty value, because substr(0, npos) takes everything.
        fields.emplace_back(s.substr(0, tab), tab == std::string::npos ? "" : s.substr(tab + 1));
    }
    // pclose waits for Python and returns its exit status. A parse error ends the script with a
    // non-zero status, so it fails the test even though some fields may already have been read.
    EXPECT_EQ(pclose(p), 0);
    return fields;
}

// Decodes percent escapes the way urllib's unquote does. Unlike the form parser it leaves a plus
// sign as it is, so this is for text escaped with %20 and not with plus for a space.
std::string PythonUnquote(const std::string& dir, const std::string& text)
{
    const std::string input = dir + "/quoted.txt";
    const std::string script = dir + "/unquote.py";
    std::ofstream(input) << text;
    std::ofstream(script) << "import sys, urllib.parse\nprint(urllib.parse.unquote(open(sys.argv[1]).read()))\n";
    FILE* p = popen(("python3 " + script + " " + input).c_str(), "r");
    std::string out;
    char line[1024];
    while (p != nullptr && std::fgets(line, sizeof line, p) != nullptr)
        out += line;
    if (p != nullptr)
        pclose(p);
    // print adds one newline of its own; just that one is taken off, so a newline that belongs to
    // the text stays.
    if (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

class PhotoTest : public ::testing::Test
{
protected:
    // Room for the largest picture, 1280 * 720 * 4 = 3686400 bytes, plus 64 for moving its start
    // to a 64-byte boundary, plus 921600 for working buffers. The five buffer sizes checked in
    // BufferAndImageSizes add up to 778048, so they fit behind the picture.
    static constexpr uint32_t kMemoryBytes = 1280 * 720 * 4 + 64 + 900 * 1024;

    void SetUp() override
    {
        // The data is reset before the links are installed, and both come before Start, which
        // already asks for the photo folders.
        F() = Fake{};
        PhotoWorld::GetLinks() = FakeLinks();
        char pattern[] = "/tmp/dov_photo_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        // The closing slash is part of the path, because file names are appended directly to it.
        // The folders are not created here; a test that wants files in one before Start makes it
        // itself.
        F().folders[0] = dir + "/LumiVista/";
        F().folders[1] = dir + "/Snapshot/";
        memory.assign(kMemoryBytes, 0);
        F().memory = memory.data();
        F().memorySize = kMemoryBytes;
        BoxFrustum(F().planes);
        F().queries = queries.get();
        F().results = output.get();

        ModuleDirectory& d = GetModuleDirectory();
        // The directory is shared by the whole process, so the old slot values are kept here
        // before they are replaced and TearDown puts them back.
        for (InboxSlot s : {InboxSlot::UI, InboxSlot::Graphics, InboxSlot::NetworkInput, InboxSlot::NetworkHandle})
            saved.emplace_back(s, d.GetInboxSlot(s));
        d.SetInboxSlot(InboxSlot::UI, ui.get());
        d.SetInboxSlot(InboxSlot::Graphics, graphics.get());
        input->Construct();
        d.SetInboxSlot(InboxSlot::NetworkInput, input.get());
        d.SetInboxSlot(InboxSlot::NetworkHandle, &networkState);

        feedback = std::make_unique<FeedbackTestMessages>(*owner);
        // The message ids the Notifications queue is to know. Id 1 is pushed by hand in one test
        // to see that a new photo empties the queue; most of the others are the notices expected
        // from the manager.
        feedback->Define({1, 559980, 729512, 821146, 255889, 255890, 821149, 646673, 349740});
        manager.Construct(owner.get());
        // Start scans the photo folders for used numbers. A test that adds files afterwards has to
        // call it again, or the manager goes on counting from what it found here.
        ASSERT_TRUE(manager.Start());
    }
    void TearDown() override
    {
        feedback.reset();
        for (auto& [slot, value] : saved)
            GetModuleDirectory().SetInboxSlot(slot, value);
        PhotoWorld::ResetLinks();
        std::system(("rm -rf " + dir).c_str());
    }

    UIMessageQueue& Feedback() { return feedback->Queue("Notifications"); }
    // Reads the queue without emptying it, so ids pile up over one photo and an expected list
    // names each notice since the photo was asked for. Each read also checks that the manager is
    // the sender.
    std::vector<uint32_t> FeedbackIds()
    {
        for (uint32_t i = 0; i < Feedback().Count(); ++i)
            EXPECT_EQ(Feedback().At(i)->senderHash, StringCrc32("PhotoRequestManager"));
        return feedback->Ids("Notifications");
    }
    // Each entry begins with its 32-bit command id. The tests see 0 when a photo starts and 1 when
    // the capture has been answered. The list is not emptied here, so a test that wants only the
    // later commands resets it first.
    std::vector<uint32_t> UICommands()
    {
        std::vector<uint32_t> ids;
        for (int32_t i = 0; i < ui->list.count; ++i)
            ids.push_back(*static_cast<const uint32_t*>(ui->list.entries[i].data));
        return ids;
    }
    // The requests posted since the last call, in order.
    std::vector<std::vector<uint8_t>> TakeRequests()
    {
        // The bytes are copied out before the reset because the entries live in the inbox's own
        // storage. The copies are shallow: a picture or address a message points to still belongs
        // to the sender, so it must be read before an Update lets the manager reuse that memory.
        std::vector<std::vector<uint8_t>> out;
        for (int32_t i = 0; i < input->requests.GetCount(); ++i)
        {
            const auto& e = input->requests.GetEntry(i);
            const auto* p = static_cast<const uint8_t*>(e.data);
            out.emplace_back(p, p + e.size);
        }
        input->requests.list.Reset();
        return out;
    }
    // Checks that the size matches the expected message and copies no more than both sides hold,
    // so a wrong message fails the test without a read past its end. memcpy also avoids relying on
    // the alignment of the byte vector.
    template <class Message> static Message As(const std::vector<uint8_t>& bytes)
    {
        Message m{};
        EXPECT_EQ(bytes.size(), sizeof m);
        std::memcpy(&m, bytes.data(), std::min(bytes.size(), sizeof m));
        return m;
    }
    // The first four bytes tell requests apart. The tests meet 60 for reserving a slot, 30 for an
    // upload, 61 for the commit and 31 for the report form.
    static uint32_t Kind(const std::vector<uint8_t>& bytes)
    {
        uint32_t k = 0;
        std::memcpy(&k, bytes.data(), 4);
        return k;
    }
    // The request id lies at byte 8, so the message must be at least 12 bytes long. Answers are
    // matched to requests by it.
    static uint32_t Id(const std::vector<uint8_t>& bytes)
    {
        uint32_t k = 0;
        std::memcpy(&k, bytes.data() + 8, 4);
        return k;
    }
    // Posts a result for the request's id; the manager sees it at its next Update. Error 0 is
    // success and 7 makes the manager send the request again. The ASSERT returns from this helper
    // alone, not from the test that called it.
    void Answer(const std::vector<uint8_t>& request, uint32_t error, uint32_t contentId = 0)
    {
        // A commit's record: {id, code, extra, content id, 1}.
        uint8_t result[24] = {};
        const uint32_t one = 1;
        std::memcpy(result + 12, &contentId, 4);
        std::memcpy(result + 16, &one, 4);
        ASSERT_TRUE(OnlineStateSeam::PostResult(network, Id(request), error, result, sizeof result));
    }

    // Asks for a photo of the type and runs it to the point where the capture is out.
    void RequestAndCapture(uint32_t type)
    {
        // Memory is taken back and the graphics list emptied first, so a second photo in the same
        // test goes through the same states and its capture is entry 0 again.
        manager.SetImageMemory(false);
        graphics->list.Reset();
        manager.SetRequestedType(type);
        manager.Update();
        ASSERT_TRUE(manager.RequestPhoto());
        ASSERT_EQ(manager.GetState(), uint32_t(Manager::kWaitingForMemory));
        // Without lent memory an Update must leave the request waiting. Once memory is there, one
        // Update leads to the capture state and the next posts the capture.
        manager.Update();
        EXPECT_EQ(manager.GetState(), uint32_t(Manager::kWaitingForMemory)) << "no memory lent yet";
        manager.SetImageMemory(true);
        manager.Update();
        ASSERT_EQ(manager.GetState(), uint32_t(Manager::kCapture));
        manager.Update();
        ASSERT_EQ(manager.GetState(), uint32_t(Manager::kCapturePending));
        ASSERT_EQ(graphics->list.count, 1);
        // Copied so the tests can look at it later, but its result and destination pointers still
        // lead to the manager's status and the lent memory. AnswerCapture writes the reply through
        // them.
        std::memcpy(&capture, graphics->list.entries[0].data, sizeof capture);
    }
    // The graphics module's answer: the picture written from the next 64-byte boundary, left
    // half red and right half blue over a green bottom quarter.
    void AnswerCapture(uint32_t width, uint32_t height)
    {
        // Rounds up to a multiple of 64: an address ending in 0x10 becomes one ending in 0x40, and
        // one already on a boundary stays. At most 63 bytes are skipped, which the extra 64 in
        // kMemoryBytes covers.
        auto* at = reinterpret_cast<uint8_t*>((uintptr_t(capture.destination) + 63) & ~uintptr_t(63));
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x, at += 4)
            {
                // For 720 rows green starts at row 540, for 360 rows at 270. Three areas of
                // different colour show a picture that is mirrored, turned upside down or has its
                // channels swapped.
                const bool green = y >= height * 3 / 4;
                at[0] = !green && x < width / 2 ? 220 : 0;
                at[1] = green ? 200 : 0;
                at[2] = !green && x >= width / 2 ? 230 : 0;
                at[3] = 255;
            }
        GraphicsRequestStatus* s = capture.result;
        s->width = width;
        s->height = height;
        s->pixels = reinterpret_cast<void*>((uintptr_t(capture.destination) + 63) & ~uintptr_t(63));
        s->byteCount = width * height * 4;
        // The manager acts on this state, so size, pointer and byte count have to be in place
        // before it next runs Update.
        s->request.state = GraphicsRequestStatus::kCaptured;
    }
    // Stands in for the network's answer to a slot request: the addresses are written through the
    // string pointers in the message, then success is posted. A scheme other than https lets a
    // test offer addresses the manager must not use.
    void Reserve(const std::vector<uint8_t>& request, const char* scheme = "https")
    {
        const auto m = As<LockerCreateRequest>(request);
        const char* names[3] = {"full", "prev", "thum"};
        for (uint32_t i = 0; i < 3; ++i)
        {
            m.urls[i]->Truncate(0);
            m.urls[i]->AppendFormat("%s://store.example/slot/%s", scheme, names[i]);
        }
        Answer(request, 0);
    }

    std::string dir;
    std::vector<uint8_t> memory;
    // Declared before the manager, which is constructed on it, so it is destroyed after the
    // manager.
    std::unique_ptr<GameLogicModuleData> owner = std::make_unique<GameLogicModuleData>();
    std::unique_ptr<FeedbackTestMessages> feedback;
    std::unique_ptr<UIInbox> ui = std::make_unique<UIInbox>();
    std::unique_ptr<GraphicsInbox> graphics = std::make_unique<GraphicsInbox>();
    std::unique_ptr<NetworkModuleInput> input = std::make_unique<NetworkModuleInput>();
    NetworkModule network;
    // Takes the address of network, so it has to be declared after it.
    NetworkModuleState networkState{&network};
    std::unique_ptr<VX::Scene::SceneQueryBuffer> queries = std::make_unique<VX::Scene::SceneQueryBuffer>();
    std::unique_ptr<VX::Scene::SceneOutput> output = std::make_unique<VX::Scene::SceneOutput>();
    std::vector<std::pair<InboxSlot, void*>> saved;
    Manager manager;
    PhotoRequest capture{};
};

TEST_F(PhotoTest, BufferAndImageSizes)
{
    EXPECT_EQ(Manager::kFullJpegBytes, 524288u);
    // The pixel buffers hold four bytes a pixel: 240 * 135 * 4 = 129600 for the preview and 72 *
    // 40 * 4 = 11520 for the thumbnail. The JPEG buffers are limits on the encoded size, 512, 70
    // and 40 KiB.
    EXPECT_EQ(Manager::kPreviewPixelBytes, 129600u);
    EXPECT_EQ(Manager::kPreviewJpegBytes, 71680u);
    EXPECT_EQ(Manager::kThumbnailPixelBytes, 11520u);
    EXPECT_EQ(Manager::kThumbnailJpegBytes, 40960u);
    EXPECT_EQ(Manager::kPreviewWidth * Manager::kPreviewHeight, 240u * 135u);
    EXPECT_EQ(Manager::kThumbnailWidth * Manager::kThumbnailHeight, 72u * 40u);
    EXPECT_EQ(Manager::kPhotoWidth * Manager::kPhotoHeight, 1280u * 720u);
    EXPECT_EQ(Manager::kSnapshotWidth * Manager::kSnapshotHeight, 640u * 360u);
}

// A Lumivista photo from the request to the report: every request's fields, the three pictures
// as libjpeg decodes them, the saved file and the report's form as Python reads it.
TEST_F(PhotoTest, ALumivistaPhotoIsCapturedUploadedCommittedAndReported)
{
    // Two photos already in the folder: the new one is the third.
    mkdir(F().folders[0].c_str(), 0700);
    std::ofstream(F().folders[0] + "image1.jpg") << "x";
    std::ofstream(F().folders[0] + "image2.jpg") << "x";
    // The fixture's Start ran before these two files existed, so the folder is scanned again.
    manager.Start();
    F().road = 4077;
    F().mode = 0xC0FFEEu;
    // The local competitor is a cop, which the report turns into the perspective "Cop", and its
    // player value 3 is the one expected later in the slot request.
    owner->competitors.localIndex = 0;
    Competitor& local = owner->competitors.records[0];
    local.active = 1;
    local.isCop = 1;
    local.player = 3;
    Competitor& rival = owner->competitors.records[1];
    rival.active = 1;
    rival.type = kCompetitorRemotePlayer;
    rival.car = 2;
    const char16_t name[] = u"Zo\u00e9 Ray";
    // The name is UTF-16 and the copy includes its terminator, 8 units or 16 bytes. Its letter
    // outside ASCII is expected to come out as a question mark in the subject's driver name.
    std::memcpy(rival.name, name, sizeof name);
    Competitor& ai = owner->competitors.records[2];
    ai.active = 1;
    ai.type = kCompetitorAI;
    ai.car = 5;
    int32_t oldHandle = 0;
    // An old message has to be in the queue before the request, or the check that a new photo
    // empties it would prove nothing.
    Feedback().PushMessage(oldHandle, 1, "PhotoRequestManager", nullptr, 0, nullptr);
    ASSERT_TRUE(Feedback().ContainsMessage(oldHandle));

    RequestAndCapture(1);
    EXPECT_EQ(FeedbackIds(), std::vector<uint32_t>{559980}) << "the queue emptied, then the taking-photo message";
    EXPECT_EQ(UICommands(), std::vector<uint32_t>{0});
    EXPECT_EQ(capture.header.id, 0u);
    EXPECT_EQ(capture.fourBytePixels, 1u);
    EXPECT_EQ(capture.smallCapture, 0u) << "a Lumivista photo is the large capture";
    EXPECT_EQ(capture.destination, memory.data());
    EXPECT_EQ(capture.destinationSize, kMemoryBytes);
    EXPECT_EQ(capture.zero, 0u);
    ASSERT_NE(capture.result, nullptr);
    // Both pointers lead to the same place, so the graphics module's general request status is the
    // first part of the result it fills in.
    EXPECT_EQ(static_cast<void*>(capture.header.status), static_cast<void*>(capture.result));
    EXPECT_EQ(capture.result->request.state, 1u);
    EXPECT_TRUE(manager.WantsAfterLoopPass());

    // Cars 2 and 5 in view, car 3 outside, car 1 in view but hidden behind a wall.
    F().cars[1] = {true, {3.0f, 0.0f, 20.0f, 1.0f}, 2.0f, 101};
    F().cars[2] = {true, {-4.0f, 0.5f, 30.0f, 1.0f}, 2.0f, 202};
    F().cars[3] = {true, {40.0f, 0.0f, 20.0f, 1.0f}, 2.0f, 303};
    // Stands inside the frustum, but its first value is false, so it must not get a probe.
    F().cars[4] = {false, {0.0f, 0.0f, 10.0f, 1.0f}, 2.0f, 404};
    F().cars[5] = {true, {9.0f, 0.0f, 5.0f, 1.0f}, 2.0f, 505};
    manager.PostVisibilityProbes();
    ASSERT_EQ(queries->segmentBlocked.count, 3u);
    // The upper 16 bits are 2 for this requester and the lower 16 are the car's index, so 0x20005
    // is the photo's probe for car 5. An answer is led back to its car by this number.
    const uint32_t expectedTags[3] = {0x20001u, 0x20002u, 0x20005u};
    for (uint32_t i = 0; i < 3; ++i)
    {
        const VX::Scene::SegmentRequest& q = queries->segmentBlocked[i];
        EXPECT_EQ(q.tag, expectedTags[i]);
        EXPECT_EQ(q.start.y, 2.0f);
        EXPECT_EQ(q.filter, 0xFFFFFFFFu);
        EXPECT_EQ(q.ignoredObject, 0xFFFF);
        EXPECT_EQ(q.extra, 0);
    }
    EXPECT_EQ(queries->segmentBlocked[1].end.x, -4.0f);
    // The target is lifted from 0.5 to 1.5, above the car's own position, while x and z stay
    // unchanged.
    EXPECT_EQ(queries->segmentBlocked[1].end.y, 1.5f) << "raised by 1 on y";
    EXPECT_EQ(queries->segmentBlocked[1].end.z, 30.0f);

    output->WriteFlag(VX::Scene::kResultBlocked, 0x20001u, true);
    output->WriteFlag(VX::Scene::kResultBlocked, 0x20002u, false);
    // The lower half names car 5 as the photo's own probe does, so only the 2 in the upper half
    // tells them apart. Reading the index alone would mix up two requesters.
    output->WriteFlag(VX::Scene::kResultBlocked, 0x50005u, false); // another requester's probe
    output->WriteFlag(VX::Scene::kResultBlocked, 0x20005u, false);
    manager.CollectSubjects();
    EXPECT_FALSE(manager.WantsAfterLoopPass());
    ASSERT_EQ(manager.GetSubjectCount(), 2u);
    // Subjects follow car order. Car 1 drops out as blocked, so car 2 comes first; its driver is
    // found through the competitor record whose car is 2, which is record 1.
    EXPECT_EQ(manager.GetSubject(0).vehicleId, 202u);
    EXPECT_EQ(manager.GetSubject(0).competitor, 1);
    EXPECT_STREQ(manager.GetSubject(0).driverName.GetText(), "Zo? Ray");
    EXPECT_EQ(manager.GetSubject(1).vehicleId, 505u);
    EXPECT_EQ(manager.GetSubject(1).competitor, -1) << "an AI driver is no one";
    EXPECT_STREQ(manager.GetSubject(1).driverName.GetText(), "");

    // Captured: the UI comes back and the storage slots are asked for.
    ui->list.Reset();
    AnswerCapture(1280, 720);
    manager.Update();
    EXPECT_EQ(UICommands(), std::vector<uint32_t>{1});
    ASSERT_EQ(manager.GetState(), uint32_t(Manager::kReserving));
    auto requests = TakeRequests();
    ASSERT_EQ(requests.size(), 1u);
    ASSERT_EQ(Kind(requests[0]), 60u);
    const auto reserve = As<LockerCreateRequest>(requests[0]);
    EXPECT_STREQ(reserve.typeName, "LUMIVISTAS");
    // The request points at the manager's own subject list and does not carry a copy, so the list
    // has to stay as it is while the request is being handled.
    EXPECT_EQ(reserve.subjects, static_cast<const void*>(&manager.GetSubject(0)));
    EXPECT_EQ(reserve.competitorWord, 3u);
    EXPECT_EQ(reserve.head.zero, 0u);
    EXPECT_EQ(Id(requests[0]), manager.GetRequest().requestId);
    Reserve(requests[0]);
    manager.Update();
    ASSERT_EQ(manager.GetState(), uint32_t(Manager::kEncoding));

    // The full picture, saved as image3.jpg and uploaded to the first slot.
    manager.Update();
    requests = TakeRequests();
    ASSERT_EQ(requests.size(), 1u);
    ASSERT_EQ(Kind(requests[0]), 30u);
    // Reading the slot answer took one Update and encoding takes this next one, so no upload would
    // be found after the first.
    auto upload = As<HttpUploadRequest>(requests[0]);
    EXPECT_STREQ(upload.url, "https://store.example/slot/full");
    EXPECT_EQ(upload.contentType, 2u) << "image/jpeg";
    ASSERT_LE(upload.byteCount, Manager::kFullJpegBytes);
    Decoded full = DecodeWithLibjpeg(upload.data, upload.byteCount);
    ASSERT_TRUE(full.ok);
    EXPECT_EQ(full.width, 1280u);
    EXPECT_EQ(full.height, 720u);
    ExpectColour(full, 100, 100, 220, 0, 0, "red left");
    ExpectColour(full, 1100, 100, 0, 0, 230, "blue right");
    ExpectColour(full, 640, 700, 0, 200, 0, "green bottom");
    std::ifstream saved(F().folders[0] + "image3.jpg", std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
    // The file must hold the same bytes as the upload, so the picture is encoded once and not a
    // second time for the disk.
    ASSERT_EQ(file.size(), upload.byteCount);
    EXPECT_EQ(std::memcmp(file.data(), upload.data, upload.byteCount), 0);
    EXPECT_EQ(manager.GetFileIndex(0), 3u);

    const struct
    {
        const char* url;
        uint32_t width, height, capacity;
    } scaled[2] = {{"https://store.example/slot/prev", 240, 135, 71680}, {"https://store.example/slot/thum", 72, 40, 40960}};
    for (const auto& s : scaled)
    {
        // Each round answers the previous upload. One Update reads that answer and posts nothing,
        // and the next scales, encodes and posts the following picture.
        Answer(requests[0], 0);
        manager.Update();
        EXPECT_TRUE(TakeRequests().empty()) << "the upload's answer is read first";
        manager.Update();
        requests = TakeRequests();
        ASSERT_EQ(requests.size(), 1u) << s.url;
        upload = As<HttpUploadRequest>(requests[0]);
        EXPECT_STREQ(upload.url, s.url);
        ASSERT_LE(upload.byteCount, s.capacity);
        const Decoded d = DecodeWithLibjpeg(upload.data, upload.byteCount);
        ASSERT_TRUE(d.ok) << s.url;
        EXPECT_EQ(d.width, s.width);
        EXPECT_EQ(d.height, s.height);
        ExpectColour(d, s.width / 5, s.height / 5, 220, 0, 0, s.url);
        ExpectColour(d, s.width * 4 / 5, s.height / 5, 0, 0, 230, s.url);
        // Two rows above the bottom lies in the green quarter at both sizes: row 133 of 135, where
        // green starts near 101, and row 38 of 40, where it starts at 30.
        ExpectColour(d, s.width / 2, s.height - 2, 0, 200, 0, s.url);
    }

    // The commit with every upload done.
    Answer(requests[0], 0);
    // Unlike the step between two pictures, reading the last upload's answer also posts the commit
    // in the same Update.
    manager.Update();
    ASSERT_EQ(manager.GetState(), uint32_t(Manager::kCommitting));
    requests = TakeRequests();
    ASSERT_EQ(requests.size(), 1u);
    ASSERT_EQ(Kind(requests[0]), 61u);
    const auto commit = As<LockerConfirmRequest>(requests[0]);
    EXPECT_EQ(commit.success, 1);
    // The space and the & make the report's form escape these ids; sent raw, "ct&3" would be
    // parsed as a field of its own. As with the slot addresses, the strings must be empty when the
    // request goes out and are filled by the answer.
    const char* ids[3] = {"cf-1", "cp 2", "ct&3"};
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(commit.urls[i]->GetLength(), 0u);
        commit.urls[i]->Append(ids[i]);
    }
    Answer(requests[0], 0, 4242);
    manager.Update();
    ASSERT_EQ(manager.GetState(), uint32_t(Manager::kReporting));

    // The report.
    manager.Update();
    ASSERT_EQ(manager.GetState(), uint32_t(Manager::kReportPending));
    EXPECT_EQ(F().rivalryChecks, 1u) << "a Lumivista photo of type 1 goes to the rivalry check";
    EXPECT_EQ(F().rivalryVehicles, (std::vector<uint32_t>{202, 505}));
    requests = TakeRequests();
    ASSERT_EQ(requests.size(), 1u);
    ASSERT_EQ(Kind(requests[0]), 31u);
    const auto report = As<OnlineHttpFormRequest>(requests[0]);
    const std::string url = report.url;
    const std::string prefix = "https://photos.example/report?session=";
    ASSERT_EQ(url.compare(0, prefix.size(), prefix), 0) << url;
    const size_t platform = url.find("&platform=");
    ASSERT_NE(platform, std::string::npos);
    EXPECT_EQ(url.substr(platform), "&platform=PC");
    EXPECT_EQ(PythonUnquote(dir, url.substr(prefix.size(), platform - prefix.size())), "k&y+1/=");
    // The reply goes to the start of the lent memory, over the captured pixels. That works because
    // the uploads and the commit are finished by then and the picture is no longer needed.
    EXPECT_EQ(static_cast<void*>(report.response), static_cast<void*>(memory.data()));
    EXPECT_EQ(report.contentType, 3u) << "a URL-encoded form";
    EXPECT_EQ(report.responseCapacity, kMemoryBytes);
    // The order counts, since the vectors are compared element by element. The empty driver1 stays
    // in, so driver and vehicle numbers keep matching, and the mode 0xC0FFEE is written in decimal
    // as 12648430.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"cid", "4242"},         {"xid-full", "cf-1"}, {"xid-prev", "cp 2"},    {"xid-thum", "ct&3"},
        {"type", "lumivista"},   {"driver0", "Zo? Ray"}, {"vehicle0", "202"},   {"driver1", ""},
        {"vehicle1", "505"},     {"perspective", "Cop"}, {"road", "4077"},      {"mode", "12648430"}};
    ASSERT_NE(report.body, nullptr);
    EXPECT_EQ(report.bodyLength, std::strlen(report.body));
    EXPECT_EQ(ParseForm(dir, std::string(report.body, report.bodyLength)), expected);

    Answer(requests[0], 0);
    manager.Update();
    EXPECT_EQ(manager.GetState(), uint32_t(Manager::kIdle));
    EXPECT_EQ(FeedbackIds(), (std::vector<uint32_t>{559980, 255889}));
    // A second photo can be asked for now.
    EXPECT_TRUE(manager.RequestPhoto());
}

TEST_F(PhotoTest, ASnapshotWhoseFirstUploadFailsCommitsAsFailedAndIsNotReported)
{
    // Type 3 is a snapshot: a 640 by 360 capture, the second folder and the SNAPSHOTS slot type.
    RequestAndCapture(3);
    EXPECT_EQ(capture.smallCapture, 1u);
    manager.PostVisibilityProbes();
    manager.CollectSubjects();
    AnswerCapture(640, 360);
    manager.Update();
    auto requests = TakeRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_STREQ(As<LockerCreateRequest>(requests[0]).typeName, "SNAPSHOTS");
    Reserve(requests[0]);
    manager.Update();
    manager.Update();
    requests = TakeRequests();
    ASSERT_EQ(requests.size(), 1u);
    const auto upload = As<HttpUploadRequest>(requests[0]);
    const Decoded d = DecodeWithLibjpeg(upload.data, upload.byteCount);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.width, 640u);
    EXPECT_EQ(d.height, 360u);
    EXPECT_EQ(manager.GetFileIndex(1), 1u) << "saved as image1.jpg in the snapshot folder";
    // Neither the fixture nor this test makes the snapshot folder, so finding the file also shows
    // that saving does not depend on the folder being there beforehand.
    struct stat s;
    EXPECT_EQ(stat((F().folders[1] + "image1.jpg").c_str(), &s), 0);

    // Error 3 is not the retry result, so the remaining two pictures are skipped. The commit is
    // still sent, with success 0, so the reserved slot is closed and not left open.
    Answer(requests[0], 3);
    manager.Update();
    requests = TakeRequests();
    ASSERT_EQ(requests.size(), 1u) << "no preview, no thumbnail: the commit";
    ASSERT_EQ(Kind(requests[0]), 61u);
    EXPECT_EQ(As<LockerConfirmRequest>(requests[0]).success, 0);
    // The commit itself succeeds and even brings a content id. A photo whose upload failed must
    // still go to idle without a report or a success notice.
    Answer(requests[0], 0, 99);
    manager.Update();
    EXPECT_EQ(manager.GetState(), uint32_t(Manager::kIdle));
    manager.Update();
    EXPECT_TRUE(TakeRequests().empty()) << "not reported";
    EXPECT_EQ(FeedbackIds(), std::vector<uint32_t>{559980});
}

TEST_F(PhotoTest, RetriesStorageFullAndRefusedRequests)
{
    RequestAndCapture(3);
    manager.CollectSubjects();
    AnswerCapture(640, 360);
    manager.Update();
    auto requests = TakeRequests();
    ASSERT_EQ(requests.size(), 1u);
    // Kept to show that the repeat has an id of its own, so a late answer to the first request
    // cannot be taken for the answer to the second.
    const uint32_t first = Id(requests[0]);
    Answer(requests[0], 7);
    manager.Update();
    requests = TakeRequests();
    ASSERT_EQ(requests.size(), 1u) << "result 7 starts it again";
    EXPECT_EQ(Kind(requests[0]), 60u);
    EXPECT_NE(Id(requests[0]), first) << "under a new request id";
    EXPECT_EQ(manager.GetState(), uint32_t(Manager::kReserving));
    // Result 50 ends the photo with its own notice, whereas 12 below ends it silently. The second
    // photo's list starts afresh because a new request empties the queue.
    Answer(requests[0], 50);
    manager.Update();
    EXPECT_EQ(manager.GetState(), uint32_t(Manager::kIdle));
    EXPECT_EQ(FeedbackIds(), (std::vector<uint32_t>{559980, 349740}));

    // Any other result ends it without a word.
    RequestAndCapture(3);
    manager.CollectSubjects();
    AnswerCapture(640, 360);
    manager.Update();
    requests = TakeRequests();
    ASSERT_EQ(requests.size(), 1u);
    Answer(requests[0], 12);
    manager.Update();
    EXPECT_EQ(manager.GetState(), uint32_t(Manager::kIdle));
    EXPECT_EQ(FeedbackIds(), std::vector<uint32_t>{559980});
}

TEST_F(PhotoTest, RequestsThatAreRefusedOrNotAllowed)
{
    // Not logged in: the failure message of the type, nothing posted.
    F().loggedIn = false;
    manager.SetRequestedType(2);
    // Returns true although the photo fails at once. In these tests false means that another photo
    // is still under way, so the result alone does not tell whether a capture will follow.
    ASSERT_TRUE(manager.RequestPhoto());
    EXPECT_EQ(manager.GetState(), uint32_t(Manager::kIdle));
    EXPECT_EQ(FeedbackIds(), std::vector<uint32_t>{729512});
    EXPECT_TRUE(UICommands().empty());
    manager.SetRequestedType(0);
    ASSERT_TRUE(manager.RequestPhoto());
    EXPECT_EQ(FeedbackIds(), std::vector<uint32_t>{821146}) << "the snapshot's own failure";
    F().loggedIn = true;

    // One photo at a time.
    RequestAndCapture(3);
    EXPECT_FALSE(manager.RequestPhoto());

    // Posting not allowed (a fetch still going counts as not allowed): the first notice, or the
    // second while the page runner's rivalry service is active.
    struct Case
    {
        // The first two rows differ only in the last value, and that one picks the notice. States
        // 2 and 1 refuse even with posting allowed, since the switches have not finished loading.
        PhotoWorld::FeatureSwitches switches;
        uint32_t notice;
    } cases[] = {{{4, false, true, true}, 646673},
                 {{4, false, true, false}, 821149},
                 {{2, true, true, true}, 646673},
                 {{1, true, false, false}, 821149},
                 {{0, false, false, false}, 821149}};
    for (const Case& c : cases)
    {
        // Each round uses the capture made before it and ends by asking for the next. The round
        // after the last row leaves one capture out, which the allowed case below the loop uses.
        manager.CollectSubjects();
        F().switches = c.switches;
        AnswerCapture(640, 360);
        manager.Update();
        EXPECT_EQ(manager.GetState(), uint32_t(Manager::kIdle));
        EXPECT_TRUE(TakeRequests().empty());
        ASSERT_FALSE(FeedbackIds().empty());
        EXPECT_EQ(FeedbackIds().back(), c.notice);
        RequestAndCapture(3);
    }
    // Fetched and allowed, or never fetched (state 0) and allowed, goes on.
    manager.CollectSubjects();
    F().switches = {0, true, false, false};
    AnswerCapture(640, 360);
    manager.Update();
    EXPECT_EQ(manager.GetState(), uint32_t(Manager::kReserving));
}

// The game's own link: the switches are those of the page runner game logic holds, and its
// rivalry service is active only while the player is connected, logged in, the server is active
// and the pages are allowed online.
TEST_F(PhotoTest, TheSwitchesComeFromTheGamesPageRunner)
{
    // Replaces this one link with the game's own. The login check stays with the Fake, so a photo
    // can still be asked for whatever the cases below do to the network's login.
    PhotoWorld::GetLinks().featureSwitches = PhotoWorld::DefaultLinks().featureSwitches;
    const PhotoWorld::FeatureSwitches none = PhotoWorld::GetLinks().featureSwitches(owner.get());
    EXPECT_EQ(none.fetchState, 0u) << "no page runner: nothing fetched";
    EXPECT_FALSE(none.postPhotos);
    EXPECT_FALSE(none.rivalryServiceActive);

    PageRunnerHost pages;
    owner->pageRunner = &pages;
    PageRunner& runner = pages.runner;
    runner.manifest.state = 4;
    runner.manifest.serverActive = 1;
    runner.onlineAllowed = 1;
    OnlineStateSeam::SetConnectionState(network, ConnectionService::kLoggedInState);
    OnlineStateSeam::Login(network).loggedIn = 1;
    struct Case
    {
        uint8_t connected, loggedIn, serverActive, onlineAllowed;
        bool active;
    } cases[] = {{1, 1, 1, 1, true}, {0, 1, 1, 1, false}, {1, 0, 1, 1, false},
                 {1, 1, 0, 1, false}, {1, 1, 1, 0, false}};
    // The first row has all four conditions met and each of the others drops one, so each
    // condition is shown to be needed by itself.
    for (const Case& c : cases)
    {
        OnlineStateSeam::SetConnectionState(network, c.connected ? ConnectionService::kLoggedInState : 0);
        OnlineStateSeam::Login(network).loggedIn = c.loggedIn;
        runner.manifest.serverActive = c.serverActive;
        runner.onlineAllowed = c.onlineAllowed;
        const PhotoWorld::FeatureSwitches s = PhotoWorld::GetLinks().featureSwitches(owner.get());
        EXPECT_EQ(s.fetchState, 4u);
        EXPECT_EQ(s.serverActive, c.serverActive != 0);
        EXPECT_EQ(s.rivalryServiceActive, c.active)
            << int(c.connected) << int(c.loggedIn) << int(c.serverActive) << int(c.onlineAllowed);
    }

    // Through the request: posting refused while the service is active gives the second notice;
    // allowed, the photo goes on to its storage slot.
    OnlineStateSeam::SetConnectionState(network, ConnectionService::kLoggedInState);
    OnlineStateSeam::Login(network).loggedIn = runner.manifest.serverActive = runner.onlineAllowed = 1;
    runner.manifest.postPhotos = 0;
    RequestAndCapture(1);
    manager.CollectSubjects();
    AnswerCapture(1280, 720);
    manager.Update();
    EXPECT_EQ(manager.GetState(), uint32_t(Manager::kIdle));
    EXPECT_EQ(FeedbackIds(), (std::vector<uint32_t>{559980, 646673}));
    runner.manifest.postPhotos = 1;
    RequestAndCapture(1);
    manager.CollectSubjects();
    AnswerCapture(1280, 720);
    manager.Update();
    EXPECT_EQ(manager.GetState(), uint32_t(Manager::kReserving));
    // pages is a local that ends with the test while owner lives on into TearDown, so the pointer
    // is cleared to keep it from dangling.
    owner->pageRunner = nullptr;
}

TEST_F(PhotoTest, ARefusedCaptureShowsTheUIAgainAndGoesIdle)
{
    RequestAndCapture(1);
    manager.CollectSubjects();
    ui->list.Reset();
    // Set through the copied message's pointer, with no size or pixels filled in. The UI was
    // hidden for the capture, so it has to come back even when there is no picture.
    capture.result->request.state = GraphicsRequestStatus::kRefused;
    manager.Update();
    EXPECT_EQ(UICommands(), std::vector<uint32_t>{1});
    EXPECT_EQ(manager.GetState(), uint32_t(Manager::kIdle));
    EXPECT_TRUE(TakeRequests().empty());
}

// The capture's answer is not trusted: pixels outside the lent memory, or memory too small for
// the working buffers, fail the photo instead of writing past the block.
TEST_F(PhotoTest, ACaptureThatDoesNotFitTheLentMemoryFailsThePhoto)
{
    RequestAndCapture(1);
    manager.CollectSubjects();
    AnswerCapture(640, 360);
    // The helper painted a small picture, so the test itself stays inside the block. Only then is
    // the size raised to 1280 * 2000 * 4 = 10240000 bytes, more than the 4608064 lent, while
    // byteCount still says 921600. The check must therefore not rely on byteCount.
    capture.result->width = 1280;
    capture.result->height = 2000;
    manager.Update();
    EXPECT_EQ(manager.GetState(), uint32_t(Manager::kIdle));
    EXPECT_TRUE(TakeRequests().empty());
    EXPECT_EQ(FeedbackIds().back(), 729512u);

    // The picture fits but leaves no room for the five buffers.
    F().memorySize = 1280 * 720 * 4 + 64 + 4096;
    RequestAndCapture(1);
    manager.CollectSubjects();
    AnswerCapture(1280, 720);
    manager.Update();
    auto requests = TakeRequests();
    ASSERT_EQ(requests.size(), 1u);
    Reserve(requests[0]);
    // The slot is asked for before the buffers are laid out, so the shortage shows up only at the
    // second Update, when the first picture would be encoded.
    manager.Update();
    manager.Update();
    EXPECT_EQ(manager.GetState(), uint32_t(Manager::kIdle));
    EXPECT_TRUE(TakeRequests().empty()) << "nothing uploaded from buffers that do not exist";
    EXPECT_EQ(FeedbackIds().back(), 729512u);
}

// The session key travels in the report's address and the pictures go to addresses the service
// gave: only secure addresses are used.
TEST_F(PhotoTest, OnlySecureAddressesAreUsed)
{
    RequestAndCapture(3);
    manager.CollectSubjects();
    AnswerCapture(640, 360);
    manager.Update();
    auto requests = TakeRequests();
    Reserve(requests[0], "http");
    manager.Update();
    manager.Update();
    requests = TakeRequests();
    ASSERT_EQ(requests.size(), 1u);
    ASSERT_EQ(Kind(requests[0]), 61u) << "no upload to a plain address; the commit says so";
    EXPECT_EQ(As<LockerConfirmRequest>(requests[0]).success, 0);

    Answer(requests[0], 0);
    manager.Update();
    EXPECT_EQ(manager.GetState(), uint32_t(Manager::kIdle));

    // Every upload done but a plain report address: no report goes out, and no success is shown.
    F().serviceUrl = "http://photos.example/report";
    RequestAndCapture(3);
    manager.CollectSubjects();
    AnswerCapture(640, 360);
    manager.Update();
    requests = TakeRequests();
    ASSERT_EQ(requests.size(), 1u);
    for (FixedString* url : As<LockerCreateRequest>(requests[0]).urls)
        EXPECT_EQ(url->GetLength(), 0u) << "the last photo's addresses are emptied before the reply";
    Reserve(requests[0]);
    manager.Update();
    // One round per picture: an Update that posts the upload, its answer, and an Update that reads
    // it. The last of these also posts the commit, which is why it can be taken right after the
    // loop.
    for (int stage = 0; stage < 3; ++stage)
    {
        manager.Update();
        requests = TakeRequests();
        ASSERT_EQ(requests.size(), 1u);
        ASSERT_EQ(Kind(requests[0]), 30u);
        Answer(requests[0], 0);
        manager.Update();
    }
    requests = TakeRequests();
    ASSERT_EQ(requests.size(), 1u);
    ASSERT_EQ(Kind(requests[0]), 61u);
    EXPECT_EQ(As<LockerConfirmRequest>(requests[0]).success, 1);
    Answer(requests[0], 0, 31);
    manager.Update();
    // The commit went through, so the manager does reach the report state; the plain address is
    // turned down there, and the next Update goes to idle with nothing posted.
    ASSERT_EQ(manager.GetState(), uint32_t(Manager::kReporting));
    manager.Update();
    EXPECT_EQ(manager.GetState(), uint32_t(Manager::kIdle));
    EXPECT_TRUE(TakeRequests().empty());
    manager.Update();
    EXPECT_EQ(FeedbackIds(), std::vector<uint32_t>{559980}) << "no success message";
}

TEST_F(PhotoTest, ALostLoginWaitsForTheRequestInFlight)
{
    RequestAndCapture(3);
    manager.CollectSubjects();
    AnswerCapture(640, 360);
    manager.Update();
    auto requests = TakeRequests();
    Reserve(requests[0]);
    manager.Update();
    for (int stage = 0; stage < 3; ++stage)
    {
        manager.Update();
        requests = TakeRequests();
        ASSERT_EQ(requests.size(), 1u);
        Answer(requests[0], 0);
        manager.Update();
    }
    ASSERT_EQ(manager.GetState(), uint32_t(Manager::kCommitting));
    requests = TakeRequests();
    ASSERT_EQ(requests.size(), 1u);
    // The login goes while the commit is unanswered. The failure notice appears at once, but the
    // manager must not go idle yet: the commit holds pointers to its strings, and the answer may
    // still write to them after a new photo has begun.
    F().loggedIn = false;
    manager.Update();
    EXPECT_EQ(manager.GetState(), uint32_t(Manager::kAbandoning));
    EXPECT_EQ(FeedbackIds().back(), 821146u);
    manager.Update();
    EXPECT_EQ(manager.GetState(), uint32_t(Manager::kAbandoning)) << "the commit is still out";
    Answer(requests[0], 0, 5);
    manager.Update();
    EXPECT_EQ(manager.GetState(), uint32_t(Manager::kIdle));
    EXPECT_TRUE(TakeRequests().empty());
}

TEST_F(PhotoTest, TheReportLeavesOutTheRoadWhenThereIsNoneAndAnUploadIsRetried)
{
    F().road = 0;
    RequestAndCapture(2);
    manager.CollectSubjects();
    AnswerCapture(1280, 720);
    manager.Update();
    auto requests = TakeRequests();
    Reserve(requests[0]);
    manager.Update();
    manager.Update();
    requests = TakeRequests();
    ASSERT_EQ(requests.size(), 1u);
    Answer(requests[0], 7);
    manager.Update();
    // A single Update both reads result 7 and posts the same picture again, unlike a success,
    // which needs a second Update for the next picture.
    auto again = TakeRequests();
    ASSERT_EQ(again.size(), 1u) << "the upload starts again";
    EXPECT_EQ(Kind(again[0]), 30u);
    EXPECT_STREQ(As<HttpUploadRequest>(again[0]).url, "https://store.example/slot/full");
    requests = again;
    for (int stage = 0; stage < 3; ++stage)
    {
        Answer(requests[0], 0);
        // In the last round the first Update already posts the commit, and the second finds no
        // answer and changes nothing, so one loop serves all three pictures.
        manager.Update();
        manager.Update();
        requests = TakeRequests();
        ASSERT_EQ(requests.size(), 1u);
    }
    ASSERT_EQ(Kind(requests[0]), 61u);
    Answer(requests[0], 0, 8);
    manager.Update();
    manager.Update();
    requests = TakeRequests();
    ASSERT_EQ(requests.size(), 1u);
    const auto fields = ParseForm(dir, As<OnlineHttpFormRequest>(requests[0]).body);
    std::vector<std::string> names;
    for (const auto& f : fields)
        names.push_back(f.first);
    // No cars were set up, so there are no driver and vehicle pairs and the perspective follows
    // the type directly. That puts perspective at index 5 and road at index 6.
    EXPECT_EQ(names, (std::vector<std::string>{"cid", "xid-full", "xid-prev", "xid-thum", "type", "perspective",
                                               "road", "mode"}))
        << "type 2 reports road 1";
    // F().road is 0, yet this photo type still sends a road field, with the value 1. The local
    // competitor is not a cop here, hence "Racer".
    EXPECT_EQ(fields[6].second, "1");
    EXPECT_EQ(fields[5].second, "Racer");
    EXPECT_EQ(F().rivalryChecks, 0u) << "only type 1 goes to the rivalry check";
}

TEST_F(PhotoTest, LocalFilesTakeTheFirstFreeNumberAndNeverReplaceAFile)
{
    const std::string folder = dir + "/";
    std::ofstream(folder + "image1.jpg") << "a";
    std::ofstream(folder + "image2.jpg") << "b";
    EXPECT_EQ(Manager::FindFreeFileNumber(folder.c_str(), 0), 3u);
    // The second argument is the last number used, so the search starts one above it: after 5
    // comes 6, although 3 is free as well.
    EXPECT_EQ(Manager::FindFreeFileNumber(folder.c_str(), 5), 6u);
    // A link in the way of image3 is stepped over, and what it points at is untouched.
    std::ofstream(folder + "target") << "keep";
    // Opening image3.jpg for writing in the usual way would follow the link and overwrite the
    // target. The save has to treat the link as a taken number and go on to 4.
    ASSERT_EQ(symlink((folder + "target").c_str(), (folder + "image3.jpg").c_str()), 0);
    const char data[] = "jpeg!";
    // Returns the number it used, or -1 when nothing could be written, as for the missing folder
    // below. The length 5 leaves out the terminator.
    EXPECT_EQ(Manager::SaveNumberedFile(folder.c_str(), 0, data, 5), 4);
    std::ifstream target(folder + "target");
    std::string kept;
    target >> kept;
    EXPECT_EQ(kept, "keep");
    std::ifstream written(folder + "image4.jpg");
    std::string got;
    written >> got;
    EXPECT_EQ(got, "jpeg!");
    EXPECT_EQ(Manager::SaveNumberedFile((dir + "/missing/").c_str(), 0, data, 5), -1);
    // A file of one byte is written whole too.
    ASSERT_EQ(Manager::SaveNumberedFile(folder.c_str(), 4, data, 1), 5);
    struct stat one;
    ASSERT_EQ(stat((folder + "image5.jpg").c_str(), &one), 0);
    EXPECT_EQ(one.st_size, 1);

    // Start scans both folders: the next photo goes to the first free number.
    F().folders[0] = folder;
    manager.Start();
    // The index is the last number in use, so with image1 to image5 present, the link included, it
    // is 5 and the next save tries 6. Zero means that no number is taken.
    EXPECT_EQ(manager.GetFileIndex(0), 5u);
    EXPECT_EQ(manager.GetFileIndex(1), 0u) << "an empty folder starts at image1";
}

TEST_F(PhotoTest, ControlsEffectsAndLentMemory)
{
    manager.LockControls();
    EXPECT_FALSE(owner->controlGroups.IsEnabled(0));
    // Locking sets bit 4 of the group's reason mask, the value 16, and the group is enabled again
    // once unlocking has cleared it.
    EXPECT_EQ(owner->controlGroups.reasonMask[0], 1u << 4);
    manager.UnlockControls();
    EXPECT_TRUE(owner->controlGroups.IsEnabled(0));
    manager.ResetPhotoEffects();
    EXPECT_EQ(F().effectResets, 1u);

    // Memory taken back before the capture: the request waits.
    manager.SetRequestedType(1);
    manager.Update();
    ASSERT_TRUE(manager.RequestPhoto());
    manager.SetImageMemory(true);
    // Memory is given and taken back with no Update between. The manager has to go by what is lent
    // when Update runs, and not remember that memory was there for a moment.
    manager.SetImageMemory(false);
    manager.Update();
    EXPECT_EQ(manager.GetState(), uint32_t(Manager::kWaitingForMemory));
    // No camera: no probes; probes only while a capture is out.
    manager.PostVisibilityProbes();
    EXPECT_EQ(queries->segmentBlocked.count, 0u);
}
// The default camera link reads the main camera's render camera as the renderer builds it.
TEST(PhotoWorldTest, TheDefaultCameraLinkGivesTheMainCamerasFrustumAndPlace)
{
    auto camera = std::make_unique<CameraEntityModule>();
    RenderCamera& render = camera->mainCamera.renderCamera;
    KoMathVPU::Matrix44 world{};
    world.rows[0] = {0.0f, 0.0f, -1.0f, 0.0f};
    world.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
    world.rows[2] = {1.0f, 0.0f, 0.0f, 0.0f};
    // The last row is the camera's place, the values checked below; the three rows above turn it a
    // quarter about the y axis, so the planes are not those of an untouched camera.
    world.rows[3] = {7.0f, 3.0f, -2.0f, 1.0f};
    render.SetWorldMatrix(world);
    render.SetFieldOfView(1.1f);
    render.SetAspect(16.0f / 9.0f);
    render.SetPerspective();
    Vector4 expected[8];
    render.GetFrustumPlanes(expected);
    CameraEntityModuleState state{camera.get()};
    ModuleDirectory& d = GetModuleDirectory();
    void* saved = d.GetHandleSlot(HandleSlot::CameraEntity);
    d.SetHandleSlot(HandleSlot::CameraEntity, &state);
    const PhotoWorld::Links links = PhotoWorld::DefaultLinks();
    Vector4 planes[8] = {};
    Vector4 position{};
    ASSERT_TRUE(links.renderCamera(planes, position));
    // A comparison byte for byte is fair here, because both sets of planes come from the same
    // render camera with unchanged settings.
    EXPECT_EQ(std::memcmp(planes, expected, sizeof planes), 0);
    EXPECT_EQ(position.x, 7.0f);
    EXPECT_EQ(position.z, -2.0f);
    // An empty handle slot must make the link report that there is no camera instead of reading
    // through a null pointer. The value found at the start is put back afterwards, since other
    // tests share the directory.
    d.SetHandleSlot(HandleSlot::CameraEntity, nullptr);
    EXPECT_FALSE(links.renderCamera(planes, position)) << "no camera module";
    d.SetHandleSlot(HandleSlot::CameraEntity, saved);
}

// The photo's requests through the network module for real: the locker's records on the local
// online-services server over TLS, the pictures and the report on a web server behind TLS.
class PhotoOverTheServersTest : public PhotoTest
{
protected:
    void TearDown() override
    {
        // Shutdown is repeated until it reports that it is done. This comes before the base
        // TearDown, which removes the network's slots from the directory. The CA certificates are
        // cleared too, so later tests do not inherit this one's.
        while (!network.Shutdown())
        {
        }
        network.Release();
        ProtoSslClrCACerts();
        ProtoHttpClrCACerts();
        PhotoTest::TearDown();
    }

    // Works on the fixture's own network module and input inbox, and the lambda lets the manager
    // take its Update along with them. Once the capture is answered, the test no longer steps the
    // manager by hand.
    online_test::ModuleFrames frames{network, *input, [this] { manager.Update(); }};
    LocalHttpServer storage;
};

TEST_F(PhotoOverTheServersTest, APhotoIsReservedUploadedCommittedAndReported)
{
    ASSERT_TRUE(storage.MakeCertificate());
    ASSERT_TRUE(storage.Start({{"/locker/2/upload", 200, ""},
                               {"/locker/2/preview/upload", 200, ""},
                               {"/locker/2/thumbnail/upload", 200, ""},
                               {"/report", 200, "OK"}}));
    const std::string& pem = storage.CertificatePem();
    // The storage server signs with a certificate made for this run, so it has to be registered
    // before the first upload. Without it the TLS handshake would fail.
    ASSERT_EQ(ProtoHttpSetCACert(reinterpret_cast<const uint8_t*>(pem.data()), int32_t(pem.size())), 1);
    Fenra::Testing::OnlineTestServer server(std::vector<std::string>{"--locker-url", storage.Base() + "/locker"});
    uint64_t personaId = 0;
    frames.SignIn(server, networkState, "Avocet", personaId);
    // A fatal assertion inside SignIn returns from that function only, so the test has to stop
    // itself here.
    if (HasFatalFailure())
        return;
    F().serviceUrl = storage.Base() + "/report";
    // Record 1 is another picture's: the photo's record is number 2.
    FixedStringN<300> other[3];
    // A slot request made directly, outside the manager, takes record 1. The photo then gets
    // record 2, which shows that its addresses come from the service's answer and are not fixed.
    LockerCreateRequest first{};
    for (uint32_t i = 0; i < 3; ++i)
        first.urls[i] = &other[i];
    first.typeName = "PROFILEPIC";
    NetworkRequest made;
    ASSERT_TRUE(frames.Send(made, first, first.head, kLockerCreateRequest)) << server.log();
    ASSERT_EQ(made.error, 0u);
    ASSERT_EQ(std::string(other[0].GetText()), storage.Base() + "/locker/1/upload");
    mkdir(F().folders[0].c_str(), 0700);
    ASSERT_TRUE(manager.Start());

    RequestAndCapture(1);
    manager.PostVisibilityProbes();
    manager.CollectSubjects();
    AnswerCapture(1280, 720);
    // Runs frames until the photo is finished. Idle is also reached on failure, so the notices
    // checked next are what tells a success apart.
    ASSERT_TRUE(frames.Until([&] { return manager.GetState() == uint32_t(Manager::kIdle); })) << server.log();
    EXPECT_EQ(FeedbackIds(), (std::vector<uint32_t>{559980, 255889})) << "taken, then uploaded";

    // Four requests reach the web server, in the order in which the manager sends them: three
    // pictures and the report. Reserving and committing go to the online-services server and do
    // not appear here.
    const std::vector<LocalHttpServer::Request> received = storage.Requests();
    ASSERT_EQ(received.size(), 4u) << server.log();
    const struct
    {
        const char* path;
        uint32_t width, height;
    } uploads[3] = {{"/locker/2/upload", 1280, 720}, {"/locker/2/preview/upload", 240, 135},
                    {"/locker/2/thumbnail/upload", 72, 40}};
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(received[i].method, "POST");
        EXPECT_EQ(received[i].path, uploads[i].path);
        const Decoded picture = DecodeWithLibjpeg(received[i].body.data(), uint32_t(received[i].body.size()));
        ASSERT_TRUE(picture.ok) << uploads[i].path;
        EXPECT_EQ(picture.width, uploads[i].width);
        EXPECT_EQ(picture.height, uploads[i].height);
        ExpectColour(picture, uploads[i].width / 5, uploads[i].height / 5, 220, 0, 0, uploads[i].path);
    }
    // The saved full picture is the one that went up.
    std::ifstream saved(F().folders[0] + "image1.jpg", std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(file == received[0].body);

    // The report names the committed record by its addresses.
    EXPECT_EQ(received[3].method, "POST");
    // rfind with position 0 can match only at the start, so this tests for a prefix without
    // searching the rest of the path.
    EXPECT_EQ(received[3].path.rfind("/report?session=", 0), 0u) << received[3].path;
    const std::string record = storage.Base() + "/locker/2";
    const std::vector<std::pair<std::string, std::string>> fields = ParseForm(dir, received[3].body);
    // Fatal, because the next statement takes an iterator five places in and would run past the
    // end of a shorter list.
    ASSERT_GE(fields.size(), 5u);
    const std::vector<std::pair<std::string, std::string>> named(fields.begin(), fields.begin() + 5);
    const std::string query = "?type=LUMIVISTAS";
    // With the real service the commit's ids are full addresses with a query of their own, so the
    // form parser gives them back whole only if their special characters were escaped.
    EXPECT_EQ(named, (std::vector<std::pair<std::string, std::string>>{{"cid", "2"},
                                                                        {"xid-full", record + query},
                                                                        {"xid-prev", record + "/preview" + query},
                                                                        {"xid-thum", record + "/thumbnail" + query},
                                                                        {"type", "lumivista"}}));
    const std::string log = server.log();
    const size_t created = log.find("LockerComponent.createContent id=");
    EXPECT_NE(created, std::string::npos) << log;
    // The search starts at the creation entry, so the confirmation has to come after it in the
    // log. A Python traceback fails the test even when the photo itself went through.
    EXPECT_NE(log.find("LockerComponent.confirmUpload id=", created), std::string::npos) << log;
    EXPECT_EQ(log.find("Traceback"), std::string::npos) << log;
}
} // namespace photo_request_manager_test
