#include "platform/plat_window.h"

#include <GL/glew.h>
#include <SDL.h>

#include <deque>
#include <mutex>

struct PlatWindow {
    SDL_Window* sdl = nullptr;
    SDL_GLContext gl = nullptr;
    PlatWindowProc proc = nullptr;
};

namespace {
std::mutex g_queueMutex;
std::deque<PlatMsg> g_queue;
PlatWindow* g_windows[8];

PlatWindow* windowFromId(Uint32 id)
{
    for (PlatWindow* w : g_windows)
        if (w && SDL_GetWindowID(w->sdl) == id)
            return w;
    return nullptr;
}

void pumpSystemEvents()
{
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT:
            break;
        case SDL_WINDOWEVENT: {
            PlatWindow* w = windowFromId(e.window.windowID);
            if (e.window.event == SDL_WINDOWEVENT_CLOSE)
                platPostMessage(w, PLAT_WM_CLOSE, 0, 0);
            else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                platPostMessage(w, PLAT_WM_SIZE, 0,
                                int64_t((uint32_t(e.window.data2) << 16) | (uint32_t(e.window.data1) & 0xFFFF)));
            else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
                platPostMessage(w, PLAT_WM_SETFOCUS, 0, 0);
            else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
                platPostMessage(w, PLAT_WM_KILLFOCUS, 0, 0);
            break;
        }
        default:
            break;
        }
    }
}
} // namespace

bool platVideoInit() { return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0; }
void platVideoQuit()
{
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
}

PlatWindow* platWindowCreate(const char* title, int x, int y, int width, int height, unsigned flags,
                             PlatWindowProc proc)
{
    Uint32 sdlFlags = SDL_WINDOW_OPENGL;
    if (flags & PLAT_WINDOW_HIDDEN)
        sdlFlags |= SDL_WINDOW_HIDDEN;
    if (flags & PLAT_WINDOW_FULLSCREEN)
        sdlFlags |= SDL_WINDOW_FULLSCREEN;
    if (flags & PLAT_WINDOW_BORDERLESS)
        sdlFlags |= SDL_WINDOW_BORDERLESS;
    if (flags & PLAT_WINDOW_RESIZABLE)
        sdlFlags |= SDL_WINDOW_RESIZABLE;
    SDL_Window* sdl = SDL_CreateWindow(title, x, y, width, height, sdlFlags);
    if (!sdl)
        return nullptr;
    auto* w = new PlatWindow;
    w->sdl = sdl;
    w->proc = proc;
    for (PlatWindow*& slot : g_windows)
        if (!slot) {
            slot = w;
            break;
        }
    return w;
}

void platWindowDestroy(PlatWindow* w)
{
    if (!w)
        return;
    platGlDeleteContext(w);
    for (PlatWindow*& slot : g_windows)
        if (slot == w)
            slot = nullptr;
    SDL_DestroyWindow(w->sdl);
    delete w;
}

void platWindowClientSize(PlatWindow* w, int* width, int* height)
{
    SDL_GL_GetDrawableSize(w->sdl, width, height);
}

bool platGlCreateContext(PlatWindow* w, const PlatGlAttributes& a)
{
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, a.colourBits >= 24 ? 8 : 5);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, a.colourBits >= 24 ? 8 : 6);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, a.colourBits >= 24 ? 8 : 5);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, a.alphaBits);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, a.depthBits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, a.stencilBits);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, a.doubleBuffer ? 1 : 0);
    w->gl = SDL_GL_CreateContext(w->sdl);
    if (!w->gl)
        return false;
    SDL_GL_MakeCurrent(w->sdl, w->gl);
    glewExperimental = GL_TRUE;
    GLenum err = glewInit();
    // GLEW built for GLX reports "no GLX display" on some setups after loading GL fine.
    if (err != GLEW_OK && err != GLEW_ERROR_NO_GLX_DISPLAY) {
        SDL_GL_DeleteContext(w->gl);
        w->gl = nullptr;
        return false;
    }
    return true;
}

void platGlDeleteContext(PlatWindow* w)
{
    if (w && w->gl) {
        SDL_GL_MakeCurrent(w->sdl, nullptr);
        SDL_GL_DeleteContext(w->gl);
        w->gl = nullptr;
    }
}

void platGlSwapBuffers(PlatWindow* w) { SDL_GL_SwapWindow(w->sdl); }
bool platGlSetSwapInterval(int interval) { return SDL_GL_SetSwapInterval(interval) == 0; }

bool platCursorGetClientPos(PlatWindow* w, int* x, int* y)
{
    if (!w || SDL_GetMouseFocus() != w->sdl)
        return false;
    SDL_GetMouseState(x, y);
    return true;
}

void platCursorSetClientPos(PlatWindow* w, int x, int y)
{
    if (w)
        SDL_WarpMouseInWindow(w->sdl, x, y);
}

void platPostMessage(PlatWindow* window, uint32_t message, uint64_t wParam, int64_t lParam)
{
    std::lock_guard<std::mutex> lock(g_queueMutex);
    g_queue.push_back({window, message, wParam, lParam});
}

void platPostQuitMessage(int exitCode) { platPostMessage(nullptr, PLAT_WM_QUIT, uint64_t(int64_t(exitCode)), 0); }

bool platPeekMessage(PlatMsg* out, bool remove)
{
    pumpSystemEvents();
    std::lock_guard<std::mutex> lock(g_queueMutex);
    if (g_queue.empty())
        return false;
    if (out)
        *out = g_queue.front();
    if (remove)
        g_queue.pop_front();
    return true;
}

bool platGetMessage(PlatMsg* out)
{
    PlatMsg msg;
    while (!platPeekMessage(&msg, true)) {
        if (SDL_WasInit(SDL_INIT_VIDEO))
            SDL_WaitEventTimeout(nullptr, 10);
        else
            SDL_Delay(1);
    }
    if (out)
        *out = msg;
    return msg.message != PLAT_WM_QUIT;
}

int64_t platDispatchMessage(const PlatMsg& msg)
{
    if (msg.window && msg.window->proc)
        return msg.window->proc(msg.window, msg.message, msg.wParam, msg.lParam);
    return 0;
}
