// Device state seen by the shader programs: shared legacy uniforms for lights, colour and
// switches; uniform blocks for lights, fog and matrices on the core path.
#include "render/ogl_local.h"
#include "render/ogl_shader.h"
#include "render/water.h"

#include "app/rnmain.h"
#include "world/light.h"

#include <GL/glew.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Sizes the uniform and block tables and bounds the light loops. A larger value also needs more
// entries in the block name list in oglApplyLightBlocks, which is written out by hand.
constexpr int kLights = 4;
constexpr int kLightValues = 9;

// Column numbers of g_light. They must stay in the same order as the rows of kLightUniforms,
// because oglCreateLegacyLightUniforms fills the columns by row number while oglApplyLegacyLights
// picks them by these names.
enum { ENABLED, KC, KL, KQ, DIR, POS, DIFFUSE, SPECULAR, AMBIENT };

// Name pattern and GL type for each value of a light; %d takes the light number, so row KC with
// light 2 becomes "lightsource[2].kc".
const struct {
    const char* format;
    uint32_t type;
} kLightUniforms[kLightValues] = {
    {"lightsource[%d].enabled", GL_FLOAT},       {"lightsource[%d].kc", GL_FLOAT},
    {"lightsource[%d].kl", GL_FLOAT},            {"lightsource[%d].kq", GL_FLOAT},
    {"lightsource[%d].dir", GL_FLOAT_VEC3},      {"lightsource[%d].pos", GL_FLOAT_VEC3},
    {"lightsource[%d].diffuse", GL_FLOAT_VEC4},  {"lightsource[%d].specular", GL_FLOAT_VEC4},
    {"lightsource[%d].ambient", GL_FLOAT_VEC4},
};

// Each non-null pointer here holds one reference, taken in oglCreateLegacyLightUniforms and
// dropped in oglFreeLegacyLightUniforms. Programs are handed the same objects, so one write serves
// them all.
Uniform* g_light[kLights][kLightValues];
Uniform* g_polycolor;
Uniform* g_lightingEnabled;
// Multiplier applied per channel to the state colour in oglApplyPolyColor. It outlives program
// changes, and all ones leaves the colour as it is.
float g_factor[4] = {1, 1, 1, 1};

// Block pointers kept after a successful lookup by name; null means not found so far. They are not
// owned here, and oglResetStateUniforms clears them.
oglUniformBlock* g_lightBlocks[kLights];
oglUniformBlock* g_fogBlock;
oglUniformBlock* g_matrixBlock;
oglUniformBlock* g_projectionBlock;
oglUniformBlock* g_textureMatrixBlock;

// Looks the name up until it is found once, then answers from the slot. A failed lookup leaves the
// slot null, so the next call tries again; a found pointer stays until oglResetStateUniforms.
oglUniformBlock* remembered(oglUniformBlock*& slot, const char* name)
{
    if (!slot)
        slot = oglFindUniformBlock(name);
    return slot;
}

// Row vector times the upper-left 3 x 3 of m (w = 0), or times m with w = 1.
void transform(const float* v, const float* m, float w, float* out)
{
    // The translation sits in elements 12 to 14, and w decides whether it counts. With no rotation
    // and a translation of (5, 0, 0), the vector (1, 2, 3) gives (6, 2, 3) for w = 1 and (1, 2, 3)
    // for w = 0. The output must not overlap v, since out[0] is written before v[0] is read for
    // the next component.
    for (int j = 0; j < 3; ++j)
        out[j] = v[0] * m[j] + v[1] * m[4 + j] + v[2] * m[8 + j] + w * m[12 + j];
}

// Light direction in eye space: towards the light, normalised unless it is zero.
void eyeDirection(const LIGHT_SOURCE& light, const float* view, float* out)
{
    // The table stores the direction in which the light travels, so it is negated first; w = 0
    // then turns it with the view but does not move it.
    const float negated[3] = {-light.direction[0], -light.direction[1], -light.direction[2]};
    transform(negated, view, 0.0f, out);
    float lengthSquared = out[0] * out[0] + out[1] * out[1] + out[2] * out[2];
    // A zero vector is left at zero, as dividing by its length would spread NaN into the shader.
    if (lengthSquared != 0.0f) {
        float inverse = 1.0f / std::sqrt(lengthSquared);
        for (int j = 0; j < 3; ++j)
            out[j] *= inverse;
    }
}

