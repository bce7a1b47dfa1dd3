#pragma once
// Draw hooks that model instancing chooses for normal-mapped and specular-mapped objects.
// Least behaviour: set-up installs the hook; the hooks leave drawing to the scene pass.
// Main thread only.
struct OBJECT;

// Installs oglNormalMapObjectHook on an object whose second flag word has the normal-map bit.
void oglSetupNormalMapObject(OBJECT* object);
// Installs oglSpecularMapObjectHook on an object whose third flag word has the specular bit.
void oglSetupSpecularMapObject(OBJECT* object);
// Scene-pass hooks; false: the pass draws the object itself.
bool oglNormalMapObjectHook(OBJECT* object);
bool oglSpecularMapObjectHook(OBJECT* object);
