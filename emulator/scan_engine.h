// Scans: SET WINDOW, SCAN, GET DATA BUFFER STATUS and the image reads of READ(10), the
// sides' image streams drawn from the fed sheet (or the flatbed glass); the
// shading-correction switch (0xB1).
//
// Transfer: on the line-pair models the front stream carries front and back lines in
// turn; the others have one stream per side. On the line-pair and alternating-block
// models the back lags by the line offset of block 0x9B. Data arrive as the sheet moves:
// a READ gets at least one line, one asking more than is buffered gets what there is with
// incorrect length and the residue, and a side ends with end-of-medium.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "emulator/block_store.h"
#include "emulator/command.h"
#include "emulator/feeder.h"
#include "emulator/image_source.h"

namespace emu {

// Faults of the image transfer that a test asks for.
struct ScanFaults {
    bool residueBeyondBlock = false;  // the last read's residue exceeds its length
    uint32_t finalLinesAbove = 0;     // the final size has this many lines more than announced
    bool finalWidthOther = false;     // the final size has another width
    bool noEndOfMedium = false;       // a side's data end without end-of-medium (surplus)
    bool emptyReads = false;          // every read delivers nothing, forever
    bool noData = false;              // the buffer status never shows data
    // The READ of this number (1 the first, 0 none) of the front, or with `shortReadBack` of
    // the back, brings `shortReadWithheld` bytes less than it would, with good status: only
    // the residue tells. The bytes it withholds stay buffered for the side's next read.
    uint32_t shortRead = 0;
    uint32_t shortReadWithheld = 0;
    bool shortReadBack = false;
    // Every side's data end this many bytes before its last line does (less than a line).
    uint32_t lastLineCut = 0;
    // The image size reported, announced and final alike, whatever the window (either part).
    std::optional<uint32_t> sizePixels;
    std::optional<uint32_t> sizeLines;
};

// The scanner's own error in placing the chart's image, before the adjust values it holds
// correct it: tenths of a millimetre for positions, tenths of a per cent for the length and
// the widths (a longer image is negative), 1/10000 of the travel for the skew. A chart
// lands with the error less the held value, so writing what an adjustment measures
// cancels the error.
struct MechanicalError {
    int32_t frontHorizontal = 0;
    int32_t frontVertical = 0;
    int32_t backHorizontal = 0;
    int32_t backVertical = 0;
    int32_t length = 0;
    int32_t frontWidth = 0;
    int32_t backWidth = 0;
    int32_t paperEnd = 0;
    int32_t flatbedHorizontal = 0;
    int32_t flatbedVertical = 0;
    int32_t flatbedLength = 0;
    int32_t frontSkew = 0;
    int32_t backSkew = 0;
};

class ScanEngine {
public:
    void SetMechanicalError(const MechanicalError& error) { error_ = error; }
    // Whether shading correction is on (data type 0xB1).
    bool ShadingCorrection() const { return shadingCorrection_; }
    // Whether the correction is on with the stored shading data: bit 1 of the extended form
    // asks for it on without them, so that the sensor lines come raw.
    bool ShadingApplied() const { return shadingCorrection_ && !shadingRaw_; }
    // Power cycle: the windows and a scan in progress end.
    void PowerOn();

    // The sheet on the flatbed glass (window-mode scans and the flatbed unit).
    void SetGlass(const Sheet& sheet) { glass_ = sheet; }
    void SetFaults(const ScanFaults& faults) { faults_ = faults; }
    // Lines the sheet moves between two reads (at least 1).
    void SetLinesPerRead(uint32_t lines) { linesPerRead_ = lines < 1 ? 1 : lines; }
    // Lines the scanner reads past the window's length (an overscan, as a line offset makes
    // on some models): the size it announces has them, and it delivers them after the
    // sheet's own lines.
    void SetOverscanLines(uint32_t lines) { overscan_ = lines; }
    // Lines a side delivers past the size the scanner announces, before its end of medium;
    // neither the announced nor the final size has them.
    void SetSurplusLines(uint32_t lines) { surplus_ = lines; }
    // The sheet of the last scan, resolved for its window.
    const Sheet& LastSheet() const { return sheet_; }
    // The one line of a face of the scan just started when all its lines are alike (white
    // sheets), for the shading the scanner applies to it; null otherwise.
    std::vector<uint8_t>* AlikeLine(int face) { return rowsAlike_ ? &alikeLine_[face] : nullptr; }
    // The window a face is read with; null before SET WINDOW.
    const ScanWindow* Window(int face) const {
        return face == 1 && back_ ? &*back_ : front_ ? &*front_ : nullptr;
    }

    Outcome SetWindow(uint8_t modelCode, const Command& command);
    Outcome Scan(uint8_t modelCode, BlockStore& blocks, Feeder& feeder);
    // The chart as this scanner lays it into the window (error less the held values).
    ChartSheet PlaceChart(const ChartSheet& chart, uint8_t modelCode, BlockStore& blocks,
                          bool glass) const;
    Outcome GetDataBufferStatus(const Command& command);
    Outcome ReadImageSize(const Command& command);
    Outcome ReadImage(const Command& command);
    Outcome WriteShadingCorrection(const Command& command);

private:
    struct Side {
        bool present = false;
        uint64_t lines = 0;  // stream lines of the side
        uint64_t read = 0;   // bytes
        bool ended = false;
        uint32_t reads = 0;  // READs of the side so far
    };
    uint64_t Buffered(const Side& side) const;
    void RenderStreamLine(bool backStream, uint64_t index, std::span<uint8_t> out) const;

    std::optional<ScanWindow> front_;
    std::optional<ScanWindow> back_;
    Sheet glass_;
    Sheet sheet_;
    ScanFaults faults_;
    MechanicalError error_;
    bool scanning_ = false;
    uint32_t pollsBeforeData_ = 0;
    bool interleaved_ = false;  // line pairs on the front stream
    uint32_t lag_ = 0;          // back lines behind the front
    uint32_t lines_ = 0;        // lines of a side: the sheet's, the overscan and the surplus
    uint32_t linesPerRead_ = 256;
    uint32_t overscan_ = 0;
    uint32_t surplus_ = 0;
    uint64_t moved_ = 0;  // sheet lines under the sensor so far
    Side sides_[2];
    // The one line of each face of a sheet whose lines are all alike.
    bool rowsAlike_ = false;
    std::vector<uint8_t> alikeLine_[2];
    bool shadingCorrection_ = false;
    bool shadingRaw_ = false;
};

}  // namespace emu