// Returns false and leaves out untouched when the determinant is exactly zero. The caller must
// have cleared the translation and checked that the last column is 0, 0, 0, 1, because neither is
// read here.
bool invertAffine(const float* m, float* out)
{
    // Upper 3 x 3 by cofactors; the translation of the input is zero, so is the output's.
    float a = m[0], b = m[1], c = m[2], d = m[4], e = m[5], f = m[6], g = m[8], h = m[9], i = m[10];
    // Cofactors of the first row; they give the determinant below and, divided by it, the first
    // column of the inverse.
    float c00 = e * i - f * h, c01 = -(d * i - f * g), c02 = d * h - e * g;
    float det = a * c00 + b * c01 + c * c02;
    if (det == 0.0f)
        return false;
    float s = 1.0f / det;
    const float r[16] = {
        c00 * s, -(b * i - c * h) * s, (b * f - c * e) * s, 0,
        c01 * s, (a * i - c * g) * s, -(a * f - c * d) * s, 0,
        c02 * s, -(a * h - b * g) * s, (a * e - b * d) * s, 0,
        0, 0, 0, 1,
    };
    memcpy(out, r, sizeof r);
    return true;
}

// Full 4 x 4 inverse for matrices whose last column is not 0, 0, 0, 1. It builds the matrix of
// cofactors already transposed, then divides by the determinant; on a zero determinant it returns
// false with out unwritten.
bool invertGeneral(const float* m, float* out)
{
    // Results are gathered in a local array, so every term reads the unchanged input even if m and
    // out are the same memory.
    float inv[16];
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] + m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] + m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] + m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] - m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] + m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] + m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] - m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] + m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] - m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] - m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] + m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] - m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] + m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    // Expands along the first row of m, whose cofactors lie in the first column of inv: elements
    // 0, 4, 8 and 12.
    float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    if (det == 0.0f)
        return false;
    float s = 1.0f / det;
    for (int k = 0; k < 16; ++k)
        out[k] = inv[k] * s;
    return true;
}

// Members carry the light number as a suffix, unlike the indexed legacy names: "b_kc" with light 2
// gives "b_kc2".
void lightBlockName(char* out, size_t size, const char* member, int n) { snprintf(out, size, "%s%d", member, n); }

} // namespace

// ---------------------------------------------------------------- legacy shared uniforms

void oglCreateLegacyLightUniforms()
{
    // Drops an earlier set first, so calling this again replaces the uniforms instead of losing
    // the references held on the old ones.
    oglFreeLegacyLightUniforms();
    for (int n = 0; n < kLights; ++n)
        for (int v = 0; v < kLightValues; ++v) {
            char name[64];
            snprintf(name, sizeof name, kLightUniforms[v].format, n);
            g_light[n][v] = new Uniform(kLightUniforms[v].type, name, 1);
            g_light[n][v]->ref();
        }
    g_polycolor = new Uniform(GL_FLOAT_VEC4, "polycolor", 1);
    g_polycolor->ref();
    g_lightingEnabled = new Uniform(GL_FLOAT_VEC4, "lighting_enabled", 1);
    g_lightingEnabled->ref();
}

void oglFreeLegacyLightUniforms()
{
    for (auto& row : g_light)
        for (Uniform*& u : row) {
            // The slot is cleared right after its reference is dropped, so a second call cannot
            // drop the same reference twice.
            refDrop(u);
            u = nullptr;
        }
    refDrop(g_polycolor);
    refDrop(g_lightingEnabled);
    g_polycolor = g_lightingEnabled = nullptr;
}

Uniform* oglGetLegacyLightUniform(int light, int value)
{
    // Both indices are checked, so a bad pair yields null instead of reading past the table. A
    // valid pair also yields null until the uniforms are created. No reference is added for the
    // caller.
    if (light < 0 || light >= kLights || value < 0 || value >= kLightValues)
        return nullptr;
    return g_light[light][value];
}
Uniform* oglGetLegacyPolyColor() { return g_polycolor; }
Uniform* oglGetLegacyLightingEnabled() { return g_lightingEnabled; }

