#pragma once
// A backstop for the test programs: a test still running after its limit is named on stderr and
// the program aborts, so a lost wake-up fails at once and says where, rather than at the test
// runner's time-out. Tests that wait still bound their own waits; this catches the rest.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>

namespace platform::testing
{
class TestWatchdog : public ::testing::EmptyTestEventListener
{
public:
    // The watching thread outlives every static object, so its state is never destroyed.
    explicit TestWatchdog(int seconds) : m_state(new State(seconds))
    {
        Kept() = m_state;
    }

    void OnTestStart(const ::testing::TestInfo& test) override
    {
        State& s = *m_state;
        std::lock_guard<std::mutex> hold(s.lock);
        s.name = std::string(test.test_suite_name()) + "." + test.name();
        s.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(s.seconds);
        s.armed = true;
        if (!s.started)
        {
            s.started = true;
            std::thread([state = m_state] { Watch(*state); }).detach();
        }
        s.changed.notify_all();
    }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        std::lock_guard<std::mutex> hold(m_state->lock);
        m_state->armed = false;
        m_state->changed.notify_all();
    }

private:
    struct State
    {
        explicit State(int limit) : seconds(limit) {}
        int seconds;
        std::mutex lock;
        std::condition_variable changed;
        std::string name;
        std::chrono::steady_clock::time_point deadline;
        bool armed = false;
        bool started = false;
    };

    // Holds the state where the leak checker sees it still reachable.
    static State*& Kept()
    {
        static State* kept = nullptr;
        return kept;
    }

    static void Watch(State& s)
    {
        std::unique_lock<std::mutex> hold(s.lock);
        for (;;)
        {
            if (!s.armed)
            {
                s.changed.wait(hold);
                continue;
            }
            s.changed.wait_until(hold, s.deadline);
            if (s.armed && std::chrono::steady_clock::now() >= s.deadline)
            {
                std::fprintf(stderr, "\n%s gave up: still running after %d seconds\n", s.name.c_str(), s.seconds);
                std::fflush(stderr);
                std::abort();
            }
        }
    }

    State* m_state;
};

// Installs the watchdog once per test program; use from a namespace-scope initialiser.
inline bool InstallTestWatchdog(int seconds = 120)
{
    ::testing::UnitTest::GetInstance()->listeners().Append(new TestWatchdog(seconds));
    return true;
}
} // namespace platform::testing
