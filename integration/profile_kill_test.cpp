// The game killed (SIGKILL) in the middle of a profile save, for real. Each game runs in a child
// process of the test with one user folder. A watch on the child's file layer holds the save
// thread at a known point of the save (part-way into the temporary file, or with the temporary
// file complete and about to be moved into place) and tells the test through a pipe; the test
// kills the child there. The next start, in another child, must keep the last good profile as it
// was, byte for byte, or, when the save killed was the first, start a new profile and say so.
#include "app/entry/game_entry.h"
#include "app/entry/game_run_test_support.h"
#include "integration/profile_run_support.h"

#include "platform/file_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <type_traits>
#include <unistd.h>
#include <vector>

namespace profile_kill_test
{
namespace fs = std::filesystem;
using namespace profile_run_support;

constexpr char kTemporaryName[] = "ZIR.7.tmp.PRV11Save";
constexpr uint32_t kFileBytes = kPayloadBytes + kDigestBytes;
// The child writes in pieces of this size, and a stop inside the payload comes after this many
// bytes of it.
constexpr uint32_t kPieceBytes = 65536;
constexpr uint32_t kStopInsideAt = 4 * kPieceBytes;
// How long one child may take before the test gives up on it: generous for a loaded machine,
// short of the test's own time limit.
constexpr auto kChildTimeLimit = std::chrono::seconds(90);
// What a start says when the first save was cut short.
constexpr char kFirstSaveLost[] = "the game was stopped while it saved the profile for the first time";

const SettingsChange kGood{3, 5};
const SettingsChange kKilled{1, 7};
const SettingsChange kAfter{2, 6};

enum class KillPoint
{
    // Part-way into the payload of the temporary file.
    InsideTheTemporaryFile,
    // The temporary file written whole and closed, before it is moved over the profile.
    BeforeTheMove,
};

const char* Describe(KillPoint point)
{
    return point == KillPoint::InsideTheTemporaryFile ? "InsideTheTemporaryFile" : "BeforeTheMove";
}

void PrintTo(KillPoint point, std::ostream* out)
{
    *out << Describe(point);
}

std::vector<uint8_t> ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool EndsWith(const char* text, const char* tail)
{
    const size_t length = std::strlen(text), tailLength = std::strlen(tail);
    return length >= tailLength && std::strcmp(text + length - tailLength, tail) == 0;
}

// Where the child's save thread stops; the child's own copy after the fork.
struct StopPlan
{
    KillPoint point = KillPoint::InsideTheTemporaryFile;
    // Which of the child's saves to stop in, counting from 1.
    uint32_t save = 1;
    int stoppedPipe = -1;
    uint32_t savesStarted = 0;
    uint32_t movesStarted = 0;
};
StopPlan g_stop;

// Tells the test the save is held, and waits there for the kill.
[[noreturn]] void HoldForTheKill()
{
    const char byte = 'S';
    while (write(g_stop.stoppedPipe, &byte, 1) < 0 && errno == EINTR)
    {
    }
    for (;;)
        pause();
}

bool IsTemporaryFile(int file)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", file);
    char target[platform::FilePathCapacity] = {};
    const ssize_t n = readlink(link, target, sizeof target - 1);
    return n > 0 && EndsWith(target, kTemporaryName);
}

void AfterPiece(void*, int file, uint32_t written)
{
    // Only the payload's write is longer than one piece; its first piece starts a save.
    if (!IsTemporaryFile(file))
        return;
    if (written == kPieceBytes)
        ++g_stop.savesStarted;
    if (g_stop.point == KillPoint::InsideTheTemporaryFile && g_stop.savesStarted == g_stop.save &&
        written == kStopInsideAt)
        HoldForTheKill();
}

void BeforeReplace(void*, const char* from, const char*)
{
    if (!EndsWith(from, kTemporaryName))
        return;
    ++g_stop.movesStarted;
    if (g_stop.point == KillPoint::BeforeTheMove && g_stop.movesStarted == g_stop.save)
        HoldForTheKill();
}

// What a child that ran to its end hands back: its run and the error box it showed.
struct ChildReport
{
    int exitCode = -1;
    ProfileRun run;
    int boxes = 0;
    char caption[128] = {};
    char text[1024] = {};
};
static_assert(std::is_trivially_copyable_v<ChildReport>);

