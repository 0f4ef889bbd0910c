/*
 * Walks a Plisk movie's instance tree and turns each visible shape and text into calls on a
 * PliskDrawTarget. Init must run first, because it builds the base state that later pushes compose
 * with; BeginRender then supplies the target, Draw starts the recursion and EndRender drops the
 * target. On the way down, PushComposed and Pop keep the current transform and colour on top of
 * the stack, where the draw helpers read it. Shapes in mask groups fill two shared mask slots
 * instead of being drawn, and those slots affect the technique of what follows. PliskViewTarget
 * forwards the calls to the render context, view and text code.
 */
#include "ui/runtime/plisk/plisk_render.h"

#include <cstring>

#include "render/packets/draw_packets.h"
#include "render/packets/shader_constant_registry.h"
#include "render/text/font.h"
#include "render/text/text_drawing.h"
#include "ui/runtime/ui_constants.h"

using KoMathVPU::Vector4;

namespace
{
// Row-major with the translation in elements 6 and 7. Init multiplies it into the base state, so a
// new matrix has no effect on a context until its next Init.
float g_uiScreenTransform[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

const Vector4& PliskZero = UiConstants::ZeroVector;

// The range test comes first because shifting a 32-bit word by 32 or more is undefined. Items past
// the 32nd in a group therefore count as hidden. Word 5 (binary 101) shows items 0 and 2.
bool PliskGroupBit(uint32_t word, uint32_t k)
{
    return k < 32 && (word >> k & 1) != 0;
}

// UTF-8 to UTF-16 into at most `capacity` units (the last one the terminator); bad bytes skipped.
uint32_t PliskToUtf16(const char* text, uint16_t* out, uint32_t capacity)
{
    uint32_t n = 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    // Keeping one unit free guarantees room for the terminator written after the loop, so capacity
    // must be at least 1.
    while (*p != 0 && n + 1 < capacity)
    {
        uint32_t code = *p;
        uint32_t extra = 0;
        // The lead byte gives the number of continuation bytes, and its marker bits are masked
        // off. C3 A9 starts as 3 with one extra byte, then 3 << 6 | 0x29 gives U+00E9.
        if (code >= 0xF0)
            code &= 0x07, extra = 3;
        else if (code >= 0xE0)
            code &= 0x0F, extra = 2;
        else if (code >= 0xC0)
            code &= 0x1F, extra = 1;
        else if (code >= 0x80)
        {
            ++p;
            continue;
        }
        ++p;
        bool bad = false;
        for (uint32_t i = 0; i < extra; ++i)
        {
            // The string's terminator fails this test too, so a sequence cut off at the end never
            // reads past it. The offending byte isn't consumed; the outer loop looks at it again
            // as a possible lead byte.
            if ((*p & 0xC0) != 0x80)
            {
                bad = true;
                break;
            }
            code = code << 6 | (*p++ & 0x3F);
        }
        if (bad)
            continue;
        if (code >= 0x10000)
        {
            // A surrogate pair needs two units plus the terminator, so the text ends here rather
            // than with half a pair. U+1F600 becomes 0xF600 after the subtraction, then D83D DE00.
            if (n + 2 >= capacity)
                break;
            code -= 0x10000;
            out[n++] = uint16_t(0xD800 + (code >> 10));
            out[n++] = uint16_t(0xDC00 + (code & 0x3FF));
        }
        else
            out[n++] = uint16_t(code);
    }
    out[n] = 0;
    return n;
}
} // namespace

void SetUiScreenTransform(const float matrix[9])
{
    std::memcpy(g_uiScreenTransform, matrix, sizeof(g_uiScreenTransform));
}

DisplayState PliskCompose(const DisplayState& L, const DisplayState& P)
{
    DisplayState out;
    // Local times parent, in that order: with row vectors a point goes through the local matrix
    // first. Swapping the operands changes the result once rotation or uneven scale is involved.
    out.matrix = {L.matrix.x * P.matrix.x + L.matrix.y * P.matrix.z, L.matrix.x * P.matrix.y + L.matrix.y * P.matrix.w,
                  L.matrix.z * P.matrix.x + L.matrix.w * P.matrix.z, L.matrix.z * P.matrix.y + L.matrix.w * P.matrix.w};
    // The local x and y offset is carried through the parent's matrix before the parent's offset
    // is added. A local offset of 10 under a parent scaled by 2 and placed at 5 lands at 25. z and
    // w come from the parent alone.
    out.translation = {L.translation.x * P.matrix.x + L.translation.y * P.matrix.z + P.translation.x,
                       L.translation.x * P.matrix.y + L.translation.y * P.matrix.w + P.translation.y, P.translation.z,
                       P.translation.w};
    // Adds are summed and multiplies multiplied per component, so the parent's multiply doesn't
    // scale the local add. Two nested multiplies of 0.5 give 0.25.
    out.add = {P.add.x + L.add.x, P.add.y + L.add.y, P.add.z + L.add.z, P.add.w + L.add.w};
    out.multiply = {P.multiply.x * L.multiply.x, P.multiply.y * L.multiply.y, P.multiply.z * L.multiply.z,
                    P.multiply.w * L.multiply.w};
    return out;
}

void PliskRenderContext::Init()
{
    textMaterial = DovResource::THandle{};
    target = nullptr;
    for (Vector4& row : matrixBlock)
        row = PliskZero;
    offset = PliskZero;
    mode3d = 0;
    textureOverride = extraTextureA = extraTextureB = 0;
    techniqueOverride = NoOverride;
    sortKey = NoOverride;
    flags = 0;
    maskCount = 0;
    maskEnable = PliskZero;
    for (PliskMaskSlot& slot : masks)
        slot = PliskMaskSlot{PliskZero, PliskZero, PliskZero, 0};
    // Must be zero before the Push below, so that the base state lands in entry 0, the one Pop
    // never removes.
    depth = 0;
    maskGroups[0] = maskGroups[1] = 0;
    maskGroupCount = 0;
    stringRendererMode = 0;
    const float* s = g_uiScreenTransform;
    // Maps 1280 x 720 pixels with y down to -1..1 with y up: x / 640 - 1 and 1 - y / 360. Pixel
    // (640, 360) becomes (0, 0) and (1280, 720) becomes (1, -1), before the screen transform is
    // applied.
    const float a = 1.0f / 640.0f, b = 0.0f, c = 0.0f, d = -1.0f / 360.0f, tx = -1.0f, ty = 1.0f;
    DisplayState base = UiConstants::IdentityDisplayState[1];
    base.matrix = {a * s[0] + c * s[3], a * s[1] + c * s[4], b * s[0] + d * s[3], b * s[1] + d * s[4]};
    base.translation = {tx * s[0] + ty * s[3] + s[6], tx * s[1] + ty * s[4] + s[7], 0.0f, 0.0f};
    Push(base);
}

// Call it after Init, which clears both the target and the mask textures. The stack and the active
// masks are left as they are.
void PliskRenderContext::BeginRender(PliskDrawTarget* drawTarget, uint8_t stringMode)
{
    target = drawTarget;
    stringRendererMode = stringMode;
    // AddMask replaces a slot's texture only when it is already nonzero, so the default has to be
    // in place before the walk.
    for (PliskMaskSlot& slot : masks)
        slot.texture = drawTarget != nullptr ? drawTarget->DefaultTexture() : 0;
}

void PliskRenderContext::EndRender()
{
    target = nullptr;
}

bool PliskRenderContext::Push(const DisplayState& state)
{
    // The base takes one of the 33 entries, which leaves 32 for nesting. A shape or text needs an
    // entry as well as the instances above it; whatever doesn't fit is skipped with its subtree.
    if (depth >= StackEntries)
        return false;
    stack[depth++] = state;
    return true;
}

bool PliskRenderContext::PushComposed(const DisplayState& local)
{
    // Top reads entry depth - 1, so an empty stack must be refused before composing.
    return depth != 0 && Push(PliskCompose(local, Top()));
}

void PliskRenderContext::Pop()
{
    // Keeps the base entry, so Top stays valid however many times this is called after Init.
    if (depth > 1)
        --depth;
}

void PliskRenderContext::Draw(const PliskMovie& movie)
{
    if (movie.started != 0 && movie.root != nullptr && target != nullptr)
        DrawInstance(movie.root);
}

// Draws one instance at its current frame, recursing into children. Within a group the order is
// children, shapes, texts, so later kinds are submitted after earlier ones. The instance's
// displayStates array is laid out the same way: with 3 children and 2 shapes, the texts' states
// begin at index 5.
void PliskRenderContext::DrawInstance(const PliskSpriteInstance* instance)
{
    const PliskSpriteDefinition* d = instance->definition;
    const uint32_t f = instance->currentFrame;
    if (f >= d->frameCount)
        return;
    for (uint32_t g = 0; g < d->renderCommandCount; ++g)
    {
        const PliskDrawGroup& group = d->renderCommands.Get()[g];
        // Three words per group per frame: children, shapes, texts. With 4 groups, frame 2 and
        // group 1 start at word (2 * 4 + 1) * 3 = 27.
        const uint32_t* words = d->renderMasks.Get() + (size_t(f) * d->renderCommandCount + g) * 3;
        const bool maskGroup = (group.flags & PliskDrawGroup::MaskGroup) != 0;
        if (maskGroup)
        {
            // No room for another open mask group: the group and its pop are skipped.
            if (maskGroupCount >= 2)
                continue;
            // DrawShape tests this flag, so shapes of child instances reached from this group
            // become masks too. DrawText doesn't test it.
            flags |= BuildingMasks;
            maskGroups[maskGroupCount++] = 0;
        }
        for (uint32_t k = 0; k < group.childCount; ++k)
        {
            const uint32_t c = group.firstChild + k;
            const PliskSpriteInstance* child = instance->children + c;
            const DisplayState& state = instance->displayStates[c];
            // The w test uses the child's own state, not the composed one: multiply 1 with add -1
            // gives 0 and the whole subtree is skipped. Shapes and texts have no such test.
            if (!PliskGroupBit(words[0], k) || !(state.multiply.w + state.add.w > 0.0f) || !child->IsVisible())
                continue;
            // Pop belongs inside the success branch; after a refused push it would remove this
            // instance's own state.
            if (PushComposed(state))
            {
                DrawInstance(child);
                Pop();
            }
        }
        for (uint32_t k = 0; k < group.shapeCount; ++k)
        {
            const uint32_t s = group.firstShape + k;
            if (PliskGroupBit(words[1], k) && PushComposed(instance->displayStates[d->childCount + s]))
            {
                DrawShape(instance, d->shapes.Get()[s]);
                Pop();
            }
        }
        for (uint32_t k = 0; k < group.textCount; ++k)
        {
            const uint32_t t = group.firstText + k;
            if (PliskGroupBit(words[2], k) && PushComposed(instance->displayStates[d->childCount + d->shapeCount + t]))
            {
                DrawText(instance->texts[t]);
                Pop();
            }
        }
        if (maskGroup)
            flags &= uint8_t(~BuildingMasks);
        // Tested after the group's content, so masks opened by an earlier group still apply to
        // this one and end with it.
        if ((group.flags & PliskDrawGroup::EndMasks) != 0)
            EndMaskGroup();
    }
}

void PliskRenderContext::UploadTransform()
{
    const DisplayState& T = Top();
    // Widens the 2D state to four rows. The third row is zero, so the translated z comes from
    // offset.z alone.
    const Vector4 rows[4] = {{T.matrix.x, T.matrix.y, 0.0f, 0.0f},
                             {T.matrix.z, T.matrix.w, 0.0f, 0.0f},
                             PliskZero,
                             {T.translation.x + offset.x, T.translation.y + offset.y, offset.z, 1.0f}};
    target->SetConstant(0, rows, 4);
    target->SetConstant(10, matrixBlock, 4);
    target->SetConstant(87, &T.add, 1);
    target->SetConstant(88, &T.multiply, 1);
}

void PliskRenderContext::DrawShape(const PliskSpriteInstance* instance, const PliskShapeRecord& shape)
{
    const PliskFileImage* image = instance->definition->file.Get();
    // Technique 11 is used while at least one mask is active. The override below replaces either
    // choice for shapes; DrawText doesn't consult it.
    uint32_t technique = maskCount >= 1 ? 11 : 10;
    if (techniqueOverride != NoOverride)
        technique = uint32_t(techniqueOverride);
    // The context's override wins; otherwise a negative index selects the default texture and
    // other values index the file's imports.
    uint32_t texture = textureOverride;
    if (texture == 0)
        texture = shape.texture < 0 ? target->DefaultTexture() : image->imports.Get()[shape.texture];
    // A mask shape only records its rectangle and texture. Returning here keeps it from being
    // submitted as a visible primitive.
    if ((flags & BuildingMasks) != 0)
    {
        AddMask(image, shape, texture);
        return;
    }
    UploadTransform();
    target->SetSampler(3, PliskDrawTarget::Sampler::DefaultUi, texture);
    // Texture A decides for both: B is bound only when A is nonzero.
    if (extraTextureA != 0)
    {
        target->SetSampler(6, PliskDrawTarget::Sampler::DefaultUi, extraTextureA);
        target->SetSampler(7, PliskDrawTarget::Sampler::DefaultUi, extraTextureB);
    }
    const PliskPrimitiveTable* primitives = image->geometryImport.Get();
    const RenderPrimitive* primitive = primitives != nullptr ? primitives->primitives.Get()[shape.primitive].Get() : nullptr;
    target->SubmitPrimitive(primitive, sortKey, technique);
}

void PliskRenderContext::AddMask(const PliskFileImage* image, const PliskShapeRecord& shape, uint32_t texture)
{
    // Both slots taken, or no open mask group to count it: the shape would overflow them.
    if (maskCount >= 2 || maskGroupCount == 0)
        return;
    const DisplayState& T = Top();
    // Two consecutive vertices serve as opposite corners of the rectangle, for both position and
    // texture coordinates.
    const PliskVertex& v0 = image->table24.Get()[shape.firstVertex];
    const PliskVertex& v1 = image->table24.Get()[shape.firstVertex + 1];
    // Only the diagonal of the matrix is applied, so the mask is always an axis-aligned rectangle,
    // in the same space as the composed translation.
    const float x0 = T.translation.x + T.matrix.x * v0.x, y0 = T.translation.y + T.matrix.w * v0.y;
    const float x1 = T.translation.x + T.matrix.x * v1.x, y1 = T.translation.y + T.matrix.w * v1.y;
    PliskMaskSlot& slot = masks[maskCount];
    slot.rectangle = {x0, y0, x1, y1};
    slot.textureRectangle = {v0.u, v0.v, v1.u, v1.v};
    slot.reciprocal = {1.0f / (x1 - x0), 1.0f / (y1 - y0), 0.0f, 0.0f};
    if (slot.texture != 0)
        slot.texture = texture;
    (&maskEnable.x)[maskCount] = 1.0f;
    ++maskCount;
    UploadMasks();
    // Charged to the innermost open group, so that EndMaskGroup knows how many slots to release.
    ++maskGroups[maskGroupCount - 1];
}

void PliskRenderContext::EndMaskGroup()
{
    if (maskGroupCount == 0)
        return;
    const uint32_t n = maskGroups[maskGroupCount - 1];
    // Slots are released last in, first out. If an outer and an inner group hold one mask each,
    // ending the inner clears slot 1 and leaves slot 0 active.
    for (uint32_t i = 0; i < n && maskCount > 0; ++i)
    {
        --maskCount;
        PliskMaskSlot& slot = masks[maskCount];
        slot = PliskMaskSlot{PliskZero, PliskZero, PliskZero, target->DefaultTexture()};
        (&maskEnable.x)[maskCount] = 0.0f;
        UploadMasks();
    }
    --maskGroupCount;
}

// Sends both slots whether used or not: the enable vector at 90, slot 0 at 91 to 93, slot 1 at 94
// to 96, with their textures on samplers 4 and 5.
void PliskRenderContext::UploadMasks()
{
    target->SetConstant(90, &maskEnable, 1);
    for (uint32_t i = 0; i < 2; ++i)
    {
        const Vector4 vectors[3] = {masks[i].rectangle, masks[i].textureRectangle, masks[i].reciprocal};
        target->SetConstant(91 + 3 * i, vectors, 3);
    }
    target->SetSampler(4, PliskDrawTarget::Sampler::DefaultUi, masks[0].texture);
    target->SetSampler(5, PliskDrawTarget::Sampler::DefaultUi, masks[1].texture);
}

void PliskRenderContext::DrawText(const PliskTextItem& item)
{
    const Font* font = item.box.GetFont();
    if (font == nullptr)
        return;
    const uint32_t technique = maskCount >= 1 ? 11 : 10;
    // sizeUsed points at one of the box's own size fields, so comparing addresses tells which one
    // is in force.
    const float size = item.box.sizeUsed == &item.box.fittedSize ? item.box.fittedSize : item.box.size;
    if (stringRendererMode == 0)
    {
        UploadTransform();
        const Vector4 zeros[7] = {PliskZero, PliskZero, PliskZero, PliskZero, PliskZero, PliskZero, PliskZero};
        target->SetConstant(90, zeros, 7);
        float width = 0.0f, height = 0.0f;
        // Must come before the Font sampler is set: PliskViewTarget remembers the font's sampler
        // state during this call and uses it in SetSampler.
        const uint32_t texture = target->FontTexture(font, &width, &height);
        const Vector4 textureSize = {width, height, 0.0f, 0.0f};
        target->SetConstant(97, &textureSize, 1);
        target->SetSampler(3, PliskDrawTarget::Sampler::Font, texture);
        TextBox box = item.box;
        // The copied pointer would still refer to the original item's field, so it is aimed at the
        // copy's own size, which then receives the chosen value.
        box.sizeUsed = &box.size;
        box.size = size;
        target->DrawItem(box, sortKey, textMaterial, technique);
        return;
    }
    const TextBox& b = item.box;
    target->Begin(sortKey, technique, -1);
    float ax = b.left, ay = b.top;
    // The anchor point and the mode codes must change together. Horizontal is 0 left, 1 right, 2
    // centre; vertical is 0 top, 1 middle, 2 bottom. A centred box from 100 to 300 anchors at 200.
    uint32_t horizontal = 0, vertical = 0;
    if (b.alignment == TextBox::AlignCentre)
        ax = (b.left + b.right) * 0.5f, horizontal = 2;
    else if (b.alignment == TextBox::AlignRight)
        ax = b.right, horizontal = 1;
    if (b.field44 == 2)
        ay = (b.top + b.bottom) * 0.5f, vertical = 1;
    else if (b.field44 == 3)
        ay = b.bottom, vertical = 2;
    target->SetupItem(b.font, size, b.right - b.left, b.bottom - b.top, b.colour, 1.0f, horizontal, vertical);
    // Holds at most 255 units of text plus the terminator; longer text is cut.
    uint16_t text[256];
    const uint32_t length = PliskToUtf16(item.text, text, 256);
    const DisplayState& T = Top();
    // The 2D path undoes Init's pixel mapping, so a translation of (0, 0) returns to (640, 360),
    // and then adds the anchor in unscaled pixels. The 3D path passes no anchor; the composed
    // state places the text.
    if (mode3d == 0)
        target->Draw2D((T.translation.x + 1.0f) * 640.0f + ax, (1.0f - T.translation.y) * 360.0f + ay, text,
                             length, T);
    else
        target->Draw3D(text, length, T);
}

namespace
{
// A texture handle is the raster's address held in 32 bits, so rasters must lie below 4 GiB for
// the round trip with FontTexture to work. Handle 0 becomes a null raster.
const KoRaster* PliskRaster(uint32_t texture)
{
    return reinterpret_cast<const KoRaster*>(uintptr_t(texture));
}

// Row vectors: x' = x*a + y*c + tx, y' = x*b + y*d + ty.
KoMathVPU::Matrix44 PliskWorld(const DisplayState& top)
{
    KoMathVPU::Matrix44 m = {};
    m.rows[0] = {top.matrix.x, top.matrix.y, 0.0f, 0.0f};
    m.rows[1] = {top.matrix.z, top.matrix.w, 0.0f, 0.0f};
    // Unlike UploadTransform, this keeps z and takes its translation from the state, without the
    // context's offset.
    m.rows[2] = {0.0f, 0.0f, 1.0f, 0.0f};
    m.rows[3] = {top.translation.x, top.translation.y, top.translation.z, 1.0f};
    return m;
}

// The walk's UTF-16 text as the string renderer reads it, cut at 256 units.
uint32_t PliskStringText(const uint16_t* text, uint32_t length, char16_t (&out)[257])
{
    // The 257th unit is for the terminator.
    const uint32_t n = length < 256 ? length : 256;
    for (uint32_t i = 0; i < n; ++i)
        out[i] = char16_t(text[i]);
    out[n] = 0;
    return n;
}
} // namespace

PliskViewTarget::PliskViewTarget(RenderContext* context, RenderView* view, const SamplerState* uiSampler,
                                 uint32_t defaultTexture, TextRenderer* textRenderer)
    : m_context(context), m_view(view), m_uiSampler(uiSampler), m_defaultTexture(defaultTexture),
      m_textRenderer(textRenderer)
{
    m_viewBlock = {};
    for (int i = 0; i < 4; ++i)
        (&m_viewBlock.rows[i].x)[i] = 1.0f;
    // Gives the target defined contents before the first Begin.
    TextDrawTarget::Set(m_target, view, 0, 0, TextDrawTarget::kNoTechnique, context);
}

void PliskViewTarget::SetConstant(uint32_t id, const Vector4* vectors, uint32_t count)
{
    // Copied before the context check, so Draw3D has the block even without a context. The string
    // renderer path uploads no transform itself; it uses the last block received here, or the
    // identity.
    if (id == 10 && count == 4)
        std::memcpy(&m_viewBlock, vectors, sizeof m_viewBlock);
    if (m_context == nullptr)
        return;
    // A run of vectors fills each id's room in turn (the mask block is ids 90, 91 and 94).
    const ShaderConstantRegistry& registry = GetShaderConstantRegistry();
    while (count > 0 && id < kShaderConstantIds)
    {
        const uint32_t units = registry.ReservationUnits(id);
        // An id that reports no reservation takes all the remaining vectors at once. With room for
        // 1, 3 and 3 vectors at ids 90, 91 and 94, a run of seven from 90 is split exactly there.
        const uint32_t take = units == 0 || units > count ? count : units;
        m_context->constants.SetBytes(id, vectors, take * uint32_t(sizeof(Vector4)));
        vectors += take;
        count -= take;
        id += take;
    }
}

void PliskViewTarget::SetSampler(uint32_t id, Sampler state, uint32_t texture)
{
    if (m_context == nullptr)
        return;
    // Falls back to the UI sampler when the last FontTexture call found no sampler state for its
    // font.
    const SamplerState* sampler = state == Sampler::Font && m_fontSampler != nullptr ? m_fontSampler : m_uiSampler;
    m_context->samplers.SetBinding(id, sampler, PliskRaster(texture));
}

void PliskViewTarget::SubmitPrimitive(const RenderPrimitive* primitive, int32_t sortKey, uint32_t technique)
{
    if (m_view != nullptr && primitive != nullptr)
        m_view->SubmitPrimitiveWithContext(m_context, primitive, uint32_t(sortKey), technique);
}

void PliskViewTarget::DrawItem(const TextBox& box, int32_t sortKey, const DovResource::THandle& material,
                               uint32_t technique)
{
    const auto* resolved = reinterpret_cast<const Material*>(material.GetData());
    // Without a text renderer, a view or a resolved material, the text is silently left out.
    if (m_textRenderer != nullptr && m_view != nullptr && resolved != nullptr)
        DrawTextImmediate(m_textRenderer, m_view, resolved, uint32_t(sortKey), technique, &box);
}

uint32_t PliskViewTarget::FontTexture(const Font* font, float* width, float* height)
{
    const KoRaster* raster = font != nullptr ? font->GetTexture() : nullptr;
    // Kept for the next SetSampler call with Sampler::Font; a null font clears it, so an earlier
    // font's state isn't reused.
    m_fontSampler = font != nullptr ? font->sampler.Get() : nullptr;
    *width = raster != nullptr ? float(raster->width) : 0.0f;
    *height = raster != nullptr ? float(raster->height) : 0.0f;
    return uint32_t(reinterpret_cast<uintptr_t>(raster));
}

void PliskViewTarget::Begin(int32_t sortKey, uint32_t technique, int32_t secondTechnique)
{
    // Sets the destination that Draw2D and Draw3D use, so it has to precede them, as does
    // SetupItem for the style.
    TextDrawTarget::Set(m_target, m_view, uint32_t(sortKey), technique, secondTechnique, m_context);
}

void PliskViewTarget::SetupItem(const DovResource::THandle* font, float size, float width, float height,
                                uint32_t colour, float scale, uint32_t horizontalMode, uint32_t verticalMode)
{
    TextStyleSettings settings;
    // The scale is folded into the size alone; the box width and height stay unscaled.
    settings.size = size * scale;
    settings.boxWidth = width;
    settings.boxHeight = height;
    settings.alignment = horizontalMode;
    settings.verticalAnchor = verticalMode;
    settings.colour = colour;
    StringRenderer::InitTextStyle(m_style, font, kTextPlain, settings);
}

void PliskViewTarget::Draw2D(float x, float y, const uint16_t* text, uint32_t length, const DisplayState& top)
{
    char16_t own[257];
    const uint32_t n = PliskStringText(text, length, own);
    if (n != 0)
        StringRenderer::LayoutAndDrawScreenText(m_target, own, m_style, n, top.add, top.multiply, x, y);
}

void PliskViewTarget::Draw3D(const uint16_t* text, uint32_t length, const DisplayState& top)
{
    char16_t own[257];
    const uint32_t n = PliskStringText(text, length, own);
    // The composed state serves as the world matrix and the stored constant 10 block as the
    // view-projection. Empty text never reaches the renderer.
    if (n != 0)
        StringRenderer::LayoutAndDrawText(m_target, own, PliskWorld(top), m_viewBlock, m_style, n, top.add,
                                          top.multiply);
}
