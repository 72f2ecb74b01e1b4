// Small helpers: build a CDB, run it on an emulated scanner, read the reply.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "emulator/bytes.h"
#include "emulator/emulated_scanner.h"
#include "emulator/models.h"

namespace emu::test {

inline ModelProfile Model(const char* vendor, const char* product) {
    ModelProfile profile;
    // FindModel's result is not checked, so the profile comes back in whatever state FindModel
    // left it.
    FindModel(vendor, product, &profile);
    return profile;
}

inline ModelProfile ModelByCode(uint8_t code) {
    ModelProfile profile;
    FindModelByCode(code, &profile);
    return profile;
}

struct Result {
    ScsiReply reply;
    std::vector<uint8_t> data;  // the bytes that came in (transferred only)
    // Sense is read in fixed format: key in the low nibble of byte 2, ASC at byte 12, ASCQ at byte
    // 13. A sense too short for a field gives 0 for it.
    uint8_t SenseKey() const { return reply.sense.size() > 2 ? reply.sense[2] & 0x0F : 0; }
    uint8_t Asc() const { return reply.sense.size() > 12 ? reply.sense[12] : 0; }
    uint8_t Ascq() const { return reply.sense.size() > 13 ? reply.sense[13] : 0; }
};

// A 10-byte vendor CDB in the common frame: opcode, data type, qualifier, length.
inline std::vector<uint8_t> Cdb10(uint8_t opcode, uint8_t type, uint8_t qualifier,
                                  uint32_t length) {
    // The length goes in through PutBe24 at offset 6; bytes 1, 4, 5 and 9 stay zero in every CDB
    // built here.
    std::vector<uint8_t> cdb(10, 0);
    cdb[0] = opcode;
    cdb[2] = type;
    cdb[3] = qualifier;
    PutBe24(cdb, 6, length);
    return cdb;
}

inline Result In(EmulatedScanner& scanner, const std::vector<uint8_t>& cdb, size_t length) {
    Result r;
    // The buffer is filled with 0xCC first, so any byte the scanner did not write stands out from
    // real data before the resize.
    r.data.assign(length, 0xCC);
    r.reply = scanner.Execute(cdb, DataDirection::In, r.data);
    // The resize trims the result to what the reply says was transferred. A short transfer of 4
    // bytes out of 16 leaves a 4-byte `data`.
    r.data.resize(r.reply.transferred);
    return r;
}

inline Result Out(EmulatedScanner& scanner, const std::vector<uint8_t>& cdb,
                  std::vector<uint8_t> bytes) {
    Result r;
    r.reply = scanner.Execute(cdb, DataDirection::Out, bytes);
    return r;
}

inline Result NoData(EmulatedScanner& scanner, const std::vector<uint8_t>& cdb) {
    Result r;
    r.reply = scanner.Execute(cdb, DataDirection::None, {});
    return r;
}

inline Result ReadBlock(EmulatedScanner& s, uint8_t type, uint32_t length, uint8_t q = 0) {
    return In(s, Cdb10(0xE0, type, q, length), length);
}

inline Result WriteBlock(EmulatedScanner& s, uint8_t type, std::vector<uint8_t> bytes,
                         uint8_t q = 0) {
    // The CDB is built from `bytes.size()` before `bytes` is moved into Out, so the length field
    // always matches the data sent.
    const auto cdb = Cdb10(0xE1, type, q, static_cast<uint32_t>(bytes.size()));
    return Out(s, cdb, std::move(bytes));
}

// Six zero bytes, which is opcode 0x00, the 6-byte SCSI TEST UNIT READY with no data phase.
inline std::vector<uint8_t> TestUnitReady() {
    return std::vector<uint8_t>(6, 0);
}

}  // namespace emu::test
