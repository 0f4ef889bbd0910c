#include "platform/gl/shader_translator.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/gl/gl_test_context.h"
#include "platform/gl/sdl_gl_host.h"
#include "platform/shader_assembler.h"
#include "platform/shader_tokens.h"

// A namespace of its own: the folder's tests compile in one unit.
namespace translation_test
{
using namespace platform;
using platform::gl::GlBackend;
using Float4 = std::array<float, 4>;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr uint32_t kFloatTarget = 116; // four 32-bit floats a texel
constexpr uint32_t kPointList = 1, kTriangleList = 4;

std::vector<uint32_t> Assemble(const std::string& text)
{
    std::vector<uint32_t> words;
    shader::AssemblyError error;
    EXPECT_TRUE(shader::AssembleShader(text, &words, &error)) << shader::FormatAssemblyError(error) << "\n" << text;
    return words;
}

// A position (clip space) and one coordinate a vertex.
struct Vertex
{
    float x, y, z, w;
    float u, v, s, t;
};

// The vertex program of the pixel tables: position and coordinate through.
const char* const kPassVertex = "vs_3_0\n"
                                "dcl_position v0\n"
                                "dcl_texcoord v1\n"
                                "dcl_position o0\n"
                                "dcl_texcoord o1\n"
                                "mov o0, v0\n"
                                "mov o1, v1\n";
// The pixel program of the vertex tables: the coordinate out as it came.
const char* const kShowPixel = "ps_3_0\n"
                               "dcl_texcoord v0\n"
                               "mov oC0, v0\n";

class ShaderTranslatorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string why;
        backend = gl_test::SharedBackend(&why);
        ASSERT_NE(backend, nullptr) << why;
        before = backend->Counters();
        ResetSoftwareGraphicsConfig();
        AttachGraphicsBackend(backend);
        system = CreateGraphicsSystem(kSdkVersion);
        ASSERT_NE(system, nullptr);
        GraphicsPresentParameters pp{};
        pp.backBufferWidth = 16;
        pp.backBufferHeight = 16;
        pp.backBufferFormat = 21;
        pp.backBufferCount = 1;
        pp.windowed = 1;
        ASSERT_EQ(system->CreateDevice(0, 1, nullptr, kCreateHardwareVertexProcessing, &pp, &device), kGraphicsOk);
        const GraphicsVertexElement elements[] = {
            {0, 0, 3, 0, shader::kUsagePosition, 0}, {0, 16, 3, 0, shader::kUsageTexcoord, 0}, {0xFF, 0, 17, 0, 0, 0}};
        ASSERT_EQ(device->CreateVertexDeclaration(elements, &declaration), kGraphicsOk);
        device->SetVertexDeclaration(declaration);
        device->SetRenderState(7, 0);   // no depth test
        device->SetRenderState(22, 1);  // no culling
        device->SetRenderState(168, 0xF);
    }

    void TearDown() override
    {
        for (GraphicsObject* o : made)
            o->Release();
        if (declaration != nullptr)
            declaration->Release();
        if (device != nullptr)
            device->Release();
        if (system != nullptr)
            system->Release();
        AttachGraphicsBackend(nullptr);
        ResetSoftwareGraphicsConfig();
        if (backend != nullptr)
        {
            EXPECT_EQ(backend->Counters().glErrors, before.glErrors);
            EXPECT_EQ(backend->Counters().glslFailures, before.glslFailures);
        }
    }

    template <class T> T* Keep(T* object)
    {
        made.push_back(object);
        return object;
    }

    GraphicsShader* Shader(const std::string& text)
    {
        const std::vector<uint32_t> words = Assemble(text);
        GraphicsShader* shader = nullptr;
        if (words.empty())
            return nullptr;
        const bool pixel = words[0] == shader::kPixelVersion3;
        EXPECT_EQ(pixel ? device->CreatePixelShader(words.data(), uint32_t(words.size() * 4), &shader)
                        : device->CreateVertexShader(words.data(), uint32_t(words.size() * 4), &shader),
                  kGraphicsOk);
        return shader != nullptr ? Keep(shader) : nullptr;
    }

    // A float target of width x height set as target 0.
    GraphicsSurface* FloatTarget(uint32_t width, uint32_t height)
    {
        GraphicsTexture* target = nullptr;
        EXPECT_EQ(device->CreateTexture(width, height, 1, kUsageRenderTarget, kFloatTarget, kPoolDefault, &target),
                  kGraphicsOk);
        Keep(target);
        GraphicsSurface* level = nullptr;
        EXPECT_EQ(target->GetSurfaceLevel(0, 0, &level), kGraphicsOk);
        Keep(level);
        device->SetRenderTarget(0, level);
        device->SetViewport({0, 0, width, height, 0.0f, 1.0f});
        EXPECT_EQ(device->Clear(0, nullptr, 1, 0x00000000u, 1.0f, 0), kGraphicsOk);
        return level;
    }

    std::vector<Float4> Read(GraphicsSurface* target, uint32_t width, uint32_t height)
    {
        GraphicsTexture* into = nullptr;
        EXPECT_EQ(device->CreateTexture(width, height, 1, 0, kFloatTarget, kPoolSystemMemory, &into), kGraphicsOk);
        Keep(into);
        GraphicsSurface* destination = nullptr;
        EXPECT_EQ(into->GetSurfaceLevel(0, 0, &destination), kGraphicsOk);
        EXPECT_EQ(device->GetRenderTargetData(target, destination), kGraphicsOk);
        destination->Release();
        std::vector<Float4> out(size_t(width) * height);
        for (uint32_t row = 0; row < height; ++row)
            std::memcpy(&out[size_t(row) * width], into->LevelData(0, 0) + size_t(row) * into->RowPitch(0), width * 16);
        return out;
    }

    void Draw(uint32_t primitive, const std::vector<Vertex>& vertices)
    {
        GraphicsBuffer* vb = nullptr;
        ASSERT_EQ(device->CreateVertexBuffer(uint32_t(vertices.size() * sizeof(Vertex)), kUsageWriteOnly, 0,
                                             kPoolManaged, &vb),
                  kGraphicsOk);
        Keep(vb);
        void* bits = nullptr;
        ASSERT_EQ(vb->Lock(0, 0, &bits, 0), kGraphicsOk);
        std::memcpy(bits, vertices.data(), vertices.size() * sizeof(Vertex));
        ASSERT_EQ(vb->Unlock(), kGraphicsOk);
        device->SetStreamSource(0, vb, 0, sizeof(Vertex));
        const uint32_t count = primitive == kPointList ? uint32_t(vertices.size()) : uint32_t(vertices.size() / 3);
        const uint64_t skipped = backend->Counters().skippedDraws;
        ASSERT_EQ(device->DrawPrimitive(primitive, 0, count), kGraphicsOk);
        EXPECT_EQ(backend->Counters().skippedDraws, skipped) << "the draw was skipped";
    }

    // Two triangles, clockwise on the screen, a pixel past each edge of a width x height target:
    // no pixel centre lies on an edge. The coordinate runs 0 to 1 over the target from its upper left.
    static std::vector<Vertex> Quad(uint32_t width = 1, uint32_t height = 1)
    {
        const float mx = 2.0f / float(width), my = 2.0f / float(height);
        const float mu = 1.0f / float(width), mv = 1.0f / float(height);
        const Vertex a{-1 - mx, 1 + my, 0.5f, 1, -mu, -mv, 0, 1}, b{1 + mx, 1 + my, 0.5f, 1, 1 + mu, -mv, 0, 1},
            c{1 + mx, -1 - my, 0.5f, 1, 1 + mu, 1 + mv, 0, 1}, d{-1 - mx, -1 - my, 0.5f, 1, -mu, 1 + mv, 0, 1};
        return {a, b, c, a, c, d};
    }

    // The pixel program over a width x height float target, the pass vertex program under it.
    std::vector<Float4> RunPixel(const std::string& pixel, uint32_t width = 1, uint32_t height = 1,
                                 const std::vector<Vertex>& vertices = {})
    {
        GraphicsSurface* target = FloatTarget(width, height);
        device->SetVertexShader(Shader(kPassVertex));
        device->SetPixelShader(Shader(pixel));
        Draw(kTriangleList, vertices.empty() ? Quad(width, height) : vertices);
        return Read(target, width, height);
    }

    // The vertex program once a point, point i on pixel i of a row; its o1 is read back.
    std::vector<Float4> RunVertex(const std::string& vertex, uint32_t points = 1)
    {
        GraphicsSurface* target = FloatTarget(points, 1);
        device->SetVertexShader(Shader(vertex));
        device->SetPixelShader(Shader(kShowPixel));
        std::vector<Vertex> v;
        for (uint32_t i = 0; i < points; ++i)
            v.push_back({2.0f * float(i) / float(points) - 1.0f, 1.0f, 0.5f, 1, float(i), 0, 0, 0});
        Draw(kPointList, v);
        return Read(target, points, 1);
    }

    GlBackend* backend = nullptr;
    gl::GlCounters before;
    GraphicsSystem* system = nullptr;
    GraphicsDevice* device = nullptr;
    GraphicsVertexDeclaration* declaration = nullptr;
    std::vector<GraphicsObject*> made;
};

