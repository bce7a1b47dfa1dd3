#pragma once
// The interface's libxml2 input hooks: names go through the interface's path rules, then the
// file layer. The context is the file layer's (see fsXmlOpen).

// Opens the named file for reading; never null (a failed open reads as an input error).
void* uiXmlOpenInput(const char* name);
// Closes the handle; returns 0.
int uiXmlCloseInput(void* context);
// Registers the game's input (the interface's path rules, then the file layer) with libxml2.
// libxml2's slot number, or -1 when its table is full.
int xmlRegisterGameInput();
