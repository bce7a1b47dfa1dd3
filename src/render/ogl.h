#pragma once
// OpenGL immediate-mode rendering device.
//
// One device per process, started once on the game window's GL context (oglStartDevice) and
// shut down once (oglKill). Everything here runs on the main thread with that context current;
// the only locks guard the taking of a free texture entry and the growth of the material table.
//
// Numbering follows the Direct3D 7 device: render-state identifiers 0-255, material and light
// layouts, DrawPrimitive-style vertex formats. State values that name GL things are GL enums.
// A value that equals the cached one costs no GL call.
//
// Colours are 0xAABBGGRR (red in the low byte). Matrices are 16 floats used with row vectors
// (translation in elements 12-14); model-view = world x view applies the world first.
#include <cstddef>
#include <cstdint>
#include <string>

// ---------------------------------------------------------------- device life cycle

// Runs oglInit inside a guard; a raised failure text goes to oglInitErrorBox. 0 when the device
// didn't start (the player has seen the error box).
int oglStartDevice();
// Starts the device on the current GL context; 1, or throws the failure text (const char*).
int oglInit();
// Logs the start-up failure and shows the video-initialisation error box.
void oglInitErrorBox(const char* text);
// Reports the statistics and frees every device table with its GL objects. Safe when the device
// is down; releases after it find no table and do nothing.
void oglKill();
bool oglIsDeviceUp();

// Display-settings fields the device reads and writes. Defaults apply before the device starts.
struct OglDisplaySettings {
    uint32_t depthFunc = 0x0203;     // GL_LEQUAL
    uint32_t srcBlend = 0x0302;      // GL_SRC_ALPHA
    uint32_t dstBlend = 0x0303;      // GL_ONE_MINUS_SRC_ALPHA
    int fogAllowed = 1;
    int minMipDimension = 1;
    float nearPlane = 1.0f;          // written by the projections
    float farPlane = 1000000.0f;
    uint32_t srcBlendCaps = 0x1FF;   // written at start-up
    uint32_t dstBlendCaps = 0xFF;
};
extern OglDisplaySettings oglDisplaySettings;

// Driver facts learned at start-up.
struct OglCaps {
    int versionMajor = 0, versionMinor = 0;
    int maxTextureSize = 0;
    int maxLights = 0;
    int maxTextureUnits = 0;
    bool dxt1Rgb = false, dxt1Rgba = false, dxt3 = false, dxt5 = false;
};
const OglCaps& oglGetCaps();
// Parses "major.minor..." the way start-up does: minor 0 when there is no ".".
void oglParseVersion(const char* version, int* major, int* minor);

// Later parts of the device; present so the frame loop links.
bool oglEndFrame();
void oglClearShaderQueue();
void oglClearNormalMapQueue();
void oglClearMaterialQueues();
void oglApplyLights();

// ---------------------------------------------------------------- client arrays and GL path

// Setters record the array for the coming draw; draws disable every array not set since the
// previous draw. Pointers are re-sent only when a value or the array-buffer binding changed.
void oglSetVertexPointer(int size, uint32_t type, int stride, const void* pointer);
void oglSetNormalPointer(uint32_t type, int stride, const void* pointer);
void oglSetColorPointer(int size, uint32_t type, int stride, const void* pointer);
// unit is GL_TEXTURE0 + n, n 0-6; other units are ignored.
void oglSetTexCoordPointer(uint32_t unit, int size, uint32_t type, int stride, const void* pointer);
// index 0-15; others are ignored.
void oglSetVertexAttribPointer(int index, int size, uint32_t type, int normalized, int stride, const void* pointer);
void oglBindArrayBuffer(uint32_t buffer);
void oglBindElementBuffer(uint32_t buffer);
void oglDrawArrays(uint32_t mode, int first, int count);
void oglDrawArraysInstanced(uint32_t mode, int first, int count, int instances);
void oglDrawElements(uint32_t mode, int count, uint32_t type, const void* indices);
void oglDrawElementsInstanced(uint32_t mode, int count, uint32_t type, const void* indices, int instances);
void oglDrawRangeElements(uint32_t mode, uint32_t start, uint32_t end, int count, uint32_t type, const void* indices);
void oglResetClientArrays();
// True (the start value) on the fixed-function path; fixed for the run once the device starts.
void oglSetLegacyProfile(bool legacy);
bool oglIsLegacyProfile();
// Whether the driver offers GL_ARB_depth_buffer_float. force 1 or 0 makes it answer that (tests
// of both depth formats), -1 asks the driver again.
bool oglHasDepthBufferFloat();
void oglForceDepthBufferFloat(int force);

