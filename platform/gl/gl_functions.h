/*
 * Declares a table of callable OpenGL entry points, in which the listed entries and
 * ClearTexSubImage count their calls. Two macro lists drive it: GlFunctions expands them once to
 * declare its members, and Load expands them again to look the same names up, so declaration and
 * loading cannot drift apart. Each GlEntry holds one function pointer and forwards calls to it,
 * adding one to a per-thread counter that GlCallsMade reads. Load has to succeed before the
 * required entries are called, while optional ones need a null test first even after that.
 * GetGraphicsResetStatus is a bare pointer, so calls through it are not counted.
 */
#pragma once
#include <GL/glcorearb.h>

#include <cstddef>
#include <cstdint>

// The OpenGL entry points the backend calls, loaded through the context owner's loader. One
// table per context; every pointer is set once Load has succeeded.
namespace platform::gl
{
// Each row gives a pointer type and the GL name without its "gl" prefix. The second word becomes
// both the member's name and the string looked up: the Enable row declares a member Enable and
// asks the loader for "glEnable". A new required function therefore needs one row here and nothing
// else. Load casts whatever address it gets to the row's type, so a type that does not belong to
// the name still compiles and goes wrong only when called. A row in this list makes Load fail when
// its name is not found; row order decides which missing name is reported. Every row but the last
// needs its trailing backslash.
#define DOV_GL_FUNCTIONS(X)                                                                                  \
    X(PFNGLGETSTRINGPROC, GetString)                                                                         \
    X(PFNGLGETSTRINGIPROC, GetStringi)                                                                       \
    X(PFNGLGETINTEGERVPROC, GetIntegerv)                                                                     \
    X(PFNGLGETFLOATVPROC, GetFloatv)                                                                         \
    X(PFNGLGETERRORPROC, GetError)                                                                           \
    X(PFNGLENABLEPROC, Enable)                                                                               \
    X(PFNGLDISABLEPROC, Disable)                                                                             \
    X(PFNGLCLIPCONTROLPROC, ClipControl)                                                                     \
    X(PFNGLVIEWPORTPROC, Viewport)                                                                           \
    X(PFNGLDEPTHRANGEPROC, DepthRange)                                                                       \
    X(PFNGLSCISSORPROC, Scissor)                                                                             \
    X(PFNGLCLEARCOLORPROC, ClearColor)                                                                       \
    X(PFNGLCLEARDEPTHPROC, ClearDepth)                                                                       \
    X(PFNGLCLEARSTENCILPROC, ClearStencil)                                                                   \
    X(PFNGLCLEARPROC, Clear)                                                                                 \
    X(PFNGLCOLORMASKPROC, ColorMask)                                                                         \
    X(PFNGLCOLORMASKIPROC, ColorMaski)                                                                       \
    X(PFNGLDEPTHMASKPROC, DepthMask)                                                                         \
    X(PFNGLSTENCILMASKSEPARATEPROC, StencilMaskSeparate)                                                     \
    X(PFNGLDEPTHFUNCPROC, DepthFunc)                                                                         \
    X(PFNGLSTENCILFUNCSEPARATEPROC, StencilFuncSeparate)                                                     \
    X(PFNGLSTENCILOPSEPARATEPROC, StencilOpSeparate)                                                         \
    X(PFNGLBLENDFUNCSEPARATEPROC, BlendFuncSeparate)                                                         \
    X(PFNGLBLENDEQUATIONSEPARATEPROC, BlendEquationSeparate)                                                 \
    X(PFNGLBLENDCOLORPROC, BlendColor)                                                                       \
    X(PFNGLCULLFACEPROC, CullFace)                                                                           \
    X(PFNGLFRONTFACEPROC, FrontFace)                                                                         \
    X(PFNGLPOLYGONMODEPROC, PolygonMode)                                                                     \
    X(PFNGLPOLYGONOFFSETPROC, PolygonOffset)                                                                 \
    X(PFNGLGENTEXTURESPROC, GenTextures)                                                                     \
    X(PFNGLDELETETEXTURESPROC, DeleteTextures)                                                               \
    X(PFNGLBINDTEXTUREPROC, BindTexture)                                                                     \
    X(PFNGLACTIVETEXTUREPROC, ActiveTexture)                                                                 \
    X(PFNGLTEXIMAGE2DPROC, TexImage2D)                                                                       \
    X(PFNGLTEXSUBIMAGE2DPROC, TexSubImage2D)                                                                 \
    X(PFNGLTEXIMAGE3DPROC, TexImage3D)                                                                       \
    X(PFNGLTEXSUBIMAGE3DPROC, TexSubImage3D)                                                                 \
    X(PFNGLCOMPRESSEDTEXIMAGE2DPROC, CompressedTexImage2D)                                                   \
    X(PFNGLCOMPRESSEDTEXSUBIMAGE2DPROC, CompressedTexSubImage2D)                                             \
    X(PFNGLTEXPARAMETERIPROC, TexParameteri)                                                                 \
    X(PFNGLTEXPARAMETERIVPROC, TexParameteriv)                                                               \
    X(PFNGLGENERATEMIPMAPPROC, GenerateMipmap)                                                               \
    X(PFNGLPIXELSTOREIPROC, PixelStorei)                                                                     \
    X(PFNGLGENBUFFERSPROC, GenBuffers)                                                                       \
    X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                                                                 \
    X(PFNGLBINDBUFFERPROC, BindBuffer)                                                                       \
    X(PFNGLBUFFERDATAPROC, BufferData)                                                                       \
    X(PFNGLBUFFERSUBDATAPROC, BufferSubData)                                                                 \
    X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)                                                             \
    X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays)                                                       \
    X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                                                             \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray)                                             \
    X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, DisableVertexAttribArray)                                           \
    X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer)                                                     \
    X(PFNGLVERTEXATTRIBDIVISORPROC, VertexAttribDivisor)                                                     \
    X(PFNGLVERTEXATTRIB4FPROC, VertexAttrib4f)                                                               \
    X(PFNGLDRAWARRAYSPROC, DrawArrays)                                                                       \
    X(PFNGLDRAWARRAYSINSTANCEDPROC, DrawArraysInstanced)                                                     \
    X(PFNGLDRAWELEMENTSBASEVERTEXPROC, DrawElementsBaseVertex)                                               \
    X(PFNGLDRAWELEMENTSINSTANCEDBASEVERTEXPROC, DrawElementsInstancedBaseVertex)                             \
    X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers)                                                             \
    X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)                                                       \
    X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                                                             \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D)                                                   \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus)                                               \
    X(PFNGLDRAWBUFFERSPROC, DrawBuffers)                                                                     \
    X(PFNGLREADBUFFERPROC, ReadBuffer)                                                                       \
    X(PFNGLBLITFRAMEBUFFERPROC, BlitFramebuffer)                                                             \
    X(PFNGLREADPIXELSPROC, ReadPixels)                                                                       \
    X(PFNGLCREATESHADERPROC, CreateShader)                                                                   \
    X(PFNGLSHADERSOURCEPROC, ShaderSource)                                                                   \
    X(PFNGLCOMPILESHADERPROC, CompileShader)                                                                 \
    X(PFNGLGETSHADERIVPROC, GetShaderiv)                                                                     \
    X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog)                                                           \
    X(PFNGLDELETESHADERPROC, DeleteShader)                                                                   \
    X(PFNGLCREATEPROGRAMPROC, CreateProgram)                                                                 \
    X(PFNGLATTACHSHADERPROC, AttachShader)                                                                   \
    X(PFNGLBINDATTRIBLOCATIONPROC, BindAttribLocation)                                                       \
    X(PFNGLLINKPROGRAMPROC, LinkProgram)                                                                     \
    X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                                                                   \
    X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog)                                                         \
    X(PFNGLDELETEPROGRAMPROC, DeleteProgram)                                                                 \
    X(PFNGLUSEPROGRAMPROC, UseProgram)                                                                       \
    X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)                                                       \
    X(PFNGLUNIFORM1IPROC, Uniform1i)                                                                         \
    X(PFNGLUNIFORM2FPROC, Uniform2f)                                                                         \
    X(PFNGLUNIFORM4FVPROC, Uniform4fv)                                                                       \
    X(PFNGLUNIFORM4FPROC, Uniform4f)                                                                         \
    X(PFNGLUNIFORM1IVPROC, Uniform1iv)                                                                       \
    X(PFNGLUNIFORM4IVPROC, Uniform4iv)                                                                       \
    X(PFNGLGETUNIFORMBLOCKINDEXPROC, GetUniformBlockIndex)                                                   \
    X(PFNGLUNIFORMBLOCKBINDINGPROC, UniformBlockBinding)                                                     \
    X(PFNGLBINDBUFFERBASEPROC, BindBufferBase)                                                               \
    X(PFNGLGENSAMPLERSPROC, GenSamplers)                                                                     \
    X(PFNGLDELETESAMPLERSPROC, DeleteSamplers)                                                               \
    X(PFNGLBINDSAMPLERPROC, BindSampler)                                                                     \
    X(PFNGLSAMPLERPARAMETERIPROC, SamplerParameteri)                                                         \
    X(PFNGLSAMPLERPARAMETERFPROC, SamplerParameterf)                                                         \
    X(PFNGLSAMPLERPARAMETERFVPROC, SamplerParameterfv)                                                       \
    X(PFNGLFENCESYNCPROC, FenceSync)                                                                         \
    X(PFNGLCLIENTWAITSYNCPROC, ClientWaitSync)                                                               \
    X(PFNGLDELETESYNCPROC, DeleteSync)                                                                       \
    X(PFNGLFLUSHPROC, Flush)                                                                                 \
    X(PFNGLFINISHPROC, Finish)

