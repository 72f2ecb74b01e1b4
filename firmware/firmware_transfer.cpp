// Sending a loaded image to the connected scanner: who the scanner is, whether the image
// fits it, the blocks, and the final command after which the scanner writes its flash.
#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>

#include "firmware/firmware_downloader.h"
#include "firmware/transfer_groups.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_box.h"
#include "platform/ui/painter.h"
#include "platform/ui/pump.h"
#include "scanner/scanner_context.h"
#include "scsi/command_frame.h"
#include "scsi/data_types.h"
#include "scsi/scanner_lock.h"
#include "scsi/scsi_request.h"
#include "scsi/sensor_commands.h"

namespace {

// SendImage cuts the range into pieces of at most this many bytes, and the last piece carries the
// remainder.
constexpr uint32_t kBlockSize = 8192;
// Whole-range tries in Transfer: each retry starts again at the range start, because SendImage
// restarts at offset 0.
constexpr int kAttempts = 3;
// The range starts here when downloadArea is 4; for any other area it starts at 0.
constexpr uint32_t kMainAreaStart = 0x20000;
// For unit 49 images the range end is set to this value, replacing whatever the load recorded.
constexpr int kUnit49Slot = 0x17FFFF;
// Together with kImprinterGroup, this unit sends the image to an imprinter buffer instead of
// bufferId.
constexpr uint8_t kImprinterUnit = 33;
constexpr int kImprinterGroup = 13;
// Buffer for post-imprinter images; kPreImprinterBuffer serves the pre-imprinter ones.
constexpr uint8_t kPostImprinterBuffer = 2;
constexpr uint8_t kPreImprinterBuffer = 3;
constexpr uint32_t kFirmwareInfoLength = 24;
constexpr size_t kPreImprinterLetter = 20;  // in the firmware information block
// HeldScanner passes these to AcquireScanner.
constexpr int kAcquireTries = 5;
constexpr uint32_t kAcquirePauseMs = 1000;
// Dialog item id of the bar that PaintProgress draws into.
constexpr unsigned kProgressBar = 1006;
constexpr ui::Color kProgressDone = ui::RGB(60, 88, 200);
constexpr ui::Color kProgressLeft = ui::RGB(255, 255, 255);

// Character n of the product id, counting from 1; NUL past its end.
char ProductChar(const std::string& product, size_t n) {
    // Counts from 1, so for a 9-character id n = 9 reads product[8] and n = 10 gives NUL.
    return n <= product.size() ? product[n - 1] : '\0';
}

// The scanner stays held while the blocks go out, so no poll comes between them.
class HeldScanner {
public:
    // The acquire result goes through ReportAcquireError, and the scanner counts as held only when
    // that call returns 1.
    HeldScanner(uint8_t haId, uint8_t targetId)
        : held_(ReportAcquireError(haId, targetId,
                                   AcquireScanner(haId, targetId, kAcquireTries, kAcquirePauseMs),
                                   1) == 1) {}
    // Only a held scanner is released, so a failed acquire never triggers a release.
    ~HeldScanner() {
        if (held_)
            ReleaseScanner();
    }
    // Copying is deleted so that exactly one object releases the hold.
    HeldScanner(const HeldScanner&) = delete;
    HeldScanner& operator=(const HeldScanner&) = delete;
    bool Held() const { return held_; }

private:
    bool held_;
};

}  // namespace

