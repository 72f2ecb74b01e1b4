/*
 * Checks the shading stores' image codecs and helpers without a scanner. The fixture binds one
 * store of each family to a shared context. It then routes Image, Decode and Encode by
 * ShadingFamilyOf to the R7542C or R7572C store, or, for the default family, to the base store's
 * pixel-word or segment layout as UsesPixelWordLayout picks. Most tests write bytes or array
 * values, run one direction of the codec, check the other side, then go back and compare with what
 * they started from. Bind has to come first in each test, since it sets the model code the
 * dispatch reads and has each store allocate its buffers.
 */
#include "imaging/shading_data.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "imaging/shading_data_r7542c.h"
#include "imaging/shading_data_r7572c.h"
#include "imaging/shading_models.h"
#include "scanner/scanner_context.h"
#include "unittests/imaging/imaging_fixture.h"

namespace {

// One store of each family, bound to a context of the chosen model.
class ShadingStores : public ImagingTest {
protected:
    // Shared by all three stores through Init; Bind rewrites its model code and product id, and
    // the dispatch helpers read the model code back from it.
    CScannerContext context;
    std::unique_ptr<CShadingData> base = std::make_unique<CShadingData>();
    std::unique_ptr<CShadingDataR7542C> r7542c = std::make_unique<CShadingDataR7542C>();
    std::unique_ptr<CShadingDataR7572C> r7572c = std::make_unique<CShadingDataR7572C>();