struct ChildOutcome
{
    // The child held its save at the stop point and was killed there.
    bool stopped = false;
    bool reported = false;
    bool timedOut = false;
    ChildReport report;
    int waitStatus = 0;
    std::string errors;

    bool Killed() const { return WIFSIGNALED(waitStatus) && WTERMSIG(waitStatus) == SIGKILL; }
    bool EndedWell() const { return reported && WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == 0; }
    std::string Describe() const
    {
        std::string text = stopped ? "stopped" : reported ? "ran to its end" : "sent nothing";
        if (timedOut)
            text += ", timed out";
        if (WIFEXITED(waitStatus))
            text += ", exit " + std::to_string(WEXITSTATUS(waitStatus));
        if (WIFSIGNALED(waitStatus))
            text += ", signal " + std::to_string(WTERMSIG(waitStatus));
        return text + "; its errors:\n" + errors;
    }
};

// The child's side: the game, the report, and _exit, so nothing of the test runner's runs here.
[[noreturn]] void RunChild(const ProfileRun& plan, const StopPlan* stop, int reportPipe, const fs::path& errors)
{
    int code = 0;
    try
    {
        const int errorFile = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (errorFile >= 0)
            dup2(errorFile, STDERR_FILENO);
        platform::FileWriteWatch watch;
        if (stop != nullptr)
        {
            g_stop = *stop;
            watch.pieceBytes = kPieceBytes;
            watch.afterPiece = AfterPiece;
            watch.beforeReplace = BeforeReplace;
            platform::SetFileWriteWatch(&watch);
        }
        g_box = BoxSeen{};
        ChildReport report;
        report.run = plan;
        report.exitCode = RunGame(WatchProfile, &report.run);
        platform::SetFileWriteWatch(nullptr);
        report.boxes = g_box.shown;
        std::snprintf(report.caption, sizeof report.caption, "%s", g_box.caption.c_str());
        std::snprintf(report.text, sizeof report.text, "%s", g_box.text.c_str());
        const char* bytes = reinterpret_cast<const char*>(&report);
        size_t sent = 0;
        while (sent < sizeof report)
        {
            const ssize_t n = write(reportPipe, bytes + sent, sizeof report - sent);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
            {
                code = 4;
                break;
            }
            sent += size_t(n);
        }
    }
    catch (...)
    {
        code = 3;
    }
    _exit(code);
}

size_t ThreadsOfThisProcess()
{
    std::error_code error;
    const fs::directory_iterator tasks("/proc/self/task", error);
    return error ? 0 : size_t(std::distance(tasks, fs::directory_iterator()));
}

