#pragma once
// The six actions a page document's button-press controls can run without code of their own
// (advance, change, go back, command link, write a session variable, start text entry), the
// parameters each reads from its control entry, and the input names the entries bind.
#include <cstdint>

class JsonObject;
class PageRunner;

struct ControlAction
{
    enum Kind : uint32_t
    {
        kAdvancePage = 0,
        kChangePage = 1,
        kGoBackAPage = 2,
        kCommand = 3,
        kWriteToSession = 4,
        kTextEntry = 5,
        kUnknown = 6,
    };
    static constexpr uint32_t kTextChars = 512;
    static constexpr uint32_t kNameChars = 64;
    static constexpr uint32_t kInitTextBytes = 2048;
    static constexpr int64_t kMaxChars = 512;

    static uint32_t KindFromText(const char* text);

    // Reads the keys of the record's kind from the entry. A missing key, one of the wrong kind or
    // a text at or over its limit (and kind 6) sets the runner's page error and gives false.
    bool ReadParameters(const JsonObject* entry);
    // Runs the action through the runner.
    void Run();

    PageRunner* runner = nullptr;
    uint32_t kind = kUnknown;
    char text[kTextChars] = {};
    char value[kTextChars] = {};
    char title[kTextChars] = {};
    char description[kTextChars] = {};
    char initText[kInitTextBytes] = {};
    uint32_t maxChars = 0;
};

namespace ControlInputTable
{
// The UI input code a control's input name stands for; 68 (no input) for any other name.
constexpr uint32_t kNoInput = 68;
uint32_t CodeFromName(const char* name);
// The six menu and scroll inputs that still work while a training sequence plays.
bool IsNavigationInput(uint32_t code);
} // namespace ControlInputTable
