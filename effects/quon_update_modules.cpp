// Update modules that age particles, turn them, map their life onto colours and radii, fade and
// light them for the camera, hand their lights on, and the binding generators that turn game
// values into the nine binding floats.
#include "effects/quon_update_modules.h"

#include <cmath>

#include "effects/quon_module_access.h"
#include "effects/quon_values.h"

namespace quon_update_local
{
using namespace QuonModuleAccess;

// Radians in one full turn. The binding waves use it so that time times scale counts whole cycles,
// and the velocity alignment divides by it to get an angle in turns.
constexpr float kTwoPi = 6.2831853f;

// The three-word modules: an interface and two streams, copied unchanged.
struct ThreeWords
{
    // Handle of a global interface: the simulation block for the ageing and rotation modules, the
    // render interface for the velocity alignment.
    uint32_t value;
    // Which stream is written depends on the module. Ageing, 3D rotation and velocity alignment
    // write the first one, while the plain 2D rotation reads its rate here and writes the second.
    uint32_t first;
    uint32_t second;
};
static_assert(sizeof(ThreeWords) == 12);

uint8_t* CreateThreeWords(LinearArena* arena, const uint8_t* parameters, uint32_t bytes)
{
    return CopyParameters(arena, parameters, bytes, sizeof(ThreeWords), sizeof(ThreeWords), 4);
}

// The frame's time step, or null without a simulation block.
const float* TimeStep(const QuonModuleContext* context, uint32_t handle)
{
    // The result points into the simulation block itself, so callers test it for null before
    // reading the step through it.
    const SimInterface* sim = Global<SimInterface>(context, handle);
    return sim != nullptr ? &sim->delta : nullptr;
}

// Built from an 80-byte parameter block of the same size but not the same content: the handles are
// kept, the key goes through QuonLifeCurve::Key, and the three colours at 32, 48 and 64 are
// replaced by the curve made from them. The padding puts the curve at offset 32, on a 16-byte
// boundary for its vectors.
struct alignas(16) ColourCurveInstance
{
    uint32_t age, inverseLifetime, alphaScale, colour;
    float k;
    uint32_t pad[3];
    QuonLifeCurve curve;
};
static_assert(sizeof(ColourCurveInstance) == 80);

// The first 20 bytes mirror the parameter block so that one copy fills them. The last three floats
// arrive as curve values and are stored as an offset and two slopes.
struct RadiusCurveInstance
{
    uint32_t age, inverseLifetime, baseRadius, radius;
    float k;
    float offset, slope1, slope2;
};
static_assert(sizeof(RadiusCurveInstance) == 32);

// The order differs from the parameter block, because the vectors come first here. The five
// handles must stay adjacent and in this order, since the create fills them with a single 20-byte
// copy.
struct alignas(16) FadeInstance
{
    Vector4 nearColour, middleColour, farColour;
    uint32_t renderInterface, position, radius, colourIn, colourOut;
    float minimumDistance, fadeStart, fadeEnd, startGrowth, inverseFullSpeed;
};

// Shared by both lighting modules. Its layout equals the parameter block of the tunnel form, which
// is copied whole; the plain form has no baked handle and stores kQuonNoSlot there.
struct LightingInstance
{
    uint32_t renderInterface, baked, colourIn, colourOut;
};

// Seven handles in the order of the parameter block, which is copied as it is. Reordering them
// would bind streams to the wrong fields.
struct SubmitLightInstance
{
    uint32_t lightManager, renderInterface, bindings, position, age, inverseLifetime, light;
};
static_assert(sizeof(SubmitLightInstance) == 28);

// The binding generators' instance: their parameter block with each kind-9 scale replaced by a
// random draw, and the running time in the word of the random block's handle, which only the
// create reads.
struct BindingInstance
{
    // Running time in this instance, in the unit of the simulation delta. It starts at 0 and grows
    // by one delta per completed execute.
    float time;
    // The meaning of the first two depends on the form, so read them through HandlesOf and not by
    // index.
    uint32_t handles[5];
    uint8_t kinds[4];
    // A multiplier for most kinds, the value itself for kind 9, and a divisor for wheel kind 18.
    float scales[4];
    // Five value bytes followed by five key bytes for each input, both in 255ths; DecodeCurve
    // expands them at every execute.
    uint8_t curves[4][10];
    uint8_t firstOperand[4];
    uint8_t secondOperand[4];
    uint8_t operators[4];
};
static_assert(sizeof(BindingInstance) == 96);

constexpr uint32_t kBindingBytes = 96;
// SourceValue returns the scale unchanged for this kind, so the number drawn at create stays
// constant for the life of the instance.
constexpr uint8_t kRandomConstantKind = 9;

// The form decides three things: the order of the first two handles, whether the fifth handle is a
// float or a wheel contact, and what kinds from 10 upwards mean.
enum class BindingForm
{
    Effect,
    Wheel
};
// Handle words of the two forms: {simulation, bindings, transform, velocity, input}.
struct BindingHandles
{
    uint32_t sim, bindings, transform, velocity, input;
};
// The effect form stores the bindings handle before the simulation handle and the wheel form the
// other way round; the remaining three agree. Mixing up the forms would look up one block's handle
// as the other's type.
BindingHandles HandlesOf(const BindingInstance& b, BindingForm form)
{
    if (form == BindingForm::Effect)
        return {b.handles[1], b.handles[0], b.handles[2], b.handles[3], b.handles[4]};
    return {b.handles[0], b.handles[1], b.handles[2], b.handles[3], b.handles[4]};
}

uint8_t* CreateBinding(LinearArena* arena, const uint8_t* parameters, uint32_t bytes,
                       const QuonCreationContext& creation)
{
    if (parameters == nullptr || bytes < kBindingBytes)
        return nullptr;
    // All checks and draws work on this local copy, and the arena is touched only at the end, so a
    // rejected block reserves nothing.
    BindingInstance b;
    std::memcpy(&b, parameters, kBindingBytes);
    // Operands name one of the nine binding floats.
    for (uint32_t j = 0; j < 4; ++j)
        if (b.firstOperand[j] >= QuonBindings::kValues || b.secondOperand[j] >= QuonBindings::kValues)
            return nullptr;
    // Read from the raw parameters as an integer, because in the struct this word is the float
    // that becomes the running time.
    const uint32_t randomHandle = QuonRuntime::ReadU32(parameters);
    for (uint32_t i = 0; i < 4; ++i)
    {
        if (b.kinds[i] != kRandomConstantKind)
            continue;
        // Checked only when a kind-9 input turns up, so a block without random constants may carry
        // a handle that does not fit.
        if (!QuonInterfaceHandle::Fits(randomHandle, sizeof(QuonRandom), creation.InterfaceSetValueBytes()))
            return nullptr;
        // The interface set begins with a 16-bit offset to its value bytes, and the handle's own
        // offset counts from there. The const is cast away because drawing changes the generator's
        // state.
        auto* random = Aligned<QuonRandom>(const_cast<uint8_t*>(creation.interfaceSet) +
                                           QuonRuntime::ReadU16(creation.interfaceSet) +
                                           QuonInterfaceHandle::Offset(randomHandle));
        if (random == nullptr)
            return nullptr;
        // Each kind-9 input makes its own draw, in input order, and takes the first output.
        // Changing the loop order would change which input gets which number.
        random->Draw();
        b.scales[i] = random->output[0];
    }
    // Overwrites the random handle's bits, which would otherwise be taken as a starting time.
    b.time = 0.0f;
    uint8_t* instance = Reserve(arena, kBindingBytes, 4);
    if (instance != nullptr)
        std::memcpy(instance, &b, kBindingBytes);
    return instance;
}

// Spreads the ten bytes over 0 to 1: a byte of 0 gives 0, 51 gives 0.2 and 255 gives 1. Values
// come from bytes 0 to 4 and their keys from bytes 5 to 9.
QuonCurve5 DecodeCurve(const uint8_t record[10])
{
    QuonCurve5 curve;
    for (uint32_t k = 0; k < 5; ++k)
    {
        curve.values[k] = float(record[k]) / 255.0f;
        curve.keys[k] = float(record[5 + k]) / 255.0f;
    }
    return curve;
}

float Flag(uint8_t byte)
{
    return byte != 0 ? 1.0f : 0.0f;
}

// Gathered once per execute and shared by the four inputs. Numbers whose source is missing stay 0.
struct BindingInputs
{
    // Must not be null; SourceValue dereferences it without a test, and ExecuteBinding returns
    // early when the block is absent.
    const SimInterface* sim;
    float time;
    float speed;    // length of the effect's velocity
    float distance; // from the effect's position to the viewer
    float input;    // the effect's float input
    // Set in the wheel form only, and null there too when the contact is missing.
    const QuonWheelContact* contact;
};

// The value of an input before its curve. Kinds 0 to 9 mean the same in both forms.
float SourceValue(uint8_t kind, float s, const BindingInputs& in, BindingForm form)
{
    const SimInterface& sim = *in.sim;
    switch (kind)
    {
    case 0:
        return in.time * s;
    // Sawtooth: the fractional part of the scaled time. With time 2.5 and scale 0.5 the product is
    // 1.25 and the result 0.25. Because floor rounds down, a negative scale also stays within 0 to
    // 1.
    case 1:
        return in.time * s - std::floor(in.time * s);
    // Seconds since midnight as a fraction of the day, so 43200 gives 0.5. The scale is not used.
    case 2:
        return sim.timeOfDay / 86400.0f;
    case 3:
        return s * in.speed;
    case 4:
        return s * in.distance;
    case 5:
        return sim.speed * s;
    // Maps 1 participant to 0 and 8 participants to 1.
    case 6:
        return (float(sim.participants) - 1.0f) / 7.0f;
    // A sine moved from -1..1 into 0..1, with the scale as cycles per unit of time. It starts at
    // 0.5, while the cosine of kind 8 starts at 1.
    case 7:
        return std::sin(kTwoPi * in.time * s) * 0.5f + 0.5f;
    case 8:
        return std::cos(kTwoPi * in.time * s) * 0.5f + 0.5f;
    case 9:
        return s;
    // Kinds above 9 are resolved by form below.
    default:
        break;
    }
    // The effect form puts its float input at 10, which shifts the four simulation values that
    // follow to 11 to 14. The wheel form has the same four at 10 to 13, so a kind number from 10
    // up cannot be moved between forms.
    if (form == BindingForm::Effect)
    {
        switch (kind)
        {
        case 10:
            return in.input;
        case 11:
            return sim.lightSwitch;
        case 12:
            return Flag(sim.cutscene);
        case 13:
            return sim.last;
        case 14:
            return Flag(sim.environmentByte);
        // An unknown kind yields 0, which still passes through the input's curve and so need not
        // end as 0.
        default:
            return 0.0f;
        }
    }
    const QuonWheelContact* c = in.contact;
    switch (kind)
    {
    case 10:
        return sim.lightSwitch;
    case 11:
        return Flag(sim.cutscene);
    case 12:
        return sim.last;
    case 13:
        return Flag(sim.environmentByte);
    case 14:
        return c != nullptr ? c->surface.x : 0.0f;
    case 15:
        return c != nullptr ? c->surface.y : 0.0f;
    case 16:
        return c != nullptr ? c->surface.z : 0.0f;
    case 17:
        return c != nullptr ? c->surface.w : 0.0f;
    // Here the scale is the value that counts as full: a velocity.w of 5 with a scale of 20 gives
    // 0.25, and anything from 20 up gives 1.
    case 18:
        return c != nullptr ? Clamp01(c->velocity.w / s) : 0.0f;
    default:
        return 0.0f;
    }
}

// Joins two binding values without clamping: a sum can exceed 1 and a difference can be negative,
// and ExecuteBinding clamps the result before storing it.
float Combine(uint8_t op, float a, float b)
{
    switch (op)
    {
    case 0:
        return a * b;
    case 1:
        return a > b ? a : b;
    case 2:
        return a < b ? a : b;
    case 3:
        return (a + b) * 0.5f;
    case 4:
        return a + b;
    // For operands within 0 to 1 this stays within 0 to 1 and is at least as large as either one:
    // 0.5 and 0.5 give 0.75.
    case 5:
        return a + b - a * b;
    // Second minus first, so the operand order matters.
    case 6:
        return b - a;
    // An unknown operator ignores both operands and gives a constant 1.
    default:
        return 1.0f;
    }
}

// Uses x, y and z only; w does not count.
float Length3(const Vector4& v)
{
    return std::sqrt(Dot3(v, v));
}

// Runs in two stages: four inputs go through their curves into slots 1 to 4, then four operators
// fill slots 5 to 8 from chosen slots. Slot 0 is not written here but may be named as an operand.
bool ExecuteBinding(uint8_t* instance, QuonModuleContext* context, BindingForm form)
{
    auto* b = reinterpret_cast<BindingInstance*>(instance);
    const BindingHandles h = HandlesOf(*b, form);
    const SimInterface* sim = Global<SimInterface>(context, h.sim);
    QuonBindings* bindings = WriteGlobal<QuonBindings>(context, h.bindings);
    // Returning here also skips the time step, so the instance's clock stands still while either
    // block is missing.
    if (sim == nullptr || bindings == nullptr)
        return true;
    float* B = bindings->values;
    BindingInputs in{sim, b->time, 0.0f, 0.0f, 0.0f, nullptr};
    // Velocity, transform and input are optional: without them the speed, distance and input stay
    // 0 and the rest of the bindings are still produced.
    if (const Vector4* velocity = Effect<Vector4>(context, h.velocity))
        in.speed = Length3(*velocity);
    // Row 3 of both matrices holds the position.
    if (const auto* transform = Effect<KoMathVPU::Matrix44>(context, h.transform))
        in.distance = Length3(Sub(transform->rows[3], sim->camera.rows[3]));
    if (form == BindingForm::Effect)
    {
        if (const float* input = Effect<float>(context, h.input))
            in.input = *input;
    }
    else
        in.contact = Effect<QuonWheelContact>(context, h.input);
    for (uint32_t i = 0; i < 4; ++i)
    {
        const float x = SourceValue(b->kinds[i], b->scales[i], in, form);
        // Clamped after the curve, so the operators start from values within 0 to 1 in slots 1 to
        // 4.
        B[1 + i] = Clamp01(DecodeCurve(b->curves[i]).Evaluate(x));
    }
    for (uint32_t j = 0; j < 4; ++j)
    {
        // The operand slots were checked at create; earlier outputs of this call may be read.
        const float r = Combine(b->operators[j], B[b->firstOperand[j]], B[b->secondOperand[j]]);
        // Stored at once, so the order of the operators matters. The second operator can use slot
        // 5 from this call, but naming slot 6 or higher reads what the block held before it was
        // overwritten.
        B[5 + j] = Clamp01(r);
    }
    // Advanced last, so the first execute evaluates its inputs at time 0.
    b->time += sim->delta;
    return true;
}
} // namespace quon_update_local

