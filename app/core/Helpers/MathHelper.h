#pragma once

// Rounding of the avatars' measures.
class MathHelper {
public:
    // The double nearest to the one-decimal number nearest to the exact value of x; an exact
    // tie goes away from zero. 2.25 (exact) gives 2.3; 0.15 (just below 0.15 as a double) gives 0.1.
    static double round(double x);
};