// ---------------------------------------------------------------- texture-unit bind cache

// Units 0-7. The active unit is also the unit whose texture matrix the device sets.
void oglSetActiveTextureUnit(int unit);
int oglGetActiveTextureUnit();
// While the lock is nonzero every bind, unbind, reset and flush does nothing.
extern int oglTextureBindLock;
// Enables the target on the active unit (binds no texture name).
void oglBindTexture(uint32_t target);
// Disables the active unit's target and binds 0 to it.
void oglUnbindTexture();
void oglBindTextureToUnit(int unit, uint32_t name, uint32_t target);
void oglBindActiveTexture(uint32_t name, uint32_t target);
// A bind sequence: reset forgets the wanted textures of units 0-6, flush unbinds the units that
// were not bound again since.
void oglResetTextureBinds();
void oglFlushTextureBinds();

// ---------------------------------------------------------------- texture table

enum : int {
    OGL_MAX_TEXTURES = 4608,
    OGL_MAX_MIP_LEVELS = 12,
    OGL_TEXTURE_NAME_SIZE = 128,
};
enum : uint32_t {
    CRT_FLAG_HARDWARE = 1, // not supported: logged
    CRT_FLAG_MIPMAPS = 2,  // the whole mip chain down to the smallest mip dimension
    CRT_FLAG_KEEPCOPY = 4, // uncompressed, level memory kept after upload
};
enum : int { OGL_FILE_OTHER = 0, OGL_FILE_DDS = 1, OGL_FILE_BMP = 3, OGL_FILE_TGA = 7 };

// One texture-table entry. All zero while free, except the id (index + 1).
struct OglTexture {
    char name[OGL_TEXTURE_NAME_SIZE];
    uint32_t alpha;     // 0 none, 1 one-bit, other values full alpha
    int32_t pixelCopy;  // nonzero: level memory kept after upload
    std::string themeSuffix;
    float uScale[OGL_MAX_MIP_LEVELS];
    float vScale[OGL_MAX_MIP_LEVELS];
    int32_t lastUse;    // frame time of the last create, bind, upload, level change or release
    uint32_t glTarget;
    uint32_t glName;
    int32_t loaded[OGL_MAX_MIP_LEVELS];
    int32_t id;
    uint32_t refCount;
    int32_t width[OGL_MAX_MIP_LEVELS];
    int32_t height[OGL_MAX_MIP_LEVELS];
    int32_t byteSize[OGL_MAX_MIP_LEVELS];
    int32_t allocWidth[OGL_MAX_MIP_LEVELS];
    int32_t allocHeight[OGL_MAX_MIP_LEVELS];
    int32_t components[OGL_MAX_MIP_LEVELS];
    int32_t internalFormat[OGL_MAX_MIP_LEVELS];
    int32_t mipCount;
    int32_t normalMap, specularMap;
    int32_t multiTexture; // position + 1 of the multi-texture record based on this texture; 0 none
    uint8_t ownedByTextureObject;
    int32_t fileKind;
    uint8_t* pixels[OGL_MAX_MIP_LEVELS]; // rows of BGR or BGRA bytes, allocated size; owned
    uint32_t loadFlags, loadParam;
};