class ProfileKill : public testing::TestWithParam<KillPoint>
{
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(m_folder.Enter("dovgame-kill", &error)) << error;
        m_root = m_folder.root;
        m_profile = m_folder.profile;
        m_temporary = m_folder.temporary;
        // A fork copies only the thread that calls it: with no other thread there is no lock
        // another thread could have held.
        ASSERT_EQ(ThreadsOfThisProcess(), 1u) << "the games run only in child processes";
    }

    void TearDown() override
    {
        // Whatever check failed, every game's log goes with it.
        if (HasFailure())
            for (int child = 1; child <= m_children; ++child)
                std::printf("game %d's log:\n%s\n", child,
                            ReadText(m_root / ("child-" + std::to_string(child) + ".err")).c_str());
        std::fflush(stdout);
        m_folder.Leave();
    }

    // One game in a child process, run to its end or, with a stop plan, killed where the plan
    // holds its save; atStop runs in the test while the child is held. The child is always
    // reaped.
    template <typename AtStop>
    ChildOutcome Start(const ProfileRun& plan, const StopPlan* stop, AtStop atStop)
    {
        ChildOutcome outcome;
        int stopped[2], report[2];
        if (pipe2(stopped, O_CLOEXEC) != 0)
            return outcome;
        if (pipe2(report, O_CLOEXEC) != 0)
        {
            close(stopped[0]);
            close(stopped[1]);
            return outcome;
        }
        const fs::path errors = m_root / ("child-" + std::to_string(++m_children) + ".err");
        std::fflush(stdout);
        std::fflush(stderr);
        const pid_t child = fork();
        if (child == 0)
        {
            close(stopped[0]);
            close(report[0]);
            StopPlan plan2 = stop != nullptr ? *stop : StopPlan{};
            plan2.stoppedPipe = stopped[1];
            RunChild(plan, stop != nullptr ? &plan2 : nullptr, report[1], errors);
        }
        close(stopped[1]);
        close(report[1]);
        if (child < 0)
        {
            close(stopped[0]);
            close(report[0]);
            ADD_FAILURE() << "no child process: " << std::strerror(errno);
            return outcome;
        }

        const auto deadline = std::chrono::steady_clock::now() + kChildTimeLimit;
        char* received = reinterpret_cast<char*>(&outcome.report);
        size_t reportBytes = 0;
        bool stopOpen = true, reportOpen = true;
        while ((stopOpen || reportOpen) && !outcome.stopped)
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
            {
                outcome.timedOut = true;
                break;
            }
            pollfd fds[2] = {{stopped[0], short(stopOpen ? POLLIN : 0), 0},
                             {report[0], short(reportOpen ? POLLIN : 0), 0}};
            const int ready = poll(fds, 2, int(left.count()));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready < 0)
                break;
            if (fds[0].revents != 0)
            {
                char byte = 0;
                const ssize_t n = read(stopped[0], &byte, 1);
                if (n == 1)
                {
                    outcome.stopped = true;
                    atStop();
                }
                else if (n == 0 || (n < 0 && errno != EINTR))
                    stopOpen = false;
            }
            if (!outcome.stopped && fds[1].revents != 0)
            {
                const ssize_t n = read(report[0], received + reportBytes, sizeof outcome.report - reportBytes);
                if (n > 0)
                    reportBytes += size_t(n);
                else if (n == 0 || errno != EINTR)
                    reportOpen = false;
            }
        }
        outcome.reported = reportBytes == sizeof outcome.report;
        // Held, hung or done: the kill ends it either way, and the child is reaped.
        if (outcome.stopped || outcome.timedOut)
            kill(child, SIGKILL);
        while (waitpid(child, &outcome.waitStatus, 0) < 0 && errno == EINTR)
        {
        }
        close(stopped[0]);
        close(report[0]);
        outcome.errors = ReadText(errors);
        return outcome;
    }

    ChildOutcome Start(const ProfileRun& plan)
    {
        return Start(plan, nullptr, [] {});
    }

    // A game that loads the profile and changes the settings once for each change given.
    static ProfileRun Plan(std::initializer_list<SettingsChange> changes)
    {
        ProfileRun plan;
        for (const SettingsChange& change : changes)
            if (plan.changeCount < ProfileRun::kMaxChanges)
                plan.changes[plan.changeCount++] = change;
        return plan;
    }

    // A game killed in the given save: it must have been held at the stop point, and the files
    // as they stood there are recorded.
    ChildOutcome KillInSave(std::initializer_list<SettingsChange> changes, uint32_t save)
    {
        StopPlan stop;
        stop.point = GetParam();
        stop.save = save;
        ChildOutcome outcome = Start(Plan(changes), &stop, [&] {
            m_profileAtStop = fs::exists(m_profile) ? ReadAll(m_profile) : std::vector<uint8_t>();
            m_temporaryAtStop = ReadAll(m_temporary);
        });
        EXPECT_TRUE(outcome.stopped) << outcome.Describe();
        EXPECT_TRUE(outcome.Killed()) << outcome.Describe();
        // The temporary file as the stop point has it: cut inside the payload, or whole.
        const size_t expected = GetParam() == KillPoint::InsideTheTemporaryFile ? kStopInsideAt : kFileBytes;
        EXPECT_EQ(m_temporaryAtStop.size(), expected);
        // The kill leaves the files as they were while the save was held.
        EXPECT_EQ(ReadAll(m_temporary), m_temporaryAtStop);
        if (m_profileAtStop.empty())
        {
            EXPECT_FALSE(fs::exists(m_profile));
        }
        else
        {
            EXPECT_EQ(ReadAll(m_profile), m_profileAtStop);
        }
        return outcome;
    }

    fs::path m_root;
    fs::path m_profile;
    fs::path m_temporary;
    std::vector<uint8_t> m_profileAtStop;
    std::vector<uint8_t> m_temporaryAtStop;

