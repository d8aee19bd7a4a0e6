#pragma once

class QValueAxis;

// An axis from 0 that people read at a glance: ticks at a round step (1, 2
// or 5 times a power of ten), its end the first tick at or past the value.
struct TRoundAxis {
    double maximum;
    double step;
    int decimals;  // the digits after the point that its labels need
};

// About `ticks` steps up to value; a value of 0 or less gets the axis of 1.
// wholeSteps keeps the step at 1 or more (whole seconds, say).
TRoundAxis roundAxis(double value, int ticks = 5, bool wholeSteps = false);

// Puts the axis at round: its range, its ticks and the digits of its labels.
void applyRoundAxis(QValueAxis* axis, const TRoundAxis& round);
