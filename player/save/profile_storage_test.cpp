/*
 * Runs the profile storage against real files in a temporary home folder and checks the bytes on
 * disk, the request statuses and the use of threads. The fixture points XDG_CONFIG_HOME at that
 * folder before it asks for the save folder; its Save and Load submit one request and drive Update
 * through Settle until the worker has ended. Tests that look at single steps call Submit, Update
 * and ThreadWaitForEnd themselves. Damaged files are made by changing the bytes of a good one and
 * writing them back. The digest test needs python3 and md5sum.
 */
#include "player/save/profile_storage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/platform/user_paths.h"
#include "core/text/fixed_string.h"
#include "core/text/md5.h"
#include "platform/file_io.h"
#include "platform/scoped_temp_folder.h"

namespace
{
using namespace VX::GameLogic;
namespace fs = std::filesystem;

// The high half of a byte comes first and the digits are lower case, so 0x5D gives "5d", as
// Python's hexdigest and md5sum print it.
std::string Hex(const uint8_t* bytes, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i)
    {
        s += digits[bytes[i] >> 4];
        s += digits[bytes[i] & 15];
    }
    return s;
}

// Collects what the command writes to its standard output. The exit status is not looked at, and a
// command that cannot start yields an empty string, so the callers check the length.
std::string RunCommand(const std::string& command)
{
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr)
        return {};
    std::string out;
    char buffer[512];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    pclose(p);
    return out;
}

// The same size and seed give the same bytes, so a test can build the expected data again instead
// of keeping it. Each byte comes from bits 16 to 23, as the low bits of such a generator repeat
// after short periods.
std::vector<uint8_t> Pattern(uint32_t size, uint32_t seed)
{
    std::vector<uint8_t> bytes(size);
    uint32_t x = seed * 2654435761u + 1;
    for (uint8_t& b : bytes)
    {
        x = x * 1103515245u + 12345u;
        b = uint8_t(x >> 16);
    }
    return bytes;
}

std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

TEST(ProfileDigestTest, TheSharedCoreIsMd5AndTheProfileDigestIsOurOwn)
{
    // With the 0x80 byte, 15 zeros and the 8 length bytes, 1000 bytes fill 1024, which is 16
    // blocks of 64, so the chaining from block to block is tested too.
    const std::vector<uint8_t> data = Pattern(1000, 7);
    const std::string folder = testing::TempDir();
    WriteAll(folder + "digest_input.bin", data);
    const std::string script = folder + "digest.py";
    {
        std::ofstream py(script);
        py << R"(import hashlib, struct, sys
data = open(sys.argv[1], 'rb').read()
def md5(msg, state):
    s = [7,12,17,22]*4 + [5,9,14,20]*4 + [4,11,16,23]*4 + [6,10,15,21]*4
    import math
    K = [int(abs(math.sin(i + 1)) * 2**32) & 0xFFFFFFFF for i in range(64)]
    a0, b0, c0, d0 = state
    n = len(msg)
    msg = msg + b'\x80' + b'\x00' * ((55 - n) % 64) + struct.pack('<Q', (n * 8) & 0xFFFFFFFFFFFFFFFF)
    for off in range(0, len(msg), 64):
        M = struct.unpack('<16I', msg[off:off + 64])
        A, B, C, D = a0, b0, c0, d0
        for i in range(64):
            if i < 16: F = (B & C) | (~B & D); g = i
            elif i < 32: F = (D & B) | (~D & C); g = (5 * i + 1) % 16
            elif i < 48: F = B ^ C ^ D; g = (3 * i + 5) % 16
            else: F = C ^ (B | ~D); g = (7 * i) % 16
            F = (F + A + K[i] + M[g]) & 0xFFFFFFFF
            A, D, C = D, C, B
            B = (B + ((F << s[i]) | (F >> (32 - s[i])))) & 0xFFFFFFFF
        a0, b0, c0, d0 = [(x + y) & 0xFFFFFFFF for x, y in zip((a0, b0, c0, d0), (A, B, C, D))]
    return bytearray(struct.pack('<4I', a0, b0, c0, d0))
standard = md5(data, (0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476))
assert bytes(standard) == hashlib.md5(data).digest()
ours = md5(data, (0x5D0B1E47, 0xC3A8F290, 0x1E6D4CB5, 0x8F27A03D))
for p in (1, 3, 4, 6):
    ours[2 * p], ours[2 * p + 1] = ours[2 * p + 1], ours[2 * p]
print(hashlib.md5(data).hexdigest(), ours.hex())
)";
    }
    const std::string out = RunCommand("python3 " + script + " " + folder + "digest_input.bin");
    // The script checks its own MD5 against hashlib before it prints, so a mistake in it leaves no
    // output. A good line has 32 digits, a space, 32 digits and a newline: 66 characters.
    ASSERT_EQ(out.size(), 66u) << "python3 is needed: " << out;
    const std::string md5sum = RunCommand("md5sum " + folder + "digest_input.bin");
    ASSERT_GE(md5sum.size(), 32u) << "md5sum is needed";

    // The core started from the standard values is plain MD5.
    const uint32_t standard[4] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u};
    Md5Context context;
    Md5InitChaining(&context, standard);
    Md5Update(&context, data.data(), int(data.size()));
    uint8_t plain[16];
    Md5Final(&context, plain, 16);
    EXPECT_EQ(Hex(plain, 16), out.substr(0, 32));
    EXPECT_EQ(Hex(plain, 16), md5sum.substr(0, 32));

    uint8_t ours[16];
    Profile::CalculateMD5(ours, data.data(), uint32_t(data.size()));
    EXPECT_EQ(Hex(ours, 16), out.substr(33, 32));
    EXPECT_NE(Hex(ours, 16), Hex(plain, 16));
    uint8_t empty[16];
    // With length 0 no byte is read, so a null pointer and a valid one must give the same digest.
    Profile::CalculateMD5(empty, nullptr, 0);
    uint8_t again[16];
    Profile::CalculateMD5(again, "", 0);
    EXPECT_EQ(Hex(empty, 16), Hex(again, 16));
}

