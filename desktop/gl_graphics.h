#pragma once
#include <string>

namespace platform::gl
{
class GlBackend;
}

// The OpenGL context of the desktop window and the backend under the graphics device: made on the
// bridge's window (which must have been made for OpenGL), current on the main thread, which is
// the render thread, for the whole run.
namespace desktop
{
// Makes an OpenGL 3.3 core context on the window and attaches the backend, before the device
// layer starts. False, with the one line to print in *line (what is needed and what was found),
// when there is no display or window, the context is below 3.3 core or lacks an extension; the
// game then goes on headless on the recording device. With `strict` a program the backend cannot
// translate, or GLSL the driver refuses, ends the process with status 1 at once.
bool StartGlGraphics(std::string* line, bool strict = false);
// Detaches the backend and drops the context. *line says what the run drew and how many GL errors
// it had (empty when nothing was started).
void StopGlGraphics(std::string* line);
platform::gl::GlBackend* GetGlBackend();

// The swap interval a present asks of the driver on a display of this refresh rate (0: not
// known): the game steps at 60 Hz, so waiting for every vertical blank (interval 1) is kept on a
// display of 59 to 61 Hz and dropped (0) on any other; other intervals stay as they are asked.
int SwapIntervalForRefresh(int asked, int refreshHz);
} // namespace desktop