// Returns 0 without changing any member when there is no context, the scanner is not connected, or
// the scanner never becomes ready; otherwise it copies the ids, works out the imprinter flags and
// returns 1.
int CFirmwareDownloader::IdentifyScanner() {
    if (!context || !context->connected)
        return 0;
    if (!WaitScannerReady(context->hostAdapterId, context->targetId, 1))
        return 0;
    vendor = context->vendorId;
    productId = context->productId;
    revision = context->revision;

    // Cleared first, so a product that matches no rule reports no imprinters instead of keeping
    // the previous scanner's flags.
    frontImprinter = 0;
    backImprinter = 0;
    const uint8_t* inquiry = context->deviceRecord.inquiry;
    if (vendor.starts_with("MERRO")) {
        frontImprinter = (inquiry[37] & 0x10) != 0;
        backImprinter = (inquiry[39] & 0x10) != 0;
    } else if (productId.starts_with("QT-RR622")) {
        // For a 9-character id ending in 'n', the back imprinter is set.
        backImprinter = ProductChar(productId, 9) == 'n';
    } else if (firmware::StartsWithAny(productId,
                                       {"QT-R352", "QT-R459", "QT-R354", "QT-R452", "QT-RR05"})) {
        // A tenth character of 'f' sets front; 'b' sets back; 'f' followed by 'b' as the eleventh
        // sets both.
        const char side = ProductChar(productId, 10);
        frontImprinter = side == 'f';
        backImprinter = side == 'b' || (side == 'f' && ProductChar(productId, 11) == 'b');
    } else if (firmware::StartsWithAny(productId, {"FJ-9565", "FJ-9265"})) {
        frontImprinter = ProductChar(productId, 9) == 'f';
        backImprinter = ProductChar(productId, 9) == 'b';
    }
    // This is a separate check after the chain: for these products the flags come from the
    // context's imprinter fields.
    if (firmware::StartsWithAny(productId, {"QT-R850", "QT-R856", "QT-R875", "HK-3555"})) {
        frontImprinter = context->preImprinter != 0;
        backImprinter = context->postImprinter != 0;
    }

    interfaceKind = context->interfaceKind;
    // Adapter and target are kept only for the ASPI SCSI interface; every other kind stores 0.
    hostAdapterId = interfaceKind == kInterfaceAspiScsi ? context->hostAdapterId : 0;
    targetId = interfaceKind == kInterfaceAspiScsi ? context->targetId : 0;
    return 1;
}

int CFirmwareDownloader::Transfer() {
    if (!IdentifyScanner())
        return 0;
    const auto ha = static_cast<uint8_t>(hostAdapterId);
    const auto target = static_cast<uint8_t>(targetId);
    // The result is ignored here, because IdentifyScanner already waited for the scanner to be
    // ready.
    WaitScannerReady(ha, target, 1);

    const int group = firmware::TransferGroup(productId);
    // Imprinters count only in groups 7, 11, 12 and 13; in every other group the gate sees
    // imprinterPresent as false.
    const bool imprintersCount = group == 7 || (group >= 11 && group <= 13);
    const bool front = imprintersCount && frontImprinter != 0;
    const bool back = imprintersCount && backImprinter != 0;
    bool fits =
        loadState == kLoaded && image.size() == kFirmwareImageSize &&
        firmware::GateAccepts({group, unitCode, modelText, mainVersion, productId, front || back});

    uint8_t sendBuffer = bufferId;
    // For an imprinter image, the matching imprinter must be present and the information block
    // must be read. A post image then needs aVersion 0. A pre image needs aVersion to be nonzero
    // exactly when the letter is 'A': aVersion 1 with 'A' fits, and aVersion 0 with 'A' does not.
    if (fits && unitCode == kImprinterUnit && group == kImprinterGroup) {
        sendBuffer = postImprinter ? kPostImprinterBuffer : kPreImprinterBuffer;
        uint8_t info[kFirmwareInfoLength] = {};
        // Without the block there is no letter to compare: the image is refused.
        fits =
            (postImprinter ? back : front) &&
            scsi::ReadBlock(kDataTypeFirmwareInfo, ha, target, info, sizeof info, 1) == 1 &&
            (postImprinter ? aVersion == 0 : (aVersion != 0) == (info[kPreImprinterLetter] == 'A'));
    }

    // A first byte of 0xFF gives area 4, which sends only the main area starting at
    // kMainAreaStart.
    if (fits && unitCode == 49) {
        slot = kUnit49Slot;
        downloadArea = image[0] != 0xFF ? 5 : 4;
    }
    const bool mainOnly = downloadArea == 4;
    const uint32_t start = mainOnly ? kMainAreaStart : 0;
    // The range comes from the image's texts: it must lie inside the image and hold bytes.
    fits = fits && slot >= static_cast<int>(start) && static_cast<size_t>(slot) < image.size();
    // The end is inclusive: start 0x20000 with slot 0x20FFF gives 0x1000 bytes.
    const uint32_t length = fits ? static_cast<uint32_t>(slot) + 1 - start : 0;
    if (!fits || length == 0) {
        // A sense key of 0xFF with ASC 2 selects the "DownLoad Message" caption in
        // ShowScannerError.
        ShowScannerError(owner, 0xFF, 0x02, 0x01);
        return 0;
    }
    // A sum the load recorded in the range that no longer holds would leave the scanner
    // with a broken area.
    if (const RecordedSum* bad = BadRecordedSum(start, static_cast<uint32_t>(slot))) {
        BadSumBox(*bad);
        return 0;
    }

    // The hold lasts until Transfer returns, so it covers the retries and the final command and is
    // released on every later exit.
    const HeldScanner held(ha, target);
    if (!held.Held())
        return 0;
    SetScanWindow(ha, target, nullptr);
    bool sent = false;
    // Stops at the first attempt in which every block is taken.
    for (int attempt = 0; attempt < kAttempts && !sent; ++attempt)
        sent = SendImage(sendBuffer, start, length, start) == 1;
    if (!sent)
        return 0;

    waitSeconds = firmware::PostTransferWaitSeconds(unitCode);
    // Cleared again only when the final command fails; after success it stays 1.
    writing = 1;
    // The scanner answers the final command once its flash is written; the window counts
    // the wait down meanwhile.
    const ScopedPumpingRequests pumping;
    // The final command reuses DownloadFirmwareBlock with length 0, the range start and the same
    // buffer.
    if (!DownloadFirmwareBlock(ha, target, image.data() + start, start, sendBuffer, 0)) {
        writing = 0;
        return 0;
    }
    return 1;
}

