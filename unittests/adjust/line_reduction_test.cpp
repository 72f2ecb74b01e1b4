// The vertical line reduction end to end: a streak planted in the emulated sensor's
// response, the user shading dialog (148) running the adjustment runner (133) in closed
// loop, the user half against the factory half, and write failures at each piece.
#include <algorithm>
#include <cmath>
#include <set>

#include "app/auto_adjust_dlg.h"
#include "app/user_shading_dlg.h"
#include "emulator/models.h"
#include "emulator/white_shading.h"
#include "imaging/dust_detector.h"
#include "imaging/shading_data.h"
#include "imaging/shading_data_r7542c.h"
#include "imaging/shading_data_r7572c.h"
#include "scsi/vendor_commands.h"
#include "unittests/adjust/streak_fixture.h"

namespace adjusttest {
namespace {

using ui::headless::DialogDriver;

const char* const kPaperText = "Please set three clean sheets of white paper in the feed tray.";
const char* const kWrittenBack =
    "Writing the shading data to the scanner failed; the previous shading data were written "
    "back.";

struct StreakCase {
    uint8_t model;
    std::vector<Pass> passes;
};

const StreakCase kStreakCases[] = {
    {38, {{600, false}}},
    {40, {{300, false}, {600, false}}},
    {42, {{300, false}, {600, false}, {600, true}}},
};

// One shading value of both halves: face, pass index, colour, pixel.
struct Value {
    int face, pass, colour;
    size_t pixel;
    uint16_t factory, user;
};

class LineReductionTest : public StreakTest {
protected:
    // Dialog 148: Start, the runner to its end, Close; the runner's status text and the
    // boxes the reduction asks (cleaning once, white paper once a pass).
    struct RunEnd {
        std::string status;
        int resultCode = -1;
    };
    // `failure`: the boxes of a failing write after the prompts.
    RunEnd RunUserShading(size_t passes, bool failure = false) {
        LoadSheets(12);
        driver_->ExpectBox(kCleanText, kQuestion, ui::IDOK);
        for (size_t i = 0; i < passes; ++i) {
            driver_->ExpectBox(kPaperText, kQuestion, ui::IDOK);
        }
        if (failure) {
            driver_->ExpectBox(kScannerError, ui::IDOK);
            driver_->ExpectBox(kWrittenBack, ui::IDOK);
        }
        RunEnd end;
        CUDlgUserShading dlg;
        dlg.m_pContext = &context;
        driver_->ExpectDialog(CUDlgUserShading::IDD, [&](DialogDriver& d) {
            EXPECT_EQ(d.Text(CUDlgUserShading::kStart), "&Start Vertical Line Reduction");
            d.Click(CUDlgUserShading::kStart);
            d.Click(ui::IDCANCEL);
        });
        driver_->ExpectDialog(CUDlgAutoAdjust::IDD, [&](DialogDriver& d) {
            EXPECT_EQ(d.dialog().GetWindowText(), "Vertical Line Reduction");
            d.AdvanceTime(500);
            end.status = d.Text(CUDlgAutoAdjust::kStatusText);
            end.resultCode = static_cast<CUDlgAutoAdjust&>(d.dialog()).m_ResultCode;
            d.Click(ui::IDOK);
        });
        dlg.DoModal();
        return end;
    }

