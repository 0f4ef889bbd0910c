/*
 * Checks the text forms, the line parsers and the element name tables directly, and loading and
 * saving on real files. The file tests share a fixture that gives each its own temporary folder
 * and removes it afterwards. They write INI text by hand, through a Python script or through Save,
 * then compare what LoadBest or the profile calls read back. Running them needs python3 on the
 * command path.
 */
#include "player/peripherals/controller_file_format.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/input/input_element_names.h"
#include "app/input/keyboard_device.h"
#include "platform/profile_ini.h"
#include "player/peripherals/action_table.h"

namespace
{
const DeviceGuid kPadProduct = {0x028E045E, 0x0000, 0x0000, {0x00, 0x00, 0x50, 0x49, 0x44, 0x56, 0x49, 0x44}};
const DeviceGuid kWheelProduct = {0xC29B046D, 0x0001, 0x0002, {0x03, 0x04, 0xA5, 0xB6, 0xC7, 0xD8, 0xE9, 0xFA}};
// All sixteen bytes differ, so a swapped or lost byte shows up in the text. 0C0F also checks that
// leading zeros are kept.
const DeviceGuid kWheelInstance = {0x8BADF00D, 0xBEEF, 0x0C0F, {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE}};

// Puts a controls file path in place for each test; the file itself does not exist until a test
// writes it.
class ControlsFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id and the test's name keep runs at the same time from sharing a folder.
        folder = std::filesystem::temp_directory_path() /
                 ("dov-controls-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
        path = (folder / "controls.PRV11Save").string();
        // Run ahead of each file test, since LoadBest and Save both take their keys from the
        // ActionTable.
        ActionTable::ComputeHashes();
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    // Replaces the whole file. The temporary stream closes at the end of the statement, so the
    // text is on disk before the next call reads it.
    void Write(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    std::string Read() const
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::filesystem::path folder;
    std::string path;
};

std::string Text(const DeviceGuid& g)
{
    char out[ConfigurationFile::kGuidTextSize];
    ConfigurationFile::GuidToText(g, out);
    return out;
}
} // namespace

TEST(ControlsFileGuid, TextFormAndBack)
{
    EXPECT_EQ(Text(kWheelInstance), "8BADF00D-BEEF-0C0F-1032-547698BADCFE");
    EXPECT_EQ(Text(DeviceGuid{}), "00000000-0000-0000-0000-000000000000");
    DeviceGuid back{};
    // Lower case is read even though GuidToText writes upper case.
    ASSERT_TRUE(ConfigurationFile::TextToGuid("8badf00d-beef-0c0f-1032-547698badcfe", back));
    EXPECT_TRUE(GuidEquals(back, kWheelInstance));
    const DeviceGuid untouched = kPadProduct;
    // The first three fail on their length. The other four have the full 36 characters and so must
    // be caught by the digit and hyphen checks: a wrong separator, a misplaced hyphen, a brace and
    // a space.
    for (const char* bad : {"", "8BADF00D-BEEF-0C0F-1032-547698BADCF", "8BADF00D-BEEF-0C0F-1032-547698BADCFEE",
                            "8BADF00DXBEEF-0C0F-1032-547698BADCFE", "8BADF00D-BEEF-0C0F-10325-47698BADCFE",
                            "{BADF00D-BEEF-0C0F-1032-547698BADCFE", "8BADF00D-BEEF-0C0F-1032-5476 8BADCFE"})
    {
        // Set again before each text, so that a partly written result would be noticed.
        back = untouched;
        EXPECT_FALSE(ConfigurationFile::TextToGuid(bad, back)) << bad;
        EXPECT_TRUE(GuidEquals(back, untouched)) << bad;
    }
}

TEST(ControlsFileLines, DeviceAndBindingLines)
{
    const std::string ids = Text(kWheelInstance) + "," + Text(kWheelProduct);
    ControllerDeviceEntry e{};
    ASSERT_TRUE(ConfigurationFile::ParseDeviceLine(("7," + ids + ",0").c_str(), e));
    EXPECT_EQ(e.id, 7u);
    EXPECT_EQ(e.kind, 0u);
    EXPECT_TRUE(GuidEquals(e.instance, kWheelInstance));
    EXPECT_TRUE(GuidEquals(e.product, kWheelProduct));
    // The highest id and type that are allowed, with a fifth field that is ignored.
    ASSERT_TRUE(ConfigurationFile::ParseDeviceLine(("255," + ids + ",3,extra").c_str(), e));
    EXPECT_EQ(e.id, 255u);
    EXPECT_EQ(e.kind, 3u);
    // Covers id and type just outside their ranges, a missing and an empty type, and an id that is
    // no number. "1,2,3,4" has enough fields but no valid GUIDs.
    for (const std::string& bad : std::vector<std::string>{"256," + ids + ",0", "-1," + ids + ",0", "1," + ids + ",4", "1," + ids,
                                   "x," + ids + ",1", "1," + ids + ",", std::string(""), "1,2,3,4"})
        EXPECT_FALSE(ConfigurationFile::ParseDeviceLine(bad.c_str(), e)) << bad;

    ConfigurationFile::BindingLine b{};
    ASSERT_TRUE(ConfigurationFile::ParseBindingLine("3,X_AXIS (LS),0.25,-1.00", b));
    EXPECT_EQ(b.deviceId, 3);
    EXPECT_STREQ(b.element, "X_AXIS (LS)");
    // An exact comparison works because 0.25 and -1 have exact binary forms.
    EXPECT_EQ(b.minimum, 0.25f);
    EXPECT_EQ(b.maximum, -1.0f);
    // In turn: three fields, an empty line, a minimum that is no number, an empty device id and a
    // stray character after the maximum.
    for (const char* bad : {"3,KEY_A,0.00", "", "3,KEY_A,x,1", ",KEY_A,0,1", "3,KEY_A,0,1y"})
        EXPECT_FALSE(ConfigurationFile::ParseBindingLine(bad, b)) << bad;
}

TEST(ControlsFileNames, CutAndStorable)
{
    // Longer than the 64-unit buffer, so the cut must leave 63 units and a terminator.
    std::u16string longName(80, u'n');
    char16_t cut[ConfigurationFile::kNameUnits];
    ConfigurationFile::CutName(longName.c_str(), cut);
    EXPECT_EQ(std::u16string(cut), std::u16string(63, u'n'));
    ConfigurationFile::CutName(nullptr, cut);
    EXPECT_EQ(cut[0], 0);
    // Spaces and '=' are allowed; neither ends a section header.
    EXPECT_TRUE(ConfigurationFile::IsStorableName(u"Wheel = pedals"));
    for (const char16_t* bad : {u"", u"a]b", u"a\nb", u"a\rb"})
        EXPECT_FALSE(ConfigurationFile::IsStorableName(bad));
}

TEST(InputElementNames, TablesByTypeInAnyCase)
{
    // The expected indices pin the numbering of each type. A name from another type's table gives
    // -1, while for the mouse even an unknown name gives 0.
    const struct
    {
        uint32_t type;
        const char* name;
        int32_t element;
    } cases[] = {
        {InputDeviceXInput, "X_AXIS (LS)", 0},   {InputDeviceXInput, "TRIGGER (R)", 11},
        {InputDeviceXInput, "BUTTON_A", 16},     {InputDeviceXInput, "dpad_up", 6},
        {InputDeviceXInput, "BUTTON_Y", 19},     {InputDeviceKeyboard, "KEY_A", 0x41},
        {InputDeviceKeyboard, "KEY_LEFT", 0x25}, {InputDeviceKeyboard, "key_numpad8", 0x68},
        {InputDeviceKeyboard, "KEY_RETURN", 0x0D}, {InputDeviceDirectInput, "X_AXIS", 0},
        {InputDeviceDirectInput, "POV_1_UP", 8}, {InputDeviceDirectInput, "POV_4_RIGHT", 23},
        {InputDeviceDirectInput, "BUTTON_1", 24}, {InputDeviceDirectInput, "BUTTON_128", 151},
        {InputDeviceXInput, "KEY_A", -1},        {InputDeviceKeyboard, "BUTTON_A", -1},
        {InputDeviceDirectInput, "BUTTON_129", -1}, {InputDeviceMouse, "ANYTHING", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindElementByName(c.type, c.name), c.element) << c.type << " " << c.name;
    // Letters and digits are their virtual-key codes.
    for (char k : std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"))
        EXPECT_EQ(FindElementByName(InputDeviceKeyboard, (std::string("KEY_") + k).c_str()), int32_t(k)) << k;
    // Every name of every table leads back to itself.
    for (uint32_t type : {InputDeviceDirectInput, InputDeviceXInput, InputDeviceKeyboard})
    {
        const InputElementNameTable* t = GetElementNameTable(type);
        ASSERT_NE(t, nullptr);
        // The round trip also proves that no name or element occurs twice within a table, since a
        // duplicate would lead back to only one of the two rows.
        for (uint32_t i = 0; i < t->count; ++i)
        {
            EXPECT_EQ(FindElementByName(type, t->names[i].name), int32_t(t->names[i].element)) << t->names[i].name;
            EXPECT_STREQ(GetElementName(type, t->names[i].element), t->names[i].name);
        }
    }
    EXPECT_EQ(GetElementNameTable(InputDeviceXInput)->count, 20u);
    // Buttons start at 24, so BUTTON_128 is 24 + 127 = 151 and the table has 152 rows.
    EXPECT_EQ(GetElementNameTable(InputDeviceDirectInput)->count, 152u);
    EXPECT_EQ(GetElementNameTable(InputDeviceMouse), nullptr);
    EXPECT_STREQ(GetElementName(InputDeviceXInput, 13), "SHOULDER (R)");
    // The first POV starts at 8 and each takes four elements, so the second starts at 12 and its
    // down direction is 13.
    EXPECT_STREQ(GetElementName(InputDeviceDirectInput, 13), "POV_2_DOWN");
    EXPECT_STREQ(GetElementName(InputDeviceKeyboard, 0xA0), "KEY_LSHIFT");
    // With 20 elements the last index is 19, so this is the first one past the end.
    EXPECT_EQ(GetElementName(InputDeviceXInput, 20), nullptr);
    EXPECT_EQ(GetElementName(InputDeviceMouse, 0), nullptr);
}

// A controls file as Python's configparser writes it: "key = value", keys in lower case.
TEST_F(ControlsFileTest, ReadsAFileWrittenByAnotherIniWriter)
{
    const std::string script = folder.string() + "/write.py";
    // The stream is a temporary and closes with this statement, so the script is complete before
    // python3 runs it.
    std::ofstream(script) << "import configparser, sys\n"
                             "c = configparser.ConfigParser(interpolation=None)\n"
                             "c['General'] = {'Version': '0'}\n"
                             "c['Configs'] = {'NumConfigs': '1', '0': 'My Wheel'}\n"
                             "c['Controllers_My Wheel'] = {'NumControllers': '2',\n"
                             "  '0': '3," + Text(kWheelInstance) + "," + Text(kWheelProduct) + ",0',\n"
                             "  '1': '5," + Text(DeviceGuid{}) + "," + Text(DeviceGuid{}) + ",2'}\n"
                             "c['Config_My Wheel'] = {'STEERLEFT': '3,X_AXIS,0.00,-1.00',\n"
                             "  'ACCELERATE': '3,RZ_AXIS,1.00,0.00', 'BRAKE': '5,KEY_Z,0.00,1.00',\n"
                             "  'HANDBRAKE': '3,NO_SUCH_ELEMENT,0.00,1.00', 'SIRENS': '9,BUTTON_1,0.00,1.00'}\n"
                             "with open(sys.argv[1], 'w') as f:\n"
                             "    c.write(f)\n";
    // The quotes keep a temporary folder with spaces in its path as one argument.
    ASSERT_EQ(std::system(("python3 '" + script + "' '" + path + "'").c_str()), 0);
    // Confirms that the file has the form this test is about, with lower-case keys and spaces
    // around '='; without them the load below would prove little.
    ASSERT_NE(Read().find("steerleft = 3,X_AXIS"), std::string::npos) << Read();

    ControllerConfiguration c;
    ASSERT_TRUE(ConfigurationFile::LoadBest(path.c_str(), kWheelProduct, c));
    EXPECT_EQ(std::u16string(c.GetName().GetText()), u"My Wheel");
    ASSERT_EQ(c.GetDeviceCount(), 2u);
    // Five lines were written. HANDBRAKE names an unknown element and SIRENS device 9, which the
    // file does not list.
    ASSERT_EQ(c.GetBindingCount(), 3u) << "the unknown element and the unknown device id are skipped";
    const ControllerDeviceEntry* wheel = c.FindDeviceByInstance(kWheelInstance);
    ASSERT_NE(wheel, nullptr);
    EXPECT_EQ(wheel->kind, 0u);
    // Looks the binding up by the id found in the loaded configuration, not by the 3 written in
    // the file.
    const ControllerBinding* steer = c.FindBinding(kActionSteerLeft, wheel->id, 0);
    ASSERT_NE(steer, nullptr);
    EXPECT_EQ(steer->element, 0u);
    EXPECT_EQ(steer->maximum, -1.0f);
    const ControllerBinding* accelerate = c.FindBinding(kActionAccelerate, wheel->id, 0);
    ASSERT_NE(accelerate, nullptr);
    EXPECT_EQ(accelerate->element, 5u);
    EXPECT_EQ(accelerate->minimum, 1.0f);
    // The range runs downwards from 1 to 0, so the factor is negative.
    EXPECT_EQ(accelerate->reciprocalRange, -1.0f);
    // Picks whichever entry is not the wheel, so the test does not depend on the order of the
    // devices.
    const ControllerDeviceEntry* keys = &c.GetDevice(0) == wheel ? &c.GetDevice(1) : &c.GetDevice(0);
    EXPECT_EQ(keys->kind, 2u);
    const ControllerBinding* brake = c.FindBinding(kActionBrake, keys->id, 0);
    ASSERT_NE(brake, nullptr);
    EXPECT_EQ(brake->element, uint32_t('Z'));
}

TEST_F(ControlsFileTest, BestMatchScoresVersionsAndBadCounts)
{
    const std::string wheel = Text(kWheelProduct), pad = Text(kPadProduct), none = Text(DeviceGuid{});
    const std::string inst = Text(kWheelInstance);
    // Builds the two sections of one configuration. A count of -1 means the real number of
    // products; any other value is written as given, so the stated number can differ from the
    // lines present.
    auto section = [&](const std::string& name, std::initializer_list<std::string> products, int count = -1) {
        std::string s = "[Controllers_" + name + "]\nNumControllers=" +
                        std::to_string(count >= 0 ? count : int(products.size())) + "\n";
        int i = 0;
        for (const std::string& p : products)
            s += std::to_string(i) + "=" + std::to_string(i) + "," + inst + "," + p + ",0\n", ++i;
        s += "[Config_" + name + "]\nSTEERRIGHT=0,X_AXIS,0.00,1.00\n";
        return s;
    };
    // "Five" lists four matching wheels, which would win with a count of 4; the stated 5 makes it
    // void.
    const std::string body = "[Configs]\nNumConfigs=6\n0=Other\n1=Nulls\n2=One\n3=Tie\n4=Second\n5=Five\n" +
                             section("Other", {pad}) + section("Nulls", {none, none}) + section("One", {wheel}) +
                             section("Tie", {wheel}) + section("Second", {none, wheel}) +
                             section("Five", {wheel, wheel, wheel, wheel}, 5);
    ControllerConfiguration c;
    // "Second" scores 2 << 2 = 8 against 2 for "One" and "Tie"; "Five" reads as holding nothing.
    Write("[General]\nVersion=0\n" + body);
    ASSERT_TRUE(ConfigurationFile::LoadBest(path.c_str(), kWheelProduct, c));
    EXPECT_EQ(std::u16string(c.GetName().GetText()), u"Second");
    // Without it, the earlier of the two equal scores.
    Write("[General]\nVersion=0\n" + body.substr(0, body.find("[Controllers_")) + section("One", {wheel}) +
          section("Tie", {wheel}));
    // The list of six names is kept, but only "One" and "Tie" still have sections. The other names
    // find no devices and score 0.
    ASSERT_TRUE(ConfigurationFile::LoadBest(path.c_str(), kWheelProduct, c));
    EXPECT_EQ(std::u16string(c.GetName().GetText()), u"One");
    // Only other products or null products: nothing.
    EXPECT_FALSE(ConfigurationFile::LoadBest(path.c_str(), kPadProduct, c));
    // There is no version here, which reads as 0, so the refusal comes from the scores alone.
    Write("[Configs]\nNumConfigs=2\n0=Other\n1=Nulls\n" + section("Other", {pad}) + section("Nulls", {none}));
    EXPECT_FALSE(ConfigurationFile::LoadBest(path.c_str(), kWheelProduct, c));
    // Another version: ignored whole.
    Write("[general]\nVERSION=1\n" + body);
    // The same body loaded as version 0 above. The changed case of section and key shows that a
    // version is recognised however it is spelled; otherwise it would read as 0.
    EXPECT_FALSE(ConfigurationFile::LoadBest(path.c_str(), kWheelProduct, c));
    std::filesystem::remove(path);
    EXPECT_FALSE(ConfigurationFile::LoadBest(path.c_str(), kWheelProduct, c));
}

// Follows one configuration through saving, saving again, adding a second name and loading.
TEST_F(ControlsFileTest, SaveReusesItsIndexAppendsNewNamesAndReloads)
{
    ControllerConfiguration c;
    c.Initialise(u"Wheel");
    const DeviceGuid other = {0x11112222, 0x3333, 0x4444, {0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC}};
    // Added first, so that this device takes id 0 and the wheel the next one.
    ASSERT_NE(c.AddBinding(kActionSirens, other, other, InputDeviceDirectInput, 30, 0.0f, 1.0f), nullptr);
    ASSERT_NE(c.AddBinding(kActionSteerLeft, kWheelProduct, kWheelInstance, InputDeviceDirectInput, 0, 0.5f, -1.0f),
              nullptr);
    ASSERT_NE(c.AddBinding(kActionAccelerate, kWheelProduct, kWheelInstance, InputDeviceDirectInput, 2, 0.0f, 1.0f),
              nullptr);
    // The lower id goes: the wheel keeps id 1.
    c.RemoveBindingsOfDevice(0);
    c.RemoveUnusedDevices();
    ASSERT_TRUE(ConfigurationFile::Save(path.c_str(), c));
    // The default of -1 tells a missing key from a stored value.
    EXPECT_EQ(platform::ReadProfileInt("Configs", "NumConfigs", -1, path.c_str()), 1);
    EXPECT_EQ(platform::ReadProfileInt("General", "Version", -1, path.c_str()), 0);
    char line[256];
    platform::ReadProfileString("Controllers_Wheel", "0", "", line, sizeof(line), path.c_str());
    // The key is the position in the list, 0, while the line holds the device's own id, 1.
    EXPECT_STREQ(line, ("1," + Text(kWheelInstance) + "," + Text(kWheelProduct) + ",0").c_str());
    platform::ReadProfileString("Config_Wheel", "STEERLEFT", "", line, sizeof(line), path.c_str());
    EXPECT_STREQ(line, "1,X_AXIS,0.50,-1.00");
    // With "x" as the default, an empty result proves that the key was written empty and is not
    // simply missing.
    platform::ReadProfileString("Config_Wheel", "BRAKE", "x", line, sizeof(line), path.c_str());
    EXPECT_STREQ(line, "");

    // Saving the same name again must overwrite index 0 and leave the number of names at 1.
    ASSERT_TRUE(ConfigurationFile::Save(path.c_str(), c));
    EXPECT_EQ(platform::ReadProfileInt("Configs", "NumConfigs", -1, path.c_str()), 1);
    ControllerConfiguration second;
    // Has neither devices nor bindings, yet is stored like any other; a later search gives it a
    // score of 0.
    second.Initialise(u"Pad");
    ASSERT_TRUE(ConfigurationFile::Save(path.c_str(), second));
    EXPECT_EQ(platform::ReadProfileInt("Configs", "NumConfigs", -1, path.c_str()), 2);

    ControllerConfiguration back;
    ASSERT_TRUE(ConfigurationFile::LoadBest(path.c_str(), kWheelProduct, back));
    EXPECT_EQ(std::u16string(back.GetName().GetText()), u"Wheel");
    ASSERT_EQ(back.GetDeviceCount(), 1u);
    ASSERT_EQ(back.GetBindingCount(), 2u);
    // The id is taken from the reloaded device, as loading need not keep the saved one.
    const ControllerBinding* steer = back.FindBinding(kActionSteerLeft, back.GetDevice(0).id, 0);
    ASSERT_NE(steer, nullptr);
    // Both values survive the two decimals of the file exactly.
    EXPECT_EQ(steer->minimum, 0.5f);
    EXPECT_EQ(steer->maximum, -1.0f);
    EXPECT_TRUE(GuidEquals(back.GetDevice(0).instance, kWheelInstance));
}

// Each name fails for its own reason: a bracket, a line break, and no characters at all.
TEST_F(ControlsFileTest, NameThatWouldBreakTheFileIsRefusedWithNothingWritten)
{
    // Starting from an existing file allows the whole content to be compared, so even a rewritten
    // version line would show.
    Write("[General]\nVersion=0\n");
    const std::string before = Read();
    for (const char16_t* name : {u"bad]name", u"two\nlines", u""})
    {
        ControllerConfiguration c;
        c.Initialise(name);
        // With a proper binding in place, the name is the only thing left to refuse.
        c.AddBinding(kActionBrake, kPadProduct, DeviceGuid{}, InputDeviceXInput, 10, 0.0f, 1.0f);
        EXPECT_FALSE(ConfigurationFile::Save(path.c_str(), c));
        EXPECT_EQ(Read(), before);
    }
}
