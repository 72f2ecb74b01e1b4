// The user shading (148) and shading data (169) dialogs on the headless backend against
// the emulator, and the main window's rows that open them.
#include <cstring>
#include <filesystem>

#include "app/auto_adjust_dlg.h"
#include "app/shading_data_dlg.h"
#include "app/user_shading_dlg.h"
#include "common/model_names.h"
#include "emulator/models.h"
#include "scsi/data_types.h"
#include "scsi/vendor_commands.h"
#include "unittests/adjust/adjust_fixture.h"
#include "unittests/app_main/app_fixture.h"

namespace adjusttest {
namespace {

using ui::headless::DialogDriver;

// Injected as a fault's sense so that one command fails; kScannerError below is the box the vendor
// command shows for it.
constexpr emu::Sense kHardwareError{0x04, 0x44, 0x00};
// The cleaning, paper and restore questions are OK/Cancel boxes with a question icon. Their answer
// decides whether the dialog goes on.
constexpr unsigned kQuestion = ui::MB_OKCANCEL | ui::MB_ICONQUESTION;
// What the vendor command itself shows for kHardwareError.
const char* const kScannerError =
    "Scanner Error occurred! \r\nError Code(SenseKey,ASC,ASCQ) =(4,440)";

// Adds a per-product attach and helpers that read, write and journal the shading source through
// the same vendor commands the dialogs use.
class ShadingDialogTest : public DialogTest {
protected:
    // A scanner of this product, with the context the main window would give it.
    void UseProduct(const char* vendor, const char* product, uint8_t sides = 2) {
        emu::ModelProfile profile;
        ASSERT_TRUE(emu::FindModel(vendor, product, &profile)) << product;
        AttachProfile(profile, emu::EmulatedInterface::Aspi);
        context.modelCode = profile.modelCode;
        // The ids come from the attached device, so the vendor commands in the helpers reach the
        // emulated scanner.
        context.hostAdapterId = haId;
        context.targetId = targetId;
        context.numberOfSides = sides;
        std::strncpy(context.productId, product, sizeof context.productId - 1);
        // The reader is initialised again on the context only after the context holds the new
        // device's ids and model.
        reader.Init(&context, nullptr);
    }
    // ASSERT in a void helper returns only from the helper, but the failure still marks the test.
    void SetSource(uint8_t source) {
        ASSERT_EQ(WriteShadingSource(context.hostAdapterId, context.targetId, source), 1);
    }
    uint8_t Source() {
        // The seed 0xFF is neither 0 nor 1, the two sources the tests expect, so a read that fails
        // to fill it shows up as a mismatch.
        uint8_t source = 0xFF;
        EXPECT_EQ(ReadShadingSource(context.hostAdapterId, context.targetId, &source, 1), 1);
        return source;
    }
    // The shading sources written since the journal was cleared.
    std::vector<uint8_t> SourcesWritten() {
        std::vector<uint8_t> out;
        for (const emu::JournalEntry& e : Scanner().Journal()) {
            if (e.cdb[0] == 0xE1 && e.cdb[2] == kDataTypeShadingSource && !e.dataOut.empty()) {
                out.push_back(e.dataOut[0]);
            }
        }
        return out;
    }
    ui::headless::TestDriver& Driver() { return *driver_; }
};

// The ini sets SubScanMag=8 before the model is attached. Both questions are answered OK, and
// Start runs the runner nested inside the click. Right after the run, kRestoreDefault is enabled
// because the user data are now selected.
TEST_F(ShadingDialogTest, UserShadingOn38RunsTheLineReductionAndWritesTheDumps) {
    // Three reads, each of a coarse sub-scan: the emulator's sheets are alike.
    WriteIni("[SHRevise]\nSubScanMag=8\n");
    UseModel(38);
    CUDlgUserShading dlg;
    dlg.m_pContext = &context;
    Driver()
        .ExpectBox(
            "Please open the scanner's door and carefully clean the scanner's conveyor, rollers, "
            "and scanning glass section.",
            kQuestion, ui::IDOK)
        .ExpectBox("Please set three clean sheets of white paper in the feed tray.", kQuestion,
                   ui::IDOK);
    Driver().ExpectDialog(CUDlgUserShading::IDD, [](DialogDriver& d) {
        EXPECT_EQ(d.dialog().GetWindowText(), "Vertical Line Reduction");
        EXPECT_EQ(d.Text(CUDlgUserShading::kStart), "&Start Vertical Line Reduction");
        EXPECT_FALSE(d.Enabled(CUDlgUserShading::kRestoreDefault)) << "factory data in use";
        d.Click(CUDlgUserShading::kStart);
        EXPECT_TRUE(d.Enabled(CUDlgUserShading::kRestoreDefault)) << "user data in use";
        d.Click(ui::IDCANCEL);
    });
    Driver().ExpectDialog(CUDlgAutoAdjust::IDD, [](DialogDriver& d) {
        EXPECT_EQ(d.dialog().GetWindowText(), "Vertical Line Reduction");
        d.AdvanceTime(500);
        EXPECT_EQ(d.Text(CUDlgAutoAdjust::kStatusText), "Finished Adjusting.");
        d.Click(ui::IDOK);
    });
    dlg.DoModal();
    // A finished run leaves source 1, the user data, selected.
    EXPECT_EQ(Source(), 1);
    // Written whatever the detector's debug switch (0 here) says.
    for (const char* dump :
         {"DumpAve.csv", "DumpMedian.csv", "DumpAveByte.csv", "DumpRevice.csv"}) {
        // The four CSV dumps must land under ombrelay/ScanLog in the work folder.
        EXPECT_TRUE(std::filesystem::exists(work.File(std::string("ombrelay/ScanLog/") + dump)))
            << dump;
    }
}

// Cancelling the cleaning question on model 20 still opens the runner, which reports failure. The
// source writes show 1 for the run and 0 afterwards, so the factory data are put back and
// kRestoreDefault stays disabled.
TEST_F(ShadingDialogTest, UserShadingOn20PutsTheFactoryDataBackAfterACancelledRun) {
    UseModel(20);
    CUDlgUserShading dlg;
    dlg.m_pContext = &context;
    Scanner().ClearJournal();
    Driver().ExpectBox(
        "Please open the door of the scanner.\r\nAnd clean the Conveyor, Rollers, and the "
        "surfaces of Image Sensor and Reference Plate portions (Front and Back).",
        kQuestion, ui::IDCANCEL);
    Driver().ExpectDialog(CUDlgUserShading::IDD, [](DialogDriver& d) {
        EXPECT_EQ(d.dialog().GetWindowText(), "User Shading");
        EXPECT_EQ(d.Text(CUDlgUserShading::kStart), "&Start Shading");
        EXPECT_FALSE(d.Enabled(CUDlgUserShading::kRestoreDefault));
        d.Click(CUDlgUserShading::kStart);
        EXPECT_FALSE(d.Enabled(CUDlgUserShading::kRestoreDefault));
        d.Click(ui::IDCANCEL);
    });
    Driver().ExpectDialog(CUDlgAutoAdjust::IDD, [](DialogDriver& d) {
        EXPECT_EQ(d.dialog().GetWindowText(), "Shading");
        d.AdvanceTime(500);
        EXPECT_EQ(d.Text(CUDlgAutoAdjust::kStatusText), "Failed to adjust!");
        d.Click(ui::IDOK);
    });
    dlg.DoModal();
    // The user data for the run, the factory data back after it.
    EXPECT_EQ(SourcesWritten(), (std::vector<uint8_t>{1, 0}));
    EXPECT_EQ(Source(), 0);
}

// On model 40 a failed source read at Start shows the scanner error and then the stop box. The
// runner never opens, nothing is scanned (opcode 0x24) and no source is written.
TEST_F(ShadingDialogTest, UserShadingWithoutASourceStartsNothing) {
    UseModel(40);
    CUDlgUserShading dlg;
    dlg.m_pContext = &context;
    Driver().ExpectBox(kScannerError, ui::IDOK);
    Driver().ExpectBox("Failed to adjust!", ui::MB_OK | ui::MB_ICONSTOP, ui::IDOK);
    Driver().ExpectDialog(CUDlgUserShading::IDD, [&](DialogDriver& d) {
        // The fault is armed only once the dialog is open, so only the read that Start makes
        // fails. The journal is cleared so the checks after DoModal see only what Start sent.
        Scanner().AddFault(emu::Fault{0xE0, 0, 1, kHardwareError, kDataTypeShadingSource});
        Scanner().ClearJournal();
        d.Click(CUDlgUserShading::kStart);
        d.Click(ui::IDCANCEL);
    });
    dlg.DoModal();
    EXPECT_EQ(Scanner().CountOpcode(0x24), 0u) << "no scan";
    EXPECT_TRUE(SourcesWritten().empty());
}

// Restore Default: the question names the data of the family; OK selects the factory data.
TEST_F(ShadingDialogTest, RestoreDefaultAsksAndSelectsTheFactoryData) {
    // writeFails arms a failing source write inside the dialog. endBox is the box expected after
    // the question, and sourceAfter is the source read back afterwards.
    struct Case {
        uint8_t model;
        const char* question;
        int answer;
        bool writeFails;
        uint8_t sourceAfter;
        const char* endBox;  // null: none
    };
    // Models 40 and 20 word the question differently. Cancel leaves source 1 and shows no further
    // box. A failed write shows the scanner error and a stop box, and the source stays at 1.
    const Case cases[] = {
        {40, "The data for \"Vertical Line Reduction\" is deleted.", ui::IDOK, false, 0,
         "Complete"},
        {20, "Shading data will be set back to the factory setting.", ui::IDOK, false, 0,
         "Complete"},
        {40, "The data for \"Vertical Line Reduction\" is deleted.", ui::IDCANCEL, false, 1,
         nullptr},
        {20, "Shading data will be set back to the factory setting.", ui::IDOK, true, 1,
         "Failed to set default!"},
    };
    for (const Case& c : cases) {
        // The trace joins question, answer and writeFails because two cases share both model and
        // question.
        SCOPED_TRACE(c.question + std::to_string(c.answer) + std::to_string(c.writeFails));
        UseModel(c.model);
        // Source 1 is set first so kRestoreDefault starts enabled; the check inside the dialog
        // depends on it.
        SetSource(1);
        CUDlgUserShading dlg;
        dlg.m_pContext = &context;
        Driver().ExpectBox(c.question, kQuestion, c.answer);
        if (c.writeFails) {
            Driver().ExpectBox(kScannerError, ui::IDOK);
        }
        if (c.endBox != nullptr) {
            Driver().ExpectBox(
                c.endBox,
                c.writeFails ? ui::MB_OK | ui::MB_ICONSTOP : ui::MB_OK | ui::MB_ICONINFORMATION,
                ui::IDOK);
        }
        Driver().ExpectDialog(CUDlgUserShading::IDD, [&](DialogDriver& d) {
            EXPECT_TRUE(d.Enabled(CUDlgUserShading::kRestoreDefault));
            if (c.writeFails) {
                Scanner().AddFault(emu::Fault{0xE1, 0, 1, kHardwareError, kDataTypeShadingSource});
            }
            d.Click(CUDlgUserShading::kRestoreDefault);
            // Clearing the fault keeps it from reaching the read made by Source() after the dialog
            // closes, or the next case.
            Scanner().ClearFaults();
            // The button stays enabled exactly while the user data, source 1, remain selected.
            EXPECT_EQ(d.Enabled(CUDlgUserShading::kRestoreDefault), c.sourceAfter == 1);
            d.Click(ui::IDCANCEL);
        });
        dlg.DoModal();
        EXPECT_EQ(Source(), c.sourceAfter);
        // Every queued box and dialog must be used before the next case; a leftover would be
        // matched against the next case's boxes.
        ASSERT_TRUE(Driver().AllMet());
    }
}

// The address depends on the product: 0x1b0000 for the first two and 0x740000 for R7572C. Only the
// Lumifold shows the five version controls. Source 1 makes kUseUserShading start checked, and
// Cancel leaves both raw flags at 0.
TEST_F(ShadingDialogTest, ShadingDataShowsAddressSourceAndThePartnersVersions) {
    struct Case {
        const char* vendor;
        const char* product;
        const char* address;
        bool versions;
    };
    const Case cases[] = {
        {model_names::kVendorDapne, model_names::kLumifold2992, "Address:0x1b0000", true},
        {model_names::kVendorVordanix, model_names::kQtR7542C, "Address:0x1b0000", false},
        {model_names::kVendorVordanix, model_names::kQtR7572C, "Address:0x740000", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.product);
        UseProduct(c.vendor, c.product);
        SetSource(1);
        CUDlgShadingData dlg;
        dlg.m_pContext = &context;
        Driver().ExpectDialog(CUDlgShadingData::IDD, [&](DialogDriver& d) {
            EXPECT_EQ(d.Text(CUDlgShadingData::kAddress), c.address);
            EXPECT_EQ(d.Checked(CUDlgShadingData::kUseUserShading), 1);
            EXPECT_EQ(d.Checked(CUDlgShadingData::kRaw), 0);
            EXPECT_TRUE(d.Enabled(CUDlgShadingData::kConvertTo));
            EXPECT_TRUE(d.Enabled(CUDlgShadingData::kConvertFrom));
            for (unsigned id : {1355u, 1356u, 1357u, 1358u, 1085u}) {
                EXPECT_EQ(d.Visible(id), c.versions) << id;
            }
            if (c.versions) {
                EXPECT_EQ(d.Text(CUDlgShadingData::kVersion300), "6");
                EXPECT_EQ(d.Text(CUDlgShadingData::kVersion600), "6");
            }
            d.Click(ui::IDCANCEL);
        });
        dlg.DoModal();
        EXPECT_EQ(dlg.m_ShadingDataR7542C.rawFlag, 0);
        EXPECT_EQ(dlg.m_ShadingData.rawFlag, 0);
    }
}

TEST_F(ShadingDialogTest, ShadingDataGetsAndPutsTheDataAndSelectsTheSource) {
    UseModel(38);
    const std::string csv = work.File("shading.csv");
    CUDlgShadingData dlg;
    dlg.m_pContext = &context;
    // File dialogs are served in order. Get asks for a save path (open false) and Put for an open
    // path, and all three take the same CSV.
    Driver().ExpectFileDialog([&](const ui::FileDialogRequest& r, std::string& path) {
        EXPECT_FALSE(r.open);
        path = csv;
        return true;
    });
    Driver().ExpectBox("Complete", ui::MB_OK | ui::MB_ICONINFORMATION, ui::IDOK);
    Driver().ExpectFileDialog([&](const ui::FileDialogRequest& r, std::string& path) {
        EXPECT_TRUE(r.open);
        path = csv;
        return true;
    });
    Driver().ExpectBox("Complete", ui::MB_OK | ui::MB_ICONINFORMATION, ui::IDOK);
    // A Put whose source cannot be set: the data went, the box says the selection failed.
    Driver().ExpectFileDialog([&](const ui::FileDialogRequest&, std::string& path) {
        path = csv;
        return true;
    });
    Driver().ExpectBox(kScannerError, ui::IDOK);
    Driver().ExpectBox("Failed to adjust!", ui::MB_OK | ui::MB_ICONSTOP, ui::IDOK);
    // A cancelled file dialog does nothing.
    Driver().ExpectFileDialog([](const ui::FileDialogRequest&, std::string&) { return false; });
    // A fresh model 38 starts on the factory data, so the box is unchecked; checking it before Put
    // makes Put write source 1.
    Driver().ExpectDialog(CUDlgShadingData::IDD, [&](DialogDriver& d) {
        EXPECT_EQ(d.Checked(CUDlgShadingData::kUseUserShading), 0);
        d.Click(CUDlgShadingData::kGet);
        EXPECT_TRUE(std::filesystem::exists(csv));
        d.Click(CUDlgShadingData::kUseUserShading);
        // The journal is cleared so SourcesWritten sees only this Put's single write.
        Scanner().ClearJournal();
        d.Click(CUDlgShadingData::kPut);
        EXPECT_EQ(SourcesWritten(), (std::vector<uint8_t>{1}));
        // The second Put's source write fails: the data have gone, but the scanner error and the
        // stop box follow.
        Scanner().AddFault(emu::Fault{0xE1, 0, 1, kHardwareError, kDataTypeShadingSource});
        d.Click(CUDlgShadingData::kPut);
        Scanner().ClearFaults();
        // The journal is cleared again so an empty journal proves the cancelled Get sent nothing.
        Scanner().ClearJournal();
        d.Click(CUDlgShadingData::kGet);
        EXPECT_EQ(Scanner().Journal().size(), 0u);
        d.Click(ui::IDCANCEL);
    });
    dlg.DoModal();
    // Source 1 remains from the first Put because the failed write changed nothing.
    EXPECT_EQ(Source(), 1);
}

// One click on kRaw sets rawFlag on all three data objects, and a second click clears it; the
// R7572C object is checked for the clear.
TEST_F(ShadingDialogTest, ShadingDataRawSwitchReachesEveryFamilyObject) {
    UseModel(42);
    CUDlgShadingData dlg;
    dlg.m_pContext = &context;
    Driver().ExpectDialog(CUDlgShadingData::IDD, [&](DialogDriver& d) {
        d.Click(CUDlgShadingData::kRaw);
        EXPECT_EQ(dlg.m_ShadingData.rawFlag, 1);
        EXPECT_EQ(dlg.m_ShadingDataR7542C.rawFlag, 1);
        EXPECT_EQ(dlg.m_ShadingDataR7572C.rawFlag, 1);
        d.Click(CUDlgShadingData::kRaw);
        EXPECT_EQ(dlg.m_ShadingDataR7572C.rawFlag, 0);
        d.Click(ui::IDCANCEL);
    });
    dlg.DoModal();
}

TEST_F(ShadingDialogTest, ShadingDataWithoutASourceSaysSo) {
    UseModel(40);
    // The fault is armed before DoModal, so the read made while the dialog opens fails. The two
    // boxes come first, then the dialog opens with kUseUserShading unchecked.
    Scanner().AddFault(emu::Fault{0xE0, 0, 1, kHardwareError, kDataTypeShadingSource});
    CUDlgShadingData dlg;
    dlg.m_pContext = &context;
    Driver().ExpectBox(kScannerError, ui::IDOK);
    Driver().ExpectBox("Failed to adjust!", ui::MB_OK | ui::MB_ICONSTOP, ui::IDOK);
    // The dialog stays open on what it could not read.
    Driver().ExpectDialog(CUDlgShadingData::IDD, [](DialogDriver& d) {
        EXPECT_EQ(d.Checked(CUDlgShadingData::kUseUserShading), 0);
        d.Click(ui::IDCANCEL);
    });
    dlg.DoModal();
}

}  // namespace
}  // namespace adjusttest

