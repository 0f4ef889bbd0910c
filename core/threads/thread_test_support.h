#pragma once
#include "platform/clock.h"

// Whether pred holds within about twenty seconds, polled every millisecond (a loaded machine can
// keep an ending thread waiting for seconds).
template <typename P> bool Eventually(P pred)
{
    for (int i = 0; i < 20000; ++i)
    {
        if (pred())
            return true;
        platform::SleepMs(1);
    }
    return pred();
}
