#include "ui/pages/page_timers.h"

#include "core/text/crc.h"
#include "player/save/json_document.h"
#include "resource/binding/typed_binding_readers.h"
#include "ui/pages/page_json.h"
#include "ui/pages/page_keys.h"
#include "ui/pages/page_runner.h"

using PageJson::IsKind;

void PageTimers::Start(PageRunner* owner, MemoryHeap* heap)
{
    runner = owner;
    allocator = heap;
    count = 0;
    started = 1;
}

void PageTimers::Release()
{
    if (started != 0 && runner != nullptr)
        runner->memberLog += "timers;";
    count = 0;
    started = 0;
}

void PageTimers::Reset()
{
    count = 0;
    started = 0;
    runner = nullptr;
    allocator = nullptr;
}

void PageTimers::Create(const JsonObject* document)
{
    if (document == nullptr)
        return;
    for (uint32_t m = 0; m < document->count; ++m)
    {
        const JsonMember& member = document->members[m];
        const JsonObject* entry = PageJson::AsObject(member.value);
        JsonValue* delay = entry != nullptr ? entry->FindMemberByName(DovUI::PageKeys::kDelayText) : nullptr;
        JsonValue* period = entry != nullptr ? entry->FindMemberByName(DovUI::PageKeys::kPeriodBindingText) : nullptr;
        if (!IsKind(delay, kJsonInteger) || !IsKind(period, kJsonString) || member.name == nullptr ||
            count >= kMaxTimers)
        {
            if (runner != nullptr)
                runner->pageError = 1;
            continue;
        }
        PageTimer& timer = timers[count++];
        timer.name.Truncate(0);
        timer.name.Append(member.name);
        timer.nameHash = StringCrc32(member.name);
        timer.delay = uint32_t(static_cast<JsonInteger*>(delay)->value);
        timer.count = 1;
        timer.remaining = float(timer.delay) * 0.001f;
        timer.countPath = DovBinding::BindingPath{};
        timer.countPath.Parse(static_cast<JsonString*>(period)->text,
                              runner != nullptr ? runner->bindingManager : nullptr);
        timer.tick = 1;
    }
}

void PageTimers::Update(float frameSeconds)
{
    for (uint32_t t = 0; t < count; ++t)
    {
        PageTimer& timer = timers[t];
        uint32_t value = 0;
        if (timer.countPath.IsValid() && runner != nullptr && runner->bindingManager != nullptr)
        {
            DovBinding::BindingPath path;
            DovBinding::BindingPath::Copy(path, timer.countPath);
            DovBinding::UIntBindingReader reader(&path, runner->bindingManager);
            reader.Read(&value);
            if (reader.HasFailed())
                value = 0;
        }
        timer.count = value;
        timer.remaining -= frameSeconds;
        if (timer.remaining <= 0.0f)
        {
            timer.tick += 1;
            timer.remaining = float(timer.delay) * 0.001f;
        }
        if (timer.tick > timer.count)
            timer.tick = 1;
    }
}

const PageTimer* PageTimers::Find(uint32_t nameHash) const
{
    for (uint32_t t = 0; t < count; ++t)
        if (timers[t].nameHash == nameHash)
            return &timers[t];
    return nullptr;
}

bool PageTimers::Resolve(const DovBinding::BindingPath& path, uint32_t p, DovBinding::BindingReader& reader) const
{
    if (int32_t(p) >= path.componentCount)
        return false;
    const PageTimer* timer = Find(path.componentHashes[p]);
    if (timer == nullptr)
        return false;
    reader.OnUInt32(timer->tick);
    return true;
}
