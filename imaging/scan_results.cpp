// What a scan leaves and how the reader hands it out: the column levels and the
// measurement of the margins that fills them, the band searches in the last 1-bit image,
// and the image files (dumps, timestamped saves, loaded and dummy images). The work itself
// is done by the measurement, the band search and the BMP files of imaging/; the scan
// is in scan_read.cpp.
#include <array>
#include <cstdio>
#include <filesystem>
#include <new>
#include <vector>

#include "common/work_folder.h"
#include "imaging/bitmap.h"
#include "imaging/image.h"
#include "imaging/scan_read.h"
#include "platform/os/clock.h"
#include "platform/ui/message_box.h"

using imaging::ImageView;

namespace {

// One message is shared by both failure paths: a missing save folder, and a failed write, where
// the writer adds the reason on a second line.
const char* const kFailedToCreate = "Failed to create file !";

}  // namespace

// Sizes every level array of one kind to the front image's width, one zeroed value per column: the
// six colour arrays (R, G, B of front then back) or the two gray arrays (front, back). It returns
// 0 and leaves the arrays untouched when front_ is not a valid image.
int CUScanRead::AllocateColumnLevels(int color) {
    const ImageView front(front_);
    if (!front.Valid()) {
        return 0;
    }
    // The old arrays are released before the new ones are made, so the two sets are never held
    // together.
    FreeColumnLevels(color);
    try {
        if (color) {
            for (std::vector<uint32_t>& levels : colorLevels_) {
                levels.assign(front.Width(), 0);
            }
        } else {
            for (std::vector<uint32_t>& levels : grayLevels_) {
                levels.assign(front.Width(), 0);
            }
        }
    } catch (const std::bad_alloc&) {
        // A throw can come partway through, leaving some arrays sized and others empty. Freeing
        // them all keeps the kind all-or-nothing, so the getters return null rather than a partial
        // set.
        FreeColumnLevels(color);
        return 0;
    }
    return 1;
}

void CUScanRead::FreeColumnLevels(int color) {
    if (color) {
        for (std::vector<uint32_t>& levels : colorLevels_) {
            levels = {};
        }
    } else {
        for (std::vector<uint32_t>& levels : grayLevels_) {
            levels = {};
        }
    }
}

// The pointers point into the vectors and stay good only until the arrays are reassigned or freed.
// An empty array gives nullptr. The width is measuredWidth_, from the last measurement, not the
// width used at allocation.
void CUScanRead::GetColorColumnLevels(uint32_t** frontR, uint32_t** frontG, uint32_t** frontB,
                                      uint32_t** backR, uint32_t** backG, uint32_t** backB,
                                      uint32_t* width) {
    // The order matches colorLevels_: indices 0 to 2 are front R, G, B, and 3 to 5 are back R, G,
    // B.
    uint32_t** out[6] = {frontR, frontG, frontB, backR, backG, backB};
    for (int i = 0; i < 6; ++i) {
        *out[i] = colorLevels_[i].empty() ? nullptr : colorLevels_[i].data();
    }
    *width = measuredWidth_;
}

void CUScanRead::GetGrayColumnLevels(uint32_t** front, uint32_t** back, uint32_t* width) {
    *front = grayLevels_[0].empty() ? nullptr : grayLevels_[0].data();
    *back = grayLevels_[1].empty() ? nullptr : grayLevels_[1].data();
    *width = measuredWidth_;
}

