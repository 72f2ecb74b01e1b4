/*
 * Fills, reads and writes the adjustment record through the bound context's adapter and target.
 * Init must bind a context before Read or Write, and both pass the context's double-feed
 * frequency, cast to one byte, to the block commands.
 */
#include "scanner/adjust_values.h"

#include "scanner/record_blocks.h"
#include "scanner/scanner_context.h"

void CAdjustValues::Init(CScannerContext* ctx) {
    context = ctx;
    // Init zeroes every value, so a record written before any read sends zeros.
    frontHorizontalPosition = frontVerticalPosition = 0;
    backHorizontalPosition = backVerticalPosition = 0;
    length = frontPaperWidth = backPaperWidth = paperEndPosition = 0;
    flatbedHorizontalPosition = flatbedVerticalPosition = flatbedLength = 0;
    doubleFeedCentreLevel = doubleFeedLeftLevel = doubleFeedRightLevel = 0;
    doubleFeedFrequencyCode = 0;
}

int CAdjustValues::Read() {
    return ReadAdjustValues(context->hostAdapterId, context->targetId, this,
                            static_cast<uint8_t>(context->doubleFeedFrequency));
}

int CAdjustValues::Write() {
    return WriteAdjustValues(context->hostAdapterId, context->targetId, this,
                             static_cast<uint8_t>(context->doubleFeedFrequency));
}
