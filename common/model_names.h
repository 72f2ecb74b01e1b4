// The product and vendor ids of the scanner models the system knows, as the INQUIRY data
// carries them (vendor bytes 8-15, product bytes 16-31). The model table, the edition
// filters, the scanner list, the selection dialog and the emulator name models by these.
#pragma once

namespace model_names {

// Vendor ids as they stand in the eight vendor bytes. The longest, such as "NORELLIA", take all
// eight, and the letter case differs from maker to maker.
inline constexpr const char* kVendorDapne = "Dapne";
inline constexpr const char* kVendorHalbrest = "Halbrest";
inline constexpr const char* kVendorMerro = "MERRO";
inline constexpr const char* kVendorNorellia = "NORELLIA";
inline constexpr const char* kVendorVordanix = "VORDANIX";
inline constexpr const char* kVendorWtG = "WT+G";
inline constexpr const char* kVendorZUL = "Z.U.L.";

// Product ids, each within the sixteen product bytes. The longest here, "Lumifold 2945" and its
// siblings, has thirteen.
inline constexpr const char* kHk3555 = "HK-3555";
inline constexpr const char* kHk7255 = "HK-7255";
inline constexpr const char* kHk7655 = "HK-7655";
// The Lumifold ids hold a space between the name and the number, and that space is part of the id.
inline constexpr const char* kLumifold142 = "Lumifold 142";
inline constexpr const char* kLumifold2945 = "Lumifold 2945";
inline constexpr const char* kLumifold2992 = "Lumifold 2992";
inline constexpr const char* kLumifold9100 = "Lumifold 9100";
inline constexpr const char* kLumifold9105 = "Lumifold 9105";
// The MERRO product ids begin with the vendor id "MERRO" and share their numbers with WTG ids such
// as "WTG 7955U", "WTG 8375" and "WTG 8475", so only the leading word tells them apart.
inline constexpr const char* kMerro7955U = "MERRO 7955U";
inline constexpr const char* kMerro8375 = "MERRO 8375";
inline constexpr const char* kMerro8475 = "MERRO 8475";
// Alone: the prefix every model of its maker starts with.
inline constexpr const char* kQtR = "QT-R";
// The RR ids further down also begin with "QT-R", so they fall under the same prefix as the
// numbered ones.
inline constexpr const char* kQtR1512C = "QT-R1512C";
inline constexpr const char* kQtR1542C = "QT-R1542C";
inline constexpr const char* kQtR1545C = "QT-R1545C";
inline constexpr const char* kQtR2522C = "QT-R2522C";
inline constexpr const char* kQtR3522L = "QT-R3522L";
inline constexpr const char* kQtR3522W = "QT-R3522W";
inline constexpr const char* kQtR3532 = "QT-R3532";
inline constexpr const char* kQtR3534 = "QT-R3534";
inline constexpr const char* kQtR3536C = "QT-R3536C";
inline constexpr const char* kQtR3542L = "QT-R3542L";
inline constexpr const char* kQtR3542W = "QT-R3542W";
inline constexpr const char* kQtR3592 = "QT-R3592";
inline constexpr const char* kQtR3594 = "QT-R3594";
inline constexpr const char* kQtR3596C = "QT-R3596C";
inline constexpr const char* kQtR4522W = "QT-R4522W";
inline constexpr const char* kQtR4592W = "QT-R4592W";
inline constexpr const char* kQtR7532C = "QT-R7532C";
inline constexpr const char* kQtR7534C = "QT-R7534C";
inline constexpr const char* kQtR7535C = "QT-R7535C";
inline constexpr const char* kQtR7542C = "QT-R7542C";
inline constexpr const char* kQtR7572C = "QT-R7572C";
inline constexpr const char* kQtR7592C = "QT-R7592C";
inline constexpr const char* kQtR7594C = "QT-R7594C";
// The constant names end in Cl or Cw, but the ids themselves end in upper-case CL and CW; only the
// last letter tells these two apart.
inline constexpr const char* kQtR8542Cl = "QT-R8542CL";
inline constexpr const char* kQtR8542Cw = "QT-R8542CW";
inline constexpr const char* kQtR8562 = "QT-R8562";
inline constexpr const char* kQtR8752C = "QT-R8752C";
inline constexpr const char* kQtR9542Cl = "QT-R9542CL";
inline constexpr const char* kQtR9542Cw = "QT-R9542CW";
inline constexpr const char* kQtR9562Cl = "QT-R9562CL";
inline constexpr const char* kQtR9562Cw = "QT-R9562CW";
inline constexpr const char* kQtRr052 = "QT-RR052";
inline constexpr const char* kQtRr565 = "QT-RR565";
inline constexpr const char* kQtRr567 = "QT-RR567";
inline constexpr const char* kQtRr622 = "QT-RR622";
inline constexpr const char* kR6502 = "R6502";
inline constexpr const char* kR6505 = "R6505";
inline constexpr const char* kR955Dc = "R955DC";
// "WTG 7355" is the start of "WTG 7355U", as "WTG 7955" is of "WTG 7955U" and "WTG 8455" is of
// "WTG 8455FDX"; a test on the leading bytes alone cannot tell these apart.
inline constexpr const char* kWtg7355 = "WTG 7355";
inline constexpr const char* kWtg7355U = "WTG 7355U";
inline constexpr const char* kWtg7955 = "WTG 7955";
inline constexpr const char* kWtg7955U = "WTG 7955U";
inline constexpr const char* kWtg8355 = "WTG 8355";
inline constexpr const char* kWtg8375 = "WTG 8375";
inline constexpr const char* kWtg8455 = "WTG 8455";
inline constexpr const char* kWtg8455Fdx = "WTG 8455FDX";
inline constexpr const char* kWtg8475 = "WTG 8475";
inline constexpr const char* kYv005 = "YV-005";
inline constexpr const char* kYv025 = "YV-025";
inline constexpr const char* kYv055 = "YV-055";

}  // namespace model_names