    // Every store is rebound and reallocated on each call, so a loop can switch models between
    // cases. A failing ASSERT_EQ here returns from this helper only; the calling test goes on.
    void Bind(uint8_t model, const char* productId = "") {
        context.modelCode = model;
        // The "%s" format copies at most sizeof - 1 characters and always terminates the id; the
        // empty default clears an id left by an earlier Bind.
        std::snprintf(context.productId, sizeof context.productId, "%s", productId);
        base->Init(&context);
        r7542c->Init(&context);
        r7572c->Init(&context);
        ASSERT_EQ(base->AllocArrays(), 1);
        ASSERT_EQ(r7542c->AllocBuffers(), 1);
        ASSERT_EQ(r7572c->AllocBuffers(), 1);
    }
    // The Default case breaks out of the switch so the default family falls through to the base
    // store's image.
    std::span<uint8_t> Image() {
        switch (ShadingFamilyOf(context.modelCode)) {
            case ShadingFamily::R7542C:
                return r7542c->Image();
            case ShadingFamily::R7572C:
                return r7572c->Image();
            case ShadingFamily::Default:
                break;
        }
        return base->Image();
    }
    // Block families have one codec each; the default family has two layouts, pixel words for
    // model 38 and segments for model 20, as the tests below expect.
    void Decode() {
        switch (ShadingFamilyOf(context.modelCode)) {
            case ShadingFamily::R7542C:
                return r7542c->DecodeImage();
            case ShadingFamily::R7572C:
                return r7572c->DecodeImage();
            case ShadingFamily::Default:
                break;
        }
        UsesPixelWordLayout(context.modelCode) ? base->DecodePixelWordLayout()
                                               : base->DecodeSegmentLayout();
    }
    void Encode() {
        switch (ShadingFamilyOf(context.modelCode)) {
            case ShadingFamily::R7542C:
                return r7542c->EncodeImage();
            case ShadingFamily::R7572C:
                return r7572c->EncodeImage();
            case ShadingFamily::Default:
                break;
        }
        UsesPixelWordLayout(context.modelCode) ? base->EncodePixelWordLayout()
                                               : base->EncodeSegmentLayout();
    }
    // Copies the span's bytes so a later Encode or Decode cannot change the snapshot being
    // compared.
    std::vector<uint8_t> ImageCopy() {
        std::span<uint8_t> image = Image();
        return {image.begin(), image.end()};
    }
};

using ArrayOf =
    std::function<const ShadingArray&(CShadingData&, CShadingDataR7542C&, CShadingDataR7572C&)>;
// One expected decoded value: array picks the checked array out of whichever store holds it, and
// pixel indexes into it.
struct Expected {
    ArrayOf array;
    size_t pixel;
    uint16_t value;
};
// bytes are written into the bound model's image at offset before decoding; encoded may differ
// from bytes where the codec writes a value back in its own form.
struct CodecCase {
    const char* name;
    uint8_t model;
    size_t offset;
    std::vector<uint8_t> bytes;
    std::vector<Expected> values;
    std::vector<uint8_t> encoded;  // the bytes at offset after encoding the arrays back
};

// Each accessor ignores the stores it does not read; these three return colours 0, 1 and 2 of the
// user half's front triple 1.
const ShadingArray& UserFrontR(CShadingData& s, CShadingDataR7542C&, CShadingDataR7572C&) {
    return s.user.front1.colour[0];
}
const ShadingArray& UserFrontG(CShadingData& s, CShadingDataR7542C&, CShadingDataR7572C&) {
    return s.user.front1.colour[1];
}
const ShadingArray& UserFrontB(CShadingData& s, CShadingDataR7542C&, CShadingDataR7572C&) {
    return s.user.front1.colour[2];
}
const ShadingArray& Block2FrontR(CShadingData&, CShadingDataR7542C& s, CShadingDataR7572C&) {
    return s.blocks[2].front.array[0];
}
// Block 8 of the R7572C store, which the 42/43 case expects at image offset 8 * 0x10000.
const ShadingArray& Block8R(CShadingData&, CShadingDataR7542C&, CShadingDataR7572C& s) {
    return s.blocks[8].array[0];
}

TEST_F(ShadingStores, CodecEdgeCases) {
    // Case one traced: bytes 78 56 34 D2 form the little-endian word 0xD2345678. Bits 0-9 give
    // 0x278, bits 10-19 give 0x115, bits 20-29 give 0x123, and the top byte comes back as 0x12
    // with bits 30-31 cleared. Case two reads 0x00300801 big-endian into 1, 2 and 3 at pixels 0,
    // 1872 and 3744. Case four reads the same word little-endian into pixels 0, 864 and 1728 of a
    // 2592-pixel block. In case three the three 1023s are written back as FF FF FF FF, not as the
    // bytes read.
    const CodecCase cases[] = {
        {"pixel word: bits 30-31 read as don't-care and written as 0",
         38,
         0x20000 + 0x08000,
         {0x78, 0x56, 0x34, 0xD2},
         {{UserFrontR, 0, 0x278}, {UserFrontG, 0, 0x115}, {UserFrontB, 0, 0x123}},
         {0x78, 0x56, 0x34, 0x12}},
        {"segment: a big-endian word holds three segments",
         20,
         0x20000 + 0x7800,
         {0x00, 0x30, 0x08, 0x01},
         {{UserFrontR, 0, 1}, {UserFrontR, 1872, 2}, {UserFrontR, 3744, 3}},
         {0x00, 0x30, 0x08, 0x01}},
        {"segment: FF FF FF 3F is three erased values",
         20,
         0x20000 + 0x7800,
         {0xFF, 0xFF, 0xFF, 0x3F},
         {{UserFrontR, 0, 1023}, {UserFrontR, 1872, 1023}, {UserFrontR, 3744, 1023}},
         {0xFF, 0xFF, 0xFF, 0xFF}},
        {"40/41: a little-endian word holds pixels j, j + N/3, j + 2N/3",
         40,
         0x20000,
         {0x01, 0x08, 0x30, 0x00},
         {{Block2FrontR, 0, 1}, {Block2FrontR, 864, 2}, {Block2FrontR, 1728, 3}},
         {0x01, 0x08, 0x30, 0x00}},
        {"42/43: little-endian 16-bit values",
         42,
         8 * 0x10000,
         {0x34, 0x12},
         {{Block8R, 0, 0x1234}},
         {0x34, 0x12}},
    };
    // Each case rebinds, so the previous case's model does not steer this one's dispatch.
    for (const CodecCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bind(c.model);
        // The bytes land in the image that Image() picks for this model, at the case's offset.
        std::copy(c.bytes.begin(), c.bytes.end(), Image().begin() + c.offset);
        Decode();
        for (const Expected& e : c.values) {
            EXPECT_EQ(e.array(*base, *r7542c, *r7572c)[e.pixel], e.value) << "pixel " << e.pixel;
        }
        Encode();
        std::span<uint8_t> image = Image();
        // Only encoded.size() bytes from the offset are compared, so the rest of the re-encoded
        // image does not matter here.
        EXPECT_EQ(std::vector<uint8_t>(image.begin() + c.offset,
                                       image.begin() + c.offset + c.encoded.size()),
                  c.encoded);
    }
}

// Fills every array that the layout stores with random values of the given width.
void Randomize(std::mt19937& random, ShadingArray& array, size_t count, uint32_t mask) {
    // count may be less than the array's size, and values past it are left as they were. Mask
    // 0x3FF gives 10-bit values and 0xFF gives bytes.
    for (size_t i = 0; i < count; ++i) {
        array[i] = static_cast<uint16_t>(random() & mask);
    }
}

TEST_F(ShadingStores, RandomArraysComeBackEqualAndTheImageByteForByte) {
    // Fixed seed, so any failure repeats with the same data.
    std::mt19937 random(42);
    for (uint8_t model : {38, 20, 40, 42}) {
        SCOPED_TRACE(model);
        Bind(model);
        // Model 38 uses the pixel-word layout, the others kSegmentPixels; for 40 and 42 these base
        // arrays are filled, but Encode goes to a block store.
        const size_t pixels =
            model == 38 ? CShadingData::kPixelWordPixels : CShadingData::kSegmentPixels;
        // Length of each half's front and back byte arrays: 16384 bytes in the pixel-word layout,
        // 4096 in the segment layout.
        const size_t bytes = model == 38 ? 16384 : 4096;
        // Both halves, all four triples and every colour are filled, whichever store the model
        // encodes.
        for (CShadingData::Half* half : {&base->factory, &base->user}) {
            for (ShadingTriple* t : {&half->front1, &half->back1, &half->front2, &half->back2}) {
                for (ShadingArray& a : t->colour) {
                    Randomize(random, a, pixels, 0x3FF);
                }
            }
            Randomize(random, half->frontBytes, bytes, 0xFF);
            Randomize(random, half->backBytes, bytes, 0xFF);
        }
        // Each of the four R7542C blocks is filled up to its own PixelsOfBlock width, and every
        // face gets kParamBytes random parameter bytes.
        for (int b = 0; b < 4; ++b) {
            for (CShadingDataR7542C::Face* f :
                 {&r7542c->blocks[b].front, &r7542c->blocks[b].back}) {
                for (ShadingArray& a : f->array) {
                    Randomize(random, a, CShadingDataR7542C::PixelsOfBlock(b), 0x3FF);
                }
                Randomize(random, f->params, CShadingDataR7542C::kParamBytes, 0xFF);
            }
        }
        // The R7572C blocks get their values by decoding a random image, so on 42 that image
        // itself must come back unchanged through the encodes below.
        if (model == 42) {
            // No packing: any image decodes and encodes back unchanged.
            for (uint8_t& byte : Image()) {
                byte = static_cast<uint8_t>(random());
            }
            Decode();
        }
        // Snapshots taken before any encode: the base store is copied whole, the block stores only
        // through their blocks, which are all that is compared later.
        auto base0 = std::make_unique<CShadingData>(*base);
        auto r7542c0 = std::make_unique<CShadingDataR7542C>();
        r7542c0->blocks = r7542c->blocks;
        auto r7572c0 = std::make_unique<CShadingDataR7572C>();
        r7572c0->blocks = r7572c->blocks;
        // Encode, snapshot the image, then decode and encode again. The second image must equal
        // the first byte for byte, and the decoded arrays must equal the snapshots, so neither
        // direction loses bits.
        Encode();
        const std::vector<uint8_t> image = ImageCopy();
        Decode();
        Encode();
        EXPECT_EQ(ImageCopy(), image);
        // A sample of arrays from each store and half is compared, not every one.
        EXPECT_EQ(base->factory.front1.colour[2], base0->factory.front1.colour[2]);
        EXPECT_EQ(base->user.back2.colour[0], base0->user.back2.colour[0]);
        EXPECT_EQ(base->user.backBytes, base0->user.backBytes);
        for (int b = 0; b < 4; ++b) {
            EXPECT_EQ(r7542c->blocks[b].back.array[3], r7542c0->blocks[b].back.array[3]);
            EXPECT_EQ(r7542c->blocks[b].front.params, r7542c0->blocks[b].front.params);
        }
        // Runs over all kBlocks, user blocks included, and also compares each block's extra data.
        for (size_t b = 0; b < CShadingDataR7572C::kBlocks; ++b) {
            EXPECT_EQ(r7572c->blocks[b].array[0], r7572c0->blocks[b].array[0]);
            EXPECT_EQ(r7572c->blocks[b].extra, r7572c0->blocks[b].extra);
        }
    }
}

TEST_F(ShadingStores, ErasedAreasDecodeToErasedValuesAndEncodeBackErased) {
    for (uint8_t model : {20, 40, 42}) {
        SCOPED_TRACE(model);
        Bind(model);
        // An image of all 0xFF stands for erased flash. The checks below expect 10-bit values to
        // read 1023, byte arrays 255 and R7572C 16-bit values 0xFFFF.
        std::fill(Image().begin(), Image().end(), 0xFF);
        Decode();
        switch (ShadingFamilyOf(model)) {
            case ShadingFamily::Default:
                // 7487 is 24 * 312 - 1, the last segment position, and 4095 is the last byte of a
                // 4096-byte array.
                EXPECT_EQ(base->user.back1.colour[1][7487], 1023);
                EXPECT_EQ(base->factory.frontBytes[4095], 255);
                break;
            case ShadingFamily::R7542C:
                EXPECT_EQ(r7542c->blocks[3].back.array[2][5183], 1023);
                EXPECT_EQ(r7542c->blocks[0].back.params[511], 255);
                break;
            case ShadingFamily::R7572C:
                EXPECT_EQ(r7572c->blocks[11].array[3][5183], 0xFFFF);
                break;
        }
        Encode();
        // Encoding those decoded values must rebuild the erased image exactly.
        EXPECT_EQ(ImageCopy(), std::vector<uint8_t>(Image().size(), 0xFF));
    }
}

// Uses the segment layout of model 20 and calls its encoder directly.
TEST_F(ShadingStores, SegmentPositionOfErasedValuesIsWrittenAsErasedBytes) {
    Bind(20);
    // Both user front triples hold 5 in every colour, so only the 1023s set next can produce
    // erased bytes.
    for (ShadingTriple* t : {&base->user.front1, &base->user.front2}) {
        for (ShadingArray& a : t->colour) {
            std::fill(a.begin(), a.end(), 5);
        }
    }
    // 312 is the stride between segments, so this sets position 7 in each of the 24 segments.
    for (size_t segment = 0; segment < 24; ++segment) {
        base->user.front1.colour[1][segment * 312 + 7] = 1023;  // position 7 of G
    }
    base->EncodeSegmentLayout();
    // 0x20000 is the user half. The 32 bytes at 0xA000 + 32 * 7 are the ones the test expects for
    // position 7, and every G value at that position is 1023.
    const uint8_t* record = base->Image().data() + 0x20000 + 0xA000 + 32 * 7;
    EXPECT_EQ(std::vector<uint8_t>(record, record + 32), std::vector<uint8_t>(32, 0xFF));
    EXPECT_NE(record[32], 0xFF);  // position 8 packs normally
}

// Uses block 2 front array 0 of model 40. Its 2592 values pack three to a 4-byte word: 864 words,
// or 3456 bytes from 0x20000.
TEST_F(ShadingStores, OnlyAnArrayOfErasedValuesPacksErased) {
    struct Case {
        const char* name;
        std::function<uint16_t(size_t)> value;
        bool erased;
    };
    const Case cases[] = {
        {"all 1023", [](size_t) { return uint16_t{1023}; }, true},
        {"all 0", [](size_t) { return uint16_t{0}; }, false},
        {"0 and 1023", [](size_t i) { return uint16_t(i % 2 ? 1023 : 0); }, false},
        {"one 5 among 1023s", [](size_t i) { return uint16_t(i == 100 ? 5 : 1023); }, false},
    };
    Bind(40);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShadingArray& array = r7542c->blocks[2].front.array[0];
        for (size_t i = 0; i < 2592; ++i) {
            array[i] = c.value(i);
        }
        // Copy of the values written, so the decode after the encode can be compared with them.
        const ShadingArray written = array;
        r7542c->EncodeImage();
        const uint8_t* bytes = r7542c->Image().data() + 0x20000;
        // Only the all-1023 case may leave every packed byte at 0xFF; all zeros, alternating
        // values or a single 5 must pack normally.
        EXPECT_EQ(std::all_of(bytes, bytes + 3456, [](uint8_t b) { return b == 0xFF; }), c.erased);
        r7542c->DecodeImage();
        EXPECT_EQ(array, written);
    }
}

