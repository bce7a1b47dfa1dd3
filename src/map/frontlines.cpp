// The front-line layer: the nearest-anchor partition drawn as discs into an off-screen target.
#include "map/frontlines.h"

#include "core/dbg.h"
#include "net/strat.h"
#include "net/vy7client.h"
#include "render/glsl.h"
#include "render/ogl.h"
#include "render/ogl_shader.h"
#include "render/rendertarget.h"
#include "render/vertexbuffer.h"
#include "trel/builder.h"
#include "trel/graphics.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// World units along one side of a supercell. It is 64-bit so that products with 32-bit cell
// indices don't overflow before clamp32 narrows them.
constexpr int64_t kSuperCell = 12800;

// Saturates instead of wrapping: cell 200000 times 12800 is 2560000000, which becomes 2147483647
// rather than a negative origin.
int32_t clamp32(int64_t v)
{
    return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

bool anchorSide(int side) { return side == 1 || side == 2; }

// The program of the discs; told is set once its absence was logged.
glslProgram* circleProgram(bool* told)
{
    glslProgram* program = OpenGLShader::instance().findProgram("colored_circle");
    if (!program && !*told) {
        dbgPrintf("Front lines: no \"colored_circle\" program; the territory stays clear");
        *told = true;
    }
    return program;
}

} // namespace

struct FrontLines::Gl {
    RefPtr<oglRenderTarget> target;
    RefPtr<oglVertexBuffer> buffer;
};

// targetSize already has its in-class value when this body runs. The target is created only here,
// so a later change of targetSize would alter the vertex scale but not the texture.
FrontLines::FrontLines() : gl_(new Gl) { gl_->target = new oglRenderTarget(targetSize, targetSize, 4, GL_RGBA8); }

FrontLines::~FrontLines() = default;

oglRenderTarget* FrontLines::Target() const { return gl_->target.get(); }

// Without a client the country counts as 0, which gives side 1. Side 3 matches no anchor, since
// only sides 1 and 2 are collected, so such a viewer gets all territory in red.
int FrontLines::ViewerSide()
{
    GameClient* client = GameClient::existing();
    const int country = client ? int(client->GetPersona().country) : 0;
    if (country >= 0 && country <= 3)
        return 1;
    if (country == 4 || country == 5)
        return 2;
    return 3;
}

void FrontLines::SetFilter(const char* name, const char* value)
{
    if (name && value && strcmp(name, "showfrontlines") == 0)
        show = Trel::ViewBuilder::ParseBool(value);
}

// Both ends of the range count, and the longer side sets the extent, so the target covers a
// square. For cells 0 to 99 by 0 to 49 the extent is 1280000, minRadius is 2 * 2 = 4 and maxRadius
// is 2 * 12 = 24; the integer divisions drop the fractions.
void FrontLines::SetRange(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    const int32_t range[4] = {x0, y0, x1, y1};
    if (memcmp(range, lastRange, sizeof range) == 0)
        return;
    memcpy(lastRange, range, sizeof range);
    dirty = true;
    // dirty can stay set while no anchor is found; this second flag lets Render tell a new region,
    // which must be redrawn at once, from a mere retry.
    rangeChanged_ = true;
    originX = clamp32(int64_t(x0) * kSuperCell);
    originY = clamp32(int64_t(y0) * kSuperCell);
    const int64_t wide = (int64_t(x1) - x0 + 1) * kSuperCell, tall = (int64_t(y1) - y0 + 1) * kSuperCell;
    extent = clamp32(tall > wide ? tall : wide);
    // An empty or inverted range has no extent: nothing is drawn for it.
    if (extent <= 0 || (x1 < x0 || y1 < y0)) {
        extent = 0;
        return;
    }
    minRadius = float(std::min<int64_t>(int64_t(radiusFactor) * (3200000 / extent), 10));
    maxRadius = float(int64_t(radiusFactor) * (16000000 / extent));
}

float FrontLines::OverlayAlpha(float scale) const
{
    // A scale of 15 gives t = 0.5 and an alpha of 0.195. clamp lets NaN through, and the isfinite
    // test then falls back to the near alpha.
    const float t = std::clamp((scale - 1.0f) / 28.0f, 0.0f, 1.0f);
    return alphaNear + (alphaFar - alphaNear) * (std::isfinite(t) ? t : 0.0f);
}

