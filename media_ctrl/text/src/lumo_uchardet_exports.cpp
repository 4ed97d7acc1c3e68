// The library exports the character-set detector's C functions under their own names. Each one
// forwards to the system's detector library, looked up once by its shared-object name, so these
// definitions never call themselves.
#include <dlfcn.h>
#include <uchardet.h>

namespace {

// dlsym on this handle searches only that library and its dependencies, so the lookups find the
// detector's own functions rather than these wrappers.
constexpr const char* detector_library = "libuchardet.so.0";

void* detector_symbol(const char* name) {
    // A function-local static, so dlopen runs once on first use and concurrent first calls wait
    // for it. A failed load stays null, and every wrapper then falls back.
    static void* const library = dlopen(detector_library, RTLD_NOW | RTLD_LOCAL);
    return library != nullptr ? dlsym(library, name) : nullptr;
}

template <typename Function>
Function real(const char* name) {
    return reinterpret_cast<Function>(detector_symbol(name));
}

}  // namespace

extern "C" {

uchardet_t uchardet_new(void) {
    // Each wrapper caches its pointer in its own static. A missing symbol or a null detector gives
    // the fallback: null here, -1 for handle_data, an empty string for get_charset and no call for
    // the void ones.
    static const auto function = real<uchardet_t (*)(void)>("uchardet_new");
    return function != nullptr ? function() : nullptr;
}

void uchardet_delete(uchardet_t detector) {
    static const auto function = real<void (*)(uchardet_t)>("uchardet_delete");
    if (function != nullptr && detector != nullptr)
        function(detector);
}

int uchardet_handle_data(uchardet_t detector, const char* data, size_t len) {
    static const auto function =
        real<int (*)(uchardet_t, const char*, size_t)>("uchardet_handle_data");
    return function != nullptr && detector != nullptr ? function(detector, data, len) : -1;
}

void uchardet_data_end(uchardet_t detector) {
    static const auto function = real<void (*)(uchardet_t)>("uchardet_data_end");
    if (function != nullptr && detector != nullptr)
        function(detector);
}

void uchardet_reset(uchardet_t detector) {
    static const auto function = real<void (*)(uchardet_t)>("uchardet_reset");
    if (function != nullptr && detector != nullptr)
        function(detector);
}

const char* uchardet_get_charset(uchardet_t detector) {
    static const auto function = real<const char* (*)(uchardet_t)>("uchardet_get_charset");
    return function != nullptr && detector != nullptr ? function(detector) : "";
}
}