// Gives each test a new storage, one save and one load request and their buffers. Requests and
// buffers are members because the storage keeps only addresses, and the worker uses them after
// Submit has returned.
class ProfileStorageTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(home.Path().empty());
        UserPaths::ResetUserFolderName();
        FixedStringN<UserPaths::kPathCapacity> path;
        ASSERT_TRUE(UserPaths::GetSaveFolder(path));
        saveFolder = path.GetText();
        // rfind at position 0 tests for a prefix: a save folder outside the temporary home stops
        // the test before it could touch the real profile of whoever runs it.
        ASSERT_EQ(saveFolder.rfind(home.Path(), 0), 0u) << saveFolder;
        profile.Reset();
        ASSERT_TRUE(profile.Initialise(kSize, 99));
    }
    // Runs frames until no request of ours is waiting and no worker runs.
    void Settle()
    {
        // One Update serves one queue, and a failed save leaves the rest waiting, so several
        // frames can be needed. The limit of 50 turns a request that never leaves its queue into a
        // failure instead of an endless loop.
        for (int frame = 0; frame < 50; ++frame)
        {
            profile.Update();
            if (profile.worker.Record() != nullptr)
                ThreadWaitForEnd(profile.worker);
            if (profile.saveQueue.count == 0 && profile.loadQueue.count == 0 && !profile.IsWorkerRunning())
                return;
        }
        FAIL() << "the storage did not settle";
    }
    std::string FinalPath() const { return saveFolder + "ZIR.7.PRV11Save"; }
    // The ".tmp" goes behind the base name and before the extension, so the dot within ZIR.7 does
    // no harm.
    std::string TemporaryPath() const { return saveFolder + "ZIR.7.tmp.PRV11Save"; }

    uint32_t Save(const std::vector<uint8_t>& payload)
    {
        saveBuffer = payload;
        save.fileName = "ZIR.7";
        save.buffer = saveBuffer.data();
        save.size = uint32_t(saveBuffer.size());
        profile.Submit(&save);
        Settle();
        return save.status;
    }
    uint32_t Load(uint32_t size = kSize)
    {
        // 0xEE differs from the zeros a corrupt load must leave, so bytes that were neither filled
        // nor cleared show up in the comparisons.
        loadBuffer.assign(size, 0xEE);
        load.fileName = "ZIR.7";
        load.buffer = loadBuffer.data();
        load.size = size;
        profile.Submit(&load);
        Settle();
        return load.status;
    }

    static constexpr uint32_t kSize = 4000;
    // home must stand before environment, whose initialiser reads its path: members are built in
    // the order of their declaration.
    platform::ScopedTempFolder home;
    platform::ScopedEnvironment environment{"XDG_CONFIG_HOME", home.Path().c_str()};
    std::string saveFolder;
    Profile profile;
    ProfileSaveRequest save;
    ProfileLoadRequest load;
    std::vector<uint8_t> saveBuffer;
    std::vector<uint8_t> loadBuffer;
};