namespace QuonUpdateModules
{
using namespace quon_update_local;

uint8_t* CreateUpdateAge(LinearArena* arena, const uint8_t* parameters, uint32_t bytes,
                         const QuonCreationContext&)
{
    return CreateThreeWords(arena, parameters, bytes);
}

// Ages the whole stretch, dead particles included, and reports the range from the first to the
// last survivor. A dead particle between two live ones stays inside the range: with only 2 and 5
// alive, the report is 2 and 5, and 3 and 4 remain in it.
bool ExecuteUpdateAge(uint8_t* instance, QuonModuleContext* context)
{
    const auto* m = reinterpret_cast<const ThreeWords*>(instance);
    const uint32_t n = context->count;
    const float* dt = TimeStep(context, m->value);
    float* age = Stretch<float>(context, m->first);
    const float* inverse = Stretch<float>(context, m->second);
    // An empty stretch or a missing stream counts as success, but nothing is aged and no survivors
    // are reported.
    if (n == 0 || dt == nullptr || age == nullptr || inverse == nullptr)
        return true;
    // A lowest equal to n means that no survivor has been found yet, as no valid index can reach
    // n.
    uint32_t lowest = n, highest = 0;
    for (uint32_t i = 0; i < n; ++i)
    {
        age[i] += *dt;
        // Tested after the step. An age of 1.5 plus a step of 0.5 with an inverse lifetime of 0.5
        // gives exactly 1, which counts as dead.
        if (age[i] * inverse[i] < 1.0f)
        {
            if (lowest == n)
                lowest = i;
            // The index of the last survivor itself, not one past it.
            highest = i;
        }
    }
    // All dead: first = count, last = 0, which the runner takes as an empty stretch.
    QuonRuntime::ReportSurvivors(context, lowest, highest);
    return true;
}

uint8_t* CreateUpdate3dRotation(LinearArena* arena, const uint8_t* parameters, uint32_t bytes,
                                const QuonCreationContext&)
{
    return CreateThreeWords(arena, parameters, bytes);
}

// Treats the spin vector as an axis whose length is the turning rate in radians per unit of time,
// builds the quaternion for this step, and multiplies it onto the orientation. Quaternions are
// stored as x, y, z, w.
bool ExecuteUpdate3dRotation(uint8_t* instance, QuonModuleContext* context)
{
    const auto* m = reinterpret_cast<const ThreeWords*>(instance);
    const float* dt = TimeStep(context, m->value);
    Vector4* orientation = Stretch<Vector4>(context, m->first);
    const Vector4* spin = Stretch<Vector4>(context, m->second);
    if (dt == nullptr || orientation == nullptr || spin == nullptr)
        return true;
    for (uint32_t i = 0; i < context->count; ++i)
    {
        const Vector4 w = spin[i];
        const float length = std::sqrt(Dot3(w, w));
        // No spin, no turn: the axis would be 0/0.
        if (!(length > 0.0f))
            continue;
        // A rotation quaternion holds half the angle. A spin of pi about z over a step of 0.5 is a
        // quarter turn, so half is pi/4 and d is about (0, 0, 0.707, 0.707).
        const float half = 0.5f * length * *dt;
        // Dividing by the length here normalises the axis and applies the sine in one factor.
        const float s = std::sin(half) / length;
        const Vector4 d = {w.x * s, w.y * s, w.z * s, std::cos(half)};
        const Vector4 q = orientation[i];
        const Vector4 c = Cross3(d, q);
        // The product d times q, with the step on the left, so the spin axis is taken in the space
        // the orientation maps into and not in the particle's own turned axes. Swapping the
        // operands flips the cross product and changes that.
        orientation[i] = {d.w * q.x + q.w * d.x + c.x, d.w * q.y + q.w * d.y + c.y,
                          d.w * q.z + q.w * d.z + c.z, d.w * q.w - Dot3(d, q)};
    }
    return true;
}

uint8_t* CreateUpdateParametric2dRotation(LinearArena* arena, const uint8_t* parameters, uint32_t bytes,
                                          const QuonCreationContext&)
{
    return CreateThreeWords(arena, parameters, bytes);
}

bool ExecuteUpdateParametric2dRotation(uint8_t* instance, QuonModuleContext* context)
{
    const auto* m = reinterpret_cast<const ThreeWords*>(instance);
    const float* dt = TimeStep(context, m->value);
    const float* rate = Stretch<float>(context, m->first);
    float* angle = Stretch<float>(context, m->second);
    if (dt == nullptr || rate == nullptr || angle == nullptr)
        return true;
    // The angle accumulates in the unit of the rate and is not wrapped.
    for (uint32_t i = 0; i < context->count; ++i)
        angle[i] += rate[i] * *dt;
    return true;
}

uint8_t* CreateUpdateParametric2dRotationAlignToVelocity(LinearArena* arena, const uint8_t* parameters,
                                                         uint32_t bytes, const QuonCreationContext&)
{
    return CreateThreeWords(arena, parameters, bytes);
}

// Computes the angle afresh from the velocity as the camera sees it, so no earlier value of the
// angle stream matters.
bool ExecuteUpdateParametric2dRotationAlignToVelocity(uint8_t* instance, QuonModuleContext* context)
{
    const auto* m = reinterpret_cast<const ThreeWords*>(instance);
    const QuonRenderInterface* render = Global<QuonRenderInterface>(context, m->value);
    float* angle = Stretch<float>(context, m->first);
    const Vector4* velocity = Stretch<Vector4>(context, m->second);
    if (render == nullptr || angle == nullptr || velocity == nullptr)
        return true;
    // Rows 0 and 1 of the camera matrix span the screen plane; the dot products below drop any
    // motion along the view direction.
    const Vector4 right = render->camera.rows[0], up = render->camera.rows[1];
    for (uint32_t i = 0; i < context->count; ++i)
    {
        const float x = Dot3(velocity[i], right), y = Dot3(velocity[i], up);
        // Along the forward axis there is no screen direction: the angle is 0.
        if (x == 0.0f && y == 0.0f)
        {
            angle[i] = 0.0f;
            continue;
        }
        // The arctangent covers only the right half of the screen, so a half turn is added when x
        // is negative. The result is in turns, from -0.25 to 0.75: x -1 and y 1 give -0.125 + 0.5
        // = 0.375, which is 135 degrees.
        angle[i] = std::atan(y / x) / kTwoPi + (x >= 0.0f ? 0.0f : 0.5f);
    }
    return true;
}

uint8_t* CreateUpdateParametricColour(LinearArena* arena, const uint8_t* parameters, uint32_t bytes,
                                      const QuonCreationContext&)
{
    if (parameters == nullptr || bytes < 80)
        return nullptr;
    auto* m = reinterpret_cast<ColourCurveInstance*>(Reserve(arena, sizeof(ColourCurveInstance), 16));
    if (m == nullptr)
        return nullptr;
    // The four stream handles, unchanged.
    std::memcpy(m, parameters, 16);
    m->k = QuonLifeCurve::Key(Float(parameters, 16));
    // The curve is built for the stored key, so the execute has to evaluate it with that same m->k
    // and not with the raw parameter.
    m->curve =
        QuonLifeCurve::From(m->k, Vector(parameters, 32), Vector(parameters, 48), Vector(parameters, 64));
    return reinterpret_cast<uint8_t*>(m);
}

bool ExecuteUpdateParametricColour(uint8_t* instance, QuonModuleContext* context)
{
    const auto* m = reinterpret_cast<const ColourCurveInstance*>(instance);
    const float* age = Stretch<float>(context, m->age);
    const float* inverse = Stretch<float>(context, m->inverseLifetime);
    const float* alpha = Stretch<float>(context, m->alphaScale);
    Vector4* colour = Stretch<Vector4>(context, m->colour);
    if (age == nullptr || inverse == nullptr || alpha == nullptr || colour == nullptr)
        return true;
    for (uint32_t i = 0; i < context->count; ++i)
    {
        // Age times inverse lifetime is the share of life used up, 0 at birth and 1 at death.
        Vector4 c = m->curve.At(age[i] * inverse[i], m->k);
        // Only alpha is scaled per particle; the colour channels come straight from the curve.
        c.w *= alpha[i];
        colour[i] = c;
    }
    return true;
}

uint8_t* CreateUpdateParametricRadius(LinearArena* arena, const uint8_t* parameters, uint32_t bytes,
                                      const QuonCreationContext&)
{
    if (parameters == nullptr || bytes < sizeof(RadiusCurveInstance))
        return nullptr;
    auto* m = reinterpret_cast<RadiusCurveInstance*>(Reserve(arena, sizeof(RadiusCurveInstance), 4));
    if (m == nullptr)
        return nullptr;
    // Four handles and the raw key, which the next statement replaces in place.
    std::memcpy(m, parameters, 20);
    m->k = QuonLifeCurve::Key(m->k);
    const float f0 = Float(parameters, 20), f1 = Float(parameters, 24), f2 = Float(parameters, 28);
    // The vector curve is reused for a single number: the values go into x, the other lanes are 0,
    // and only x is kept.
    const QuonLifeCurve c = QuonLifeCurve::From(m->k, {f0, 0, 0, 0}, {f1, 0, 0, 0}, {f2, 0, 0, 0});
    m->offset = c.offset.x;
    m->slope1 = c.slope1.x;
    m->slope2 = c.slope2.x;
    return reinterpret_cast<uint8_t*>(m);
}

bool ExecuteUpdateParametricRadius(uint8_t* instance, QuonModuleContext* context)
{
    const auto* m = reinterpret_cast<const RadiusCurveInstance*>(instance);
    const float* age = Stretch<float>(context, m->age);
    const float* inverse = Stretch<float>(context, m->inverseLifetime);
    const float* base = Stretch<float>(context, m->baseRadius);
    float* radius = Stretch<float>(context, m->radius);
    if (age == nullptr || inverse == nullptr || base == nullptr || radius == nullptr)
        return true;
    for (uint32_t i = 0; i < context->count; ++i)
    {
        const float t = age[i] * inverse[i];
        // Splits life at the key without a branch. Before the key, high stays at k and only slope1
        // acts; after it, low stays at k and only slope2 acts. With k 0.5, offset 0.5 and slopes 2
        // and -1, life 0, 0.5 and 1 give 0, 1 and 0.5, so the two lines meet at the key.
        const float low = t < m->k ? t : m->k, high = t > m->k ? t : m->k;
        radius[i] = (m->offset + m->slope1 * low + m->slope2 * high) * base[i];
    }
    return true;
}

uint8_t* CreateUpdateParametricFadeOverDistance(LinearArena* arena, const uint8_t* parameters, uint32_t bytes,
                                                const QuonCreationContext&)
{
    // The last parameter read is the float at 100, which ends at byte 104.
    if (parameters == nullptr || bytes < 104)
        return nullptr;
    auto* m = reinterpret_cast<FadeInstance*>(Reserve(arena, sizeof(FadeInstance), 16));
    if (m == nullptr)
        return nullptr;
    m->nearColour = Vector(parameters, 32);
    m->middleColour = Vector(parameters, 48);
    m->farColour = Vector(parameters, 64);
    // Fills renderInterface to colourOut in one copy across five neighbouring fields.
    std::memcpy(&m->renderInterface, parameters, 20);
    m->minimumDistance = Float(parameters, 80);
    m->fadeStart = Float(parameters, 84);
    m->fadeEnd = Float(parameters, 88);
    if (parameters[92] != 0)
    {
        // Stored as a difference so that the execute can add a share of it. With a fadeStart of
        // 10, a value of 30 here and a full speed of 50, a camera speed of 25 gives a start of 10
        // + 20 * 0.5 = 20.
        m->startGrowth = Float(parameters, 96) - m->fadeStart;
        m->inverseFullSpeed = 1.0f / Float(parameters, 100);
    }
    return reinterpret_cast<uint8_t*>(m);
}

bool ExecuteUpdateParametricFadeOverDistance(uint8_t* instance, QuonModuleContext* context)
{
    const auto* m = reinterpret_cast<const FadeInstance*>(instance);
    const QuonRenderInterface* render = Global<QuonRenderInterface>(context, m->renderInterface);
    const Vector4* position = Stretch<Vector4>(context, m->position);
    const float* radius = Stretch<float>(context, m->radius);
    const Vector4* in = Stretch<Vector4>(context, m->colourIn);
    Vector4* out = Stretch<Vector4>(context, m->colourOut);
    if (render == nullptr || position == nullptr || radius == nullptr || in == nullptr || out == nullptr)
        return true;
    // Per call: the origin point, the band reciprocals and the weighted luminance.
    const Vector4 forward = render->camera.rows[2], camera = render->camera.rows[3];
    const float speedShare = render->cameraSpeed * m->inverseFullSpeed;
    // The share is capped at 1, so a camera beyond full speed pushes the start no further out.
    const float start = m->fadeStart + m->startGrowth * (speedShare < 1.0f ? speedShare : 1.0f);
    // Photo mode drops the minimum distance, leaving the near clip distance as the lower limit.
    const float minimum = render->photoMode != 0 ? 0.0f : m->minimumDistance;
    const float origin = (render->nearClip > minimum ? render->nearClip : minimum) + start;
    // The point on the view axis where the middle colour applies in full. Distances are measured
    // along the view axis from here, negative towards the camera.
    const Vector4 p0 = MulAdd(camera, forward, origin);
    // The near scale is negative so that moving towards the camera raises the near weight, which
    // reaches 1 at d = -start. The far band takes its width from the unraised fadeStart, so speed
    // shifts it outwards without narrowing it.
    const float nearScale = -1.0f / start, farScale = 1.0f / (m->fadeEnd - m->fadeStart);
    const float sigma = render->saturation;
    // The usual luma weights for red, green and blue, already multiplied by the share of grey. A
    // saturation of 1 makes them 0 and leaves the colour as it is; 0 leaves pure grey.
    const Vector4 luma = Scale({0.299f, 0.587f, 0.114f, 0.0f}, 1.0f - sigma);
    const Vector4 toNear = Sub(m->nearColour, m->middleColour), toFar = Sub(m->farColour, m->middleColour);
    for (uint32_t i = 0; i < context->count; ++i)
    {
        // Subtracting the radius measures from the side of the particle that faces the camera, so
        // a large particle starts its near fade earlier than a small one at the same place.
        const float d = Dot3(Sub(position[i], p0), forward) - radius[i];
        const float alpha = Clamp01(d * nearScale), beta = Clamp01(d * farScale);
        // With start 10, fadeStart 10 and fadeEnd 50, d = -5 mixes half of the near colour into
        // the middle one and d = 20 half of the far colour. At d = 0 both weights are 0.
        const Vector4 factor = MulAdd(MulAdd(m->middleColour, toNear, alpha), toFar, beta);
        const Vector4 c = Mul(factor, in[i]);
        const float gray = Dot3(luma, c);
        // Alpha comes from the fade factor and the input alone; saturation does not touch it.
        out[i] = {gray + sigma * c.x, gray + sigma * c.y, gray + sigma * c.z, c.w};
    }
    return true;
}

uint8_t* CreateUpdateParametricLighting(LinearArena* arena, const uint8_t* parameters, uint32_t bytes,
                                        const QuonCreationContext&)
{
    if (parameters == nullptr || bytes < 12)
        return nullptr;
    auto* m = reinterpret_cast<LightingInstance*>(Reserve(arena, sizeof(LightingInstance), 4));
    // The baked slot gets kQuonNoSlot, and LightParticles does not look it up when called for the
    // plain form.
    if (m != nullptr)
        *m = {Word(parameters, 0), kQuonNoSlot, Word(parameters, 4), Word(parameters, 8)};
    return reinterpret_cast<uint8_t*>(m);
}

uint8_t* CreateUpdateParametricLightingWithTunnels(LinearArena* arena, const uint8_t* parameters,
                                                   uint32_t bytes, const QuonCreationContext&)
{
    return CopyParameters(arena, parameters, bytes, sizeof(LightingInstance), sizeof(LightingInstance), 4);
}

// Both lighting modules: the colour times the particles' ambient light, or times the light
// blended towards the baked light by its weight.
bool LightParticles(const LightingInstance* m, QuonModuleContext* context, bool tunnels)
{
    const QuonRenderInterface* render = Global<QuonRenderInterface>(context, m->renderInterface);
    const Vector4* in = Stretch<Vector4>(context, m->colourIn);
    Vector4* out = Stretch<Vector4>(context, m->colourOut);
    // Looked up for the tunnel form only. There a missing baked stream skips the lighting
    // altogether and does not fall back to ambient.
    const Vector4* baked = tunnels ? Stretch<Vector4>(context, m->baked) : nullptr;
    if (render == nullptr || in == nullptr || out == nullptr || (tunnels && baked == nullptr))
        return true;
    const Vector4 ambient = render->ambient;
    for (uint32_t i = 0; i < context->count; ++i)
    {
        // In the tunnel form baked.w is the blend weight: 0 keeps the ambient light and 1 takes
        // the baked light. Ambient 0.2 and baked 0.6 at weight 0.5 give 0.4.
        Vector4 light = ambient;
        if (tunnels)
            light = MulAdd(ambient, Sub(baked[i], ambient), baked[i].w);
        const Vector4 c = in[i];
        // The light scales colour only, and alpha passes through.
        out[i] = {c.x * light.x, c.y * light.y, c.z * light.z, c.w};
    }
    return true;
}

bool ExecuteUpdateParametricLighting(uint8_t* instance, QuonModuleContext* context)
{
    return LightParticles(reinterpret_cast<const LightingInstance*>(instance), context, false);
}

bool ExecuteUpdateParametricLightingWithTunnels(uint8_t* instance, QuonModuleContext* context)
{
    return LightParticles(reinterpret_cast<const LightingInstance*>(instance), context, true);
}

uint8_t* CreateUpdateAndSubmitLight(LinearArena* arena, const uint8_t* parameters, uint32_t bytes,
                                    const QuonCreationContext&)
{
    return CopyParameters(arena, parameters, bytes, sizeof(SubmitLightInstance), sizeof(SubmitLightInstance),
                          4);
}

// Hands each particle's light to the light manager with the camera's frustum and position. It
// reads the binding floats as they stand, so a binding generator that runs later does not affect
// the lights submitted here.
bool ExecuteUpdateAndSubmitLight(uint8_t* instance, QuonModuleContext* context)
{
    const auto* m = reinterpret_cast<const SubmitLightInstance*>(instance);
    LightManager* lights = Global<LightManager>(context, m->lightManager);
    const QuonRenderInterface* render = Global<QuonRenderInterface>(context, m->renderInterface);
    const QuonBindings* bindings = Global<QuonBindings>(context, m->bindings);
    const Vector4* position = Stretch<Vector4>(context, m->position);
    const float* age = Stretch<float>(context, m->age);
    const float* inverse = Stretch<float>(context, m->inverseLifetime);
    const QuonLight* light = Stretch<QuonLight>(context, m->light);
    // All seven lookups must succeed; otherwise no light of this stretch is submitted.
    if (lights == nullptr || render == nullptr || bindings == nullptr || position == nullptr ||
        age == nullptr || inverse == nullptr || light == nullptr)
        return true;
    // Submit passes over dead particles itself.
    for (uint32_t i = 0; i < context->count; ++i)
        lights->Submit(light[i], position[i], age[i], inverse[i], render->frustum, render->camera.rows[3],
                       bindings->values);
    return true;
}

uint8_t* CreateUpdateBindings(LinearArena* arena, const uint8_t* parameters, uint32_t bytes,
                              const QuonCreationContext& context)
{
    // Creation is the same for both forms, as the form is not stored in the instance. An instance
    // must therefore be run by the execute that matches its parameter block, or its handles and
    // kinds are read in the wrong order.
    return CreateBinding(arena, parameters, bytes, context);
}

bool ExecuteUpdateBindings(uint8_t* instance, QuonModuleContext* context)
{
    return ExecuteBinding(instance, context, BindingForm::Effect);
}

uint8_t* CreateUpdateWheelBindings(LinearArena* arena, const uint8_t* parameters, uint32_t bytes,
                                   const QuonCreationContext& context)
{
    return CreateBinding(arena, parameters, bytes, context);
}

bool ExecuteUpdateWheelBindings(uint8_t* instance, QuonModuleContext* context)
{
    // The wheel form reads its fifth handle as a wheel contact, which feeds kinds 14 to 18.
    return ExecuteBinding(instance, context, BindingForm::Wheel);
}
} // namespace QuonUpdateModules
