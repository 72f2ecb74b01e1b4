// Sensor-line files as another tool would leave them, for the tests of the tool that reads
// them.
#pragma once

#include <functional>
#include <string>

// A three-column line file: the model line, then `rows` rows a face of
// value(face, channel, pixel).
inline std::string LineFileText(const std::string& name, int rows,
                                const std::function<int(int, int, int)>& value) {
    std::string text = "MODEL:" + name + "\r\nFRONT_DATA\r\n";
    for (int face = 0; face < 2; ++face) {
        if (face == 1)
            text += "BACK_DATA\r\n";
        for (int i = 0; i < rows; ++i)
            for (int channel = 0; channel < 3; ++channel)
                text += std::to_string(value(face, channel, i)) + (channel < 2 ? "," : "\r\n");
    }
    return text;
}
