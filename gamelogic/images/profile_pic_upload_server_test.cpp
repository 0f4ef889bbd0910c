/*
 * Drives an image manager's upload job frame by frame until it ends, then compares what a local
 * storage server received with the bytes placed in the manager's block. The fixture holds the
 * network module, the storage server, the heap and the manager, and its waits go through
 * FramesUntil, which pumps all of them on the test's own thread. Order matters: storage starts
 * first because the online server is given its address, then comes the sign-in, then the manager
 * is constructed. After two uploads the test reads the locker back with list and petition requests
 * and checks the order of calls in the server's log.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gamelogic/images/image_manager.h"
#include "netsdk/proto/local_http_server.h"
#include "netsdk/proto/proto_http.h"
#include "netsdk/proto/proto_ssl.h"
#include "network/network_module.h"
#include "network/network_request_pool.h"
#include "network/online_peer_test_support.h"
#include "network/online_state_seam.h"
#include "network/service_requests.h"
#include "online/client/components/authentication_component.h"
#include "online/client/core/fenra_hub.h"
#include "online/client/core/login_manager.h"
#include "online/client/core/online_test_server.h"
#include "online/client/usermanager/user_manager.h"
#include "render/device/device_test_support.h"

// The player's profile picture goes up for real: the image manager's requests pass through the
// network module to the local online-services server over TLS (the locker's records), and the
// three pictures go to the addresses the locker hands out, a web server behind TLS on 127.0.0.1.
namespace
{
using Fenra::Testing::OnlineTestServer;

// A host without a webcam. PostImageUpload does nothing, so the pictures that reach storage cannot
// have come through this interface.
class NoCamera final : public ImageManagerHost
{
public:
    bool IsWebcamAvailable() override { return false; }
    bool IsWebcamCapturing() override { return false; }
    const WebcamFrame* GetWebcamFrame() override { return nullptr; }
    void SendWebcamCommand(uint32_t) override {}
    void PostImageUpload(RequestStatus*, KoRaster*, const void*, uint32_t, uint32_t, uint32_t) override {}
    void RequestSave() override {}
};

// Copies one byte to one char16_t without decoding, so it suits plain ASCII text. At most N - 1
// characters are taken: with N = 8, a ten-letter text gives seven letters and a zero. The cast
// through unsigned char keeps bytes from 0x80 up from being sign-extended.
template <size_t N> void Widen(char16_t (&out)[N], const std::string& text)
{
    size_t i = 0;
    for (; i + 1 < N && i < text.size(); ++i)
        out[i] = char16_t(static_cast<unsigned char>(text[i]));
    // Zeroes the whole tail, which both terminates the text and leaves no old characters behind
    // it.
    for (; i < N; ++i)
        out[i] = 0;
}

// Makes a repeatable pattern that differs by seed. With seed 1, byte 0 is 31 and byte 32 is 224 +
// 31 + 1 = 256, which wraps to 0. The i >> 5 term stops the pattern from repeating every 256
// bytes, so a block sent twice or at the wrong offset shows up in the comparison.
std::string Bytes(uint32_t count, uint32_t seed)
{
    std::string out(count, '\0');
    for (uint32_t i = 0; i < count; ++i)
        out[i] = char((i * 7 + seed * 31 + (i >> 5)) & 0xFF);
    return out;
}

class ProfilePictureUploadTest : public DeviceTest
{
protected:
    void TearDown() override
    {
        // Skipped when the test stopped before Construct. Shutdown is asked again until it returns
        // true, four times at most, and this comes before the network module is shut down.
        for (int i = 0; constructed && i < 4 && !images.Shutdown(); ++i)
        {
        }
        while (!net.module.Shutdown())
        {
        }
        net.module.Release();
        // The certificates were registered through free functions, not on a member, so destroying
        // the fixture would not remove them.
        ProtoSslClrCACerts();
        ProtoHttpClrCACerts();
        DeviceTest::TearDown();
    }
    void Frame()
    {
        net.module.LateUpdate(net.input);
        net.module.EarlyUpdate();
    }
    // Pumps first and tests afterwards, so the condition sees the result of at least one frame. It
    // runs on this thread and may do work itself, as Send does with request.Update(). Returns
    // false after 20 seconds. images.Update() is also called during SignIn, before the manager has
    // been constructed.
    template <class Condition> bool FramesUntil(Condition condition)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end)
        {
            Frame();
            images.Update();
            if (condition())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // Blocks until the request reaches kDone. True means finished, not succeeded, so callers check
    // request.error themselves. NextId has to come before the id is copied into the message. One
    // request object can be used for several sends because each begins with Reset.
    template <class T> bool Send(NetworkRequest& request, T& message, uint32_t kind)
    {
        request.Reset();
        request.NextId();
        message.head.kind = kind;
        message.head.requestId = request.requestId;
        return request.Start(&message, sizeof message, nullptr, nullptr) && FramesUntil([&] {
                   request.Update();
                   return request.state == NetworkRequest::kDone;
               });
    }
    // The same sequence as Send, for messages whose leading member is called header instead of
    // head.
    template <class T> bool SendService(NetworkRequest& request, T& message, uint32_t kind)
    {
        request.Reset();
        request.NextId();
        message.header.kind = kind;
        message.header.requestId = request.requestId;
        return request.Start(&message, sizeof message, nullptr, nullptr) && FramesUntil([&] {
                   request.Update();
                   return request.state == NetworkRequest::kDone;
               });
    }
    // Connected and signed in as a new account's persona through the module's requests.
    void SignIn(OnlineTestServer& server)
    {
        ASSERT_TRUE(server.running()) << server.log();
        ASSERT_TRUE(server.trustAuthority());
        while (!net.module.Prepare(NetworkModule::kChannelCount))
        {
        }
        // Has to be set before the connect request below, which is what makes use of the address.
        net.module.session.SetRedirector("127.0.0.1", server.port("redirector"));
        NetworkRequest request;
        ServiceWordRequest connect{};
        connect.value = 1;
        ASSERT_TRUE(SendService(request, connect, kConnectRequest)) << server.log();
        ASSERT_EQ(request.error, 0u) << server.log();
        // A finished connect request is not taken as proof that the service addresses are there,
        // so they are waited for separately.
        ASSERT_TRUE(FramesUntil([&] { return net.state.HasServiceUrls(); })) << server.log();

        Fenra::FenraHub* hub = net.module.session.GetHub();
        ASSERT_NE(hub, nullptr);
        // The names come from the fixture's address. The persona uses 16 bits, at most 65535, so
        // it never exceeds 11 characters.
        const std::string email = "plover" + std::to_string(reinterpret_cast<uintptr_t>(this) & 0xFFFFFF) + "@dov.test";
        const std::string persona = "Plover" + std::to_string(reinterpret_cast<uintptr_t>(this) & 0xFFFF);
        Fenra::Authentication::CreateAccountParameters account(Fenra::kTemporaryMemoryGroup);
        account.setEmail(email.c_str());
        account.setPassword("grid-walk-7");
        account.setPersonaName(persona.c_str());
        // Receives the account callback. The check on error is non-fatal, so done is set even on
        // failure and the wait below ends at once instead of running to its time limit.
        struct Made
        {
            bool done = false;
            void made(Fenra::Authentication::CreateAccountResponse*, Fenra::Authentication::FieldValidateErrorList*,
                      uint32_t error, uint32_t)
            {
                EXPECT_EQ(error, 0u);
                done = true;
            }
        } made;
        // Account creation goes straight to the hub, not through a module request, so there is no
        // request state to poll and made.done is watched instead.
        hub->getLoginManager(0)->getContext()->authentication->createAccount(
            nullptr, &account, Fenra::Authentication::CreateAccountJob::Callback::bind<&Made::made>(&made), 0, 10000);
        ASSERT_TRUE(FramesUntil([&] { return made.done; })) << server.log();

        // Signing in takes two requests. The first is only required to finish; the error is
        // checked after the credentials have been sent.
        ServicePlayerFlagRequest login{};
        ASSERT_TRUE(SendService(request, login, kLoginRequest));
        ServicePasswordLoginRequest credentials{};
        Widen(credentials.email, email);
        Widen(credentials.password, "grid-walk-7");
        ASSERT_TRUE(SendService(request, credentials, kPasswordLoginRequest)) << server.log();
        ASSERT_EQ(request.error, 0u) << server.log();
        ASSERT_TRUE(net.state.IsLoggedIn());
        const Fenra::User* local = hub->getUserManager()->getLocalUser(0);
        ASSERT_NE(local, nullptr);
        personaId = local->getId();
    }

    // Members are destroyed in reverse order, so images goes before the camera, heap and memory it
    // was built on, and net goes last.
    online_test::PublishedNetwork net;
    LocalHttpServer storage;
    static constexpr uint32_t kHeapBytes = 512 * 1024;
    std::unique_ptr<uint8_t[]> memory{new uint8_t[kHeapBytes]};
    MemoryHeap heap;
    NoCamera camera;
    ImageManager images;
    // Set right after Construct and before Load, so TearDown also shuts the manager down when Load
    // fails.
    bool constructed = false;
    uint64_t personaId = 0;
};
} // namespace

TEST_F(ProfilePictureUploadTest, ThePictureGoesToTheLockersAddressesIsConfirmedAndNoLongerPending)
{
    // The first record of a fresh server is number 1.
    ASSERT_TRUE(storage.MakeCertificate());
    // Record 2 has no paths here because the snapshot is only created, and nothing is uploaded to
    // it.
    ASSERT_TRUE(storage.Start({{"/locker/1/upload", 200, ""},
                               {"/locker/1/preview/upload", 200, ""},
                               {"/locker/1/thumbnail/upload", 200, ""},
                               {"/locker/3/upload", 200, ""},
                               {"/locker/3/preview/upload", 200, ""},
                               {"/locker/3/thumbnail/upload", 200, ""},
                               {"/post_photo", 200, "OK"}}));
    const std::string& pem = storage.CertificatePem();
    // Storage uses a certificate it made itself, so the client must be given it before the first
    // upload.
    ASSERT_EQ(ProtoHttpSetCACert(reinterpret_cast<const uint8_t*>(pem.data()), int32_t(pem.size())), 1);
    OnlineTestServer server({"--locker-url", storage.Base() + "/locker"});
    SignIn(server);
    // A failed ASSERT inside SignIn returns from SignIn only, so the test has to stop itself here.
    if (HasFatalFailure())
        return;
    // Points the web service at the same storage server, so its call lands in the same request
    // list as the pictures.
    ASSERT_TRUE(OnlineStateSeam::SetServiceUrl(net.module, "post_photo", (storage.Base() + "/post_photo").c_str()));

    heap.Init(memory.get(), kHeapBytes);
    images.Construct(&heap, &camera, nullptr);
    constructed = true;
    ASSERT_TRUE(images.Load());
    // Twice: the second upload finds the first record, deletes it and makes a new one, after a
    // snapshot's record 2 took the next number.
    for (const uint32_t record : {1u, 3u})
    {
        SCOPED_TRACE(record);
        if (record == 3)
        {
            FixedStringN<300> slots[3];
            LockerCreateRequest snapshot{};
            // The reply's addresses are written through these pointers, so the slots must outlive
            // the send.
            for (uint32_t i = 0; i < 3; ++i)
                snapshot.urls[i] = &slots[i];
            snapshot.typeName = "SNAPSHOTS";
            NetworkRequest made;
            ASSERT_TRUE(Send(made, snapshot, kLockerCreateRequest)) << server.log();
            ASSERT_EQ(made.error, 0u);
            EXPECT_EQ(std::string(slots[0].GetText()), storage.Base() + "/locker/2/upload");
            EXPECT_EQ(std::string(slots[1].GetText()), storage.Base() + "/locker/2/preview/upload");
            EXPECT_EQ(std::string(slots[2].GetText()), storage.Base() + "/locker/2/thumbnail/upload");
        }
        // Seeds are 1, 6 and 10 in the first pass and 3, 8 and 12 in the second, and the full
        // picture grows from 9001 to 9003 bytes. Swapped pictures, or ones left over from the
        // first pass, would therefore fail the comparison.
        const std::string full = Bytes(9000 + record, record), preview = Bytes(3000, record + 5),
                          thumbnail = Bytes(1200, record + 9);
        std::memcpy(images.block->full, full.data(), full.size());
        std::memcpy(images.block->preview, preview.data(), preview.size());
        std::memcpy(images.block->thumbnail, thumbnail.data(), thumbnail.size());
        images.block->fullSize = uint32_t(full.size());
        images.block->previewSize = uint32_t(preview.size());
        images.block->thumbnailSize = uint32_t(thumbnail.size());
        images.block->uploadPending = 1;
        // The storage server's list keeps growing across both passes, so the checks below index
        // from this count.
        const size_t before = storage.Requests().size();
        // Starts the job by hand from state 0; the images.Update() call in FramesUntil then moves
        // it on. The flag going false says only that the job ended, and the final state of 10 is
        // what tells success.
        images.uploadJob = true;
        images.uploadState = 0;
        ASSERT_TRUE(FramesUntil([&] { return !images.uploadJob; })) << "state " << images.uploadState << "\n"
                                                                      << server.log();
        EXPECT_EQ(images.uploadState, 10u) << server.log();
        EXPECT_EQ(images.block->uploadPending, 0) << "the picture is no longer pending";

        // The three pictures at the create's addresses, byte for byte, then the web service's note.
        const std::vector<LocalHttpServer::Request> received = storage.Requests();
        // Fatal, because the lines below index four entries. The exact count also catches a
        // picture that was sent twice.
        ASSERT_EQ(received.size(), before + 4);
        const std::string at = "/locker/" + std::to_string(record);
        const struct
        {
            std::string path;
            const std::string* body;
        } uploads[3] = {{at + "/upload", &full}, {at + "/preview/upload", &preview},
                        {at + "/thumbnail/upload", &thumbnail}};
        for (uint32_t i = 0; i < 3; ++i)
        {
            const LocalHttpServer::Request& got = received[before + i];
            EXPECT_EQ(got.method, "POST") << i;
            EXPECT_EQ(got.path, uploads[i].path);
            // Compared as a bool so that a mismatch prints the path and size instead of thousands
            // of raw bytes.
            EXPECT_TRUE(got.body == *uploads[i].body) << uploads[i].path << " " << got.body.size();
            EXPECT_NE(got.headers.find("image/jpeg"), std::string::npos) << got.headers;
        }
        const LocalHttpServer::Request& note = received[before + 3];
        EXPECT_EQ(note.method, "GET");
        EXPECT_EQ(note.path.rfind("/post_photo?session=", 0), 0u) << note.path;
        // The closing & makes the number match whole: cid=1 would otherwise also be found in
        // cid=10.
        EXPECT_NE(note.path.find("&cid=" + std::to_string(record) + "&"), std::string::npos) << note.path;
    }
    const std::string viewing = storage.Base() + "/locker/3";

    // The locker now lists the record as the player's, confirmed, with its viewing addresses.
    FixedStringN<300> urls[3];
    LockerListRequest list{};
    list.typeName = "PROFILEPIC";
    for (uint32_t i = 0; i < 3; ++i)
        list.urls[i] = &urls[i];
    NetworkRequest request;
    ASSERT_TRUE(Send(request, list, kLockerListRequest)) << server.log();
    EXPECT_EQ(request.error, 0u);
    // The snapshot, record 2, is not counted because the list asks for PROFILEPIC only.
    EXPECT_EQ(RequestReply::Word(request, RequestReply::kCount), 1u);
    EXPECT_EQ(RequestReply::Word(request, RequestReply::kContentId), 3u) << "the first record was deleted";
    EXPECT_EQ(RequestReply::Word(request, RequestReply::kSavedFlag), 1u) << "made with savedOnClient 1";
    // The viewer id is the low 32 bits of the persona id printed as signed, so 4294967295 would
    // appear as -1.
    const std::string viewer = "&pers=" + std::to_string(int32_t(uint32_t(personaId)));
    EXPECT_EQ(std::string(urls[0].GetText()), viewing + viewer);
    EXPECT_EQ(std::string(urls[1].GetText()), viewing + "/preview" + viewer);
    EXPECT_EQ(std::string(urls[2].GetText()), viewing + "/thumbnail" + viewer);

    // A petition against the record finds it in its owner's list; one naming a record the owner
    // does not have files nothing.
    LockerPetitionRequest petition{};
    petition.contentId = 3;
    petition.ownerId = int64_t(personaId);
    petition.typeName.Append("PROFILEPIC");
    petition.firstText.Append("Not a picture of a driver");
    petition.secondText.Append("Picture");
    ASSERT_TRUE(Send(request, petition, kLockerPetitionRequest)) << server.log();
    EXPECT_EQ(request.error, 0u) << server.log();
    EXPECT_NE(server.log().find("GpsContentControllerComponent.filePetition id="), std::string::npos) << server.log();
    // Only records 1 to 3 were ever created. This request also ends with error 0, so the log is
    // what shows that nothing was filed.
    petition.contentId = 4;
    ASSERT_TRUE(Send(request, petition, kLockerPetitionRequest)) << server.log();
    EXPECT_EQ(request.error, 0u);

    const std::string log = server.log();
    const size_t petitioned = log.find("GpsContentControllerComponent.filePetition id=");
    // Searching from one past the first hit finds a second petition, if there is one.
    EXPECT_EQ(log.find("GpsContentControllerComponent.filePetition id=", petitioned + 1), std::string::npos)
        << "one petition filed";
    // Each search starts at the previous hit, which proves the order list, create, confirm,
    // delete. The delete belongs to the second pass, after the first record was confirmed. A
    // missing step gives npos, and the searches after it then give npos too, so the first failing
    // name in that order is the one to look at.
    const size_t listed = log.find("LockerComponent.ListContent id=");
    const size_t created = log.find("LockerComponent.createContent id=", listed);
    const size_t confirmed = log.find("LockerComponent.confirmUpload id=", created);
    EXPECT_NE(log.find("LockerComponent.deleteContent id=", confirmed), std::string::npos) << log;
    EXPECT_NE(listed, std::string::npos) << log;
    EXPECT_NE(created, std::string::npos) << log;
    EXPECT_NE(confirmed, std::string::npos) << log;
    EXPECT_EQ(log.find("Traceback"), std::string::npos) << log;
}
