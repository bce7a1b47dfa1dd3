#pragma once
// A graphics context without GL: fixed metrics (every character 10 wide, lines 16 high, the
// current font face size 14) and a log of the drawing calls that tests look at.
#include "trel/graphics.h"

#include <string>
#include <vector>

namespace trel_test {

class FakeContext : public Trel::GraphicsContext {
public:
    struct Call {
        std::string op;
        std::vector<Trel::Point> points;
        float colour[4];
    };

    static constexpr float kCharWidth = 10, kLineHeight = 16;

    void PushMatrix() override {}
    void PopMatrix() override {}
    void BindTexture(int) override {}
    void EnableTexturing() override {}
    void DisableTexturing() override {}
    void SetClipRect(float, float, float, float) override {}
    void SetColor(float r, float g, float b, float a) override
    {
        colour[0] = r, colour[1] = g, colour[2] = b, colour[3] = a;
    }
    void Translate(float dx, float dy) override
    {
        tx += dx;
        ty += dy;
    }
    void FillPolygon(int count, const Trel::Point* p) override { log("FillPolygon", count, p); }
    void DrawQuad(const Trel::Point* q, const float (*)[2]) override { log("DrawQuad", 4, q); }
    void DrawPolylineWidth(int count, const Trel::Point* p, bool, float) override { log("Polyline", count, p); }
    void DrawPolyline(int count, const Trel::Point* p, bool) override { log("Polyline", count, p); }
    void DrawCircle(float, bool) override {}
    void DrawTextW(int, const char16_t* text) override
    {
        texts.push_back(text ? std::u16string(text) : std::u16string());
        Trel::Point at{tx, ty};
        log("Text", 1, &at);
    }
    void DrawTextA(int font, const char* text) override
    {
        std::u16string w;
        for (const char* c = text; c && *c; ++c)
            w += char16_t(uint8_t(*c));
        DrawTextW(font, w.c_str());
    }
    float LineHeight(int) override { return kLineHeight; }
    float TextWidthW(int, const char16_t* text) override
    {
        float w = 0;
        for (const char16_t* c = text; c && *c; ++c)
            w += kCharWidth;
        return w;
    }
    float TextWidthA(int, const char* text) override { return text ? kCharWidth * float(std::string(text).size()) : 0; }
    bool SetFontSize(int) override { return true; }
    bool SetFont(const char*, int) override { return true; }
    int CurrentFont() override { return 0; }
    int LoadFont(const char* name, int size) override
    {
        loads.push_back(std::string(name ? name : "") + "@" + std::to_string(size));
        return int(loads.size());
    }
    const char* FontName(int) override { return "sans"; }
    int FontSize(int) override { return 14; }
    void DrawImage(const Trel::ImageRef& image, float x1, float y1, float x2, float y2) override
    {
        const Trel::Point p[2] = {{x1, y1}, {x2, y2}};
        log("Image" + std::to_string(image.texture), 2, p);
    }
    void DrawImageFlipped(const Trel::ImageRef& image, float x1, float y1, float x2, float y2, bool, bool) override
    {
        DrawImage(image, x1, y1, x2, y2);
    }
    void DrawImageRotated(const Trel::ImageRef& image, float x1, float y1, float x2, float y2, int) override
    {
        DrawImage(image, x1, y1, x2, y2);
    }

    // Ops of the log in order, e.g. {"DrawQuad", "Polyline"}.
    std::vector<std::string> ops() const
    {
        std::vector<std::string> out;
        for (const Call& c : calls)
            out.push_back(c.op);
        return out;
    }

    std::vector<Call> calls;
    std::vector<std::u16string> texts;
    std::vector<std::string> loads;
    float colour[4] = {1, 1, 1, 1};
    float tx = 0, ty = 0;

private:
    void log(const std::string& op, int count, const Trel::Point* p)
    {
        Call c{op, {}, {colour[0], colour[1], colour[2], colour[3]}};
        for (int i = 0; i < count; ++i)
            c.points.push_back(p[i]);
        calls.push_back(c);
    }
};

} // namespace trel_test