void FrontLines::CollectAnchors(const std::vector<StratDB::StratObject*>& controlPoints)
{
    anchors.clear();
    std::vector<StratDB::StratObject*> children;
    for (StratDB::StratObject* cp : controlPoints) {
        if (!cp || cp->StratClass != CLASS_CP || cp->StratType == CP_BRIDGE || !anchorSide(cp->GameSide()))
            continue;
        anchors.push_back({cp->PosX, cp->PosY, cp->GameSide()});
        cp->GetChildren(children);
        for (StratDB::StratObject* c : children)
            if (c && c->StratType == FACILITY_FIREBASE && (c->GetStratFlags(true) & 1) && anchorSide(c->GameSide()))
                anchors.push_back({c->PosX, c->PosY, c->GameSide()});
    }
}

void FrontLines::BuildVertexData(int viewerSide)
{
    if (anchors.empty())
        return;
    const size_t floats = anchors.size() * kAnchorBytes / sizeof(float);
    // Each anchor takes 4 vertices of 10 floats, so 3 anchors need 120. The buffer's part size and
    // draw count fit one anchor count; another count drops the buffer, and uploadVertices builds a
    // new one.
    if (vertexData.size() != floats) {
        gl_->buffer = nullptr;
        part_ = primitive_ = -1;
        vertexData.assign(floats, 0.0f);
    }
    anchorCount = int32_t(anchors.size());
    static const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    const double e = extent > 0 ? double(extent) : 1.0;
    float* v = vertexData.data();
    for (const Anchor& a : anchors) {
        // With origin 0 and extent 1280000, an anchor at 640000 lands on pixel 1024. Anchors
        // outside the range are kept, as their discs may still reach into the target.
        const float x = float(std::trunc((double(a.x) - originX) / e * targetSize));
        const float y = float(std::trunc((double(a.y) - originY) / e * targetSize));
        const bool own = a.side == viewerSide;
        for (const auto& c : corners) {
            // The order has to match the offsets in uploadVertices: position at byte 0, corner at
            // 16, colour at 24, 40 bytes in all.
            const float vertex[10] = {x, y, 0.001f, 1.0f, c[0], c[1], own ? 0.0f : 1.0f, 0.0f, own ? 1.0f : 0.0f, 1.0f};
            memcpy(v, vertex, sizeof vertex);
            v += 10;
        }
    }
}

void FrontLines::uploadVertices()
{
    const size_t bytes = vertexData.size() * sizeof(float);
    if (gl_->buffer && part_ >= 0) {
        gl_->buffer->replacePart(part_, vertexData.data(), bytes);
        return;
    }
    gl_->buffer = new oglVertexBuffer;
    part_ = gl_->buffer->addPart(vertexData.data(), bytes);
    // Generic attributes below 16 (the lower drivers offer no more): position, corner, colour.
    gl_->buffer->setAttribute(0, 4, GL_FLOAT, kVertexBytes, 0, part_);
    gl_->buffer->setAttribute(2, 2, GL_FLOAT, kVertexBytes, 16, part_);
    gl_->buffer->setAttribute(8, 4, GL_FLOAT, kVertexBytes, 24, part_);
    primitive_ = gl_->buffer->addDrawArrays(GL_QUADS, 0, anchorCount * 4, part_);
    gl_->buffer->upload();
}

