/*
 * Keeps one process-wide table of devices, filters and graphs behind a recursive lock, and moves
 * frames from a device to a graph's sink. A caller binds a present device to a filter, gives a
 * graph its sink and that filter, renders the preview, which settles the format with the sink, and
 * then runs it. For a device with a frame source Run starts a thread that delivers under the lock;
 * DeliverFrame pushes a frame from its caller's thread instead. Stopping, releasing or unplugging
 * raises the thread's stop flag under the lock and joins it after letting go. A lost device queues
 * an event on its rendered graphs.
 */
#include "platform/video_capture.h"

#include "platform/v4l2_capture.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace platform::capture
{
namespace
{
struct Device
{
    DeviceDescription description;
    // An unplugged device stays in the table with this cleared, since filters refer to devices by
    // index and erasing one would shift the rest.
    bool present = true;
    // Index into the description's formats; -1 while none was chosen, which RenderPreview takes as
    // the first format.
    int32_t formatSet = -1;
};

struct Filter
{
    uint32_t device = 0; // index into the table
};

// The streaming thread of a running graph whose device has a frame source.
struct Streamer
{
    // Atomic because the thread reads it between frames without the lock.
    std::atomic<bool> stop{false};
    std::thread thread;
};

// A graph is filled in steps: sink and filter first, then rendered and connected by RenderPreview,
// then running and streamer by Run.
struct Graph
{
    FrameSink* sink = nullptr;
    FilterId filter = 0;
    bool rendered = false;
    bool running = false;
    // A copy taken when the preview is rendered, so a later SetFormat changes nothing here until
    // the next RenderPreview.
    MediaType connected;
    std::deque<GraphEvent> events;
    // Shared with the thread itself, so the stop flag outlives the graph's entry in the map.
    std::shared_ptr<Streamer> streamer;
};

struct State
{
    // Recursive, as sinks are called with it held and may call back into this layer on the same
    // thread.
    std::recursive_mutex lock;
    std::vector<Device> devices;
    std::map<FilterId, Filter> filters;
    std::map<GraphId, Graph> graphs;
    // Filters and graphs draw from the same counter, so their ids do not overlap, and 0 is left to
    // mean failure. ResetForTests does not rewind it, so ids from before a reset do not come back.
    uintptr_t nextId = 0x1000;
    bool enumeratorsFail = false;
    bool graphCreationFails = false;
    WindowHandle window = nullptr;
    Counters counters;
    bool machineScanned = false;
};

State& S()
{
    static State state;
    return state;
}

using Hold = std::lock_guard<std::recursive_mutex>;

// The table index of the n-th present device; -1 past the last.
int32_t PresentDevice(State& s, uint32_t n)
{
    // n goes down only at present devices. With an absent device at 0 and present ones at 1 and 2,
    // n = 1 gives index 2.
    for (uint32_t i = 0; i < s.devices.size(); ++i)
        if (s.devices[i].present && n-- == 0)
            return int32_t(i);
    return -1;
}

// Null for an unknown filter and also while its device is unplugged, so calls on a filter fail
// until the device returns. The pointer holds only under the lock and until the device vector
// grows.
Device* DeviceOf(State& s, FilterId filter)
{
    auto f = s.filters.find(filter);
    if (f == s.filters.end() || f->second.device >= s.devices.size())
        return nullptr;
    Device& d = s.devices[f->second.device];
    return d.present ? &d : nullptr;
}

Graph* GraphOf(State& s, GraphId graph)
{
    auto g = s.graphs.find(graph);
    return g != s.graphs.end() ? &g->second : nullptr;
}

// The headers the device-change messages point to; they live as long as the program.
const DeviceChangeHeader kInterfaceHeader = {sizeof(DeviceChangeHeader), kDeviceTypeInterface, 0};

void Notify(State& s, uintptr_t event)
{
    if (s.window != nullptr)
        PostWindowMessage(s.window, kDeviceChangeMessage, event, reinterpret_cast<intptr_t>(&kInterfaceHeader));
}

// Asks a graph's streaming thread to end; the caller joins it once it no longer holds the lock
// (the thread takes the lock to deliver).
std::shared_ptr<Streamer> TakeStreamer(Graph& g)
{
    // The move leaves the graph without a streamer, so a later Run starts a fresh thread. A graph
    // that had none gives null, which Join accepts.
    std::shared_ptr<Streamer> st = std::move(g.streamer);
    if (st != nullptr)
        st->stop = true;
    return st;
}

void Join(const std::shared_ptr<Streamer>& st)
{
    if (st != nullptr && st->thread.joinable())
        st->thread.join();
}

void FillPattern(const MediaType& type, uint32_t frame, std::vector<uint8_t>& out)
{
    const uint32_t w = uint32_t(type.width < 0 ? -type.width : type.width);
    const uint32_t h = uint32_t(type.height < 0 ? -type.height : type.height);
    // The pitch comes from the buffer, which FrameBytes sized with its row padding: 24 bytes for
    // RGB24 at 3x2 give 12 per row. A height of 0 would otherwise divide by zero.
    const uint32_t pitch = h != 0 ? uint32_t(out.size() / h) : 0;
    for (uint32_t y = 0; y < h; ++y)
    {
        uint8_t* row = out.data() + size_t(y) * pitch;
        for (uint32_t x = 0; x < w; ++x)
        {
            if (type.subtype == kSubtypeYuy2)
            {
                // YUY2 puts luma in the even bytes and U and V by turns in the odd ones. Luma
                // stays within 16 to 235, and adding the frame number makes the picture move.
                row[x * 2] = uint8_t(16 + (x * 3 + y + frame) % 220);
                row[x * 2 + 1] = uint8_t((x & 1) == 0 ? 128 + (y * 2) % 64 : 128 - (x * 2) % 64);
            }
            else if (type.subtype == kSubtypeRgb24)
            {
                row[x * 3] = uint8_t(x * 7 + frame);
                row[x * 3 + 1] = uint8_t(y * 5 + frame * 3);
                row[x * 3 + 2] = uint8_t((x ^ y) * 3);
            }
        }
    }
}

// Reads the next frame of the file, from its start again at its end; zeros when it holds none.
void FillFromFile(std::FILE* file, std::vector<uint8_t>& out)
{
    // A tail shorter than a frame is dropped: a file of two and a half frames plays 0, 1, 0, 1.
    if (file == nullptr || std::fread(out.data(), 1, out.size(), file) != out.size())
    {
        if (file != nullptr)
        {
            std::rewind(file);
            if (std::fread(out.data(), 1, out.size(), file) == out.size())
                return;
        }
        std::fill(out.begin(), out.end(), uint8_t(0));
    }
}

// A camera's frames as they come; a node that goes is the device lost to every graph on it.
void StreamCamera(GraphId id, std::shared_ptr<Streamer> st, std::unique_ptr<v4l2::Stream> camera)
{
    std::vector<uint8_t> frame;
    while (!st->stop)
    {
        // Waits without the lock, and for 20 ms at most, so that a stop is noticed soon even when
        // no frame comes.
        const v4l2::Stream::Next next = camera->NextFrame(frame, 20);
        if (next == v4l2::Stream::Next::None)
            continue;
        State& s = S();
        Hold hold(s.lock);
        Graph* g = GraphOf(s, id);
        // Checked again under the lock, where TakeStreamer sets the flag: once the stopping call
        // has let go of the lock, no further frame reaches the sink from here. The graph is looked
        // up afresh because it may have been released during the wait.
        if (st->stop || g == nullptr)
            break;
        if (next == v4l2::Stream::Next::Lost)
        {
            auto f = s.filters.find(g->filter);
            // With several graphs on one camera, the first thread to see the loss tells them all
            // and clears present, so the others end here without a second event.
            if (f != s.filters.end() && f->second.device < s.devices.size() && s.devices[f->second.device].present)
            {
                const uint32_t device = f->second.device;
                for (auto& [otherId, other] : s.graphs)
                {
                    auto of = s.filters.find(other.filter);
                    if (of == s.filters.end() || of->second.device != device || !other.rendered)
                        continue;
                    // The streamers stay with their graphs, as this thread cannot join itself;
                    // StopWhenReady or ReleaseGraph does it later.
                    other.running = false;
                    other.events.push_back(GraphEvent{kEventDeviceLost, intptr_t(other.filter), 0});
                }
                s.devices[device].present = false;
                Notify(s, kDeviceRemoveComplete);
            }
            break;
        }
        // Frames that arrive while the graph is not running are read and dropped.
        if (g->running && g->sink != nullptr)
        {
            g->sink->DoRenderSample(frame.data(), uint32_t(frame.size()));
            ++s.counters.framesStreamed;
        }
    }
}

void ScanMachine(State& s)
{
    // The machine is scanned once, at the first call that gets here, even when that scan finds
    // nothing.
    if (s.machineScanned)
        return;
    s.machineScanned = true;
    for (DeviceDescription& d : v4l2::EnumerateDevices())
        s.devices.push_back(Device{std::move(d), true, -1});
}

void StreamFrames(GraphId id, std::shared_ptr<Streamer> st, MediaType type, FrameSource source, std::string path)
{
    std::vector<uint8_t> frame(FrameBytes(type));
    std::FILE* file = source == FrameSource::File ? std::fopen(path.c_str(), "rb") : nullptr;
    // A format without a rate runs at 30 frames a second, a period of 33333 microseconds.
    const auto period = std::chrono::microseconds(1000000 / (type.framesPerSecond != 0 ? type.framesPerSecond : 30));
    auto next = std::chrono::steady_clock::now();
    for (uint32_t n = 0; !st->stop; ++n)
    {
        // Stepping from the previous due time and not from now keeps the rate from drifting; after
        // a delay the late frames follow at once.
        next += period;
        // Sleeps in slices of 5 ms at most, so joining the thread does not have to wait out a long
        // period.
        while (!st->stop && std::chrono::steady_clock::now() < next)
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
                next - std::chrono::steady_clock::now(), std::chrono::milliseconds(5)));
        if (st->stop)
            break;
        // The frame is made before the lock is taken, so a slow file read does not hold up other
        // callers.
        if (source == FrameSource::File)
            FillFromFile(file, frame);
        else
            FillPattern(type, n, frame);
        State& s = S();
        Hold hold(s.lock);
        Graph* g = GraphOf(s, id);
        if (st->stop || g == nullptr || !g->running || g->sink == nullptr)
            continue;
        g->sink->DoRenderSample(frame.data(), uint32_t(frame.size()));
        ++s.counters.framesStreamed;
    }
    if (file != nullptr)
        std::fclose(file);
}
} // namespace

