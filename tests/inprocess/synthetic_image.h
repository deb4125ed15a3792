// A module image made in the test's own memory: records laid out as a module would hold them, one
// segment the host may read, write and call, read in place. The walkers take it as they take a
// loaded module, so each rule can be shown on the smallest set of records that breaks it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "host/core/module_image.h"

class SyntheticImage {
public:
    explicit SyntheticImage(std::size_t size = 64 * 1024) : bytes_(new (std::align_val_t{16}) std::uint8_t[size]()), size_(size) {}

    // A zeroed record of type T inside the image; `count` of them in a row.
    template <class T>
    T* New(std::size_t count = 1) {
        used_ = (used_ + 15) & ~std::size_t{15};
        const std::size_t size = sizeof(T) * count;
        if (used_ + size > size_) throw std::bad_alloc();
        T* record = reinterpret_cast<T*>(bytes_.get() + used_);
        used_ += size;
        return record;
    }

    // An address inside the image that counts as code of the module, for routine fields.
    template <class Routine>
    Routine Code() {
        return reinterpret_cast<Routine>(reinterpret_cast<std::uintptr_t>(bytes_.get()));
    }

    gauge_host::ModuleImage image(std::uint8_t access = gauge_host::kRead | gauge_host::kWrite | gauge_host::kExecute) const {
        const auto begin = reinterpret_cast<std::uintptr_t>(bytes_.get());
        return gauge_host::ModuleImage({{begin, begin + size_, access, nullptr}});
    }

    static std::uintptr_t Address(const void* record) { return reinterpret_cast<std::uintptr_t>(record); }

private:
    struct AlignedDelete {
        void operator()(std::uint8_t* bytes) const { ::operator delete[](bytes, std::align_val_t{16}); }
    };
    std::unique_ptr<std::uint8_t[], AlignedDelete> bytes_;
    std::size_t size_;
    std::size_t used_ = 64;  // the first bytes stand in for the module's code
};
