#pragma once

namespace mirava {

// v rounded to the nearest integer, ties to even, as cvRound does, for 0 <= v < 2^22: adding
// 2^23 leaves no bits for a fraction, so the addition itself rounds. Plain float arithmetic, so
// the loops around it vectorise.
inline int RoundHalfEven(float v) {
    constexpr float TWO_TO_23 = 8388608.0f;
    return static_cast<int>((v + TWO_TO_23) - TWO_TO_23);
}

} // namespace mirava
