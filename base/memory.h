// Handing freed memory back to the system between large jobs.
#pragma once

#if defined(__GLIBC__)
#include <malloc.h>
#endif

// A sanitizer's allocator replaces glibc's; malloc_trim then walks arenas that were never
// set up (a crash under ASan on two cores, where the pages run on the main thread).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TESSORY_SANITIZED_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define TESSORY_SANITIZED_ALLOCATOR 1
#endif
#endif

namespace tessory {

// glibc keeps a finished page's buffers in its per-thread pools; giving them back keeps the
// resident size to the pages actually in flight. Nothing elsewhere.
inline void release_free_memory() {
#if defined(__GLIBC__) && !defined(TESSORY_SANITIZED_ALLOCATOR)
    malloc_trim(0);
#endif
}

}  // namespace tessory
