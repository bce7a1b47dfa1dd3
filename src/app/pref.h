#pragma once
// Preferences: the preference document bound to program variables.

extern int prefAppLanguage; // bound to "app.language"

// Loads the preference file into the bound variables; false stops start-up.
bool prefLoad();
// Fills missing defaults and saves.
void prefUpdateDefaults();
bool prefSave();