// Index of a fresh entry (reference count 1, no levels). Stops the program when none is free.
int oglAllocTexture();
// -1 for index takes a new entry. Returns the index or -1.
int oglCreateTexture(int index, int level, int width, int height, int bitDepthHint, uint32_t alpha, uint32_t flags);
int oglSetTextureName(int index, const char* name);
// Names compare upper-cased with "\" as "/". A found index may since have been reused.
int oglFindTexture(const char* name);
bool oglIsTextureLevelValid(int index, int level);
OglTexture* oglGetTexture(int index);      // null unless level 0 is valid
OglTexture* oglGetTextureEntry(int index); // null only outside the table
int oglGetTextureScale(int index, int level, float* uScale, float* vScale);
int oglAddTextureRef(int index);
int oglInvalidateTextureLevel(int index, int level);
// 1 done, -1 failure, 0 for DDS entries.
int oglUploadTexture(int index, int level);
void oglSelectTextureUnit(int unit);
// Unit 0-6. 1 on success or for an invalid entry (the unit is unbound), 0 for a bad unit or a
// failed upload.
int oglSelectTexture(int unit, int index);
void oglDeselectTexture();
void oglClearTextureUnits(int firstUnit);
void oglEnableTextureTarget(uint32_t target);
int32_t oglReleaseTextureLevel(int index, int level);
// Drops one reference; the last one frees the entry to the back of the free queue.
void oglFreeMipTextures(int index);
bool oglIsTextureSizeSupported(int width, int height);
// Start of the power-of-two search for allocated sizes (both axes); 1 by default.
void oglSetMinTextureSize(int size);
// Entries on the free queue.
int oglGetFreeTextureCount();

// ---------------------------------------------------------------- texture surfaces

// A level's system memory as a Direct3D-style surface description.
struct OglSurface {
    uint32_t height;
    uint32_t width;
    uint32_t pitch;
    uint8_t* pixels;
    uint32_t bitCount;
    uint32_t redMask, greenMask, blueMask, alphaMask;
};
int oglLockTextureSurface(int index, int level, OglSurface* out);
// 0xAABBGGRR into the surface's pixel layout. A channel with an empty mask contributes nothing.
uint32_t oglPackSurfaceColor(const OglSurface& surface, uint32_t colour);
// Texture coordinates wrap (only the fractional part counts).
int oglGetTexelAlpha(uint8_t* alpha, int index, int level, float u, float v);
// 0 with the colour (0xAABBGGRR for S3TC data, the raw pixel otherwise), -1 on failure.
int oglGetTexelColor(uint32_t* colour, int index, int level, float u, float v);
// The texel of the scenario masks and blend textures: as oglGetTexelColor, except that a DXT1
// block's colours are read as A1R5G5B5 words and interpolated on the whole words (see
// oglDxt1WordPalette); alpha is then 255 or 0 by bit 15. 0, or -1 (nothing written) when the
// entry or its pixel memory is missing.
int oglSampleTexel(uint32_t* colour, int index, int level, float u, float v);
// A DXT1 block's four colour words from c0 and c1 on the whole 16-bit values: c0 > c1 gives
// (2 c0 + c1 + 1) / 3 and (c0 + 2 c1 + 1) / 3, otherwise (c0 + c1) / 2 and 0.
void oglDxt1WordPalette(uint16_t c0, uint16_t c1, uint16_t out[4]);
// An A1R5G5B5 word as 0xAABBGGRR: each channel times 8 (0 to 248), alpha 255 when bit 15 is set.
uint32_t oglUnpackA1R5G5B5(uint16_t word);
// Texel (0 to 15: column + 4 x row) of a DXT1 block by oglDxt1WordPalette and oglUnpackA1R5G5B5.
uint32_t oglDecodeDxt1WordTexel(const uint8_t* block, int texel);
// Decodes one texel of an S3TC block (8 bytes DXT1, 16 bytes DXT3/DXT5) into 0xAABBGGRR.
uint32_t oglDecodeS3tcTexel(uint32_t format, const uint8_t* block, int texel);

// ---------------------------------------------------------------- render and texture-stage states