// Default flash address per model, then a [Debug] ShadingDataAddress setting that replaces it.
TEST_F(ShadingStores, FlashAddressByModelAndByDebugSetting) {
    const std::pair<uint8_t, uint32_t> cases[] = {{13, 0x180000}, {20, 0x180000}, {29, 0x180000},
                                                  {30, 0x0C0000}, {38, 0x0C0000}, {40, 0x1B0000},
                                                  {41, 0x1B0000}, {42, 0x740000}, {43, 0x740000}};
    for (auto [model, address] : cases) {
        Bind(model);
        const uint32_t got =
            ShadingFamilyOf(model) == ShadingFamily::R7542C   ? r7542c->GetFlashAddress()
            : ShadingFamilyOf(model) == ShadingFamily::R7572C ? r7572c->GetFlashAddress()
                                                              : base->GetFlashAddress();
        EXPECT_EQ(got, address) << int(model);
    }
    // 1835008 is 0x1C0000 in decimal; after Bind(42) all three stores report it instead of
    // 0x740000.
    WriteIni("[Debug]\r\nShadingDataAddress=1835008\r\n");
    Bind(42);
    EXPECT_EQ(base->GetFlashAddress(), 0x1C0000u);
    EXPECT_EQ(r7542c->GetFlashAddress(), 0x1C0000u);
    EXPECT_EQ(r7572c->GetFlashAddress(), 0x1C0000u);
}