// Entry points that may be missing (KHR_debug); null when so.
#define DOV_GL_OPTIONAL_FUNCTIONS(X)                                                                         \
    X(PFNGLDEBUGMESSAGECALLBACKPROC, DebugMessageCallback)                                                   \
    X(PFNGLDEBUGMESSAGECONTROLPROC, DebugMessageControl)

// The GL calls made on this thread through any table, for the game's summary of its device work.
uint64_t GlCallsMade();

namespace detail
{
// Being inline, this is one variable shared by every source file that includes the header; being
// thread_local, each thread has its own copy starting at zero, so it can be raised without locks
// or atomics. Nothing here resets it, so work over a span is the difference of two readings on the
// same thread: 1200 before and 1350 after means 150 calls. A reading taken on another thread tells
// nothing about this one.
inline thread_local uint64_t glCalls = 0;
}

// One entry point: called as the function it holds, and counted.
template <class Pointer> class GlEntry;
// Splits a function pointer type into its result R and its arguments A, so that one template
// serves every signature in the lists. For a pointer to a function taking a GLenum and returning
// void, R is void and A is that single GLenum. The general template above is declared but has no
// body, so giving it anything but a function pointer matching this pattern fails to compile. The
// object holds just the pointer; the count lives outside it, so copying an entry copies the
// address and leaves the count alone.
template <class R, class... A> class GlEntry<R (*)(A...)>
{
public:
    using Pointer = R (*)(A...);
    // Lets Load and the backend store an address with a plain assignment, as if the member were a
    // raw pointer. Assigning nullptr is allowed too and puts the entry back to its unset state.
    // Storing does not touch the call count.
    GlEntry& operator=(Pointer p)
    {
        fn_ = p;
        // Returns the entry itself, as built-in assignment does, so assignments can be chained.
        return *this;
    }
    // Load uses this test to detect a required name that was not found, and callers need it before
    // using an optional entry. It looks only at the stored pointer, so testing an entry is not
    // counted as a call. There is no conversion to bool, so the comparison with nullptr has to be
    // written out.
    bool operator==(std::nullptr_t) const { return fn_ == nullptr; }
    // Makes `gl.Enable(cap)` read like a direct call. The parameter types come from the stored
    // signature rather than from the call, so arguments convert just as they would for the GL
    // function itself: a literal 0 passed for a pointer parameter still becomes a null pointer. It
    // is const because a call changes the thread's counter and not the entry, so a const table can
    // be used for drawing.
    R operator()(A... args) const
    {
        // Counted before forwarding, since the function's result is returned directly below. Every
        // call through an entry adds one, whatever GL makes of it: queries such as GetError count
        // as much as draws, and a call that GL rejects with an error counts too.
        ++detail::glCalls;
        // There is no null test here, so the entry must have been set beforehand; calling through
        // a null pointer is undefined behaviour. The same line serves functions without a result,
        // because C++ lets a void function return a void expression.
        return fn_(args...);
    }

private:
    // Null until assigned, so a table that was never loaded compares equal to nullptr in every
    // entry instead of holding garbage.
    Pointer fn_ = nullptr;
};

