// CFNumber (keeps its stored type, converts on read) and CFBoolean.
#include "CoreFoundation/CFInternal.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

using namespace cfimpl;

namespace cfimpl {
// What a number holds; named outside this file's anonymous namespace because CFOpaqueNumber
// keeps one.
enum class NumberKind { Invalid, Int8, Int16, Int32, Int64, Float32, Float64 };
} // namespace cfimpl

namespace {

// Folds the many type constants into the few storage kinds the rest of the code switches on.
// Callers must check for Invalid before using the result, since byteSize and storeInt would treat
// it as an 8-byte kind.
NumberKind kindOf(CFNumberType type) {
    switch (type) {
    case kCFNumberSInt8Type:
    case kCFNumberCharType:
        return NumberKind::Int8;
    case kCFNumberSInt16Type:
    case kCFNumberShortType:
        return NumberKind::Int16;
    case kCFNumberSInt32Type:
    case kCFNumberIntType:
        return NumberKind::Int32;
    case kCFNumberSInt64Type:
    case kCFNumberLongLongType:
        return NumberKind::Int64;
    case kCFNumberLongType:
    case kCFNumberCFIndexType:
    case kCFNumberNSIntegerType:
        // Mapping these three to Int64 holds only where long and CFIndex are 8 bytes, so a build
        // for another data model stops here instead of copying the wrong number of bytes.
        static_assert(sizeof(long) == 8 && sizeof(CFIndex) == 8);
        return NumberKind::Int64;
    case kCFNumberFloat32Type:
    case kCFNumberFloatType:
        return NumberKind::Float32;
    case kCFNumberFloat64Type:
    case kCFNumberDoubleType:
    case kCFNumberCGFloatType:
        return NumberKind::Float64;
    default:
        return NumberKind::Invalid;
    }
}

bool isFloatKind(NumberKind k) {
    return k == NumberKind::Float32 || k == NumberKind::Float64;
}

CFIndex byteSize(NumberKind k) {
    switch (k) {
    case NumberKind::Int8:
        return 1;
    case NumberKind::Int16:
        return 2;
    case NumberKind::Int32:
    case NumberKind::Float32:
        return 4;
    default:
        return 8;
    }
}

// Range of an integer kind.
void intRange(NumberKind k, int64_t& lo, int64_t& hi) {
    // For Int8 this gives 8 bits, hi = 2^7 - 1 = 127 and lo = -128. The 64-bit case is set apart
    // because shifting 1 by 63 and subtracting 1 would not fit the signed arithmetic used below.
    const int bits = static_cast<int>(byteSize(k)) * 8;
    if (bits == 64) {
        lo = INT64_MIN;
        hi = INT64_MAX;
    } else {
        hi = (int64_t{1} << (bits - 1)) - 1;
        lo = -hi - 1;
    }
}

// Writes exactly as many bytes as the kind is wide. The value must already lie within intRange, as
// the narrowing casts would otherwise drop its high bits; CFNumberGetValue clamps first. memcpy
// lets the output pointer have any alignment.
void storeInt(NumberKind k, int64_t v, void* out) {
    switch (k) {
    case NumberKind::Int8: {
        const auto x = static_cast<int8_t>(v);
        std::memcpy(out, &x, sizeof x);
        break;
    }
    case NumberKind::Int16: {
        const auto x = static_cast<int16_t>(v);
        std::memcpy(out, &x, sizeof x);
        break;
    }
    case NumberKind::Int32: {
        const auto x = static_cast<int32_t>(v);
        std::memcpy(out, &x, sizeof x);
        break;
    }
    default:
        std::memcpy(out, &v, sizeof v);
        break;
    }
}

// 2^63 as a double: the first value above the int64 range.
constexpr double kTwo63 = 9223372036854775808.0;

} // namespace

struct CFOpaqueNumber : Object {
    CFOpaqueNumber(CFNumberType t, NumberKind k) : Object(kNumberType), type(t), kind(k) {}

    bool isFloat() const { return isFloatKind(kind); }

    // True with the value when the number is a whole number within the int64 range.
    bool asExactInt(int64_t& out) const {
        if (!isFloat()) {
            out = i;
            return true;
        }
        // The range is half open: -2^63 is a valid int64 but 2^63 is not, and casting a double
        // outside the range is undefined. 3.0 passes and gives 3, while 3.5, infinity and NaN are
        // refused.
        if (!std::isfinite(d) || d != std::trunc(d) || d < -kTwo63 || d >= kTwo63) return false;
        out = static_cast<int64_t>(d);
        return true;
    }

