// The behaviour the four level dialogs share: values in edits with spins (0 to 255) written
// to the scanner while its level test runs, and the peak levels polled every 500 ms. Each
// dialog states its values, back-side controls, record and peaks; this runs them.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "platform/ui/data_exchange.h"
#include "platform/ui/dialog.h"

class CScannerContext;

namespace testdlg {

inline constexpr unsigned kLevelStartId = 1042;
inline constexpr unsigned kLevelStopId = 1043;
inline constexpr unsigned kLevelTimerId = 1;
inline constexpr uint32_t kLevelPeriodMs = 500;

struct LevelField {
    unsigned edit;
    unsigned spin;
    int* value;
};

// What a member dialog brings.
struct LevelMember {
    std::vector<LevelField> fields;
    std::vector<unsigned> backControls;  // enabled only on a two-sided scanner
    std::function<void()> toRecord;      // the values into the record
    std::function<void()> fromRecord;    // the values from the record (after its Read)
    std::function<int()> writeRecord;
    std::function<int()> readRecord;
    std::function<int(int start)> levelTest;  // the level test with the member's parameter
    std::function<int()> readPeaks;           // reads and shows the peak texts
    // A failed write after a spin change, or on leaving an edit, stops the test; otherwise
    // the focus goes back to the edit (and spin failures are let pass). A value out of range
    // stops it either way.
    bool stopOnFailure = true;
    // Before the values go to the scanner (the black level's back follows its front).
    std::function<void(LevelField* changed)> beforeWrite;
};

class LevelTest {
public:
    LevelTest(ui::Dialog& dialog, int& running, CScannerContext*& context);

    void Bind(LevelMember member);
    void Exchange(ui::DataExchange& dx);
    // Initialisation after the class library's: spin ranges, stopped, peaks empty, values
    // from the scanner.
    void Init(std::span<const unsigned> peakTexts);
    void UpdateButtons();
    int Apply(bool toScanner);
    void OnStart();
    void OnStop();
    void OnTick(unsigned id);
    intptr_t OnSpin(const ui::NMUPDOWN& n);
    void OnEditKillFocus(unsigned edit);
    bool TwoSided() const;

private:
    enum class Applied { Refused, WriteFailed, Written };  // Refused: a value out of range

    Applied ApplyToScanner();
    void WriteNow(LevelField* changed);

    ui::Dialog& dialog_;
    int& running_;
    CScannerContext*& context_;
    LevelMember member_;
};

// What the four level dialogs are alike in: the level test they run, their values through
// its data exchange, an empty OnOK and a Close that a running test holds back. Each
// dialog keeps its own members and binds its part in its constructor.
class LevelDialog : public ui::Dialog {
protected:
    // `running` and `context` are the dialog's own members, bound before they are set.
    LevelDialog(unsigned idd, ui::Dialog* parent, int& running, CScannerContext*& context)
        : ui::Dialog(idd, parent), m_Test(*this, running, context) {}

    void DoDataExchange(ui::DataExchange& dx) override { m_Test.Exchange(dx); }
    void OnOK() override {}
    void OnCancel() override;

    LevelTest m_Test;
};

}  // namespace testdlg