// On model 38 the image holds a factory half at 0 and a user half at 0x20000, with each half's
// version byte at 0xFF01, as the next lines use.
TEST_F(ShadingStores, UserHalfOfTheDefaultFamilyAndTheFactoryCopy) {
    Bind(38);
    base->Image()[0x08000] = 0x05;            // factory front triple 1 R pixel 0
    base->Image()[0x20000 + 0x0C000] = 0x44;  // user front byte array
    base->Image()[0x20000 + 0xFF01] = 9;      // the user half's version byte
    EXPECT_EQ(base->VersionByte(1), 9);
    // After the copy, the user version byte reads 0 and the factory's 5 at 0x08000 reaches the
    // user half, as the decode below shows.
    base->CopyFactoryToUser();
    EXPECT_EQ(base->VersionByte(1), 0);
    // With the buffers freed, DecodeUserHalf sizes the user colour arrays to kWorkArrayValues
    // itself and leaves the byte arrays empty.
    base->FreeBuffers();
    ASSERT_EQ(base->DecodeUserHalf(), 1);
    EXPECT_EQ(base->user.front1.colour[0].size(), CShadingData::kWorkArrayValues);
    EXPECT_EQ(base->user.front1.colour[0][0], 5);
    EXPECT_TRUE(base->user.frontBytes.empty());  // the byte arrays are not decoded
    EXPECT_FALSE(ScanLogHas("DumpShading0.csv"));
    // Only with debugFlag set does the decode write DumpShading0.csv to the scan log: 6144 CRLF
    // lines of 12 values, the first starting with the 5.
    base->debugFlag = 1;
    ASSERT_EQ(base->DecodeUserHalf(), 1);
    const std::string dump = ScanLogFile("DumpShading0.csv");
    EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 6144);
    EXPECT_EQ(dump.substr(0, dump.find('\n') + 1), "5,0,0,0,0,0,0,0,0,0,0,0\r\n");
}

