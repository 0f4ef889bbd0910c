/*
 * Plays small hand-built movies through a PliskRenderContext and checks the calls it makes on its
 * draw target, in the order they arrive. The movie builders describe sprites, shapes, mask groups
 * and texts; a loader turns the description into a stored image, and geometry and texture ids are
 * patched in after Start. BeginRender then ties the context to a Recorder, Draw walks the movie,
 * and the tests read constants, samplers and submits back out of the recorded list. The screen
 * transform is shared state outside the context, so the fixture resets it before Init and again
 * after each test.
 */
#include "ui/runtime/plisk/plisk_render.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/text/font_test_support.h"
#include "ui/runtime/plisk/plisk_test_support.h"

namespace
{
using KoMathVPU::Vector4;
using plisk_test::LoadedMovie;
using plisk_test::Movie;
using plisk_test::Sprite;

// Differs from the texture ids used for imports, overrides and fonts below, so a sampler check
// also shows which source a texture came from.
constexpr uint32_t DefaultTexture = 0xD0;

// One flat record serves the different target methods, so a single list keeps the order between
// constants, samplers and submits. What id, a and b mean depends on kind.
struct Call
{
    std::string kind;
    // Constant or sampler number; the sort key for submit, text and begin; the colour for setup;
    // the string length for draw2d and draw3d.
    uint32_t id = 0;
    std::vector<float> values{};
    uint32_t a = 0, b = 0;
    // Set for submits alone and compared as an address. The tests' primitives have no contents, so
    // it must not be dereferenced.
    const void* pointer = nullptr;
};

class Recorder : public PliskDrawTarget
{
public:
    std::vector<Call> calls;

    // Copies the vectors into floats during the call, so later changes to the caller's buffer
    // can't alter the record. Four vectors become 16 values, which is why a matrix is compared as
    // 16 floats.
    void SetConstant(uint32_t id, const Vector4* vectors, uint32_t count) override
    {
        Call c{"constant", id};
        for (uint32_t i = 0; i < count; ++i)
            c.values.insert(c.values.end(), {vectors[i].x, vectors[i].y, vectors[i].z, vectors[i].w});
        calls.push_back(c);
    }
    void SetSampler(uint32_t id, Sampler state, uint32_t texture) override
    {
        Call c{"sampler", id};
        c.a = uint32_t(state);
        c.b = texture;
        calls.push_back(c);
    }
    void SubmitPrimitive(const RenderPrimitive* primitive, int32_t sortKey, uint32_t technique) override
    {
        Call c{"submit", uint32_t(sortKey)};
        c.a = technique;
        c.pointer = primitive;
        calls.push_back(c);
    }
    void DrawItem(const TextBox& box, int32_t sortKey, const DovResource::THandle&, uint32_t technique) override
    {
        Call c{"text", uint32_t(sortKey)};
        c.a = technique;
        c.values = {box.size, box.left, box.top};
        calls.push_back(c);
    }
    // The fixed 256 by 128 size is what the text test expects to find again in constant 97.
    uint32_t FontTexture(const Font*, float* width, float* height) override
    {
        *width = 256.0f;
        *height = 128.0f;
        return 0xF0;
    }
    void Begin(int32_t sortKey, uint32_t technique, int32_t unused) override
    {
        Call c{"begin", uint32_t(sortKey)};
        c.a = technique;
        c.b = uint32_t(unused);
        calls.push_back(c);
    }
    void SetupItem(const DovResource::THandle*, float size, float width, float height, uint32_t colour, float scale,
                         uint32_t horizontalMode, uint32_t verticalMode) override
    {
        Call c{"setup", colour};
        c.values = {size, width, height, scale};
        c.a = horizontalMode;
        c.b = verticalMode;
        calls.push_back(c);
    }
    // Reads one unit past the length, so the caller must hand over terminated text. b should then
    // be 0, which shows that length and terminator agree.
    void Draw2D(float x, float y, const uint16_t* text, uint32_t length, const DisplayState&) override
    {
        Call c{"draw2d", length};
        c.values = {x, y};
        c.a = text[0];
        c.b = text[length];
        calls.push_back(c);
    }
    void Draw3D(const uint16_t*, uint32_t length, const DisplayState&) override
    {
        calls.push_back(Call{"draw3d", length});
    }
    // The qualifier is needed: inside the class the plain name means this method, not the
    // constant.
    uint32_t DefaultTexture() const override { return ::DefaultTexture; }