bool Same(float got, float want)
{
    if (std::isinf(want) || std::isinf(got))
        return got == want;
    return std::fabs(got - want) <= 1e-5f * std::max(1.0f, std::fabs(want));
}

void ExpectFloat4(const Float4& got, const Float4& want, const std::string& what)
{
    for (int c = 0; c < 4; ++c)
        EXPECT_TRUE(Same(got[c], want[c])) << what << ": component " << c << " is " << got[c] << ", not " << want[c];
}

struct InstructionCase
{
    const char* body;
    Float4 want;
};

// The constants every instruction case computes on.
const char* const kPixelDefinitions = "ps_3_0\n"
                                      "def c0, 0.5, -2, 4, 0.25\n"
                                      "def c1, -0.25, 0, 1.5, -1.5\n"
                                      "def c2, 1, 2, 3, 4\n"
                                      "def c3, -0, 0, 2, -0.5\n"
                                      "def c4, 1, 0, 0, 0\n"
                                      "def c5, 0, 2, 0, 0\n"
                                      "def c6, 1, 1, 1, 1\n"
                                      "def c7, 0, 0, 0, -1\n"
                                      "def c8, 3, 0, 4, 7\n";

TEST_F(ShaderTranslatorTest, PixelInstructionsGiveTheDevicesValues)
{
    const InstructionCase cases[] = {
        {"mov oC0, c2", {1, 2, 3, 4}},
        {"mov oC0, c0.wzyx", {0.25f, 4, -2, 0.5f}},
        {"mov oC0, -c1_abs", {-0.25f, -0.0f, -1.5f, -1.5f}},
        {"add oC0, c0, c2", {1.5f, 0, 7, 4.25f}},
        {"add_sat oC0, c0, c2", {1, 0, 1, 1}},
        {"sub oC0, c2, c0", {0.5f, 4, -1, 3.75f}},
        {"mul oC0, c0, c2", {0.5f, -4, 12, 1}},
        {"mad oC0, c0, c2, c2", {1.5f, -2, 15, 5}},
        {"rcp oC0, c0.y", {-0.5f, -0.5f, -0.5f, -0.5f}},
        {"rcp oC0, c3.y", {kInf, kInf, kInf, kInf}},
        {"rsq oC0, c0.z", {0.5f, 0.5f, 0.5f, 0.5f}},
        {"rsq oC0, c0.y", {0.70710678f, 0.70710678f, 0.70710678f, 0.70710678f}},
        {"rsq oC0, c3.x", {kInf, kInf, kInf, kInf}},
        {"dp3 oC0, c0, c2", {8.5f, 8.5f, 8.5f, 8.5f}},
        {"dp4 oC0, c0, c2", {9.5f, 9.5f, 9.5f, 9.5f}},
        {"min oC0, c0, c1", {-0.25f, -2, 1.5f, -1.5f}},
        {"max oC0, c0, c1", {0.5f, 0, 4, 0.25f}},
        {"exp oC0, c0.y", {0.25f, 0.25f, 0.25f, 0.25f}},
        {"log oC0, c0.z", {2, 2, 2, 2}},
        {"log oC0, c0.y", {1, 1, 1, 1}},
        {"log oC0, c3.y", {-kInf, -kInf, -kInf, -kInf}},
        {"lrp oC0, c0.x, c2, c0", {0.75f, 0, 3.5f, 2.125f}},
        {"frc oC0, c1", {0.75f, 0, 0.5f, 0.5f}},
        {"frc oC0, c1.x", {0.75f, 0.75f, 0.75f, 0.75f}},
        {"pow oC0, c0.y, c2.y", {4, 4, 4, 4}},
        {"pow oC0, c0.z, c0.x", {2, 2, 2, 2}},
        {"mov r0, c2.w\ncrs r0.xyz, c2, c0\nmov oC0, r0", {14, -2.5f, -3, 4}},
        {"abs oC0, c1", {0.25f, 0, 1.5f, 1.5f}},
        {"mov r0, c8.w\nnrm r0.xyz, c8\nmov oC0, r0", {0.6f, 0, 0.8f, 7}},
        {"mov r0, c2\nsincos r0.xy, c0.x\nmov oC0, r0", {0.87758256f, 0.47942554f, 3, 4}},
        {"mov r0, c2\nsincos r0.y, c0.x\nmov oC0, r0", {1, 0.47942554f, 3, 4}},
        {"cmp oC0, c3, c2, c1", {1, 2, 3, -1.5f}},
        {"cmp oC0, c1, c2, c0", {0.5f, 2, 3, 0.25f}},
        {"dp2add oC0, c0, c2, c2.w", {0.5f, 0.5f, 0.5f, 0.5f}},
        {"m4x4 oC0, c2, c4", {1, 4, 10, -4}},
        {"mov r0, c6.x\nm4x3 r0.xyz, c2, c4\nmov oC0, r0", {1, 4, 10, 1}},
        {"m3x4 oC0, c2, c4", {1, 4, 6, 0}},
        {"mov r0, c6.x\nm3x3 r0.xyz, c2, c4\nmov oC0, r0", {1, 4, 6, 1}},
        {"mov r0, c6.x\nm3x2 r0.xy, c2, c4\nmov oC0, r0", {1, 4, 1, 1}},
        // A wider write mask still takes only the rows the matrix has.
        {"mov r0, c6.x\nm4x3 r0, c2, c4\nmov oC0, r0", {1, 4, 10, 1}},
        {"mov r0, c6.x\nm3x3 r0, c2, c4\nmov oC0, r0", {1, 4, 6, 1}},
        {"mov r0, c6.x\nm3x2 r0, c2, c4\nmov oC0, r0", {1, 4, 1, 1}},
        // Predicated writes: p0 = (true, false, false, true).
        {"setp_lt p0, c1, c3.y\nmov r0, c2\n(p0) mov r0, c0\n(!p0.y) mov r0.z, c1.z\n(!p0.x) mov r0.y, c1.x\n"
         "mov oC0, r0",
         {0.5f, 2, 1.5f, 0.25f}},
        {"setp_ge p0, c3, c1.y\nmov r0, c4.y\n(p0.z) add r0, r0, c2\nmov oC0, r0", {1, 2, 3, 4}},
        {"mov r0, c4\nif_gt c0.z, c2.x\nmov r0, c2\nelse\nmov r0, c0\nendif\nmov oC0, r0", {1, 2, 3, 4}},
        {"mov r0, c4\nif_lt c0.z, c2.x\nmov r0, c2\nelse\nmov r0, c0\nendif\nmov oC0, r0", {0.5f, -2, 4, 0.25f}},
    };
    for (const InstructionCase& c : cases)
    {
        SCOPED_TRACE(c.body);
        const std::vector<Float4> got = RunPixel(std::string(kPixelDefinitions) + c.body + "\n");
        ExpectFloat4(got[0], c.want, c.body);
    }
}

