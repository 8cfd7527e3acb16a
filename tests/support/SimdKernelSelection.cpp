// Forces the loader's pick among a function's builds (framework/dsp/SimdClones.h) in a test
// program: ORV_SIMD_KERNELS=baseline makes every pick the baseline build, whatever the processor
// has; unset (or "widest") leaves the pick to the processor, which takes the widest build it runs.
//
// Each pick asks the compiler's processor-model routine first; test programs are linked with
// --wrap for it, so that the pick calls the function below. Picks run while the loader relocates
// the program, before the C library and any sanitizer have started: the environment is read from
// the process's initial stack, with no call into the C library, and this file is built without
// instrumentation.
#include <cstddef>

extern "C" {

// The compiler runtime's processor model: the vendor first; zero until the model is filled in.
struct OrvProcessorModel {
    unsigned vendor;
};
extern OrvProcessorModel __cpu_model;
int __real___cpu_indicator_init();
int __wrap___cpu_indicator_init();
// The loader's record of the initial stack: argc, argv, a null, the environment, a null.
extern void* __libc_stack_end;

} // extern "C"

namespace {

// A vendor the runtime knows but tests for no feature ("other").
constexpr unsigned kOtherVendor = 3;

bool startsWith(const char* s, const char* prefix) {
    for (; *prefix; ++s, ++prefix)
        if (*s != *prefix) return false;
    return true;
}

bool baselineForced() {
    if (!__libc_stack_end) return false;
    auto* stack = static_cast<char**>(__libc_stack_end);
    const auto argc = reinterpret_cast<std::size_t>(stack[0]);
    for (char** env = stack + 1 + argc + 1; *env; ++env) {
        if (!startsWith(*env, "ORV_SIMD_KERNELS=")) continue;
        const char* value = *env + sizeof("ORV_SIMD_KERNELS=") - 1;
        return startsWith(value, "baseline") && value[sizeof("baseline") - 1] == '\0';
    }
    return false;
}

} // namespace

extern "C" int __wrap___cpu_indicator_init() {
    if (__cpu_model.vendor != 0) return 0;
    // A filled-in model with no features: every later pick, and the runtime's own start-up
    // call, finds it and takes the baseline build.
    if (baselineForced()) {
        __cpu_model.vendor = kOtherVendor;
        return 0;
    }
    return __real___cpu_indicator_init();
}