    std::vector<Call> Of(const std::string& kind) const
    {
        std::vector<Call> out;
        for (const Call& c : calls)
            if (c.kind == kind)
                out.push_back(c);
        return out;
    }
    // The values of the last write of a constant before the index-th submit (-1: the very last).
    std::vector<float> ConstantBefore(uint32_t id, int submit = -1) const
    {
        // Stays empty when the constant was never written, and ExpectValues then fails on the
        // size. A value written for an earlier submit carries over if nothing replaced it.
        std::vector<float> last;
        int submits = 0;
        for (const Call& c : calls)
        {
            // The counter moves on submits alone, because the kind is tested first. For index 1
            // the first submit compares 0 with 1 and the second compares 1 with 1 and stops; -1
            // never matches, so the scan runs to the end.
            if (c.kind == "submit" && submits++ == submit)
                break;
            if (c.kind == "constant" && c.id == id)
                last = c.values;
        }
        return last;
    }
};

// The size assertion leaves this helper before a short list could be indexed out of range. It
// doesn't end the calling test, which goes on with its next check.
void ExpectValues(const std::vector<float>& got, const std::vector<float>& want, const char* what)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_FLOAT_EQ(got[i], want[i]) << what << " [" << i << "]";
}

class PliskRenderTest : public ::testing::Test
{
protected:
    // Init reads the screen transform when it pushes the base state, so the transform has to be
    // set first.
    void SetUp() override
    {
        const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        SetUiScreenTransform(identity);
        context.Init();
    }
    // The first test installs a transform of its own; without this reset it would leak into
    // whatever runs next in the process.
    void TearDown() override
    {
        const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        SetUiScreenTransform(identity);
    }
    PliskRenderContext context;
    Recorder recorder;
};

TEST_F(PliskRenderTest, InitPushesTheBaseStateThroughTheScreenTransform)
{
    EXPECT_EQ(context.depth, 1u);
    // With an identity screen the base state maps a 1280 by 720 canvas to clip space: x / 640 - 1
    // and 1 - y / 360. The corner (1280, 720) lands on (1, -1), with y flipped.
    EXPECT_EQ(context.Top().translation.x, -1.0f);
    EXPECT_EQ(context.Top().translation.y, 1.0f);
    EXPECT_FLOAT_EQ(context.Top().matrix.x, 1.0f / 640.0f);
    EXPECT_EQ(context.Top().matrix.y, 0.0f);
    EXPECT_EQ(context.Top().matrix.z, 0.0f);
    EXPECT_FLOAT_EQ(context.Top().matrix.w, -1.0f / 360.0f);
    EXPECT_EQ(context.Top().multiply.w, 1.0f);
    EXPECT_EQ(context.Top().add.x, 0.0f);
    // This value stands for no override: shapes drawn with it untouched use technique 10, while a
    // context set to 4 submits with 4.
    EXPECT_EQ(context.techniqueOverride, 0x7FFFFFFF);
    EXPECT_EQ(context.sortKey, 0x7FFFFFFF);
    EXPECT_EQ(context.mode3d, 0);
    EXPECT_EQ(context.maskCount, 0);
    EXPECT_TRUE(context.textMaterial.IsNull());
    // Screen rows (2, 0.5, -), (0.25, 3, -), translation (10, 20).
    const float screen[9] = {2.0f, 0.5f, 0.0f, 0.25f, 3.0f, 0.0f, 10.0f, 20.0f, 1.0f};
    SetUiScreenTransform(screen);
    context.Init();
    const DisplayState& t = context.Top();
    // The base state is multiplied as a row vector by the screen rows, so each base axis picks up
    // one row. Translation (-1, 1) becomes -1 * 2 + 1 * 0.25 + 10 = 8.25 in x and -1 * 0.5 + 1 * 3
    // + 20 = 22.5 in y.
    EXPECT_FLOAT_EQ(t.matrix.x, 2.0f / 640.0f);
    EXPECT_FLOAT_EQ(t.matrix.y, 0.5f / 640.0f);
    EXPECT_FLOAT_EQ(t.matrix.z, -0.25f / 360.0f);
    EXPECT_FLOAT_EQ(t.matrix.w, -3.0f / 360.0f);
    EXPECT_FLOAT_EQ(t.translation.x, -2.0f + 0.25f + 10.0f);
    EXPECT_FLOAT_EQ(t.translation.y, -0.5f + 3.0f + 20.0f);
}

