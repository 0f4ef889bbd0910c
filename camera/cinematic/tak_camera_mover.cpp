/*
 * Turns the playing take's channels into a camera matrix each frame and hands it to the output.
 * Update first lets the channel manager prepare, then ComputeCamera places the eye and look points
 * in their spaces, aims the camera, adds shake, calls the world hooks and applies the result. Both
 * halves do nothing while paused. The followers, the bungee values, the last key and the pending
 * time carry over between frames, so a frame depends on those before it.
 */
#include "camera/cinematic/tak_camera_mover.h"

#include <cmath>

#include "camera/cinematic/tak_system.h"

namespace TAK
{
namespace
{
// Values of the take's space channels. BuildSpace gives identity, world space, for a number not
// listed here.
constexpr uint32_t kPlayer = 0, kHybrid = 2, kScene = 3;

// Null when there is no system, so callers test the result before using it.
TAKChannelManager* Channels()
{
    return System() != nullptr ? System()->channels : nullptr;
}

// The w of 0 keeps a position from shifting the three directions; only the last row carries a
// translation.
Matrix44 FromRows(const Vector4& forward, const Vector4& left, const Vector4& up, const Vector4& position)
{
    return Matrix44{{Vec(forward.x, forward.y, forward.z, 0), Vec(left.x, left.y, left.z, 0),
                     Vec(up.x, up.y, up.z, 0), Vec(position.x, position.y, position.z, 1)}};
}

Vector4 Scale(const Vector4& v, float s)
{
    return Vec(v.x * s, v.y * s, v.z * s);
}

Vector4 Add(const Vector4& a, const Vector4& b)
{
    return Vec(a.x + b.x, a.y + b.y, a.z + b.z);
}

Vector4 Sub(const Vector4& a, const Vector4& b)
{
    return Vec(a.x - b.x, a.y - b.y, a.z - b.z);
}

// A full turn is 65536, so 90 degrees gives 16384. The cast to 16 bits wraps negative angles: -90
// becomes 49152, the same direction.
uint16_t DegreesToAngle(float degrees)
{
    return static_cast<uint16_t>(TruncateToInt(degrees * 65536.0f * 0.0027777778f));
}
} // namespace

// Takes ownership of the target and the output, which the destructor destroys; the take stays the
// caller's.
TAKCameraMover::TAKCameraMover(TAKTargetInterface* target_, TAKTake* take_, TAKCameraOutput* output_)
    : target(target_), take(take_), output(output_)
{
    for (TAKTake*& shake : shakeTakes)
        shake = New<TAKTake>("TAKTake");
    // Needs the takes made just above, since it skips slots that are null.
    AttachShakeTakes();
    if (output != nullptr)
        output->ResetFieldOfView();
    lagFollower = New<Cubic3D>("Cubic3D");
    headingFollower = New<Cubic3D>("Cubic3D");
    if (lagFollower != nullptr)
        lagFollower->Construct(0, 1.0f);
    if (headingFollower != nullptr)
        headingFollower->Construct(0, 1.0f);
    if (target != nullptr)
    {
        // Starts the bungee at the target, so that its first steps do not sweep in from the
        // origin.
        bungeePosition = target->GetPosition();
        bungeeForward = target->GetWorldMatrix().rows[0];
    }
}

TAKCameraMover::~TAKCameraMover()
{
    for (TAKTake*& shake : shakeTakes)
    {
        // Lets go of the block before the take is deleted.
        if (shake != nullptr)
            shake->Attach(nullptr, false);
        Delete(shake, "TAKTake");
        shake = nullptr;
    }
    if (TAKChannelManager* channels = Channels())
        channels->OnMoverChanged();
    Delete(lagFollower, "Cubic3D");
    Delete(headingFollower, "Cubic3D");
    if (output != nullptr)
    {
        // Undoes the slow motion and lens the take may have set; this has to happen while the
        // output still exists.
        output->SetTimeScale(1.0f);
        output->ResetFieldOfView();
        Destroy(output);
    }
    Destroy(target);
    // Another mover may have been registered since, so the system's pointer is cleared only if it
    // is still this one.
    if (System() != nullptr && System()->mover == this)
        System()->mover = nullptr;
}

void TAKCameraMover::Reset()
{
    // No key has index -1, so the first key found afterwards counts as a change and its cut is
    // noticed.
    lastMainKey = -1;
    playbackSpeed = 1.0f;
    lockedToRenderObject = 0;
    if (TAKChannelManager* channels = Channels())
        channels->OnReset();
}

// Also drops the hold and the time built up under it, which Reset leaves alone.
void TAKCameraMover::ResetAll()
{
    Reset();
    pendingTime = 0.0f;
    hold = 0;
}

// Gives each slot the first block of the shake context's group at the same position, so a group's
// place in the list is the shake type that selects it. Slots keep pointers to blocks, so this must
// run again when those groups change.
void TAKCameraMover::AttachShakeTakes()
{
    TAKContext* context = FindContextById(kShakeContext);
    // Declared outside the loops because the second carries on where the first stopped. With no
    // context it starts at 0 and so clears all the slots.
    uint32_t slot = 0;
    if (context != nullptr)
        for (TAKLink* l = context->groups.next; l != &context->groups && slot < kShakeSlotCount;
             l = l->next, ++slot)
            if (shakeTakes[slot] != nullptr)
                shakeTakes[slot]->Attach(BlockAt(static_cast<TAKGroup*>(l->owner)->takes, 0), false);
    // Slots without a group let go of blocks that may since have been freed.
    for (; slot < kShakeSlotCount; ++slot)
        if (shakeTakes[slot] != nullptr)
            shakeTakes[slot]->Attach(nullptr, false);
}

// A slot out of range or without a take reads as having no frames, and ShakeValueAt gives 0 for
// it.
uint32_t TAKCameraMover::ShakeFrameCount(uint32_t slot) const
{
    return slot < kShakeSlotCount && shakeTakes[slot] != nullptr ? shakeTakes[slot]->ControlCount(kShakeData)
                                                                 : 0;
}

float TAKCameraMover::ShakeValueAt(uint32_t slot, uint32_t element, uint32_t index) const
{
    return slot < kShakeSlotCount && shakeTakes[slot] != nullptr ? shakeTakes[slot]->ValueAt(element, index)
                                                                 : 0.0f;
}

bool TAKCameraMover::Paused()
{
    // Counting a missing take as paused is what lets PreUpdate and ComputeCamera use the take
    // without testing it.
    if (take == nullptr)
        return true;
    TAKTimelineSource* source = TimelineSource();
    return source != nullptr && source->IsPaused();
}

void TAKCameraMover::Update(float dt)
{
    // Must come first: the channel manager's PreUpdate is given the take before ComputeCamera
    // samples it.
    PreUpdate(dt);
    ComputeCamera(dt);
}

void TAKCameraMover::PreUpdate(float dt)
{
    if (Paused())
        return;
    // The channel is a percentage: 50 gives 0.5. Zero or less is held at 0.01, so time never stops
    // altogether, and more than 100 is held at 1.
    if (output != nullptr)
        output->SetTimeScale(Clamp(static_cast<float>(take->GetInt(TIME_SCALE)) * 0.01f, 0.01f, 1.0f));
    if (TAKChannelManager* channels = Channels())
        channels->PreUpdate(take, dt);
}

// Builds the matrix that takes a point from the given space to the world. Avatar 0 means the
// target itself and n means the scene's avatar n - 1. The noRoll, lag and bungee options act in
// player space only, in that space's fixed order: lag, roll, bungee.
Matrix44 TAKCameraMover::BuildSpace(uint32_t space, uint32_t avatar, bool noRoll, bool lag, bool bungee,
                                    float t)
{
    TAKSceneInterface* scene = Scene();
    if (space == kPlayer)
    {
        const Matrix44 world = target != nullptr ? target->GetWorldMatrix() : Identity();
        Vector4 forward = world.rows[0], left = world.rows[1], up = world.rows[2];
        Vector4 position = target != nullptr ? target->GetPosition() : Vec(0, 0, 0);
        const Matrix44* avatarMatrix = nullptr;
        const Vector4* avatarPosition = nullptr;
        if (avatar > 0 && scene != nullptr)
        {
            avatarMatrix = scene->GetAvatarMatrix(avatar - 1, lockedToRenderObject);
            avatarPosition = scene->GetAvatarPosition(avatar - 1, lockedToRenderObject);
        }
        // Uses the avatar only when both its matrix and its position are found; otherwise the
        // target's stand. An avatar's axes also take precedence over the lagged heading.
        if (avatarMatrix != nullptr && avatarPosition != nullptr)
        {
            forward = avatarMatrix->rows[0];
            left = avatarMatrix->rows[1];
            up = avatarMatrix->rows[2];
            position = *avatarPosition;
        }
        else if (lag && headingFollower != nullptr)
        {
            // Swings the axes to the smoothed heading: left is taken from the target's up and the
            // new forward, then up is rebuilt square to both.
            forward = Normalize(headingFollower->Value());
            left = Cross(world.rows[2], forward);
            up = Cross(forward, left);
        }
        if (noRoll)
        {
            // Dropping z levels the forward axis, and building left from the world's up takes out
            // the roll.
            forward = Normalize(Vec(forward.x, forward.y, 0.0f));
            left = Cross(Vec(0, 0, 1), forward);
            up = Cross(forward, left);
        }
        if (bungee)
        {
            // Covers the share t of the remaining distance: at t = 0.25 a gap of 10 becomes 7.5.
            // The result is kept in the member as the start of the next step.
            bungeePosition = Add(bungeePosition, Scale(Sub(position, bungeePosition), t));
            bungeeForward = Normalize(Add(bungeeForward, Scale(Sub(forward, bungeeForward), t)));
            forward = bungeeForward;
            position = bungeePosition;
            left = Cross(up, forward);
            up = Cross(forward, left);
        }
        return FromRows(forward, left, up, position);
    }
    if (space == kHybrid)
    {
        // Follows the avatar's or target's position but keeps the world's axes, so the camera does
        // not turn with it.
        Matrix44 m = Identity();
        const Vector4* avatarPosition = avatar > 0 && scene != nullptr
                                            ? scene->GetAvatarPosition(avatar - 1, lockedToRenderObject)
                                            : nullptr;
        const Vector4 position = avatarPosition != nullptr
                                     ? *avatarPosition
                                     : (target != nullptr ? target->GetPosition() : Vec(0, 0, 0));
        m.rows[3] = Vec(position.x, position.y, position.z, 1.0f);
        return m;
    }
    if (space == kScene)
    {
        TAKTimelineSource* source = TimelineSource();
        if (source == nullptr)
            return Identity();
        return MatrixFromRotationAndPosition(source->GetMatrix(), source->GetPosition());
    }
    return Identity();
}

// Advances the follower as well as reading it, so it should run once a frame. Relies on the caller
// having ruled out a null take.
Vector4 TAKCameraMover::LagOffset(float dt)
{
    if (lagFollower == nullptr || target == nullptr)
        return Vec(0, 0, 0);
    lagFollower->SetTarget(target->GetAcceleration());
    lagFollower->Update(dt * playbackSpeed);
    const Vector4 a = Scale(lagFollower->Value(), take->GetFloat(LAG_ACCELERATION_SCALE));
    const float m = take->GetFloat(LAG_ACCELERATION_MAX);
    // Downward movement is limited to a fifth of the other directions: with a maximum of 2, z runs
    // from -0.4 to 2 while x and y run from -2 to 2.
    return Vec(Clamp(a.x, -m, m), Clamp(a.y, -m, m), Clamp(a.z, -0.2f * m, m));
}

Matrix44 TAKCameraMover::BuildCameraMatrix(const Vector4& eye, const Vector4& look, uint16_t roll,
                                           bool sceneUp, bool locked)
{
    lookPoint = look;
    const Vector4 forward = Normalize(Sub(look, eye));
    // World up is the default. A scene shot takes the timeline's up row if it has an orientation;
    // other shots take the target's only when locked to it.
    Vector4 up = Vec(0, 0, 1);
    TAKTimelineSource* source = TimelineSource();
    if (sceneUp && source != nullptr && source->HasOrientation())
        up = source->GetMatrix().rows[2];
    else if (!sceneUp && locked && target != nullptr)
        up = target->GetWorldMatrix().rows[2];
    // With forward along x and up along z, left comes out along y. Up is then rebuilt, as the one
    // chosen above need not be square to forward.
    const Vector4 left = Normalize(Cross(up, forward));
    up = Cross(forward, left);
    float s, c;
    SinCos16(roll, s, c);
    // Turns left and up about the forward axis. At a quarter turn, 16384, left becomes the old up,
    // and up becomes the old left reversed.
    const Vector4 rolledLeft = Add(Scale(left, c), Scale(up, s));
    const Vector4 rolledUp = Add(Scale(left, -s), Scale(up, c));
    return FromRows(forward, rolledLeft, rolledUp, eye);
}

Matrix44 TAKCameraMover::Shake()
{
    // The take's time is a fraction of its duration, so the product is in seconds. A take with
    // subtakes uses its local time and the subtake's length instead.
    float seconds = take->time * take->Duration();
    if (take->GetInt(CONTAINS_SUBTAKE) != 0)
        seconds = take->localTime * take->SubDuration();
    const float amplitude = take->GetFloat(SHAKE_AMPLITUDE);
    const float frequency = take->GetFloat(SHAKE_FREQUENCY);
    const int32_t type = take->GetInt(SHAKE_TYPE);
    const uint16_t halfView =
        static_cast<uint16_t>((output != nullptr ? output->GetFieldOfView() : 16384) / 2);
    // Keeps the shake's size on screen the same as in a 60-degree view.
    const float viewScale = Sin16(halfView) / Sin16(5461);

    // Types from 1 up play a recorded shake from the slot of that number; the rest fall through to
    // the noise below.
    if (type >= 1)
    {
        // Slots run 0..13; a type beyond them shakes nothing.
        if (type >= static_cast<int32_t>(kShakeSlotCount) || shakeTakes[type] == nullptr)
            return Identity();
        const TAKTake& shake = *shakeTakes[type];
        const uint32_t frames = shake.ControlCount(kShakeData);
        // Position in the recording at 30 frames a second: 1.05 seconds at frequency 1 is 31.5,
        // which blends frames 31 and 32 half and half.
        float x = seconds * 30.0f * frequency;
        // Written as a negated range so that a value that is not a number also becomes 0.
        if (!(x >= 0.0f && x < 1.0e9f))
            x = 0.0f;
        const float whole = std::floor(x);
        const float u = x - whole;
        uint32_t i0 = 0, i1 = 0;
        if (frames > 0)
        {
            // The recording loops. With 20 frames, 31 falls on frame 11, and the last frame blends
            // into frame 0. With no frames both indices stay 0, which avoids a remainder by zero.
            i0 = static_cast<uint32_t>(std::fmod(whole, static_cast<float>(frames)));
            i1 = (i0 + 1) % frames;
        }
        const float s = amplitude * viewScale;
        auto frame = [&](uint32_t j, Vector4& q, Vector4& p)
        {
            q = Vec(shake.ValueAt(SHAKE_QUAT_Z, j) * s, shake.ValueAt(SHAKE_QUAT_X, j) * s,
                    -shake.ValueAt(SHAKE_QUAT_Y, j) * s);
            // A vector part longer than 1 would make w NaN: it then has no scalar part.
            q.w = std::sqrt(Max(0.0f, 1.0f - std::sqrt(Dot(q, q))));
            p = Vec(-shake.ValueAt(SHAKE_POS_Z, j) * s, -shake.ValueAt(SHAKE_POS_X, j) * s,
                    shake.ValueAt(SHAKE_POS_Y, j) * s);
        };
        Vector4 q0, p0, q1, p1;
        frame(i0, q0, p0);
        frame(i1, q1, p1);
        const Vector4 q = Lerp(q0, q1, u);
        const Vector4 p = Lerp(p0, p1, u);
        Matrix44 m = QuaternionToMatrix(q.x, q.y, q.z, q.w);
        m.rows[3] = Vec(p.x, p.y, p.z, 1.0f);
        return m;
    }

    // Far out (or not a number, from a take's stored duration) the noise means nothing.
    float x = seconds * frequency;
    if (!(std::fabs(x) < 1.0e6f))
        x = 0.0f;
    // Four different rates keep the noises from moving in step. The slower two drive the shift and
    // the faster two the angles.
    const float r1 = FractalNoise(x * 0.618f), r2 = FractalNoise(x * 0.382f);
    const float r3 = FractalNoise(x * 1.618f), r4 = FractalNoise(x * 1.382f);
    const float a1 = 0.3f * amplitude * r1, a2 = 0.2f * amplitude * r2;
    const float a3 = 6.0f * amplitude * r3, a4 = 4.0f * amplitude * r4;
    // Scales the angle's sine, not the angle: 6 degrees at a view scale of 0.5 comes to about 3.
    const Matrix44 rz = RotateZ(Identity(), AngleToRadians(Asin16(Sin16(DegreesToAngle(a3)) * viewScale)));
    const Matrix44 ry = RotateY(Identity(), AngleToRadians(Asin16(Sin16(DegreesToAngle(a4)) * viewScale)));
    Matrix44 m = MatMul(rz, ry);
    // The shift is along the camera's left and up only; x, its forward axis, stays 0.
    m.rows[3] = Vec(0.0f, a1 * viewScale, a2 * viewScale, 1.0f);
    return m;
}

// Moves the point to world space in place and returns the matrix used. Where the second space or
// avatar differs from the first, the two matrices are blended by the scene; without a scene the
// first is used alone.
Matrix44 TAKCameraMover::PlaceInSpaces(Vector4& point, uint32_t space, uint32_t avatar, uint32_t space2,
                                       uint32_t avatar2, float blend, float t)
{
    const bool noRoll = take->GetInt(PLAYER_SPACE_NOROLL) != 0;
    const bool lag = take->GetInt(PLAYER_SPACE_LAG) != 0;
    const bool bungee = take->GetInt(PLAYER_SPACE_BUNGEE) != 0;
    Matrix44 m = BuildSpace(space, avatar, noRoll, lag, bungee, t);
    if (space2 != space || avatar2 != avatar)
    {
        const Matrix44 second = BuildSpace(space2, avatar2, noRoll, lag, bungee, t);
        if (TAKSceneInterface* scene = Scene())
        {
            Matrix44 blended;
            m = scene->BlendMatrices(blended, m, second, blend);
        }
    }
    // Comes before the height step, which looks up its offset at the world position.
    point = TransformPoint(point, m);
    point.w = 0.0f;
    if (space == kScene)
        point.z += HeightOffset(point);
    return m;
}

void TAKCameraMover::ComputeCamera(float dt)
{
    if (Paused())
        return;
    TAKTake& t = *take;
    const Matrix44 world = target != nullptr ? target->GetWorldMatrix() : Identity();

    // Heading: the car's forward axis below 8 units a second, its direction of travel above 21.
    if (target != nullptr && headingFollower != nullptr)
    {
        Vector4 v = target->GetVelocity();
        const Vector4 f = world.rows[0];
        // Travel against the car's forward axis is mirrored, so reversing does not swing the
        // heading round: with forward (1, 0), a velocity of (-10, 2) becomes (10, 2).
        const float along = Dot(v, f);
        if (along < 0.0f)
            v = Sub(v, Scale(f, 2.0f * along));
        const float speed = Length(target->GetVelocity());
        // The weight of the travel direction: 14.5 units a second is halfway, giving 0.5.
        const float w = Clamp((speed - 8.0f) / 13.0f, 0.0f, 1.0f);
        headingFollower->SetTarget(Add(Scale(Normalize(v), w), Scale(f, 1.0f - w)));
        headingFollower->Update(dt * playbackSpeed);
    }

    // Main.
    Vector4 eye = Vec(t.GetFloat(EYE_X), t.GetFloat(EYE_Y), t.GetFloat(EYE_Z));
    Vector4 look = Vec(t.GetFloat(LOOK_X), t.GetFloat(LOOK_Y), t.GetFloat(LOOK_Z));
    const uint32_t spaceEye = static_cast<uint32_t>(t.GetInt(SPACE_EYE));
    // Has to be settled before the points are placed, as BuildSpace passes it to the avatar
    // lookups.
    lockedToRenderObject = 0;
    if (spaceEye == kPlayer)
        lockedToRenderObject = t.GetInt(PLAYER_SPACE_LOCK_TO_RENDER_OBJECT) != 0 ? 1 : 0;
    const float normalisedTime = t.time;
    PlaceInSpaces(eye, spaceEye, static_cast<uint32_t>(t.GetInt(AVATAR_EYE)),
                  static_cast<uint32_t>(t.GetInt(SPACE_EYE_2)), static_cast<uint32_t>(t.GetInt(AVATAR_EYE_2)),
                  t.GetFloat(EYE_SPACE_BLEND), normalisedTime);
    PlaceInSpaces(look, static_cast<uint32_t>(t.GetInt(SPACE_LOOK)),
                  static_cast<uint32_t>(t.GetInt(AVATAR_LOOK)), static_cast<uint32_t>(t.GetInt(SPACE_LOOK_2)),
                  static_cast<uint32_t>(t.GetInt(AVATAR_LOOK_2)), t.GetFloat(LOOK_SPACE_BLEND),
                  normalisedTime);
    // Only the look point is moved, so the lag turns the camera without shifting the eye.
    if (t.GetInt(PLAYER_SPACE_LAG) != 0)
        look = Sub(look, LagOffset(dt));
    // The channel is in whole turns: 0.25 gives 16384, a quarter turn.
    const uint16_t roll = static_cast<uint16_t>(TruncateToInt(t.GetFloat(DUTCH) * 65536.0f));
    Matrix44 camera = BuildCameraMatrix(eye, look, roll, spaceEye == kScene, lockedToRenderObject != 0);
    if (hold == 0 && output != nullptr)
        output->SetFocusDistance(Distance(eye, look));

    // Cuts.
    const int32_t key = t.CurrentKey(kMain);
    // Tests for a cut once per key, not on each frame the key lasts.
    if (key != lastMainKey)
    {
        lastMainKey = key;
        if (t.IsCut(kMain, static_cast<uint32_t>(key), false))
        {
            if (TAKWorldHooks* hooks = WorldHooks())
                hooks->OnCut();
            if (target != nullptr)
            {
                // Puts the bungee back on the target, so that a new shot does not trail in from
                // where the last one left it.
                bungeePosition = target->GetPosition();
                bungeeForward = target->GetWorldMatrix().rows[0];
            }
        }
    }

    // Lens.
    const float lens = Clamp(t.GetFloat(LENS_LENGTH), 10.0f, 500.0f);
    // Set before Shake, which reads the field of view back from the output to scale its movement.
    // On hold, Shake works with the view the output already has.
    if (hold == 0 && output != nullptr)
        output->SetFieldOfView(FieldOfViewFromLens(lens));

    camera = MatMul(camera, Shake());

    // Follows the shake so that the hooks are given the shaken camera.
    if (TAKWorldHooks* hooks = WorldHooks(); hooks != nullptr && target != nullptr)
    {
        if (t.GetInt(AVOID_STATIC_OBJECTS) != 0)
            hooks->AvoidStaticObjects(camera, target->GetPosition());
        if (t.GetInt(AVOID_DYNAMIC_OBJECTS) != 0)
            hooks->AvoidDynamicObjects(camera, target->GetPosition(), target->GetVelocity());
    }

    if (TAKChannelManager* channels = Channels())
        channels->PostUpdate(take, dt);

    // Time held back is added up and passed on with the next camera applied: at normal speed,
    // three held frames of 0.02 leave 0.06, and the next frame applies 0.08.
    float elapsed = playbackSpeed * dt + pendingTime;
    if (hold == 0 && output != nullptr)
    {
        output->ApplyCamera(camera, elapsed);
        elapsed = 0.0f;
    }
    pendingTime = elapsed;
}
} // namespace TAK
