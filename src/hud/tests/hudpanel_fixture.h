#pragma once
// A graphics context that records what the HUD panels draw (texts with their origin and colour,
// points, images) with fixed metrics: every character 8 units wide, lines 12 high. The origin
// moves as the GL context's does: translations are truncated to whole units.
#include "core/appdirs.h"
#include "core/pref.h"
#include "trel/graphics.h"
#include "trel/viewport.h"

#include <cmath>
#include <filesystem>
#include <unistd.h>
#include <memory>
#include <string>
#include <vector>

namespace hud_test {

class RecordingContext : public Trel::GraphicsContext {
public:
    struct Text {
        std::u16string text;
        float x, y;
        float colour[4];
    };
    struct Mark {
        std::string op; // "point", "image<texture>", "bind<texture>"
        float x1, y1, x2, y2;
        float u0 = 0; // images: the texture's first u
    };
    static constexpr float kChar = 8, kLine = 12;

    void PushMatrix() override { stack.push_back({tx, ty}); }
    void PopMatrix() override
    {
        if (!stack.empty()) {
            tx = stack.back().x, ty = stack.back().y;
            stack.pop_back();
        }
    }
    void BindTexture(int t) override { marks.push_back({"bind" + std::to_string(t), tx, ty, tx, ty}); }
    void EnableTexturing() override { texturing = true; }
    void DisableTexturing() override { texturing = false; }
    void SetClipRect(float, float, float, float) override {}
    void SetColor(float r, float g, float b, float a) override
    {
        colour[0] = r, colour[1] = g, colour[2] = b, colour[3] = a;
    }
    void Translate(float dx, float dy) override
    {
        tx += std::trunc(dx);
        ty += std::trunc(dy);
    }
    void FillPolygon(int, const Trel::Point*) override {}
    void DrawQuad(const Trel::Point* q, const float (*)[2]) override
    {
        marks.push_back({"quad", tx + q[0].x, ty + q[0].y, tx + q[2].x, ty + q[2].y});
    }
    void DrawPolylineWidth(int, const Trel::Point*, bool, float) override {}
    void DrawPolyline(int count, const Trel::Point* p, bool) override
    {
        for (int i = 0; i < count; ++i)
            marks.push_back({"point", tx + p[i].x, ty + p[i].y, tx + p[i].x, ty + p[i].y});
    }
    void DrawCircle(float, bool) override {}
    void DrawTextW(int, const char16_t* text) override
    {
        Text t{text ? text : u"", tx, ty, {colour[0], colour[1], colour[2], colour[3]}};
        texts.push_back(t);
    }
    void DrawTextA(int font, const char* text) override
    {
        std::u16string w;
        for (const char* c = text; c && *c; ++c)
            w += char16_t(uint8_t(*c));
        DrawTextW(font, w.c_str());
    }
    float LineHeight(int) override { return kLine; }
    float TextWidthW(int, const char16_t* text) override
    {
        return text ? kChar * float(std::u16string(text).size()) : 0;
    }
    float TextWidthA(int, const char* text) override { return text ? kChar * float(std::string(text).size()) : 0; }
    bool SetFontSize(int) override { return true; }
    bool SetFont(const char*, int) override { return true; }
    int CurrentFont() override { return 0; }
    int LoadFont(const char*, int) override { return 1; }
    const char* FontName(int) override { return "fixed"; }
    int FontSize(int) override { return 10; }
    void DrawImage(const Trel::ImageRef& image, float x1, float y1, float x2, float y2) override
    {
        marks.push_back({"image" + std::to_string(image.texture), tx + x1, ty + y1, tx + x2, ty + y2, image.uv[0][0]});
    }
    void DrawImageFlipped(const Trel::ImageRef& image, float x1, float y1, float x2, float y2, bool, bool) override
    {
        DrawImage(image, x1, y1, x2, y2);
    }
    void DrawImageRotated(const Trel::ImageRef& image, float x1, float y1, float x2, float y2, int) override
    {
        DrawImage(image, x1, y1, x2, y2);
    }

    // The drawn pieces joined, lines split where the origin moved down.
    std::vector<std::string> lines() const
    {
        std::vector<std::string> out;
        float lastY = 1e30f;
        for (const Text& t : texts) {
            std::string s;
            for (char16_t c : t.text)
                s += c < 128 ? char(c) : (c == 176 ? '*' : '#');
            if (out.empty() || t.y != lastY)
                out.push_back(s);
            else
                out.back() += s;
            lastY = t.y;
        }
        return out;
    }
    void clear()
    {
        texts.clear();
        marks.clear();
        tx = ty = 0;
    }

    std::vector<Text> texts;
    std::vector<Mark> marks;
    std::vector<Trel::Point> stack;
    float colour[4] = {1, 1, 1, 1};
    float tx = 0, ty = 0;
    bool texturing = true;
};

// A 1024 x 768 root over a recording context (the root owns it); panels are added as its
// children.
struct PanelScreen {
    PanelScreen() : gc(*new RecordingContext), root(std::make_unique<Trel::Viewport>(&gc, 0, 0, 1024, 768)) {}
    RecordingContext& gc;
    std::unique_ptr<Trel::Viewport> root;
};

// A preference store of its own in a temporary user folder, removed at the end.
struct PrefSandbox {
    PrefSandbox() : savedUserDir(appUserDir)
    {
        dir = std::filesystem::temp_directory_path() / ("hudpanel_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        appUserDir = dir.string();
        prefResetForTest();
        prefLoad();
    }
    ~PrefSandbox()
    {
        prefResetForTest();
        appUserDir = savedUserDir; // nothing later writes into the removed folder
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::string savedUserDir;
    std::filesystem::path dir;
};

} // namespace hud_test