TEST_F(PliskRenderTest, CompositionOfAChildUnderItsParent)
{
    // The initialiser order is translation, matrix, add, multiply. Unequal matrix entries make a
    // swapped operand or a transposed matrix show up in the result.
    DisplayState parent{{5, 6, 7, 8}, {2, 3, 4, 5}, {0.1f, 0.2f, 0.3f, 0.4f}, {0.5f, 2, 4, 0.25f}};
    DisplayState local{{1, -2, 9, 9}, {1, 2, 3, -1}, {0.5f, 0.5f, 0.5f, -0.5f}, {2, 0.5f, 0.25f, 4}};
    const DisplayState c = PliskCompose(local, parent);
    // The local matrix goes on the left: the four results are 10, 13, 2 and 4. The local
    // translation passes through the parent's matrix before the parent's own is added, which gives
    // -1 for both x and y.
    EXPECT_FLOAT_EQ(c.matrix.x, 1 * 2 + 2 * 4);
    EXPECT_FLOAT_EQ(c.matrix.y, 1 * 3 + 2 * 5);
    EXPECT_FLOAT_EQ(c.matrix.z, 3 * 2 + -1 * 4);
    EXPECT_FLOAT_EQ(c.matrix.w, 3 * 3 + -1 * 5);
    EXPECT_FLOAT_EQ(c.translation.x, 1 * 2 + -2 * 4 + 5);
    EXPECT_FLOAT_EQ(c.translation.y, 1 * 3 + -2 * 5 + 6);
    // z and w come from the parent; the local 9s are dropped.
    EXPECT_FLOAT_EQ(c.translation.z, 7);
    EXPECT_FLOAT_EQ(c.translation.w, 8);
    // Adds are summed without scaling by the parent's multiply: 0.5 + 0.1 = 0.6, where scaling
    // first would give 0.35. Multiplies are plain products, chosen here to come out at 1.
    EXPECT_FLOAT_EQ(c.add.x, 0.6f);
    EXPECT_FLOAT_EQ(c.add.w, -0.1f);
    EXPECT_FLOAT_EQ(c.multiply.x, 1.0f);
    EXPECT_FLOAT_EQ(c.multiply.y, 1.0f);
    EXPECT_FLOAT_EQ(c.multiply.z, 1.0f);
    EXPECT_FLOAT_EQ(c.multiply.w, 1.0f);
}

// A root whose one draw group draws child "kid" (with one shape) and two shapes of its own.
Movie ShapesMovie()
{
    Movie m;
    m.unnamedImports = 2;
    // Each vertex is x, y, u, v. Mask shapes read them as opposite corners of a rectangle; drawn
    // shapes are submitted by primitive instead.
    m.vertices = {{10, 20, 0.0f, 0.25f}, {30, 60, 1.0f, 0.75f}, {0, 0, 0, 0}, {5, 5, 0.5f, 0.5f}};
    Sprite root;
    root.frames.resize(1);
    root.frames[0].visible[0] = 1;
    root.children = {{1, "kid"}};
    // A record holds the primitive index, the first mask vertex and the texture import. A texture
    // index of -1 selects the default texture.
    root.shapes = {PliskShapeRecord{1, 0, 1, 0}, PliskShapeRecord{0, 0, -1, 0}};
    // After the flags come three pairs of first index and count, for children, shapes and texts.
    // This group covers child 0 and shapes 0 and 1.
    root.groups = {PliskDrawGroup{0, 0, 1, 0, 2, 0, 0}};
    // Display states are numbered with children first and shapes after them, so state 0 is the kid
    // and state 1 is shape 0. The targets are out of order on purpose of the check below: the
    // first placement goes to shape 0, the second to the kid.
    root.frames[0].transformTargets = {1, 0};
    root.frames[0].transforms = plisk_test::Placement(2, 0, 0, 3, 100, 50);
    auto second = plisk_test::Placement(1, 0, 0, 1, 4, 8);
    // Placements lie back to back in one float array, eight floats each, and pair up with the
    // targets by position.
    root.frames[0].transforms.insert(root.frames[0].transforms.end(), second.begin(), second.end());
    Sprite kid;
    kid.frames.resize(1);
    kid.shapes = {PliskShapeRecord{2, 0, 0, 0}};
    kid.groups = {PliskDrawGroup{0, 0, 0, 0, 1, 0, 0}};
    m.sprites = {root, kid};
    return m;
}

