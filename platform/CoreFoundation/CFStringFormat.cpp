// printf-style string formatting with %@ for CF objects.
#include "CoreFoundation/CFStringObject.h"

#include <cstdio>
#include <cstring>

using namespace cfimpl;

namespace {

// Formats one conversion with snprintf.
template <typename T> void appendPrintf(std::string& out, const std::string& spec, T value) {
    // The stack buffer avoids an allocation for short results. `spec` must match the type `T`,
    // since `snprintf` relies on it to read the argument.
    char small[128];
    const int n = std::snprintf(small, sizeof small, spec.c_str(), value);
    if (n < 0) return;
    // `n` is the full length without the terminator, even when the output was cut. 127 characters
    // still fit; 128 need the second pass, whose buffer gets exactly `n + 1` bytes.
    if (static_cast<size_t>(n) < sizeof small) {
        out.append(small, static_cast<size_t>(n));
        return;
    }
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), spec.c_str(), value);
    out.append(big.data(), static_cast<size_t>(n));
}

// Arguments are taken strictly in format order, and each must be read with the type it was passed
// as, or the later ones would be misread.
std::string formatText(const char* format, va_list args) {
    std::string out;
    for (const char* p = format; *p != '\0';) {
        if (*p != '%') {
            out += *p++;
            continue;
        }
        // Keeps the position of the percent sign so that an incomplete or unknown conversion can
        // be copied verbatim.
        const char* start = p++;
        if (*p == '%') {
            out += '%';
            ++p;
            continue;
        }
        std::string spec = "%";
        // The test for the end is needed because `strchr` also finds the terminating NUL.
        while (*p != '\0' && std::strchr("-+ #0", *p))
            spec += *p++;
        // Width and precision; '*' takes an int argument, written into the conversion as digits.
        for (int part = 0; part < 2; ++part) {
            // The first pass reads the width and the second the precision, which exists only after
            // a dot.
            if (part == 1) {
                if (*p != '.') break;
                spec += *p++;
            }
            if (*p == '*') {
                // With an argument of 5, `%*d` becomes `%5d`. A negative width turns into a minus
                // flag followed by digits, which is how printf treats it.
                spec += std::to_string(va_arg(args, int));
                ++p;
            } else {
                while (*p >= '0' && *p <= '9')
                    spec += *p++;
            }
        }
        std::string length;
        while (*p != '\0' && std::strchr("hlLqjzt", *p))
            length += *p++;
        const char conv = *p;
        // The format ended inside a conversion, so text such as `100%` comes out unchanged.
        if (conv == '\0') {
            out.append(start);
            break;
        }
        ++p;
        switch (conv) {
        case '@': {
            // The description is printed through `%s`, so flags, width and precision apply to it:
            // `%10@` pads to ten bytes.
            std::string text = describe(va_arg(args, CFTypeRef), 0);
            appendPrintf(out, spec + "s", text.c_str());
            break;
        }
        case 'd':
        case 'i':
        case 'o':
        case 'u':
        case 'x':
        case 'X':
        case 'c': {
            const bool isSigned = conv == 'd' || conv == 'i';
            // These modifiers all read a `long long`, and the conversion is rebuilt with `ll` to
            // match that type.
            if (length == "ll" || length == "q" || length == "j") {
                if (isSigned)
                    appendPrintf(out, spec + "ll" + conv, va_arg(args, long long));
                else
                    appendPrintf(out, spec + "ll" + conv, va_arg(args, unsigned long long));
            } else if (length == "l" || length == "z" || length == "t") {
                // Reading `z` and `t` as `long` relies on `size_t` and `ptrdiff_t` being as wide
                // as `long`.
                if (isSigned)
                    appendPrintf(out, spec + "l" + conv, va_arg(args, long));
                else
                    appendPrintf(out, spec + "l" + conv, va_arg(args, unsigned long));
            } else {
                // char and short arguments arrive promoted to int.
                const int v = va_arg(args, int);
                // The modifier is passed on so that `snprintf` narrows the value: 300 with `%hhd`
                // prints 44.
                std::string cast = length == "hh" ? "hh" : length == "h" ? "h" : "";
                if (isSigned || conv == 'c')
                    appendPrintf(out, spec + cast + conv, v);
                else
                    appendPrintf(out, spec + cast + conv, static_cast<unsigned>(v));
            }
            break;
        }
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            // A `long double` is passed differently from a `double`, so it needs its own read. A
            // `float` arrives promoted to `double`.
            if (length == "L")
                appendPrintf(out, spec + "L" + conv, va_arg(args, long double));
            else
                appendPrintf(out, spec + conv, va_arg(args, double));
            break;
        case 's': {
            const char* s = va_arg(args, const char*);
            // Passing null to `%s` is undefined in C, so a fixed text takes its place.
            appendPrintf(out, spec + "s", s ? s : "(null)");
            break;
        }
        case 'p':
            appendPrintf(out, spec + "p", va_arg(args, void*));
            break;
        default:
            // Unknown conversions (and %n) are copied, consuming no argument.
            out.append(start, p);
            break;
        }
    }
    // A precision counts bytes and can cut a multi-byte character in half, and `%s` or `%c` can
    // bring in arbitrary bytes. The round trip through UTF-16 restores valid text before it
    // reaches a string object.
    if (!isValidUtf8(out)) {
        std::u16string units = toUtf16(out);
        out = fromUtf16(reinterpret_cast<const UniChar*>(units.data()), units.size());
    }
    return out;
}

} // namespace

CFStringRef CFStringCreateWithFormatAndArguments(CFAllocatorRef, CFDictionaryRef,
                                                 CFStringRef format, va_list arguments) {
    if (format == nullptr) return nullptr;
    // Reading the arguments uses up the caller's `va_list`; afterwards the caller may only end it
    // or start it anew.
    return makeString(formatText(format->text.c_str(), arguments));
}

CFStringRef CFStringCreateWithFormat(CFAllocatorRef alloc, CFDictionaryRef formatOptions,
                                     CFStringRef format, ...) {
    va_list args;
    va_start(args, format);
    CFStringRef result = CFStringCreateWithFormatAndArguments(alloc, formatOptions, format, args);
    va_end(args);
    return result;
}

void CFStringAppendFormat(CFMutableStringRef theString, CFDictionaryRef, CFStringRef format, ...) {
    // The checks come before `va_start`, so the early returns need no `va_end`.
    if (theString == nullptr || format == nullptr) return;
    if (!checkMutable(theString->isMutable, __func__)) return;
    va_list args;
    va_start(args, format);
    // The whole result is built before the append, so `theString` may also be the format or a `%@`
    // argument.
    theString->text += formatText(format->text.c_str(), args);
    va_end(args);
}
