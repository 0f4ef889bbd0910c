/*
 * Tests the named readers-writer lock through its return values and through the counters in its
 * shared page. The cases cover refused names, counting across several objects, a writer in a
 * forked process, and the order in which waiters are let in. Each test builds a name of its own,
 * so the counters it checks start from a fresh page. Blocking calls run on helper threads, while
 * the main thread watches atomics or the page with Eventually.
 */
#include "core/threads/shared_rw_mutex.h"
#include "core/threads/thread_test_support.h"
#include "platform/clock.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
// A name no other run of the tests shares.
std::string UniqueName(const char* what)
{
    return std::string("dovtest.") + what + "." + std::to_string(getpid());
}

// The test's own view of the shared page, to watch the counters other holders change.
const SharedRWMutexState* MapPage(const std::string& name)
{
    const int fd = shm_open(("/" + name).c_str(), O_RDONLY, 0);
    if (fd < 0)
        return nullptr;
    // A read-only mapping that outlives the descriptor closed below. It does not go through Init,
    // so it adds nothing to referenceCount.
    void* view = mmap(nullptr, sizeof(SharedRWMutexState), PROT_READ, MAP_SHARED, fd, 0);
    close(fd);
    return view == MAP_FAILED ? nullptr : static_cast<const SharedRWMutexState*>(view);
}

bool PageExists(const std::string& name)
{
    // Without O_CREAT the probe cannot create the page it looks for.
    const int fd = shm_open(("/" + name).c_str(), O_RDONLY, 0);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}
} // namespace

TEST(SharedRWMutex, RefusesBadNamesAndUseBeforeInit)
{
    SharedRWMutex rw;
    EXPECT_EQ(SharedRWMutexLock(rw, RWLockRead), -1);
    EXPECT_EQ(SharedRWMutexUnlock(rw), -1);
    // These refusals come before Init changes rw, so the same object can still be initialised
    // further down.
    EXPECT_FALSE(SharedRWMutexInit(rw, nullptr));
    EXPECT_FALSE(SharedRWMutexInit(rw, ""));
    EXPECT_FALSE(SharedRWMutexInit(rw, "a/b"));
    EXPECT_FALSE(SharedRWMutexInit(rw, std::string(32, 'n').c_str())) << "the name field holds 31 characters";
    // Padded to exactly 31 characters, the longest name Init accepts.
    const std::string longest = UniqueName("x") + std::string(31 - UniqueName("x").size(), 'n');
    ASSERT_EQ(longest.size(), 31u);
    EXPECT_TRUE(SharedRWMutexInit(rw, longest.c_str()));
    EXPECT_FALSE(SharedRWMutexInit(rw, longest.c_str())) << "a second init";
}

TEST(SharedRWMutex, CountsReadersAndOneWriterAndTheNameOutlivesNoHolder)
{
    const std::string name = UniqueName("counts");
    {
        SharedRWMutex a, b;
        ASSERT_TRUE(SharedRWMutexInit(a, name.c_str()));
        EXPECT_EQ(SharedRWMutexReferenceCount(a), 1u);
        ASSERT_TRUE(SharedRWMutexInit(b, name.c_str()));
        EXPECT_EQ(SharedRWMutexReferenceCount(a), 2u) << "one shared page, counted per holder";
        // An unknown type returns 0 and leaves the counters alone, so the read lock that follows
        // is still the first and returns 1.
        EXPECT_EQ(SharedRWMutexLock(a, 3), 0);
        EXPECT_EQ(SharedRWMutexLock(a, RWLockRead), 1);
        EXPECT_EQ(SharedRWMutexLock(b, RWLockRead), 2) << "both objects count into the same readers";
        EXPECT_EQ(SharedRWMutexUnlock(b), 1);
        EXPECT_EQ(SharedRWMutexUnlock(a), 0);
        EXPECT_EQ(SharedRWMutexLock(b, RWLockWrite), 1);
        EXPECT_EQ(SharedRWMutexUnlock(b), 0);
        {
            // The third holder exists only in this block; its destructor takes the count from 3
            // back to 2 and must leave the page in place for a and b.
            SharedRWMutex c;
            ASSERT_TRUE(SharedRWMutexInit(c, name.c_str()));
            EXPECT_EQ(SharedRWMutexReferenceCount(c), 3u);
        }
        EXPECT_EQ(SharedRWMutexReferenceCount(a), 2u);
        EXPECT_TRUE(PageExists(name));
    }
    EXPECT_FALSE(PageExists(name)) << "the last holder removes the shared page";
    SharedRWMutex again;
    ASSERT_TRUE(SharedRWMutexInit(again, name.c_str()));
    EXPECT_EQ(SharedRWMutexReferenceCount(again), 1u) << "a new page starts from zero";
    EXPECT_EQ(SharedRWMutexLock(again, RWLockWrite), 1);
    EXPECT_EQ(SharedRWMutexUnlock(again), 0);
}

