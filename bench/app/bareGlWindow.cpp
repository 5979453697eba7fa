// The floor under glenarch's first frame: a bare SDL2 program that opens a
// window of the same size (the primary display's usable area) with the same
// OpenGL compatibility context and attributes, clears it, presents it and
// writes "first frame drawn" to stderr. Nothing else: no engine, no scene,
// no services. It then keeps the window until SIGTERM or SIGINT.
//
// Started by bench/app/glenarchLaunchBench.cpp once per repetition.
#include <GL/gl.h>
#include <SDL2/SDL.h>

#include <csignal>
#include <cstdio>

namespace {

volatile std::sig_atomic_t s_quit = 0;

void onQuit(int)
{
    s_quit = 1;
}

} // namespace

int main()
{
    std::signal(SIGTERM, onQuit);
    std::signal(SIGINT, onQuit);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "bareGlWindow: SDL_Init: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Rect usable{0, 0, 640, 480};
    SDL_GetDisplayUsableBounds(0, &usable);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_Window* window = SDL_CreateWindow("bareGlWindow", usable.x, usable.y, usable.w, usable.h,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    if (window == nullptr) {
        std::fprintf(stderr, "bareGlWindow: SDL_CreateWindow: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (context == nullptr) {
        std::fprintf(stderr, "bareGlWindow: SDL_GL_CreateContext: %s\n", SDL_GetError());
        SDL_DestroyWindow(window);
        SDL_Quit();
        return 1;
    }
    SDL_GL_SetSwapInterval(0);
    glClearColor(0.2f, 0.2f, 0.2f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    SDL_GL_SwapWindow(window);
    std::fprintf(stderr, "first frame drawn\n");
    while (s_quit == 0) {
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) {
            if (event.type == SDL_QUIT) s_quit = 1;
        }
        SDL_Delay(10);
    }
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