TEST_F(ProfileStorageTest, SavesPayloadAndDigestAndLoadsThemBack)
{
    EXPECT_EQ(profile.mode, Profile::kIdle);
    EXPECT_FALSE(fs::exists(saveFolder)) << "made by the first save";
    const std::vector<uint8_t> payload = Pattern(kSize, 1);
    save.status = 77;
    ASSERT_EQ(Save(payload), uint32_t(kProfileDone));
    EXPECT_EQ(save.result, kSize);
    const std::vector<uint8_t> file = ReadAll(FinalPath());
    ASSERT_EQ(file.size(), kSize + 16u);
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), file.begin()));
    uint8_t digest[16];
    Profile::CalculateMD5(digest, payload.data(), kSize);
    EXPECT_EQ(std::memcmp(digest, file.data() + kSize, 16), 0) << "the digest follows the payload";
    EXPECT_FALSE(fs::exists(TemporaryPath())) << "moved into place";
    EXPECT_EQ(profile.mode, Profile::kIdle);

    ASSERT_EQ(Load(), uint32_t(kProfileDone));
    EXPECT_EQ(load.result, kSize);
    EXPECT_EQ(loadBuffer, payload);

    // A second, shorter save replaces the file whole.
    ASSERT_EQ(Save(Pattern(100, 2)), uint32_t(kProfileDone));
    // 100 bytes of payload and 16 of digest. Leftovers of the earlier 4016-byte file would make it
    // longer.
    EXPECT_EQ(ReadAll(FinalPath()).size(), 116u);
}

TEST_F(ProfileStorageTest, DamagedFilesReadAsCorrupt)
{
    const std::vector<uint8_t> payload = Pattern(kSize, 3);
    ASSERT_EQ(Save(payload), uint32_t(kProfileDone));
    const std::vector<uint8_t> good = ReadAll(FinalPath());
    const std::vector<uint8_t> zeros(kSize, 0);

    // Extra bytes after the digest are ignored.
    std::vector<uint8_t> longer = good;
    // The storage reads 4000 bytes and then 16, so what starts at byte 4016 is not reached.
    longer.insert(longer.end(), {1, 2, 3, 4, 5});
    WriteAll(FinalPath(), longer);
    ASSERT_EQ(Load(), uint32_t(kProfileDone));
    EXPECT_EQ(loadBuffer, payload);

    // The first three cases flip one bit and keep the full length, so payload and digest disagree.
    // The others cut the file: at 4000, 4008 and 1000 bytes its last 16 bytes are tried as a
    // digest and do not match, while 10 and 0 bytes are too few to hold one.
    const struct
    {
        const char* what;
        size_t flip; // byte to change, or SIZE_MAX
        size_t keep; // bytes of the good file kept
    } cases[] = {
        {"payload byte", 0, good.size()},
        {"last payload byte", kSize - 1, good.size()},
        {"digest byte", kSize + 15, good.size()},
        {"no digest", SIZE_MAX, kSize},
        {"half a digest", SIZE_MAX, kSize + 8},
        {"cut payload", SIZE_MAX, 1000},
        {"tiny", SIZE_MAX, 10},
        {"empty", SIZE_MAX, 0},
    };
    for (const auto& c : cases)
    {
        std::vector<uint8_t> bytes(good.begin(), good.begin() + ptrdiff_t(c.keep));
        if (c.flip != SIZE_MAX)
            bytes[c.flip] ^= 0x40;
        WriteAll(FinalPath(), bytes);
        EXPECT_EQ(Load(), uint32_t(kProfileCorrupt)) << c.what;
        EXPECT_EQ(load.result, 0u) << c.what;
        EXPECT_EQ(loadBuffer, zeros) << "zeroed: " << c.what;
    }

    // A shorter file that carries its own digest loads that many bytes; the rest reads as zero.
    std::vector<uint8_t> shorter(payload.begin(), payload.begin() + 600);
    uint8_t digest[16];
    Profile::CalculateMD5(digest, shorter.data(), 600);
    shorter.insert(shorter.end(), digest, digest + 16);
    // 616 bytes: the payload read stops short, so bytes 600 to 615 are taken as the digest of the
    // 600 before them.
    WriteAll(FinalPath(), shorter);
    ASSERT_EQ(Load(), uint32_t(kProfileDone));
    EXPECT_EQ(load.result, 600u);
    EXPECT_TRUE(std::equal(payload.begin(), payload.begin() + 600, loadBuffer.begin()));
    EXPECT_TRUE(std::all_of(loadBuffer.begin() + 600, loadBuffer.end(), [](uint8_t b) { return b == 0; }));
    // Its digest reaching into the place of the full digest works too.
    std::vector<uint8_t> straddle(payload.begin(), payload.begin() + (kSize - 8));
    Profile::CalculateMD5(digest, straddle.data(), uint32_t(straddle.size()));
    straddle.insert(straddle.end(), digest, digest + 16);
    // 4008 bytes: the payload read fills the 4000-byte buffer, whose last 8 bytes are the first
    // half of the digest, and the digest read gets the other 8. That leaves 3992 bytes of payload.
    WriteAll(FinalPath(), straddle);
    ASSERT_EQ(Load(), uint32_t(kProfileDone));
    EXPECT_EQ(load.result, kSize - 8);
}

