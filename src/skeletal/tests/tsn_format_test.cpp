// The runtime's bounded formatter and number writers.
#include "skeletal/tsn.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

namespace {

// One formatting case. Capacity is the size the formatter is told, not the size of the real
// buffer, and Format wraps the call because the variadic arguments differ from row to row. Count
// leaves out the terminator, so it equals the length of Text.
struct Row {
    uint32_t Capacity;
    std::function<uint32_t(uint32_t, char*)> Format;
    std::string Text;
    uint32_t Count;
};

// The exponent bits are all ones and the top mantissa bit is clear while a lower one is set, which
// makes this a signalling NaN and not an infinity. The bits go through memcpy because a numeric
// conversion would produce an ordinary number.
double signallingNan()
{
    uint64_t bits = 0x7FF4000000000000ull;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

TEST(TsnFormat, Rows)
{
    // %I64d takes a 64-bit argument from the variadic list. A plain -1 would be passed as an int,
    // so the value lives in an int64_t and its lambda captures it.
    int64_t minusOne = -1;
    // Several rows pin behaviour that differs from the C library. Flags and widths are parsed and
    // dropped ("%08x" of 255 gives "ff"), though "%*d" still consumes the 5 before it prints 42.
    // Reals are cut, not rounded (2.999 with two digits gives "2.99"), and minus zero loses its
    // sign. "%e", "%g" and "%I16d" write nothing and take no argument, so in "%e%g%d" the 7
    // reaches %d.
    const Row rows[] = {
        {64, [](uint32_t c, char* b) { return tsnFormatString(c, b, "%s(%d): ", "abc", 519); }, "abc(519): ", 10},
        {1, [](uint32_t c, char* b) { return tsnFormatString(c, b, "%s(%d): ", "abc", 519); }, "", 0},
        {64, [](uint32_t c, char* b) { return tsnFormatString(c, b, "%08x", 255); }, "ff", 2},
        {64, [](uint32_t c, char* b) { return tsnFormatString(c, b, "%X", 255); }, "FF", 2},
        {64, [&](uint32_t c, char* b) { return tsnFormatString(c, b, "%I64d", minusOne); }, "-1", 2},
        {64, [](uint32_t c, char* b) { return tsnFormatString(c, b, "%Ix", uint64_t(0x123456789AB)); }, "123456789ab", 11},
        {64, [](uint32_t c, char* b) { return tsnFormatString(c, b, "%u", 4000000000u); }, "4000000000", 10},
        {64, [](uint32_t c, char* b) { return tsnFormatString(c, b, "%o", 8); }, "10", 2},
        {64, [](uint32_t c, char* b) { return tsnFormatString(c, b, "%c%c", 'Z', 'q'); }, "Zq", 2},
        {64, [](uint32_t c, char* b) { return tsnFormatString(c, b, "%l|", 3, "abcdef"); }, "abc|", 4},
        {64, [](uint32_t c, char* b) { return tsnFormatString(c, b, "%l|", 9, "ab"); }, "ab|", 3},
        {64, [](uint32_t c, char* b) { return tsnFormatString(c, b, "[%s]", static_cast<const char*>(nullptr)); }, "[]", 2},
        {64, [](uint32_t c, char* b) { return tsnFormatString(c, b, "%f", 1.5); }, "1.500000", 8},
        {64, [](uint32_t c, char* b) { return tsnFormatString(c, b, "%.3f", -0.25); }, "-0.250", 6},
        {64, [](uint32_t c, char* b) { return tsnFormatString(c, b, "%f", 0.0); }, "0.000000", 8},
        {64, [](uint32_t c, char* b) { return tsnFormatString(c, b, "%f", -0.0); }, "0.000000", 8},
        {64, [](uint32_t c, char* b) { return tsnFormatString(c, b, "%.2f", 2.999); }, "2.99", 4},
        {64, [](uint32_t c, char* b) { return tsnFormatString(c, b, "%.1f", 1234.5); }, "1234.5", 6},
        {64, [](uint32_t c, char* b) { return tsnFormatString(c, b, "%f", HUGE_VAL); }, "(infinity)", 10},
        {64, [](uint32_t c, char* b) { return tsnFormatString(c, b, "%f", -HUGE_VAL); }, "(-infinity)", 11},
        {64, [](uint32_t c, char* b) { return tsnFormatString(c, b, "%f", std::nan("")); }, "(qnan)", 6},
        {64, [](uint32_t c, char* b) { return tsnFormatString(c, b, "%f", signallingNan()); }, "(snan)", 6},
        {64, [](uint32_t c, char* b) { return tsnFormatString(c, b, "%e%g%d", 7); }, "7", 1},
        {64, [](uint32_t c, char* b) { return tsnFormatString(c, b, "%*d", 5, 42); }, "42", 2},
        {64, [](uint32_t c, char* b) { return tsnFormatString(c, b, "100%%"); }, "100%", 4},
        {64, [](uint32_t c, char* b) { return tsnFormatString(c, b, "ab%"); }, "ab", 2},
        {64, [](uint32_t c, char* b) { return tsnFormatString(c, b, "%I16dx"); }, "x", 1},
        {5, [](uint32_t c, char* b) { return tsnFormatString(c, b, "%s", "abcdefgh"); }, "abcd", 4},
        {4, [](uint32_t c, char* b) { return tsnFormatString(c, b, "%d", -12345); }, "-12", 3},
        {4, [](uint32_t c, char* b) { return tsnFormatString(c, b, "%f", 1.5); }, "1.5", 3},
    };
    for (const Row& row : rows) {
        char buffer[80];
        // The buffer is longer than the largest capacity, 64, so the byte just past the capacity
        // can be read and must still hold the filler.
        std::memset(buffer, '#', sizeof buffer);
        uint32_t n = row.Format(row.Capacity, buffer);
        EXPECT_EQ(n, row.Count) << row.Text;
        // Building the string from a bare pointer reads up to the terminator, so a missing
        // terminator shows up here as trailing filler.
        EXPECT_EQ(std::string(buffer), row.Text);
        // With capacity 5, "abcd" and its terminator fill indexes 0 to 4, and index 5 must be
        // untouched.
        EXPECT_EQ(buffer[row.Capacity], '#') << "wrote past the capacity: " << row.Text;
    }
}

TEST(TsnFormat, CapacityZeroWritesNothing)
{
    // With no room even for a terminator the buffer has to stay as it was, so it starts with text
    // and a terminator of its own.
    char buffer[4] = {'x', 'y', 'z', 0};
    EXPECT_EQ(tsnFormatString(0, buffer, "%d", 5), 0u);
    EXPECT_EQ(std::string(buffer), "xyz");
}

TEST(TsnFormat, CountDirectiveConsumesItsArgumentAndWritesNothing)
{
    char buffer[16];
    // %n has to take the pointer off the argument list, or %d would not find the 9. The 77 shows
    // that nothing is stored through it.
    int64_t written = 77;
    EXPECT_EQ(tsnFormatString(sizeof buffer, buffer, "ab%n%d", &written, 9), 3u);
    EXPECT_EQ(std::string(buffer), "ab9");
    EXPECT_EQ(written, 77);
}

// Integer directives agree with the C library, truncation included.
TEST(TsnFormat, IntegersMatchSnprintf)
{
    // INT_MIN has no positive 32-bit counterpart, and negative values given to %u, %x and %o must
    // print as their unsigned bit pattern.
    const int32_t values[] = {0, 1, -1, 7, 255, 4096, 123456789, INT_MIN, INT_MAX};
    const char* formats[] = {"%d", "%i", "%u", "%x", "%X", "%o", "<%d>"};
    const uint32_t capacities[] = {1, 2, 3, 5, 8, 32};
    for (int32_t v : values)
        for (const char* f : formats)
            for (uint32_t c : capacities) {
                char ours[40], theirs[40];
                uint32_t n = tsnFormatString(c, ours, f, v);
                // snprintf returns the length the whole text would have had, while tsnFormatString
                // returns the characters it stored, hence the minimum below. INT_MIN with "%d" and
                // capacity 5 has a full length of 11, but "-214" is stored and 4 is returned.
                int full = std::snprintf(theirs, c, f, v);
                EXPECT_EQ(std::string(ours), std::string(theirs)) << f << " " << v << " cap " << c;
                EXPECT_EQ(n, uint32_t(std::min<int>(full, int(c) - 1)));
            }
    const int64_t wide[] = {0, -1, INT64_MIN, INT64_MAX, 1ll << 40};
    for (int64_t v : wide) {
        // Forty bytes are too few for most of these lines: -1 alone needs 2 + 1 + 16 + 1 + 20 = 40
        // characters before the terminator. Both sides must then cut at the same 39th character.
        char ours[40], theirs[40];
        tsnFormatString(sizeof ours, ours, "%I64d %I64x %I64u", v, v, v);
        std::snprintf(theirs, sizeof theirs, "%lld %llx %llu", (long long)v, (unsigned long long)v, (unsigned long long)v);
        EXPECT_EQ(std::string(ours), std::string(theirs));
    }
}

TEST(TsnFormat, NumberWriters)
{
    char b[64];
    EXPECT_EQ(tsnWriteUnsigned(sizeof b, b, 0, 10, tsnLowerDigits), 1u);
    EXPECT_EQ(b[0], '0');
    // 35 is the highest digit of base 36, the last one a digit table has to supply.
    uint32_t n = tsnWriteUnsigned(sizeof b, b, 35, 36, tsnUpperDigits);
    // The text is built from the returned count, so these checks do not depend on the writers
    // adding a terminator.
    EXPECT_EQ(std::string(b, n), "Z");
    n = tsnWriteUnsigned(sizeof b, b, 5, 2, tsnLowerDigits);
    EXPECT_EQ(std::string(b, n), "101");
    n = tsnWriteSigned32(sizeof b, b, INT_MIN, 10, tsnLowerDigits);
    EXPECT_EQ(std::string(b, n), "-2147483648");
    EXPECT_EQ(tsnWriteUnsigned(sizeof b, b, 5, 1, tsnLowerDigits), 0u);  // no base 1
    n = tsnWriteReal(sizeof b, b, -3.0, 10.0, 2, tsnLowerDigits);
    EXPECT_EQ(std::string(b, n), "-3.00");
    // A writer may fill its whole capacity with digits: 3 gives "123". The formatter keeps one
    // place back, so "%d" with capacity 4 gives three characters.
    n = tsnWriteReal(3, b, 123.0, 10.0, 6, tsnLowerDigits);
    EXPECT_EQ(std::string(b, n), "123");
    n = tsnWriteReal(sizeof b, b, 1e300, 10.0, 0, tsnLowerDigits);  // beyond float: digits, no fault
    EXPECT_GT(n, 0u);
    // The file side's name for the same formatter.
    EXPECT_EQ(tsnFormatText(sizeof b, b, "%s", "same"), 4u);
}

} // namespace
