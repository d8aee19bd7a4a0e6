#include "ui/RoundAxis.h"

#include <algorithm>
#include <cmath>

#include <QValueAxis>

TRoundAxis roundAxis(double value, int ticks, bool wholeSteps)
{
    if (!(value > 0))
        value = 1;
    const double raw = value / std::max(ticks, 1);
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    const double fraction = raw / power;
    double step = (fraction <= 1 ? 1 : fraction <= 2 ? 2 : fraction <= 5 ? 5 : 10) * power;
    if (wholeSteps)
        step = std::max(1.0, std::round(step));
    // A value a hair past a tick (its floating-point noise) stays on that tick.
    const double maximum = std::ceil(value / step - 1e-9) * step;
    const int decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
    return {maximum, step, decimals};
}

// Dynamic ticks follow every change at once: a range set before its step (or
// the step before its range) would lay out thousands of ticks in between.
void applyRoundAxis(QValueAxis* axis, const TRoundAxis& round)
{
    axis->setTickType(QValueAxis::TicksFixed);
    axis->setRange(0, round.maximum);
    axis->setTickInterval(round.step);
    axis->setTickType(QValueAxis::TicksDynamic);
    axis->setLabelFormat(QStringLiteral("%.") + QString::number(round.decimals) +
                         QStringLiteral("f"));
}
