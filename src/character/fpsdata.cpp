/*
 * Reads the first-person tuning values from a text file of key and value lines and serves them by
 * number. Each key is hashed and looked up: it names either a weapon file, passed on to
 * fpLoadWeaponFile, the line of thirteen numbers, or a single value stored by its type. Everything
 * ends up in one shared record, g_tuning. The order is fpResetTuning for the defaults,
 * fpLoadFPSData to overwrite them, then fpComputeDerivedTuning for the value that depends on the
 * others.
 */
#include "character/fpsdata.h"

#include "character/fpweapon.h"
#include "core/dbg.h"
#include "core/fs.h"
#include "core/str.h"

#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstring>

namespace {

struct ValueKey {
    int64_t hash;
    int value;
};
struct WeaponKey {
    int64_t hash;
    int id;
};

// Types by value number (index 0 unused).
constexpr char kTypeCodes[] = "-"
    "DSSSSSSSSSSSSSSSSSSSSQWWWSSSSSSSSSSSSSSSWWWSSSSSSS"
    "SSSSSSSSSSSSSSSSSSSSSSSSSSXXXXXXXXXXXXXXXXSSSSSDDD"
    "SSSSSSSXXXSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSS"
;
// Values without an entry can't be set by a key of their own: 1 and 40 keep the defaults of
// fpResetTuning, 4 to 16 come from the line of thirteen, and 111 is computed. A new hash must
// differ from all others here, from kThirteenKey and from kWeaponKeys, as the first match wins.
constexpr ValueKey kValueKeys[] = {
    {6586671961743969LL, 2}, {373893924383105633LL, 3}, {166419LL, 17}, {748307LL, 18},
    {943242696211LL, 19}, {13902370323LL, 20}, {102578130LL, 21}, {25021116788LL, 22},
    {14259152LL, 23}, {1005075335LL, 24}, {45160604257LL, 25}, {228229072LL, 26},
    {3650623440LL, 27}, {944218210256LL, 28}, {15107490322384LL, 29}, {6156819LL, 30},
    {24130067LL, 31}, {1606163LL, 32}, {5660179LL, 33}, {1502739LL, 34},
    {1741331LL, 35}, {1745427LL, 36}, {1590803LL, 37}, {92065299LL, 38},
    {377084138003LL, 39}, {14793714195LL, 41}, {13787081235LL, 42}, {936402489296LL, 43},
    {725071024007LL, 44}, {25997987719LL, 45}, {1137189473LL, 46}, {2243437153LL, 47},
    {5997339233LL, 48}, {1325933153LL, 49}, {1278204LL, 50}, {225532LL, 51},
    {954755752403553LL, 52}, {6313312583465575009LL, 53}, {59039556193LL, 54}, {385334785876577LL, 55},
    {1304185807457LL, 56}, {22537657950LL, 57}, {6469468037849697LL, 58}, {3835038177698401LL, 59},
    {5731695735612001LL, 60}, {15995405684LL, 61}, {14519010676LL, 62}, {47601780LL, 63},
    {52195844LL, 64}, {13297082337600097LL, 65}, {6603255547699809LL, 66}, {928646096LL, 67},
    {99679348LL, 68}, {6170228LL, 69}, {241988440309712LL, 70}, {3871815043913680LL, 71},
    {3871815044210640LL, 72}, {15487260178661328LL, 73}, {366571701008867937LL, 74}, {6434542103287046753LL, 75},
    {1608636325307097697LL, 76}, {1745655LL, 77}, {111134455LL, 78}, {1741559LL, 79},
    {102483703LL, 80}, {1606391LL, 81}, {24130295LL, 82}, {6118135LL, 83},
    {1591493367LL, 84}, {407421678327LL, 85}, {399334135LL, 86}, {102228914935LL, 87},
    {71063011980023LL, 88}, {70734977196791LL, 89}, {190407415LL, 90}, {398717687LL, 91},
    {24681207LL, 92}, {205563849LL, 93}, {51391703LL, 94}, {824068041LL, 95},
    {206017751LL, 96}, {201332LL, 97}, {100075173842LL, 98}, {100138960850LL, 99},
    {368179154LL, 100}, {79433717108LL, 101}, {79433873356LL, 102}, {1105234019700LL, 103},
    {18108246933381729LL, 104}, {4441434420705LL, 105}, {276308554259LL, 106}, {1037661936604LL, 107},
    {17683799080695LL, 108}, {17765762727671LL, 109}, {18192141033233143LL, 110}, {21324858786LL, 112},
    {41622715LL, 113}, {24993979LL, 114}, {101446519LL, 115}, {1623088839LL, 116},
    {415510744246LL, 117}, {6492215239LL, 118}, {1662007102646LL, 119}, {1662099844227LL, 120},
    {26592687615107LL, 121}, {6807728033803395LL, 122}, {106368454552707LL, 123}, {27230324369828995LL, 124},
    {405785607LL, 125}, {389501815LL, 126}, {6231973575LL, 127}, {6381597813891LL, 128},
    {102104655129731LL, 129}, {100759415LL, 130}, {1612095175LL, 131}, {25446263LL, 132},
    {407084743LL, 133}, {6316919LL, 134}, {6492958748LL, 135}, {415546407341LL, 136},
    {1554559004LL, 137}, {1554624540LL, 138}, {407105564LL, 139}, {98078732316LL, 140},
    {108122683LL, 141}, {1155165LL, 142},
};

// Values 4 to 16, set together from one line of 13 numbers.
constexpr int64_t kThirteenKey = 2722382;
constexpr int kThirteenFirst = 4;
// In value order: 0.26 is value 4 and 1.577 is value 16.
constexpr float kThirteenDefaults[13] = {0.26f, 0.313f, 0.313f, 0.4f, 0.4f, 1.229f, 1.3f,
                                         1.322f, 1.142f, 1.4f, 1.602f, 1.702f, 1.577f};

// Hashes can be negative, because digits and dots sort below 'a' and count as negative amounts. Id
// 32 has no key.
constexpr WeaponKey kWeaponKeys[] = {
    {23506296048LL, 1},  // thompson1928File
    {199920LL, 2},  // mp40File
    {54256LL, 3},  // masFile
    {20188400LL, 4},  // satchelFile
    {2697200LL, 5},  // kar98kFile
    {8089840LL, 6},  // enfieldFile
    {797936LL, 7},  // lebelFile
    {-888336LL, 8},  // m1935aFile
    {1082096LL, 9},  // lugerFile
    {998242800LL, 10},  // mills36mk1File
    {2456560LL, 11},  // frbangFile
    {1534704LL, 12},  // stigrFile
    {2030320LL, 13},  // enfmk2File
    {1063920LL, 14},  // binocsFile
    {929014768LL, 15},  // knife_axisFile
    {14863455472LL, 16},  // knife_alliedFile
    {93936LL, 17},  // brenFile
    {163056LL, 18},  // mg34File
    {73200LL, 19},  // fm29File
    {569840LL, 20},  // hgr39File
    {-10000LL, 21},  // m18File
    {11144688LL, 22},  // frsmokeFile
    {65520LL, 23},  // ammoFile
    {802544LL, 24},  // mas36File
    {802032LL, 25},  // mas40File
    {-34576LL, 26},  // g30File
    {22256LL, 27},  // vbFile
    {978928LL, 28},  // millsFile
    {6633968LL, 29},  // boysmk1File
    {1339888LL, 30},  // pzb39File
    {6258684656LL, 31},  // bridgerepairFile
    {517766384LL, 33},  // enfieldmk4File
    {51098096LL, 34},  // lebelmleFile
    {10791920LL, 35},  // kar98ksFile
    {323012848LL, 36},  // satchelaxFile
    {1580434160LL, 37},  // ukltmortarFile
    {691241712LL, 38},  // frltmortarFile
    {338920176LL, 39},  // deltmortarFile
    {112518384LL, 40},  // buildtoolFile
    {1865968LL, 41},  // m1garandFile
    {1724818160LL, 42},  // (hash only)
    {26186224LL, 43},  // colt1911File
    {98766393328LL, 44},  // springfld1903File
    {491504LL, 45},  // gew43File
    {490992LL, 46},  // gew41File
    {91825904LL, 47},  // m1thompsonFile
    {854768LL, 48},  // mark2File
    {2984432LL, 49},  // bazookaFile
    {376673264LL, 50},  // pzschreckFile
    {-3623952LL, 51},  // m1903a3File
    {27135472LL, 52},  // ussmokeFile
    {283888LL, 53},  // piatFile
    {24378096LL, 54},  // stenmk2File
    {-3600LL, 55},  // m3a1File
    {797680LL, 56},  // mp34_File
    {195568LL, 57},  // fg42gFile
    {3261424LL, 58},  // carcanoFile
    {53928176LL, 59},  // beretta38File
    {1458416LL, 60},  // stg44File
    {-198051344LL, 61},  // m1a1carbineFile
    {3275248LL, 62},  // m1carbineFile
    {-222736LL, 63},  // m1919File
    {163568LL, 64},  // mg42File
};

constexpr char kDataFile[] = "vehicles\\ground\\groundman\\fpsData.txt";

fpTuningRecord g_tuning;

// The number must be in range; here it comes from kValueKeys. The type decides which field is
// written, the number or the text.
void store(int n, const char* text)
{
    fpTuningValue& v = g_tuning.values[n];
    const double number = fpParseDouble(text);
    switch (fpTuningTypeOf(n)) {
    case fpTuningType::F64:
        v.number = number;
        break;
    case fpTuningType::F32:
    case fpTuningType::F64FromF32:
        // Rounded to float and widened again, so 0.1 reads back as about 0.100000001 and not as
        // the nearest double. The F64 case above keeps full precision.
        v.number = double(fpToF32(number));
        break;
    case fpTuningType::F32ThreeQuarters:
        // Scaled once, when stored: a 2 in the file reads back as 1.5.
        v.number = double(fpToF32(number) * 0.75f);
        break;
    case fpTuningType::Text:
        // The text lies in the line buffer of fpLoadFPSData, which the next line overwrites, so
        // the bare pointer can't be kept.
        v.text = strIntern(text);
        break;
    }
}

// Up to 13 comma-separated numbers into values 4 to 16; those missing at the end stay.
void storeThirteen(const char* text)
{
    const char* p = text;
    // An empty field still uses up its place: in "0.3,,0.5" the last number goes to value 6. The
    // loop also stops at the end of the text, so a trailing comma adds no field.
    for (int i = 0; i < 13 && *p; ++i) {
        const char* comma = strchr(p, ',');
        // A field can't be longer than the value it is cut from, which fits a buffer of the same
        // size, so there is room for the closing zero.
        char number[kFpDataLineLength + 1];
        const size_t n = comma ? size_t(comma - p) : strlen(p);
        memcpy(number, p, n);
        number[n] = 0;
        g_tuning.values[kThirteenFirst + i].number = double(fpToF32(fpParseDouble(number)));
        if (!comma)
            break;
        p = comma + 1;
    }
}

} // namespace

