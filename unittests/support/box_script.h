// The presenter of the fixtures: records every box and answers it from the test's queue.
// A box the queue did not expect fails the test (quoting its text) and gets its cancelling
// answer; answers still queued when the script goes fail the test too, and so does a
// dialog that asks for a control id its resource does not define.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "platform/ui/dialog.h"
#include "platform/ui/message_box.h"
#include "unittests/support/emulated_device.h"

namespace testsupport {

class BoxScript : public DeclinePickers {
public:
    ~BoxScript() override {
        if (!answers.empty())
            ADD_FAILURE() << answers.size() << " scripted box answer(s) left unused";
    }
    int OnMessageBox(std::string_view text, unsigned type, std::string_view) override {
        boxes.push_back({std::string(text), type});
        if (answers.empty()) {
            ADD_FAILURE() << "unexpected box: " << text;
            return ui::headless::CancelAnswer(type);
        }
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void OnUnknownControl(ui::Dialog& dialog, unsigned controlId) override {
        ADD_FAILURE() << "dialog " << dialog.TemplateId() << " asked for control " << controlId
                      << ", which its resource does not define";
    }

    std::vector<Box> boxes;
    std::deque<int> answers;
};

}  // namespace testsupport
