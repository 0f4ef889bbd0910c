#include "desktop/sdl_message_box.h"

#include "platform/message_box.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
constexpr uint32_t kEnter = SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
constexpr uint32_t kEscape = SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
} // namespace

TEST(SdlMessageBox, ButtonsDefaultsAndIconFollowTheStyle)
{
    struct Button
    {
        int32_t answer;
        const char* label;
        uint32_t flags;
    };
    struct Case
    {
        uint32_t style;
        uint32_t flags;
        std::vector<Button> buttons;
    } cases[] = {
        {0x00, 0, {{1, "OK", kEnter | kEscape}}},
        {0x10, SDL_MESSAGEBOX_ERROR, {{1, "OK", kEnter | kEscape}}},
        {0x51010, SDL_MESSAGEBOX_ERROR, {{1, "OK", kEnter | kEscape}}},
        {0x31, SDL_MESSAGEBOX_WARNING, {{1, "OK", kEnter}, {2, "Cancel", kEscape}}},
        {0x142, SDL_MESSAGEBOX_INFORMATION, {{3, "Abort", 0}, {4, "Retry", kEnter}, {5, "Ignore", 0}}},
        {0x223, SDL_MESSAGEBOX_INFORMATION, {{6, "Yes", 0}, {7, "No", 0}, {2, "Cancel", kEnter | kEscape}}},
        {0x104, 0, {{6, "Yes", 0}, {7, "No", kEnter}}},
        {0x05, 0, {{4, "Retry", kEnter}, {2, "Cancel", kEscape}}},
        {0x206, 0, {{2, "Cancel", kEscape}, {10, "Try Again", 0}, {11, "Continue", kEnter}}},
        {0x204, 0, {{6, "Yes", kEnter}, {7, "No", 0}}}, // a third default on a box of two
        {0x0F, 0, {{1, "OK", kEnter | kEscape}}},       // an unknown kind is a plain box
    };
    for (const Case& c : cases)
    {
        const desktop::MessageBoxLayout layout = desktop::BuildMessageBoxLayout(c.style);
        EXPECT_EQ(layout.flags, c.flags | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT) << std::hex << c.style;
        ASSERT_EQ(layout.buttonCount, c.buttons.size()) << std::hex << c.style;
        for (uint32_t i = 0; i < layout.buttonCount; ++i)
        {
            EXPECT_EQ(layout.buttons[i].answer, c.buttons[i].answer) << std::hex << c.style << " " << i;
            EXPECT_STREQ(layout.buttons[i].label, c.buttons[i].label) << std::hex << c.style << " " << i;
            EXPECT_EQ(layout.buttons[i].flags, c.buttons[i].flags) << std::hex << c.style << " " << i;
        }
    }
}
