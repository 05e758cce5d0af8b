#pragma once

#include <QVector>

// The range of a value axis.
struct ValueSpan
{
    double low = 0;
    double high = 1;
};

// The range that shows every finite value with `margin` (a share of their
// spread) left free above and below, so the highest and lowest points do not
// run along the frame. One value alone gets one unit each side; none, 0 to 1.
ValueSpan FitValueSpan(const QVector<double> &values, double margin);

// The distance of the value ticks: 1, 2 or 5 times a power of ten, the
// smallest that puts at most `maxTicks` intervals on `span`.
double NiceValueStep(double span, int maxTicks);

// The decimals that print every multiple of `step` exactly (0.25 -> 2, 5 -> 0).
int StepDecimals(double step);
