#include "render/postfilter.h"

namespace {
PostRenderFilter* g_filter;
} // namespace

PostRenderFilter* PostRenderFilter::instance()
{
    if (!g_filter)
        g_filter = new PostRenderFilter;
    return g_filter;
}

void PostRenderFilter::kill()
{
    delete g_filter;
    g_filter = nullptr;
}

void PostRenderFilter::createTargets() {}
void PostRenderFilter::resize() {}
void PostRenderFilter::run() {}
