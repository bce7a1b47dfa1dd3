#pragma once
// The toolkit's two-dimensional drawing interface and its immediate-mode GL implementation.
//
// Coordinates are pixels with y up; rectangles are two corners (x1, y1) (x2, y2) whose four
// corners are taken as 0 (x1, y1), 1 (x2, y1), 2 (x2, y2), 3 (x1, y2). Corner coordinates are
// rounded to whole pixels (halves away from zero), Translate truncates, texture coordinates
// are passed unchanged. Fonts are indices in the context's font table: 0 the current font,
// 1..n the fonts in load order; an invalid index draws nothing and measures 0.
// Main thread, inside a current GL context.
#include "trel/filecallbacks.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

class FTFontAdaptor;

namespace Trel {

struct Point {
    float x, y;
};

// A texture and the texture coordinates of rectangle corners 0 to 3; texture < 0: no image.
struct ImageRef {
    int32_t texture = -1;
    float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
};

class GraphicsContext {
public:
    virtual ~GraphicsContext() = default;
    virtual void Reserved() {}
    virtual void PushMatrix() = 0;
    virtual void PopMatrix() = 0;
    virtual void SetTextureNameMode(int flag) { textureNameMode_ = flag; }
    virtual void BindTexture(int texture) = 0;
    virtual void EnableTexturing() = 0;
    virtual void DisableTexturing() = 0;
    virtual void SetClipRect(float x1, float y1, float x2, float y2) = 0;
    virtual void SetColor(float r, float g, float b, float a) = 0;
    virtual void Translate(float dx, float dy) = 0;
    virtual void FillPolygon(int count, const Point* points) = 0;
    // `uv`: four (u, v) pairs for corners 0 to 3, or null for none.
    virtual void DrawQuad(const Point* quad, const float (*uv)[2]) = 0;
    virtual void DrawPolylineWidth(int count, const Point* points, bool closed, float width) = 0;
    virtual void DrawPolyline(int count, const Point* points, bool closed) = 0;
    virtual void DrawCircle(float radius, bool filled) = 0;
    virtual void DrawTextW(int font, const char16_t* text) = 0;
    virtual void DrawTextA(int font, const char* text) = 0;
    virtual float LineHeight(int font) = 0;
    virtual float TextWidthW(int font, const char16_t* text) = 0;
    virtual float TextWidthA(int font, const char* text) = 0;
    virtual bool SetFontSize(int size) = 0;
    virtual bool SetFont(const char* name, int size) = 0;
    virtual int CurrentFont() = 0;
    virtual int LoadFont(const char* name, int size) = 0;
    // Empty for an invalid font; valid until the context is destroyed.
    virtual const char* FontName(int font) = 0;
    virtual int FontSize(int font) = 0;
    virtual void DrawImage(const ImageRef& image, float x1, float y1, float x2, float y2) = 0;
    virtual void DrawImageFlipped(const ImageRef& image, float x1, float y1, float x2, float y2, bool flipX,
                                  bool flipY) = 0;
    virtual void DrawImageRotated(const ImageRef& image, float x1, float y1, float x2, float y2,
                                  int quarterTurns) = 0;

    int TextureNameMode() const { return textureNameMode_; }

protected:
    int textureNameMode_ = 0;
};

class GLGraphicsContext : public GraphicsContext {
public:
    GLGraphicsContext();
    // Destroys the fonts it loaded.
    ~GLGraphicsContext() override;

    void PushMatrix() override;
    void PopMatrix() override;
    void BindTexture(int texture) override;
    void EnableTexturing() override;
    void DisableTexturing() override;
    // Four user clip planes 0-3 keeping the rectangle widened by 0.1 pixel; not enabled here.
    void SetClipRect(float x1, float y1, float x2, float y2) override;
    void SetColor(float r, float g, float b, float a) override;
    void Translate(float dx, float dy) override;
    void FillPolygon(int count, const Point* points) override;
    void DrawQuad(const Point* quad, const float (*uv)[2]) override;
    void DrawPolylineWidth(int count, const Point* points, bool closed, float width) override;
    void DrawPolyline(int count, const Point* points, bool closed) override;
    void DrawCircle(float radius, bool filled) override;
    void DrawTextW(int font, const char16_t* text) override;
    void DrawTextA(int font, const char* text) override;
    float LineHeight(int font) override;
    float TextWidthW(int font, const char16_t* text) override;
    float TextWidthA(int font, const char* text) override;
    bool SetFontSize(int size) override;
    bool SetFont(const char* name, int size) override;
    int CurrentFont() override { return current_; }
    // The index of the (name, size) font, loading it on first use; 0 on failure, and a failed
    // key is not tried again. Languages 5 and 6 get outline fonts over the process's one
    // outline font file (the first name loaded), every other language the bitmap pages.
    int LoadFont(const char* name, int size) override;
    const char* FontName(int font) override;
    int FontSize(int font) override;
    void DrawImage(const ImageRef& image, float x1, float y1, float x2, float y2) override;
    void DrawImageFlipped(const ImageRef& image, float x1, float y1, float x2, float y2, bool flipX,
                          bool flipY) override;
    void DrawImageRotated(const ImageRef& image, float x1, float y1, float x2, float y2, int quarterTurns) override;

    // Null: no font can be loaded.
    void SetFileCallbacks(const FileCallbacks* table) { files_ = table; }
    const FileCallbacks* GetFileCallbacks() const { return files_; }
    int CountFonts() const { return int(fonts_.size()); }
    FTFontAdaptor* Font(int font);

    // The client's language index (0 english ... 5 chinese, 6 russian), asked at each load;
    // without a hook the language is 0. Process-wide.
    static void SetLanguageHook(int (*hook)());

private:
    void drawPermuted(const ImageRef& image, float x1, float y1, float x2, float y2, const int (&p)[4]);

    const FileCallbacks* files_;
    std::vector<FTFontAdaptor*> fonts_;
    std::vector<std::string> names_;
    std::map<std::pair<std::string, int>, FTFontAdaptor*> map_;
    int current_ = 0;
};

} // namespace Trel
