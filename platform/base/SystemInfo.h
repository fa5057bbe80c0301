// Memory figures and page allocation.
#pragma once

#include <cstddef>
#include <cstdint>

// Physical memory available to new allocations, in bytes (64-bit).
int64_t AvailablePhysicalMemory();
// Physical memory and swap together, in bytes: more than this can never be
// in use at once. 0 when unknown.
int64_t TotalVirtualMemory();

// Whole pages, zero-filled, that remember their own size; PageFree takes only
// the pointer. PageAlloc returns nullptr when the system refuses.
void* PageAlloc(size_t Size);
void PageFree(void* Ptr);
