/*
 * Runs a set of camera behaviours and publishes one pose from them. Initialise links and prepares
 * them, and SetBehaviour picks the current one. In each frame Update comes first: it refreshes the
 * driving settings, takes commands and steps the behaviours; PostUpdate then chooses whose pose to
 * copy. A running sequence can put its own camera in current, while photoOn and overheadOn outrank
 * current. While currentIndex is kNone, no behaviour is stepped and PostUpdate leaves the pose
 * alone.
 */
#include "camera/player_camera.h"

#include <cstring>
#include <initializer_list>

void PlayerCamera::Initialise(CameraContext* ctx)
{
    CameraBehaviour::Initialise(ctx);
    ShareLinks();
    for (CameraBehaviour* b :
         {static_cast<CameraBehaviour*>(&photo), static_cast<CameraBehaviour*>(&overhead),
          static_cast<CameraBehaviour*>(&finishLine), static_cast<CameraBehaviour*>(&idle),
          static_cast<CameraBehaviour*>(&transition), static_cast<CameraBehaviour*>(&tak)})
        b->Initialise(ctx);
    // Each settings object is reset before its behaviour receives it; RefreshDrivingSettings later
    // refills these same objects.
    internal1Settings.Reset();
    internal1.InitialiseWithSettings(ctx, &internal1Settings);
    internal2Settings.Reset();
    internal2.InitialiseWithSettings(ctx, &internal2Settings);
    chaseSettings.Reset();
    chase.InitialiseWithSettings(ctx, &chaseSettings);
    secondViewSettings.Reset();
    secondView.Initialise(ctx, &secondViewSettings);
    bound.Initialise(ctx);
    hold.Initialise(ctx);
    carSelect.Initialise(ctx);

    // The order must match the index constants, as SetBehaviour(kBound) enters whatever sits at
    // that place. Too few entries would leave null pointers that Update dereferences.
    CameraBehaviour* table[kBehaviours] = {&overhead,  &photo,      &finishLine, &idle,  &chase,
                                           &internal1, &internal2,  &tak,        &bound, &hold,
                                           &carSelect, &transition, &secondView};
    for (int32_t i = 0; i < kBehaviours; ++i)
        behaviours[i] = table[i];
    sequences.SetBehaviours(&tak, &bound, &hold);
    sequences.Reset();

    current = nullptr;
    currentIndex = returnIndex = kNone;
    changed = 0;
    tak.blendSource = &chase;
    fovOverrideOn = photoOn = overheadOn = 0;
}

// Copies the links by value, so a link changed on this object later reaches the behaviours only
// when this runs again.
void PlayerCamera::ShareLinks()
{
    tak.links.bindingManager = links.bindingManager;
    tak.links.clockStep = links.clockStep;
    tak.links.libraryMemory = links.libraryMemory;
    tak.links.cutscenes = links.cutscenes;
    tak.links.queryBuffer = links.queryBuffer;
    tak.links.sceneOutput = links.sceneOutput;
    tak.links.paintMap = links.paintMap;
    bound.links.bindingManager = links.bindingManager;
    bound.links.gameClockStep = links.gameClockStep;
    bound.links.queryBuffer = links.queryBuffer;
    bound.links.sceneOutput = links.sceneOutput;
    FreeCameraLinks free;
    free.controller = links.controller;
    free.localController = links.localController;
    free.carSelectMode = links.carSelectMode;
    free.queryBuffer = links.queryBuffer;
    free.sceneOutput = links.sceneOutput;
    photo.links = carSelect.links = overhead.links = free;
    sequences.bindingManager = links.bindingManager;
    sequences.gameClockTime = links.gameClockTime;
}

// Ends a running sequence, then exits the old behaviour before entering the new one. An index out
// of range leaves no current behaviour. Choosing the same index again still exits, enters and sets
// changed.
void PlayerCamera::SetBehaviour(int32_t index)
{
    if (sequences.IsRunning())
        sequences.End();
    if (current != nullptr)
        current->Exit();
    currentIndex = index;
    if (index < 0 || index >= kBehaviours)
    {
        currentIndex = kNone;
        current = nullptr;
    }
    else
    {
        current = behaviours[index];
        current->Enter();
    }
    changed = 1;
}

