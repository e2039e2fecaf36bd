// Whole pages straight from the system, for the few large buffers that come
// and go while an install runs (a decoder's window and block buffers). They
// go back to the system the moment they are freed. The C library's heap
// would serve them too, but on Linux its allocator raises the size it maps
// directly to that of the largest block given back so far, and from then on
// keeps every block up to that size of every thread in heaps that stay
// resident after the block is freed. Any thread.
#pragma once

#include <cstddef>

// Null on failure. The pages are zeroed.
void* AllocatePages(std::size_t size);
// `size` as given to AllocatePages.
void FreePages(void* pages, std::size_t size);
