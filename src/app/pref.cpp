/*
 * Defines the language variable, initially zero; loading and saving just return true.
 */
#include "app/pref.h"

int prefAppLanguage;

bool prefLoad() { return true; }
void prefUpdateDefaults() {}
bool prefSave() { return true; }