enum : int {
    oglRENDERSTATE_TEXTUREHANDLE = 1,
    oglRENDERSTATE_ANTIALIAS = 2,
    oglRENDERSTATE_TEXTUREPERSPECTIVE = 4,
    oglRENDERSTATE_WRAPU = 5,
    oglRENDERSTATE_WRAPV = 6,
    oglRENDERSTATE_ZENABLE = 7,
    oglRENDERSTATE_FILLMODE = 8,
    oglRENDERSTATE_SHADEMODE = 9,
    oglRENDERSTATE_LINEPATTERN = 10,
    oglRENDERSTATE_ROP2 = 12,
    oglRENDERSTATE_PLANEMASK = 13,
    oglRENDERSTATE_ZWRITEENABLE = 14,
    oglRENDERSTATE_ALPHATESTENABLE = 15,
    oglRENDERSTATE_TEXTUREMAG = 17,
    oglRENDERSTATE_TEXTUREMIN = 18,
    oglRENDERSTATE_SRCBLEND = 19,
    oglRENDERSTATE_DESTBLEND = 20,
    oglRENDERSTATE_TEXTUREMAPBLEND = 21,
    oglRENDERSTATE_CULLMODE = 22,
    oglRENDERSTATE_ZFUNC = 23,
    oglRENDERSTATE_ALPHAREF = 24,
    oglRENDERSTATE_ALPHAFUNC = 25,
    oglRENDERSTATE_DITHERENABLE = 26,
    oglRENDERSTATE_ALPHABLENDENABLE = 27,
    oglRENDERSTATE_FOGENABLE = 28,
    oglRENDERSTATE_ZVISIBLE = 30,
    oglRENDERSTATE_SUBPIXEL = 31,
    oglRENDERSTATE_SUBPIXELX = 32,
    oglRENDERSTATE_STIPPLEDALPHA = 33,
    oglRENDERSTATE_FOGCOLOR = 34,
    oglRENDERSTATE_FOGTABLEMODE = 35,
    oglRENDERSTATE_FOGSTART = 36,
    oglRENDERSTATE_FOGEND = 37,
    oglRENDERSTATE_FOGDENSITY = 38,
    oglRENDERSTATE_STIPPLEENABLE = 39,
    oglRENDERSTATE_EDGEANTIALIAS = 40,
    oglRENDERSTATE_COLORKEYENABLE = 41,
    oglRENDERSTATE_BORDERCOLOR = 43,
    oglRENDERSTATE_TEXTUREADDRESSU = 44,
    oglRENDERSTATE_TEXTUREADDRESSV = 45,
    oglRENDERSTATE_MIPMAPLODBIAS = 46,
    oglRENDERSTATE_ANISOTROPY = 49,
    oglRENDERSTATE_FLUSHBATCH = 50,
    oglRENDERSTATE_TRANSLUCENTSORTINDEPENDENT = 51,
    oglRENDERSTATE_STENCILENABLE = 52,
    oglRENDERSTATE_STENCILFAIL = 53,
    oglRENDERSTATE_STENCILZFAIL = 54,
    oglRENDERSTATE_STENCILPASS = 55,
    oglRENDERSTATE_STENCILFUNC = 56,
    oglRENDERSTATE_STENCILREF = 57,
    oglRENDERSTATE_STENCILMASK = 58,
    oglRENDERSTATE_STENCILWRITEMASK = 59,
    oglRENDERSTATE_TEXTUREFACTOR = 60,
    oglRENDERSTATE_LIGHTING = 137,
    oglRENDERSTATE_AMBIENT = 139,
    oglRENDERSTATE_BLENDEQUATION = 171,
    oglRENDERSTATE_COLORWRITEMASK = 177,
    oglRENDERSTATE_CLEARCOLOR = 178,
    oglRENDERSTATE_COLOR = 179,
    oglRENDERSTATE_CULLENABLE = 180,
    oglRENDERSTATE_CULLFACE = 181,
    oglRENDERSTATE_RASTERIZERDISCARD = 182,
    oglRENDERSTATE_DRAWBUFFER = 183,
    oglRENDERSTATE_READBUFFER = 184,
    OGL_RENDERSTATE_COUNT = 256,
};