void oglAttachLegacyUniforms(glslProgram* program)
{
    // g_polycolor stands for the whole set: creation fills the light table before it, and freeing
    // clears them together.
    if (!program || !oglIsLegacyProfile() || !g_polycolor)
        return;
    for (auto& row : g_light)
        for (Uniform* u : row)
            program->addUniform(u);
    program->addUniform(g_polycolor);
    // The lookup must follow addUniform, since it searches the program for the uniform just added.
    // The pointer kept in the program is what oglApplyPolyColor writes through.
    program->polycolor = program->findUniform("polycolor");
    program->addUniform(g_lightingEnabled);
    program->lightingEnabled = program->findUniform("lighting_enabled");
}

void oglApplyLegacyLights(const LIGHT_SOURCE* table, int count)
{
    if (!table || count <= 0 || !g_polycolor)
        return;
    const float* view = oglGetViewMatrix();
    for (int n = 0; n < kLights; ++n) {
        const LIGHT_SOURCE& light = table[n];
        Uniform** u = g_light[n];
        bool on = light.flags & LIGHT_ON;
        // The switch is written for a light that is off as well; its other values are then skipped
        // and keep what they last held.
        u[ENABLED]->setFloat(on ? 1.0f : 0.0f);
        if (!on)
            continue;
        u[DIFFUSE]->setVec4(light.diffuse);
        u[AMBIENT]->setVec4(light.ambient);
        u[SPECULAR]->setVec4(light.specular);
        u[KC]->setFloat(light.attenuation0);
        u[KL]->setFloat(light.attenuation1);
        u[KQ]->setFloat(light.attenuation2);
        float dir[3];
        eyeDirection(light, view, dir);
        u[DIR]->setVec3(dir[0], dir[1], dir[2]);
        // Lights 0 and 1 get a direction but no position here; lights 2 and 3 also get their
        // position in eye space. oglApplyLightBlocks makes the same split, so change both
        // together.
        if (n >= 2) {
            float pos[3];
            transform(light.position, view, 1.0f, pos);
            u[POS]->setVec3(pos[0], pos[1], pos[2]);
        }
    }
}

// ---------------------------------------------------------------- core blocks