    bool equals(const Object& other) const override {
        const auto& o = static_cast<const CFOpaqueNumber&>(other);
        // Going through CFNumberCompare makes equality depend on the value and not on the stored
        // type, so an Int32 1 equals a Float64 1.0. The hash below has to follow the same rule.
        return CFNumberCompare(this, &o, nullptr) == kCFCompareEqualTo;
    }
    CFHashCode hash() const override {
        int64_t whole;
        // Whole floats hash like the integer they equal, so 1 and 1.0 share a hash. This also
        // gives 0.0 and -0.0, which compare equal but differ in their bytes, the same hash.
        if (asExactInt(whole)) return static_cast<CFHashCode>(whole);
        // NaNs compare equal to each other whatever their bit patterns, so they need one fixed
        // hash in place of a hash of their bytes.
        if (std::isnan(d)) return 0x7ff8;
        return hashBytes(&d, sizeof d);
    }
    std::string describe(int) const override {
        if (!isFloat()) return std::to_string(i);
        char buf[40];
        // Nine significant digits are enough to read a float back unchanged, and seventeen do the
        // same for a double. Even the longest such text, with sign, point and exponent, fits the
        // buffer.
        std::snprintf(buf, sizeof buf, "%.*g", kind == NumberKind::Float32 ? 9 : 17, d);
        return buf;
    }

    const CFNumberType type;
    const NumberKind kind;
    int64_t i = 0; // integer kinds
    double d = 0;  // float kinds (a Float32 value is exact in a double)
};

CFTypeID CFNumberGetTypeID(void) {
    return kNumberType;
}

CFNumberRef CFNumberCreate(CFAllocatorRef, CFNumberType theType, const void* valuePtr) {
    const NumberKind kind = kindOf(theType);
    if (kind == NumberKind::Invalid || valuePtr == nullptr) return nullptr;
    // The type is kept as passed, so CFNumberGetType returns the caller's own constant, while the
    // derived kind decides which of the two value fields is filled. The other field stays 0.
    auto* n = new CFOpaqueNumber(theType, kind);
    switch (kind) {
    case NumberKind::Int8: {
        int8_t v;
        std::memcpy(&v, valuePtr, sizeof v);
        n->i = v;
        break;
    }
    case NumberKind::Int16: {
        int16_t v;
        std::memcpy(&v, valuePtr, sizeof v);
        n->i = v;
        break;
    }
    case NumberKind::Int32: {
        int32_t v;
        std::memcpy(&v, valuePtr, sizeof v);
        n->i = v;
        break;
    }
    case NumberKind::Int64:
        std::memcpy(&n->i, valuePtr, sizeof n->i);
        break;
    case NumberKind::Float32: {
        float v;
        std::memcpy(&v, valuePtr, sizeof v);
        n->d = v;
        break;
    }
    // Only Float64 gets here, since Invalid was turned away above.
    default:
        std::memcpy(&n->d, valuePtr, sizeof n->d);
        break;
    }
    return n;
}

CFNumberType CFNumberGetType(CFNumberRef number) {
    return number ? number->type : 0;
}

CFIndex CFNumberGetByteSize(CFNumberRef number) {
    return number ? byteSize(number->kind) : 0;
}

Boolean CFNumberIsFloatType(CFNumberRef number) {
    return number && number->isFloat();
}

// Returns true only when the stored value survives the conversion unchanged. An inexact conversion
// still writes the nearest or clamped result before returning false; a null argument or unknown
// type writes nothing.
Boolean CFNumberGetValue(CFNumberRef number, CFNumberType theType, void* valuePtr) {
    const NumberKind target = kindOf(theType);
    if (number == nullptr || target == NumberKind::Invalid || valuePtr == nullptr) return false;

    if (target == NumberKind::Float64) {
        double v;
        bool exact = true;
        if (number->isFloat()) {
            v = number->d;
        } else {
            // 2^53 + 1 rounds to 2^53 as a double, so converting back exposes the loss. INT64_MAX
            // rounds up to 2^63, which the first test stops before the cast back could overflow.
            v = static_cast<double>(number->i);
            // Exact when converting back gives the same integer (2^63 itself is out of range).
            exact = v < kTwo63 && static_cast<int64_t>(v) == number->i;
        }
        std::memcpy(valuePtr, &v, sizeof v);
        return exact;
    }

    if (target == NumberKind::Float32) {
        const double src = number->isFloat() ? number->d : static_cast<double>(number->i);
        float v;
        bool exact;
        if (std::isnan(src)) {
            v = static_cast<float>(src);
            exact = true;
        } else if (std::isfinite(src) && std::fabs(src) > FLT_MAX) {
            // A finite value beyond the float range is clamped, so it cannot turn into infinity. A
            // real infinity takes the branch below and counts as exact.
            v = src > 0 ? FLT_MAX : -FLT_MAX;
            exact = false;
        } else {
            v = static_cast<float>(src);
            exact = static_cast<double>(v) == src;
        }
        if (exact && !number->isFloat()) {
            // The double itself may have rounded the integer.
            exact = src < kTwo63 && static_cast<int64_t>(src) == number->i;
        }
        std::memcpy(valuePtr, &v, sizeof v);
        return exact;
    }

    int64_t lo, hi;
    intRange(target, lo, hi);
    int64_t v;
    bool exact = true;
    if (!number->isFloat()) {
        v = number->i;
    } else {
        // Out-of-range doubles are settled before the cast, which is defined only within the int64
        // range. Fractions are cut toward zero: -1.5 gives -1 and false.
        const double src = number->d;
        if (std::isnan(src)) {
            v = 0;
            exact = false;
        } else if (src <= -kTwo63) {
            v = INT64_MIN;
            exact = src == -kTwo63;
        } else if (src >= kTwo63) {
            v = INT64_MAX;
            exact = false;
        } else {
            const double whole = std::trunc(src);
            v = static_cast<int64_t>(whole);
            exact = whole == src;
        }
    }
    // The second clamp narrows to the target: 300 read as Int8 becomes 127, and -300 becomes -128,
    // both returning false.
    if (v < lo) {
        v = lo;
        exact = false;
    } else if (v > hi) {
        v = hi;
        exact = false;
    }
    storeInt(target, v, valuePtr);
    return exact;
}

