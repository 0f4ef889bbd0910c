/*
 * Turns a request's callback into a RequestOutcome that a test can compare field by field. The
 * test binds the RequestRecorder template whose parameters match what the command delivers; it
 * turns the bound values into text through the BoundValuesText overloads and passes the rest to
 * add, which appends the outcome. Names, groups and encoded bytes are taken during the call,
 * because a result made by the job is deleted with it.
 */
#pragma once
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "online/client/core/functor.h"
#include "online/client/tdf/tdf.h"
#include "online/client/tdf/tdf_test_support.h"
#include "online/client/tdf/tdf_value_types.h"

// What the request tests of the components share: a recorder whose callbacks take any result
// kind and any bound values, and writes down what each call heard.
namespace Fenra::Testing
{
// The continuation a caller binds to a request: it must come back able to run.
struct BoundContinuation
{
    int ran = 0;
    // Adds the argument instead of counting calls, so the total also shows that the argument
    // arrived.
    void run(int value) { ran += value; }
};

struct RequestOutcome
{
    std::string kind;
    bool response = false;
    std::string responseClass;
    std::vector<uint8_t> responseBytes;
    // For comparing addresses only: the object may be gone once the callback has returned.
    const Tdf* responseObject = nullptr;
    MemoryGroup responseGroup = 0;
    MemoryGroup errorGroup = 0;
    std::string errorClass;
    std::vector<uint8_t> errorBytes;
    uint32_t error = 0;
    uint32_t jobId = 0;
    // The bound values as text, each kind by its own word: " byte 7 u32 89abcdef word 1f ...".
    std::string bound;
};

// Ends the recursion: the other overloads take one value off the front and call again with the
// rest.
inline std::string BoundValuesText()
{
    return "";
}
// Declared together ahead of the bodies, because a body finds only the overloads declared before
// it for plain integers. For the Fenra classes, the lookup by argument would search Fenra and not
// this namespace.
template <class... Rest> std::string BoundValuesText(uint8_t value, Rest... rest);
template <class... Rest> std::string BoundValuesText(uint32_t value, Rest... rest);
template <class... Rest> std::string BoundValuesText(uint64_t value, Rest... rest);
template <class... Rest> std::string BoundValuesText(const FunctorBase& value, Rest... rest);
template <class... Rest> std::string BoundValuesText(const FenraObjectId& value, Rest... rest);

template <class... Rest> std::string BoundValuesText(uint8_t value, Rest... rest)
{
    // std::to_string has no overload for a byte and takes it as an int, so 7 gives " byte 7" and
    // not a character.
    return " byte " + std::to_string(value) + BoundValuesText(rest...);
}
template <class... Rest> std::string BoundValuesText(uint32_t value, Rest... rest)
{
    char text[32];
    std::snprintf(text, sizeof(text), " u32 %08" PRIx32, value);
    return text + BoundValuesText(rest...);
}
// Pointer-sized words and 64-bit values alike.
template <class... Rest> std::string BoundValuesText(uint64_t value, Rest... rest)
{
    char text[32];
    // Not filled with zeros, unlike the 32-bit form: 0x1f gives " word 1f".
    std::snprintf(text, sizeof(text), " word %" PRIx64, value);
    return text + BoundValuesText(rest...);
}
template <class... Rest> std::string BoundValuesText(const FunctorBase& value, Rest... rest)
{
    // The functor runs as it was made: the marker object counts it.
    auto* continuation = static_cast<BoundContinuation*>(value.getObject());
    // The cast above is unchecked, so a bound functor must belong to a BoundContinuation. Without
    // an object both readings are -1, which is reported as "broken" since -1 is not 4.
    const int before = continuation != nullptr ? continuation->ran : -1;
    // Recording really runs the continuation and adds 5 to its total. The check compares before
    // and after, so a continuation used for several requests still reads as "runs".
    Functor<int>::from(value)(5);
    const int after = continuation != nullptr ? continuation->ran : -1;
    return std::string(" functor ") + (after == before + 5 ? "runs" : "broken") + BoundValuesText(rest...);
}
template <class... Rest> std::string BoundValuesText(const FenraObjectId& value, Rest... rest)
{
    char text[64];
    std::snprintf(text, sizeof(text), " object %016" PRIx64 " %u/%u", uint64_t(value.id),
                  unsigned(value.type.componentId), unsigned(value.type.typeId));
    return text + BoundValuesText(rest...);
}

class RequestRecorder
{
public:
    template <class Response, class ErrorResponse, class... Bound>
    void full(Response* response, ErrorResponse* errorResponse, uint32_t error, uint32_t jobId, Bound... bound)
    {
        // The reference points into outcomes and holds only until the next outcome is added, so
        // the error fields are filled in at once.
        RequestOutcome& outcome = add("full", response, error, jobId, BoundValuesText(bound...));
        if (errorResponse != nullptr)
        {
            outcome.errorClass = errorResponse->getFullClassName();
            outcome.errorGroup = errorResponse->getMemoryGroup();
            outcome.errorBytes = EncodeHeat2(*errorResponse);
        }
    }
    template <class Response, class... Bound>
    void response(Response* response, uint32_t error, uint32_t jobId, Bound... bound)
    {
        add("response", response, error, jobId, BoundValuesText(bound...));
    }
    template <class... Bound> void errorOnly(uint32_t error, uint32_t jobId, Bound... bound)
    {
        // With no response passed, the response fields keep their defaults and the outcome differs
        // from the others in its kind.
        add("error", static_cast<Tdf*>(nullptr), error, jobId, BoundValuesText(bound...));
    }

    std::vector<RequestOutcome> outcomes;

private:
    RequestOutcome& add(const char* kind, Tdf* response, uint32_t error, uint32_t jobId, const std::string& bound)
    {
        RequestOutcome outcome;
        outcome.kind = kind;
        outcome.response = response != nullptr;
        outcome.responseObject = response;
        if (response != nullptr)
        {
            outcome.responseClass = response->getFullClassName();
            outcome.responseGroup = response->getMemoryGroup();
            // Encoding the object again gives bytes that can be compared without knowing its
            // class.
            outcome.responseBytes = EncodeHeat2(*response);
        }
        outcome.error = error;
        outcome.jobId = jobId;
        outcome.bound = bound;
        outcomes.push_back(outcome);
        return outcomes.back();
    }
};
} // namespace Fenra::Testing
