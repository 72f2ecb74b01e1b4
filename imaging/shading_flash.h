// The shading area's trips to and from the scanner's flash, shared by the three stores:
// reads in the family's pieces, and writes that never leave the flash half-written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

class CScannerContext;

// The command sizes of a family's flash trips; its reads and its writes may differ.
struct FlashPieces {
    size_t read;
    size_t write;
};

// Reads `out.size()` bytes from `address` in commands of `piece` bytes; false at the first
// failed command (which has shown its own error).
bool ReadFlashPieces(const CScannerContext& context, uint32_t address, std::span<uint8_t> out,
                     size_t piece);

// The shading area as the scanner applies it: wakes the scanner, clears the image, reads
// the shading source and the area; source 0 (the factory half applied) copies the factory
// half over the user half. With debugFlag a box names the half applied. 0 when a read
// fails.
int ReadActiveShadingArea(CScannerContext& context, uint32_t address, std::span<uint8_t> image,
                          size_t piece, int debugFlag);

// Writes `data` at `address` in write pieces, keeping what it overwrites: the old content
// is read first (a failure there writes nothing), the new content is written and read back,
// every read in read pieces. After a failed write, a failed read-back or a mismatch the old
// content is written back and verified; when that fails too it is saved as a raw shading
// CSV in ScanLog. One message tells the user which of these happened. 1 when the new
// content is in the flash and verified.
int WriteFlashKept(const CScannerContext& context, uint32_t address, std::span<const uint8_t> data,
                   FlashPieces pieces);
// The same with the old content already read by the caller (`old`, as long as `data`).
int WriteFlashOver(const CScannerContext& context, uint32_t address, std::span<const uint8_t> data,
                   std::span<const uint8_t> old, FlashPieces pieces);