CFComparisonResult CFNumberCompare(CFNumberRef number, CFNumberRef otherNumber, void*) {
    if (number == nullptr || otherNumber == nullptr) return kCFCompareEqualTo;
    // Comparing both ways avoids the overflow that subtracting two distant int64 values could
    // cause.
    const auto order = [](auto a, auto b) {
        return a < b ? kCFCompareLessThan : b < a ? kCFCompareGreaterThan : kCFCompareEqualTo;
    };
    if (!number->isFloat() && !otherNumber->isFloat()) return order(number->i, otherNumber->i);
    if (number->isFloat() && otherNumber->isFloat()) {
        const double a = number->d, b = otherNumber->d;
        // NaN sorts below every other value and equals itself.
        if (std::isnan(a) || std::isnan(b))
            return std::isnan(a) && std::isnan(b) ? kCFCompareEqualTo
                   : std::isnan(a)                ? kCFCompareLessThan
                                                  : kCFCompareGreaterThan;
        return order(a, b);
    }
    // Mixed: compare an integer with a double without rounding either.
    const bool flip = number->isFloat();
    // From here on the integer is compared with the double, whichever side each came from; flip
    // remembers to reverse the answer at the end.
    const int64_t n = flip ? otherNumber->i : number->i;
    const double d = flip ? number->d : otherNumber->d;
    CFComparisonResult r;
    if (std::isnan(d)) {
        r = kCFCompareGreaterThan;
    } else if (d >= kTwo63) {
        r = kCFCompareLessThan;
    } else if (d < -kTwo63) {
        r = kCFCompareGreaterThan;
    } else {
        // floor, not trunc, keeps negatives right. With n = 2 and d = 2.5 the floors tie and the
        // fraction makes n less; with n = -2 and d = -2.5 the floor is -3, so n is greater.
        const double whole = std::floor(d);
        const auto w = static_cast<int64_t>(whole);
        r = order(n, w);
        if (r == kCFCompareEqualTo && whole != d) r = kCFCompareLessThan;
    }
    // Negation swaps less and greater, which are -1 and 1, and leaves equal at 0.
    return flip ? -r : r;
}

// ---------------------------------------------------------------------------------------------

struct CFOpaqueBoolean : Object {
    constexpr explicit CFOpaqueBoolean(bool v) : Object(kBooleanType, ImmortalTag{}), value(v) {}
    // Identity is enough because gTrue and gFalse are the only two instances made here.
    bool equals(const Object& other) const override { return this == &other; }
    CFHashCode hash() const override { return value ? 1 : 0; }
    std::string describe(int) const override { return value ? "true" : "false"; }
    const bool value;
};

namespace {
// The constexpr constructor lets both objects be set up before any dynamic initialisation runs, so
// other static initialisers can already use them. Being immortal, they can be handed out without a
// retain.
CFOpaqueBoolean gTrue(true);
CFOpaqueBoolean gFalse(false);
} // namespace

const CFBooleanRef kCFBooleanTrue = &gTrue;
const CFBooleanRef kCFBooleanFalse = &gFalse;

CFTypeID CFBooleanGetTypeID(void) {
    return kBooleanType;
}

Boolean CFBooleanGetValue(CFBooleanRef boolean) {
    // A null reference reads as false.
    return boolean && boolean->value;
}
