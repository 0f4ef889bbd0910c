/*
 * Fills the table by asking the caller's loader for each listed name, and reports the calling
 * thread's call count.
 */
#include "platform/gl/gl_functions.h"

namespace platform::gl
{
uint64_t GlCallsMade()
{
    return detail::glCalls;
}

bool GlFunctions::Load(void* (*getProcAddress)(const char* name), const char** missing)
{
    *missing = nullptr;
    // `missing` is still null here, so false without a name means there was no loader.
    if (getProcAddress == nullptr)
        return false;
    // Function pointers of one signature are converted through the loader's object pointer, as
    // every GL loader does.
#define DOV_GL_LOAD(type, member)                                                                            \
    member = reinterpret_cast<type>(getProcAddress("gl" #member));                                           \
    if (member == nullptr && *missing == nullptr)                                                            \
        *missing = "gl" #member;
    // A miss does not stop the list: with glEnable and glClear both absent, glEnable is reported,
    // being listed first.
    DOV_GL_FUNCTIONS(DOV_GL_LOAD)
#undef DOV_GL_LOAD
#define DOV_GL_LOAD_OPTIONAL(type, member) member = reinterpret_cast<type>(getProcAddress("gl" #member));
    DOV_GL_OPTIONAL_FUNCTIONS(DOV_GL_LOAD_OPTIONAL)
#undef DOV_GL_LOAD_OPTIONAL
    return *missing == nullptr;
}
} // namespace platform::gl
