// Tables that share runs of rows are joined from the runs at compile time, so that each
// run is written once and every table keeps its own row order.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>

template <typename Row, size_t... N>
constexpr std::array<Row, (N + ...)> JoinRows(const std::array<Row, N>&... runs) {
    std::array<Row, (N + ...)> table{};
    size_t at = 0;
    ((std::copy(runs.begin(), runs.end(), table.begin() + static_cast<std::ptrdiff_t>(at)),
      at += N),
     ...);
    return table;
}
