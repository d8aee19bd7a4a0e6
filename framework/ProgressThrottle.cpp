#include "framework/ProgressThrottle.h"

#include <utility>

TProgressThrottle::TProgressThrottle(TProgress inner, Clock clock)
    : inner_(std::move(inner)), clock_(std::move(clock))
{
}

void TProgressThrottle::operator()(TableIndex table, long long done, long long total)
{
    const auto now = clock_();
    if (!started_) {
        started_ = true;
        next_ = now + firstAfter;
    }
    if (now < next_)
        return;
    next_ = now + interval;
    if (inner_)
        inner_(table, done, total);
}
