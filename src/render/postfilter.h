#pragma once
// Post-processing filter. Main thread only.

class PostRenderFilter {
public:
    // Created on first use; kill frees it (the next instance call makes a new one).
    static PostRenderFilter* instance();
    static void kill();
    // (Re)creates the render targets for the current client size.
    void createTargets();
    void resize();
    // Draws the filter once per frame while the world is visible.
    void run();
};