TEST_F(ProfileStorageTest, MissingFilesAndFailedSaves)
{
    ASSERT_EQ(Load(), uint32_t(kProfileFailed)) << "no file yet";
    EXPECT_EQ(load.result, 0u);
    EXPECT_FALSE(fs::exists(saveFolder)) << "a load makes no folder";

    const std::vector<uint8_t> first = Pattern(kSize, 4);
    ASSERT_EQ(Save(first), uint32_t(kProfileDone));
    const std::vector<uint8_t> stored = ReadAll(FinalPath());

    // The temporary file cannot be made: the stored file is untouched.
    fs::create_directory(TemporaryPath());
    // A folder under the temporary name makes the open for writing fail, so the save ends before a
    // byte is written and its result stays 0.
    EXPECT_EQ(Save(Pattern(kSize, 5)), uint32_t(kProfileFailed));
    EXPECT_EQ(save.result, 0u);
    EXPECT_EQ(ReadAll(FinalPath()), stored);
    fs::remove(TemporaryPath());

    // A write that runs out of room: failed, the stored file kept, the unfinished one removed.
    if (fs::exists("/dev/full"))
    {
        // Writes to /dev/full fail on Linux for lack of space. The link has the temporary name, so
        // the storage's own open leads there, and the delete after the failure removes the link,
        // not the device.
        fs::create_symlink("/dev/full", TemporaryPath());
        EXPECT_EQ(Save(Pattern(kSize, 6)), uint32_t(kProfileFailed));
        EXPECT_EQ(ReadAll(FinalPath()), stored);
        EXPECT_FALSE(fs::is_symlink(TemporaryPath()));
    }
    // After a failure the next save goes through.
    ASSERT_EQ(Save(Pattern(kSize, 7)), uint32_t(kProfileDone));
    ASSERT_EQ(Load(), uint32_t(kProfileDone));
    EXPECT_EQ(loadBuffer, Pattern(kSize, 7));
}

TEST_F(ProfileStorageTest, ALoadWithoutAFileSaysSoOnlyWhenAFirstSaveWasCutShort)
{
    const std::string said = "the game was stopped while it saved the profile for the first time";
    std::vector<uint8_t> cut = Pattern(kSize, 8);
    cut.resize(1500);
    // The message is due in the second row only: no profile, but a temporary file. The last row
    // puts a folder in the profile's place, so the open must fail for another reason than a
    // missing file and nothing may be said of a first save.
    const struct
    {
        const char* what;
        bool temporary;      // a cut temporary file is there
        int final;           // 0 no file, 1 a good file, 2 a folder in its place
        uint32_t status;
        bool message;
    } cases[] = {
        {"nothing there: the first start", false, 0, kProfileFailed, false},
        {"only a cut temporary file", true, 0, kProfileFailed, true},
        {"a good file beside a cut temporary file", true, 1, kProfileDone, false},
        {"an unreadable profile beside a cut temporary file", true, 2, kProfileFailed, false},
    };
    for (const auto& c : cases)
    {
        fs::remove_all(saveFolder);
        if (c.final == 1)
        {
            ASSERT_EQ(Save(Pattern(kSize, 9)), uint32_t(kProfileDone)) << c.what;
        }
        fs::create_directories(saveFolder);
        if (c.final == 2)
            fs::create_directory(FinalPath());
        // Written after the good save above, since that save uses the same name and moves the file
        // away.
        if (c.temporary)
            WriteAll(TemporaryPath(), cut);
        testing::internal::CaptureStderr();
        const uint32_t status = Load();
        const std::string text = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.status) << c.what;
        EXPECT_EQ(text.find(said) != std::string::npos, c.message) << c.what << ": " << text;
        if (c.message)
        {
            EXPECT_NE(text.find("a new profile is started"), std::string::npos) << text;
        }
        if (c.final == 1)
        {
            EXPECT_EQ(loadBuffer, Pattern(kSize, 9)) << c.what;
        }
        if (c.temporary)
        {
            EXPECT_EQ(ReadAll(TemporaryPath()), cut) << "the load leaves it: " << c.what;
        }
    }
}