// The geometry import: a primitive table in the movie's low block, after the image.
struct Primitives
{
    // Call it after the movie is loaded and before Draw. It writes into the movie's own block and
    // owns nothing, so the LoadedMovie has to outlive it.
    explicit Primitives(LoadedMovie& loaded)
    {
        // Rounds the image size up to the next multiple of 16, so a size of 100 puts the table at
        // offset 112, clear of the image's bytes.
        uint8_t* at = loaded.Resource().Data() + ((loaded.Size() + 15) & ~15u);
        table = reinterpret_cast<PliskPrimitiveTable*>(at);
        // Clears the table and the pointer list behind it at offset 32, so it has to run before
        // the entries are set.
        std::memset(at, 0, 64);
        Ptr32<const RenderPrimitive>* list = reinterpret_cast<Ptr32<const RenderPrimitive>*>(at + 32);
        // These are just distinct addresses, 16 bytes apart, with no primitive behind them;
        // primitive 2 sits at offset 160 from the table. The recorder keeps the pointer and never
        // reads through it.
        for (uint32_t i = 0; i < 3; ++i)
            list[i].Set(reinterpret_cast<const RenderPrimitive*>(at + 128 + 16 * i));
        table->primitives.Set(list);
        loaded.Image()->geometryImport.Set(table);
        // Fills the two unnamed imports with texture ids that the sampler checks can recognise.
        loaded.Image()->imports.Get()[0] = 0xA0;
        loaded.Image()->imports.Get()[1] = 0xA1;
    }
    const void* Primitive(uint32_t i) const { return reinterpret_cast<const uint8_t*>(table) + 128 + 16 * i; }
    PliskPrimitiveTable* table;
};

TEST_F(PliskRenderTest, ShapesAreSubmittedWithTheirTransformColoursAndTexture)
{
    LoadedMovie loaded(ShapesMovie());
    ASSERT_TRUE(loaded.Start());
    Primitives primitives(loaded);
    context.sortKey = 77;
    // Added to the finished translation in clip units, after composition, so the placement's scale
    // doesn't touch it.
    context.offset = {0.5f, 0.25f, 3.0f, 0.0f};
    // The second argument picks the text path: 0 hands a whole text box to DrawItem, 1 goes
    // through Begin, SetupItem and a draw call. Shapes are submitted with 0 here.
    context.BeginRender(&recorder, 0);
    context.Draw(loaded.movie);
    context.EndRender();
    EXPECT_EQ(context.target, nullptr);
    const std::vector<Call> submits = recorder.Of("submit");
    ASSERT_EQ(submits.size(), 3u);
    // The child's shape first (primitive 2, texture import 0), then the root's two.
    EXPECT_EQ(submits[0].pointer, primitives.Primitive(2));
    EXPECT_EQ(submits[1].pointer, primitives.Primitive(1));
    EXPECT_EQ(submits[2].pointer, primitives.Primitive(0));
    for (const Call& c : submits)
    {
        EXPECT_EQ(c.id, 77u);
        // 10 is the technique of an unmasked shape; the mask tests see 11 while a mask is active.
        EXPECT_EQ(c.a, 10u);
    }
    const std::vector<Call> samplers = recorder.Of("sampler");
    ASSERT_EQ(samplers.size(), 3u);
    EXPECT_EQ(samplers[0].id, 3u);
    EXPECT_EQ(samplers[0].b, 0xA0u);
    EXPECT_EQ(samplers[1].b, 0xA1u);
    EXPECT_EQ(samplers[2].b, DefaultTexture) << "a negative index draws with the default texture";
    // Shape 0 of the root sits under placement (2, 0, 0, 3) + (4, 8)... its state is index 1.
    const float a = 1.0f / 640.0f, d = -1.0f / 360.0f;
    // The 2 by 2 matrix fills the start of the first two rows and the translation sits in floats
    // 12 to 15. For shape 0, float 12 is -1 + 100 / 640 + 0.5 = -0.34375.
    ExpectValues(recorder.ConstantBefore(0, 1),
                 {2 * a, 0, 0, 0, 0, 3 * d, 0, 0, 0, 0, 0, 0, -1 + 100 * a + 0.5f, 1 + 50 * d + 0.25f, 3.0f, 1.0f},
                 "shape 0's final transform");
    ExpectValues(recorder.ConstantBefore(0, 0),
                 {a, 0, 0, 0, 0, d, 0, 0, 0, 0, 0, 0, -1 + 4 * a + 0.5f, 1 + 8 * d + 0.25f, 3.0f, 1.0f},
                 "the child's shape under the child's placement");
    ExpectValues(recorder.ConstantBefore(87, 0), {0, 0, 0, 0}, "add");
    ExpectValues(recorder.ConstantBefore(88, 0), {1, 1, 1, 1}, "multiply");
    ExpectValues(recorder.ConstantBefore(10, 0), std::vector<float>(16, 0.0f), "matrix block");
    // Constants 0, 10, 87, 88, sampler 3, submit.
    const char* order[] = {"constant", "constant", "constant", "constant", "sampler", "submit"};
    // Constants and sampler have to be in place when the primitive is submitted, so the order
    // matters as much as the values.
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(recorder.calls[i].kind, order[i]) << i;
    EXPECT_EQ(recorder.calls[1].id, 10u);
    EXPECT_EQ(recorder.calls[2].id, 87u);
    EXPECT_EQ(recorder.calls[3].id, 88u);
    // Back at the base state: the walk popped as many states as it pushed.
    EXPECT_EQ(context.depth, 1u);
}