// One attempt: the range in blocks from its start; 0 at the first block not taken.
int CFirmwareDownloader::SendImage(uint8_t buffer, uint32_t imageOffset, uint32_t length,
                                   uint32_t scannerOffset) {
    const auto ha = static_cast<uint8_t>(hostAdapterId);
    const auto target = static_cast<uint8_t>(targetId);
    // Example with length 20000: pieces of 8192, 8192 and 3616, with progress 41, 82 and then 100.
    progress = 0;
    uint32_t done = 0;
    while (done < length) {
        const uint32_t n = std::min(kBlockSize, length - done);
        if (!DownloadFirmwareBlock(ha, target, image.data() + imageOffset + done,
                                   scannerOffset + done, buffer, n))
            return 0;
        done += n;
        // The 64-bit product keeps (length - done) * 100 from wrapping for long ranges.
        PaintProgress(static_cast<int>(100 - uint64_t{length - done} * 100 / length));
        // Lets the window handle its messages between blocks.
        ui::PumpMessages();
    }
    return 1;
}

void CFirmwareDownloader::PaintProgress(int percentage) {
    // Passing -1 repaints the stored value without changing it.
    if (percentage != -1)
        progress = percentage;
    if (!owner || !owner->GetDlgItem(kProgressBar))
        return;
    // Inset by one pixel. The done part grows from the left edge and the remaining part from the
    // right edge, each scaled by integer division.
    const ui::Rect bar = owner->GetItemClientRect(kProgressBar).Inflate(-1, -1);
    const int width = bar.right - bar.left;
    owner->Draw(kProgressBar, [&](ui::Painter& painter) {
        painter.FillRect({bar.left, bar.top, bar.left + width * progress / 100, bar.bottom},
                         kProgressDone);
        painter.FillRect(
            {bar.right - width * (100 - progress) / 100, bar.top, bar.right, bar.bottom},
            kProgressLeft);
    });
}

void CFirmwareDownloader::ShowScannerError(ui::Dialog* window, uint8_t senseKey, uint8_t asc,
                                           uint8_t ascq) const {
    // The three codes are packed into one key, so 0xFF, 0x02, 0x01 becomes 0xFF0201.
    std::string text = GetSenseMessage(uint32_t{senseKey} << 16 | uint32_t{asc} << 8 | ascq);
    if (text.empty()) {
        char codes[32];
        // Used only when GetSenseMessage has no text for the packed code.
        std::snprintf(codes, sizeof codes, "%.1x, %.2x, %.2x H", senseKey, asc, ascq);
        text = std::string("Scanner Error ocurred ! \nError Code(SenseKey,ASC,ASCQ) =") + codes;
    }
    const char* caption = senseKey != 0xFF ? "Scanner Message"
                          : asc == 0       ? "Source Message"
                          : asc == 1       ? "Free Size Setting Message"
                                           : "DownLoad Message";
    // The box is shown only when a window is given, but the window itself is not passed to
    // MessageBox.
    if (window)
        ui::MessageBox(text, ui::MB_OK | ui::MB_ICONWARNING, caption);
}
