#pragma once
// QX_SANITIZER_ALLOCATOR is defined where a sanitizer replaces malloc (AddressSanitizer,
// ThreadSanitizer, with clang or gcc); its allocator's interface is then included.

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QX_SANITIZER_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QX_SANITIZER_ALLOCATOR 1
#endif

#ifdef QX_SANITIZER_ALLOCATOR
#include <sanitizer/allocator_interface.h>
#endif
