// The optical leveling amplifier's cell: a lamp lit by the detector and a photocell with a fast
// and a slow stage whose release slows down with a memory of recent heavy leveling.
#pragma once

namespace orv {

// The cell's state and coefficients: lamp follower B, fast stage A, slow stage S, memory D and
// the gain g = 1 / (1 + 0.65 A + 0.35 S).
struct OpticalCell {
    // Light output limit, and the lamp level above which the light law sits at that limit in
    // both modes (so B^7 stays finite in single precision).
    static constexpr float kMaxLight = 10000.0f;
    static constexpr float kLawInputLimit = 300.0f;

    float lamp = 0.0f;   // B
    float fast = 0.0f;   // A
    float slow = 0.0f;   // S
    float memory = 0.0f; // D
    float gain = 1.0f;   // g

    float lampRise = 0.0f, lampFall = 0.0f;            // poles, 4 ms and 12 ms
    float fastAttack = 0.0f, fastRelease = 0.0f;       // 30 ms, 45 ms
    float slowAttack = 0.0f;                           // 40 ms
    float memoryCharge = 0.0f, memoryDischarge = 0.0f; // 2.5 s, 8 s
    float rate = 48000.0f;

    void set(float sampleRate);
    void reset();

    // The light law's forms: the blend of the two laws by the switch's glide, and each law alone.
    // While the glide sits at 0 or at 1 the law alone gives the blend's value to the bit (b^7 - b^2
    // is finite, so 0 times it adds a zero and 1 times it changes nothing) and waits for fewer
    // operations after the lamp.
    enum class Law { kBlend, kSquare, kSeventh };

    // Light of the lamp at level b: 0.122 (b^2 + limit (b^7 - b^2)), at most kMaxLight.
    template <Law Form = Law::kBlend> static float light(float b, float limit) {
        const float x = b < kLawInputLimit ? b : kLawInputLimit;
        const float x2 = x * x;
        float l;
        if constexpr (Form == Law::kSquare) {
            l = 0.122f * x2;
        } else {
            const float x7 = x2 * x2 * x2 * x;
            if constexpr (Form == Law::kSeventh) {
                // x2 + (x7 - x2) gives back x7 whenever the difference is exact (always while x7
                // lies within a factor of 2 of x2) and at most other lamp levels near 1: a branch
                // on that lets the light go on from x7 without waiting for the two roundings.
                const float sum = x2 + (x7 - x2);
                if (__builtin_expect(sum == x7, 1))
                    l = 0.122f * x7;
                else
                    l = 0.122f * sum;
            } else
                l = 0.122f * (x2 + limit * (x7 - x2));
        }
        return l < kMaxLight ? l : kMaxLight;
    }

    // The slow stage's release coefficient at memory level d.
    float releaseRate(float d) const { return 1.0f / ((0.35f + 3.2f * d) * rate); }

    // One sample of the cell driven by x >= 0 (the detector times its drive); returns the new
    // gain.
    template <Law Form = Law::kBlend> float step(float x, float limit) {
        // The light is at least 0, so m = l / (l + 1) lies in [0, 1], the memory stays in [0, 1]
        // and this sample's memory lies between its values for m = 0 and m = 1. Every step from the
        // memory to the slow stage's release rounds monotonically, so the release coefficients at
        // those two ends bound the one the memory will give; they are worked out before the light
        // is known. When both give the slow stage the same value, the memory's coefficient gives it
        // too, and the slow stage need not wait for the memory's division and the coefficient's.
        const float lowestMemory = memory + (0.0f - memory) * memoryDischarge;
        const float highestMemory = memory + (1.0f - memory) * memoryCharge;
        const float fastestRelease = releaseRate(lowestMemory);
        const float slowestRelease = releaseRate(highestMemory);

        lamp = x + (lamp - x) * (x > lamp ? lampRise : lampFall);
        const float l = light<Form>(lamp, limit);
        fast += (l - fast) * (l > fast ? fastAttack : fastRelease);
        const float m = l / (l + 1.0f);
        memory += (m - memory) * (m > memory ? memoryCharge : memoryDischarge);
        const float toLight = l - slow;
        if (l > slow) {
            slow += toLight * slowAttack;
        } else {
            const float bound = slow + toLight * slowestRelease;
            if (__builtin_expect(bound == slow + toLight * fastestRelease, 1))
                slow = bound;
            else
                slow += toLight * releaseRate(memory);
        }
        gain = 1.0f / (1.0f + 0.65f * fast + 0.35f * slow);
        return gain;
    }
};

} // namespace orv
