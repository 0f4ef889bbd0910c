// The whole game on a desktop window (SDL's offscreen driver) with the SDL input backend, started
// by the sample race's presses and driven by a game pad: the input file's pad lines move a virtual
// game controller, which the backend reads as any pad. One step a frame (--fixed-step), so every
// frame of the drive is the same in every run. The right trigger drives the car down the race,
// the left stick steers it and the left trigger reverses it.
#include "app/entry/game_entry.h"
#include "integration/flow_game_fixture.h"

#include "app/application/game_application.h"
#include "physics/rigid_body.h"
#include "platform/scoped_temp_folder.h"
#include "vehicle/physics_object_classes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace desktop_drive
{
struct CarAt
{
    uint32_t frame = 0;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float speed = 0.0f;
};

struct DriveWatch
{
    uint32_t frames = 0;
    std::vector<CarAt> car;
    bool padSeen = false;
};

void WatchCar(GameApplication& app, void* context)
{
    DriveWatch& watch = *static_cast<DriveWatch*>(context);
    ++watch.frames;
    watch.padSeen = watch.padSeen || GetScriptedPad() != nullptr;
    const Competitor* local = app.gameLogic.competitors.GetLocalCompetitor();
    const VehiclePhysicsObject* vehicle =
        local != nullptr && local->car != -1 ? app.vehicleWorld.GetCarVehicle(local->car) : nullptr;
    if (vehicle != nullptr && vehicle->chassisBody != nullptr)
    {
        const RigidBody& body = *vehicle->chassisBody;
        const float speed = std::sqrt(body.linearVelocity.x * body.linearVelocity.x +
                                      body.linearVelocity.y * body.linearVelocity.y +
                                      body.linearVelocity.z * body.linearVelocity.z);
        watch.car.push_back({watch.frames, body.position.x, body.position.y, body.position.z, speed});
    }
}

// The car as the frame left it; frame 0 when it had none.
CarAt CarOn(const DriveWatch& watch, uint32_t frame)
{
    for (const CarAt& at : watch.car)
        if (at.frame == frame)
            return at;
    return {};
}

class DesktopDrive : public flow_game::Fixture
{
protected:
    void SetUp() override { EnterGame("dovgame-desktop-drive"); }

    // The tool's presses up to the race, then the pad lines given; the car's report goes to the
    // file report.txt.
    int Drive(const std::string& padLines, uint32_t frames)
    {
        std::ofstream("pad.input") << "250 space down\n253 space up\n300 space down\n303 space up\n480 enter down\n483 enter up\n" << padLines;
        const std::string count = std::to_string(frames);
        std::vector<const char*> args = {"dovgame",    "--window=sdl", "--input-backend=sdl", "--size",
                                         "320x180",    "--fixed-step", "--frames",            count.c_str(),
                                         "--input",    "pad.input"};
        std::vector<char*> argv;
        for (const char* a : args)
            argv.push_back(const_cast<char*>(a));
        char error[320] = {};
        if (!ParseGameEntryOptions(int(argv.size()), argv.data(), options, error, sizeof error) ||
            !LoadGameEntryInput(options, error, sizeof error))
        {
            ADD_FAILURE() << error;
            return kExitUsage;
        }
        options.afterFrame = WatchCar;
        options.afterFrameContext = &watch;
        options.reportCar = true;
        std::FILE* report = std::fopen("report.txt", "w");
        options.report = report;
        const int status = Run();
        if (report != nullptr)
            std::fclose(report);
        return status;
    }

    // The car line of the report.
    static std::string CarLine()
    {
        std::ifstream in("report.txt");
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("car: ", 0) == 0)
                return line;
        return "";
    }

    platform::ScopedEnvironment video{"SDL_VIDEODRIVER", "offscreen"};
    platform::ScopedEnvironment audio{"SDL_AUDIODRIVER", "dummy"};
    DriveWatch watch;
};

TEST_F(DesktopDrive, TheRightTriggerDrivesAndTheLeftStickSteers)
{
    // Straight on from the race's start, then full right for half a second, still on the trigger.
    ASSERT_EQ(Drive("640 pad axis righttrigger 32767\n"
                    "760 pad axis leftx 32767\n"
                    "790 pad axis leftx 0\n"
                    "880 pad axis righttrigger 0\n",
                    900),
              kExitSuccess);
    ASSERT_TRUE(watch.padSeen);
    EXPECT_EQ(GetScriptedPad(), nullptr) << "the run's pad is gone with the run";
    const CarAt start = CarOn(watch, 640);
    const CarAt straight = CarOn(watch, 760);
    const CarAt end = CarOn(watch, 900);
    ASSERT_NE(start.frame, 0u) << "no car on the grid by the race start";
    ASSERT_NE(end.frame, 0u);
    // On the grid's second row (the event's three AI racers take the other slots), facing -z.
    EXPECT_NEAR(start.z, 28.0f, 0.5f);
    // Two seconds on the trigger: down the road, and straight.
    EXPECT_LT(straight.z, start.z - 4.0f);
    EXPECT_NEAR(straight.x, start.x, 0.3f);
    // Steering right while facing -z moves the car towards -x... or +x: either way, off its line.
    EXPECT_GT(std::fabs(end.x - straight.x), 0.5f) << end.x << " after " << straight.x;
    EXPECT_GT(std::hypot(end.x - straight.x, end.z - straight.z), 8.0f) << "it stopped";

    // The report gives where the car was left and how fast it went.
    const CarAt last = watch.car.back();
    char expected[160];
    std::snprintf(expected, sizeof expected, "car: position %.2f %.2f %.2f, speed %.2f m/s", double(last.x),
                  double(last.y), double(last.z), double(last.speed));
    EXPECT_EQ(CarLine(), expected);
    EXPECT_GT(last.speed, 1.0f);
}

// The left trigger brakes and then reverses, back to the district's wall across z = 60, which
// stops the car.
TEST_F(DesktopDrive, TheLeftTriggerReversesTheCarToTheWall)
{
    ASSERT_EQ(Drive("640 pad axis lefttrigger 32767\n", 1300), kExitSuccess);
    ASSERT_TRUE(watch.padSeen);
    const CarAt start = CarOn(watch, 640);
    const CarAt back = CarOn(watch, 900);
    const CarAt end = CarOn(watch, 1300);
    ASSERT_NE(start.frame, 0u);
    ASSERT_NE(end.frame, 0u);
    EXPECT_GT(back.z, start.z + 5.0f) << "the car went back";
    EXPECT_GT(end.z, 50.0f);
    EXPECT_LT(end.z, 60.0f) << "the wall stops it";
}
} // namespace desktop_drive
