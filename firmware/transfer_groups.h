// Which images a connected scanner takes: the transfer group of its product id and the gate
// row of each group. One table each; the downloader asks them before it sends a byte.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace firmware {

// True when the text begins with one of the prefixes.
bool StartsWithAny(std::string_view text, std::initializer_list<std::string_view> prefixes);

// The group of a product id (after the compatible-mode remap), by its longest matching
// prefix; 0 when no image names the product.
int TransferGroup(std::string_view productId);

struct GateQuery {
    int group = 0;
    uint8_t unit = 0;
    std::string_view modelText;
    std::string_view mainVersion;
    std::string_view productId;
    bool imprinterPresent = false;
};
// True when the group's row accepts the image.
bool GateAccepts(const GateQuery& query);

// Seconds the scanner needs to write its flash after the final command, by unit.
int PostTransferWaitSeconds(uint8_t unit);

}  // namespace firmware
