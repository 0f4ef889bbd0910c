#pragma once
// Test support for the OpenGL backend: one SDL window and OpenGL 3.3 core context a test program,
// on SDL's offscreen driver over Mesa's software rasteriser (no display needed), and the backend
// made on it. With DOV_TEST_GRAPHICS=gl in the environment the backend is attached for the whole
// program, under every test (the shadow run), and the program fails when GL reported an error.
#include "platform/gl/gl_backend.h"

struct SDL_Window;

namespace gl_test
{
// The program's backend, made on first use; null (with the reason in *why) without a context.
platform::gl::GlBackend* SharedBackend(std::string* why = nullptr);
// The program's window, and its context made current again after a test used another one.
SDL_Window* SharedWindow();
void MakeSharedCurrent();
// The context's window is this size.
constexpr int kWindowWidth = 64;
constexpr int kWindowHeight = 48;
} // namespace gl_test
