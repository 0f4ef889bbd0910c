// What the telemetry uploader takes from outside: a snapshot kept across runs, the server's
// configuration text, a rule text, and game events filled by hand. The ring stays consistent.
#include "fuzz/fuzz_harness.h"
#include "netsdk/base/net_lib.h"
#include "netsdk/misc/telemetry_api.h"

#include <cstring>
#include <memory>
#include <string>

namespace
{
// Popping empties the ring, so this must be the last use of the events. The count is read before
// the first pop and then compared with the number of events that came out.
void CheckRing(TelemetryApiRef* ref)
{
    const int32_t count = TelemetryApiStatus(ref, NetSelector("nume"), nullptr, 0);
    const int32_t capacity = TelemetryApiStatus(ref, NetSelector("maxe"), nullptr, 0);
    DOV_FUZZ_CHECK(count >= 0 && count <= capacity);
    // The empty flag and the count must agree in both directions.
    DOV_FUZZ_CHECK((count == 0) == (TelemetryApiStatus(ref, NetSelector("mpty"), nullptr, 0) == 1));
    DOV_FUZZ_CHECK(TelemetryApiStatus(ref, NetSelector("nflt"), nullptr, 0) <= 32);
    TelemetryApiEventT event;
    int32_t popped = 0;
    while (TelemetryApiPopOldest(ref, &event) != nullptr)
    {
        DOV_FUZZ_CHECK(strnlen(event.text, sizeof event.text) < sizeof event.text);
        ++popped;
    }
    DOV_FUZZ_CHECK(popped == count);
}

void Run(const uint8_t* data, size_t size)
{
    dovfuzz::Input input(data, size);
    const uint8_t mode = input.U8();
    TelemetryApiRef* ref = TelemetryApiCreate(int32_t(input.U8() % 70), input.U8() & 1, 64);
    switch (mode % 4)
    {
    case 0: {
        const std::string snapshot = input.Rest();
        // The extra byte keeps the allocation from being empty when no input is left; the size
        // handed to the calls below leaves it out.
        auto bytes = std::make_unique<uint8_t[]>(snapshot.size() + 1);
        std::memcpy(bytes.get(), snapshot.data(), snapshot.size());
        const int32_t count = TelemetryApiSnapshotCount(bytes.get(), int32_t(snapshot.size()));
        const int32_t taken = TelemetryApiImport(ref, bytes.get(), int32_t(snapshot.size()));
        // Import may take fewer events than the snapshot's own count, but not more.
        DOV_FUZZ_CHECK(taken <= count);
        break;
    }
    case 1: {
        const std::string text = input.Rest();
        size_t length = 0;
        const auto config = dovfuzz::ExactText(text.data(), text.size(), &length);
        const int32_t result = TelemetryApiConfigure(ref, config.get());
        DOV_FUZZ_CHECK(result == 0 || result == kTelemetryMissing || result == kTelemetryInvalid);
        // Room for two characters and the terminator, which is checked just when the status call
        // reports 0.
        char country[3];
        if (TelemetryApiStatus(ref, NetSelector("locl"), country, sizeof country) == 0)
        {
            DOV_FUZZ_CHECK(country[2] == 0);
        }
        break;
    }
    case 2: {
        const std::string text = input.Rest();
        size_t length = 0;
        const auto rules = dovfuzz::ExactText(text.data(), text.size(), &length);
        // Events are added before the filter is set and one more after it, so the rules meet both
        // a ring already in use and a new event. The last event also carries the rule text as its
        // own text.
        for (const char* code : {"RACE", "GAME", "STRT", "BDID"})
            TelemetryApiEvent(ref, NetSelector("RACE"), NetSelector("LAPS"), code);
        TelemetryApiFilter(ref, rules.get());
        TelemetryApiEvent(ref, NetSelector("GAME"), NetSelector("STRT"), rules.get());
        break;
    }
    default: {
        while (!input.Empty())
        {
            TelemetryEventRecord event;
            event.moduleTag = input.U32();
            event.groupTag = input.U32();
            event.stringTag = input.U32();
            size_t taken = 0;
            const uint8_t* bytes = input.Take(sizeof event.parameters, &taken);
            // Near the end of the input Take can give fewer bytes than asked. The rest stays 'p'
            // and not zero, so the parameters may reach the call below with no terminator at all.
            std::memset(event.parameters, 'p', sizeof event.parameters);
            // With nothing taken the pointer may be null, which memcpy does not allow even for a
            // size of 0.
            if (taken > 0)
                std::memcpy(event.parameters, bytes, taken);
            const int32_t written = TelemetryApiGameEvent(ref, &event);
            // The result is one of two error codes or a length from 27 to 64.
            DOV_FUZZ_CHECK(written == -5 || written == -3 || (written > 26 && written <= 64));
            DOV_FUZZ_CHECK(TelemetryApiRawSpace(ref) >= 0);
            const std::string value(reinterpret_cast<const char*>(bytes), bytes != nullptr ? taken : 0);
            // The value ends at its first NUL because it is passed through c_str. The record may
            // still be unterminated here, yet it must be terminated afterwards whether the call
            // returned 0 or -3.
            const int32_t set = TelemetryEventSetString(&event, "ABCD", value.c_str());
            DOV_FUZZ_CHECK(set == 0 || set == -3);
            DOV_FUZZ_CHECK(strnlen(event.parameters, sizeof event.parameters) < sizeof event.parameters);
        }
        break;
    }
    }
    CheckRing(ref);
    TelemetryApiDestroy(ref);
}

std::vector<std::string> Seeds()
{
    TelemetryApiRef* ref = TelemetryApiCreate(8, 0, 0);
    TelemetryApiEvent(ref, NetSelector("RACE"), NetSelector("LAPS"), "a_b");
    TelemetryApiEvent(ref, NetSelector("GAME"), NetSelector("STRT"), "x");
    // Room for the two events at 28 bytes each and 12 bytes more, 68 in all.
    uint8_t snapshot[2 * 28 + 12];
    TelemetryApiExport(ref, snapshot, sizeof snapshot);
    TelemetryApiDestroy(ref);
    // The first byte picks the case in Run, 0 to 3, and the next two feed TelemetryApiCreate. The
    // explicit length of 3 keeps the NUL bytes, at which a plain literal would be cut off.
    return {
        std::string("\0\x08\0", 3) + std::string(reinterpret_cast<const char*>(snapshot), sizeof snapshot),
        std::string("\x01\x08\0", 3) + "127.0.0.1,4000,enGB,key",
        std::string("\x02\x08\0", 3) + "+****/****,-GAME/****,-RA*E/LAPS",
        std::string("\x03\x08\0", 3) + "GAMEPLYRPROGA=1\nB=2\n",
    };
}
} // namespace

DOV_FUZZ_HARNESS(telemetry_input, Run, Seeds)
