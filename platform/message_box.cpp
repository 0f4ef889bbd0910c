/*
 * Sends each box to the debug output and the log sink, then takes the answer from the hook, the
 * presenter or the default-button table, in that order. The callbacks sit in one process-wide
 * record guarded by a mutex.
 */
#include "platform/message_box.h"

#include "platform/debug_output.h"

#include <cstdio>
#include <mutex>

namespace platform
{
namespace
{
struct Hooks
{
    std::mutex lock;
    MessageBoxHook hook = nullptr;
    void* userData = nullptr;
    MessageBoxLogSink sink = nullptr;
    MessageBoxPresenter presenter = nullptr;
    void* presenterData = nullptr;
    bool presenterCanAsk = false;
};

Hooks& GetHooks()
{
    static Hooks hooks;
    return hooks;
}
} // namespace

int32_t DefaultMessageBoxAnswer(uint32_t style)
{
    // Rows follow the button set in the low four bits of the style, columns the default button.
    // Sets with fewer than three buttons repeat their first answer in the spare columns, so
    // MB_YESNO with a third default button gives IDYES.
    static const int32_t kButtons[7][3] = {
        {IDOK, IDOK, IDOK},
        {IDOK, IDCANCEL, IDOK},
        {IDABORT, IDRETRY, IDIGNORE},
        {IDYES, IDNO, IDCANCEL},
        {IDYES, IDNO, IDYES},
        {IDRETRY, IDCANCEL, IDRETRY},
        {IDCANCEL, IDTRYAGAIN, IDCONTINUE},
    };
    const uint32_t kind = style & 0xF;
    if (kind >= 7)
        return IDOK;
    // A default button the box does not have falls back to its first one, as the dialog does.
    const uint32_t button = (style >> 8) & 0xF;
    return button < 3 ? kButtons[kind][button] : kButtons[kind][0];
}

int32_t ShowMessageBox(const void* owner, const char* text, const char* caption, uint32_t style)
{
    (void)owner;
    if (text == nullptr)
        text = "";
    if (caption == nullptr)
        caption = "Error";
    Hooks& hooks = GetHooks();
    MessageBoxHook hook;
    void* userData;
    MessageBoxLogSink sink;
    MessageBoxPresenter presenter;
    void* presenterData;
    {
        // The callbacks are copied under the lock and called after it is released, so one that
        // shows another box or changes a hook does not deadlock on this mutex.
        std::lock_guard<std::mutex> guard(hooks.lock);
        hook = hooks.hook;
        userData = hooks.userData;
        sink = hooks.sink;
        presenter = hooks.presenter;
        presenterData = hooks.presenterData;
    }
    // A longer line is cut to 2047 characters; the hook and the presenter still get the full text.
    char line[2048];
    std::snprintf(line, sizeof line, "[message box] %s: %s\n", caption, text);
    DebugOutput(line);
    if (sink != nullptr)
        sink(line);
    if (hook != nullptr)
        return hook(userData, text, caption, style);
    int32_t answer = 0;
    // The presenter's answer counts only when it returns true; otherwise whatever it wrote is
    // dropped.
    if (presenter != nullptr && presenter(presenterData, text, caption, style, answer))
        return answer;
    return DefaultMessageBoxAnswer(style);
}

void SetMessageBoxPresenter(MessageBoxPresenter presenter, void* userData, bool canAsk)
{
    Hooks& hooks = GetHooks();
    std::lock_guard<std::mutex> guard(hooks.lock);
    hooks.presenter = presenter;
    // Removing the presenter also drops its data and its claim that a player can answer.
    hooks.presenterData = presenter != nullptr ? userData : nullptr;
    hooks.presenterCanAsk = presenter != nullptr && canAsk;
}

void SetMessageBoxHook(MessageBoxHook hook, void* userData)
{
    Hooks& hooks = GetHooks();
    std::lock_guard<std::mutex> guard(hooks.lock);
    hooks.hook = hook;
    hooks.userData = userData;
}

bool MessageBoxCanAsk()
{
    Hooks& hooks = GetHooks();
    std::lock_guard<std::mutex> guard(hooks.lock);
    return hooks.hook != nullptr || hooks.presenterCanAsk;
}

void SetMessageBoxLogSink(MessageBoxLogSink sink)
{
    Hooks& hooks = GetHooks();
    std::lock_guard<std::mutex> guard(hooks.lock);
    hooks.sink = sink;
}
} // namespace platform