uint32_t FrameBytes(const MediaType& type)
{
    // Widened before negating, since the lowest 32-bit value has no positive counterpart in that
    // type.
    const uint64_t w = uint64_t(type.width < 0 ? -int64_t(type.width) : type.width);
    const uint64_t h = uint64_t(type.height < 0 ? -int64_t(type.height) : type.height);
    uint64_t pitch = w * 4;
    // Rows are padded to 4 bytes: RGB24 at width 3 takes 9 and gets 12, at width 2 it takes 6 and
    // gets 8.
    if (type.subtype == kSubtypeRgb24)
        pitch = ((w + 1) * 3) & ~uint64_t(3);
    else if (type.subtype == kSubtypeYuy2)
        pitch = (w * 2 + 3) & ~uint64_t(3);
    const uint64_t bytes = pitch * h;
    // A frame above 64 MiB gives 0, the same as an empty one, and Run starts no file or pattern
    // thread for it.
    return bytes <= (1u << 26) ? uint32_t(bytes) : 0;
}

void BeginThreadUse()
{
    State& s = S();
    Hold hold(s.lock);
    ++s.counters.threadUses;
}

void EndThreadUse()
{
    State& s = S();
    Hold hold(s.lock);
    // An end without a begin leaves the count at 0, where the subtraction would otherwise wrap.
    if (s.counters.threadUses > 0)
        --s.counters.threadUses;
}