// Model 20 is bound, but the base and R7542C gain tables are computed from arrays set directly,
// and both 10-bit stores must agree on each pair.
TEST_F(ShadingStores, GainTablesOfTheTenAndSixteenBitFamilies) {
    Bind(20);
    const std::pair<uint16_t, uint16_t> tenBit[] = {{0, 1023}, {1023, 341}, {65535, 7}, {512, 511}};
    for (size_t i = 0; i < std::size(tenBit); ++i) {
        base->factory.back1.colour[2][i] = tenBit[i].first;
        r7542c->blocks[1].front.array[1][i] = tenBit[i].first;
    }
    base->ComputeGainTables();
    r7542c->ComputeGainTables();
    for (size_t i = 0; i < std::size(tenBit); ++i) {
        EXPECT_EQ(base->gainBack.colour[2][i], tenBit[i].second);
        EXPECT_EQ(r7542c->gains[1][0].colour[1][i], tenBit[i].second);  // 600 dpi front G
    }
    // Every 16-bit pair fits floor(134217727 / v) limited to 65535, with 0 giving 65535. For
    // example, 134217727 / 4096 is 32767.99, so the gain is 32767.
    const std::pair<uint16_t, uint16_t> sixteenBit[] = {
        {0, 65535}, {2048, 65535}, {2049, 65503}, {4096, 32767}, {0xFFFF, 2048}};
    for (size_t i = 0; i < std::size(sixteenBit); ++i) {
        r7572c->blocks[0].array[2][i] = sixteenBit[i].first;  // 600 dpi front B
        r7572c->blocks[4].array[0][i] = sixteenBit[i].first;  // gray front
        r7572c->blocks[4].array[3][i] = 7;                    // carried, never a gain
    }
    r7572c->ComputeGainTables();
    for (size_t i = 0; i < std::size(sixteenBit); ++i) {
        EXPECT_EQ(r7572c->gains[CShadingDataR7572C::k600Dpi][0].colour[2][i], sixteenBit[i].second);
        EXPECT_EQ(r7572c->gains[CShadingDataR7572C::k600DpiGray][0].colour[0][i],
                  sixteenBit[i].second);
    }
    // The gray gain triple fills colour 0 only; colours 1 and 2 stay zero.
    const ShadingTriple& gray = r7572c->gains[CShadingDataR7572C::k600DpiGray][0];
    EXPECT_TRUE(std::all_of(gray.colour[1].begin(), gray.colour[1].end(),
                            [](uint16_t v) { return v == 0; }));
    EXPECT_TRUE(std::all_of(gray.colour[2].begin(), gray.colour[2].end(),
                            [](uint16_t v) { return v == 0; }));
    // Pixel 2592 of the filtered gray gain, past the five inputs set, is expected at 65535.
    ASSERT_EQ(r7572c->MedianFilterGains(31), 1);
    EXPECT_EQ(r7572c->filtered[CShadingDataR7572C::k600DpiGray][0].colour[0][2592], 65535);
}