enum : int {
    oglTEXSTAGE_ENVMODE = 0,
    oglTEXSTAGE_COMBINERGB = 1,
    oglTEXSTAGE_COMBINEALPHA = 2,
    oglTEXSTAGE_SOURCE0RGB = 3,
    oglTEXSTAGE_SOURCE1RGB = 4,
    oglTEXSTAGE_SOURCE2RGB = 5,
    oglTEXSTAGE_OPERAND0RGB = 6,
    oglTEXSTAGE_OPERAND1RGB = 7,
    oglTEXSTAGE_OPERAND2RGB = 8,
    oglTEXSTAGE_SOURCE0ALPHA = 9,
    oglTEXSTAGE_SOURCE1ALPHA = 10,
    oglTEXSTAGE_SOURCE2ALPHA = 11,
    oglTEXSTAGE_OPERAND0ALPHA = 12,
    oglTEXSTAGE_OPERAND1ALPHA = 13,
    oglTEXSTAGE_OPERAND2ALPHA = 14,
    oglTEXSTAGE_WRAPS = 15,
    oglTEXSTAGE_WRAPT = 16,
    oglTEXSTAGE_WRAPR = 17,
    oglTEXSTAGE_MAGFILTER = 18,
    oglTEXSTAGE_MINFILTER = 19,
    oglTEXSTAGE_ENABLE2D = 22,
    OGL_TEXSTAGE_UNITS = 9,
    OGL_TEXSTAGE_COUNT = 32,
};

// Ignored for identifiers outside 0-255, while locked, or when the value is unchanged.
void oglSetRenderState(int state, uint32_t value);
// The cached value; 0 outside 0-255.
uint32_t oglGetRenderState(int state);
uint32_t oglGetAmbientColor();
// One saved slot per state (not a stack).
void oglPushRenderState(int state);
void oglPopRenderState(int state);
void oglLockRenderState(int state, bool lock);
bool oglRenderStateLocked(int state);
// Lighting on while it lives, whatever the pass holds (a locked switch is let go and locked
// again), then the pass's own value back: for models lit as the world is inside a pass that
// keeps the switch off.
class OglLightingOn {
public:
    OglLightingOn();
    ~OglLightingOn();
    OglLightingOn(const OglLightingOn&) = delete;
    OglLightingOn& operator=(const OglLightingOn&) = delete;

private:
    bool locked_;
    uint32_t was_;
};
void oglLockTextureBinds(int lock);
void oglReadRenderStateFromGL(int state);
// Unit 0-8, stage state 0-31; 0 for identifiers outside those ranges, else 1.
int oglSetTextureStageState(int unit, int state, uint32_t value);
uint32_t oglGetTextureStageState(int unit, int state);

// ---------------------------------------------------------------- matrices, viewport, projection