fpTuningRecord& fpGetTuning() { return g_tuning; }

// Numbers count from 1; 0 and anything past the end give 0 instead of reading outside the record.
double fpTuning(int n) { return n >= 1 && n <= kFpTuningValues ? g_tuning.values[n].number : 0; }
const char* fpTuningText(int n) { return n >= 1 && n <= kFpTuningValues ? g_tuning.values[n].text : nullptr; }

fpTuningType fpTuningTypeOf(int n)
{
    // The two extra bytes are the unused index 0 and the closing zero of the string. A value added
    // without a type code fails to compile here.
    static_assert(sizeof kTypeCodes == kFpTuningValues + 2, "one type per value");
    switch (n >= 1 && n <= kFpTuningValues ? kTypeCodes[n] : 'S') {
    case 'D':
        return fpTuningType::F64;
    case 'W':
        return fpTuningType::F64FromF32;
    case 'Q':
        return fpTuningType::F32ThreeQuarters;
    case 'X':
        return fpTuningType::Text;
    default:
        return fpTuningType::F32;
    }
}

// Each step multiplies by 4 and adds the letter's distance from 'a', ignoring case. "m18File" goes
// 12, 0, -41, -159, -628, -2501, -10000, its entry in kWeaponKeys. Different keys can collide:
// "e", "ae" and "ba" all give 4, so check a new key against the tables. A null or empty key gives
// 0.
int64_t fpHashKey(const char* key)
{
    uint64_t h = 0;
    for (const char* p = key; p && *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        const int lower = c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
        // Unsigned, so that long keys wrap around instead of overflowing a signed number. Since 4
        // to the power 32 is 2 to the power 64, only the last 32 characters affect the result.
        h = 4 * h + uint64_t(int64_t(lower - 'a'));
    }
    return int64_t(h);
}

