#pragma once
// Packed-name tables shared with the generated ideograph table.

constexpr int PNAME_IDEOGRAPH_COUNT = 6763;
constexpr int PNAME_NARROW_CODES = 64;
constexpr int PNAME_WIDE_CODES = PNAME_NARROW_CODES + PNAME_IDEOGRAPH_COUNT; // 6827

// The GB 2312 ideographs in increasing code point order; wide code = index + 64.
extern const char16_t pnameIdeographs[PNAME_IDEOGRAPH_COUNT];