bool CanCreateEnumerators()
{
    State& s = S();
    Hold hold(s.lock);
    ScanMachine(s);
    return !s.enumeratorsFail;
}

uint32_t GetDeviceCount()
{
    State& s = S();
    Hold hold(s.lock);
    // GetDevice and BindDevice do not scan, so the count has to be asked, or CanCreateEnumerators
    // called, before the machine's cameras can be indexed.
    ScanMachine(s);
    if (s.enumeratorsFail)
        return 0;
    uint32_t n = 0;
    for (const Device& d : s.devices)
        n += d.present ? 1 : 0;
    return n;
}

bool GetDevice(uint32_t index, DeviceDescription& out)
{
    State& s = S();
    Hold hold(s.lock);
    // The index counts present devices only, so it shifts when an earlier one is unplugged; a
    // bound filter keeps its device.
    const int32_t i = s.enumeratorsFail ? -1 : PresentDevice(s, index);
    if (i < 0)
        return false;
    out = s.devices[uint32_t(i)].description;
    return true;
}

FilterId BindDevice(uint32_t index)
{
    State& s = S();
    Hold hold(s.lock);
    const int32_t i = s.enumeratorsFail ? -1 : PresentDevice(s, index);
    if (i < 0 || !s.devices[uint32_t(i)].description.binds)
        return 0;
    const FilterId id = s.nextId;
    s.nextId += 0x10;
    s.filters[id] = Filter{uint32_t(i)};
    ++s.counters.filtersAlive;
    return id;
}

