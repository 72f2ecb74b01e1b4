// The shading CSV readers of one store over arbitrary bytes: the first byte chooses the raw
// or the value form, the rest is the file. A file that is taken is encoded into the image
// and decoded again, as Put and the conversions do. The store is allocated once.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "imaging/shading_data.h"
#include "imaging/shading_data_r7542c.h"
#include "imaging/shading_data_r7572c.h"

namespace {

// Allocates the store's buffers once; later reads reuse them as a store's job does.
template <class T>
bool Allocate(T& store) {
    if constexpr (requires { store.AllocArrays(); }) {
        return store.AllocArrays();
    } else {
        return store.AllocBuffers();
    }
}

// What Put and the conversions do with a file that was taken.
template <class T>
void Convert(T& store, const std::string& path, bool raw) {
    if (!(raw ? store.ReadRawCsv(path, 0) : store.ReadValueCsv(path, 0))) {
        return;
    }
    if constexpr (requires { store.EncodeImage(); }) {
        if (!raw) {
            store.EncodeImage();
        }
        store.DecodeImage();
    } else if (raw) {
        store.DecodeSegmentLayout();
    } else {
        store.EncodeSegmentLayout();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    static const std::string path = "/tmp/fuzz_shading_csv_" + std::to_string(getpid()) + ".csv";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return 0;
    }
    std::fwrite(data + 1, 1, size - 1, file);
    std::fclose(file);
    static SHADING_STORE* store = [] {
        auto* made = new SHADING_STORE;
        made->Init(nullptr);
        if (!Allocate(*made)) {
            std::abort();
        }
        return made;
    }();
    Convert(*store, path, data[0] & 1);
    return 0;
}
