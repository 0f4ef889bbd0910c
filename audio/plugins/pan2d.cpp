/*
 * Mixes up to eight input channels into up to eight outputs through a matrix of gains worked out
 * from pan angle, distance, size, twist and levels. Construct fixes the speaker layout and the
 * normalisation and computes a first matrix. Process compares the current parameters with those
 * the matrix was made from, recomputes it on a change and fades from the old gains to the new. The
 * static setters at the end either change the defaults for later instances or post several
 * parameters as one command, which takes effect when the system's command buffer runs.
 */
#include "audio/plugins/pan2d.h"

#include <cfloat>
#include <cmath>

#include "audio/core/command_buffer.h"
#include "audio/core/mixer.h"

namespace ko::audio::core
{
namespace
{
const EnumValue kNormalizationModeValues[] = {
    {"NORMALIZATIONMODE_UNIT", "None", nullptr, 0},
    {"NORMALIZATIONMODE_NUM_INPUT_CHANNELS", "Num Input Channels", nullptr, 1},
    {"NORMALIZATIONMODE_SQRT_NUM_INPUT_CHANNELS", "Square Root Num Input Channels", nullptr, 2},
};
} // namespace

const EnumDesc kNormalizationModeEnum = {"NormalizationMode", nullptr, 3, kNormalizationModeValues};
// These limits are narrower than those of the matching record in g_panValues, which accepts angles
// beyond a full turn and negative ones.
const ValueInfo kPanAngleInfo = {"ATTRIBUTE_SETPANANGLE", "Pan angle",
                                 "Controls the direction that the sound is coming from. The direction increases "
                                 "clockwise from zero (straight ahead) to 360 degrees.",
                                 0.0, 360.0, nullptr};
const ValueInfo kPanDistanceInfo = {"ATTRIBUTE_SETPANDISTANCE", "Pan distance",
                                    "Controls the distance of the sound source from the listener (in the direction "
                                    "of 'Pan Angle'). When the distance is zero, the sound is evenly distributed "
                                    "around the listener.",
                                    -1000.0, 1000.0, nullptr};
const ValueInfo kPanSizeInfo = {"ATTRIBUTE_SETPANSIZE", "Pan size", nullptr, 0.0, 1000.0, nullptr};
const ValueInfo kPanTwistInfo = {"ATTRIBUTE_SETPANTWIST", "Pan twist", nullptr, 0.0, 360.0, nullptr};

namespace
{
const int8_t kPanChannels[] = {kChannelsOpen, 2, kChannelsOpen, 4, kChannelsEnd, kChannelsEnd};

constexpr uint32_t kAngle = 0x90100;
constexpr uint32_t kFloat = 0x100;
constexpr uint32_t kLinear = 0x10100;
constexpr double kUnlimited = FLT_MAX;

const ValueInfo kFrontInfo = {"CONSTRUCTORPARAM_FRONTANGLE", "Front angle", nullptr, 22.0, 90.0, nullptr};
const ValueInfo kRearInfo = {"CONSTRUCTORPARAM_REARANGLE", "Rear angle", nullptr, 90.0, 135.0, nullptr};
const ValueInfo kModeInfo = {"CONSTRUCTORPARAM_NORMALIZATIONMODE", "Normalization mode", nullptr, 0.0, 2.0,
                             &kNormalizationModeEnum};
const ValueInfo kFarRearInfo = {"CONSTRUCTORPARAM_FARREARANGLE", "Far Rear angle", nullptr, 135.0, 180.0, nullptr};
const ValueInfo kCentreInfo = {"ATTRIBUTE_SETCENTERLEVEL", "Center level", nullptr, 0.0, 1.0, nullptr};
const ValueInfo kMainInfo = {"ATTRIBUTE_SETMAINLEVEL", "Main level", nullptr, 0.0, 1.0, nullptr};
const ValueInfo kLfeInfo = {"ATTRIBUTE_SETLFELEVEL", "LFE mix level", nullptr, 0.0, 1.0, nullptr};
const ValueInfo kSourceFrontInfo = {"ATTRIBUTE_SETSOURCEFRONTANGLE", "Source Front angle", nullptr, 1.0, 90.0, nullptr};
const ValueInfo kSourceRearInfo = {"ATTRIBUTE_SETSOURCEREARANGLE", "Source Rear angle", nullptr, 90.0, 180.0, nullptr};
const ValueInfo kSourceFarRearInfo = {"ATTRIBUTE_SETSOURCEFARREARANGLE", "Source Far Rear angle", nullptr, 90.0,
                                      180.0, nullptr};
const ValueInfo kPassInfo = {"ATTRIBUTE_SETLFEPASSTHROUGHLEVEL", "LFE pass through level", nullptr, 0.0, 1.0, nullptr};

// Position gives each record its meaning: the constructor values come first and the attributes
// after them, and the descriptor only tells how many there are of each. The order has to agree
// with the indices in Pan2D1 that Construct and Process use.
ValueDesc g_panValues[] = {
    Described(MakeValueDesc(kAngle, 30.0, 1.0, 90.0), &kFrontInfo),
    Described(MakeValueDesc(kAngle, 110.0, 90.0, 180.0), &kRearInfo),
    Described(MakeValueDesc(0x0, 2.0, 0.0, 2.0), &kModeInfo),
    Described(MakeValueDesc(kAngle, 150.0, 90.0, 180.0), &kFarRearInfo),
    Described(MakeValueDesc(kAngle, 0.0, -kUnlimited, kUnlimited), &kPanAngleInfo),
    Described(MakeValueDesc(kFloat, 1.0, -kUnlimited, kUnlimited), &kPanDistanceInfo),
    Described(MakeValueDesc(kFloat, 1.0, 0.0, kUnlimited), &kPanSizeInfo),
    Described(MakeValueDesc(kAngle, 0.0, -kUnlimited, kUnlimited), &kPanTwistInfo),
    Described(MakeValueDesc(kLinear, 1.0, 0.0, 1.0), &kCentreInfo),
    Described(MakeValueDesc(kLinear, 1.0, 0.0, 1.0), &kMainInfo),
    Described(MakeValueDesc(kLinear, 0.0, 0.0, 1.0), &kLfeInfo),
    Described(MakeValueDesc(kAngle, 30.0, 1.0, 90.0), &kSourceFrontInfo),
    Described(MakeValueDesc(kAngle, 110.0, 90.0, 180.0), &kSourceRearInfo),
    Described(MakeValueDesc(kAngle, 150.0, 90.0, 180.0), &kSourceFarRearInfo),
    Described(MakeValueDesc(kLinear, 1.0, 0.0, 1.0), &kPassInfo),
};
const ProcessTable kPanProcess = {nullptr, nullptr, Pan2D1::Process};
PlugInDescriptor g_pan = {"Pan2D1", Pan2D1::GetInstanceSize, Pan2D1::Construct, &kPanProcess, kPanChannels,
                          g_panValues, nullptr, nullptr, nullptr, PlugInId("Pn21"), kKindEffect,
                          Pan2D1::kConstructorCount, Pan2D1::kParameterCount, 0, 0, 0, 0};

// Starting values for a panner constructed without cells.
struct Defaults
{
    float front = 30.0f, rear = 110.0f, farRear = 150.0f;
    uint32_t mode = kNormalizationSqrtInputChannels;
};
// Shared by all panners. A change reaches only those constructed afterwards without cells, as
// Construct copies the values.
Defaults g_defaults;

// Process tests k < 64 for the same length, so the two numbers have to change together.
constexpr float kPanRampFrames = 64.0f;

// Rebuilds the matrix in two steps that depend on each other: the inputs are first placed as
// points from the source angles and pan values, then the gains follow from these points and the
// fixed speaker geometry.
void Recompute(Pan2D1& p)
{
    const uint32_t n = uint32_t(p.inputCount);
    PlaceChannels(p.points, n, p.Parameter(Pan2D1::kPanAngle), p.Parameter(Pan2D1::kPanDistance),
                  p.Parameter(Pan2D1::kPanSize), p.Parameter(Pan2D1::kPanTwist), p.Parameter(Pan2D1::kSourceFrontAngle),
                  p.Parameter(Pan2D1::kSourceRearAngle), p.Parameter(Pan2D1::kSourceFarRearAngle));
    ComputeChannelGains(p.geometry, p.points, n, p.Parameter(Pan2D1::kMainLevel), p.Parameter(Pan2D1::kCentreLevel),
                        p.Parameter(Pan2D1::kLfeMixLevel), p.Parameter(Pan2D1::kLfePassThroughLevel),
                        p.normalisationGain, p.gains);
}

// Remembers the parameters the matrix was made from. It belongs after each Recompute; without it
// Process would see a change in every block and ramp each time.
void StoreUsed(Pan2D1& p)
{
    for (uint32_t a = 0; a < Pan2D1::kParameterCount; ++a)
        p.used[a] = p.Parameter(a);
}

// A posted change of N parameters. It holds a plain pointer, so the panner must still exist when
// the command runs.
template <uint32_t N> struct SetCommand
{
    CommandHandler handler;
    Pan2D1* panner;
    float values[N];
};

template <uint32_t N> uint32_t ApplySet(void* record)
{
    // Lists the parameters in the order in which the public setters fill their arrays. With N = 3
    // the loop ends before the pass-through level and leaves it as it was.
    static constexpr uint32_t kSlots[] = {Pan2D1::kPanAngle, Pan2D1::kPanDistance, Pan2D1::kLfeMixLevel,
                                          Pan2D1::kLfePassThroughLevel};
    auto* command = static_cast<SetCommand<N>*>(record);
    for (uint32_t i = 0; i < N; ++i)
        command->panner->SetParameter(kSlots[i], command->values[i]);
    return uint32_t(sizeof(SetCommand<N>));
}

// N comes from the length of the caller's array and picks the matching ApplySet. On false nothing
// was posted and no parameter will change.
template <uint32_t N> bool PostSet(Pan2D1* panner, const float (&values)[N])
{
    auto* command = panner->system->commandBuffer.Append<SetCommand<N>>();
    if (command == nullptr)
        return false;
    command->handler = ApplySet<N>;
    command->panner = panner;
    for (uint32_t i = 0; i < N; ++i)
        command->values[i] = values[i];
    return true;
}
} // namespace

PlugInDescriptor& Pan2D1::Descriptor()
{
    return g_pan;
}

uint32_t Pan2D1::GetInstanceSize(const PlugInSpec*)
{
    // Rounds up to a multiple of 8: 1001 would become 1008, and 1008 stays.
    return (uint32_t(sizeof(Pan2D1)) + 7u) & ~7u;
}

bool Pan2D1::Construct(PlugIn* instance, const ValueCell* constructorCells)
{
    auto& p = *static_cast<Pan2D1*>(instance);
    p.operations = &kPlugInBaseOperations;
    p.attributes = p.values;
    // The record defaults go in first, because the source angles are overwritten below.
    CopyParameterDefaults(*p.descriptor, p.values);
    float front = g_defaults.front, rear = g_defaults.rear, farRear = g_defaults.farRear;
    uint32_t mode = g_defaults.mode;
    if (constructorCells != nullptr)
    {
        front = constructorCells[kFrontAngle].AsFloat();
        rear = constructorCells[kRearAngle].AsFloat();
        // The mode arrives as a float; rounding keeps a value such as 1.9999 at 2, where a plain
        // cast would give 1.
        mode = uint32_t(std::lround(constructorCells[kNormalizationMode].AsFloat()));
        farRear = constructorCells[kFarRearAngle].AsFloat();
    }
    // The sources start at the same angles as the speakers. Later changes to these attributes move
    // only the sources, since the speaker geometry is built once, here in Construct.
    p.SetParameter(kSourceFrontAngle, front);
    p.SetParameter(kSourceRearAngle, rear);
    p.SetParameter(kSourceFarRearAngle, farRear);
    p.inputCount = p.inputChannels;
    p.outputCount = p.outputChannels;
    // From six inputs up, one channel is left out of the count. Six inputs give n = 5, so the gain
    // is 1/5 = 0.2 or 1/sqrt(5), about 0.447; four inputs give 0.25 or 0.5.
    const float n = float(p.inputCount >= 6 ? p.inputCount - 1 : p.inputCount);
    p.normalisationGain = mode == kNormalizationInputChannels        ? 1.0f / n
                          : mode == kNormalizationSqrtInputChannels ? 1.0f / std::sqrt(n)
                                                                    : 1.0f;
    p.geometry.Build(uint32_t(p.outputCount), front, rear, farRear);
    // The matrix of the starting values, so that a first frame without changes has one to use.
    for (auto& row : p.gains)
        for (float& g : row)
            g = 0.0f;
    for (PanPoint& point : p.points)
        point = PanPoint{};
    Recompute(p);
    // With the snapshot equal to the parameters, the first Process call finds no change and uses
    // this matrix without a ramp.
    StoreUsed(p);
    return true;
}

uint32_t Pan2D1::Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t reset)
{
    auto& p = *static_cast<Pan2D1*>(instance);
    bool changed = false;
    // However many parameters were set since the last block, they lead to one recompute and one
    // ramp.
    for (uint32_t a = 0; a < kParameterCount; ++a)
        changed |= p.Parameter(a) != p.used[a];
    // Copied before Recompute overwrites the gains, as the ramp needs them as its starting point.
    float old[8][8];
    for (uint32_t i = 0; i < 8; ++i)
        for (uint32_t o = 0; o < 8; ++o)
            old[i][o] = p.gains[i][o];
    if (changed)
    {
        Recompute(p);
        StoreUsed(p);
    }
    // On a reset the new gains apply from the first frame, with no fade from the old ones.
    const bool ramp = changed && reset == 0;
    // The matrix is 8 by 8, so larger channel counts are cut to fit.
    const uint32_t inputs = std::min<uint32_t>(uint32_t(p.inputCount), 8);
    const uint32_t outputs = std::min<uint32_t>(uint32_t(p.outputCount), 8);
    for (uint32_t o = 0; o < outputs; ++o)
    {
        float* out = mixer->output->Channel(o);
        // Each output reads all the inputs again, so input and output must be different buffers;
        // writing in place would spoil the inputs for the next output.
        for (uint32_t k = 0; k < kMixBlockFrames; ++k)
        {
            float sum = 0.0f;
            for (uint32_t i = 0; i < inputs; ++i)
            {
                const float target = p.gains[i][o];
                // Frame 0 still has the old gain, and the target is reached at frame 64. From 0.2
                // to 1.0, frame 32 gets 0.2 + 0.8 / 64 * 32 = 0.6.
                const float g = ramp && k < 64 ? old[i][o] + (target - old[i][o]) / kPanRampFrames * float(k) : target;
                sum += mixer->input->Channel(i)[k] * g;
            }
            out[k] = sum;
        }
    }
    // Makes the buffer just written the input of whatever runs next.
    mixer->ExchangeBuffers();
    return 1;
}

