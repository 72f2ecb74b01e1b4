// The block DMA test (dialog 162) on an emulated scanner, on virtual time: a clean run, a
// stuck bit, no memory, the interval rules, and Enter and the hold on the scanner during a
// run.
#include <gtest/gtest.h>

#include "platform/ui/message_box.h"
#include "diagnostics/dma_test_dlg.h"
#include "unittests/diagnostics/hw_fixture.h"

namespace hwtest {
namespace {

using ui::headless::DialogDriver;

constexpr unsigned kDmaStart = CUDlgDmaTest::IDC_START;
constexpr unsigned kDmaResult = CUDlgDmaTest::IDC_RESULT;
// Message number the test posts to the dialog, so it can look at the dialog from inside its own
// message loop while a run goes on.
constexpr unsigned kDmaProbe = 0x0370;

class DmaTest : public HwTest {
protected:
    // What one run showed: the result text, whether it was drawn red, how many probes came while
    // START was disabled, and the hold seen at the last of them (-1 if none came).
    struct Outcome {
        std::string text;
        bool red = false;
        int probes = 0;
        int heldDuringRun = -1;
    };
    // Sizes are in megabytes of 4096 blocks each, so a 1 MB run covers blocks 0 to 4095 of 256
    // bytes.
    Outcome Run(uint16_t megabytes) {
        Outcome out;
        context_.memorySize = megabytes;
        driver_.ExpectDialog(CUDlgDmaTest::IDD, [&](DialogDriver& d) {
            EXPECT_EQ(d.Text(CUDlgDmaTest::IDC_TOTAL),
                      "Total Block: " + std::to_string(megabytes * 4096));
            // The probe acts only while START is disabled, during a run. It presses Enter and
            // Escape, which must neither end the dialog nor start a second run, and posts itself
            // again so it returns on each pump until the run ends.
            d.dialog().OnMessage(kDmaProbe, [&](uintptr_t, intptr_t) {
                if (!d.Enabled(kDmaStart)) {
                    ++out.probes;
                    out.heldDuringRun = IsScannerHeld();
                    d.Key(0x0D);
                    d.Key(0x1B);
                    d.dialog().PostMessage(kDmaProbe);
                }
                return intptr_t{0};
            });
            // START is still enabled for this first probe, so it does nothing and is not posted
            // again; the second probe, posted before the click, is the one that follows the run.
            d.dialog().PostMessage(kDmaProbe);
            d.Pump();
            d.dialog().PostMessage(kDmaProbe);
            d.Click(kDmaStart);
            // The run is over when the click returns, and the Enter and Escape pressed during it
            // left the dialog open.
            EXPECT_FALSE(d.dialog().IsEnded());
            out.text = d.Text(kDmaResult);
            out.red = d.dialog().GetDlgItem(kDmaResult)->EffectiveTextColor() == ui::RGB(255, 0, 0);
            d.Click(2);
        });
        CUDlgDmaTest dlg;
        dlg.m_pContext = &context_;
        dlg.DoModal();
        EXPECT_TRUE(driver_.AllMet());
        EXPECT_EQ(IsScannerHeld(), 0);
        return out;
    }
    std::vector<uint32_t> WrittenBlocks() {
        std::vector<uint32_t> out;
        for (const emu::JournalEntry& e : Scanner().Journal()) {
            if (e.cdb[0] == 0xE3)
                out.push_back(uint32_t(e.cdb[2]) << 24 | e.cdb[3] << 16 | e.cdb[4] << 8 | e.cdb[5]);
        }
        return out;
    }
};

TEST_F(DmaTest, ACleanMemoryIsCompleteAndEveryIntervalBlockWasWrittenHeld) {
    Emulate(33);
    // The limit keeps every command of the run in the journal, so all 26 writes are counted.
    Scanner().SetJournalLimit(100000);
    const Outcome out = Run(1);
    EXPECT_EQ(out.text, "Complete");
    EXPECT_FALSE(out.red);
    EXPECT_GT(out.probes, 20);
    EXPECT_EQ(out.heldDuringRun, 1);
    const std::vector<uint32_t> blocks = WrittenBlocks();
    ASSERT_EQ(blocks.size(), 26u);  // 0, 160, ..., 4000 of 4096
    EXPECT_EQ(blocks[1], 160u);
    EXPECT_EQ(blocks.back(), 4000u);
    // The block number is the address: block 160 is 40960 bytes in.
    const std::vector<uint8_t> stored =
        Scanner().Inspect([](emu::ScannerState& s) { return s.memory.At(160 * 256, 256); });
    EXPECT_NE(stored, std::vector<uint8_t>(256, 0));
}

TEST_F(DmaTest, AStuckBitFailsItsBlock) {
    Emulate(33);
    Scanner().Inspect([](emu::ScannerState& s) {
        // Bit 3 set in every byte of block 320: random data cannot pass.
        s.memory.SetStuckBit(emu::StuckBit{0, 320 * 256, 256, 3, true});
        return 0;
    });
    const Outcome out = Run(1);
    EXPECT_EQ(out.text, "memory block = 320 Compare Error!!");
    EXPECT_TRUE(out.red);
    // Block 320 is the third interval block (0, 160, 320), and no block is written after it.
    EXPECT_EQ(WrittenBlocks().back(), 320u);
}

TEST_F(DmaTest, NoMemoryIsNoSuccess) {
    Emulate(33);
    const Outcome out = Run(0);
    EXPECT_EQ(out.text, "No memory to check.");
    EXPECT_TRUE(out.red);
    EXPECT_TRUE(WrittenBlocks().empty());
}

TEST_F(DmaTest, TheIntervalIsAMultipleOf16From16To1008) {
    Emulate(33);
    driver_.ExpectDialog(CUDlgDmaTest::IDD, [&](DialogDriver& d) {
        const unsigned edit = CUDlgDmaTest::IDC_INTERVAL;
        EXPECT_EQ(d.Text(edit), "160");
        // One spin step adds 16.
        d.SpinUp(CUDlgDmaTest::IDC_SPIN);
        EXPECT_EQ(d.Text(edit), "176");
        // Moving the focus to START applies the rule: 40 drops to the multiple of 16 below it, and
        // 5 rises to the floor of 16.
        for (const auto& [typed, shown] : {std::pair{"40", "32"}, {"5", "16"}}) {
            d.Focus(edit);
            d.SetText(edit, typed);
            d.Focus(kDmaStart);
            EXPECT_EQ(d.Text(edit), shown) << typed;
        }
        d.Click(2);
    });
    CUDlgDmaTest dlg;
    dlg.m_pContext = &context_;
    dlg.DoModal();
}

}  // namespace
}  // namespace hwtest
