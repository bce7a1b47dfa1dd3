/*
 * Produces repeatable pseudo-random floats from one shared state and a 128-entry table. Seeding
 * steps the generator 128 times to fill the table; each draw then steps twice, once to pick the
 * slot whose value is returned and once to refill that slot and set the new state. State zero
 * means unseeded, so a draw must follow seeding; the static object at the end seeds from the clock
 * at start-up.
 */
#include "treekit/arb_random.h"

#include <ctime>
#include <stdexcept>

namespace {

constexpr int32_t kModulus = 2147483647;
constexpr float kScale = 4.656612873077392578125e-10f; // 2^-31

double s_seedState = 0.0;
float s_table[128];
bool s_seeded = false;

// Schrage's form of 16807 x mod 2^31 - 1.
int32_t Step(int32_t x)
{
    const int32_t hi = x / 127773;
    const int32_t lo = x % 127773;
    // Splitting x keeps both products within 32 bits. For x = 127773, hi is 1 and lo is 0, so y is
    // -2836 and becomes 2147480811, which is 16807 * 127773.
    int32_t y = 16807 * lo - 2836 * hi;
    if (y <= 0)
        y += kModulus;
    return y;
}

float Scaled(int32_t y)
{
    return static_cast<float>(y) * kScale;
}

void Fill(int32_t x)
{
    for (float& entry : s_table) {
        x = Step(x);
        entry = Scaled(x);
    }
    s_seedState = x;
}

int32_t SystemClock()
{
    return static_cast<int32_t>(std::time(nullptr));
}

} // namespace

int32_t (*arbRandomClock)() = SystemClock;

void Random::Set(double s)
{
    if (s >= 1.0 || s <= 0.0 || s != s)
        throw std::logic_error("Newran: seed out of range");
    Fill(static_cast<int32_t>(s * 2147483648.0));
}

void Random::SetInteger(int32_t n)
{
    Fill(n);
}

float Random::Next()
{
    if (s_seedState == 0.0)
        throw std::logic_error("Random number generator not initialised");
    const int32_t x1 = Step(static_cast<int32_t>(s_seedState));
    // A state near 2^31 rounds to 1.0 as a float, which would give index 128, hence the clamp.
    int i = static_cast<int>(Scaled(x1) * 128.0f);
    if (i > 127)
        i = 127;
    const float result = s_table[i];
    const int32_t x2 = Step(x1);
    s_seedState = x2;
    s_table[i] = Scaled(x2);
    return result;
}

float Random::TableEntry(int i)
{
    return s_table[i & 127];
}

void Random::Forget()
{
    s_seedState = 0.0;
    s_seeded = false;
}

arbRandom::arbRandom()
{
    if (!s_seeded)
        Seed(-1);
}

void arbRandom::Seed(int32_t n)
{
    if (n == -1) {
        // b can reach 2^31, so it is held wide.
        int64_t b = 12345;
        if (s_seeded)
            b = static_cast<int64_t>(GetUniform(0.0f, 2147483648.0f));
        const int64_t t = arbRandomClock();
        double q = b > t ? static_cast<double>(t) / static_cast<double>(b)
                         : static_cast<double>(b) / static_cast<double>(t);
        // A clock at or before the epoch, or b equal to t, would stop the program at start-up.
        if (!(q > 0.0 && q < 1.0))
            q = 12345.0 / 2147483648.0;
        Random::Set(q);
    } else {
        Random::SetInteger(n > 1 ? n : 1);
    }
    s_seeded = true;
}

float arbRandom::GetUniform(float min, float max)
{
    return Random::Next() * (max - min) + min;
}

// Seeds the generator from the clock before any tree exists.
static arbRandom s_programRandom;