// The front is always measured, and the back only when back_ holds an image. The top margin d
// comes from extraTop and yResolution. A colour measurement is handed the side's first colour
// array (index 0 or 3); a gray one gets the side's single array. When the back fails after the
// front succeeded, the front's margins are already stored but 0 is returned.
int CUScanRead::MeasureMarginsAndLevels(int color, int xResolution, int yResolution, int extraTop) {
    const uint32_t d = imaging::MarginRows(extraTop, yResolution);
    const ImageView front(front_);
    if (!front.Valid()) {
        return 0;
    }
    measuredWidth_ = front.Width();
    for (const int back : {0, 1}) {
        if (back && back_.empty()) {
            break;
        }
        std::vector<uint32_t>* levels = color ? &colorLevels_[back ? 3 : 0] : &grayLevels_[back];
        ScanMargins& margins = back ? backMargins : frontMargins;
        // The front view goes in for both sides along with the side's own image. The width kept
        // and the margins shown are all taken from the front's size.
        if (!imaging::MeasureSide(front, ImageView(back ? back_ : front_), color != 0, back != 0,
                                  xResolution, d, gathered_, levels, &margins)) {
            return 0;
        }
        // The dialog shows the top as d, the bottom as height minus margins.bottom, and the right
        // as width minus margins.right. A front 5000 wide with margins.right at 4900 therefore
        // shows a right margin of 100.
        if (debug) {
            const char* format =
                back ? "裏面上余白:%d 裏面下余白：%d\n裏面左余白：%d 裏面右余白：%d"
                     : "表面上余白:%d 表面下余白：%d\n表面左余白：%d 表面右余白：%d";
            char text[256];
            std::snprintf(text, sizeof text, format, static_cast<int>(d),
                          static_cast<int>(front.Height() - margins.bottom),
                          static_cast<int>(margins.left),
                          static_cast<int>(front.Width() - margins.right));
            ui::MessageBox(text, ui::MB_OK);
        }
    }
    return 1;
}

// --- band searches -----------------------------------------------------------------------

std::span<const uint8_t> CUScanRead::BandImage() const {
    // The back is searched only when both sides were scanned and duplexAdjust is set; in every
    // other case the front is searched.
    if (!frontOnly_ && duplexAdjust) {
        return back_;
    }
    return front_;
}

// These four searches each run the imaging function of the same name on BandImage() and turn its
// bool into 1 or 0.
int CUScanRead::FindBlackBandCenterRow(const ScanRect& rect, int* row) const {
    return imaging::FindBlackBandCenterRow(BandImage(), rect, row) ? 1 : 0;
}

int CUScanRead::FindLastBlackRow(const ScanRect& rect, int* row) const {
    return imaging::FindLastBlackRow(BandImage(), rect, row) ? 1 : 0;
}

int CUScanRead::FindBlackBandCenterColumn(const ScanRect& rect, int* column) const {
    return imaging::FindBlackBandCenterColumn(BandImage(), rect, column) ? 1 : 0;
}

int CUScanRead::FindBlackBandCenterColumnFromRight(const ScanRect& rect, int* column) const {
    return imaging::FindBlackBandCenterColumnFromRight(BandImage(), rect, column) ? 1 : 0;
}

// --- BMP files ---------------------------------------------------------------------------

int CUScanRead::FlipImagesVertically() {
    // gathered_ is passed to every measurement and is dropped whenever the images change (here, on
    // a load and on a dummy load). This keeps the next measurement from reusing what was gathered
    // from the old rows.
    gathered_.Forget();
    // The rows are swapped in place: nothing is allocated, so the flip cannot fail.
    imaging::FlipRows(front_);
    imaging::FlipRows(back_);
    return 1;
}

int CUScanRead::GetScanLogFolder(std::string& folder) {
    // The folder comes without a trailing separator, which is why the callers add "/" before a
    // file name.
    return GetWorkFolder(folder, "ScanLog");
}

int CUScanRead::WriteBitmapFile(const std::string& path, std::span<const uint8_t> image) {
    std::string why;
    if (!imaging::WriteBitmapFile(path, image, &why)) {
        ui::MessageBox(std::string(kFailedToCreate) + "\n" + why, ui::MB_OK);
        return 0;
    }
    return 1;
}