    // Every shading value the reduction may revise, both halves, as the product decodes
    // them.
    std::vector<Value> Values(const StreakCase& c) {
        std::vector<Value> out;
        auto add = [&](int face, int pass, int colour, const ShadingArray& f, const ShadingArray& u,
                       size_t n) {
            for (size_t i = 0; i < n; ++i) {
                out.push_back(Value{face, pass, colour, i, f[i], u[i]});
            }
        };
        if (c.model == 38) {
            CShadingData s;
            s.Init(&context);
            EXPECT_EQ(s.GetShadingData(), 1);
            for (int k = 0; k < 3; ++k) {
                add(0, 0, k, s.factory.front1.colour[k], s.user.front1.colour[k],
                    CShadingData::kPixelWordPixels);
                add(1, 0, k, s.factory.back1.colour[k], s.user.back1.colour[k],
                    CShadingData::kPixelWordPixels);
            }
            s.FreeBuffers();
        } else if (c.model == 40) {
            CShadingDataR7542C s;
            s.Init(&context);
            EXPECT_EQ(s.GetShadingData(), 1);
            for (int pass = 0; pass < 2; ++pass) {
                const size_t n = CShadingDataR7542C::PixelsOfBlock(pass);
                for (int k = 0; k < 3; ++k) {
                    add(0, pass, k, s.blocks[pass].front.array[k],
                        s.blocks[pass + 2].front.array[k], n);
                    add(1, pass, k, s.blocks[pass].back.array[k], s.blocks[pass + 2].back.array[k],
                        n);
                }
            }
            s.FreeBuffers();
        } else {
            CShadingDataR7572C s;
            s.Init(&context);
            EXPECT_EQ(s.GetShadingData(), 1);
            // Pass 0 (300 dpi) in blocks 2 and 3, pass 1 (600 dpi) in 0 and 1, gray in 4 and 5.
            const int firstBlock[3] = {2, 0, 4};
            for (int pass = 0; pass < 3; ++pass) {
                const size_t n = pass == 0 ? 2592 : 5184;
                for (int face = 0; face < 2; ++face) {
                    const int b = firstBlock[pass] + face;
                    for (int k = 0; k < (pass == 2 ? 1 : 3); ++k) {
                        add(face, pass, k, s.blocks[b].array[k], s.blocks[b + 6].array[k], n);
                    }
                }
            }
            s.FreeBuffers();
        }
        return out;
    }
};

std::vector<uint16_t> UserValues(const std::vector<Value>& values) {
    std::vector<uint16_t> out;
    for (const Value& v : values) {
        out.push_back(v.user);
    }
    return out;
}

TEST_F(LineReductionTest, APlantedStreakIsRevisedOutInClosedLoop) {
    // The emulator's sheets are alike, so one read a pass and a coarse sub-scan show the
    // loop as well as three full reads.
    program.Write("kpTrem.ini", "[SHRevise]\nReadCount=1\nSubScanMag=8\n");
    for (const StreakCase& c : kStreakCases) {
        SCOPED_TRACE(int{c.model});
        UseModel(c.model);
        Plant(-5);
        double previous = WorstDeviation(c.model, c.passes);
        EXPECT_NEAR(previous, 0.05, 0.01) << "the streak shows through the factory shading";

        EXPECT_EQ(RunUserShading(c.passes.size()).resultCode, adjustresult::kLineReductionFinished);
        EXPECT_EQ(Source(), 1) << "a finished reduction leaves the user data in use";
        // Only the streak's pixels and their shoulders differ from the factory half, and
        // only on the front.
        std::set<std::pair<int, size_t>> revised;
        for (const Value& v : Values(c)) {
            if (v.user == v.factory) {
                continue;
            }
            EXPECT_EQ(v.face, 0) << v.pixel;
            const uint32_t scale = c.passes[static_cast<size_t>(v.pass)].dpi == 300 ? 2 : 1;
            EXPECT_GE(v.pixel + 3, kStreakFirst / scale) << v.pass;
            EXPECT_LE(v.pixel, (kStreakFirst + kStreakWidth - 1) / scale + 3) << v.pass;
            revised.emplace(v.pass, v.pixel / 1);
        }
        for (int pass = 0; pass < static_cast<int>(c.passes.size()); ++pass) {
            const uint32_t scale = c.passes[static_cast<size_t>(pass)].dpi == 300 ? 2 : 1;
            EXPECT_TRUE(revised.contains({pass, kStreakFirst / scale})) << pass;
        }

        // Every further run shrinks the deviation until one finds nothing to revise.
        double deviation = WorstDeviation(c.model, c.passes);
        EXPECT_LT(deviation, previous);
        previous = deviation;
        int runs = 1;
        bool settled = false;
        while (!settled && runs < 6) {
            const std::vector<uint16_t> before = UserValues(Values(c));
            EXPECT_EQ(RunUserShading(c.passes.size()).resultCode,
                      adjustresult::kLineReductionFinished);
            ++runs;
            settled = UserValues(Values(c)) == before;
            deviation = WorstDeviation(c.model, c.passes);
            if (!settled) {
                EXPECT_LT(deviation, previous) << runs;
            }
            previous = deviation;
        }
        EXPECT_TRUE(settled) << "still revising after " << runs << " runs";
        EXPECT_LT(previous, 0.02);
    }
}

// A scanner whose READs come short by part of a line, the bytes withheld following in the
// next READ of the side: the reduction writes to the flash what it writes when every READ
// comes whole. 1001 bytes are no whole number of lines at any depth.
TEST_F(LineReductionTest, ShortReadsWriteWhatWholeReadsWrite) {
    program.Write("kpTrem.ini", "[SHRevise]\nReadCount=1\nSubScanMag=8\n");
    const StreakCase cases[] = {
        kStreakCases[0], {41, {{300, false}, {600, false}}}, kStreakCases[2]};
    for (const StreakCase& c : cases) {
        SCOPED_TRACE(int{c.model});
        Bytes written[2];
        for (const bool shortReads : {false, true}) {
            UseModel(c.model);
            Plant(-5);
            emu::ScanFaults faults;
            faults.shortRead = shortReads ? 2 : 0;
            faults.shortReadWithheld = 1001;
            Scanner().Inspect([&](emu::ScannerState& s) {
                s.scan.SetFaults(faults);
                return 0;
            });
            EXPECT_EQ(RunUserShading(c.passes.size()).resultCode,
                      adjustresult::kLineReductionFinished);
            written[shortReads] = Area();
        }
        EXPECT_TRUE(written[1] == written[0]);
    }
}

// A user half that does not reach the scanner fails the reduction: the scanner keeps the
// data it had and the shading source it used.
TEST_F(LineReductionTest, AWriteFailingAtEachPieceFailsTheJobAndKeepsSourceAndFlash) {
    program.Write("kpTrem.ini", "[SHRevise]\nReadCount=1\nDpiMode=1\nSubScanMag=8\n");
    for (const StreakCase& c : kStreakCases) {
        SCOPED_TRACE(int{c.model});
        UseModel(c.model);
        Plant(-5);
        const Bytes original = Area();
        // The write's pieces: one command each.
        const uint32_t pieces = c.model == 42 ? 48 : 1;
        for (uint32_t piece = 1; piece <= pieces; ++piece) {
            SCOPED_TRACE(piece);
            Scanner().AddFault(emu::Fault{0xE1, piece - 1, 1, kHardwareError, 0xA9});
            const RunEnd end = RunUserShading(1, true);
            Scanner().ClearFaults();
            EXPECT_EQ(end.status, "Failed to adjust!");
            EXPECT_EQ(end.resultCode, adjustresult::kLineReductionFailed);
            EXPECT_EQ(Source(), 0);
            EXPECT_TRUE(Area() == original);
        }
    }
}

// The runner alone in mode 14: what ends a reduction early, and which passes DpiMode runs.
TEST_F(LineReductionTest, TheRunnerEndsEarlyWithoutDetectorOnCancelAndOnStreaks) {
    struct Case {
        const char* name;
        uint8_t model;
        std::string ini;
        bool detector;
        int paperAnswers;  // white-paper prompts answered, the last as `lastAnswer`
        int lastAnswer;
        int resultCode;
        std::vector<std::pair<int, int>> windows;  // resolution and bits of each scan
    };
    const std::string fast = "[SHRevise]\nReadCount=1\nSubScanMag=8\n";
    const std::string stop = fast + "DustDetectionStop=1\nMaxNoiseNumbe=1\n";
    const Case cases[] = {
        {"no detector", 40, fast, false, 0, ui::IDOK, adjustresult::kLineReductionFailed, {}},
        {"gray pass only",
         42,
         fast + "DpiMode=3\n",
         true,
         1,
         ui::IDOK,
         adjustresult::kLineReductionFinished,
         {{600, 8}}},
        {"600 dpi only",
         40,
         fast + "DpiMode=2\n",
         true,
         1,
         ui::IDOK,
         adjustresult::kLineReductionFinished,
         {{600, 24}}},
        {"second paper prompt cancelled",
         40,
         fast,
         true,
         2,
         ui::IDCANCEL,
         adjustresult::kLineReductionFailed,
         {{300, 24}}},
        {"streaks stop the job",
         40,
         stop,
         true,
         1,
         ui::IDOK,
         adjustresult::kLineReductionFailed,
         {{300, 24}}},
        {"streaks keep the default family's data",
         38,
         stop,
         true,
         1,
         ui::IDOK,
         adjustresult::kLineReductionFailed,
         {{600, 24}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        program.Write("kpTrem.ini", c.ini);
        UseModel(c.model);
        // The user half of 40 is read before and after its write in 256-byte pieces.
        Scanner().SetJournalLimit(16384);
        Plant(-5);
        LoadSheets(12);
        const Bytes before = Area();
        if (c.detector) {
            driver_->ExpectBox(kCleanText, kQuestion, ui::IDOK);
        }
        for (int i = 0; i < c.paperAnswers; ++i) {
            driver_->ExpectBox(kPaperText, kQuestion,
                               i + 1 == c.paperAnswers ? c.lastAnswer : ui::IDOK);
        }
        CShadingDustDetector detector(c.model);
        CUDlgAutoAdjust dlg;
        dlg.SetAdjustMode(adjustmode::kLineReduction, &context, 0);
        dlg.m_pDetector = c.detector ? &detector : nullptr;
        Scanner().ClearJournal();
        driver_->ExpectDialog(CUDlgAutoAdjust::IDD, [&](DialogDriver& d) {
            d.AdvanceTime(500);
            d.Click(ui::IDOK);
        });
        dlg.DoModal();
        EXPECT_EQ(dlg.m_ResultCode, c.resultCode);
        std::vector<std::pair<int, int>> windows;
        for (const emu::JournalEntry& e : Scanner().Journal()) {
            if (e.cdb[0] == 0x24 && e.dataOut.size() >= 35 && e.dataOut[8] == 0) {
                windows.emplace_back(e.dataOut[10] << 8 | e.dataOut[11], e.dataOut[34]);
            }
        }
        EXPECT_EQ(windows, c.windows);
        if (c.resultCode != adjustresult::kLineReductionFinished) {
            EXPECT_TRUE(Area() == before) << "nothing written";
        }
        ASSERT_TRUE(driver_->AllMet());
    }
}

}  // namespace
}  // namespace adjusttest
