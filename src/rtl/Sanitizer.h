#pragma once

// QM_ADDRESS_SANITIZER is 1 in address-sanitized builds. Memory that would be
// recycled is then handed back to the heap, so that the sanitizer still reports
// use after free and leaks. GCC names the sanitizer with a macro, Clang with a
// feature.
#if defined(__SANITIZE_ADDRESS__)
#define QM_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QM_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef QM_ADDRESS_SANITIZER
#define QM_ADDRESS_SANITIZER 0
#endif