TEST_F(PliskRenderTest, OverridesAndExtraTextures)
{
    LoadedMovie loaded(ShapesMovie());
    ASSERT_TRUE(loaded.Start());
    Primitives primitives(loaded);
    context.techniqueOverride = 4;
    // Replaces the texture of the shape itself, so the import ids no longer appear on sampler 3.
    context.textureOverride = 0xEE;
    context.extraTextureA = 0xE1;
    context.extraTextureB = 0xE2;
    context.BeginRender(&recorder, 0);
    context.Draw(loaded.movie);
    for (const Call& c : recorder.Of("submit"))
        EXPECT_EQ(c.a, 4u);
    const std::vector<Call> samplers = recorder.Of("sampler");
    // Three shapes with three samplers each. With no extra textures set, the same movie binds just
    // sampler 3 for each shape.
    ASSERT_EQ(samplers.size(), 9u);
    EXPECT_EQ(samplers[0].b, 0xEEu);
    EXPECT_EQ(samplers[1].id, 6u);
    EXPECT_EQ(samplers[1].b, 0xE1u);
    EXPECT_EQ(samplers[2].id, 7u);
    EXPECT_EQ(samplers[2].b, 0xE2u);
}

TEST_F(PliskRenderTest, AChildWithoutAlphaIsSkippedWithItsSubtree)
{
    struct Case
    {
        float multiplyAlpha, addAlpha;
        bool visible;
        size_t submits;
    };
    // The kid is drawn when it is visible and its multiply and add alpha sum to more than zero:
    // 0.25 - 0.5 = -0.25 skips it, 0 + 0.01 keeps it. The root's two shapes are drawn either way,
    // so the count is 3 or 2.
    const Case cases[] = {{1, 0, true, 3}, {0, 0, true, 2}, {0.25f, -0.5f, true, 2}, {0, 0.01f, true, 3},
                          {1, 0, false, 2}};
    for (const Case& c : cases)
    {
        LoadedMovie loaded(ShapesMovie());
        ASSERT_TRUE(loaded.Start());
        Primitives primitives(loaded);
        loaded.Root()->displayStates[0].multiply.w = c.multiplyAlpha;
        loaded.Root()->displayStates[0].add.w = c.addAlpha;
        loaded.Root()->children[0].SetVisible(c.visible);
        Recorder r;
        context.BeginRender(&r, 0);
        context.Draw(loaded.movie);
        EXPECT_EQ(r.Of("submit").size(), c.submits) << c.multiplyAlpha << " " << c.addAlpha;
        // Shapes have no alpha test of their own.
        loaded.Root()->displayStates[1].multiply.w = 0.0f;
    }
}

TEST_F(PliskRenderTest, GroupMasksPickWhatEachGroupDraws)
{
    Movie m = ShapesMovie();
    // The three masks are for children, shapes and texts. The value 2 has bit 1 set, which selects
    // shape 1, and that shape uses primitive 0.
    m.sprites[0].groupMasks = {0, 2, 0}; // no child, only the second shape
    LoadedMovie loaded(m);
    ASSERT_TRUE(loaded.Start());
    Primitives primitives(loaded);
    context.BeginRender(&recorder, 0);
    context.Draw(loaded.movie);
    const std::vector<Call> submits = recorder.Of("submit");
    ASSERT_EQ(submits.size(), 1u);
    EXPECT_EQ(submits[0].pointer, primitives.Primitive(0));
}

// A mask group of two shapes, a group drawing shape 2, a group with bit 1, a group drawing shape 3.
Movie MaskMovie()
{
    Movie m = ShapesMovie();
    Sprite& root = m.sprites[0];
    // Without children, the shapes' display states start at 0, so the single placement below
    // reaches shape 0.
    root.children.clear();
    root.frames[0].visible[0] = 0;
    // The second field now matters: mask shape 0 takes vertices 0 and 1, mask shape 1 takes
    // vertices 2 and 3.
    root.shapes = {PliskShapeRecord{0, 0, 0, 0}, PliskShapeRecord{0, 2, 1, 0}, PliskShapeRecord{1, 0, -1, 0},
                   PliskShapeRecord{2, 0, -1, 0}};
    root.groups = {PliskDrawGroup{PliskDrawGroup::MaskGroup, 0, 0, 0, 2, 0, 0}, PliskDrawGroup{0, 0, 0, 2, 1, 0, 0},
                   PliskDrawGroup{PliskDrawGroup::EndMasks, 0, 0, 0, 0, 0, 0}, PliskDrawGroup{0, 0, 0, 3, 1, 0, 0}};
    root.frames[0].transformTargets = {0};
    // The off-diagonal 0.5s are there to show that a mask rectangle ignores them.
    root.frames[0].transforms = plisk_test::Placement(2, 0.5f, 0.5f, 3, 100, 50);
    return m;
}