bool FrontLines::Redraw(const std::vector<StratDB::StratObject*>& controlPoints)
{
    ++redraws;
    // Render calls this in the middle of the map's own drawing, so viewport, framebuffer, clip
    // planes, matrices and depth states are saved here and put back at the end. Enabled clip
    // planes could cut the discs.
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    GLint framebuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    bool clip[4];
    for (int i = 0; i < 4; ++i) {
        clip[i] = glIsEnabled(GLenum(GL_CLIP_PLANE0 + i)) != GL_FALSE;
        glDisable(GLenum(GL_CLIP_PLANE0 + i));
    }
    oglPushMatrices();
    const uint32_t depthTest = oglGetRenderState(oglRENDERSTATE_ZENABLE);
    const uint32_t depthWrite = oglGetRenderState(oglRENDERSTATE_ZWRITEENABLE);

    CollectAnchors(controlPoints);
    loadedAtRedraw_ = controlPoints.size();
    oglSetRenderState(oglRENDERSTATE_ZENABLE, 1);
    oglSetRenderState(oglRENDERSTATE_ZWRITEENABLE, 1);
    oglSetRenderState(oglRENDERSTATE_ALPHATESTENABLE, 0);
    oglSetRenderState(oglRENDERSTATE_ALPHABLENDENABLE, 0);
    bool drawn = false;
    if (gl_->target->begin(true)) {
        gl_->target->pixelProjection();
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_STENCIL_TEST);
        glDisable(GL_CULL_FACE);
        glEnable(GL_DEPTH_TEST);
        // Depth grows with the radius, so GL_LESS keeps the nearest anchor's colour; at equal
        // depth the anchor drawn first stays.
        glDepthFunc(GL_LESS);
        glDepthMask(GL_TRUE);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        // No anchors: the cleared target, never the last range's territory in the new region.
        glslProgram* program = anchors.empty() ? nullptr : circleProgram(&toldNoProgram_);
        // With the default factor, an extent above 16000000 makes maxRadius 0 and reach -1, so
        // nothing is drawn and the target stays cleared.
        const float reach = maxRadius - 1;
        if (program && reach >= minRadius) {
            BuildVertexData(ViewerSide());
            uploadVertices();
            glslProgram* previous = oglGetCurrentProgram();
            program->apply();
            // One pass stands for the loop over radii: each fragment takes the depth of the first
            // whole radius from the minimum that reaches it, so the smallest such radius wins.
            if (Uniform* u = program->getUniform("radius", GL_FLOAT_VEC4))
                u->setVec4(minRadius, reach, 0.0001f, 1.0f);
            if (Uniform* u = program->getUniform("target", GL_FLOAT_VEC4))
                u->setVec4(float(targetSize), float(targetSize), 0.0f, 0.0f);
            program->applyUniforms();
            gl_->buffer->draw(primitive_, part_);
            if (previous)
                previous->apply();
            else
                oglUseNoProgram();
            drawn = true;
        }
        glPopAttrib();
        gl_->target->end();
    }
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(framebuffer));
    for (int i = 0; i < 4; ++i)
        if (clip[i])
            glEnable(GLenum(GL_CLIP_PLANE0 + i));
    oglPopMatrices();
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    // Alpha test and blending are set, not restored: the caller gets the test off and blending on,
    // which the translucent quad in Render needs.
    oglSetRenderState(oglRENDERSTATE_ALPHATESTENABLE, 0);
    oglSetRenderState(oglRENDERSTATE_ALPHABLENDENABLE, 1);
    oglSetRenderState(oglRENDERSTATE_ZENABLE, depthTest);
    oglSetRenderState(oglRENDERSTATE_ZWRITEENABLE, depthWrite);
    return drawn;
}

void FrontLines::Render(SuperCellMapView* view, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    lastView = view;
    // While the layer is hidden SetRange isn't called, so a range that changed meanwhile is
    // noticed in the first frame after it is shown again.
    if (!show)
        return;
    SetRange(x0, y0, x1, y1);
    // The territory is drawn with GL: a context of another kind draws none of it.
    auto* gc = dynamic_cast<Trel::GLGraphicsContext*>(view ? view->GetGraphicsContext() : nullptr);
    // A null view gives a null gc, so one check covers both. The GLEW pointer glBindFramebuffer is
    // null where the driver doesn't offer it.
    if (!gc || extent <= 0 || !glBindFramebuffer)
        return;
    if (dirty) {
        std::vector<StratDB::StratObject*> cps;
        StratDB::GetLoadedCPs(cps);
        // Until control points are loaded there is nothing to partition: the layer tries again
        // when more are loaded.
        if (rangeChanged_ || cps.size() != loadedAtRedraw_)
            Redraw(cps);
        rangeChanged_ = false;
        // With no anchors the layer stays dirty and looks again each frame, but redraws only when
        // the count of loaded control points or the range changes.
        dirty = anchors.empty();
    }
    const uint32_t texture = gl_->target->colorTexture();
    if (!texture)
        return;
    // The quad spans the whole square the target was drawn for, in supercells: an extent of
    // 1280000 gives a side of 100, even if the visible range is only 50 high.
    const float side = float(extent) / float(kSuperCell);
    Trel::Point quad[4];
    const float corners[4][2] = {{0, 0}, {side, 0}, {side, side}, {0, side}};
    for (int i = 0; i < 4; ++i)
        view->MapToView(float(originX) / float(kSuperCell) + corners[i][0], float(originY) / float(kSuperCell) + corners[i][1],
                        &quad[i].x, &quad[i].y);
    static const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    gc->EnableTexturing();
    oglBindActiveTexture(texture, GL_TEXTURE_2D);
    gc->SetColor(1, 1, 1, OverlayAlpha(view->Scale()));
    gc->DrawQuad(quad, uv);
    gc->SetColor(1, 1, 1, 1);
    gc->DisableTexturing();
}
