#include "Errors.h"

namespace quorvel {

std::string withStatus(const std::string& what, long status) {
    return what + " (" + std::to_string(status) + ")";
}

} // namespace quorvel
