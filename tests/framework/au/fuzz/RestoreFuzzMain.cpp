// libFuzzer entry for restoring saved states.
#include "../RestoreFuzz.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!orvtest::fuzzRestore(data, size)) std::abort();
    return 0;
}