// Follows handles from the target car to its data, then to its camera set, then to one record per
// view. A missing link, an inactive car or a null record ends the walk early, and the settings
// keep their last values.
void PlayerCamera::RefreshDrivingSettings()
{
    const int32_t car = context != nullptr ? context->targetCar : -1;
    if (car == -1 || links.carActive == nullptr || !links.carActive(car))
        return;
    const DovResource::THandle* data = links.carDataRecord != nullptr ? links.carDataRecord(car) : nullptr;
    if (data == nullptr)
        return;
    const uint8_t* dataWords = CameraRecordWords(*data, kCarDataCameraSetWord + 2);
    if (dataWords == nullptr)
        return;
    DovResource::THandle set;
    std::memcpy(&set, dataWords + 4 * kCarDataCameraSetWord, sizeof set);
    const uint8_t* setWords = CameraRecordWords(set, kCameraSetSecondView + 2);
    if (setWords == nullptr)
        return;
    // Indices count 4-byte words, so word 3 starts at byte 12. The handle is copied out because a
    // byte pointer promises no alignment for it.
    auto record = [setWords](uint32_t word)
    {
        DovResource::THandle h;
        std::memcpy(&h, setWords + 4 * word, sizeof h);
        return h;
    };
    const DovResource::THandle internal1Record = record(kCameraSetInternal1);
    internal1Settings.Fill(internal1Record, 0);
    internal2Settings.Fill(record(kCameraSetInternal2), 1);
    chaseSettings.Fill(record(kCameraSetChase));
    // The second view takes its placement from the first internal record and only its lens from
    // its own.
    secondViewSettings.FillPlacement(internal1Record);
    secondViewSettings.FillLens(record(kCameraSetSecondView));
}

void PlayerCamera::Update()
{
    // Cleared first, so switches made by commands or a finished transition in this call stay
    // visible afterwards.
    changed = 0;
    RefreshDrivingSettings();
    ProcessCommands();
    if (currentIndex == kNone)
        return;
    if (currentIndex == kTransition && transition.IsDone() && transition.HasTarget())
    {
        // Leaves the transition before resetting it, so its Exit runs while its finished state is
        // still there.
        SetBehaviour(returnIndex);
        transition.ResetTransition();
    }
    // All behaviours step, not just the current one; PostUpdate may need the chase pose as a
    // fallback.
    for (CameraBehaviour* b : behaviours)
        b->Update();
}

void PlayerCamera::PostUpdate()
{
    if (currentIndex == kNone)
        return;
    for (CameraBehaviour* b : behaviours)
        b->PostUpdate();

    // The sequence replaces current without Enter or Exit and without changing currentIndex.
    sequences.Update();
    if (sequences.IsRunning() && sequences.shownCamera != nullptr)
    {
        if (sequences.shownCamera != current)
            changed = 1;
        current = sequences.shownCamera;
    }

    // Photo wins over overhead, and overhead over current. The cast gives both arms of the
    // conditional a common pointer type.
    CameraBehaviour* source = photoOn != 0      ? &photo
                              : overheadOn != 0 ? static_cast<CameraBehaviour*>(&overhead)
                                                : current;
    const int32_t player = context != nullptr ? context->activePlayer : 0;
    const CameraPose* stored = context != nullptr && player >= 0 ? &context->storedPose[player] : nullptr;
    // If the source is missing, disabled or invalid, the fallbacks are tried in order: the
    // player's stored pose, the chase pose, the local car's matrix, then a reset pose. Whichever
    // is used gets marked valid.
    if (source != nullptr && source->disabled == 0 && source->pose.IsValid())
    {
        pose.Copy(source->pose);
    }
    else
    {
        if (stored != nullptr && stored->IsValid())
        {
            pose.Copy(*stored);
            // A stored pose is shown on its own, without the blend it may have been saved with.
            pose.alternateOn = 0;
            pose.blendWeight = 1.0f;
        }
        else if (chase.pose.IsValid())
        {
            pose.Copy(chase.pose);
        }
        else
        {
            const int32_t car = links.localRaceCar != nullptr ? links.localRaceCar() : -1;
            const KoMathVPU::Matrix44* m =
                car != -1 && links.carMatrix != nullptr ? links.carMatrix(car) : nullptr;
            if (m != nullptr)
                pose.matrix = *m;
            else
                pose.Reset();
        }
        pose.flags |= CameraPose::kValid;
    }
    if (fovOverrideOn != 0)
        pose.fieldOfView = fovOverride;
    float dt = 0.0f;
    // Velocities need the stored pose and a step time; without either they are not recomputed.
    if (stored != nullptr && links.simulationStep != nullptr && links.simulationStep(&dt))
        pose.ComputeVelocities(*stored, {dt, dt, dt, dt});
}

void PlayerCamera::UseBoundCamera(bool on, const DovResource::THandle& data, uint8_t first, uint8_t second,
                                  const char* positionPath, const char* targetPath)
{
    if (!on)
    {
        SetBehaviour(returnIndex);
        return;
    }
    uint32_t bytes = 0;
    const uint8_t* record = links.cameraData != nullptr ? links.cameraData(data, &bytes) : nullptr;
    // Configured before the switch, so Enter already sees the new data. Without a cameraData link
    // the record is null and its size 0.
    bound.Configure(links.bindingManager != nullptr ? links.bindingManager() : nullptr, record, bytes, data,
                    first, second, positionPath, targetPath, nullptr);
    SetBehaviour(kBound);
}

void PlayerCamera::UseCarSelectCamera(bool on, const char*, const char*, uint32_t word)
{
    if (!on)
    {
        SetBehaviour(returnIndex);
        return;
    }
    // Reset comes before SetCar so that it can't undo the new car, and both come before Enter.
    carSelect.Reset();
    carSelect.SetCar(word);
    SetBehaviour(kCarSelect);
}