namespace
{
// The storage's mode and the request's status as the save thread has them while it writes and
// before it moves the file.
struct SaveSeen
{
    Profile* profile = nullptr;
    ProfileRequest* request = nullptr;
    std::vector<uint32_t> modes, statuses;
};

// Runs on the save thread, which holds the request's lock at these points, so the status can be
// read directly. The acquire load matches the release store of the mode. The test looks at the
// vectors only after the thread has ended, so they need no lock.
void RecordSaveState(void* context)
{
    SaveSeen& seen = *static_cast<SaveSeen*>(context);
    seen.modes.push_back(__atomic_load_n(&seen.profile->mode, __ATOMIC_ACQUIRE));
    seen.statuses.push_back(seen.request->status);
}
} // namespace

TEST_F(ProfileStorageTest, TheSaveThreadIsInSavingModeWhileItWritesAndMoves)
{
    SaveSeen seen;
    seen.profile = &profile;
    seen.request = &save;
    platform::FileWriteWatch watch;
    // 4000 bytes in pieces of 1024 are three full ones and one of 928; the digest is the fifth
    // write and the move the sixth call.
    watch.pieceBytes = 1024;
    watch.afterPiece = [](void* context, int, uint32_t) { RecordSaveState(context); };
    watch.beforeReplace = [](void* context, const char*, const char*) { RecordSaveState(context); };
    watch.context = &seen;
    platform::SetFileWriteWatch(&watch);
    const uint32_t status = Save(Pattern(kSize, 10));
    // Taken out before the first assertion: a failed ASSERT returns from the test, and the watch
    // is a local that later writes must not find.
    platform::SetFileWriteWatch(nullptr);
    ASSERT_EQ(status, uint32_t(kProfileDone));
    // Four pieces of the payload, the digest, the move.
    ASSERT_EQ(seen.modes.size(), 6u);
    EXPECT_EQ(seen.modes, std::vector<uint32_t>(6, Profile::kSaving));
    EXPECT_EQ(seen.statuses, std::vector<uint32_t>(6, uint32_t(kProfileProcessing)));
    EXPECT_EQ(profile.mode, Profile::kIdle);
}

TEST_F(ProfileStorageTest, ReadingAFileWithAWrongDigestZeroesTheBufferItself)
{
    const std::vector<uint8_t> payload = Pattern(kSize, 11);
    ASSERT_EQ(Save(payload), uint32_t(kProfileDone));
    std::vector<uint8_t> file = ReadAll(FinalPath());
    // One bit of digest byte 3 changes and the payload stays right, so only the digest comparison
    // can refuse the file.
    file[kSize + 3] ^= 0x01;
    WriteAll(FinalPath(), file);
    // Read directly and not through Load, which clears the buffer itself on a failure and would
    // hide a missing memset in ReadFromFile. Closing the handle is left to the caller.
    const int handle = platform::FileOpen(FinalPath().c_str(), false, platform::FileCreation::OpenExisting);
    ASSERT_GE(handle, 0);
    std::vector<uint8_t> buffer(kSize, 0xEE);
    EXPECT_EQ(Profile::ReadFromFile(handle, 0, buffer.data(), kSize), -1);
    platform::FileClose(handle);
    EXPECT_EQ(buffer, std::vector<uint8_t>(kSize, 0)) << "zeroed by the read, not only by its caller";
}