TEST_F(PliskRenderTest, MaskShapesBecomeRectanglesThatModulateUntilPopped)
{
    LoadedMovie loaded(MaskMovie());
    ASSERT_TRUE(loaded.Start());
    Primitives primitives(loaded);
    context.BeginRender(&recorder, 0);
    context.Draw(loaded.movie);
    const std::vector<Call> submits = recorder.Of("submit");
    ASSERT_EQ(submits.size(), 2u) << "mask shapes are never drawn";
    EXPECT_EQ(submits[0].pointer, primitives.Primitive(1));
    EXPECT_EQ(submits[0].a, 11u);
    EXPECT_EQ(submits[1].pointer, primitives.Primitive(2));
    EXPECT_EQ(submits[1].a, 10u);
    ExpectValues(recorder.ConstantBefore(90, 0), {1, 1, 0, 0}, "both lanes while masked");
    ExpectValues(recorder.ConstantBefore(90, 1), {0, 0, 0, 0}, "popped");
    // Slot 0: the first shape under placement (2, 0.5, 0.5, 3) + (100, 50): only the diagonal.
    const float a = 1.0f / 640.0f, d = -1.0f / 360.0f;
    const float tx = -1 + 100 * a, ty = 1 + 50 * d;
    // A corner is the scaled vertex plus the translation. In x that gives -0.8125 and -0.75, a
    // width of 0.0625 and a stored reciprocal of 16. In y the axis is flipped, so the height is
    // -1/3 and the reciprocal -3; the sign is kept.
    const float x0 = tx + 2 * a * 10, y0 = ty + 3 * d * 20, x1 = tx + 2 * a * 30, y1 = ty + 3 * d * 60;
    ExpectValues(recorder.ConstantBefore(91, 0), {x0, y0, x1, y1, 0.0f, 0.25f, 1.0f, 0.75f, 1 / (x1 - x0), 1 / (y1 - y0), 0, 0},
                 "slot 0");
    // Slot 1: shape 1 (state 1, default placement), vertices 2 and 3.
    const float sx1 = -1 + a * 5, sy1 = 1 + d * 5;
    // Each slot takes three vectors (corners, texture coordinates, reciprocal size), so slot 1
    // starts at 91 + 3 = 94. Its reciprocals are 640 / 5 = 128 and -360 / 5 = -72.
    ExpectValues(recorder.ConstantBefore(94, 0), {-1, 1, sx1, sy1, 0, 0, 0.5f, 0.5f, 1 / (sx1 + 1), 1 / (sy1 - 1), 0, 0},
                 "slot 1");
    ExpectValues(recorder.ConstantBefore(91, 1), std::vector<float>(12, 0.0f), "slot 0 cleared");
    // The slots' textures are the shapes'; cleared slots go back to the default texture.
    std::vector<Call> slot0, slot1;
    for (const Call& c : recorder.Of("sampler"))
        (c.id == 4 ? slot0 : c.id == 5 ? slot1 : slot0).push_back(c);
    // Two of the ten bindings are the drawn shapes' own textures; the other eight are for the mask
    // slots.
    EXPECT_EQ(recorder.Of("sampler").size(), 4u * 2 + 2);
    EXPECT_EQ(context.maskCount, 0);
    EXPECT_EQ(context.maskGroupCount, 0u);
    EXPECT_EQ(context.depth, 1u);
    EXPECT_EQ(context.masks[0].texture, DefaultTexture);
}

