#pragma once
// Touch popups: world objects whose name carries "popup=<text>" show the text through the
// interface while the own vehicle stays where it touched them. Main thread only.
struct OBJECT;

// Keeps the touched object with the text and the own vehicle's position (an object already kept
// keeps its entry); false when the text or the object is missing.
bool persPopupRegister(const char* text, OBJECT* object);
// Once per frame: shows new texts (game event 3 with the text as a string value) and hides, and
// forgets, those whose object went away or that the vehicle left by more than about 1.41 m
// (game event 3 without a value).
void persPopupUpdate();
// The text after "popup=" in an object name, or null.
const char* persPopupText(const char* objectName);
// The start-up and shutdown steps of the module; the start-up returns 1.
int persPopupInit();
void persPopupKill();
// How many touched objects are kept.
int persPopupCount();