void ReleaseFilter(FilterId filter)
{
    State& s = S();
    Hold hold(s.lock);
    if (s.filters.erase(filter) != 0)
        --s.counters.filtersAlive;
}

uint32_t GetCapsBytes(FilterId filter)
{
    State& s = S();
    Hold hold(s.lock);
    const Device* d = DeviceOf(s, filter);
    return d != nullptr ? d->description.capsBytes : 0;
}

uint32_t GetFormatCount(FilterId filter)
{
    State& s = S();
    Hold hold(s.lock);
    const Device* d = DeviceOf(s, filter);
    return d != nullptr ? uint32_t(d->description.formats.size()) : 0;
}

bool GetFormat(FilterId filter, uint32_t index, MediaType& out)
{
    State& s = S();
    Hold hold(s.lock);
    const Device* d = DeviceOf(s, filter);
    if (d == nullptr || index >= d->description.formats.size())
        return false;
    out = d->description.formats[index];
    return true;
}

bool SetFormat(FilterId filter, uint32_t index)
{
    State& s = S();
    Hold hold(s.lock);
    Device* d = DeviceOf(s, filter);
    if (d == nullptr || index >= d->description.formats.size() || d->description.setFormatFails)
        return false;
    // Kept on the device and not the filter, so all filters bound to it share the choice.
    // RenderPreview reads it.
    d->formatSet = int32_t(index);
    return true;
}

GraphId CreateGraph()
{
    State& s = S();
    Hold hold(s.lock);
    if (s.graphCreationFails)
        return 0;
    const GraphId id = s.nextId;
    s.nextId += 0x10;
    s.graphs[id] = Graph();
    ++s.counters.graphsAlive;
    return id;
}

bool AddSink(GraphId graph, FrameSink* sink)
{
    State& s = S();
    Hold hold(s.lock);
    Graph* g = GraphOf(s, graph);
    if (g == nullptr || sink == nullptr)
        return false;
    // Only the pointer is kept: the sink must stay alive until StopWhenReady or ReleaseGraph has
    // returned.
    g->sink = sink;
    return true;
}

bool AddFilter(GraphId graph, FilterId filter)
{
    State& s = S();
    Hold hold(s.lock);
    Graph* g = GraphOf(s, graph);
    if (g == nullptr || DeviceOf(s, filter) == nullptr)
        return false;
    g->filter = filter;
    return true;
}