TEST_F(PliskRenderTest, ThirdMaskAndThirdOpenGroupAreSkipped)
{
    Movie m = MaskMovie();
    Sprite& root = m.sprites[0];
    root.shapes.push_back(PliskShapeRecord{0, 0, -1, 0});
    // The first group fills both mask slots. The second still opens, though its shape finds no
    // slot, and the third is refused. Two EndMasks groups therefore close everything, and the last
    // shape must be back on technique 10.
    root.groups = {PliskDrawGroup{PliskDrawGroup::MaskGroup, 0, 0, 0, 2, 0, 0},
                   PliskDrawGroup{PliskDrawGroup::MaskGroup, 0, 0, 4, 1, 0, 0}, // a third mask: no slot left
                   PliskDrawGroup{PliskDrawGroup::MaskGroup, 0, 0, 4, 1, 0, 0}, // a third open group
                   PliskDrawGroup{0, 0, 0, 2, 1, 0, 0}, PliskDrawGroup{PliskDrawGroup::EndMasks, 0, 0, 0, 0, 0, 0},
                   PliskDrawGroup{PliskDrawGroup::EndMasks, 0, 0, 0, 0, 0, 0}, PliskDrawGroup{0, 0, 0, 3, 1, 0, 0}};
    LoadedMovie loaded(m);
    ASSERT_TRUE(loaded.Start());
    Primitives primitives(loaded);
    context.BeginRender(&recorder, 0);
    context.Draw(loaded.movie);
    const std::vector<Call> submits = recorder.Of("submit");
    ASSERT_EQ(submits.size(), 2u);
    EXPECT_EQ(submits[0].a, 11u);
    EXPECT_EQ(submits[1].a, 10u);
    EXPECT_EQ(context.maskCount, 0);
    EXPECT_EQ(context.maskGroupCount, 0u);
}

TEST_F(PliskRenderTest, NestingPastTheStackSkipsTheSubtree)
{
    EXPECT_EQ(context.depth, 1u);
    // The base state already holds one entry, so StackEntries - 1 pushes fill the stack. The next
    // push reports false and leaves the depth at 33.
    for (uint32_t i = 1; i < PliskRenderContext::StackEntries; ++i)
        EXPECT_TRUE(context.PushComposed(context.Top()));
    EXPECT_FALSE(context.PushComposed(context.Top()));
    EXPECT_EQ(context.depth, 33u);
    // 32 pops bring the depth from 33 to 1; the remaining eight must change nothing.
    for (uint32_t i = 0; i < 40; ++i)
        context.Pop();
    EXPECT_EQ(context.depth, 1u) << "the base state stays";
}

class PliskRenderTextTest : public PliskRenderTest
{
protected:
    Movie TextMovie(uint8_t alignment)
    {
        Movie m;
        m.fonts = {{"style", 20.0f}};
        Sprite root;
        root.frames.resize(1);
        plisk_test::Text t{"label"};
        t.alignment = alignment;
        // Left, top, right, bottom: a box 200 wide and 50 high, which the setup call reports
        // later.
        t.rect[0] = 100;
        t.rect[1] = 40;
        t.rect[2] = 300;
        t.rect[3] = 90;
        root.texts = {t};
        root.groups = {PliskDrawGroup{0, 0, 0, 0, 0, 0, 1}};
        root.frames[0].transformTargets = {0};
        // (640, 360) is the canvas centre, so the text's state lands on (0, 0) in clip space and
        // positions are easy to work out by hand.
        root.frames[0].transforms = plisk_test::Placement(1, 0, 0, 1, 640, 360);
        m.sprites = {root};
        return m;
    }
    // Stands in for a font manager, which these tests don't pass to Start. The box keeps the
    // address of the fixture's handle, so handle and font resource have to live as long as the
    // movie is drawn.
    void GiveFont(LoadedMovie& loaded)
    {
        fontResource.PointAt(font.Address(), font.Get()->size);
        handle = fontResource.Handle();
        loaded.Root()->texts[0].box.font = &handle;
    }
    font_test::FixtureFont font{{{'A', 1.0f, 0.0f, 1.0f}, {' ', 0.25f, 0.0f, 0.25f}}};
    plisk_test::LowResource fontResource;
    DovResource::THandle handle;
};

TEST_F(PliskRenderTextTest, ATextWithoutAFontIsNotDrawn)
{
    LoadedMovie loaded(TextMovie(0));
    ASSERT_TRUE(loaded.Start());
    context.BeginRender(&recorder, 0);
    context.Draw(loaded.movie);
    // Runs the second text path as well: neither may emit anything, not even a constant, when the
    // box has no font.
    context.BeginRender(&recorder, 1);
    context.Draw(loaded.movie);
    EXPECT_TRUE(recorder.calls.empty());
}

