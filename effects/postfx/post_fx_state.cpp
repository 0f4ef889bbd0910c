/*
 * Turns a list of effect definitions into one set of post-processing outputs per update.
 * LoadBundle is polled until the fixed entries exist; Update then matches the dynamic entries to
 * the active list, resets the outputs and lets each entry blend its blocks over what earlier
 * entries left, so entry order matters. Camera values and photo mode come last and override or
 * scale that result. Definitions and settings are read straight from resource bytes, with offsets
 * and sizes checked before use. An entry keeps its smoothed weight and parsed paths between
 * updates, while its definition is read afresh.
 */
#include "effects/postfx/post_fx_state.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "core/math/vpu.h"
#include "render/device/capabilities.h"
#include "resource/binding/typed_binding_readers.h"
#include "resource/loader/resource_manager.h"

namespace
{
// Definition layout.
constexpr uint32_t kDefinitionBytes = 116;
// These fields hold the condition, weight target and blend factor texts; the order must match the
// path indices used with PostFxEntry::paths.
constexpr uint32_t kTextAt[3] = {32, 56, 64};
constexpr uint32_t kPrimaryAt = 40;
constexpr uint32_t kSecondaryAt = 48;
constexpr uint32_t kBloomShapeAt = 72;
constexpr uint32_t kSmoothingModeAt = 76;
constexpr uint32_t kColourCubeShapeAt = 80;
constexpr uint32_t kColourCubeAt[2] = {84, 88};
constexpr uint32_t kDepthOfFieldShapeAt = 92;
constexpr uint32_t kMotionBlurShapeAt = 96;
constexpr uint32_t kSmoothingRateAt = 100;
constexpr uint32_t kInitialWeightAt = 104;
constexpr uint32_t kLensShapeAt = 108;
// Four flag bytes from here end at byte 115, which is what makes 116 the least size a definition
// can have.
constexpr uint32_t kDrivesAt = 112;
// Records a definition names.
constexpr uint32_t kShapingBytes = 40;
constexpr uint32_t kShapingModeAt = 32;
constexpr uint32_t kShapingValueAt = 36;
// The clear flag at byte 40 is the last one read, hence the odd size of 41.
constexpr uint32_t kColourCubeBytes = 41;
constexpr uint32_t kColourCubeIdAt = 32;
constexpr uint32_t kColourCubeClearAt = 40;
// A settings resource and its four records.
constexpr uint32_t kSettingsBytes = 52;
// This order differs from Block: motion blur is record 1 here but block 2, and depth of field is
// record 2 but block 1. The table in Evaluate maps one to the other.
constexpr uint32_t kSettingsRecordAt[4] = {32, 40, 36, 48}; // bloom, motion blur, depth of field, lens
constexpr uint32_t kSettingsRecordBytes[4] = {88, 52, 44, 116};
// Root record.
constexpr uint32_t kRootArrayAt = 32;
constexpr uint32_t kRootCountAt = 36;
constexpr float kMinimumD1 = 0.1f;

// Indexes PostFxDefinitionView::drives, whose four bytes are read from the definition in this same
// order.
enum Block : uint32_t
{
    kBloom = 0,
    kDepthOfField = 1,
    kMotionBlur = 2,
    kLens = 3,
};

// Copies the bytes instead of casting the pointer, so a field needs no particular alignment inside
// the resource.
template <class T> T Read(const uint8_t* at)
{
    T v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

float Clamp(float v, float lo, float hi)
{
    // A NaN fails both comparisons and comes back unchanged, so callers have to deal with it
    // themselves.
    return v < lo ? lo : (v > hi ? hi : v);
}

// The MAIN block a handle's resource lies in.
struct Block32
{
    const uint8_t* start = nullptr;
    uint32_t bytes = 0;

    static Block32 Of(const DovResource::THandle& h)
    {
        Block32 b;
        if (!h.IsNull() && h.entry->data[MAIN] != 0)
        {
            b.start = h.entry->Main();
            b.bytes = h.entry->size[MAIN];
        }
        return b;
    }
    // The record a 32-bit record word names, when it lies whole inside; null for 0 or outside.
    // The bundle stores the word as an offset from the block's start, and no handler of the plain
    // type the records come as makes it an address, so the loaded word is still that offset; a
    // word past the block's size can only be an address made real by a fix-up, taken as well.
    const uint8_t* At(uint32_t word, uint32_t size) const
    {
        if (start == nullptr || word == 0)
            return nullptr;
        const uint64_t s = reinterpret_cast<uintptr_t>(start);
        uint64_t offset = word;
        if (word >= bytes)
        {
            // On a 64-bit process a block above 4 GiB has a start no 32-bit word can reach, so
            // such a word ends here as null.
            if (word < s)
                return nullptr;
            offset = word - s;
        }
        // The sum is 64-bit and cannot wrap. In a block of 200 bytes, word 72 with size 40 ends at
        // 112 and passes, while word 180 would end at 220 and gives null.
        if (offset + size > bytes)
            return nullptr;
        return start + offset;
    }
};

// A text field at `at`: the u32 there is the distance to a text that must end inside the bytes.
const char* TextAt(const uint8_t* record, uint32_t bytes, uint32_t at)
{
    // The distance counts from the field itself: 84 stored at byte 32 puts the text at byte 116.
    // Adding in 64 bits keeps a huge distance from wrapping back inside the record.
    const uint64_t start = uint64_t(at) + Read<uint32_t>(record + at);
    if (start >= bytes)
        return nullptr;
    // Without a terminator inside the record, later string reads would run past its end.
    const void* end = std::memchr(record + start, 0, bytes - size_t(start));
    return end != nullptr ? reinterpret_cast<const char*>(record + start) : nullptr;
}

// A settings resource's four records, or none when one lies outside its block.
struct SettingsView
{
    const uint8_t* records[4] = {};

    // On false some of the records may already be filled in, so the array is to be used only after
    // true.
    bool Read(const DovResource::THandle& h)
    {
        const uint8_t* data = h.GetData();
        if (data == nullptr || h.GetBytes() < kSettingsBytes)
            return false;
        const Block32 block = Block32::Of(h);
        for (uint32_t i = 0; i < 4; ++i)
            if ((records[i] = block.At(::Read<uint32_t>(data + kSettingsRecordAt[i]), kSettingsRecordBytes[i])) == nullptr)
                return false;
        return true;
    }
};

// A block's values as floats, for blending; the motion-blur flag rides in the last lane.
struct BlockValues
{
    // Sized for the lens block, whose lanes run up to 19; the shorter blocks use the front of the
    // array and set count to match.
    float v[kPostFxLensFloats] = {};
    uint32_t count = 0;
    bool flag = false;
};

// Arranges a settings record in the lane order of the outputs, so that Blend and StoreBlock can
// work by index. The file order differs: motion blur lane 0 comes from byte 48 and lane 3 from
// byte 32.
BlockValues ReadBlock(Block which, const uint8_t* record)
{
    BlockValues b;
    switch (which)
    {
    case kBloom:
    {
        PostFxParameters p;
        BuildBloomParameters(p, record);
        std::memcpy(b.v, p.values, sizeof p.values);
        b.count = PostFxParameters::kFloats;
        break;
    }
    case kDepthOfField:
        b.v[0] = Read<float>(record + 32);
        // Keeps the distance off zero, with the same floor ApplyCamera uses. fmax also returns the
        // floor when the stored value is NaN.
        b.v[1] = std::fmax(Read<float>(record + 36), kMinimumD1);
        b.v[2] = Read<float>(record + 40);
        b.count = 3;
        break;
    case kMotionBlur:
        b.v[0] = Read<float>(record + 48);
        b.v[1] = Read<float>(record + 44);
        b.v[2] = Read<float>(record + 40);
        b.v[3] = Read<float>(record + 32);
        b.flag = Read<uint32_t>(record + 36) == 1;
        b.count = 4;
        break;
    case kLens:
        // Lanes 1 to 3 have no source in the record and stay 0, yet they fall within count, so
        // blending pulls those outputs towards 0.
        b.v[0] = Read<float>(record + 112);
        for (uint32_t i = 0; i < 4; ++i)
        {
            b.v[4 + i] = Read<float>(record + 48 + 4 * i);
            b.v[8 + i] = Read<float>(record + 64 + 4 * i);
        }
        b.v[12] = Read<float>(record + 32);
        b.v[13] = Read<float>(record + 36);
        b.v[14] = Read<float>(record + 80);
        b.v[15] = Read<float>(record + 84);
        b.v[16] = Read<float>(record + 108);
        b.v[17] = Read<float>(record + 104);
        b.v[18] = Read<float>(record + 100);
        b.v[19] = Read<float>(record + 96);
        b.count = kPostFxLensFloats;
        break;
    }
    return b;
}

// a + (b - a) t lane by lane; the flag comes from b once t reaches one half.
void Blend(BlockValues& a, const BlockValues& b, float t)
{
    // The count is taken from a, so both sides must come from the same kind of block.
    for (uint32_t i = 0; i < a.count; ++i)
        a.v[i] += (b.v[i] - a.v[i]) * t;
    if (t >= 0.5f)
        a.flag = b.flag;
}

// Reads the running result back in ReadBlock's lane order. The depth-of-field matrix and its
// further values are not part of the block, so entries leave them as Reset set them.
BlockValues OutputBlock(Block which, const PostFxOutputs& o)
{
    BlockValues b;
    switch (which)
    {
    case kBloom:
        std::memcpy(b.v, o.bloom.values, sizeof o.bloom.values);
        b.count = PostFxParameters::kFloats;
        break;
    case kDepthOfField:
        std::memcpy(b.v, o.depthOfField.d, sizeof o.depthOfField.d);
        b.count = 3;
        break;
    case kMotionBlur:
        std::memcpy(b.v, o.motionBlur.values, sizeof o.motionBlur.values);
        b.flag = o.motionBlur.enabled;
        b.count = 4;
        break;
    case kLens:
        std::memcpy(b.v, o.lens, sizeof o.lens);
        b.count = kPostFxLensFloats;
        break;
    }
    return b;
}

// The inverse of OutputBlock; a change to the lanes of one must be made in the other and in
// ReadBlock.
void StoreBlock(Block which, const BlockValues& b, PostFxOutputs& o)
{
    switch (which)
    {
    case kBloom:
        std::memcpy(o.bloom.values, b.v, sizeof o.bloom.values);
        break;
    case kDepthOfField:
        std::memcpy(o.depthOfField.d, b.v, sizeof o.depthOfField.d);
        break;
    case kMotionBlur:
        std::memcpy(o.motionBlur.values, b.v, sizeof o.motionBlur.values);
        o.motionBlur.enabled = b.flag;
        break;
    case kLens:
        std::memcpy(o.lens, b.v, sizeof o.lens);
        break;
    }
}

bool SameDefinition(const DovResource::THandle& a, const DovResource::THandle& b)
{
    // Compares which resource entry the handles name, not the contents, so two empty handles count
    // as equal.
    return a.entry.Raw() == b.entry.Raw();
}
} // namespace

// Mode 1 raises the weight to a power and mode 2 scales it; other modes pass it through. With
// value 2, a weight of 0.5 becomes 0.25 under mode 1; with value 3 under mode 2 it becomes 1.5 and
// is held to 1.
float ShapeWeight(float weight, const PostFxShapingRecord& record)
{
    float w = weight;
    if (record.mode == 1)
        w = std::pow(weight, record.value);
    else if (record.mode == 2)
        w = weight * record.value;
    return Clamp(w, 0.0f, 1.0f);
}

float ApproachLinear(float current, float target, float rate, float dt)
{
    // Moves by a fixed amount and lands on the target instead of passing it. From 0.2 towards 1
    // with rate 2 and dt 0.1 the step is 0.2, giving 0.4; from 0.9 it would give 1.1, so the
    // result is 1.
    const float step = rate * dt;
    if (current < target)
        return current + step >= target ? target : current + step;
    return current - step <= target ? target : current - step;
}

float ApproachExponential(float current, float target, float rate, float dt)
{
    // The remaining distance shrinks by a factor that depends on rate times dt, so two short steps
    // end where one long step of the same total time does. From 0 to 1 with rate times dt of
    // 0.693, about half the distance is left.
    return target + (current - target) * std::exp(-rate * dt);
}

// Spreads the record's floats over the lanes in an order unlike the file's: byte 52 goes to lane 8
// and byte 76 to lane 4. Bytes 44 and 68 are not read. The last read ends at byte 88, the size
// checked for a bloom record.
void BuildBloomParameters(PostFxParameters& out, const uint8_t* r)
{
    float* p = out.values;
    p[0] = Read<float>(r + 32);
    p[1] = Read<float>(r + 36);
    p[2] = Read<float>(r + 40);
    p[3] = Read<float>(r + 48);
    p[8] = Read<float>(r + 52);
    p[11] = Read<float>(r + 56);
    p[7] = Read<float>(r + 60);
    p[10] = Read<float>(r + 64);
    p[9] = Read<float>(r + 72);
    p[4] = Read<float>(r + 76);
    p[6] = Read<float>(r + 80);
    p[5] = Read<float>(r + 84);
    p[12] = 0.0f;
}

// Sets the values that stand when no entry drives a block. They are also what a partial weight
// blends from: the first entry with depth-of-field weight 0.5 and d[2] of 300 gives 200, halfway
// from the default 100.
void PostFxOutputs::Reset()
{
    colourCubeIds[0] = colourCubeIds[1] = 0;
    colourCubeWeights[0] = colourCubeWeights[1] = 0.0f;
    std::memset(bloom.values, 0, sizeof bloom.values);
    std::memset(lens, 0, sizeof lens);
    lens[16] = 0.0f;
    lens[17] = 1.0f;
    lens[18] = 2.0f;
    lens[19] = 0.0f;
    ko::math::vpu::Matrix44Identity(depthOfField.matrix);
    depthOfField.d[0] = 0.0f;
    depthOfField.d[1] = 10000.0f;
    depthOfField.d[2] = 100.0f;
    std::memset(depthOfField.further, 0, sizeof depthOfField.further);
    motionBlur = {{1.0f, 1.0f, 0.0f, 0.0f}, false};
    std::memset(&haze, 0, sizeof haze);
    haze.values[0] = 10000.0f;
    std::memset(&depth, 0, sizeof depth);
    depth.values[0] = 10000.0f;
    ko::math::vpu::Matrix44Identity(depth.matrix);
}

// The texts and colour cubes it keeps are pointers into the definition's own bytes, so a view must
// not outlive that resource. Evaluate builds a new one at each call.
bool PostFxDefinitionView::Read(const DovResource::THandle& definition)
{
    *this = {};
    const uint8_t* d = definition.GetData();
    const uint32_t bytes = definition.GetBytes();
    // This one size check covers the fixed fields read below; texts and records lie elsewhere and
    // are checked one by one.
    if (d == nullptr || bytes < kDefinitionBytes)
        return false;
    for (uint32_t i = 0; i < 3; ++i)
        if ((texts[i] = TextAt(d, bytes, kTextAt[i])) == nullptr)
            return false;
    // Each record address must name a whole record of the definition's resource, or be 0.
    const Block32 block = Block32::Of(definition);
    const auto record = [&](uint32_t at, uint32_t size, bool& sound) -> const uint8_t* {
        const uint32_t address = ::Read<uint32_t>(d + at);
        const uint8_t* r = block.At(address, size);
        // A zero address means the record is absent, which is allowed. A non-zero one that At
        // rejects makes the whole definition unsound, and the flag stays false through the
        // remaining calls.
        sound = sound && (address == 0 || r != nullptr);
        return r;
    };
    bool sound = true;
    const auto shape = [&](uint32_t at) {
        PostFxShapingRecord r;
        if (const uint8_t* bytes = record(at, kShapingBytes, sound))
        {
            r.mode = ::Read<uint32_t>(bytes + kShapingModeAt);
            r.value = ::Read<float>(bytes + kShapingValueAt);
        }
        return r;
    };
    bloomShape = shape(kBloomShapeAt);
    colourCubeShape = shape(kColourCubeShapeAt);
    depthOfFieldShape = shape(kDepthOfFieldShapeAt);
    motionBlurShape = shape(kMotionBlurShapeAt);
    lensShape = shape(kLensShapeAt);
    // An absent cube stays null here, so readers test the pointer before use.
    for (uint32_t k = 0; k < 2; ++k)
        colourCubes[k] = record(kColourCubeAt[k], kColourCubeBytes, sound);
    if (!sound)
    {
        *this = {};
        return false;
    }
    // The settings handles are the definition's imports; one no import filled holds the file's
    // bytes and names no resource.
    primary = ImportedHandleAt(definition, kPrimaryAt);
    secondary = ImportedHandleAt(definition, kSecondaryAt);
    smoothingMode = ::Read<uint32_t>(d + kSmoothingModeAt);
    smoothingRate = ::Read<float>(d + kSmoothingRateAt);
    initialWeight = ::Read<float>(d + kInitialWeightAt);
    drives[kBloom] = d[kDrivesAt];
    drives[kDepthOfField] = d[kDrivesAt + 1];
    drives[kMotionBlur] = d[kDrivesAt + 2];
    drives[kLens] = d[kDrivesAt + 3];
    return true;
}

// A failed read returns before the entry is touched, so the caller can offer the same slot to
// another definition.
bool PostFxEntry::Initialise(const DovResource::THandle& handle, const DovBinding::BindingManager* manager)
{
    PostFxDefinitionView view;
    if (!view.Read(handle))
        return false;
    definition = handle;
    bindingManager = manager;
    // Fresh paths count as not yet tried, which ParsePaths needs in order to parse the new
    // definition's texts.
    for (DovBinding::BindingPath& p : paths)
        p = DovBinding::BindingPath();
    ParsePaths(view);
    weight = Clamp(view.initialWeight, 0.0f, 1.0f);
    return true;
}

// A negative componentCount means not tried, 0 means given up, and 1 or more means usable. That
// makes the call cheap to repeat, as Evaluate does on each run.
void PostFxEntry::ParsePaths(const PostFxDefinitionView& view)
{
    for (uint32_t i = 0; i < 3; ++i)
    {
        DovBinding::BindingPath& p = paths[i];
        if (p.componentCount >= 0 || view.texts[i] == nullptr || view.texts[i][0] == '\0')
            continue;
        p.Parse(view.texts[i], bindingManager);
        // A text that does not parse is not tried again.
        if (p.componentCount < 1)
            p.componentCount = 0;
    }
}

// Anything short of a value read as zero counts as true: no path, a text that did not parse, or a
// failed read.
bool PostFxEntry::ReadCondition()
{
    DovBinding::BindingPath& p = paths[kCondition];
    if (p.componentCount < 1)
        return true;
    uint8_t value = 1;
    DovBinding::BoolBindingReader reader(&p, bindingManager);
    reader.Read(&value);
    return reader.HasFailed() || value != 0;
}

float PostFxEntry::ReadFloat(PathIndex index)
{
    DovBinding::BindingPath& p = paths[index];
    if (p.componentCount < 1)
        return 0.0f;
    float value = 0.0f;
    DovBinding::FloatBindingReader reader(&p, bindingManager);
    reader.Read(&value);
    // A NaN let through here would pass Clamp and stay in the stored weight, since the smoothing
    // starts from the previous value.
    return std::isfinite(value) ? value : 0.0f;
}

// First moves the weight towards its bound target, then sets the colour cubes, then blends the
// blocks the definition drives. An unsound definition returns before changing either the weight or
// the outputs.
void PostFxEntry::Evaluate(float dt, PostFxOutputs& out)
{
    PostFxDefinitionView view;
    if (!view.Read(definition))
        return;
    ParsePaths(view);
    const bool active = ReadCondition();
    // Without a target path the weight stays where Initialise put it, at the definition's initial
    // weight. A smoothing mode above 2 leaves it in place as well.
    if (paths[kWeightTarget].componentCount >= 1)
    {
        const float target = ReadFloat(kWeightTarget);
        if (view.smoothingMode == 0)
            weight = target;
        else if (view.smoothingMode == 1)
            weight = ApproachLinear(weight, target, view.smoothingRate, dt);
        else if (view.smoothingMode == 2)
            weight = ApproachExponential(weight, target, view.smoothingRate, dt);
        weight = Clamp(weight, 0.0f, 1.0f);
    }
    // The condition gates the colour cubes alone; the weight above and the blocks below do not
    // depend on it.
    if (active)
        for (uint32_t k = 0; k < 2; ++k)
        {
            const uint8_t* cube = view.colourCubes[k];
            if (cube == nullptr)
                continue;
            const uint64_t id = Read<uint64_t>(cube + kColourCubeIdAt);
            // Cubes are not blended between entries: a later id replaces the earlier id and
            // weight. A record whose low 32 bits of id are zero either sets the weight to 0, when
            // its clear byte is set, or leaves the earlier cube in place.
            if (uint32_t(id) != 0)
            {
                out.colourCubeIds[k] = id;
                out.colourCubeWeights[k] = ShapeWeight(weight, view.colourCubeShape);
            }
            else if (cube[kColourCubeClearAt] != 0)
                out.colourCubeWeights[k] = 0.0f;
        }

    SettingsView primary, secondary;
    if (!primary.Read(view.primary))
        return;
    // A secondary that is missing or unsound gives f = 0 below, and the primary is then used
    // unmixed.
    const bool hasSecondary = view.secondary.entry.Raw() != 0 && secondary.Read(view.secondary);
    const float f = hasSecondary ? ReadFloat(kBlendFactor) : 0.0f;
    // Bloom, lens, depth of field, motion blur, in that order.
    const struct
    {
        Block block;
        uint32_t drives;
        PostFxShapingRecord shape;
        uint32_t record;
    } order[4] = {{kBloom, kBloom, view.bloomShape, 0},
                  {kLens, kLens, view.lensShape, 3},
                  {kDepthOfField, kDepthOfField, view.depthOfFieldShape, 2},
                  {kMotionBlur, kMotionBlur, view.motionBlurShape, 1}};
    // The blocks have separate outputs and weights, so one that is skipped does not hold back the
    // others.
    for (const auto& o : order)
    {
        if (view.drives[o.drives] != 1)
            continue;
        const float w = ShapeWeight(weight, o.shape);
        // Written as a negated test so that a NaN weight is skipped along with zero.
        if (!(w > 0.0f))
            continue;
        BlockValues value = ReadBlock(o.block, primary.records[o.record]);
        // When above 0, f is the primary's share: 0.25 moves three quarters of the way to the
        // secondary.
        if (f > 0.0f)
            Blend(value, ReadBlock(o.block, secondary.records[o.record]), 1.0f - f);
        // Starts from what earlier entries left. After an entry at weight 1, one at 0.5 gives the
        // even mix of the two, and from that weight up its motion-blur flag takes over.
        BlockValues output = OutputBlock(o.block, out);
        Blend(output, value, w);
        StoreBlock(o.block, output, out);
    }
}

void PostFxState::Initialise()
{
    bundleRoot = {};
    for (PostFxEntry& e : entries)
        e = PostFxEntry();
    entryCount = bundleEntryCount = 0;
    accumulatedTime = 0.0f;
    outputs.Reset();
    // Read once here, so the capabilities must be filled in before this call.
    depthTextureAvailable = gGpuCapabilities.depthTextureFormat != 0;
    lockMotionBlur = false;
    motionBlurMax = 0.1f;
    motionBlurMin = 0.0f;
    photoMotionBlur = false;
    bloomEnabled = true;
    photoModeActive = false;
    photoD0 = 300.0f;
    photoD1 = 350.0f;
    photoD2 = 590.0f;
    photoBrightness = photoContrast = 0.0f;
    // Three pairs of end points for ApplyPhotoMode. The second and third pairs run downwards, from
    // 50 to 5 and from 15 to 5.
    const float limits[6] = {1.0f, 800.0f, 50.0f, 5.0f, 15.0f, 5.0f};
    std::memcpy(photoLimits, limits, sizeof limits);
    hazeSettings[0] = hazeSettings[1] = {};
    depthSettings = {1.0f, 0.0f, 0.0f, 0.0f};
    const float defaults[kPostFxSettingsDefaults] = {0.65f, 0.2f, 1.0f, 0.4f, 0.4f, 0.4f, 1.0f, 1.0f, 1.0f,
                                                      1.0f, 1.0f, 0.98f, 1.0f, 0.98f, 1.0f, 0.34f, 0.34f, 0.3f,
                                                      0.3f, 1.0f, 0.5f, 0.3f, 0.7f, 0.55f, 1.0f, 2.0f};
    std::memcpy(settingsDefaults, defaults, sizeof defaults);
    // Makes the next LoadBundle call issue a new request.
    loadState = 0;
}

// Meant to be called again until it returns true, which says that loading has ended, not that it
// succeeded; after a failure there are simply no bundle entries. The request is given the
// addresses of two members, so this object must stay in place while it is pending.
bool PostFxState::LoadBundle()
{
    switch (loadState)
    {
    case 0:
    case 1:
        loadState = 1;
        bundleRoot = {};
        // A request that cannot be made ends the loading with no entries.
        if (!loadRequest.ResetAndAddByNumber(kPostFxStateBundleName, kPostFxLoadFlags, kPostFxRootNumber, 0, 0,
                                             kPostFxLoadFlags, &loadCompletion, &bundleRoot, kPostFxLoadFlags))
        {
            entryCount = bundleEntryCount = 0;
            loadState = 3;
            return true;
        }
        loadRequest.Submit();
        loadState = 2;
        // Falls into the wait at once, so a request already finished completes within the same
        // call.
        [[fallthrough]];
    case 2:
        if (Contract::IsPending(loadRequest.state))
            return false;
        CreateBundleEntries();
        loadState = 3;
        return true;
    case 3:
        return true;
    default:
        return false;
    }
}

void PostFxState::CreateBundleEntries()
{
    entryCount = bundleEntryCount = 0;
    // A failed load leaves the root empty: no entries.
    const uint8_t* root = bundleRoot.GetData();
    if (root == nullptr || bundleRoot.GetBytes() < kRootCountAt + 4)
        return;
    const uint32_t count = Read<uint32_t>(root + kRootCountAt);
    // The count comes from the file, so the product is formed in 64 bits and checked against 32
    // before it is narrowed for At.
    const uint64_t arrayBytes = uint64_t(count) * sizeof(DovResource::THandle);
    const uint8_t* array =
        arrayBytes <= 0xFFFFFFFFu ? Block32::Of(bundleRoot).At(Read<uint32_t>(root + kRootArrayAt), uint32_t(arrayBytes))
                                  : nullptr;
    if (array == nullptr)
        return;
    // The array's handles are the root's imports: one that no import filled is not a definition.
    const uint64_t arrayAt = uint64_t(array - bundleRoot.entry->Main());
    // A definition that fails leaves no gap: entryCount stays put and the next one tries the same
    // slot. Handles beyond the table's capacity are ignored.
    for (uint32_t i = 0; i < count && entryCount < kPostFxMaxEntries; ++i)
    {
        const DovResource::THandle handle = ImportedHandleAt(bundleRoot.entry.Get(), arrayAt + i * sizeof(DovResource::THandle));
        if (entries[entryCount].Initialise(handle, bindingManager))
            bundleEntryCount = ++entryCount;
    }
}

void PostFxState::Tick(float dt, bool clockPaused, const PostFxUpdateInputs& inputs)
{
    // The sum keeps growing over calls that return before Update, which then hands it to the
    // entries as one dt: calls of 0.016 and 0.017 give 0.033.
    accumulatedTime += dt;
    if (!clockPaused)
        return;
    Update(inputs);
    accumulatedTime = 0.0f;
}

// Makes the entries after the bundle's own follow the active list in content and order. An entry
// that stays listed is moved, not rebuilt, so its smoothed weight and parsed paths survive.
void PostFxState::SyncDynamicEntries(const ActivePostFxList& list)
{
    // Bundle entries have first claim on the table, and listed effects beyond the remaining room
    // are dropped.
    const uint32_t room = kPostFxMaxEntries - bundleEntryCount;
    const uint32_t listed = list.count < kActivePostFxSlots ? list.count : kActivePostFxSlots;
    const uint32_t n = listed < room ? listed : room;
    DovResource::THandle wanted[kActivePostFxSlots];
    for (uint32_t i = 0; i < n; ++i)
        list.GetHandle(wanted[i], i);
    const auto isWanted = [&](const DovResource::THandle& h) {
        for (uint32_t i = 0; i < n; ++i)
            if (SameDefinition(wanted[i], h))
                return true;
        return false;
    };
    for (uint32_t p = bundleEntryCount; p < entryCount;)
    {
        if (isWanted(entries[p].definition))
        {
            ++p;
            continue;
        }
        // Closes the gap by shifting, which keeps the order of the rest. p does not advance,
        // because the next entry now sits there.
        for (uint32_t q = p; q + 1 < entryCount; ++q)
            entries[q] = entries[q + 1];
        --entryCount;
    }
    for (uint32_t i = 0; i < n; ++i)
    {
        const uint32_t p = bundleEntryCount + i;
        if (p < entryCount && SameDefinition(entries[p].definition, wanted[i]))
            continue;
        uint32_t later = p + 1;
        while (later < entryCount && !SameDefinition(entries[later].definition, wanted[i]))
            ++later;
        if (p < entryCount && later < entryCount)
        {
            // With entries A, B, C and a list of C, A, the removal leaves A, C and this swap gives
            // C, A.
            std::swap(entries[p], entries[later]);
            continue;
        }
        PostFxEntry fresh;
        if (!fresh.Initialise(wanted[i], bindingManager))
            fresh.definition = wanted[i]; // kept in its place, skipped while not sound
        if (p < entryCount)
        {
            // The entry in the way survived the removal, so it moves to the end for a later turn
            // to find: with A present and a list of N, A, N takes the first place and A the
            // second.
            if (entryCount < kPostFxMaxEntries)
                entries[entryCount++] = entries[p];
            entries[p] = fresh;
        }
        else if (entryCount < kPostFxMaxEntries)
            entries[entryCount++] = fresh;
    }
}

// A value that is not above zero means the camera has no say, so a camera cannot force a zero
// through these fields. Lanes 1 and 3 are the motion-blur maximum and minimum that Update copies
// afterwards.
void PostFxState::ApplyCamera(const CameraPostFxValues& camera)
{
    if (camera.depthOfField[0] > 0.0f)
    {
        outputs.depthOfField.d[0] = camera.depthOfField[0];
        outputs.depthOfField.d[1] = std::fmax(camera.depthOfField[1], kMinimumD1);
        outputs.depthOfField.d[2] = camera.depthOfField[2];
    }
    if (camera.motionBlurMax > 0.0f)
        outputs.motionBlur.values[1] = camera.motionBlurMax;
    if (camera.motionBlurMin > 0.0f)
        outputs.motionBlur.values[3] = camera.motionBlurMin;
    // The comparison with itself is false for NaN, which here counts as not set, just as 0 does.
    if (camera.fisheye[0] == camera.fisheye[0] && camera.fisheye[0] != 0.0f)
        for (uint32_t i = 0; i < 3; ++i)
            outputs.lens[16 + i] = camera.fisheye[i];
}

void PostFxState::ApplyPhotoMode(const PostFxUpdateInputs& inputs)
{
    if (!inputs.photoModeActive)
    {
        // The distances, brightness and contrast keep their last values, so a reader has to look
        // at the flags first.
        photoModeActive = photoMotionBlur = false;
        return;
    }
    // The view model's values are held to their ranges first: outside them the square root
    // below has no answer.
    const float b = Clamp(inputs.photoValues[0], -1.0f, 1.0f);
    const float c = Clamp(inputs.photoValues[1], -1.0f, 1.0f);
    const float m = Clamp(inputs.photoValues[2], 0.0f, 1.0f);
    const float d = Clamp(inputs.photoValues[4], -1.0f, 1.0f);
    const float f = Clamp(inputs.photoValues[5], -1.0f, 1.0f);
    photoBrightness = 0.6f * b;
    // Positive contrast acts twice as strongly as negative: 0.5 gives 0.4, while -0.5 gives -0.2.
    photoContrast = c > 0.0f ? 0.8f * c : 0.4f * c;
    motionBlurMin *= 2.0f * m;
    motionBlurMax *= 2.0f * m;
    // Maps -1..1 to 0..1, so the square root below gets no negative input. With d and f both 0,
    // focal is 0.5 and s is 0.375, and the default limits give distances of about 300.6, 18.2 and
    // 11.25.
    const float focal = 0.5f * f + 0.5f;
    const float s = (0.5f * d + 0.5f) * (1.0f - 0.5f * focal);
    photoD0 = photoLimits[0] + (photoLimits[1] - photoLimits[0]) * s;
    photoD1 = photoLimits[2] + (photoLimits[3] - photoLimits[2]) * std::sqrt(focal);
    photoD2 = photoLimits[4] + (photoLimits[5] - photoLimits[4]) * s;
    photoModeActive = photoMotionBlur = true;
}

// The order matters: the entries blend from freshly reset outputs, the camera replaces their
// result, and the motion-blur limits are taken after both, before photo mode scales them.
void PostFxState::Update(const PostFxUpdateInputs& inputs)
{
    static const ActivePostFxList kNoneActive;
    SyncDynamicEntries(inputs.activeList != nullptr ? *inputs.activeList : kNoneActive);
    outputs.Reset();
    for (uint32_t i = 0; i < entryCount; ++i)
    {
        entries[i].Evaluate(accumulatedTime, outputs);
        // Copied inside the loop, so with no entries the haze and depth outputs keep their Reset
        // values. The copy relies on Vector4 holding its four floats side by side from x.
        std::memcpy(outputs.haze.values, &hazeSettings[0].x, 4 * sizeof(float));
        std::memcpy(outputs.haze.values + 4, &hazeSettings[1].x, 4 * sizeof(float));
        outputs.depth.values[0] = depthSettings.x;
        outputs.depth.values[1] = depthSettings.y;
        outputs.depth.values[2] = depthSettings.z;
    }
    if (inputs.camera != nullptr)
        ApplyCamera(*inputs.camera);
    for (float& w : outputs.colourCubeWeights)
        w = Clamp(w, 0.0f, 1.0f);
    // While locked, the limits stored earlier are kept, whatever the entries or the camera asked
    // for.
    if (!lockMotionBlur)
    {
        motionBlurMax = outputs.motionBlur.values[1];
        motionBlurMin = outputs.motionBlur.values[3];
    }
    ApplyPhotoMode(inputs);
}

// Takes the first entry's first cube: a bundle entry if one was made, otherwise the first dynamic
// one. Returns 0 when there is no entry, no sound definition or no cube record.
uint64_t PostFxState::GetDefaultColourCube() const
{
    if (entryCount == 0)
        return 0;
    PostFxDefinitionView view;
    if (!view.Read(entries[0].definition) || view.colourCubes[0] == nullptr)
        return 0;
    return Read<uint64_t>(view.colourCubes[0] + kColourCubeIdAt);
}

// The values are only stored here; Update copies x, y and z to the outputs while there is at least
// one entry.
void PostFxState::SetDepthSettings(const KoMathVPU::Vector4& e)
{
    depthSettings = e;
    // Holds the first depth value at 0.1 or more, so that zero or a negative number does not reach
    // the outputs.
    if (depthSettings.x < 0.1f)
        depthSettings.x = 0.1f;
}

void PostFxState::SetHazeSettings(const KoMathVPU::Vector4& a, const KoMathVPU::Vector4& b)
{
    hazeSettings[0] = a;
    hazeSettings[1] = b;
}
