#pragma once
// For tests that run the process entry in-process: the run's own folders and environment, so that
// parallel runs and a player's own game never meet (the lock file and the settings go to the
// test's folders), and the process-wide state an entry run leaves behind reset around each run.
#include "app/entry/core_static_init.h"
#include "app/memory/startup_error.h"
#include "app/platform/job_managers.h"
#include "app/platform/platform_window.h"
#include "app/platform/registry_locale.h"
#include "core/jobs/job_scratch_buffers.h"
#include "platform/message_box.h"
#include "platform/software_graphics.h"

#include <cstdlib>
#include <filesystem>
#include <stdlib.h>
#include <string>
#include <utility>
#include <vector>

class GameRunSandbox
{
public:
    using MessageBoxHook = int32_t (*)(void*, const char*, const char*, uint32_t);

    // <tmp>/<prefix>-XXXXXX with config/ and run/ in it, the environment pointed there, the
    // entry's process state reset and message boxes going to the hook. False when the folder
    // cannot be made.
    bool Enter(const char* prefix, MessageBoxHook hook)
    {
        std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
            return false;
        m_root = pattern;
        std::filesystem::create_directories(m_root / "config");
        std::filesystem::create_directories(m_root / "run");
        std::filesystem::permissions(m_root / "run", std::filesystem::perms::owner_all);
        SaveEnvironment("XDG_CONFIG_HOME", (m_root / "config").string());
        SaveEnvironment("XDG_RUNTIME_DIR", (m_root / "run").string());

        RunCoreStaticInitializers();
        PlatformWindow::ResetForTests();
        ResetLocaleLanguageForTests();
        SetJobThreadPinning(&kNoPinning);
        platform::SetMessageBoxHook(hook, nullptr);
        platform::ResetSoftwareGraphicsConfig();
        return true;
    }

    // Everything Enter changed, back; the folders removed.
    void Leave()
    {
        FreeJobScratchBuffers();
        SetStartupErrorHandler(nullptr);
        platform::SetMessageBoxHook(nullptr, nullptr);
        SetJobThreadPinning(nullptr);
        PlatformWindow::ResetForTests();
        ResetLocaleLanguageForTests();
        platform::ResetSoftwareGraphicsConfig();
        platform::ClearGraphicsCallLog();
        for (const auto& [name, value] : m_environment)
        {
            if (value.first)
                setenv(name.c_str(), value.second.c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        m_environment.clear();
        std::error_code ignored;
        if (!m_root.empty())
            std::filesystem::remove_all(m_root, ignored);
    }

    void SaveEnvironment(const char* name, const std::string& value)
    {
        const char* old = std::getenv(name);
        m_environment.push_back({name, {old != nullptr, old != nullptr ? old : ""}});
        setenv(name, value.c_str(), 1);
    }

    const std::filesystem::path& Root() const { return m_root; }

private:
    static void NoPinning(int32_t, uint64_t) {}
    static void NoThreadMask(ThreadHandle, uint64_t) {}
    static constexpr JobThreadPinning kNoPinning = {NoPinning, NoThreadMask};

    std::filesystem::path m_root;
    std::vector<std::pair<std::string, std::pair<bool, std::string>>> m_environment;
};