TEST_F(PliskRenderTextTest, TheTextRendererGetsZeroMasksAndTheFontTextureSize)
{
    LoadedMovie loaded(TextMovie(0));
    ASSERT_TRUE(loaded.Start());
    GiveFont(loaded);
    PliskSetFitMode(loaded.Root()->texts, 1);
    // At size 20 these 25 letters are too wide for the 200 unit box, so fitting has to choose a
    // smaller size.
    PliskSetText(loaded.Root()->texts, "AAAAAAAAAAAAAAAAAAAAAAAAA");
    context.sortKey = 5;
    context.techniqueOverride = 3; // shapes only
    context.BeginRender(&recorder, 0);
    context.Draw(loaded.movie);
    const std::vector<Call> texts = recorder.Of("text");
    ASSERT_EQ(texts.size(), 1u);
    // The technique override of 3 is ignored here; texts keep technique 10.
    EXPECT_EQ(texts[0].a, 10u);
    EXPECT_EQ(texts[0].id, 5u);
    EXPECT_FLOAT_EQ(texts[0].values[0], loaded.Root()->texts[0].box.fittedSize) << "drawn at the fitted size";
    EXPECT_LT(texts[0].values[0], 20.0f);
    // One write of seven vectors covers the mask constants 90 to 96, so no mask left from a shape
    // can cut into the text.
    ExpectValues(recorder.ConstantBefore(90), std::vector<float>(28, 0.0f), "90 to 96");
    ExpectValues(recorder.ConstantBefore(97), {256, 128, 0, 0}, "font texture size");
    const std::vector<Call> samplers = recorder.Of("sampler");
    ASSERT_EQ(samplers.size(), 1u);
    EXPECT_EQ(samplers[0].id, 3u);
    EXPECT_EQ(samplers[0].a, uint32_t(PliskDrawTarget::Sampler::Font));
    EXPECT_EQ(samplers[0].b, 0xF0u);
}

TEST_F(PliskRenderTextTest, TheStringRendererAnchorsInScreenUnits)
{
    struct Case
    {
        uint8_t code;        // the file's alignment code
        float anchorX;       // in the box
        uint32_t horizontal; // mode
    };
    // Code 2 anchors at the middle, (100 + 300) / 2 = 200, code 1 at the right edge, and code 3
    // behaves like code 0 at the left edge.
    const Case cases[] = {{0, 100, 0}, {2, 200, 2}, {1, 300, 1}, {3, 100, 0}};
    for (const Case& c : cases)
    {
        LoadedMovie loaded(TextMovie(c.code));
        ASSERT_TRUE(loaded.Start());
        GiveFont(loaded);
        // Three UTF-8 bytes after decoding: one for the letter A and two for a single accented
        // letter, which makes two UTF-16 units.
        PliskSetText(loaded.Root()->texts, "A\xC3\xA9");
        loaded.Root()->texts[0].box.colour = 0x11223344u;
        Recorder r;
        context.BeginRender(&r, 1);
        context.Draw(loaded.movie);
        ASSERT_EQ(r.Of("begin").size(), 1u);
        EXPECT_EQ(r.Of("begin")[0].a, 10u);
        // -1 means there is no second technique.
        EXPECT_EQ(r.Of("begin")[0].b, uint32_t(-1));
        const std::vector<Call> setup = r.Of("setup");
        ASSERT_EQ(setup.size(), 1u);
        ExpectValues(setup[0].values, {20, 200, 50, 1}, "size, box, scale");
        EXPECT_EQ(setup[0].id, 0x11223344u);
        EXPECT_EQ(setup[0].a, c.horizontal) << int(c.code);
        EXPECT_EQ(setup[0].b, 0u);
        const std::vector<Call> draws = r.Of("draw2d");
        ASSERT_EQ(draws.size(), 1u);
        // The text's state puts it at (640, 360): the screen centre, (0, 0) in clip units.
        EXPECT_NEAR(draws[0].values[0], 640.0f + c.anchorX, 1e-3f) << int(c.code);
        // The clip position is turned back into canvas units: (1 - 0) * 360 = 360, plus the box
        // top of 40. The trip through clip space rounds, hence the tolerance.
        EXPECT_NEAR(draws[0].values[1], 360.0f + 40.0f, 1e-3f);
        EXPECT_EQ(draws[0].id, 2u) << "two UTF-16 units";
        EXPECT_EQ(draws[0].a, uint32_t('A'));
        EXPECT_EQ(draws[0].b, 0u);
    }
}

TEST_F(PliskRenderTextTest, ThreeDModeDrawsThroughDraw3D)
{
    LoadedMovie loaded(TextMovie(0));
    ASSERT_TRUE(loaded.Start());
    GiveFont(loaded);
    // Applies to the string renderer's path, chosen by the 1 passed to BeginRender, and swaps the
    // final draw call.
    context.mode3d = 1;
    context.BeginRender(&recorder, 1);
    context.Draw(loaded.movie);
    EXPECT_EQ(recorder.Of("draw3d").size(), 1u);
    EXPECT_TRUE(recorder.Of("draw2d").empty());
}
} // namespace
