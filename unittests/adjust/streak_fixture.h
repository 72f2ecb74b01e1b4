// A streak planted in the emulated sensor's response and how a shaded white scan shows it:
// the fixture of the shading runs that should take it out.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "emulator/models.h"
#include "emulator/white_shading.h"
#include "scsi/vendor_commands.h"
#include "unittests/adjust/adjust_fixture.h"

namespace adjusttest {

inline constexpr emu::Sense kHardwareError{0x04, 0x44, 0x00};
inline constexpr unsigned kQuestion = ui::MB_OKCANCEL | ui::MB_ICONQUESTION;
// The cleaning prompt of the line reduction and of full shading on the sheet-fed models.
inline const char* const kCleanText =
    "Please open the scanner's door and carefully clean the scanner's conveyor, rollers, and "
    "scanning glass section.";
inline const char* const kScannerError =
    "Scanner Error occurred! \r\nError Code(SenseKey,ASC,ASCQ) =(4,440)";

// The planted streak: 600 dpi shading pixels 2000 to 2003 of the front read 5 % dark.
constexpr uint32_t kStreakFirst = 2000;
constexpr uint32_t kStreakWidth = 4;
// A pass of the reduction: its resolution and whether it scans gray.
struct Pass {
    int dpi;
    bool gray;
};

class StreakTest : public DialogTest {
protected:
    void Plant(int32_t percent) {
        Scanner().Inspect([&](emu::ScannerState& s) {
            s.responseStreaks = {emu::ResponseStreak{0, kStreakFirst, kStreakWidth, percent}};
            return 0;
        });
    }
    void LoadSheets(uint32_t sheets) {
        Scanner().Inspect([&](emu::ScannerState& s) {
            s.feeder.SetSheets(sheets);
            return 0;
        });
    }
    // The scanner's whole shading area as its flash holds it.
    Bytes Area() {
        return Scanner().Inspect([](emu::ScannerState& s) {
            const emu::FlashLayout layout = emu::FlashLayoutOf(s.profile.modelCode);
            const auto flash =
                s.flash.Contents().subspan(layout.shadingAddress, layout.shadingSize);
            return Bytes(flash.begin(), flash.end());
        });
    }
    uint8_t Source() {
        uint8_t source = 0xFF;
        EXPECT_EQ(ReadShadingSource(context.hostAdapterId, context.targetId, &source, 1), 1);
        return source;
    }

    // The largest relative deviation of the streak's columns from their neighbourhood in a
    // shaded white scan of the pass.
    double Deviation(uint8_t model, const Pass& pass) {
        LoadSheets(1);
        reader.subScanDivisor = 8;
        const int ok =
            pass.gray ? reader.ScanGrayAndMeasure(pass.dpi) : reader.ScanColorAndMeasure(pass.dpi);
        EXPECT_EQ(ok, 1);
        uint32_t* levels[6] = {};
        uint32_t n = 0;
        if (pass.gray) {
            reader.GetGrayColumnLevels(&levels[0], &levels[3], &n);
        } else {
            reader.GetColorColumnLevels(&levels[0], &levels[1], &levels[2], &levels[3], &levels[4],
                                        &levels[5], &n);
        }
        // Column x reads shading pixel x + 24 on the default family, x on 40 to 43.
        const uint32_t scale = pass.dpi == 300 ? 2 : 1;
        const uint32_t offset = model < 40 ? 24 : 0;
        const uint32_t first = kStreakFirst / scale - offset;
        const uint32_t last = (kStreakFirst + kStreakWidth - 1) / scale - offset;
        double worst = 0;
        for (int k = 0; k < (pass.gray ? 1 : 3); ++k) {
            const uint32_t* line = levels[k];
            if (line == nullptr || n <= last + 40) {
                ADD_FAILURE() << "no levels";
                return 1;
            }
            const double reference = line[last + 40];
            for (uint32_t x = first; x <= last; ++x) {
                worst = std::max(worst, std::fabs(line[x] / reference - 1));
            }
        }
        reader.FreeColumnLevels(pass.gray ? 0 : 1);
        return worst;
    }
    double WorstDeviation(uint8_t model, const std::vector<Pass>& passes) {
        double worst = 0;
        for (const Pass& pass : passes) {
            worst = std::max(worst, Deviation(model, pass));
        }
        return worst;
    }
};

}  // namespace adjusttest
