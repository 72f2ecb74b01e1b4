// What the two double-feed detector dialogs (180 and 177) share: the three send levels, the
// frequency list with its codes, and the columns a model offers.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>

#include "platform/ui/dialog.h"
#include "scanner/model_sets.h"

class CScannerContext;

// The models that let the detector's frequency be chosen and store its code.
inline constexpr ModelSet kDoubleFeedFrequencyChoice = Range(12, 16) | Range(25, 29) | Codes({32});
// The models with a left and a right detector beside the centre one.
inline constexpr ModelSet kDoubleFeedThreeDetectors = Range(19, 21) | Codes({24});

// One entry of a frequency list: its text (a string id) and the code the scanner stores.
struct DoubleFeedFrequency {
    unsigned stringId;
    int8_t code;
};
// The list a context offers: nine frequencies when its double-feed frequency flag is set,
// else three.
std::span<const DoubleFeedFrequency> DoubleFeedFrequencies(bool nineFrequencies);

class CDoubleFeedLevelsDlg : public ui::Dialog {
public:
    static constexpr unsigned IDC_FREQUENCY = 1164;
    static constexpr unsigned IDC_FREQUENCY_LABEL = 1309;
    static constexpr unsigned IDC_LEFT = 1286;
    static constexpr unsigned IDC_LEFT_SPIN = 1287;
    static constexpr unsigned IDC_CENTRE = 1288;
    static constexpr unsigned IDC_CENTRE_SPIN = 1289;
    static constexpr unsigned IDC_RIGHT = 1290;
    static constexpr unsigned IDC_RIGHT_SPIN = 1291;
    static constexpr unsigned IDC_LEFT_LABEL = 1310;
    static constexpr unsigned IDC_RIGHT_LABEL = 1312;

    CDoubleFeedLevelsDlg(unsigned templateId, ui::Dialog* parent);

    // The code at the current index (0 when none is chosen).
    int GetFrequencyCode() const;
    // Selects the entry with this code; a code the list lacks shows string 5039 and keeps
    // the selection.
    void SetFrequencyCode(int code);
    void FillCombo();

    // Members, in the system's order.
    int m_CentreLevel = 0;
    int m_LeftLevel = 0;
    int m_RightLevel = 0;
    int m_FrequencyIndex = -1;  // -1: none

protected:
    virtual CScannerContext* Context() const = 0;
    void DoDataExchange(ui::DataExchange& dx) override;
    // Spin ranges 0 to 255; the frequency hidden and disabled on models that have no choice,
    // the left and right columns (and `extraIds` with them) on models with one detector.
    void ShowColumnsByModel(std::initializer_list<unsigned> extraIds);
    uint8_t Model() const;

private:
    std::span<const DoubleFeedFrequency> List() const;
};