namespace {

using apptest::MainWindowTest;
using emu::EmulatedInterface;

class ShadingRows : public MainWindowTest {};

// Open(1, 1) turns on the switch that shows Shading Data. Button 1070 opens the user shading
// dialog and 1060 the shading data dialog. Each stops the poll while its dialog runs, hands the
// window's own context to it, and restarts the poll when it closes.
TEST_F(ShadingRows, UserShadingAndShadingDataOpenOnTheWindowsContext) {
    Attach({{EmulatedInterface::Aspi, "Dapne", "Lumifold 2992"}});
    // The factory switch shows Shading Data.
    CCalverinDlg& dlg = Open(1, 1);
    ASSERT_EQ(dlg.m_Context.connected, 1);
    std::vector<unsigned> opened;
    script_.onModal = [&](ui::Dialog& d) {
        opened.push_back(d.TemplateId());
        EXPECT_EQ(dlg.m_PollTimerId, 0u) << "no poll while the dialog runs";
        if (d.TemplateId() == CUDlgUserShading::IDD) {
            EXPECT_EQ(d.GetWindowText(), "Vertical Line Reduction");
            EXPECT_EQ(static_cast<CUDlgUserShading&>(d).m_pContext, &dlg.m_Context);
        } else {
            EXPECT_EQ(static_cast<CUDlgShadingData&>(d).m_pContext, &dlg.m_Context);
        }
        d.EndDialog(ui::IDCANCEL);
    };
    dlg.InputClick(1070);
    EXPECT_EQ(dlg.m_PollTimerId, kPollTimerId);
    dlg.InputClick(1060);
    EXPECT_EQ(dlg.m_PollTimerId, kPollTimerId);
    EXPECT_EQ(opened, (std::vector<unsigned>{CUDlgUserShading::IDD, CUDlgShadingData::IDD}));
    script_.onModal = nullptr;
}

}  // namespace
