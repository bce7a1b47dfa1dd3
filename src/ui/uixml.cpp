/*
 * Lets libxml2 open files by interface names, passing each through uiLocateFile before the file
 * layer opens it.
 */
#include "ui/uixml.h"

#include "core/xmlloader.h"

#include "core/fs.h"
#include "ui/ui.h"

void* uiXmlOpenInput(const char* name) { return fsXmlOpen(uiLocateFile(name)); }

int uiXmlCloseInput(void* context) { return fsXmlClose(context); }

int xmlRegisterGameInput() { return xmlRegisterInputCallbacks(fsXmlMatch, uiXmlOpenInput, fsXmlRead, uiXmlCloseInput); }