void oglApplyLightBlocks(const LIGHT_SOURCE* table, int count)
{
    static const char* const kNames[kLights] = {"LightBlock0", "LightBlock1", "LightBlock2", "LightBlock3"};
    // Blocks missing now are looked for again next time; their writes are skipped meanwhile.
    for (int n = 0; n < kLights; ++n)
        remembered(g_lightBlocks[n], kNames[n]);
    // Light block 0 stands for the core light setup: without it nothing is written, not even the
    // ambient colour below. A missing later block skips just that light.
    if (!g_lightBlocks[0])
        return;
    if (table && count > 0) {
        const float* view = oglGetViewMatrix();
        for (int n = 0; n < kLights; ++n) {
            oglUniformBlock* block = g_lightBlocks[n];
            if (!block)
                continue;
            const LIGHT_SOURCE& light = table[n];
            char name[32];
            lightBlockName(name, sizeof name, "b_enabled", n);
            // A light that is off has just its switch cleared, so its old colours and factors stay
            // in the block until it is turned on again.
            if (!(light.flags & LIGHT_ON)) {
                block->setFloat(name, 0.0f);
                continue;
            }
            block->setFloat(name, 1.0f);
            lightBlockName(name, sizeof name, "b_kc", n);
            block->setFloat(name, light.attenuation0);
            lightBlockName(name, sizeof name, "b_kl", n);
            block->setFloat(name, light.attenuation1);
            lightBlockName(name, sizeof name, "b_kq", n);
            block->setFloat(name, light.attenuation2);
            float v[3];
            eyeDirection(light, view, v);
            lightBlockName(name, sizeof name, "b_dir", n);
            block->setVec3(name, v);
            if (n >= 2) {
                transform(light.position, view, 1.0f, v);
                lightBlockName(name, sizeof name, "b_pos", n);
                block->setVec3(name, v);
            }
            lightBlockName(name, sizeof name, "b_diffuse", n);
            block->setVec4(name, light.diffuse);
            lightBlockName(name, sizeof name, "b_specular", n);
            block->setVec4(name, light.specular);
            lightBlockName(name, sizeof name, "b_ambient", n);
            block->setVec4(name, light.ambient);
        }
    }
    // Runs even when there is no light table. This block is looked up on every call and is not
    // kept in a slot, so oglResetStateUniforms has nothing to clear for it.
    if (oglUniformBlock* ambient = oglFindUniformBlock("AmbientBlock")) {
        uint32_t c = oglGetAmbientColor();
        // Red is in the low byte: 0x00FF8040 becomes about (0.25, 0.50, 1.0). The top byte is
        // ignored and alpha is fixed at 1.
        const float v[4] = {float(c & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f, float((c >> 16) & 0xFF) / 255.0f, 1.0f};
        ambient->setVec4("b_globalambient", v);
    }
}

void oglApplyFogBlock()
{
    oglUniformBlock* block = remembered(g_fogBlock, "FogBlock");
    if (!block)
        return;
    uint32_t colour = 0;
    float start = 0.0f, end = 0.0f;
    rnmainGetFog(&colour, &start, &end);
    // The same red-low order as the ambient colour, but here the top byte is passed on as alpha.
    const float v[4] = {float(colour & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
                        float((colour >> 16) & 0xFF) / 255.0f, float(colour >> 24) / 255.0f};
    block->setVec4("b_fogcolor", v);
    block->setFloat("b_end", end);
    // The reciprocal of the fog range is stored ready for use: start 10 and end 60 give 0.02.
    block->setFloat("b_scale", 1.0f / (end - start));
}

void oglApplyLights()
{
    LIGHT_SOURCE* table = nullptr;
    int count = lightGetTable(&table);
    // The legacy path gets lights alone; fog values are sent here just on the core path, through
    // their own block.
    if (oglIsLegacyProfile()) {
        oglApplyLegacyLights(table, count);
    } else {
        oglApplyLightBlocks(table, count);
        oglApplyFogBlock();
    }
}

void oglUpdateFrameUniforms() { waterUpdateTime(); }

// ---------------------------------------------------------------- colour and switches

void oglApplyPolyColor()
{
    glslProgram* program = oglGetCurrentProgram();
    if (!program || !program->polycolor)
        return;
    const float* c = oglStateUniforms.colour;
    // State colour and factor are multiplied per channel, so a state alpha of 0.8 with a factor of
    // 0.5 sends 0.4. The state colour itself is not changed.
    program->polycolor->setVec4(g_factor[0] * c[0], g_factor[1] * c[1], g_factor[2] * c[2], g_factor[3] * c[3]);
    program->applyUniforms();
}

namespace {

// The current program's lighting switch uniform, found by name the first time: a program applied
// on its own (the instanced one) has not been looked through yet.
Uniform* currentLightingEnabled(glslProgram* program)
{
    // On the legacy profile the pointer comes from oglAttachLegacyUniforms, so no search is made
    // there. A program without the uniform is searched again on each call.
    if (program && !program->lightingEnabled && !oglIsLegacyProfile())
        program->lightingEnabled = program->findUniform("lighting_enabled");
    return program ? program->lightingEnabled : nullptr;
}

} // namespace

// Sends a lighting switch for the current program without touching oglStateUniforms.lightingOn, so
// a later oglApplyLightingEnabled brings the stored state back.
void oglApplyLightingEnabledAs(bool on)
{
    glslProgram* program = oglGetCurrentProgram();
    // The helper returns null for a missing program too, which is why program can be used below
    // without its own check.
    if (!currentLightingEnabled(program))
        return;
    // One vector carries two switches: x is lighting and y is fog, taken from the current state on
    // each call.
    program->lightingEnabled->setVec4(on ? 1.0f : 0.0f, oglStateUniforms.fogOn, 1.0f, 1.0f);
    program->applyUniforms();
}

void oglApplyLightingEnabled() { oglApplyLightingEnabledAs(oglStateUniforms.lightingOn != 0.0f); }

// Null resets the factor to all ones. An unchanged factor returns early and uploads nothing, so
// this does not bring a newly bound program up to date; oglApplyPolyColor does.
void oglSetPolyColorFactor(const float* factor)
{
    static const float kOne[4] = {1, 1, 1, 1};
    const float* f = factor ? factor : kOne;
    if (memcmp(f, g_factor, sizeof g_factor) == 0)
        return;
    memcpy(g_factor, f, sizeof g_factor);
    oglApplyPolyColor();
}

void oglSetPolyColorFactor(float r, float g, float b, float a)
{
    const float f[4] = {r, g, b, a};
    oglSetPolyColorFactor(f);
}

// ---------------------------------------------------------------- matrices

void oglComputeNormalMatrix(const float* modelView, float* out)
{
    float copy[16], inverse[16];
    // Works on a copy, so the caller's matrix stays intact and out may even be the same array.
    memcpy(copy, modelView, sizeof copy);
    // Normals are directions, so the translation is removed; invertAffine also relies on it being
    // zero.
    copy[12] = copy[13] = copy[14] = 0.0f;
    bool affine = copy[3] == 0.0f && copy[7] == 0.0f && copy[11] == 0.0f && copy[15] == 1.0f;
    bool ok = affine ? invertAffine(copy, inverse) : invertGeneral(copy, inverse);
    if (!ok) // singular: keep the matrix itself rather than garbage
        memcpy(inverse, copy, sizeof inverse);
    // Swapping row and column while copying is the transpose step.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[c * 4 + r] = inverse[r * 4 + c];
}

void oglUploadMatrixBlock(const float* modelView)
{
    // Null selects the device's current model-view matrix. The normal matrix is derived from the
    // same matrix and sent with it, so the two stay in step.
    const float* mv = modelView ? modelView : oglGetModelViewMatrix();
    float normal[16];
    oglComputeNormalMatrix(mv, normal);
    if (oglUniformBlock* block = remembered(g_matrixBlock, "MatrixBlock")) {
        block->setMat4("b_MVMatrix", mv);
        block->setMat4("b_NormalMatrix", normal);
    }
}

void oglUploadProjectionBlock(const float* projection)
{
    const float* p = projection ? projection : oglGetProjectionMatrix();
    // This slot and g_matrixBlock look up the same block name; each function writes different
    // members of it.
    if (oglUniformBlock* block = remembered(g_projectionBlock, "MatrixBlock"))
        block->setMat4("b_ProjectionMatrix", p);
}

void oglUploadTextureMatrix(int unit, const float* m)
{
    static const char* const kNames[3] = {"b_TextureMatrix0", "b_TextureMatrix1", "b_TextureMatrix2"};
    // Units outside 0 to 2 have no member in the block and are ignored, as is a null matrix.
    if (unit < 0 || unit > 2 || !m)
        return;
    if (oglUniformBlock* block = remembered(g_textureMatrixBlock, "TextureMatrixBlock"))
        block->setMat4(kNames[unit], m);
}

void oglRefreshStateBlocks()
{
    // Sends the device's current matrices again, whether or not they changed since the last
    // upload.
    oglUploadMatrixBlock(oglGetModelViewMatrix());
    oglUploadProjectionBlock(oglGetProjectionMatrix());
    // A texture matrix never set is all zero in the device; GL's own start value is identity.
    static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    static const float kZero[16] = {};
    for (int unit = 0; unit < 3; ++unit)
        if (const float* m = oglGetTextureMatrix(unit))
            oglUploadTextureMatrix(unit, memcmp(m, kZero, sizeof kZero) == 0 ? kIdentity : m);
}

void oglResetStateUniforms()
{
    // The blocks are forgotten, not freed. The next apply or upload call looks each one up by name
    // again.
    for (auto& b : g_lightBlocks)
        b = nullptr;
    g_fogBlock = g_matrixBlock = g_projectionBlock = g_textureMatrixBlock = nullptr;
}