TEST(SharedRWMutex, WriterInAnotherProcessHoldsOffReadersHere)
{
    const std::string name = UniqueName("process");
    int toChild[2], toParent[2];
    // Both pipes must exist before the fork so that parent and child share their ends: one carries
    // the child's reports, the other the order to let go.
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(toParent), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // The child takes the write lock, says so, and holds it until told to let go.
        SharedRWMutex rw;
        // 'w' is sent only if both the init and the write lock succeeded; the parent stops on any
        // other byte.
        char c = SharedRWMutexInit(rw, name.c_str()) && SharedRWMutexLock(rw, RWLockWrite) == 1 ? 'w' : 'f';
        if (write(toParent[1], &c, 1) != 1 || read(toChild[0], &c, 1) != 1)
            _exit(2);
        c = SharedRWMutexUnlock(rw) == 0 ? 'u' : 'f';
        // _exit ends the child without returning into the test runner. Code 2 means a pipe failed
        // while the lock was being reported or held, 3 that the unlock or its report failed.
        _exit(write(toParent[1], &c, 1) == 1 && c == 'u' ? 0 : 3);
    }
    char c = 0;
    ASSERT_EQ(read(toParent[0], &c, 1), 1);
    ASSERT_EQ(c, 'w');

    SharedRWMutex rw;
    ASSERT_TRUE(SharedRWMutexInit(rw, name.c_str()));
    // Lock returns -1 or more, so -100 can only mean that the reader has not come back yet.
    std::atomic<int32_t> readers{-100};
    std::thread reader([&] { readers = SharedRWMutexLock(rw, RWLockRead); });
    // Gives the reader time to reach the lock and block before the check.
    platform::SleepMs(100);
    EXPECT_EQ(readers.load(), -100) << "the other process's writer must keep the reader out";
    c = 'g';
    ASSERT_EQ(write(toChild[1], &c, 1), 1);
    EXPECT_TRUE(Eventually([&] { return readers.load() == 1; })) << "the reader never got in after the unlock";
    if (readers.load() != 1)
        SharedRWMutexUnlock(rw); // let a stuck writer path end so the join cannot hang
    reader.join();
    EXPECT_EQ(SharedRWMutexUnlock(rw), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]})
        close(fd);
}

TEST(SharedRWMutex, UnlockPrefersTheWaitingWriter)
{
    const std::string name = UniqueName("prefer");
    // Three objects on one name stand in for three holders; each thread below locks through its
    // own.
    SharedRWMutex holder, writerSide, readerSide;
    ASSERT_TRUE(SharedRWMutexInit(holder, name.c_str()));
    ASSERT_TRUE(SharedRWMutexInit(writerSide, name.c_str()));
    ASSERT_TRUE(SharedRWMutexInit(readerSide, name.c_str()));
    const SharedRWMutexState* page = MapPage(name);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(SharedRWMutexLock(holder, RWLockWrite), 1);
    EXPECT_EQ(page->writer, uint32_t(gettid())) << "the writer is kept as the thread's kernel id";

    std::atomic<int> order{0}, writerAt{0}, readerAt{0};
    std::thread writer([&] {
        SharedRWMutexLock(writerSide, RWLockWrite);
        // The number is drawn while the lock is held, so it follows the order in which the lock
        // was granted.
        writerAt = ++order;
        platform::SleepMs(20);
        SharedRWMutexUnlock(writerSide);
    });
    std::thread reader([&] {
        SharedRWMutexLock(readerSide, RWLockRead);
        readerAt = ++order;
        SharedRWMutexUnlock(readerSide);
    });
    // Both waiters must be counted before the holder unlocks; otherwise the order would depend on
    // which thread started first.
    const bool bothWait = Eventually([&] { return page->waitingWriters == 1 && page->waitingReaders == 1; });
    EXPECT_TRUE(bothWait) << "writers " << page->waitingWriters << ", readers " << page->waitingReaders;
    EXPECT_EQ(SharedRWMutexUnlock(holder), 0);
    EXPECT_TRUE(Eventually([&] { return readerAt.load() != 0; })) << "the reader was never let in";
    writer.join();
    reader.join();
    // The order is checked only if both were waiting at the unlock. The holder's unlock then posts
    // to the writer alone, and the writer's unlock lets the reader in.
    if (bothWait)
    {
        EXPECT_EQ(writerAt.load(), 1) << "the waiting writer goes first";
        EXPECT_EQ(readerAt.load(), 2);
    }
    EXPECT_EQ(page->activeReaders, 0);
    EXPECT_EQ(page->writer, 0u);
    EXPECT_EQ(page->waitingReaders, 0) << "the waker uncounts the readers it releases";
    // Locking and unlocking leave the reference count alone: the three objects are still open.
    EXPECT_EQ(page->referenceCount, 3u);
    munmap(const_cast<SharedRWMutexState*>(page), sizeof(SharedRWMutexState));
}
