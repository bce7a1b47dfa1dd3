#include "ui/uixml.h"

#include "core/xmlloader.h"

#include "core/fs.h"

// The interface's own path rules come with the interface; until then names pass through as
// file-layer paths.
void* uiXmlOpenInput(const char* name) { return fsXmlOpen(name); }

int uiXmlCloseInput(void* context) { return fsXmlClose(context); }

int xmlRegisterGameInput() { return xmlRegisterInputCallbacks(fsXmlMatch, uiXmlOpenInput, fsXmlRead, uiXmlCloseInput); }
