// Memory figures and page allocation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

// Physical memory available to new allocations, in bytes (64-bit).
int64_t AvailablePhysicalMemory();
// Physical memory and swap together, in bytes: more than this can never be
// in use at once. 0 when unknown.
int64_t TotalVirtualMemory();

// Whole pages, zero-filled, that remember their own size; PageFree takes only
// the pointer. PageAlloc returns nullptr when the system refuses.
void* PageAlloc(size_t Size);
void PageFree(void* Ptr);

// Blocks for large pixel buffers, aligned to 2 MB and asking for transparent
// huge pages, so that first touching a screen-sized buffer faults a few times
// instead of thousands. They are left out of forked children: a child that
// only starts another program would otherwise make every later write to the
// buffer fault again (copy on write). A few freed blocks are kept and given
// again to requests of the same length, so a block is zero-filled only when
// new. nullptr when the system refuses. Free with the size that was asked for.
void* LargeBlockAlloc(size_t Size);
void LargeBlockFree(void* Ptr, size_t Size);

// Pixel buffers of at least this many bytes come from LargeBlockAlloc.
constexpr size_t kLargeBlockMin = size_t(2) << 20;

// A vector allocator for pixel buffers: large ones from LargeBlockAlloc (not
// in sanitised builds, where the heap's bounds checks matter more), and
// elements default-initialised, since every pixel is written before use.
template <class T>
struct TPixelAllocator {
    using value_type = T;
    TPixelAllocator() = default;
    template <class U>
    TPixelAllocator(const TPixelAllocator<U>&) noexcept
    {
    }
    T* allocate(size_t N)
    {
        if (N > SIZE_MAX / sizeof(T))
            throw std::bad_alloc();
        size_t bytes = N * sizeof(T);
        if (UseLargeBlock(bytes)) {
            if (void* p = LargeBlockAlloc(bytes))
                return static_cast<T*>(p);
            throw std::bad_alloc();
        }
        return static_cast<T*>(::operator new(bytes));
    }
    void deallocate(T* P, size_t N) noexcept
    {
        if (UseLargeBlock(N * sizeof(T)))
            LargeBlockFree(P, N * sizeof(T));
        else
            ::operator delete(P);
    }
    template <class U>
    void construct(U* P) noexcept(std::is_nothrow_default_constructible_v<U>)
    {
        ::new (static_cast<void*>(P)) U;
    }
    template <class U, class... A>
    void construct(U* P, A&&... Args)
    {
        ::new (static_cast<void*>(P)) U(std::forward<A>(Args)...);
    }
    template <class U>
    bool operator==(const TPixelAllocator<U>&) const noexcept
    {
        return true;
    }

private:
    static bool UseLargeBlock(size_t Bytes)
    {
#if defined(__SANITIZE_ADDRESS__)
        (void)Bytes;
        return false;
#else
        return Bytes >= kLargeBlockMin;
#endif
    }
};