TEST_F(ProfileStorageTest, StartingTheStorageAgainPutsItBackToIdle)
{
    // Mode 2 is idle, whatever a worker left.
    profile.mode = Profile::kSaving;
    ASSERT_TRUE(profile.Initialise(kSize, 7));
    EXPECT_EQ(profile.mode, 2u);
    EXPECT_EQ(profile.userValue, 7u);
    EXPECT_EQ(profile.ready, 1);
}

TEST_F(ProfileStorageTest, SavesRunBeforeLoadsOneThreadAtATime)
{
    // Puts an older profile in place and sets the save request's name and size. A load that ran
    // first would succeed with these old bytes, so the content tells the order.
    ASSERT_EQ(Save(Pattern(kSize, 8)), uint32_t(kProfileDone));
    const std::vector<uint8_t> newer = Pattern(kSize, 9);
    saveBuffer = newer;
    save.buffer = saveBuffer.data();
    loadBuffer.assign(kSize, 0);
    load.fileName = "ZIR.7";
    load.buffer = loadBuffer.data();
    load.size = kSize;
    // Queued load first, save second: the save still goes first.
    profile.Submit(&load);
    profile.Submit(&save);
    EXPECT_EQ(profile.loadQueue.count, 1u);
    EXPECT_EQ(profile.saveQueue.count, 1u);
    profile.Update();
    ThreadWaitForEnd(profile.worker);
    EXPECT_STREQ(ThreadGetName(profile.worker), "Save Thread");
    EXPECT_EQ(save.status, uint32_t(kProfileDone));
    EXPECT_EQ(load.status, uint32_t(kProfileQueued)) << "the load waits for the next update";
    // The submitter tells every status apart by its number alone.
    const uint32_t statuses[] = {kProfileQueued, kProfileProcessing, kProfileFailed, kProfileDone,
                                 kProfileCorrupt};
    for (size_t i = 0; i < std::size(statuses); ++i)
        for (size_t j = i + 1; j < std::size(statuses); ++j)
            EXPECT_NE(statuses[i], statuses[j]) << i << " and " << j;
    profile.Update();
    ThreadWaitForEnd(profile.worker);
    EXPECT_STREQ(ThreadGetName(profile.worker), "Load Thread");
    EXPECT_EQ(load.status, uint32_t(kProfileDone));
    EXPECT_EQ(loadBuffer, newer) << "the load read what the save wrote";
}

// Inline (a run on its own steps), each update serves what waits before it returns, saves
// first as the threads do, and starts no thread; a reset keeps the choice.
TEST_F(ProfileStorageTest, InlineEachUpdateServesTheRequestsBeforeItReturns)
{
    // Set before Reset and Initialise, so the inline behaviour below also shows that neither
    // clears it.
    profile.runInline = true;
    profile.Reset();
    ASSERT_TRUE(profile.Initialise(kSize, 99));
    const std::vector<uint8_t> older = Pattern(kSize, 4);
    saveBuffer = older;
    save.fileName = "ZIR.7";
    save.buffer = saveBuffer.data();
    save.size = kSize;
    profile.Submit(&save);
    profile.Update();
    EXPECT_EQ(profile.worker.Record(), nullptr) << "no thread started";
    EXPECT_EQ(save.status, uint32_t(kProfileDone));
    EXPECT_EQ(profile.mode, Profile::kIdle);
    EXPECT_EQ(ReadAll(FinalPath()).size(), kSize + 16u);

    const std::vector<uint8_t> newer = Pattern(kSize, 5);
    saveBuffer = newer;
    save.buffer = saveBuffer.data();
    loadBuffer.assign(kSize, 0);
    load.fileName = "ZIR.7";
    load.buffer = loadBuffer.data();
    load.size = kSize;
    // The load is queued first, yet the save must be served first. One Update serves one queue, so
    // the load takes a second.
    profile.Submit(&load);
    profile.Submit(&save);
    profile.Update();
    EXPECT_EQ(save.status, uint32_t(kProfileDone));
    EXPECT_EQ(load.status, uint32_t(kProfileQueued)) << "the load waits for the next update";
    profile.Update();
    EXPECT_EQ(load.status, uint32_t(kProfileDone));
    EXPECT_EQ(load.result, kSize);
    EXPECT_EQ(loadBuffer, newer) << "the load read what the save wrote";
    EXPECT_EQ(profile.worker.Record(), nullptr);
    EXPECT_TRUE(profile.Shutdown());
}