// IsOemModel follows only the product id given to Bind, and only partner products get a record on
// block 2's back face.
TEST_F(ShadingStores, PartnerProductsAndTheirRecords) {
    const std::pair<const char*, int> products[] = {{"Lumifold 2992", 1},
                                                    {"Lumifold 2992XR", 1},
                                                    {"Lumifold 2945", 1},
                                                    {"Lumifold 2990", 0},
                                                    {"", 0}};
    for (auto [product, oem] : products) {
        Bind(40, product);
        EXPECT_EQ(r7542c->IsOemModel(), oem) << product;
        EXPECT_EQ(r7542c->blocks[2].back.record.empty(), oem == 0);
    }
    // Record words are big-endian at their byte offsets; version 6 at 0, gains at 74-78.
    Bind(41, "Lumifold 2992");
    // Points at the user half's front parameter bytes. 0x00 0x06 makes record word 0 the version
    // 6, and bytes 74-79 give words 37-39 the gain 1000 (0x03E8).
    uint8_t* params = r7542c->Image().data() + 0x20000 + CShadingDataR7542C::kFrontParams;
    const uint8_t record[] = {0x00, 0x06};
    std::copy(record, record + 2, params);
    for (int c = 0; c < 3; ++c) {
        params[74 + 2 * c] = 0x03;  // 1000
        params[75 + 2 * c] = 0xE8;
    }
    params[6] = 0xAB;  // between record words: kept as it is
    // Decoding reads those bytes into block 2's front record.
    r7542c->DecodeUserHalf();
    EXPECT_EQ(r7542c->blocks[2].front.record[0], 6);
    EXPECT_EQ(r7542c->blocks[2].front.record[37], 1000);
    const uint8_t front[] = {200, 200, 200}, back[] = {190, 210, 200};
    std::vector<uint8_t> frontLine, backLine;
    for (int x = 0; x < 10; ++x) {
        frontLine.insert(frontLine.end(), front, front + 3);
        backLine.insert(backLine.end(), back, back + 3);
    }
    // Uses slot 0 with front and back ranges [2, 8) of 10-pixel lines, giving front averages 200
    // and back averages 190, 210 and 200. The encode then scales each gain by back over front:
    // 1000 * 190 / 200 = 950 and 1000 * 210 / 200 = 1050.
    r7542c->StoreBandAverages(0, 2, 8, 2, 8, frontLine, backLine);
    ASSERT_EQ(r7542c->EncodeUserHalf(), 1);
    EXPECT_EQ(params[74] << 8 | params[75], 950);
    EXPECT_EQ(params[76] << 8 | params[77], 1050);
    EXPECT_EQ(params[78] << 8 | params[79], 1000);
    EXPECT_EQ(params[0] << 8 | params[1], 6);
    // The byte at 6 sits between record words and must survive the encode.
    EXPECT_EQ(params[6], 0xAB);
}