void oglSetWorldMatrix(const float* m);
void oglSetViewMatrix(const float* m);
void oglSetProjectionMatrix(const float* m);
// The active unit's texture matrix (unit below 8).
void oglSetTextureMatrix(const float* m);
const float* oglGetWorldMatrix();
const float* oglGetViewMatrix();
const float* oglGetProjectionMatrix();
const float* oglGetModelViewMatrix();
const float* oglGetTextureMatrix(int unit);
const float* oglGetCameraMatrix();
const float* oglGetCameraViewMatrix();
const float* oglGetReflectedViewMatrix();
// Stores skipped while the matching lock is set.
void oglSetCameraMatrix(const float* m);
void oglSetCameraViewMatrix(const float* m);
void oglLockViewMatrix(int lock);
void oglLockProjectionMatrix(int lock);
void oglLockCameraMatrix(int lock);
void oglLockCameraViewMatrix(int lock);
void oglSetMatrixMode(uint32_t mode);
void oglPushMatrices();
void oglPopMatrices();
void oglCopyMatrix(float* dst, const float* src);
// out = a x b (row vectors: a applies first). out may alias either input.
void oglMultiplyMatrix(float* out, const float* a, const float* b);
void oglGetModelViewProjection(float* out);
// Look-at view matrix. rotation (x, y, z, degrees) may be null: a half turn about x then.
void oglLookAt(float* out, const float* eye, const float* centre, const float* up, const float* rotation);
int oglSetPerspective(float fovDegrees, float nearPlane, float farPlane);
float oglGetFieldOfView();           // degrees, as requested
float oglGetHorizontalFieldOfView(); // radians, as used
void oglSetOrthoProjection(float right, float left, float top, float bottom, float nearPlane, float farPlane);
void oglSetReflectionPlane(float height);
bool oglProjectPoint(double x, double y, double z, double* winX, double* winY, double* winZ);
// y counted from the top of the window.
bool oglUnprojectScreenPoint(int x, int y, double* outX, double* outY, double* outZ);
int oglGetViewport(int* x, int* y, int* width, int* height, float* depthNear, float* depthFar);
void oglSetViewport(int x, int y, int width, int height);
void oglRestoreViewport();
// Window resize: viewport, depth range, projection, identity model-view, black clear.
void oglResizeClientArea(int width, int height);
inline void oglSetClientArea(int width, int height) { oglResizeClientArea(width, height); }
// Bit 1 colour, 2 depth, 4 stencil, 8 accumulation. Returns 1.
int oglClear(uint32_t flags);

// ---------------------------------------------------------------- materials and lights

struct OglColourValue {
    float r, g, b, a;
};
// The Direct3D 7 material layout.
struct OglMaterialDesc {
    OglColourValue diffuse, ambient, specular, emissive;
    float power;
};
static_assert(sizeof(OglMaterialDesc) == 68);

struct OglMaterial {
    char users[256];
    char name[64];
    char textureFile[260];
    char textureFile2[260];
    OglMaterialDesc colours;
    int32_t index;
    int32_t textureIndex;
    int32_t useCount; // 0: free
    uint32_t displayList;
    uint8_t reused;
};

// The Direct3D 7 light layout.
struct OglLightDesc {
    uint32_t type; // 1 point, 2 spot, 3 directional
    OglColourValue diffuse, specular, ambient;
    float position[3];
    float direction[3];
    float range, falloff;
    float attenuation0, attenuation1, attenuation2;
    float theta, phi;
};
static_assert(sizeof(OglLightDesc) == 104);

struct OglLight {
    uint32_t flags; // bit 0: on
    OglLightDesc light;
};

// Index of a new material (null keeps a reused entry's old values), -1 when memory runs out.
int oglAddMaterial(const OglMaterialDesc* desc);
void oglReleaseMaterial(int index);
bool oglIsMaterialValid(int index);
int oglGetActiveMaterialCount();
int oglSetMaterialEntryName(int index, const char* name);
void oglRegisterMaterialName(const char* name, int index);
int oglFindMaterial(const char* name);
int oglGetNamedMaterialCount();
// The entry array (valid until the next oglAddMaterial); returns the capacity.
int oglGetMaterials(OglMaterial** out);
int oglSetMaterial(int index);
int oglSetDefaultMaterial();
void oglSetDefaultMaterialIndex(int index);
// The entry the default material uses (particles with no material of their own take it).
int oglDefaultMaterialIndex();
int oglGetCurrentMaterial();
void oglLockMaterial(int lock);
// The colours and power of an entry in use, else an all-zero block.
const OglMaterialDesc* oglGetMaterialColors(int index);
int oglAddLight(const OglLightDesc* desc);
int oglSetLight(int index, const OglLight* light);
int oglEnableLight(int index, bool on);
int oglGetLightCount();
const OglLight* oglGetLight(int index);

// ---------------------------------------------------------------- primitive drawing

enum : int {
    OGL_VERTEX = 0,    // position, normal, uv: 32 bytes
    OGL_LVERTEX = 1,   // position, colour at 16, uv: 32 bytes
    OGL_TLVERTEX = 2,  // window-pixel position, colour at 16, uv: 32 bytes
    OGL_NCVERTEX = 3,  // position, normal, colour, uv: 36 bytes
    OGL_NCVERTEX3 = 4, // position, normal, colour, uvw: 40 bytes
    OGL_NTVERTEX = 5,  // position, normal, second uvw at 24, uv at 36: 44 bytes
};