TEST_F(ProfileStorageTest, ShutdownWaitsForTheWorkerAndPollsNeverBlock)
{
    ASSERT_EQ(Save(Pattern(kSize, 10)), uint32_t(kProfileDone));
    loadBuffer.assign(kSize, 0);
    load.fileName = "ZIR.7";
    load.buffer = loadBuffer.data();
    load.size = kSize;
    profile.Submit(&load);
    // Holding the request keeps the worker inside it.
    MutexLock(load.lock);
    // The new worker blocks on the request's lock in Load, so it cannot end before the unlock
    // below. Update itself needs only the queue lock and does not wait for the held request.
    profile.Update();
    EXPECT_TRUE(profile.IsWorkerRunning());
    EXPECT_FALSE(profile.Shutdown());
    profile.Update(); // no second worker
    MutexUnlock(load.lock);
    ThreadWaitForEnd(profile.worker);
    uint32_t status = 0, result = 0;
    EXPECT_TRUE(load.TryRead(&status, &result));
    EXPECT_EQ(status, uint32_t(kProfileDone));
    EXPECT_EQ(result, kSize);
    EXPECT_TRUE(profile.Shutdown());
    EXPECT_EQ(profile.ready, 0);

    // Not ready: nothing starts.
    profile.Submit(&load);
    // Submit still queues and resets the status, but Update turns back at the ready flag. The
    // record is null because Shutdown released the ended thread.
    profile.Update();
    EXPECT_EQ(profile.worker.Record(), nullptr);
    EXPECT_EQ(load.status, uint32_t(kProfileQueued));
}

TEST_F(ProfileStorageTest, AFullQueueDropsRequests)
{
    // 17 is one more than the queue holds. The vector gets its full size at once, as growing it
    // later would move requests whose addresses the queue keeps.
    std::vector<ProfileLoadRequest> requests(17);
    std::vector<std::vector<uint8_t>> buffers(17, std::vector<uint8_t>(16));
    for (uint32_t i = 0; i < 17; ++i)
    {
        requests[i].fileName = "ZIR.7";
        requests[i].buffer = buffers[i].data();
        requests[i].size = 16;
        requests[i].status = 55;
        profile.Submit(&requests[i]);
    }
    EXPECT_EQ(profile.loadQueue.count, 16u);
    EXPECT_EQ(requests[16].status, uint32_t(kProfileQueued)) << "reset, then dropped";
    Settle();
    // A failed load does not end the thread, so one worker gets through all 16 and each has its
    // own final status.
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(requests[i].status, uint32_t(kProfileFailed)) << "no file: " << i;
    EXPECT_EQ(requests[16].status, uint32_t(kProfileQueued));
}
} // namespace

namespace
{
TEST_F(ProfileStorageTest, AFailedOpenEndsTheThreadAndTheRestWait)
{
    EXPECT_EQ(profile.payloadSize, kSize);
    EXPECT_EQ(profile.userValue, 99u);
    // The folder takes the temporary name of A alone, so A cannot be opened for writing while B
    // can.
    fs::create_directories(saveFolder + "A.tmp.PRV11Save");
    std::vector<uint8_t> a = Pattern(64, 1), b = Pattern(64, 2);
    ProfileSaveRequest first, second;
    first.fileName = "A";
    first.buffer = a.data();
    first.size = 64;
    second.fileName = "B";
    second.buffer = b.data();
    second.size = 64;
    profile.Submit(&first);
    profile.Submit(&second);
    profile.Update();
    ThreadWaitForEnd(profile.worker);
    // The thread took A, could not open its file and ended, with B still in the queue.
    EXPECT_EQ(first.status, uint32_t(kProfileFailed));
    EXPECT_EQ(second.status, uint32_t(kProfileQueued)) << "waits for the next update";
    profile.Update();
    ThreadWaitForEnd(profile.worker);
    EXPECT_EQ(second.status, uint32_t(kProfileDone));
    // 64 bytes of payload and 16 of digest.
    EXPECT_EQ(ReadAll(saveFolder + "B.PRV11Save").size(), 80u);
    EXPECT_TRUE(profile.Shutdown());
    EXPECT_EQ(profile.worker.Record(), nullptr) << "the ended thread is let go";
}
} // namespace