bool RenderPreview(GraphId graph, FilterId filter)
{
    State& s = S();
    Hold hold(s.lock);
    Graph* g = GraphOf(s, graph);
    Device* d = DeviceOf(s, filter);
    // The sink and this same filter must have been added before, or there is nothing to connect.
    if (g == nullptr || d == nullptr || g->sink == nullptr || g->filter != filter || d->description.renderFails ||
        d->description.formats.empty())
        return false;
    const uint32_t chosen = d->formatSet >= 0 ? uint32_t(d->formatSet) : 0;
    const MediaType& type = d->description.formats[chosen];
    // The sink may turn the format down at either step, and the graph then keeps its previous
    // state.
    if (g->sink->CheckMediaType(&type) != kOk || g->sink->SetMediaType(type) != kOk)
        return false;
    g->rendered = true;
    g->connected = type;
    return true;
}

bool Run(GraphId graph)
{
    State& s = S();
    Hold hold(s.lock);
    Graph* g = GraphOf(s, graph);
    const Device* d = g != nullptr ? DeviceOf(s, g->filter) : nullptr;
    if (g == nullptr || !g->rendered || d == nullptr || d->description.runFails)
        return false;
    if (d->description.source == FrameSource::Camera)
    {
        // Running again before a stop keeps the camera already open and does not count as another
        // run.
        if (g->streamer != nullptr)
            return g->running = true;
        // Opened before anything is changed, so a refusal leaves the graph neither running nor
        // counted.
        std::unique_ptr<v4l2::Stream> camera = v4l2::Stream::Open(d->description.sourcePath, g->connected);
        if (camera == nullptr)
            return false; // the node refused the format, or has gone
        g->running = true;
        ++s.counters.runs;
        g->streamer = std::make_shared<Streamer>();
        // The new thread needs the lock held here to deliver, so no frame reaches the sink before
        // Run lets go of it.
        g->streamer->thread = std::thread(StreamCamera, graph, g->streamer, std::move(camera));
        return true;
    }
    g->running = true;
    ++s.counters.runs;
    // A device without a source runs with no thread; its frames come through DeliverFrame.
    if (d->description.source != FrameSource::None && g->streamer == nullptr && FrameBytes(g->connected) != 0)
    {
        g->streamer = std::make_shared<Streamer>();
        g->streamer->thread = std::thread(StreamFrames, graph, g->streamer, g->connected, d->description.source,
                                          d->description.sourcePath);
    }
    return true;
}

void StopWhenReady(GraphId graph)
{
    State& s = S();
    // Declared outside the locked block so that the join below happens after the lock is released;
    // joining inside would deadlock with a thread waiting to deliver.
    std::shared_ptr<Streamer> st;
    {
        Hold hold(s.lock);
        if (Graph* g = GraphOf(s, graph))
        {
            g->running = false;
            st = TakeStreamer(*g);
            ++s.counters.stopRequests;
        }
    }
    Join(st);
}

bool NextEvent(GraphId graph, GraphEvent& out)
{
    State& s = S();
    Hold hold(s.lock);
    Graph* g = GraphOf(s, graph);
    if (g == nullptr || g->events.empty())
        return false;
    out = g->events.front();
    g->events.pop_front();
    return true;
}

void FreeEventParams(const GraphEvent&)
{
    State& s = S();
    Hold hold(s.lock);
    // Events queued here carry plain numbers, so there is nothing to free and the call is only
    // counted.
    ++s.counters.eventsFreed;
}

void ReleaseGraph(GraphId graph)
{
    State& s = S();
    std::shared_ptr<Streamer> st;
    {
        Hold hold(s.lock);
        auto g = s.graphs.find(graph);
        if (g == s.graphs.end())
            return;
        // Taken before the erase: destroying a thread object that is still joinable ends the
        // program, and this reference keeps it until the join.
        st = TakeStreamer(g->second);
        s.graphs.erase(g);
        --s.counters.graphsAlive;
    }
    Join(st);
}

