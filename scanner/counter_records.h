// Records of the maintenance counters, the sleep and power-off timers and the double-feed
// detector. Each starts with the context pointer, which it does not own.
#pragma once

#include <cstdint>
#include <string>

class CScannerContext;

class CRollerCounters {
public:
    // Binds the context and reads; a paper-feed-roller caution of 0 on model codes 37 and
    // 38 then clears the context's paper-feed-roller counter flag.
    int Attach(CScannerContext* ctx, int silent);
    int Read(int silent);
    int ReadRollerCounters(int silent);
    int WriteCautions(uint32_t clean, uint32_t replace, uint32_t paperFeed);
    // Bit 0 clean roller due, bit 1 replace roller due, bit 2 paper-feed roller due.
    uint32_t GetCautionFlags() const;
    int SetCounters(uint32_t system, uint32_t flatbed, uint32_t clean, uint32_t replace,
                    uint32_t paperFeed);
    int ResetCleanRoller();
    int ResetReplaceRoller();
    int ResetFeedRoller();

    std::string GetSystemCountText() const;
    std::string GetFlatbedCountText() const;
    std::string GetCleanCautionText() const;
    std::string GetReplaceCautionText() const;
    std::string GetFeedRollerCautionText() const;
    std::string GetCleanRollerText() const;
    std::string GetReplaceRollerText() const;
    std::string GetFeedRollerText() const;

    CScannerContext* context = nullptr;
    uint32_t systemCounter = 0;
    uint32_t flatbedCounter = 0;
    uint32_t afterCleanRoller = 0;
    uint32_t afterReplaceRoller = 0;
    uint32_t cleanCaution = 0;
    uint32_t replaceCaution = 0;
    uint32_t paperFeedRoller = 0;
    uint32_t paperFeedCaution = 0;

private:
    int ResetRoller(uint8_t mask, uint32_t questionId, uint32_t* count);
};

class CSleepTimerSettings {
public:
    // On a scanner with a power-off or standby timer both also keep the context's power-off
    // minutes (0: off) as the scanner holds them now, for the main window's panel; a failed
    // read leaves 0 there, a failed write the minutes known before.
    int Read();
    int Write();
    std::string GetSleepText() const;
    std::string GetPowerOffText() const;
    std::string GetSleepMinutesText() const;
    std::string GetPowerOffMinutesText() const;

    CScannerContext* context = nullptr;
    int32_t sleepOn = 0;
    uint8_t sleepMinutes = 0;
    int32_t powerOffOn = 0;
    uint16_t powerOffMinutes = 0;
};

// The record as the commands start it before they read the scanner's: both timers on, at
// the factory times.
CSleepTimerSettings StartingTimers(CScannerContext* context);

class CDoubleFeedSettings {
public:
    void Init(CScannerContext* ctx);
    int Read();
    int Write();
    int StartTest(int start);
    int StartAutoAdjust();
    // Fills the three response levels and leaves the other fields alone.
    int ReadSensorLevels();
    void Set(uint8_t left, uint8_t centre, uint8_t right, uint8_t frequency);
    void Get(uint8_t* left, uint8_t* centre, uint8_t* right, uint8_t* frequency) const;

    CScannerContext* context = nullptr;
    int32_t centreSendLevel = 0;
    int32_t centreResponseLevel = 0;
    int32_t leftSendLevel = 0;
    int32_t leftResponseLevel = 0;
    int32_t rightSendLevel = 0;
    int32_t rightResponseLevel = 0;
    uint8_t frequencyCode = 0;
};
