#pragma once
// The machine's video capture devices and the capture graphs built over them. This platform has
// no capture service of its own, so the layer keeps its own device table: empty unless a test (or
// a tool) adds devices, which it can then feed with frames, unplug and plug in again. Graphs,
// filters and events behave as the game's webcam code expects of a capture service: a graph holds
// the game's frame sink and one device filter, renders the device's preview into the sink, runs,
// and reports a lost device through its event queue; device arrival and removal reach the
// notification window as device-change messages.
//
// A device may also carry a frame source: a generated test pattern or a file of raw frames, played
// at the connected format's size and rate by a streaming thread of the layer while a graph runs
// it, or a camera of the machine (its capture node), whose frames the streaming thread takes as
// they come. The machine's cameras join the table at the first enumeration, unless a test has
// reset the table before. Every operation may be called from any thread; the layer serialises them. Frames are handed
// to the sink on the thread that delivers them (a streaming thread, or a test's DeliverFrame).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/window_system.h"

namespace platform::capture
{
// Results as the capture service gives them.
constexpr int32_t kOk = 0;
constexpr int32_t kInvalidPointer = int32_t(0x80004003u);
constexpr int32_t kInvalidArgument = int32_t(0x80070057u);
constexpr int32_t kFailure = int32_t(0x80004005u);
constexpr int32_t kTypeNotAccepted = int32_t(0x88760091u);

enum class MajorType : uint32_t
{
    Video = 1,
    Audio = 2,
};

enum class FormatKind : uint32_t
{
    VideoInfo = 1, // a video-info block: bitmap width and height
    Other = 2,
};

// Sub-types of video: 24-bit RGB (bytes B, G, R per pixel) and packed YUY2 (Y0 U Y1 V).
constexpr uint32_t kSubtypeRgb24 = 20;
constexpr uint32_t kSubtypeYuy2 = 0x32595559u; // "YUY2"
constexpr uint32_t kSubtypeOther = 0x3231564Eu;

// The size of a video-info format block, and of a video stream capability record.
constexpr uint32_t kVideoInfoBytes = 88;
constexpr uint32_t kVideoCapsBytes = 128;

// A device-lost event: parameter 1 is the filter, parameter 2 is 0 for a removal.
constexpr int32_t kEventDeviceLost = 31;
constexpr int32_t kEventComplete = 1;

// The device-change message the notification window gets, its two events and the header its
// parameter points to (device type 5: a device interface).
constexpr uint32_t kDeviceChangeMessage = 537;
constexpr uintptr_t kDeviceArrival = 0x8000;
constexpr uintptr_t kDeviceRemoveComplete = 0x8004;
constexpr uint32_t kDeviceTypeInterface = 5;
struct DeviceChangeHeader
{
    uint32_t size;
    uint32_t deviceType;
    uint32_t reserved;
};

struct MediaType
{
    MajorType major = MajorType::Video;
    FormatKind format = FormatKind::VideoInfo;
    uint32_t subtype = kSubtypeRgb24;
    // A positive height is a bottom-up image, a negative one top-down.
    int32_t width = 0;
    int32_t height = 0;
    uint32_t formatBytes = kVideoInfoBytes;
    uint32_t framesPerSecond = 30;
};

// Bytes of one frame of a type as a source delivers it: rows of the renderer's pitch.
uint32_t FrameBytes(const MediaType& type);

enum class FrameSource : uint32_t
{
    None = 0,    // frames come only from DeliverFrame
    Pattern = 1, // a generated pattern that moves from frame to frame
    File = 2,    // raw frames of the connected format read from a file in turn, from the start again at its end
    Camera = 3,  // the machine's capture node at sourcePath; a node that goes is a lost device
};

// The game's renderer filter as a graph sees it.
class FrameSink
{
public:
    virtual ~FrameSink() = default;
    // Null: kInvalidPointer.
    virtual int32_t CheckMediaType(const MediaType* type) = 0;
    virtual int32_t SetMediaType(const MediaType& type) = 0;
    virtual int32_t DoRenderSample(const uint8_t* data, uint32_t bytes) = 0;
};

// A capture device as a test describes it.
struct DeviceDescription
{
    std::u16string friendlyName;
    std::u16string path;
    bool hasPropertyBag = true;
    bool hasPath = true;   // the bag carries a "DevicePath"
    bool binds = true;     // binds to a filter
    uint32_t capsBytes = kVideoCapsBytes;
    std::vector<MediaType> formats;
    bool setFormatFails = false;
    bool renderFails = false;
    bool runFails = false;
    FrameSource source = FrameSource::None;
    std::string sourcePath;
};

// Identities of the layer's objects; 0 is none.
using FilterId = uintptr_t;
using GraphId = uintptr_t;

struct GraphEvent
{
    int32_t code = 0;
    intptr_t param1 = 0;
    intptr_t param2 = 0;
};

// --- What the game calls -------------------------------------------------------------------

// The per-thread start and end of the service's use (counted; nothing else happens here).
void BeginThreadUse();
void EndThreadUse();

// False when the enumerators cannot be made. Otherwise the present devices in order, as far as
// enumeration shows them (name, path and property bag).
bool CanCreateEnumerators();
uint32_t GetDeviceCount();
bool GetDevice(uint32_t index, DeviceDescription& out);

// A device's filter (0 when it does not bind or is gone), its capture pin's stream configuration
// (capability record size, formats) and the format set on it.
FilterId BindDevice(uint32_t index);
void ReleaseFilter(FilterId filter);
uint32_t GetCapsBytes(FilterId filter);
uint32_t GetFormatCount(FilterId filter);
bool GetFormat(FilterId filter, uint32_t index, MediaType& out);
bool SetFormat(FilterId filter, uint32_t index);

// A filter graph with its builder, control and event queue (0 when it cannot be made).
GraphId CreateGraph();
bool AddSink(GraphId graph, FrameSink* sink);
bool AddFilter(GraphId graph, FilterId filter);
// Connects the filter's preview to the graph's sink: the format set on the filter (or its first)
// is offered to the sink, which must accept it.
bool RenderPreview(GraphId graph, FilterId filter);
bool Run(GraphId graph);
void StopWhenReady(GraphId graph);
bool NextEvent(GraphId graph, GraphEvent& out);
void FreeEventParams(const GraphEvent& event);
void ReleaseGraph(GraphId graph);

// Where device-change messages go (null: nowhere).
void SetNotificationWindow(WindowHandle window);

// --- What tests drive ----------------------------------------------------------------------

// Adds the machine's cameras to the table (as the first enumeration does); how many.
uint32_t AddMachineDevices();
// Empties the table and forgets every graph and filter; the failure switches go off.
void ResetForTests();
uint32_t AddDevice(const DeviceDescription& device);
// Unplugs a device: graphs rendering it get a device-lost event and the notification window a
// removal message. Plugging it in again sends an arrival message.
void UnplugDevice(uint32_t index);
void PlugDevice(uint32_t index);
void SetEnumeratorsFail(bool fail);
void SetGraphCreationFails(bool fail);
// Hands one frame to the sink of every running graph, on the calling thread; the number of sinks
// that took it.
uint32_t DeliverFrame(const uint8_t* data, uint32_t bytes);

struct Counters
{
    uint32_t graphsAlive = 0;
    uint32_t filtersAlive = 0;
    uint32_t runs = 0;
    uint32_t stopRequests = 0;
    uint32_t eventsFreed = 0;
    uint32_t threadUses = 0;
    uint32_t framesStreamed = 0;
    // The capability index last set on each device (-1 none).
    std::vector<int32_t> formatSet;
};
Counters GetCounters();
} // namespace platform::capture