TEST_F(ShadingStores, RescaleGainsCases) {
    struct Case {
        const char* name;
        uint16_t version;
        uint16_t gains[3];
        uint8_t averages[6];  // front 0-2, back 0-2
        uint16_t expected[3];
    };
    // In the last case, 300 * 255 / 1 = 76500 is limited to 65535, and 20000 * 1 / 255 = 78.4
    // truncates to 78.
    const Case cases[] = {
        {"version 6 follows back / front",
         6,
         {1000, 1000, 1000},
         {200, 200, 200, 190, 210, 200},
         {950, 1050, 1000}},
        {"version 5 stays",
         5,
         {1000, 1000, 1000},
         {200, 200, 200, 190, 210, 200},
         {1000, 1000, 1000}},
        {"a zero gain leaves the record",
         6,
         {1000, 0, 1000},
         {200, 200, 200, 190, 210, 200},
         {1000, 0, 1000}},
        {"a zero front average leaves the record",
         6,
         {1000, 1000, 1000},
         {200, 0, 200, 190, 210, 200},
         {1000, 1000, 1000}},
        // 65535 * 255 * 1000 does not fit 32 bits; the gain stops at 65535.
        {"large gains in 64 bits, limited",
         6,
         {65535, 300, 20000},
         {1, 1, 255, 255, 255, 1},
         {65535, 65535, 78}},
    };
    Bind(40);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A zeroed record of kRecordWords words: word 0 is the version and words 37-39 are the
        // three gains.
        ShadingArray record(CShadingDataR7542C::kRecordWords);
        record[0] = c.version;
        std::copy(c.gains, c.gains + 3, record.begin() + 37);
        // The six bytes go to slot 1, which RescaleGains(1, ...) then reads: front averages first,
        // then back.
        std::copy(c.averages, c.averages + 6, r7542c->referenceAverages[1]);
        r7542c->RescaleGains(1, record);
        EXPECT_EQ(std::vector<uint16_t>(record.begin() + 37, record.begin() + 40),
                  std::vector<uint16_t>(c.expected, c.expected + 3));
    }
}

