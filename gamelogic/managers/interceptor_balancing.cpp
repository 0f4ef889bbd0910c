#include "gamelogic/managers/interceptor_balancing.h"

void InterceptorBalancing::Setup(uint32_t dataNumber)
{
    data = {};
    number = dataNumber;
    if (number == 0)
    {
        m_state = kReady;
        return;
    }
    m_state = kLoading;
    request.ResetAndAddByNumber(kBundle, kBundleTable, number, 0, 0, kDataType, &m_completion, &data, 0);
    request.Submit();
}

void InterceptorBalancing::Release()
{
    if (number == 0)
        m_state = kIdle;
    else
    {
        m_state = kUnloading;
        unloadList.ResetAndAddBundle(kBundle, kBundleTable, &m_unloadCompletion);
        unloadList.Submit();
    }
    number = 0;
    data = {};
}

void InterceptorBalancing::Update()
{
    if (m_state == kLoading && !Contract::IsPending(request.state))
        m_state = kReady;
    else if (m_state == kUnloading && !Contract::IsPending(unloadList.state))
        m_state = kIdle;
}