// The folder is saveFolder when it is set, else ScanLog. The first image written is always front_,
// named for the front when both is set or the scan was front-only, and for the back otherwise. The
// back image is written only when both is set. The result is 0 when any write fails, but the other
// image is still attempted.
int CUScanRead::SaveBitmapFiles(int both, int timestamped) {
    std::string folder = saveFolder;
    if (folder.empty() && !GetScanLogFolder(folder)) {
        ui::MessageBox(kFailedToCreate, ui::MB_OK);
        return 0;
    }
    // A '/' is added when missing so that names can be appended directly.
    if (folder.back() != '/') {
        folder += '/';
    }
    // A timestamped name that is taken gets "_2", "_3" ...: two saves within one second
    // keep both files.
    auto stampedName = [&](char prefix) {
        const os::LocalTime t = os::GetLocalTime();
        char stamp[32];
        // The name is the prefix letter followed by 14 digits: a four-digit year, then month, day,
        // hour, minute and second at two digits each.
        std::snprintf(stamp, sizeof stamp, "%c%04d%02d%02d%02d%02d%02d", prefix, t.year, t.month,
                      t.day, t.hour, t.minute, t.second);
        std::string name = std::string(stamp) + ".bmp";
        // A link counts as taken even where it leads nowhere.
        const auto taken = [&](const std::string& file) {
            std::error_code error;
            // symlink_status does not follow links, so a dangling link still counts as taken. On
            // an error the status has no type, and the name counts as free.
            return std::filesystem::exists(std::filesystem::symlink_status(folder + file, error));
        };
        // Names are tried in order: the stamp itself, then stamp_2, stamp_3 and so on, until one
        // is free.
        for (int n = 2; taken(name); ++n) {
            name = std::string(stamp) + "_" + std::to_string(n) + ".bmp";
        }
        return name;
    };
    int result = 1;
    const bool frontSide = both || frontOnly_;
    std::string name = timestamped ? stampedName(frontSide ? 'F' : 'B')
                                   : std::string(frontSide ? "testFront.bmp" : "testBak.bmp");
    if (!front_.empty()) {
        if (WriteBitmapFile(folder + name, front_)) {
            if (timestamped) {
                // Only the file name is kept, without the folder. When both images are saved, the
                // back's name replaces the front's, so this holds the last file written.
                lastSavedFile = name;
            }
        } else {
            result = 0;
        }
    }
    if (both && !back_.empty()) {
        // The stamp is read again here, but the 'B' prefix keeps the back's name apart from the
        // front's even within the same second.
        name = timestamped ? stampedName('B') : std::string("testBak.bmp");
        if (WriteBitmapFile(folder + name, back_)) {
            if (timestamped) {
                lastSavedFile = name;
            }
        } else {
            result = 0;
        }
    }
    return result;
}

// Reads the file into the side chosen by front and reports its dpi through xDpi and yDpi. On a
// failed read, 0 is returned and the held image is left as it was.
int CUScanRead::LoadBitmapFile(const std::string& path, uint32_t* xDpi, uint32_t* yDpi, int front) {
    std::vector<uint8_t> block;
    if (!imaging::ReadBitmapFile(path, &block, xDpi, yDpi)) {
        return 0;
    }
    Image(front).assign(block);
    gathered_.Forget();
    return 1;
}

// Loads testFront2.bmp and testBak2.bmp from ScanLog; the dpi values read are discarded. The back
// is accepted only when no front is held or its width, height and bit depth match the front now
// held. The return is 1 whenever both files were read, even when the back was refused.
int CUScanRead::LoadDummyImages() {
    std::string folder;
    if (!GetScanLogFolder(folder)) {
        return 0;
    }
    uint32_t x = 0;
    uint32_t y = 0;
    std::vector<uint8_t> front;
    std::vector<uint8_t> back;
    const bool haveFront = imaging::ReadBitmapFile(folder + "/testFront2.bmp", &front, &x, &y);
    const bool haveBack = imaging::ReadBitmapFile(folder + "/testBak2.bmp", &back, &x, &y);
    // The two sides of one sheet: a back of another size than the front is refused.
    const auto sizeOf = [](std::span<const uint8_t> block) {
        const ImageView v(block);
        return std::array<uint32_t, 3>{v.Width(), v.Height(), v.Bits()};
    };
    gathered_.Forget();
    if (haveFront) {
        front_.assign(front);
    }
    if (haveBack && (front_.empty() || sizeOf(back) == sizeOf(front_))) {
        back_.assign(back);
    }
    // The colour level arrays are resized to the current front width; the result is ignored, and
    // nothing happens when no valid front is held.
    AllocateColumnLevels(1);
    return haveFront && haveBack ? 1 : 0;
}
