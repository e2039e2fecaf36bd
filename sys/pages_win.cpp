#include "sys/pages.h"

#include <windows.h>

void* AllocatePages(std::size_t size) { return VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE); }

void FreePages(void* pages, std::size_t) {
  if (pages) VirtualFree(pages, 0, MEM_RELEASE);
}
