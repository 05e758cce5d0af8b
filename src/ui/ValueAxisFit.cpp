/*
 * Pure arithmetic for a value axis: the range that fits a set of values, a round tick step for a
 * range, and the decimals that step needs. The chart calls them in that order.
 */
#include "ui/ValueAxisFit.h"

#include <cmath>

ValueSpan FitValueSpan(const QVector<double> &values, double margin)
{
    bool any = false;
    double low = 0;
    double high = 0;
    for (const double value : values) {
        if (!std::isfinite(value))
            continue;
        // The first finite value seeds both ends; NaN and infinities are skipped.
        low = any ? std::min(low, value) : value;
        high = any ? std::max(high, value) : value;
        any = true;
    }
    if (!any)
        return {0, 1};
    if (low == high)
        return {low - 1, high + 1};
    // Values from 10 to 20 with margin 0.05 leave 0.5 free: the range is 9.5 to 20.5.
    const double free = (high - low) * margin;
    return {low - free, high + free};
}

double NiceValueStep(double span, int maxTicks)
{
    if (!(span > 0) || !std::isfinite(span) || maxTicks < 1)
        return 1;
    const double rough = span / maxTicks;
    double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (;;) {
        for (const double factor : {1.0, 2.0, 5.0})
            // A hair of tolerance: 0.3 / 3 is 0.09999... in binary.
            if (factor * power >= rough * (1 - 1e-9))
                return factor * power;
        power *= 10;
    }
}

int StepDecimals(double step)
{
    if (!(step > 0) || !std::isfinite(step))
        return 0;
    int decimals = 0;
    // 0.25 becomes 2.5, then 25, so it needs 2 decimals; a step that never becomes whole stops at
    // 12.
    while (decimals < 12 && std::abs(step - std::round(step)) > 1e-9 * std::max(1.0, step)) {
        step *= 10;
        ++decimals;
    }
    return decimals;
}
