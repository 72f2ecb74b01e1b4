// The position adjuster against an emulated scanner whose mechanical error a test sets: a
// program folder for kpTrem.ini, the scan-log folder, a context and a reader.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "emulator/scan_engine.h"
#include "imaging/auto_adjuster.h"
#include "imaging/scan_read.h"
#include "platform/os/clock.h"
#include "platform/ui/headless/test_driver.h"
#include "platform/ui/resources.h"
#include "scanner/adjust_layout.h"
#include "scanner/adjust_values.h"
#include "unittests/imaging/scan_fixture.h"

namespace adjusttest {

using imagingtest::Bytes;

class AdjustTest : public imagingtest::ScanTest {
protected:
    emu::EmulatedScanner& UseModel(uint8_t model, uint8_t sides = 2) {
        emu::EmulatedScanner& s = Use(model);
        context.numberOfSides = sides;
        if (sides == 1) {
            // The unit configuration tells the scanner it has one side.
            s.Inspect([](emu::ScannerState& state) {
                std::vector<uint8_t> config = state.blocks.UnitConfiguration();
                config[0] |= 0x08;
                state.blocks.SetUnitConfiguration(config);
                return 0;
            });
        }
        return s;
    }
    void SetError(const emu::MechanicalError& error) {
        Scanner().Inspect([&](emu::ScannerState& state) {
            state.scan.SetMechanicalError(error);
            return 0;
        });
    }
    // The values the scanner holds, decoded as the utility reads them.
    CAdjustValues Held() {
        CAdjustValues v(&context);
        EXPECT_EQ(v.Read(), 1);
        return v;
    }
    Bytes HeldBlock() {
        return Scanner().Inspect(
            [](emu::ScannerState& state) { return state.blocks.Stored(0x30); });
    }
    void SetHeld(const CAdjustValues& values) {
        CAdjustValues v = values;
        v.context = &context;
        ASSERT_EQ(v.Write(), 1);
    }
    // The reader set up as the runner sets it.
    void PrepareReader(const CAutoAdjuster& adjuster) {
        reader.resolution = adjuster.adjustResolution;
        reader.scanWidth = (adjuster.adjustPaperWidth / 10) * 12000 / 254;
        reader.duplexAdjust = adjuster.doDupAdjust;
    }
    void WriteIni(const std::string& text) { program.Write("kpTrem.ini", text); }

    TempFolder program;
    ScopedEnv programEnv{"OMBRELAY_PROGRAM_FOLDER", program.path()};
};

// The dialogs on the headless test driver, with the program's own resources (the dialogs
// and every string, not the scsi script alone) and virtual time.
class DialogTest : public AdjustTest {
protected:
    void SetUp() override {
        AdjustTest::SetUp();
        std::string error;
        ui::UseScriptForTest("", error);
        driver_ = std::make_unique<ui::headless::TestDriver>();
    }
    void TearDown() override {
        driver_.reset();
        AdjustTest::TearDown();
    }
    os::ScopedVirtualClock clock_;
    std::unique_ptr<ui::headless::TestDriver> driver_;
};

// Tenths of the unit, as the block stores them.
inline int Tenths(double value) {
    return static_cast<int>(std::lround(value * 10));
}

}  // namespace adjusttest