private:
    ProfileFolder m_folder;
    int m_children = 0;
};

TEST_P(ProfileKill, AKillDuringASaveKeepsTheLastGoodProfileByteForByte)
{
    // One game: a first save that finishes, then a second one killed at the stop point.
    KillInSave({kGood, kKilled}, 2);
    const std::vector<uint8_t> good = m_profileAtStop;
    ASSERT_EQ(good.size(), kFileBytes) << "the profile as the held second save found it: the first save's, whole";
    EXPECT_EQ(good[4], 2) << "the profile image's version";
    if (GetParam() == KillPoint::BeforeTheMove)
    {
        EXPECT_NE(m_temporaryAtStop, good) << "the killed save carried other settings";
    }

    // The next start: the last good profile, nothing asked, nothing said, nothing changed.
    const ChildOutcome next = Start(Plan({}));
    ASSERT_TRUE(next.EndedWell()) << next.Describe();
    const ProfileRun& loaded = next.report.run;
    EXPECT_EQ(next.report.exitCode, kExitSuccess);
    EXPECT_TRUE(loaded.loaded) << "phase " << loaded.phase << " after " << loaded.frames << " frames";
    EXPECT_EQ(loaded.loadStatus, 3u);
    EXPECT_FALSE(loaded.profileNew) << "the profile from its file";
    EXPECT_EQ(loaded.settingA, kGood.a);
    EXPECT_EQ(loaded.settingB, kGood.b);
    EXPECT_EQ(next.report.boxes, 0) << next.report.caption << ": " << next.report.text;
    EXPECT_EQ(next.errors.find(kFirstSaveLost), std::string::npos) << next.errors;
    EXPECT_EQ(ReadAll(m_profile), good) << "the last good profile, byte for byte";

    // The save after it goes through over what the killed one left.
    const ChildOutcome after = Start(Plan({kAfter}));
    ASSERT_TRUE(after.EndedWell()) << after.Describe();
    EXPECT_EQ(after.report.run.settingA, kGood.a);
    EXPECT_EQ(after.report.run.savesDone, 1u);
    EXPECT_EQ(after.report.run.saveStatus, 3u) << "the save thread wrote the file";
    EXPECT_FALSE(fs::exists(m_temporary)) << "the temporary file became the profile";
    const std::vector<uint8_t> saved = ReadAll(m_profile);
    EXPECT_EQ(saved.size(), kFileBytes);
    EXPECT_NE(saved, good);
}

TEST_P(ProfileKill, AKilledFirstSaveStartsANewProfileAndSaysSo)
{
    KillInSave({kKilled}, 1);
    EXPECT_TRUE(m_profileAtStop.empty()) << "no profile yet";

    const ChildOutcome next = Start(Plan({}));
    ASSERT_TRUE(next.EndedWell()) << next.Describe();
    const ProfileRun& loaded = next.report.run;
    EXPECT_TRUE(loaded.loaded) << "phase " << loaded.phase << " after " << loaded.frames << " frames";
    EXPECT_EQ(loaded.loadStatus, 2u) << "no file";
    EXPECT_TRUE(loaded.profileNew);
    EXPECT_EQ(loaded.settingA, 0) << "nothing of the killed save is used";
    EXPECT_NE(loaded.settingB, kKilled.b);
    EXPECT_EQ(next.report.boxes, 0) << "nothing damaged to ask about";
    EXPECT_NE(next.errors.find(kFirstSaveLost), std::string::npos) << next.errors;
    EXPECT_NE(next.errors.find("a new profile is started"), std::string::npos) << next.errors;
    EXPECT_FALSE(fs::exists(m_profile));
    EXPECT_EQ(ReadAll(m_temporary), m_temporaryAtStop) << "a load writes nothing";
}

INSTANTIATE_TEST_SUITE_P(KillPoints, ProfileKill,
                         testing::Values(KillPoint::InsideTheTemporaryFile, KillPoint::BeforeTheMove),
                         [](const testing::TestParamInfo<KillPoint>& info) { return Describe(info.param); });
} // namespace profile_kill_test
