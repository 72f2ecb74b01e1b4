// Which dialog a Test or Adjust button of the main window opens, by model code: one table
// that the handlers and their tests both read, so a model's choice is stated once.
#pragma once

#include <span>

#include "scanner/model_sets.h"

struct TestAdjustChoice {
    unsigned button;
    ModelSet models;          // the model codes that take the first dialog
    unsigned dialogOnModels;  // dialog resource id opened on them
    unsigned dialogElse;      // dialog resource id opened on every other model code
    // The first dialog opens ahead of the other one, not in its place; cancelling it ends
    // the click.
    bool ahead = false;
};

inline constexpr TestAdjustChoice kTestAdjustChoices[] = {
    // The LCD pattern through the start/stop dialog, else the slip sensor.
    {1072, Codes({23, 32}), 160, 182},
    // The colour models have an ionizer where the others have a roller pressure sensor.
    {1289, kFamilyBColor, 193, 181},
    // Six gains on the colour models, three elsewhere.
    {1048, kColorGains, 171, 136},
    {1054, kByteAddressedMemory, 183, 162},
    // Model code 32 has its own key panel; the Lumifold 2992 family is told by product.
    {1025, Codes({32}), 185, 140},
    // The models with a double-feed roller set the detection length, the others the levels.
    {1050, kPaperFeedRollerModels, 170, 180},
    // Shading asks for its resolutions first where the scanner builds several.
    {1057, Range(40, 43), 194, 133, true},
};

// The row of a button; nullptr for a button the table does not name.
constexpr const TestAdjustChoice* FindTestAdjustChoice(unsigned button) {
    for (const TestAdjustChoice& c : kTestAdjustChoices) {
        if (c.button == button)
            return &c;
    }
    return nullptr;
}

constexpr bool HasTestAdjustChoice(unsigned button) {
    for (const TestAdjustChoice& c : kTestAdjustChoices) {
        if (c.button == button)
            return true;
    }
    return false;
}

// True when the model code takes the button's first dialog.
template <unsigned Button>
constexpr bool TakesFirstChoice(int modelCode) {
    static_assert(HasTestAdjustChoice(Button), "the button has no row in kTestAdjustChoices");
    return InSet(FindTestAdjustChoice(Button)->models, modelCode);
}

// The focus button shows the image sensor's output (mode flag 0) on these codes.
inline constexpr ModelSet kFocusShowsSensorOutput = Range(40, 43);

// Shading (1057) and Simple Shading (1058) run on the factory shading where the scanner
// can choose its source; the user's is put back when the run did not finish.
inline constexpr ModelSet kShadingSourceChoice =
    Codes({5, 6, 8, 10}) | Range(12, 29) | Codes({32}) | Range(37, 43);
inline constexpr ModelSet kSimpleShadingSourceChoice = Range(12, 29) | Codes({32}) | Range(37, 43);
// No warning that the user shading is overwritten: these keep it apart.
inline constexpr ModelSet kShadingKeepsUserShading = Range(37, 43);
// The resolutions dialog also offers 600 dpi gray on these.
inline constexpr ModelSet kShadingGrayChoice = Codes({42, 43});
// Individual Position corrects the front horizontal position by the white reference here.
inline constexpr ModelSet kIndividualPositionCorrected = Range(40, 43);