// The members come from the two lists, followed by two the lists leave out. Load neither looks
// those two up nor reports them, so they stay null after a successful Load until they are assigned
// separately, and need a null test before use. Running Load again overwrites every listed entry
// but leaves these two as they were. When Load fails, the entries that were found remain set, so
// the table may be partly filled and its result has to be checked.
struct GlFunctions
{
// Turns a row into a member declaration: the Flush row becomes `GlEntry<PFNGLFLUSHPROC> Flush;`. A
// name that appears twice, within one list or across both, would declare the same member twice and
// stop the build.
#define DOV_GL_MEMBER(type, name) GlEntry<type> name;
    // Required and optional entries get the same member type, so nothing in a declaration shows
    // which may be null; only the list a name stands in tells.
    DOV_GL_FUNCTIONS(DOV_GL_MEMBER)
    DOV_GL_OPTIONAL_FUNCTIONS(DOV_GL_MEMBER)
#undef DOV_GL_MEMBER
    // Set by the backend when the context offers a robustness extension: whether the context was
    // lost to a GPU fault.
    PFNGLGETGRAPHICSRESETSTATUSPROC GetGraphicsResetStatus = nullptr;
    // Set by the backend when the context clears parts of textures (4.4, or its extension).
    GlEntry<PFNGLCLEARTEXSUBIMAGEPROC> ClearTexSubImage;

    // Looks every entry point up ("gl" + name); false, naming the first one missing in `missing`,
    // when a required one is not found.
    bool Load(void* (*getProcAddress)(const char* name), const char** missing);
};
} // namespace platform::gl
