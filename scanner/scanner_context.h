// The one scanner the utility works with: connection, model code, how it is reached, its
// identity and versions, and the option and capability flags read from it. A plain record
// owned by the main window and passed by pointer to every dialog and settings record.
#pragma once

#include <cstdint>
#include <string>

#include "scanner/model_sets.h"
#include "transport/transport.h"

// Interface kinds of the context.
inline constexpr uint8_t kInterfaceAspiScsi = 1;
inline constexpr uint8_t kInterfaceStiScsi = 2;
inline constexpr uint8_t kInterfaceStiUsb20 = 3;
inline constexpr uint8_t kInterfaceStiUsb11 = 4;

// The word the settings texts show for an option flag.
inline const char* EnableLiteral(int on) {
    return on ? "Enable" : "Disable";
}

class CScannerContext {
public:
    CScannerContext();

    // Identifies the model of the record and reads its identity, configuration and
    // versions; save also stores the record as the last scanner used. 1 attached, 0 when
    // the product id is not in the model table.
    int Attach(const DeviceRecord* record, int save);
    // Selects a scanner of the edition and attaches to it (SelectScanner).
    int Reopen(int useSaved, int edition, int serviceFlag);
    // Reads the unit configuration block into the option, memory and capability flags.
    int ReadConfiguration();
    // Takes the scanner out of sleep; always 1.
    int WakeUp();
    int ReadUsbId(char* buffer17, int silent);
    int WriteUsbId(const char* text);
    void SetCompatibleModeBytes(uint8_t emulatedModelCode, uint8_t subCode);
    void SetPaperDetectSize(uint8_t size);
    void SetBuzzer(uint8_t buzzer);
    int IsFlatbedUnit() const;
    int HasFlatbedUnit() const;
    // 1 when the caller must reopen the transports (flatbed unit on USB gone or doubled).
    int WaitForFlatbedUnit(uint32_t milliseconds);

    // Texts of the information panel and report; empty while not connected unless noted.
    std::string GetPaperDetectSizeText() const;
    std::string GetBuzzerText() const;
    std::string GetModelText() const;
    std::string GetTerminatorText() const;
    std::string GetImprinterText(int post) const;
    std::string GetTerminatorTextLiteral() const;
    std::string GetImprinterTextLiteral(int post) const;
    std::string GetFirmwareVersionText(int withSuffix) const;
    std::string GetIfBootVersionText(int withSuffix) const;
    std::string GetMechaVersionText(int withSuffix) const;
    std::string GetInterfaceText() const;
    std::string GetControlBoardVersionText() const;
    std::string GetIfBoardVersionText() const;
    std::string GetDriveBoardVersionText() const;
    std::string GetSocVersionText() const;
    std::string GetControlBoardTypeText() const;
    std::string GetPanelBoardTypeText() const;
    std::string GetGateArrayVersionText(int index) const;
    std::string GetCcdBoardVersionText(int front) const;
    std::string GetMemoryText(int index) const;
    std::string GetCompatibleModeText() const;
    std::string GetFlatbedText() const;
    std::string GetFlatbedTextLiteral() const;

    // Fields in the system's order. Flags hold 0 or 1.
    int32_t connected = 0;
    int32_t terminator = 0;
    int32_t preImprinter = 0;
    int32_t postImprinter = 0;
    int32_t optionUnit = 0;
    int32_t colorOption = 1;
    int32_t powerOffTimerCapability = 0;
    int32_t standbyTimerCapability = 0;
    uint16_t powerOffMinutes = 0;
    int32_t configByte25Bit2 = 0;
    uint8_t modelCode = 40;
    uint8_t interfaceKind = 0;
    uint8_t controlBoardVersion = 0;
    uint8_t gateArrayVersion[3] = {};
    uint8_t gateArraySecond[2] = {};  // model codes 13, 17-24, 28, 29
    char vendorId[9] = {};
    char productId[17] = {};
    char internalName[256] = {};
    char revision[5] = {};
    char firmwareVersion[5] = {};
    char firmwareSuffix[2] = {};
    char ifBootVersion[5] = {};
    char ifBootSuffix[2] = {};
    char mechaVersion[5] = {};
    char mechaSuffix[2] = {};
    char postImprinterFrontVersion[5] = {};
    char postImprinterBackVersion[5] = {};
    uint8_t numberOfSides = 2;
    uint8_t hostAdapterId = 0;
    uint8_t targetId = 0;
    uint8_t compatibleSubCode = 0;       // sub-code of the real model
    uint8_t compatibleEmulatedCode = 0;  // code of the model the scanner poses as
    uint8_t ifBoardVersion = 0;
    uint8_t driveBoardVersion = 0;
    uint8_t socVersion = 0;
    uint8_t panelBoardType = 0;
    uint8_t controlBoardType = 0;
    uint8_t frontCcdBoardVersion = 0;
    uint8_t backCcdBoardVersion = 0;
    uint16_t memorySize = 0;      // megabytes
    uint16_t backMemorySize = 0;  // megabytes
    uint8_t frontSpd[128] = {};
    uint8_t backSpd[128] = {};
    uint8_t paperDetectSize = 0;  // 0 Letter, 1 or 2 A4
    uint8_t buzzer = 0;           // 0 off
    DeviceRecord deviceRecord = {};
    int32_t edition = 0;
    int32_t serviceFlag = 0;
    char usbId[17] = {};
    int32_t specialFunctionSupport = 0;
    int32_t counterSettingEnabled = 0;
    int32_t specialFunctionBit5 = 0;
    int32_t paperFeedRollerCounter = 1;
    int32_t doubleFeedFrequency = 0;  // model codes 13, 28, 29
    int32_t powerOffInHours = 0;
};