void fpResetTuning()
{
    // This field survives the reset; everything else in the record goes back to its default.
    const int32_t kept = g_tuning.runtimeValue;
    g_tuning = fpTuningRecord{};
    g_tuning.runtimeValue = kept;
    g_tuning.values[1].number = 0.05729576041450061;
    for (int i = 0; i < 13; ++i)
        g_tuning.values[kThirteenFirst + i].number = double(kThirteenDefaults[i]);
    g_tuning.values[40].number = double(0.4f);
    // Unlike values 1 and 40, this one has a key in kValueKeys, so the file can replace it.
    g_tuning.values[43].number = 120.0;
}

// Returns -1 for a key that names no weapon file. The table isn't sorted by hash, hence the search
// from the start.
int fpWeaponFileKeyId(int64_t hash)
{
    for (const WeaponKey& k : kWeaponKeys)
        if (k.hash == hash)
            return k.id;
    return -1;
}

void fpLoadFPSData()
{
    // Without the file the defaults of fpResetTuning stay and no weapon file is loaded from here.
    const int64_t handle = fsOpen(kDataFile);
    if (handle < 0)
        return;
    char line[kFpDataLineLength + 1], key[kFpDataLineLength + 1], value[kFpDataLineLength + 1];
    while (fpReadDataLine(handle, line, "fpsData.txt")) {
        if (line[0] == '#' || !fpSplitKeyValue(line, key, sizeof key, value, sizeof value))
            continue;
        const int64_t hash = fpHashKey(key);
        // Weapon keys are tried first, so a hash found in both tables would load a weapon file and
        // never reach the values.
        if (const int id = fpWeaponFileKeyId(hash); id >= 0) {
            fpLoadWeaponFile(id, value);
            continue;
        }
        if (hash == kThirteenKey) {
            storeThirteen(value);
            continue;
        }
        bool known = false;
        for (const ValueKey& k : kValueKeys)
            if (k.hash == hash) {
                // A key that appears again further down overwrites the earlier value.
                store(k.value, value);
                known = true;
                break;
            }
        // The hash is printed unsigned, whereas the tables hold it signed: -10000 appears as
        // 18446744073709541616. An unknown key is only reported, and reading goes on.
        if (!known)
            dbgMessage(DBG_OLD, 2, "Unknown hash: '%s' : %" PRIu64, key, uint64_t(hash));
    }
    fsClose(handle);
}

// Sets value 111 from 103 (a), 106 (b) and 107 (c). With a = 1, b = 10.2 and c = 10, the larger of
// 9.8 and 10.2 plus b makes 20.4, and the result is 1 + 2 * (10 - 4.9) / 20.4 = 1.5.
void fpComputeDerivedTuning()
{
    const float a = float(g_tuning.values[103].number);
    const float b = float(g_tuning.values[106].number);
    const float c = float(g_tuning.values[107].number);
    const float g = 9.8f;
    const float denominator = std::fmax(g * a, b) + b;
    float result = 0;
    // The 4.9 is half of g above, so the two have to be changed together.
    if (denominator != 0)
        result = a + 2.0f * (c - 4.9f * a * a) / denominator;
    // No finite time (all three at their default 0, say): none.
    g_tuning.values[111].number = std::isfinite(result) ? double(result) : 0.0;
}