void SetNotificationWindow(WindowHandle window)
{
    State& s = S();
    Hold hold(s.lock);
    s.window = window;
}

void ResetForTests()
{
    State& s = S();
    std::vector<std::shared_ptr<Streamer>> streamers;
    {
        Hold hold(s.lock);
        for (auto& [id, g] : s.graphs)
            streamers.push_back(TakeStreamer(g));
    }
    // The threads are joined between the two locked parts, so none is left to deliver when the
    // tables are cleared.
    for (const auto& st : streamers)
        Join(st);
    Hold hold(s.lock);
    s.devices.clear();
    s.filters.clear();
    s.graphs.clear();
    s.enumeratorsFail = false;
    s.graphCreationFails = false;
    s.window = nullptr;
    s.counters = Counters();
    s.machineScanned = true; // the test's table from now on
}

uint32_t AddMachineDevices()
{
    State& s = S();
    Hold hold(s.lock);
    const std::vector<DeviceDescription> found = v4l2::EnumerateDevices();
    for (const DeviceDescription& d : found)
        s.devices.push_back(Device{d, true, -1});
    return uint32_t(found.size());
}

uint32_t AddDevice(const DeviceDescription& device)
{
    State& s = S();
    Hold hold(s.lock);
    s.devices.push_back(Device{device, true, -1});
    // The place in the table, which UnplugDevice and PlugDevice take. It counts absent devices
    // too, unlike the index of GetDevice.
    return uint32_t(s.devices.size() - 1);
}

void UnplugDevice(uint32_t index)
{
    State& s = S();
    std::vector<std::shared_ptr<Streamer>> streamers;
    {
        Hold hold(s.lock);
        // A second unplug does nothing, so each loss gives one event and one message.
        if (index >= s.devices.size() || !s.devices[index].present)
            return;
        for (auto& [id, g] : s.graphs)
        {
            auto f = s.filters.find(g.filter);
            // Graphs that were not rendered are passed over and get no event.
            if (f == s.filters.end() || f->second.device != index || !g.rendered)
                continue;
            g.running = false;
            streamers.push_back(TakeStreamer(g));
            g.events.push_back(GraphEvent{kEventDeviceLost, intptr_t(g.filter), 0});
        }
        s.devices[index].present = false;
        Notify(s, kDeviceRemoveComplete);
    }
    for (const auto& st : streamers)
        Join(st);
}

void PlugDevice(uint32_t index)
{
    State& s = S();
    Hold hold(s.lock);
    if (index >= s.devices.size() || s.devices[index].present)
        return;
    s.devices[index].present = true;
    // Filters bound before the unplug work again, as the index is the same, but the chosen format
    // is forgotten. Stopped graphs need another Run.
    s.devices[index].formatSet = -1;
    Notify(s, kDeviceArrival);
}

void SetEnumeratorsFail(bool fail)
{
    State& s = S();
    Hold hold(s.lock);
    s.enumeratorsFail = fail;
}

void SetGraphCreationFails(bool fail)
{
    State& s = S();
    Hold hold(s.lock);
    s.graphCreationFails = fail;
}

uint32_t DeliverFrame(const uint8_t* data, uint32_t bytes)
{
    State& s = S();
    Hold hold(s.lock);
    uint32_t taken = 0;
    // Counts the running graphs whose sink returned kOk; framesStreamed is left alone, as it
    // covers the streaming threads only.
    for (auto& [id, g] : s.graphs)
        if (g.running && g.sink != nullptr && g.sink->DoRenderSample(data, bytes) == kOk)
            ++taken;
    return taken;
}

Counters GetCounters()
{
    State& s = S();
    Hold hold(s.lock);
    Counters c = s.counters;
    // Built anew from the table, one entry per device, absent ones included, with -1 where no
    // format was set.
    c.formatSet.clear();
    for (const Device& d : s.devices)
        c.formatSet.push_back(d.formatSet);
    return c;
}
} // namespace platform::capture
