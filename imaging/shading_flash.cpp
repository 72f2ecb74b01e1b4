/*
 * Moves the shading area between host memory and the scanner's flash as a series of commands of a
 * fixed piece size. Reads go through ReadFlashPieces, and ReadActiveShadingArea adds the
 * shading-source query before its read. A write goes from WriteFlashKept to WriteFlashOver, then
 * to WriteAndVerify and WriteFlashPieces. When the new content cannot be verified, the old content
 * is written back. When that fails too, the old content goes to a numbered backup CSV named by
 * BackupPath.
 */
#include "imaging/shading_flash.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "common/work_folder.h"
#include "imaging/shading_csv.h"
#include "platform/os/format.h"
#include "platform/ui/message_box.h"
#include "scanner/scanner_context.h"
#include "scsi/sensor_commands.h"
#include "scsi/vendor_commands.h"

namespace {

// Each command carries `piece` bytes, and the last one carries what remains; 20000 bytes in
// 8192-byte pieces go as 8192, 8192 and 3616. It stops at the first failed command and leaves the
// earlier pieces written, which is why callers verify afterwards.
bool WriteFlashPieces(const CScannerContext& context, uint32_t address,
                      std::span<const uint8_t> data, size_t piece) {
    for (size_t at = 0; at < data.size(); at += piece) {
        const size_t n = std::min(piece, data.size() - at);
        if (!WriteFlashRom(context.hostAdapterId, context.targetId,
                           address + static_cast<uint32_t>(at), static_cast<uint32_t>(n),
                           data.data() + at)) {
            return false;
        }
    }
    return true;
}

// Writes and reads back; true when the flash holds `data`.
bool WriteAndVerify(const CScannerContext& context, uint32_t address, std::span<const uint8_t> data,
                    FlashPieces pieces) {
    if (!WriteFlashPieces(context, address, data, pieces.write)) {
        return false;
    }
    // The read-back buffer has the same size as `data`, so std::equal compares every byte; a
    // failed read counts as a failed write.
    std::vector<uint8_t> back(data.size());
    return ReadFlashPieces(context, address, back, pieces.read) &&
           std::equal(back.begin(), back.end(), data.begin());
}

// ScanLog/ShadingBackupNNNN.csv, the first number not yet taken; empty when there is no
// work folder.
std::string BackupPath() {
    std::string folder;
    if (!GetWorkFolder(folder, "ScanLog")) {
        return {};
    }
    // It tries the names 0000 to 9999 in order. When all 10000 are taken, the result is empty,
    // just as when there is no work folder.
    for (int n = 0; n <= 9999; ++n) {
        std::string path = os::Format("%s/ShadingBackup%04d.csv", folder.c_str(), n);
        // A link counts as taken even when it leads nowhere: the save would refuse it.
        std::error_code error;
        // symlink_status does not follow a link, and the error_code form does not throw.
        if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) {
            return path;
        }
    }
    return {};
}

}  // namespace

bool ReadFlashPieces(const CScannerContext& context, uint32_t address, std::span<uint8_t> out,
                     size_t piece) {
    // These are the same piece rules as WriteFlashPieces. Pieces read before a failure stay in
    // `out`.
    for (size_t at = 0; at < out.size(); at += piece) {
        const size_t n = std::min(piece, out.size() - at);
        if (!ReadFlashRom(context.hostAdapterId, context.targetId,
                          address + static_cast<uint32_t>(at), static_cast<uint32_t>(n),
                          out.data() + at)) {
            return false;
        }
    }
    return true;
}

int ReadActiveShadingArea(CScannerContext& context, uint32_t address, std::span<uint8_t> image,
                          size_t piece, int debugFlag) {
    // The image is cleared before anything else, so bytes a failed read never reached hold 0.
    std::fill(image.begin(), image.end(), 0);
    context.WakeUp();
    uint8_t source = 0;
    if (!ReadShadingSource(context.hostAdapterId, context.targetId, &source, 0) ||
        !ReadFlashPieces(context, address, image, piece)) {
        return 0;
    }
    // The area is split evenly: factory half first, user half second. For the 0xC0000 area, half
    // is 0x60000.
    const size_t half = image.size() / 2;
    // With source 0, the user half is replaced by the factory half. Decoding the user half then
    // yields the shading the scanner really applies.
    if (source == 0) {
        if (debugFlag) {
            ui::MessageBox("工場シェーディングの設定になっている");
        }
        std::copy(image.begin(), image.begin() + static_cast<long>(half),
                  image.begin() + static_cast<long>(half));
    } else if (debugFlag) {
        ui::MessageBox("ユーザーシェーディングの設定になっている");
    }
    return 1;
}

int WriteFlashKept(const CScannerContext& context, uint32_t address, std::span<const uint8_t> data,
                   FlashPieces pieces) {
    std::vector<uint8_t> old(data.size());
    // A failed read here returns before any write, so the flash is untouched.
    if (!ReadFlashPieces(context, address, old, pieces.read)) {
        ui::MessageBox(
            "The shading data in the scanner could not be read before writing; "
            "nothing was written.",
            ui::MB_OK | ui::MB_ICONERROR);
        return 0;
    }
    return WriteFlashOver(context, address, data, old, pieces);
}

int WriteFlashOver(const CScannerContext& context, uint32_t address, std::span<const uint8_t> data,
                   std::span<const uint8_t> old, FlashPieces pieces) {
    // On success no message is shown.
    if (WriteAndVerify(context, address, data, pieces)) {
        return 1;
    }
    // After a successful restore the result is still 0, because the new content is not in the
    // flash.
    if (WriteAndVerify(context, address, old, pieces)) {
        ui::MessageBox(
            "Writing the shading data to the scanner failed; the previous shading "
            "data were written back.",
            ui::MB_OK | ui::MB_ICONERROR);
        return 0;
    }
    const std::string backup = BackupPath();
    // An empty path (no work folder, or every name taken) skips the save and leads to the
    // could-not-be-saved message.
    if (!backup.empty() && WriteRawShadingCsv(backup, old, 0)) {
        ui::MessageBox(os::Format("Writing the shading data to the scanner failed, and so did "
                                  "writing the previous data back. The previous shading data "
                                  "were saved as a raw CSV file in %s.",
                                  backup.c_str()),
                       ui::MB_OK | ui::MB_ICONERROR);
    } else {
        ui::MessageBox(
            "Writing the shading data to the scanner failed, and so did writing the "
            "previous data back. The previous shading data could not be saved.",
            ui::MB_OK | ui::MB_ICONERROR);
    }
    return 0;
}
