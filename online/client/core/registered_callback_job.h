#pragma once
#include <cstdint>
#include <tuple>
#include <type_traits>

#include "online/client/core/functor.h"
#include "online/client/core/job_scheduler.h"

// Results the game-manager API knows without asking the service still reach the caller on a later
// scheduler pass: the callback waits in the scheduler's callback registry with its values, the
// error first, until the job runs.
namespace Fenra
{
template <class... Values> class RegisteredCallbackJob final : public FenraJob
{
public:
    using Callback = Functor<uint32_t, Values...>;

    RegisteredCallbackJob(FenraJobScheduler& scheduler, const Callback& callback, uint32_t error, Values... values)
        : m_scheduler(&scheduler), m_callbackId(scheduler.callbacks().add(callback)), m_error(error),
          m_values(values...)
    {
    }
    ~RegisteredCallbackJob() override
    {
        if (m_callbackId != 0)
            m_scheduler->callbacks().remove(m_callbackId);
    }

    void execute() override { deliver(m_error); }
    // A cancelled result still reaches the caller once, with the cancellation's error in place
    // of the stored one, so that no operation is left without an answer.
    void cancel(uint32_t error) override { deliver(error); }

    uint32_t getCallbackId() const { return m_callbackId; }

private:
    void deliver(uint32_t error)
    {
        FunctorBase stored;
        const bool registered = m_callbackId != 0 && m_scheduler->callbacks().fetch(m_callbackId, stored, true);
        m_callbackId = 0;
        if (!registered)
            return;
        const Callback callback = Callback::from(stored);
        std::apply([&](const Values&... values) { callback(error, values...); }, m_values);
    }

    FenraJobScheduler* m_scheduler;
    uint32_t m_callbackId;
    uint32_t m_error;
    std::tuple<Values...> m_values;
};

template <class... Values>
uint32_t scheduleRegisteredJob(FenraJobScheduler& scheduler, uint32_t* jobIdOut,
                               const Functor<uint32_t, Values...>& callback, void* owner, uint32_t delay,
                               uint32_t requestedJobId, uint32_t error, Values... values)
{
    auto* job = makeJob<RegisteredCallbackJob<Values...>>(scheduler, callback, error, values...);
    if (job == nullptr)
    {
        if (jobIdOut != nullptr)
            *jobIdOut = 0;
        return 0;
    }
    return scheduler.scheduleJob(jobIdOut, job, owner, delay, requestedJobId);
}

// Keeps the callback in the scheduler's registry and schedules its job (delay 0: the next pass,
// never inside this call); writes and returns the job id, 0 when the job could not be made (then
// nothing is registered or scheduled). One form per number of values after the error.
template <class Value>
uint32_t scheduleRegisteredCallback(FenraJobScheduler& scheduler, uint32_t* jobIdOut,
                                    const Functor<uint32_t, Value>& callback, uint32_t error,
                                    std::type_identity_t<Value> value, void* owner, uint32_t delay,
                                    uint32_t requestedJobId)
{
    return scheduleRegisteredJob<Value>(scheduler, jobIdOut, callback, owner, delay, requestedJobId, error, value);
}
template <class Value1, class Value2>
uint32_t scheduleRegisteredCallback(FenraJobScheduler& scheduler, uint32_t* jobIdOut,
                                    const Functor<uint32_t, Value1, Value2>& callback, uint32_t error,
                                    std::type_identity_t<Value1> value1, std::type_identity_t<Value2> value2,
                                    void* owner, uint32_t delay, uint32_t requestedJobId)
{
    return scheduleRegisteredJob<Value1, Value2>(scheduler, jobIdOut, callback, owner, delay, requestedJobId, error,
                                                 value1, value2);
}
template <class Value1, class Value2, class Value3>
uint32_t scheduleRegisteredCallback(FenraJobScheduler& scheduler, uint32_t* jobIdOut,
                                    const Functor<uint32_t, Value1, Value2, Value3>& callback, uint32_t error,
                                    std::type_identity_t<Value1> value1, std::type_identity_t<Value2> value2,
                                    std::type_identity_t<Value3> value3, void* owner, uint32_t delay,
                                    uint32_t requestedJobId)
{
    return scheduleRegisteredJob<Value1, Value2, Value3>(scheduler, jobIdOut, callback, owner, delay, requestedJobId,
                                                         error, value1, value2, value3);
}
} // namespace Fenra
