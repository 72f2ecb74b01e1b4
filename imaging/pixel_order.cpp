#include "imaging/pixel_order.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define OMBRELAY_X86 1
#endif

namespace imaging {

namespace {

// Byte j of a run of whole pixels takes byte j + 2 (red's place), j (green) or j - 2.
constexpr size_t SourceByte(size_t j) {
    return j + 2 - 2 * (j % 3);
}

void CopyOneByOne(const uint8_t* in, uint8_t* out, size_t first, size_t pixels) {
    for (size_t p = first; p < pixels; ++p) {
        const uint8_t red = in[3 * p];
        const uint8_t green = in[3 * p + 1];
        const uint8_t blue = in[3 * p + 2];
        out[3 * p] = blue;
        out[3 * p + 1] = green;
        out[3 * p + 2] = red;
    }
}

#ifdef OMBRELAY_X86
// In both wide ways a round loads its pixels whole, then stores them; no store overlaps a
// later round's load, so the rounds also work in place.

// Sixteen pixels a round: three 16-byte loads, and each store put together from the
// shuffles of the loads its bytes come from.
struct ShuffleMasks {
    uint8_t of[3][3][16];  // [store][load][byte]: the load's byte, or 0x80 for none
};

constexpr ShuffleMasks MakeShuffleMasks() {
    ShuffleMasks m{};
    for (size_t j = 0; j < 48; ++j) {
        const size_t source = SourceByte(j);
        for (size_t load = 0; load < 3; ++load) {
            m.of[j / 16][load][j % 16] =
                source / 16 == load ? static_cast<uint8_t>(source % 16) : uint8_t{0x80};
        }
    }
    return m;
}

constexpr ShuffleMasks kShuffleMasks = MakeShuffleMasks();

__attribute__((target("ssse3"))) __m128i ShuffleMask(size_t store, size_t load) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(kShuffleMasks.of[store][load]));
}

__attribute__((target("ssse3"))) void CopyShuffled(const uint8_t* in, uint8_t* out, size_t pixels) {
    const __m128i m00 = ShuffleMask(0, 0), m01 = ShuffleMask(0, 1);
    const __m128i m10 = ShuffleMask(1, 0), m11 = ShuffleMask(1, 1), m12 = ShuffleMask(1, 2);
    const __m128i m21 = ShuffleMask(2, 1), m22 = ShuffleMask(2, 2);
    size_t p = 0;
    for (; p + 16 <= pixels; p += 16) {
        const __m128i* from = reinterpret_cast<const __m128i*>(in + 3 * p);
        const __m128i a = _mm_loadu_si128(from);
        const __m128i b = _mm_loadu_si128(from + 1);
        const __m128i c = _mm_loadu_si128(from + 2);
        __m128i* to = reinterpret_cast<__m128i*>(out + 3 * p);
        _mm_storeu_si128(to, _mm_or_si128(_mm_shuffle_epi8(a, m00), _mm_shuffle_epi8(b, m01)));
        _mm_storeu_si128(
            to + 1, _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, m10), _mm_shuffle_epi8(b, m11)),
                                 _mm_shuffle_epi8(c, m12)));
        _mm_storeu_si128(to + 2, _mm_or_si128(_mm_shuffle_epi8(b, m21), _mm_shuffle_epi8(c, m22)));
    }
    CopyOneByOne(in, out, p, pixels);
}

// Sixty-four pixels a round: three 64-byte loads a, b, c; each store a permute of the two
// loads that hold its bytes (a-b, b-c, b-c). Of the middle store's bytes one comes from
// a (byte 65 of the round takes 63), set in by a masked permute.
struct PermuteIndices {
    uint8_t of[3][64];  // [store][byte]: byte of the two loads, 0 to 127
};

constexpr size_t kMiddleFromFirst = 1;  // byte 65 of the round, in the middle store

constexpr PermuteIndices MakePermuteIndices() {
    PermuteIndices m{};
    for (size_t j = 0; j < 64; ++j) {
        m.of[0][j] = static_cast<uint8_t>(SourceByte(j));
        const size_t middle = SourceByte(64 + j);
        m.of[1][j] = static_cast<uint8_t>(j == kMiddleFromFirst ? 0 : middle - 64);
        m.of[2][j] = static_cast<uint8_t>(SourceByte(128 + j) - 64);
    }
    return m;
}

constexpr PermuteIndices kPermuteIndices = MakePermuteIndices();
static_assert(SourceByte(64 + kMiddleFromFirst) == 63);

__attribute__((target("avx512bw,avx512vbmi"))) void CopyPermuted(const uint8_t* in, uint8_t* out,
                                                                 size_t pixels) {
    const __m512i i0 = _mm512_loadu_si512(kPermuteIndices.of[0]);
    const __m512i i1 = _mm512_loadu_si512(kPermuteIndices.of[1]);
    const __m512i i2 = _mm512_loadu_si512(kPermuteIndices.of[2]);
    const __m512i last = _mm512_set1_epi8(63);
    const __mmask64 fromFirst = __mmask64{1} << kMiddleFromFirst;
    size_t p = 0;
    for (; p + 64 <= pixels; p += 64) {
        const uint8_t* from = in + 3 * p;
        const __m512i a = _mm512_loadu_si512(from);
        const __m512i b = _mm512_loadu_si512(from + 64);
        const __m512i c = _mm512_loadu_si512(from + 128);
        const __m512i middle =
            _mm512_mask_permutexvar_epi8(_mm512_permutex2var_epi8(b, i1, c), fromFirst, last, a);
        uint8_t* to = out + 3 * p;
        _mm512_storeu_si512(to, _mm512_permutex2var_epi8(a, i0, b));
        _mm512_storeu_si512(to + 64, middle);
        _mm512_storeu_si512(to + 128, _mm512_permutex2var_epi8(b, i2, c));
    }
    CopyShuffled(in + 3 * p, out + 3 * p, pixels - p);
}
#endif

}  // namespace

bool HasSwapWay(SwapWay way) {
#ifdef OMBRELAY_X86
    static const bool shuffles = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("ssse3") != 0;
    }();
    static const bool permutes = shuffles && __builtin_cpu_supports("avx512bw") != 0 &&
                                 __builtin_cpu_supports("avx512vbmi") != 0;
    switch (way) {
        case SwapWay::OneByOne:
            return true;
        case SwapWay::Shuffles:
            return shuffles;
        case SwapWay::Permutes:
            return permutes;
    }
    return false;
#else
    return way == SwapWay::OneByOne;
#endif
}

void CopyRgbAsBgr(SwapWay way, const uint8_t* in, uint8_t* out, size_t pixels) {
#ifdef OMBRELAY_X86
    if (HasSwapWay(way)) {
        switch (way) {
            case SwapWay::Permutes:
                CopyPermuted(in, out, pixels);
                return;
            case SwapWay::Shuffles:
                CopyShuffled(in, out, pixels);
                return;
            case SwapWay::OneByOne:
                break;
        }
    }
#else
    (void)way;
#endif
    CopyOneByOne(in, out, 0, pixels);
}

void CopyRgbAsBgr(const uint8_t* in, uint8_t* out, size_t pixels) {
    static const SwapWay widest = HasSwapWay(SwapWay::Permutes)   ? SwapWay::Permutes
                                  : HasSwapWay(SwapWay::Shuffles) ? SwapWay::Shuffles
                                                                  : SwapWay::OneByOne;
    CopyRgbAsBgr(widest, in, out, pixels);
}

}  // namespace imaging
