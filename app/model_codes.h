// Sets of model codes (1 to 44) as bit masks, for the per-model tables of the main dialog.
#pragma once

#include <cstdint>
#include <initializer_list>

using ModelSet = uint64_t;

constexpr ModelSet Codes(std::initializer_list<int> codes) {
    ModelSet set = 0;
    for (int c : codes)
        set |= ModelSet{1} << c;
    return set;
}

constexpr ModelSet Range(int first, int last) {
    ModelSet set = 0;
    for (int c = first; c <= last; ++c)
        set |= ModelSet{1} << c;
    return set;
}

inline constexpr ModelSet kAllCodes = ~ModelSet{0};

constexpr bool InSet(ModelSet set, int code) {
    return code >= 0 && code < 64 && (set & (ModelSet{1} << code)) != 0;
}
