/*
 * Emulates the scan path from window to image bytes. SetWindow checks and keeps the front or back
 * window. Scan then feeds a sheet or takes the glass sheet, places a chart by the mechanical error
 * less the held adjust values, and sets up each side's stream. GetDataBufferStatus and ReadImage
 * draw those streams a line at a time, and moved_ stands for how far the sheet has travelled,
 * which fixes how much is buffered. ReadImageSize reports the announced size, or the final size
 * once every side has ended, and faults_ bends each step it names.
 */
#include "emulator/scan_engine.h"

#include <algorithm>
#include <vector>

#include "emulator/codes.h"
#include "scanner/adjust_layout.h"
#include "scanner/model_sets.h"

namespace emu {

// The sides' read state stays as it was; the next SET WINDOW or SCAN resets it.
void ScanEngine::PowerOn() {
    scanning_ = false;
    front_.reset();
    back_.reset();
}

Outcome ScanEngine::SetWindow(uint8_t modelCode, const Command& command) {
    scanning_ = false;
    // The size of the last scan is gone: the new window's stands until its scan ends.
    sides_[0] = sides_[1] = Side{};
    // A zero-length SET WINDOW drops both windows, so a later SCAN fails with no window.
    if (command.TransferLength() == 0) {
        front_.reset();
        back_.reset();
        return Outcome{};
    }
    const size_t n = command.MovedOut();
    const std::span<const uint8_t> data = command.out;
    // The data need the 8-byte header and a 64-byte descriptor, and the descriptor length in
    // header bytes 6-7 must be at least 64.
    if (n < 8 + 64 || GetBe16(data, 6) < 64) {
        return Fail(kSenseParameterLength);
    }
    const std::span<const uint8_t> d = data.subspan(8);
    ScanWindow w;
    w.xResolution = GetBe16(d, 2);
    w.yResolution = GetBe16(d, 4);
    w.width = GetBe32(d, 14);
    w.length = GetBe32(d, 18);
    w.bits = d[26];
    w.windowMode = d[41] == 0x80;
    const bool bitsValid = w.bits == 1 || w.bits == 4 || w.bits == 8 || w.bits == 24;
    // The models' own bit ordering; another one the firmware cannot deliver.
    const uint32_t bitOrdering = InSet(kLargeScanBlocks, modelCode) ? 0 : 1;
    // Window id 0 is the front and 0x80 the back. Any other id, bit depth or bit ordering is an
    // invalid parameter, as is a resolution, width or length outside its range.
    if ((d[0] != 0 && d[0] != 0x80) || !bitsValid || GetBe16(d, 30) != bitOrdering ||
        w.xResolution < 50 || w.xResolution > 1200 || w.yResolution < 25 || w.yResolution > 1200 ||
        w.width == 0 || w.width > 20400 || w.length == 0 || w.length > 43200 || w.Pixels() == 0 ||
        w.Lines() == 0) {
        return Fail(kSenseInvalidParameter);
    }
    // A front window drops the back one, so a back window must be set after the front.
    if (d[0] == 0) {
        front_ = w;
        back_.reset();
    } else {
        back_ = w;
    }
    return Outcome{};
}

Outcome ScanEngine::Scan(uint8_t modelCode, BlockStore& blocks, Feeder& feeder) {
    if (!front_) {
        return Fail(kSenseNoWindow);
    }
    const bool flatbedUnit = InSet(kFlatbedUnit, modelCode);
    // The flatbed unit always scans the glass; other models do so only in window mode, and only
    // when they are in kGlassWindowMode.
    const bool glass = flatbedUnit || (front_->windowMode && InSet(kGlassWindowMode, modelCode));
    if (flatbedUnit) {
        blocks.CountFlatbedScan();
    }
    if (glass) {
        sheet_ = glass_;
    } else {
        if (feeder.FoundEmpty()) {
            return Fail(kSenseNoPaper);
        }
        sheet_ = feeder.FeedSheet(blocks);
    }
    sheet_ = ResolveSheet(sheet_, *front_);
    if (sheet_.kind == SheetKind::Chart) {
        sheet_.chart = PlaceChart(sheet_.chart, modelCode, blocks, glass);
    }
    // Bit 3 of the first unit-configuration byte set means one-sided, and a glass scan is always
    // one-sided.
    const bool twoSided = (blocks.UnitConfiguration()[0] & 0x08) == 0 && !glass;
    const bool lagging =
        InSet(kLinePairTransfer, modelCode) || InSet(kAlternatingBlockTransfer, modelCode);
    const std::vector<uint8_t>& offset = blocks.Stored(type::kLineOffset);
    // The offset counts 1200-dpi lines and is scaled to the front window: an offset of 96 at 300
    // dpi gives 96 × 300 / 1200 = 24 lines of back lag.
    lag_ = lagging && offset.size() >= 2 ? GetBe16(offset, 0) * front_->yResolution / 1200 : 0;
    lines_ = SheetLines(sheet_, *front_) + overscan_ + surplus_;
    rowsAlike_ = SheetRowsAlike(sheet_, *front_);
    // When every row is alike, one line per face is drawn now and copied for each row later.
    if (rowsAlike_) {
        for (int face = 0; face < 2; ++face) {
            const ScanWindow& w = face == 1 && back_ ? *back_ : *front_;
            alikeLine_[face].assign(w.BytesPerLine(), 0);
            SheetLine(sheet_, w, face == 1, 0, alikeLine_[face]);
        }
    }
    // Interleaving puts both faces on the front stream, which then carries twice the lines and
    // leaves the back side absent.
    interleaved_ = InSet(kLinePairTransfer, modelCode) && back_.has_value() && twoSided;
    sides_[0] = Side{true, interleaved_ ? 2ull * lines_ : lines_, 0, false};
    sides_[1] = Side{back_.has_value() && twoSided && !interleaved_, lines_, 0, false};
    // Lines are already under the sensor before the first read.
    moved_ = linesPerRead_;
    scanning_ = true;
    pollsBeforeData_ = 1;  // the first poll finds the scanner still warming up
    return Outcome{};
}

namespace {

// A scale of 1/10000 that stretches the image by a length error of tenths of a per cent
// (the adjuster reads -e per cent from an image 1/(1 + e/100) long).
int32_t StretchScale(int32_t scale, int32_t tenthsPercent) {
    // A scale of 10000 with an error of -20 (image 2.0 per cent long) becomes 10000 × 1000 / 980 =
    // 10204. The divisor and the result are kept at 1 or more.
    const int64_t s = int64_t{scale} * 1000 / std::max<int64_t>(1000 + tenthsPercent, 1);
    return static_cast<int32_t>(std::max<int64_t>(s, 1));
}

}  // namespace

ChartSheet ScanEngine::PlaceChart(const ChartSheet& chart, uint8_t modelCode, BlockStore& blocks,
                                  bool glass) const {
    // The held values, tenths per signed byte, in the model's layout.
    int32_t held[15] = {};
    const std::vector<uint8_t>& block = blocks.Stored(type::kAdjustValues);
    // Each held value lands at its slot's index; slots whose byte lies past the block stay 0.
    for (const AdjustPlace& place : AdjustLayoutFor(modelCode).Places()) {
        if (place.byte < block.size()) {
            held[static_cast<int>(place.slot)] = static_cast<int8_t>(block[place.byte]);
        }
    }
    // When the held value equals the error, the net is 0 and the chart lands where it should.
    const auto net = [&](int32_t error, AdjustSlot slot) {
        return error - held[static_cast<int>(slot)];
    };
    ChartSheet out = chart;
    out.centred = InSet(kCentredPaper, modelCode);
    const MechanicalError& e = error_;
    // Glass scans use only the front face and the flatbed slots, and leave the paper end and lead
    // as they were.
    if (glass) {
        ChartTransform& t = out.face[0];
        t.dxTenths -= net(e.flatbedHorizontal, AdjustSlot::FlatbedH);
        t.dyTenths -= net(e.flatbedVertical, AdjustSlot::FlatbedV);
        t.scaleY = StretchScale(t.scaleY, net(e.flatbedLength, AdjustSlot::FlatbedLength));
        return out;
    }
    const int32_t length = net(e.length, AdjustSlot::Length);
    const struct {
        int32_t h, v, width, skew;
        AdjustSlot hs, vs, ws;
    } faces[2] = {
        {e.frontHorizontal, e.frontVertical, e.frontWidth, e.frontSkew, AdjustSlot::FrontH,
         AdjustSlot::FrontV, AdjustSlot::FrontWidth},
        {e.backHorizontal, e.backVertical, e.backWidth, e.backSkew, AdjustSlot::BackH,
         AdjustSlot::BackV, AdjustSlot::BackWidth},
    };
    for (int f = 0; f < 2; ++f) {
        ChartTransform& t = out.face[f];
        t.dxTenths -= net(faces[f].h, faces[f].hs);
        t.dyTenths -= net(faces[f].v, faces[f].vs);
        t.scaleY = StretchScale(t.scaleY, length);
        t.scaleX = StretchScale(t.scaleX, net(faces[f].width, faces[f].ws));
        // Skew is added as it stands; no held value offsets it.
        t.skew += faces[f].skew;
    }
    out.paperEndTenths += net(e.paperEnd, AdjustSlot::PaperEnd);
    // A negative lead for the model counts as 0.
    out.leadTenths = std::max(PaperEndLeadTenths(modelCode), 0);
    return out;
}

uint64_t ScanEngine::Buffered(const Side& side) const {
    // An interleaved stream moves two lines for each sheet line. With moved_ at 256, 2400-byte
    // lines and nothing read, 614400 bytes are buffered. The front window's line length serves
    // both sides.
    const uint64_t streamLines = std::min(side.lines, interleaved_ ? 2 * moved_ : moved_);
    return streamLines * front_->BytesPerLine() - side.read;
}

Outcome ScanEngine::GetDataBufferStatus(const Command& command) {
    if (!scanning_) {
        return Fail(kSenseSequence);
    }
    uint64_t filled = 0;
    // The first poll after SCAN reports nothing buffered, and so does every poll under the noData
    // fault.
    if (pollsBeforeData_ > 0) {
        --pollsBeforeData_;
    } else if (!faults_.noData) {
        for (const Side& side : sides_) {
            if (side.present) {
                filled += Buffered(side);
            }
        }
    }
    std::vector<uint8_t> reply(12, 0);
    PutBe24(reply, 0, 9);
    PutBe24(reply, 6, 0x100000);
    // The buffered count is clamped into its 24-bit field.
    PutBe24(reply, 9, static_cast<uint32_t>(std::min<uint64_t>(filled, 0xFFFFFF)));
    // CDB byte 8 and the buffer size both bound the reply length.
    return Deliver(reply, command.in, std::min<size_t>(command.cdb[8], command.in.size()));
}

Outcome ScanEngine::ReadImageSize(const Command& command) {
    // Pixels per line, then the number of lines: the window's and the overscan while the
    // scan runs, what was delivered once every side has ended.
    const std::optional<ScanWindow>& window = (command.cdb[5] & 0x80) != 0 ? back_ : front_;
    // Bit 7 of CDB byte 5 picks the back window; a missing window has no size.
    if (!window) {
        return Fail(kSenseNoWindow);
    }
    uint32_t pixels = window->Pixels();
    const uint32_t announced = window->Lines() + overscan_;
    uint32_t lines = announced;
    const bool ended = !scanning_ && sides_[0].ended && (!sides_[1].present || sides_[1].ended);
    // Once ended, the lines are the side's lines less the surplus, which is the sheet's lines plus
    // the overscan. finalLinesAbove instead gives the announced count plus that many.
    if (ended) {
        lines =
            faults_.finalLinesAbove > 0 ? announced + faults_.finalLinesAbove : lines_ - surplus_;
        pixels += faults_.finalWidthOther ? 8 : 0;
    }
    // The size overrides apply last, so they hold before and after the end alike.
    pixels = faults_.sizePixels.value_or(pixels);
    lines = faults_.sizeLines.value_or(lines);
    std::vector<uint8_t> reply(16, 0);
    PutBe32(reply, 0, pixels);
    PutBe32(reply, 4, lines);
    return Deliver(reply, command.in, command.MovedIn());
}

void ScanEngine::RenderStreamLine(bool backStream, uint64_t index, std::span<uint8_t> out) const {
    bool back = backStream;
    if (interleaved_) {
        back = index % 2 == 1;
        index /= 2;
    }
    // With a lag of 24, back row 10 is blank and back row 30 shows sheet row 6.
    if (back && index < lag_) {
        // The back sensor has not reached the sheet yet.
        std::fill(out.begin(), out.end(), 0);
        return;
    }
    const uint32_t row = static_cast<uint32_t>(back ? index - lag_ : index);
    if (rowsAlike_) {
        const std::vector<uint8_t>& line = alikeLine_[back ? 1 : 0];
        const size_t n = std::min(line.size(), out.size());
        std::copy_n(line.begin(), n, out.begin());
        std::fill(out.begin() + static_cast<std::ptrdiff_t>(n), out.end(), 0);
        return;
    }
    SheetLine(sheet_, back && back_ ? *back_ : *front_, back, row, out);
}

Outcome ScanEngine::ReadImage(const Command& command) {
    // Reads stay allowed after the scan stops while the front side has ended, so a later back read
    // still reaches its end.
    if (!scanning_ && !sides_[0].ended) {
        return Fail(kSenseSequence);
    }
    const size_t n = command.MovedIn();
    const bool backSide = (command.cdb[5] & 0x80) != 0;
    Side& side = sides_[backSide ? 1 : 0];
    Sense shortRead;
    shortRead.ili = true;
    // Under emptyReads a present side delivers nothing and reports the whole length as residue,
    // with incorrect length.
    if (side.present && faults_.emptyReads) {
        shortRead.information = static_cast<uint32_t>(n);
        return Outcome{kStatusCheckCondition, shortRead, 0};
    }
    const uint32_t bpl = front_->BytesPerLine();
    // lastLineCut takes at most one byte less than a line off the end, so a side never loses a
    // whole line.
    const uint64_t total =
        side.lines * bpl - (side.lines > 0 ? std::min<uint64_t>(faults_.lastLineCut, bpl - 1) : 0);
    // Under noEndOfMedium, a side that has delivered everything keeps answering with full blank
    // reads.
    if (side.present && side.read >= total && faults_.noEndOfMedium) {
        // Surplus: blank data that never end.
        std::fill_n(command.in.begin(), n, 0);
        return Done(n);
    }
    // Only reads of the chosen side that still have data left reach the increment, so shortRead
    // counts those reads alone.
    const bool withholding = side.present && backSide == faults_.shortReadBack &&
                             side.read < total && ++side.reads == faults_.shortRead;
    size_t k = 0;
    if (side.present && side.read < total) {
        // A read waits until one line at least is there.
        while (Buffered(side) < std::min<uint64_t>(bpl, total - side.read)) {
            ++moved_;
        }
        k = static_cast<size_t>(std::min({uint64_t{n}, Buffered(side), total - side.read}));
        // The withheld bytes stay unread, and the side's next read delivers them.
        if (withholding) {
            k -= std::min<size_t>(k, faults_.shortReadWithheld);
        }
        // Whole lines are drawn where they go; a line the read cuts, in a line of its own.
        std::vector<uint8_t> line;
        size_t done = 0;
        while (done < k) {
            const uint64_t at = side.read + done;
            const size_t offset = static_cast<size_t>(at % bpl);
            const size_t chunk = std::min(k - done, bpl - offset);
            if (chunk == bpl) {
                RenderStreamLine(backSide, at / bpl, command.in.subspan(done, bpl));
            } else {
                line.resize(bpl);
                RenderStreamLine(backSide, at / bpl, line);
                std::copy_n(line.begin() + static_cast<std::ptrdiff_t>(offset), chunk,
                            command.in.begin() + static_cast<std::ptrdiff_t>(done));
            }
            done += chunk;
        }
        side.read += k;
        // Every read that delivers moves the sheet on by linesPerRead_.
        moved_ += linesPerRead_;
    }
    // A withholding read returns good status although it is short.
    if (withholding) {
        return Done(k);
    }
    // While data remain, a full read has good status. A shorter one reports its residue with
    // incorrect length but without end of medium.
    if (side.present && side.read < total) {
        if (k == n) {
            return Done(k);
        }
        shortRead.information = static_cast<uint32_t>(n - k);
        return Outcome{kStatusCheckCondition, shortRead, k};
    }
    if (side.present && faults_.noEndOfMedium) {
        return Done(k);
    }
    // The side has ended: no sense key, end of medium, the residue in the information.
    side.ended = true;
    // A side that is not present gets here at once and ends with nothing delivered. The scan stops
    // once the front and any present back side have both ended.
    if (sides_[0].ended && (!sides_[1].present || sides_[1].ended)) {
        scanning_ = false;
    }
    Sense sense;
    sense.eom = true;
    sense.ili = k < n;
    // residueBeyondBlock reports the read length plus a line, more than was asked for.
    sense.information = static_cast<uint32_t>(faults_.residueBeyondBlock ? n + bpl : n - k);
    return Outcome{kStatusCheckCondition, sense, k};
}

Outcome ScanEngine::WriteShadingCorrection(const Command& command) {
    // Bits 0 and 1 of the 24-bit field in CDB bytes 3-5 switch the correction on and choose the
    // raw form; the other bits are ignored.
    shadingCorrection_ = (GetBe24(command.cdb, 3) & 1) != 0;
    shadingRaw_ = (GetBe24(command.cdb, 3) & 2) != 0;
    return Outcome{};
}

}  // namespace emu