void Pan2D1::SetDefaultFrontAngle(float degrees)
{
    g_defaults.front = degrees;
}

void Pan2D1::SetDefaultRearAngle(float degrees)
{
    g_defaults.rear = degrees;
}

void Pan2D1::SetDefaultFarRearAngle(float degrees)
{
    g_defaults.farRear = degrees;
}

// A mode that matches neither of the two input-count modes leaves the gain at 1 in Construct.
void Pan2D1::SetDefaultNormalizationMode(uint32_t mode)
{
    g_defaults.mode = mode;
}

// Posts the three values as one command, so they arrive together and no block is mixed with only
// some of them. False means that none of them will change.
bool Pan2D1::SetPanAngleDistanceLfe(Pan2D1* panner, float panAngle, float panDistance, float lfeMixLevel)
{
    const float values[3] = {panAngle, panDistance, lfeMixLevel};
    return PostSet(panner, values);
}

bool Pan2D1::SetPanAngleDistanceLfeLevels(Pan2D1* panner, float panAngle, float panDistance, float lfeMixLevel,
                                          float lfePassThroughLevel)
{
    // The order must match kSlots in ApplySet, which pairs values with parameters by position.
    const float values[4] = {panAngle, panDistance, lfeMixLevel, lfePassThroughLevel};
    return PostSet(panner, values);
}
} // namespace ko::audio::core
