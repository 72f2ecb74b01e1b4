/*
 * Reads the scanner's or the flatbed unit's status block into the record and maps its first status
 * byte to an error-table row. Read stores the command's ScsiStatus in lastResult even on failure.
 * FindErrorEntry uses statusBytes[0] as the last Read left it: the scanner looks it up in the
 * table chosen by model code and product id, the flatbed in table 5.
 */
#include "scanner/scanner_status.h"

#include "scanner/scanner_context.h"
#include "scsi/vendor_commands.h"

int CScannerStatus::Read(int quiet) {
    ScsiStatus result = 0;
    const int ok = ReadScannerStatus(context->hostAdapterId, context->targetId, &statusByte0,
                                     statusBytes, &statusWord, &result, quiet);
    lastResult = result;
    return ok;
}

const ErrorTableEntry* CScannerStatus::FindErrorEntry() const {
    const int table = ChooseErrorTable(context->modelCode, context->productId);
    return FindErrorRow(GetErrorTable(table), statusBytes[0]);
}

int CFlatbedStatus::Read(int quiet) {
    ScsiStatus result = 0;
    const int ok = ReadFlatbedStatus(context->hostAdapterId, context->targetId, &statusByte0,
                                     statusBytes, &result, quiet);
    lastResult = result;
    return ok;
}

const ErrorTableEntry* CFlatbedStatus::FindErrorEntry() const {
    return FindErrorRow(GetErrorTable(kFlatbedErrorTable), statusBytes[0]);
}
