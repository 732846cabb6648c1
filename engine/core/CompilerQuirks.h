#pragma once
// Silencing a compiler's known false positives where, and only where, they are met.
//
// GCC 12 (Debian 12's default compiler) reports overlapping or overflowing copies deep inside
// the standard library's inlined std::string and std::vector copies (-Wrestrict,
// -Wstringop-overflow) for code that copies nothing out of bounds: its middle end follows
// paths with impossible sizes (2^63 bytes and more, as its messages say) that can never run.
// GCC's own bug tracker lists them as regressions of 12; clang has neither warning. A place
// that trips one is wrapped, with the warning named, so the rest of the build keeps it:
//
//   ENG_GCC_FALSE_POSITIVE_BEGIN("-Wrestrict")  // std::string assignment in GCC 12
//   ... code ...
//   ENG_GCC_FALSE_POSITIVE_END
//
// The pragma has to sit at the outermost code of the inlined chain the warning names (the
// project's own function), not inside the library header.

#define ENG_PRAGMA_TEXT(x) _Pragma(#x)

#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#define ENG_GCC_FALSE_POSITIVE_BEGIN(warning) \
  ENG_PRAGMA_TEXT(GCC diagnostic push) ENG_PRAGMA_TEXT(GCC diagnostic ignored warning)
#define ENG_GCC_FALSE_POSITIVE_END ENG_PRAGMA_TEXT(GCC diagnostic pop)
#else
#define ENG_GCC_FALSE_POSITIVE_BEGIN(warning)
#define ENG_GCC_FALSE_POSITIVE_END
#endif
