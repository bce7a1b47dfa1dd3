// Page description reader and page loading of the bitmap fonts.
#include "trel/filecallbacks.h"
#include "trel/font.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

FontHost g_host{};

bool loadFileDefault(const char* path, std::string* out)
{
    const Trel::FileCallbacks& files = Trel::GetFileCallbacks();
    void* h = files.openRead(path);
    if (!h)
        return false;
    out->clear();
    char buffer[4096];
    for (;;) {
        int64_t got = files.read(h, buffer, sizeof buffer);
        if (got <= 0)
            break;
        out->append(buffer, size_t(got));
    }
    files.close(h);
    return true;
}

// The toolkit never ends the process itself: without a host's fatal end the page stays empty.
void fatalDefault(const char* message) { fprintf(stderr, "%s\n", message); }

// Copies the next line (up to a line feed, at most 255 characters) into `line`; false at the
// end of the data.
bool nextLine(const char*& at, const char* end, char (&line)[256])
{
    if (at >= end)
        return false;
    size_t n = 0;
    while (at < end && *at != '\n') {
        if (n < sizeof line - 1)
            line[n++] = *at;
        ++at;
    }
    if (at < end)
        ++at;
    line[n] = 0;
    return true;
}

} // namespace

void fontSetHost(const FontHost& host) { g_host = host; }

int bmfontParsePage(BmfontPage& page, const char* data, size_t size)
{
    if (!data)
        return 0;
    const char* at = data;
    const char* end = data + size;
    char line[256];

    if (!nextLine(at, end, line)) // info
        return 0;
    if (!nextLine(at, end, line))
        return 0;
    float lineHeight, base;
    if (sscanf(line, "common lineHeight=%f base=%f", &lineHeight, &base) == 2) {
        page.lineHeight = lineHeight;
        page.base = base;
        page.referenceHeight = lineHeight;
    }
    if (!nextLine(at, end, line)) // page
        return 0;
    if (!nextLine(at, end, line))
        return 0;
    int count = 0;
    if (sscanf(line, "chars count=%d", &count) != 1)
        count = 0;

    int added = 0;
    for (int i = 0; i < count && nextLine(at, end, line); ++i) {
        BmfontGlyph g;
        if (sscanf(line, "char id=%hd x=%hd y=%hd width=%hd height=%hd xoffset=%hd yoffset=%hd xadvance=%hd page=%hd",
                   &g.id, &g.x, &g.y, &g.width, &g.height, &g.xoffset, &g.yoffset, &g.xadvance, &g.page) != 9)
            continue;
        page.glyphs[uint32_t(int32_t(g.id))] = g;
        ++added;
    }
    return added;
}

void bmfontLoad(BmfontPage& page, const char* baseName, int size)
{
    auto fatal = g_host.fatal ? g_host.fatal : fatalDefault;
    auto loadFile = g_host.loadFile ? g_host.loadFile : loadFileDefault;

    char name[512];
    page.size = size;
    snprintf(name, sizeof name, "%s%d.dds", baseName, size);
    page.textureIndex = g_host.loadTexture ? g_host.loadTexture(name, 0, 128) : -1;

    std::string text;
    snprintf(name, sizeof name, "%s%d.fnt", baseName, size);
    bool haveText = loadFile(name, &text) && !text.empty();

    uint32_t glName = 0;
    int width = 0, height = 0;
    if (!haveText || page.textureIndex < 0 || !g_host.textureInfo ||
        !g_host.textureInfo(page.textureIndex, &glName, &width, &height))
    {
        fatal("western font data not found");
        return; // a host's fatal end that returns leaves the page empty
    }

    page.textureName = glName;
    page.textureWidth = float(width);
    page.textureHeight = float(height);
    bmfontParsePage(page, text.data(), text.size());
}

bool fontAltFontSwitch() { return g_host.altFont; }
