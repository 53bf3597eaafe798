#pragma once
// What lumori-decode answers on its standard output (see DecodeMain.cpp).
#include <cstdint>


namespace imaging::decoder {

inline constexpr char Magic[4] = {'L', 'm', 'D', 'c'};
inline constexpr std::uint32_t StatusOk = 0;
inline constexpr std::uint32_t StatusUnreadable = 1;

struct DecodeHeader {
    char magic[4];
    std::uint32_t status;
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t alpha;      // 1 when the pixels carry alpha
    std::uint32_t reserved[3];
};
static_assert(sizeof(DecodeHeader) == 32);

} // namespace imaging::decoder
