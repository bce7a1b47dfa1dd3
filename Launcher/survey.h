#pragma once
// The system survey the authentication server may ask for: the machine's OpenGL driver,
// processor and memory, answered as one fixed 500-byte record (little-endian).
#include "nurl/nurl.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#pragma pack(push, 1)
struct SurveyPixelFormat {
    uint8_t number;
    uint16_t size, version;
    uint32_t flags;
    uint8_t pixelType; // 0 RGBA, 1 colour index
    uint8_t colorBits, redBits, greenBits, blueBits, alphaBits;
    uint8_t accumBits, accumRed, accumGreen, accumBlue, accumAlpha;
    uint8_t depthBits, stencilBits;
};
struct SurveyVersionBlock {
    uint32_t found, productMs, productLs;
};
struct SurveyCpu {
    uint32_t vendorEbx, vendorEdx, vendorEcx;
    uint8_t unused0[4];
    char brand[48];
    uint8_t unused1[20];
    uint8_t stepping, model, family, type, extModel, l2Associativity, extFamily, brandIndex, l2LineSize;
    uint16_t clflushSize, apicId, l2SizeKb;
    uint32_t featuresEdx, featuresEcx;
    uint64_t mhz;
};
struct SurveyRecord {
    char vendor[16];
    uint8_t zero0;
    char renderer[48];
    uint8_t zero1;
    uint32_t glVersion;
    uint16_t extensionCount;
    uint8_t extensionBits[128];
    SurveyPixelFormat pixelFormat;
    uint16_t compressedCount;
    uint32_t compressedFormats[8];
    uint8_t zero2[8];
    SurveyVersionBlock ddraw, d3dim;
    uint32_t mixerRead;
    uint16_t mixerManufacturer, mixerProduct;
    uint32_t mixerDriverVersion;
    uint8_t mixerName[41];
    uint32_t mixerSupport, mixerDestinations;
    SurveyCpu cpu;
    uint32_t memory[8];
    uint32_t one;
};
#pragma pack(pop)
static_assert(sizeof(SurveyPixelFormat) == 22 && sizeof(SurveyCpu) == 115 && sizeof(SurveyRecord) == 500);
static_assert(offsetof(SurveyRecord, glVersion) == 66 && offsetof(SurveyRecord, extensionBits) == 72 &&
              offsetof(SurveyRecord, pixelFormat) == 200 && offsetof(SurveyRecord, compressedFormats) == 224 &&
              offsetof(SurveyRecord, ddraw) == 264 && offsetof(SurveyRecord, mixerRead) == 288 &&
              offsetof(SurveyRecord, mixerName) == 300 && offsetof(SurveyRecord, cpu) == 349 &&
              offsetof(SurveyRecord, memory) == 464 && offsetof(SurveyRecord, one) == 496);
static_assert(offsetof(SurveyCpu, brand) == 16 && offsetof(SurveyCpu, stepping) == 84 &&
              offsetof(SurveyCpu, clflushSize) == 93 && offsetof(SurveyCpu, featuresEdx) == 99 &&
              offsetof(SurveyCpu, mhz) == 107);

struct KnownGlExtension {
    const char* name;
    bool present;
};
constexpr int KnownGlExtensionCount = 210;
extern KnownGlExtension knownGlExtensions[KnownGlExtensionCount];

// What the survey asks of the machine; tests replace them.
struct SurveySystem {
    // The processor's identification instruction: false when the function can't be run.
    std::function<bool(uint32_t function, uint32_t regs[4])> cpuid;
    // The current context's glGetString and glGetIntegerv.
    std::function<const char*(uint32_t name)> glString;
    std::function<void(uint32_t name, int32_t* values)> glIntegers;
    // Sends the reply on the endpoint the request came from.
    std::function<int(int endpoint, NURL_CALLBACK* callback, SurveyRecord* record)> send;
};
SurveySystem& surveySystem();

// Registers (199, 1) for the reply and (199, 0) for the request; false when one fails.
bool RegisterSurveyCallbacks();
// The survey request's receiver: collects the record and answers on the request's endpoint.
int SendSystemSurvey(ACTION_OBJECT* a);
// The reply's packer: the 500 bytes at any bit offset; the offset plus 4000, or -22.
int PackSurveyRecord(ACTION_OBJECT* a);
void ReadCpuFeatures(SurveyCpu* cpu);
uint64_t MeasureCpuMhz();
// The two DirectX files have no counterpart here: the block stays 0.
uint32_t ReadProductVersion(const char* file, SurveyVersionBlock* block);
typedef struct _XDisplay Display;
typedef struct __GLXFBConfigRec* GLXFBConfig;
// Fills offsets 0 to 255 from a 1x1 GLX test window, logging what it finds.
void DescribeOpenGL(SurveyRecord* record);
// Picks the frame-buffer config the test window is made with (GLX configs stand for the pixel
// formats, numbered from 1 in the server's order) and fills the summary; false when none fits.
bool ChooseTestPixelFormat(Display* display, SurveyPixelFormat* summary, GLXFBConfig* chosen);
// Fills the summary from a descriptor and logs it, one line per flag set.
void LogPixelFormat(int number, const SurveyPixelFormat& descriptor, SurveyPixelFormat* summary);
bool ReadOpenGLInfo(SurveyRecord* record);
// The packed form of an OpenGL version text ("4.6.0.1234" -> 0x040600D2).
uint32_t PackGlVersion(const char* text);
// The version text of an executable's version note, up to its last ':' (at most 256
// characters); false when the file has no note or it is malformed.
bool GetFileVersionString(char out[257], const char* path);
// The version note's fields from a note section's bytes; false when there is none.
bool ReadVersionNote(const uint8_t* notes, size_t size, uint16_t* language, uint16_t* codePage, std::string* text);
void LogInfo(const char* format, ...) __attribute__((format(printf, 1, 2)));