TEST_F(ShadingStores, BandAveragesPerFaceAndRange) {
    Bind(40);
    std::vector<uint8_t> front = {10, 20, 30, 12, 22, 32, 200, 200, 200};
    std::vector<uint8_t> back = {1, 2, 3, 3, 4, 5};
    // After the slot come front and back pixel ranges, both half-open. Front [1, 1) is empty and
    // averages to 0; back [0, 2) gives (1+3)/2, (2+4)/2, (3+5)/2 = 2, 3, 4.
    r7542c->StoreBandAverages(1, 1, 1, 0, 2, front, back);
    EXPECT_EQ(std::vector<uint8_t>(r7542c->referenceAverages[1], r7542c->referenceAverages[1] + 6),
              (std::vector<uint8_t>{0, 0, 0, 2, 3, 4}));
    // Front [0, 2) averages pixels 0 and 1: (10+12)/2 = 11, then 21 and 31.
    r7542c->StoreBandAverages(0, 0, 2, 0, 99, front, back);  // the back range ends at its line
    EXPECT_EQ(std::vector<uint8_t>(r7542c->referenceAverages[0], r7542c->referenceAverages[0] + 6),
              (std::vector<uint8_t>{11, 21, 31, 2, 3, 4}));
    // Slot 0 is left as it was, front included: a front average over [0, 3) would be 74, yet 11
    // stays.
    r7542c->StoreBandAverages(0, 0, 3, 0, 2, front, {});  // a missing line changes nothing
    EXPECT_EQ(r7542c->referenceAverages[0][0], 11);
}

// Both checks pass with only the user blocks filled (R7542C blocks 2-3 and R7572C blocks 6
// onward), so the factory blocks are not counted.
TEST_F(ShadingStores, NoZeroValueInTheUserBlocks) {
    Bind(40);
    for (int b = 2; b < 4; ++b) {
        for (auto* face : {&r7542c->blocks[b].front, &r7542c->blocks[b].back}) {
            for (ShadingArray& a : face->array) {
                std::fill(a.begin(), a.end(), 1);
            }
        }
    }
    for (size_t b = 6; b < CShadingDataR7572C::kBlocks; ++b) {
        for (ShadingArray& a : r7572c->blocks[b].array) {
            std::fill(a.begin(), a.end(), 1);
        }
    }
    EXPECT_EQ(r7542c->HasNoZeroValue(), 1);
    EXPECT_EQ(r7572c->HasNoZeroValue(), 1);
    r7542c->blocks[2].front.array[3][0] = 0;    // the carried array does not count
    r7542c->blocks[2].back.array[0][2592] = 0;  // nor a pixel past the block's width
    r7572c->blocks[10].array[1][0] = 0;         // nor an unused slot of a gray block
    EXPECT_EQ(r7542c->HasNoZeroValue(), 1);
    EXPECT_EQ(r7572c->HasNoZeroValue(), 1);
    // The last pixels of block 3 and block 11 are counted, so one zero there turns each result to
    // 0.
    r7542c->blocks[3].back.array[2][5183] = 0;
    r7572c->blocks[11].array[0][5183] = 0;
    EXPECT_EQ(r7542c->HasNoZeroValue(), 0);
    EXPECT_EQ(r7572c->HasNoZeroValue(), 0);
}

}  // namespace
