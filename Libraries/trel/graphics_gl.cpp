// Immediate-mode GL drawing and the font table of the toolkit's graphics context.
#include "trel/graphics.h"
#include "trel/font.h"

#include <GL/glew.h>

#include <cmath>
#include <memory>

namespace Trel {

namespace {

// Draws shapes, text and textured quads straight through GL's fixed-function calls and keeps a
// table of fonts numbered from 1. Polygon, polyline and quad corners are rounded to whole units
// here, just before they reach GL. LoadFont fills fonts_ and names_ in step, and map_ finds a font
// again by name and size; the drawing and measuring methods then look fonts up by number, with 0
// meaning the current one. The outline bytes and the language hook are shared by every context in
// the process.
float rnd(float v) { return std::round(v); } // halves away from zero

int (*g_languageHook)() = nullptr;

// The outline font file, read once per process and shared by every outline font.
std::vector<unsigned char>& outlineBuffer()
{
    static std::vector<unsigned char> bytes;
    return bytes;
}

bool readOutlineFile(const FileCallbacks& files, const char* name)
{
    void* h = files.openRead(name);
    if (!h)
        return false;
    int64_t size = files.size(name);
    std::vector<unsigned char> bytes(size > 0 ? size_t(size) : 0);
    int64_t done = 0;
    while (done < size) {
        int64_t got = files.read(h, bytes.data() + done, size - done);
        // A read may deliver less than asked, so the loop goes on from done; zero or an error ends
        // it, or it would spin forever.
        if (got <= 0)
            break;
        done += got;
    }
    files.close(h);
    // A short read would make fonts from a cut file: keep nothing and try again next time.
    if (size <= 0 || done != size)
        return false;
    outlineBuffer() = std::move(bytes);
    return true;
}

} // namespace

void GLGraphicsContext::SetLanguageHook(int (*hook)()) { g_languageHook = hook; }

GLGraphicsContext::GLGraphicsContext() : files_(&Trel::GetFileCallbacks()) {}

// fonts_ owns the fonts; map_ holds the same pointers and must not delete them again.
GLGraphicsContext::~GLGraphicsContext()
{
    for (FTFontAdaptor* f : fonts_)
        delete f;
}

void GLGraphicsContext::PushMatrix() { glPushMatrix(); }
void GLGraphicsContext::PopMatrix() { glPopMatrix(); }
void GLGraphicsContext::BindTexture(int texture) { glBindTexture(GL_TEXTURE_2D, GLuint(texture)); }
void GLGraphicsContext::EnableTexturing() { glEnable(GL_TEXTURE_2D); }
void GLGraphicsContext::DisableTexturing() { glDisable(GL_TEXTURE_2D); }

void GLGraphicsContext::SetClipRect(float x1, float y1, float x2, float y2)
{
    // Each row is a plane a*x + b*y + c*z + d that keeps points where the sum is not negative. The
    // 0.1 margin keeps geometry lying exactly on the edge: x1 = 10.4 rounds to 10, the plane
    // becomes x - 9.9, and a vertex at 10 survives. GL transforms the planes by the modelview
    // matrix current at this call.
    const GLdouble planes[4][4] = {{1, 0, 0, -(rnd(x1) - 0.1)},
                                   {-1, 0, 0, rnd(x2) + 0.1},
                                   {0, -1, 0, rnd(y2) + 0.1},
                                   {0, 1, 0, -(rnd(y1) - 0.1)}};
    for (int i = 0; i < 4; ++i)
        glClipPlane(GL_CLIP_PLANE0 + i, planes[i]);
}

void GLGraphicsContext::SetColor(float r, float g, float b, float a) { glColor4f(r, g, b, a); }
// Truncates toward zero, so a move and its negation cancel exactly, which the text methods rely
// on.
void GLGraphicsContext::Translate(float dx, float dy) { glTranslatef(std::trunc(dx), std::trunc(dy), 0); }

// GL_POLYGON is only defined for convex outlines, so the points must form one, in order around the
// edge.
void GLGraphicsContext::FillPolygon(int count, const Point* points)
{
    if (count <= 0 || !points)
        return;
    glBegin(GL_POLYGON);
    for (int i = 0; i < count; ++i)
        glVertex2f(rnd(points[i].x), rnd(points[i].y));
    glEnd();
}

void GLGraphicsContext::DrawQuad(const Point* quad, const float (*uv)[2])
{
    if (!quad)
        return;
    // Splits the quad along the diagonal from corner 0 to corner 2, so corners must come in order
    // around the edge.
    static const int order[6] = {0, 1, 2, 0, 2, 3};
    glBegin(GL_TRIANGLES);
    for (int k : order) {
        if (uv)
            glTexCoord2f(uv[k][0], uv[k][1]);
        glVertex2f(rnd(quad[k].x), rnd(quad[k].y));
    }
    glEnd();
}

void GLGraphicsContext::DrawPolylineWidth(int count, const Point* points, bool closed, float width)
{
    // The caller's line width is put back afterwards, since it is GL state that later lines would
    // inherit.
    GLfloat saved = 1;
    glGetFloatv(GL_LINE_WIDTH, &saved);
    glLineWidth(width);
    DrawPolyline(count, points, closed);
    glLineWidth(saved);
}

void GLGraphicsContext::DrawPolyline(int count, const Point* points, bool closed)
{
    if (count <= 0 || !points)
        return;
    glBegin(closed ? GL_LINE_LOOP : GL_LINE_STRIP);
    for (int i = 0; i < count; ++i)
        glVertex2f(rnd(points[i].x), rnd(points[i].y));
    glEnd();
}

void GLGraphicsContext::DrawCircle(float radius, bool filled)
{
    glBegin(filled ? GL_POLYGON : GL_LINE_LOOP);
    // Twenty points 18 degrees apart around the current origin, left unrounded; callers position
    // the circle with Translate.
    for (int k = 0; k < 20; ++k) {
        double a = k * 2.0 * M_PI / 20.0;
        glVertex2f(float(radius * std::cos(a)), float(radius * std::sin(a)));
    }
    glEnd();
}

FTFontAdaptor* GLGraphicsContext::Font(int font)
{
    // Resolves 0 to the current font; if none was ever selected the range check below still
    // rejects it and callers get null.
    if (font == 0)
        font = current_;
    if (font < 1 || font > int(fonts_.size()))
        return nullptr;
    return fonts_[size_t(font - 1)];
}

void GLGraphicsContext::DrawTextW(int font, const char16_t* text)
{
    FTFontAdaptor* f = Font(font);
    if (!f || !text)
        return;
    // Shifts by the descender around the drawing. With a descender of -3.6 the two moves are +3
    // and -3, so the matrix ends up where it began.
    float d = f->Descender();
    Translate(0, -d);
    f->Render(text);
    Translate(0, d);
}

void GLGraphicsContext::DrawTextA(int font, const char* text)
{
    FTFontAdaptor* f = Font(font);
    if (!f || !text)
        return;
    float d = f->Descender();
    Translate(0, -d);
    f->Render(text);
    Translate(0, d);
}

float GLGraphicsContext::LineHeight(int font)
{
    FTFontAdaptor* f = Font(font);
    // The descender is subtracted because it is negative below the baseline: 12 and -4 give 16.
    return f ? f->Ascender() - f->Descender() : 0;
}

float GLGraphicsContext::TextWidthW(int font, const char16_t* text)
{
    FTFontAdaptor* f = Font(font);
    return f && text && *text ? f->Advance(text) : 0;
}

float GLGraphicsContext::TextWidthA(int font, const char* text)
{
    FTFontAdaptor* f = Font(font);
    return f && text && *text ? f->Advance(text) : 0;
}

bool GLGraphicsContext::SetFontSize(int size) { return SetFont(FontName(current_), size); }

bool GLGraphicsContext::SetFont(const char* name, int size)
{
    int index = LoadFont(name, size);
    // On failure the previous font stays current.
    if (index == 0)
        return false;
    current_ = index;
    return true;
}

int GLGraphicsContext::LoadFont(const char* name, int size)
{
    if (!files_)
        return 0;
    // Copied before anything else: SetFontSize passes a pointer into names_, which the push_back
    // below may reallocate.
    std::string key = name ? name : "";
    auto found = map_.find({key, size});
    if (found != map_.end()) {
        // Turns the stored pointer back into its number. A pair that failed earlier is stored as
        // null, matches no font and gives 0 without another attempt.
        for (size_t i = 0; i < fonts_.size(); ++i)
            if (fonts_[i] == found->second)
                return int(i + 1);
        return 0;
    }

    std::unique_ptr<FTFontAdaptor> font;
    int language = g_languageHook ? g_languageHook() : 0;
    if (language == 5 || language == 6) {
        // Read only while empty, so the first file that loads serves all later outline fonts
        // whatever their name, and pointers into the filled buffer stay valid.
        if (outlineBuffer().empty())
            readOutlineFile(*files_, key.c_str());
        font = std::make_unique<FTFontAdapted>(outlineBuffer().data(), outlineBuffer().size());
    } else {
        font = std::make_unique<FTFontWestern>();
    }
    if (font->Error() != 0 || !font->FaceSize(unsigned(size))) {
        map_[{key, size}] = nullptr;
        return 0;
    }
    fonts_.push_back(font.release());
    names_.push_back(key);
    map_[{key, size}] = fonts_.back();
    return int(fonts_.size());
}

const char* GLGraphicsContext::FontName(int font)
{
    if (font == 0)
        font = current_;
    if (font < 1 || font > int(names_.size()))
        return "";
    return names_[size_t(font - 1)].c_str();
}

int GLGraphicsContext::FontSize(int font)
{
    FTFontAdaptor* f = Font(font);
    return f ? int(f->FaceSize()) : 0;
}

void GLGraphicsContext::DrawImage(const ImageRef& image, float x1, float y1, float x2, float y2)
{
    if (image.texture < 0)
        return;
    if (textureNameMode_)
        glBindTexture(GL_TEXTURE_2D, GLuint(image.texture));
    else
        BindTexture(image.texture);
    const Point quad[4] = {{rnd(x1), rnd(y1)}, {rnd(x2), rnd(y1)}, {rnd(x2), rnd(y2)}, {rnd(x1), rnd(y2)}};
    DrawQuad(quad, image.uv);
}

void GLGraphicsContext::drawPermuted(const ImageRef& image, float x1, float y1, float x2, float y2,
                                     const int (&p)[4])
{
    if (image.texture < 0)
        return;
    BindTexture(image.texture);
    float uv[4][2];
    for (int k = 0; k < 4; ++k) {
        // Positions stay put and only texture corners move: corner k shows what image corner p[k]
        // held.
        uv[k][0] = image.uv[p[k]][0];
        uv[k][1] = image.uv[p[k]][1];
    }
    const Point quad[4] = {{rnd(x1), rnd(y1)}, {rnd(x2), rnd(y1)}, {rnd(x2), rnd(y2)}, {rnd(x1), rnd(y2)}};
    DrawQuad(quad, uv);
}

void GLGraphicsContext::DrawImageFlipped(const ImageRef& image, float x1, float y1, float x2, float y2, bool flipX,
                                         bool flipY)
{
    // Corners run (x1,y1), (x2,y1), (x2,y2), (x1,y2). fx swaps 0 with 1 and 3 with 2, so the x1
    // side shows the x2 side's texture; fxy equals a half turn.
    static const int none[4] = {0, 1, 2, 3}, fx[4] = {1, 0, 3, 2}, fxy[4] = {2, 3, 0, 1}, fy[4] = {3, 2, 1, 0};
    drawPermuted(image, x1, y1, x2, y2, flipX ? (flipY ? fxy : fx) : (flipY ? fy : none));
}

void GLGraphicsContext::DrawImageRotated(const ImageRef& image, float x1, float y1, float x2, float y2,
                                         int quarterTurns)
{
    static const int turns[4][4] = {{0, 1, 2, 3}, {1, 2, 3, 0}, {2, 3, 0, 1}, {3, 0, 1, 2}};
    // Values outside 0 to 3 do not wrap: 4 or -1 draws the image unturned.
    drawPermuted(image, x1, y1, x2, y2, turns[quarterTurns >= 0 && quarterTurns <= 3 ? quarterTurns : 0]);
}

} // namespace Trel
