#pragma once
// Shadow map. Main thread only.

// Bound to "app.shadowreceivers": 0 no shadows; bit 6 (0x40) lets aircraft cast them.
extern int shadowReceivers;

class ShadowMap {
public:
    // Created on first use.
    static ShadowMap* instance();
    void init();
    void setCascadeParams(float split, float blend);
    void renderSingle();
    void renderCascades();
    void renderObjects();
    // Written by the frame loop each frame.
    unsigned char enabled = 0;
    // Render every tile again at the next tile pass.
    unsigned char forceTiles = 0;
};

// End-of-frame marking: whether the player is outside the game world.
void shadowMarkFrame(bool outsideWorld);
