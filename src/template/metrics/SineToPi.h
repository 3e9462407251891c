#pragma once

namespace qm {

// sin x for -pi/4 <= x <= pi (and a little beyond either end), in plain
// arithmetic: the optical measurement calls it for every edge of every
// bisection step, where a library call costs more than the sum it feeds and
// its speed would depend on the vector state the caller left. Off the exact
// value by at most about an ulp (the library's own sine differs from it by an
// ulp in some arguments).
inline double SineToPi(double x) {
    // pi and pi/2 as a double and the rest; x - kHalfPi and kPi - x are exact
    // for the x they are used with (the operands lie within a factor of two).
    constexpr double kPi = 3.141592653589793116;
    constexpr double kPiRest = 1.2246467991473532e-16;
    constexpr double kHalfPi = 1.5707963267948966192;
    constexpr double kHalfPiRest = 6.123233995736766e-17;
    constexpr double kQuarterPi = 0.78539816339744830962;
    // Taylor terms 1/n! of sine and cosine: on |r| <= pi/4 the first left out
    // is below 1e-19 of the result.
    const auto sine = [](double r) {
        const double r2 = r * r;
        const double p =
            -1.0 / 6 +
            r2 * (1.0 / 120 +
                  r2 * (-1.0 / 5040 +
                        r2 * (1.0 / 362880 + r2 * (-1.0 / 39916800 +
                                                   r2 * (1.0 / 6227020800 +
                                                         r2 * (-1.0 / 1307674368000 +
                                                               r2 * (1.0 / 355687428096000)))))));
        return r + r * r2 * p;
    };
    const auto cosine = [](double r) {
        const double r2 = r * r;
        const double half = 0.5 * r2;
        const double w = 1 - half;
        const double p =
            1.0 / 24 +
            r2 * (-1.0 / 720 +
                  r2 * (1.0 / 40320 + r2 * (-1.0 / 3628800 +
                                            r2 * (1.0 / 479001600 +
                                                  r2 * (-1.0 / 87178291200 +
                                                        r2 * (1.0 / 20922789888000 +
                                                              r2 * (-1.0 / 6402373705728000)))))));
        // 1 - half rounded to w; what the rounding lost is added back with the rest.
        return w + (((1 - w) - half) + r2 * r2 * p);
    };
    if (x > 3 * kQuarterPi) return sine((kPi - x) + kPiRest);
    if (x > kQuarterPi) return cosine((x - kHalfPi) - kHalfPiRest);
    return sine(x);
}

}  // namespace qm