// texkill takes the pixel away when x, y or z is below 0; -0 is not below it.
TEST_F(ShaderTranslatorTest, TexkillDiscardsOnANegativeComponentOfXyzOnly)
{
    struct Case
    {
        const char* value;
        bool kept;
    };
    const Case cases[] = {{"0, 0, 0, 0", true},   {"-0, -0, -0, -0", true}, {"1, 1, -0.5, 1", false},
                          {"1, -1, 1, 1", false}, {"-1, 1, 1, 1", false},   {"1, 1, 1, -1", true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        const std::vector<Float4> got = RunPixel(std::string("ps_3_0\ndef c0, ") + c.value +
                                                 "\ndef c1, 1, 2, 3, 4\nmov r0, c0\ntexkill r0\nmov oC0, c1\n");
        ExpectFloat4(got[0], c.kept ? Float4{1, 2, 3, 4} : Float4{0, 0, 0, 0}, c.value);
    }
}

const char* const kVertexHead = "vs_3_0\n"
                                "dcl_position v0\n"
                                "dcl_position o0\n"
                                "dcl_texcoord o1\n"
                                "def c0, 0.5, -2, 4, 0.25\n"
                                "def c1, 2, 3, 0, 2\n"
                                "def c2, 1, 2, 3, 4\n"
                                "def c3, 1.5, -1.5, 0, -0\n"
                                "def c4, -0.25, 0, 1.5, -1.5\n"
                                "mov o0, v0\n";

TEST_F(ShaderTranslatorTest, VertexInstructionsGiveTheDevicesValues)
{
    // Device registers 8 to 16 and 255 hold their own number in x.
    for (uint32_t r : {8u, 9u, 10u, 11u, 12u, 13u, 14u, 15u, 16u, 255u})
    {
        const float v[4] = {float(r), float(r) + 0.5f, 0, 1};
        device->SetVertexShaderConstantF(r, v, 1);
    }
    const InstructionCase cases[] = {
        {"mov o1, c2", {1, 2, 3, 4}},
        {"slt o1, c0, c2.y", {1, 1, 0, 1}},
        {"sge o1, c0, c0.x", {1, 0, 1, 0}},
        {"lit o1, c1", {1, 2, 9, 1}},
        {"lit o1, c0", {1, 0.5f, 0, 1}},
        {"dst o1, c1, c2", {1, 6, 0, 4}},
        {"sgn r0, c4, r1, r2\nmov o1, r0", {-1, 0, 1, -1}},
        {"expp o1, c2.y", {4, 4, 4, 4}},
        {"logp o1, c0.z", {2, 2, 2, 2}},
        {"rcp o1, c3.w", {kInf, kInf, kInf, kInf}},
        {"frc o1, c4.x", {0.75f, 0.75f, 0.75f, 0.75f}},
        // mova rounds to the nearest, halves away from 0; relative reads see the device's registers.
        {"mova a0.x, c3.x\nmov o1, c[a0.x + 10]", {12, 12.5f, 0, 1}},
        {"mova a0.x, c3.y\nmov o1, c[a0.x + 14]", {12, 12.5f, 0, 1}},
        {"mova a0.y, c0.x\nmov o1, c[a0.y + 8]", {9, 9.5f, 0, 1}},
        // Past the register file: the last register, and the first.
        {"mova a0.x, c2.w\nmov o1, c[a0.x + 253]", {255, 255.5f, 0, 1}},
        {"mova a0.x, c0.y\nmov o1, c[a0.x + 1]", {0, 0, 0, 0}},
        // The def of c8 shadows the device register only for direct reads.
        {"mov r0, c8\nmova a0.x, c2.x\nadd o1, r0, c[a0.x + 7]", {18, -0.5f, 0, 1}},
    };
    for (const InstructionCase& c : cases)
    {
        SCOPED_TRACE(c.body);
        std::string head = kVertexHead;
        if (std::strstr(c.body, "r0, c8") != nullptr)
            head += "def c8, 10, -9, 0, 0\n";
        const std::vector<Float4> got = RunVertex(head + c.body + "\n");
        ExpectFloat4(got[0], c.want, c.body);
    }
}

// Loops read count, start and step from their integer register; rep reads its count; aL of the
// outer loop comes back after an inner one; breakc leaves the loop; callnz calls on a true bool.
TEST_F(ShaderTranslatorTest, ControlFlowFollowsTheIntegerAndBoolRegisters)
{
    // Device registers c4 to c12: their number in x.
    for (uint32_t r = 4; r <= 12; ++r)
    {
        const float v[4] = {float(r), 1, 0, 0};
        device->SetPixelShaderConstantF(r, v, 1);
    }
    const int32_t loops[4] = {3, 4, 2, 0}; // aL = 4, 6, 8
    device->SetPixelShaderConstantI(1, loops, 1);
    const int32_t yes[2] = {1, 0};
    device->SetPixelShaderConstantB(2, yes, 2);
    const InstructionCase cases[] = {
        // The sum of c[aL] over aL = 4, 6, 8 and the count in y.
        {"mov r0, c0.x\nloop aL, i1\nadd r0.x, r0.x, c[aL].x\nadd r0.y, r0.y, c1.x\nendloop\nmov oC0, r0",
         {18, 3, 0, 0}},
        // Nested: rep 2 inside a loop of 3 (defi), aL of the outer loop used after the inner one.
        {"defi i0, 3, 5, 1, 0\ndefi i2, 2, 0, 0, 0\nmov r0, c0.x\nloop aL, i0\nrep i2\nadd r0.y, r0.y, c1.x\nendrep\n"
         "add r0.x, r0.x, c[aL].x\nendloop\nmov oC0, r0",
         {18, 6, 0, 0}},
        // A loop inside a loop: the inner aL runs from its own start.
        {"defi i0, 2, 4, 4, 0\ndefi i2, 2, 0, 1, 0\nmov r0, c0.x\nloop aL, i0\nloop aL, i2\nadd r0.y, r0.y, c1.x\n"
         "endloop\nadd r0.x, r0.x, c[aL].x\nendloop\nmov oC0, r0",
         {12, 4, 0, 0}},
        // breakc: leave once the sum passes 9.
        {"mov r0, c0.x\nloop aL, i1\nadd r0.x, r0.x, c[aL].x\nbreak_gt r0.x, c1.w\nadd r0.y, r0.y, c1.x\nendloop\n"
         "mov oC0, r0",
         {10, 1, 0, 0}},
        // callnz on b2 (true) and b3 (false), call always; the subroutines write r1.
        {"mov r1, c0.x\ncallnz l1, b2\ncallnz l2, b3\ncall l3\nmov oC0, r1\nret\nlabel l1\nadd r1.x, r1.x, c1.x\nret\n"
         "label l2\nadd r1.y, r1.y, c1.x\nret\nlabel l3\nadd r1.z, r1.z, c1.x\nret",
         {1, 0, 1, 0}},
        // callnz on the predicate, and on its negation.
        {"setp_gt p0, c1.x, c0.x\nmov r1, c0.x\ncallnz l1, p0.x\ncallnz l2, !p0.x\nmov oC0, r1\nret\nlabel l1\n"
         "add r1.x, r1.x, c1.x\nret\nlabel l2\nadd r1.y, r1.y, c1.x\nret",
         {1, 0, 0, 0}},
        // if on a bool register, and a defb.
        {"defb b5, true\nmov r0, c0.x\nif b2\nadd r0.x, r0.x, c1.x\nendif\nif b3\nadd r0.y, r0.y, c1.x\nendif\n"
         "if b5\nadd r0.z, r0.z, c1.x\nendif\nmov oC0, r0",
         {1, 0, 1, 0}},
        // A rep count from the device, and a loop of no passes.
        {"defi i0, 0, 4, 1, 0\nmov r0, c0.x\nrep i1\nadd r0.x, r0.x, c1.x\nendrep\nloop aL, i0\nadd r0.y, r0.y, c1.x\n"
         "endloop\nmov oC0, r0",
         {3, 0, 0, 0}},
    };
    for (const InstructionCase& c : cases)
    {
        SCOPED_TRACE(c.body);
        const std::vector<Float4> got = RunPixel(std::string("ps_3_0\ndef c0, 0, 0, 0, 0\ndef c1, 1, 2, 3, 9\n") +
                                                 c.body + "\n");
        ExpectFloat4(got[0], c.want, c.body);
    }
}

// Two semantics packed in one vertex output register reach two pixel inputs; a semantic the
// vertex program does not write reads as 0.
TEST_F(ShaderTranslatorTest, PackedOutputsLinkBySemantic)
{
    GraphicsSurface* target = FloatTarget(1, 1);
    device->SetVertexShader(Shader("vs_3_0\n"
                                   "dcl_position v0\n"
                                   "dcl_position o0\n"
                                   "dcl_texcoord3 o1.xy\n"
                                   "dcl_color1 o1.zw\n"
                                   "def c0, 1, 2, 3, 4\n"
                                   "mov o0, v0\n"
                                   "mov o1, c0\n"));
    device->SetPixelShader(Shader("ps_3_0\n"
                                  "dcl_color1 v0.zw\n"
                                  "dcl_texcoord3 v1.xy\n"
                                  "dcl_texcoord5 v2\n"
                                  "def c0, 10, 100, 1000, 0\n"
                                  "mul r0, v0, c0.z\n"
                                  "mad r0, v1, c0.x, r0\n"
                                  "mad oC0, v2, c0.y, r0\n"));
    Draw(kTriangleList, Quad());
    ExpectFloat4(Read(target, 1, 1)[0], {10, 20, 3000, 4000}, "packed");
}

// vPos counts pixels from the upper left with whole-number centres; vFace is positive for a
// triangle that runs clockwise on the screen.
TEST_F(ShaderTranslatorTest, PositionAndFaceFollowTheDevice)
{
    const std::vector<Float4> at = RunPixel("ps_3_0\ndcl vPos.xy\nmov oC0.xy, vPos\nmov oC0.zw, vPos.xxyx\n", 4, 2);
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            ExpectFloat4(at[y * 4 + x], {float(x), float(y), float(y), float(x)}, "vPos");
    const char* face = "ps_3_0\ndcl vFace\ndef c0, 1, 2, 0, 0\nif_gt vFace, c0.z\nmov oC0, c0.x\nelse\nmov oC0, c0.y\n"
                       "endif\n";
    const Vertex a{-3, 3, 0.5f, 1, 0, 0, 0, 1}, b{5, 3, 0.5f, 1, 0, 0, 0, 1}, c{-3, -5, 0.5f, 1, 0, 0, 0, 1};
    ExpectFloat4(RunPixel(face, 1, 1, {a, b, c})[0], {1, 1, 1, 1}, "clockwise");
    ExpectFloat4(RunPixel(face, 1, 1, {a, c, b})[0], {2, 2, 2, 2}, "counter-clockwise");
}

// oDepth reaches the depth test: a draw at 0.5 that writes 0.75 lets a later one at 0.5 in front.
TEST_F(ShaderTranslatorTest, DepthOutputIsTheFragmentsDepth)
{
    GraphicsSurface* depth = nullptr;
    ASSERT_EQ(device->CreateDepthStencilSurface(1, 1, 75, 0, 0, 0, &depth), kGraphicsOk);
    Keep(depth);
    GraphicsSurface* target = FloatTarget(1, 1);
    device->SetDepthStencilSurface(depth);
    device->SetRenderState(7, 1);  // depth test
    device->SetRenderState(14, 1); // depth writes
    device->SetRenderState(23, 2); // less
    ASSERT_EQ(device->Clear(0, nullptr, 2, 0, 1.0f, 0), kGraphicsOk);
    device->SetVertexShader(Shader(kPassVertex));
    device->SetPixelShader(Shader("ps_3_0\ndef c0, 0.75, 1, 0, 0\nmov oC0, c0.y\nmov oDepth, c0.x\n"));
    Draw(kTriangleList, Quad());
    device->SetPixelShader(Shader("ps_3_0\ndef c0, 2, 0, 0, 0\nmov oC0, c0.x\n"));
    Draw(kTriangleList, Quad()); // at z 0.5: in front of 0.75
    ExpectFloat4(Read(target, 1, 1)[0], {2, 2, 2, 2}, "the second draw lands");
    device->SetRenderState(7, 0);
    device->SetDepthStencilSurface(nullptr);
}

// dsx and dsy of a coordinate that grows right and down: both positive, one step a pixel.
TEST_F(ShaderTranslatorTest, DerivativesKeepTheDevicesSigns)
{
    const std::vector<Float4> got = RunPixel("ps_3_0\ndcl_texcoord v0\ndsx r0, v0\ndsy r1, v0\n"
                                             "mov oC0.xy, r0\nmov oC0.zw, r1.xxxy\n",
                                             8, 4);
    ExpectFloat4(got[9], {1.0f / 8, 0, 0, 1.0f / 4}, "derivatives");
}

// What the translator refuses, and where it says the fault is.
TEST(ShaderTranslation, RefusedStreamsNameTheOpcodeAndTheWord)
{
    struct Case
    {
        std::vector<uint32_t> words;
        uint32_t opcode, offset;
    };
    using namespace shader;
    const uint32_t good = MakeInstruction(kOpMov, 0, 2, false);
    const Case cases[] = {
        // An opcode outside the table.
        {{kPixelVersion3, MakeInstruction(kOpNop, 0, 0, false), MakeInstruction(200, 0, 0, false), kEndToken}, 200, 2},
        // A reserved register type (raster out, of earlier models).
        {{kVertexVersion3, good, MakeDestination(kRegTemp, 0, 0xF, 0), MakeSource(kRegRasterOut, 0, kIdentitySwizzle, 0),
          kEndToken},
         kOpMov, 1},
        // An earlier model.
        {{0xFFFF0200u, kEndToken}, 0xFFFFFFFFu, 0},
        // An endif with no if.
        {{kPixelVersion3, MakeInstruction(kOpEndIf, 0, 0, false), kEndToken}, kOpEndIf, 1},
        // A sampler past the sixteen of a pixel program.
        {{kPixelVersion3, MakeInstruction(kOpTex, 0, 3, false), MakeDestination(kRegTemp, 0, 0xF, 0),
          MakeSource(kRegTemp, 0, kIdentitySwizzle, 0), MakeSource(kRegSampler, 16, kIdentitySwizzle, 0), kEndToken},
         kOpTex, 1},
        // An else in a rep, with no if.
        {{kPixelVersion3, MakeInstruction(kOpRep, 0, 1, false), MakeSource(kRegConstInt, 0, kIdentitySwizzle, 0),
          MakeInstruction(kOpElse, 0, 0, false), MakeInstruction(kOpEndRep, 0, 0, false), kEndToken},
         kOpElse, 3},
        // A break outside any loop.
        {{kPixelVersion3, MakeInstruction(kOpBreak, 0, 0, false), kEndToken}, kOpBreak, 1},
        // Registers past their files: r40, b16 as a condition, i16 as a loop count.
        {{kPixelVersion3, good, MakeDestination(kRegTemp, 40, 0xF, 0), MakeSource(kRegTemp, 0, kIdentitySwizzle, 0),
          kEndToken},
         kOpMov, 1},
        {{kPixelVersion3, MakeInstruction(kOpIf, 0, 1, false), MakeSource(kRegConstBool, 16, kIdentitySwizzle, 0),
          MakeInstruction(kOpEndIf, 0, 0, false), kEndToken},
         kOpIf, 1},
        {{kVertexVersion3, MakeInstruction(kOpRep, 0, 1, false), MakeSource(kRegConstInt, 16, kIdentitySwizzle, 0),
          MakeInstruction(kOpEndRep, 0, 0, false), kEndToken},
         kOpRep, 1},
        // Judged at the end token: a call of a label with no body, a block left open.
        {{kPixelVersion3, MakeInstruction(kOpCall, 0, 1, false), MakeSource(kRegLabel, 3, kIdentitySwizzle, 0),
          kEndToken},
         kOpCall, 3},
        {{kPixelVersion3, MakeInstruction(kOpIf, 0, 1, false), MakeSource(kRegConstBool, 0, kIdentitySwizzle, 0),
          kEndToken},
         0xFFFFFFFFu, 3},
    };
    for (const Case& c : cases)
    {
        const gl::TranslatedShader t = gl::TranslateShader(c.words.data(), uint32_t(c.words.size() * 4));
        EXPECT_FALSE(t.ok);
        EXPECT_EQ(t.failedOpcode, c.opcode) << t.failure;
        EXPECT_EQ(t.failedOffset, c.offset) << t.failure;
        EXPECT_FALSE(t.failure.empty());
    }
    // Nesting deeper than the translator takes.
    std::string deep = "ps_3_0\ndef c0, 1, 0, 0, 0\n";
    for (int i = 0; i < 30; ++i)
        deep += "if_gt c0.x, c0.y\n";
    deep += "mov oC0, c0\n";
    for (int i = 0; i < 30; ++i)
        deep += "endif\n";
    const std::vector<uint32_t> words = Assemble(deep);
    const gl::TranslatedShader t = gl::TranslateShader(words.data(), uint32_t(words.size() * 4));
    EXPECT_FALSE(t.ok);
    EXPECT_EQ(t.failedOpcode, shader::kOpIfC);
}
// A float texture whose texels are made by `value(face or slice, level, x, y)`.
class SamplingTest : public ShaderTranslatorTest
{
protected:
    template <class Value> GraphicsTexture* Texture(uint32_t kind, uint32_t edge, uint32_t levels, Value value)
    {
        GraphicsTexture* t = nullptr;
        if (kind == GraphicsTexture::kFlat)
            EXPECT_EQ(device->CreateTexture(edge, edge, levels, 0, kFloatTarget, kPoolManaged, &t), kGraphicsOk);
        else if (kind == GraphicsTexture::kCube)
            EXPECT_EQ(device->CreateCubeTexture(edge, levels, 0, kFloatTarget, kPoolManaged, &t), kGraphicsOk);
        else
            EXPECT_EQ(device->CreateVolumeTexture(edge, edge, edge, levels, 0, kFloatTarget, kPoolManaged, &t),
                      kGraphicsOk);
        if (t == nullptr)
            return nullptr;
        Keep(t);
        for (uint32_t level = 0; level < levels; ++level)
        {
            const uint32_t e = std::max(1u, edge >> level);
            if (kind == GraphicsTexture::kVolume)
            {
                GraphicsLockedBox box{};
                EXPECT_EQ(t->LockBox(level, &box, 0), kGraphicsOk);
                for (uint32_t z = 0; z < e; ++z)
                    for (uint32_t y = 0; y < e; ++y)
                        for (uint32_t x = 0; x < e; ++x)
                        {
                            const Float4 v = value(z, level, x, y);
                            std::memcpy(static_cast<uint8_t*>(box.bits) + size_t(z) * box.slicePitch +
                                            size_t(y) * box.rowPitch + x * 16,
                                        v.data(), 16);
                        }
                EXPECT_EQ(t->UnlockBox(level), kGraphicsOk);
                continue;
            }
            for (uint32_t face = 0; face < (kind == GraphicsTexture::kCube ? 6u : 1u); ++face)
            {
                GraphicsLockedRect rect{};
                EXPECT_EQ(t->LockRect(face, level, &rect, 0), kGraphicsOk);
                for (uint32_t y = 0; y < e; ++y)
                    for (uint32_t x = 0; x < e; ++x)
                    {
                        const Float4 v = value(face, level, x, y);
                        std::memcpy(static_cast<uint8_t*>(rect.bits) + size_t(y) * rect.pitch + x * 16, v.data(), 16);
                    }
                EXPECT_EQ(t->UnlockRect(face, level), kGraphicsOk);
            }
        }
        return t;
    }

    // Point sampling, clamped, every level reachable.
    void Bind(uint32_t stage, GraphicsTexture* texture)
    {
        device->SetTexture(stage, texture);
        for (uint32_t state : {1u, 2u, 3u})
            device->SetSamplerState(stage, state, 3);
        for (uint32_t state : {5u, 6u, 7u})
            device->SetSamplerState(stage, state, 1);
    }
};

// Texel (x, y) of level l holds (x, y, l, 1) + 10 l.
Float4 Numbered(uint32_t, uint32_t level, uint32_t x, uint32_t y)
{
    const float l = float(level);
    return {float(x) + 10 * l, float(y) + 10 * l, l, 1};
}

TEST_F(SamplingTest, EachFormOfReadFindsItsTexelAndLevel)
{
    Bind(0, Texture(GraphicsTexture::kFlat, 4, 3, Numbered));
    struct Case
    {
        const char* body;
        Float4 want; // at pixel (1, 2) of a 4x4 target
    };
    const Case cases[] = {
        {"texld r0, v0, s0", {1, 2, 0, 1}},
        // The coordinate times w = 2, divided again.
        {"mul r1, v0, c0.z\nmov r1.w, c0.z\ntexldp r0, r1, s0", {1, 2, 0, 1}},
        // Levels by the w of texldl.
        {"mov r1, v0\nmov r1.w, c0.x\ntexldl r0, r1, s0", {10, 11, 1, 1}},
        {"mov r1, v0\nmov r1.w, c0.z\ntexldl r0, r1, s0", {20, 20, 2, 1}},
        // The bias of texldb on a draw at level 0.
        {"mov r1, v0\nmov r1.w, c0.x\ntexldb r0, r1, s0", {10, 11, 1, 1}},
        // Gradients of two texels a pixel reach level 1, of four level 2.
        {"texldd r0, v0, s0, c1, c2", {10, 11, 1, 1}},
        {"texldd r0, v0, s0, c3, c4", {20, 20, 2, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.body);
        const std::vector<Float4> got = RunPixel(std::string("ps_3_0\ndcl_texcoord v0\ndcl_2d s0\n"
                                                             "def c0, 1, 0, 2, 0\ndef c1, 0.5, 0, 0, 0\n"
                                                             "def c2, 0, 0.5, 0, 0\ndef c3, 1, 0, 0, 0\n"
                                                             "def c4, 0, 1, 0, 0\n") +
                                                     c.body + "\nmov oC0, r0\n",
                                                 4, 4);
        ExpectFloat4(got[2 * 4 + 1], c.want, c.body);
    }
}

TEST_F(SamplingTest, CubeAndVolumeTexturesTakeThreeCoordinates)
{
    // Face f's texels hold f + 1.
    Bind(0, Texture(GraphicsTexture::kCube, 2, 1,
                    [](uint32_t face, uint32_t, uint32_t, uint32_t) { return Float4{float(face + 1), 0, 0, 1}; }));
    const float directions[6][4] = {{1, 0.1f, 0.2f, 0}, {-1, 0.1f, 0.2f, 0}, {0.1f, 1, 0.2f, 0},
                                    {0.1f, -1, 0.2f, 0}, {0.1f, 0.2f, 1, 0},  {0.1f, 0.2f, -1, 0}};
    for (uint32_t face = 0; face < 6; ++face)
    {
        SCOPED_TRACE(face);
        device->SetPixelShaderConstantF(0, directions[face], 1);
        const std::vector<Float4> got = RunPixel("ps_3_0\ndcl_cube s0\ntexld r0, c0, s0\nmov oC0, r0\n");
        ExpectFloat4(got[0], {float(face + 1), 0, 0, 1}, "cube");
    }
    // Texel (x, y) of slice z holds x + 2y + 4z.
    Bind(1, Texture(GraphicsTexture::kVolume, 2, 1, [](uint32_t z, uint32_t, uint32_t x, uint32_t y) {
             return Float4{float(x + 2 * y + 4 * z), 0, 0, 1};
         }));
    const std::vector<Float4> got =
        RunPixel("ps_3_0\ndcl_volume s1\ndef c0, 0.25, 0.75, 0.75, 0\ntexld r0, c0, s1\nmov oC0, r0\n");
    ExpectFloat4(got[0], {6, 0, 0, 1}, "volume");
}

// A vertex program reads the texture of stage 257 through its sampler s0.
TEST_F(SamplingTest, VertexProgramsSampleTheirOwnStages)
{
    Bind(GraphicsDevice::kVertexSamplerStage0, Texture(GraphicsTexture::kFlat, 2, 1, Numbered));
    // A pixel texture elsewhere on stage 0 must not be the one read.
    Bind(0, Texture(GraphicsTexture::kFlat, 2, 1, [](uint32_t, uint32_t, uint32_t, uint32_t) {
             return Float4{-1, -1, -1, -1};
         }));
    const std::vector<Float4> got = RunVertex(std::string(kVertexHead) +
                                              "dcl_2d s0\ndef c5, 0.75, 0.25, 0, 0\ntexldl r0, c5, s0\nmov o1, r0\n");
    ExpectFloat4(got[0], {1, 0, 0, 1}, "stage 257");
    EXPECT_EQ(device->vertexTextures[0] != nullptr, true);
    device->SetTexture(GraphicsDevice::kVertexSamplerStage0, nullptr);
    device->SetTexture(0, nullptr);
}
// A program the translator cannot take is still made, as the device makes it; the log names it
// once, its draws are skipped and counted, and a good program's draw beside it lands.
TEST_F(ShaderTranslatorTest, AnUntranslatableProgramIsMadeLoggedOnceAndItsDrawsSkipped)
{
    const uint32_t bad[] = {shader::kPixelVersion3, shader::MakeInstruction(200, 0, 0, false), shader::kEndToken};
    ::testing::internal::CaptureStderr();
    GraphicsShader* broken = nullptr;
    ASSERT_EQ(device->CreatePixelShader(bad, sizeof bad, &broken), kGraphicsOk);
    Keep(broken);
    GraphicsSurface* target = FloatTarget(2, 1);
    device->SetVertexShader(Shader(kPassVertex));
    GraphicsShader* good = Shader("ps_3_0\ndef c0, 1, 2, 3, 4\nmov oC0, c0\n");
    const gl::GlCounters at = backend->Counters();
    device->SetPixelShader(broken);
    ASSERT_EQ(device->BeginScene(), kGraphicsOk);
    for (int i = 0; i < 2; ++i)
    {
        GraphicsBuffer* vb = nullptr;
        const std::vector<Vertex> quad = Quad(2, 1);
        ASSERT_EQ(device->CreateVertexBuffer(uint32_t(quad.size() * sizeof(Vertex)), kUsageWriteOnly, 0, kPoolManaged,
                                             &vb),
                  kGraphicsOk);
        Keep(vb);
        void* bits = nullptr;
        ASSERT_EQ(vb->Lock(0, 0, &bits, 0), kGraphicsOk);
        std::memcpy(bits, quad.data(), quad.size() * sizeof(Vertex));
        ASSERT_EQ(vb->Unlock(), kGraphicsOk);
        device->SetStreamSource(0, vb, 0, sizeof(Vertex));
        ASSERT_EQ(device->DrawPrimitive(kTriangleList, 0, 2), kGraphicsOk);
    }
    device->SetPixelShader(good);
    Draw(kTriangleList, Quad(2, 1));
    ASSERT_EQ(device->EndScene(), kGraphicsOk);
    const std::string log = ::testing::internal::GetCapturedStderr();
    char hash[16];
    std::snprintf(hash, sizeof hash, "%08x", gl::ShaderHash(bad, sizeof bad));
    const std::string line = std::string("graphics: program ") + hash +
                             " is not translated: opcode 200 at word 1: an opcode outside the table\n";
    EXPECT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(log.find(line), log.rfind(line)) << "logged more than once: " << log;
    EXPECT_EQ(backend->Counters().skippedDraws, at.skippedDraws + 2);
    EXPECT_EQ(backend->Counters().untranslatedDraws, at.untranslatedDraws + 2);
    EXPECT_EQ(backend->Counters().untranslatedPrograms, before.untranslatedPrograms + 1);
    EXPECT_EQ(device->drawCount, 3u);
    ExpectFloat4(Read(target, 2, 1)[1], {1, 2, 3, 4}, "the good draw");
}

// Linked pairs are kept: a second draw of the same pair neither compiles nor links again, and a
// draw without a pixel program links the fixed one that writes 0.
TEST_F(ShaderTranslatorTest, PairsAreLinkedOnceAndADrawWithoutAPixelProgramWritesZero)
{
    GraphicsSurface* target = FloatTarget(1, 1);
    device->SetVertexShader(Shader(kPassVertex));
    device->SetPixelShader(Shader("ps_3_0\ndef c0, 1, 2, 3, 4\nmov oC0, c0\n"));
    const gl::GlCounters first = backend->Counters();
    Draw(kTriangleList, Quad());
    EXPECT_EQ(backend->Counters().shaderCompiles, first.shaderCompiles + 2);
    EXPECT_EQ(backend->Counters().programLinks, first.programLinks + 1);
    Draw(kTriangleList, Quad());
    EXPECT_EQ(backend->Counters().shaderCompiles, first.shaderCompiles + 2);
    EXPECT_EQ(backend->Counters().programLinks, first.programLinks + 1);
    ExpectFloat4(Read(target, 1, 1)[0], {1, 2, 3, 4}, "the pair");
    device->SetPixelShader(nullptr);
    Draw(kTriangleList, Quad());
    EXPECT_EQ(backend->Counters().programLinks, first.programLinks + 2);
    ExpectFloat4(Read(target, 1, 1)[0], {0, 0, 0, 0}, "no pixel program");
}

// Float constants reach the programs through the stage's block, the changed range alone
// uploaded; integer and bool registers are set when they change.
TEST_F(ShaderTranslatorTest, ConstantsOfEveryKindReachTheProgram)
{
    const float a[4] = {1, 2, 3, 4}, b[4] = {5, 6, 7, 8};
    device->SetPixelShaderConstantF(200, a, 1);
    device->SetVertexShaderConstantF(200, b, 1);
    const int32_t ints[4] = {2, 0, 0, 0};
    device->SetPixelShaderConstantI(3, ints, 1);
    const int32_t yes = 1;
    device->SetPixelShaderConstantB(7, &yes, 1);
    const char* pixel = "ps_3_0\ndcl_texcoord v0\ndef c0, 0, 0, 0, 0\ndef c1, 1, 0, 0, 0\nmov r0, c0\n"
                        "rep i3\nadd r0, r0, c200\nendrep\nif b7\nadd r0.x, r0.x, c1.x\nendif\nadd oC0, r0, v0\n";
    const char* vertex = "vs_3_0\ndcl_position v0\ndcl_position o0\ndcl_texcoord o1\nmov o0, v0\nmov o1, c200\n";
    GraphicsSurface* target = FloatTarget(1, 1);
    device->SetVertexShader(Shader(vertex));
    GraphicsShader* summing = Shader(pixel);
    device->SetPixelShader(summing);
    Draw(kTriangleList, Quad());
    ExpectFloat4(Read(target, 1, 1)[0], {8, 10, 13, 16}, "first");
    // One register changed: one upload of it; the next draw sees it.
    const float c[4] = {0, 0, 0, 1};
    device->SetPixelShaderConstantF(200, c, 1);
    const uint64_t uploads = backend->Counters().constantUploads;
    Draw(kTriangleList, Quad());
    EXPECT_EQ(backend->Counters().constantUploads, uploads + 1);
    ExpectFloat4(Read(target, 1, 1)[0], {6, 6, 7, 10}, "second");
    Draw(kTriangleList, Quad());
    EXPECT_EQ(backend->Counters().constantUploads, uploads + 1);

    // The integer and bool registers are the program's own uniforms: set again only when one of
    // them changes, and the program keeps what it was given through a second program's draws.
    const uint64_t set = backend->Counters().uniformUploads;
    Draw(kTriangleList, Quad());
    EXPECT_EQ(backend->Counters().uniformUploads, set);
    const int32_t three[4] = {3, 0, 0, 0};
    device->SetPixelShaderConstantI(3, three, 1);
    Draw(kTriangleList, Quad());
    EXPECT_EQ(backend->Counters().uniformUploads, set + 1);
    ExpectFloat4(Read(target, 1, 1)[0], {6, 6, 7, 11}, "three rounds");
    device->SetPixelShaderConstantF(200, a, 1);
    Draw(kTriangleList, Quad());
    ExpectFloat4(Read(target, 1, 1)[0], {9, 12, 16, 20}, "three rounds of the first");
    const int32_t no = 0;
    device->SetPixelShaderConstantB(7, &no, 1);
    device->SetPixelShader(Shader("ps_3_0\ndcl_texcoord v0\nmov oC0, v0\n"));
    Draw(kTriangleList, Quad());
    device->SetPixelShader(summing);
    device->SetPixelShaderConstantB(7, &yes, 1);
    const uint64_t back = backend->Counters().uniformUploads;
    Draw(kTriangleList, Quad());
    EXPECT_EQ(backend->Counters().uniformUploads, back) << "the bool is back to what the program holds";
    ExpectFloat4(Read(target, 1, 1)[0], {9, 12, 16, 20}, "the first program again");
}

// A strict backend of its own on the shared window, and a vertex program it cannot translate.
void MakeAnUntranslatableProgramUnderAStrictBackend()
{
    SDL_Window* window = gl_test::SharedWindow();
    if (window == nullptr)
        std::exit(3);
    platform::gl::GlHost host = platform::gl::SdlGlHost(window);
    host.strict = true;
    std::string failure;
    std::unique_ptr<GlBackend> strict = GlBackend::Create(host, &failure);
    if (strict == nullptr)
        std::exit(4);
    AttachGraphicsBackend(strict.get());
    GraphicsSystem* system = CreateGraphicsSystem(kSdkVersion);
    GraphicsPresentParameters pp{};
    pp.backBufferWidth = 4;
    pp.backBufferHeight = 4;
    pp.backBufferFormat = 21;
    pp.backBufferCount = 1;
    pp.windowed = 1;
    GraphicsDevice* device = nullptr;
    if (system->CreateDevice(0, 1, nullptr, kCreateHardwareVertexProcessing, &pp, &device) != kGraphicsOk)
        std::exit(5);
    const uint32_t bad[] = {shader::kVertexVersion3, shader::MakeInstruction(200, 0, 0, false), shader::kEndToken};
    GraphicsShader* shader = nullptr;
    device->CreateVertexShader(bad, sizeof bad, &shader);
    std::exit(0);
}

// Under --graphics-strict the first program that cannot be translated ends the process with 1.
TEST(ShaderTranslationStrict, AnUntranslatableProgramEndsAStrictRun)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(MakeAnUntranslatableProgramUnderAStrictBackend(), ::testing::ExitedWithCode(1),
                "is not translated: opcode 200");
}
} // namespace translation_test
