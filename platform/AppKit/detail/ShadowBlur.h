// Gaussian blur of an 8-bit alpha mask, approximated by three box blurs per axis.
#pragma once

#include <cstdint>

namespace plat::detail {

// Blurs the w × h mask in place (rows `stride` bytes apart) with standard deviation sigma in
// pixels; pixels outside the mask count as transparent.
void blurAlphaMask(uint8_t* data, int width, int height, int stride, double sigma);

} // namespace plat::detail