// The Direct3D 7 strided-data layout.
struct OglStridedPart {
    const void* data;
    uint32_t stride;
};
struct OglStridedData {
    OglStridedPart position, normal, diffuse, specular, texCoords[8];
};
static_assert(sizeof(OglStridedPart) == 16);

// 16-bit indices; null indices draw the vertex list in order. Return 1.
int oglDrawIndexedPrimitive(uint32_t mode, int format, const void* vertices, int vertexCount,
                            const uint16_t* indices, int indexCount);
int oglDrawPrimitive(uint32_t mode, int format, const void* vertices, int vertexCount);
// Vertices of a device format copied once into the device's stream buffer, so that several index
// lists draw from the one copy (oglDrawStreamedIndexed) instead of each sending every vertex.
// False, and nothing streamed, without buffer objects or for a bad format or count: the caller
// draws from its memory. A later stream replaces the copy; the device's shutdown frees it.
bool oglStreamVertices(int format, const void* vertices, int vertexCount);
// oglDrawIndexedPrimitive over the vertices streamed last; 0 when nothing is streamed.
int oglDrawStreamedIndexed(uint32_t mode, const uint16_t* indices, int indexCount);
// Forgets the stream buffer: at shutdown (freed) or with a new context (its name was the old one's).
// Every static vertex buffer is forgotten with it.
void oglReleaseStreamBuffer(bool free);
// Vertices that never change, kept in a buffer of their own: a mesh drawn each frame sends them to
// the device once instead of streaming them before every draw. Zero-initialised by its owner.
struct OglStaticVertices {
    uint32_t buffer = 0;
    uint32_t device = 0; // the device start the name belongs to
    const void* source = nullptr;
    int format = -1;
    int vertexCount = 0;
};
// Makes the static copy current for oglDrawStreamedIndexed, uploading it on first use, after a new
// device start, or when the vertices, their format or count are not the copy's. False as
// oglStreamVertices is.
bool oglUseStaticVertices(OglStaticVertices* s, int format, const void* vertices, int vertexCount);
// Frees the copy's buffer (when it is still the running device's) and empties the record.
void oglFreeStaticVertices(OglStaticVertices* s);
int oglDrawIndexedPrimitiveStrided(uint32_t mode, int format, const OglStridedData* data, int vertexCount,
                                   const uint16_t* indices, int indexCount);
int oglDrawPrimitiveStrided(uint32_t mode, int format, const OglStridedData* data, int vertexCount);
// Position 3 floats, normal, colour 4 bytes (only while lighting is off), uv 2 floats on unit 0.
void oglDrawStridedArrays(uint32_t mode, const void* position, const void* normal, const void* texCoord,
                          const void* colour, const uint16_t* indices, int stride, int vertexCount, int indexCount);
// Counts one draw into the render buckets; 0 for a mode that isn't counted.
int oglCountPrimitives(uint32_t mode, int vertexCount, int indexCount);
void oglReportRenderBuckets();
void oglReportRenderIndexBuckets();
// 256 entries each: draws that made n primitives (255: 255 or more).
const uint32_t* oglGetRenderBuckets();
const uint32_t* oglGetRenderIndexBuckets();
// Zeroes the non-indexed table only: the indexed draws made before it (the loading screens')
// stay in the shutdown report.
void oglClearRenderBuckets();

// Running draw counters, zeroed by oglResetRenderCounters.
struct OglRenderCounters {
    uint32_t draws, primitives, indexedDraws, indexedPrimitives, vertices, indices, totalDraws;
    uint32_t streams; // oglStreamVertices copies
    uint32_t staticUploads; // oglUseStaticVertices uploads
};
const OglRenderCounters& oglGetRenderCounters();
void oglResetRenderCounters();
