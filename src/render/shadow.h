#pragma once
// Shadow map. Main thread only.
class oglMaterial;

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

    // Side of the square depth map in texels.
    int size = 2048;
    // Shadow receiving switched on ("app.shadowreceivers"), set each frame.
    bool receivers = false;
    // Whether shadows are drawn this frame.
    bool isActive() const { return enabled != 0; }
    // Shadow receiving by a material: when shadows are on, puts the shadow texture into the
    // slot, selects that unit and sets "shadowambient" on the material's program. True.
    bool applyMaterial(oglMaterial* material, int slot);
    // Ends receiving at unit n: no program, texture matrices of n and n + 1 reset and their
    // textures unbound, world matrix identity.
    void endReceive(int unit);
    // The depth texture (GL name), 0 until the shadow pass makes one.
    unsigned depthTexture = 0;
    // Render every tile again at the next tile pass.
    unsigned char forceTiles = 0;
};

// End-of-frame marking: whether the player is outside the game world.
void shadowMarkFrame(bool outsideWorld);
