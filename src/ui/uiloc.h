#pragma once
// Localised texts of the interface: the interface table (entities of "loc://ui.dtd" of the
// current language, English when the language lacks the file) and the input table (entities of
// "languages/english/input.dtd", loaded once). Main thread only; results live in shared
// buffers valid until the next call of the same function (table texts until the next load).
#include <cstdint>
#include <string>

// Loads the tables; without `force` nothing happens while "app.language" is unchanged.
void uiLoadLocStrings(bool force);
// The key's text: the active scenario's, else the table's, else "?key?".
const char16_t* uiLocString(const char* key);
const char16_t* uiLocStringById(int kind, uint32_t number);
// UTF-8 forms of uiLocString.
const char* uiLocString2(const char* key);
const char* uiLocString2(int kind, uint32_t number);
const char16_t* uiLocTextW(uint32_t number);
bool uiHasLocString(const char* key);
// The input table's text, else "?key?".
const char* uiInputLocString(const char* key);
const char* uiInputLocString(int kind, uint32_t number);
bool uiLocChangedSince(uint32_t time);
uint32_t uiLocLoadTime();

// Replaces every reference "${key}" by the key's text; a text that brings references of its
// own is expanded in the next pass, at most 101 passes. Keys and texts are taken literally.
std::u16string uiExpandText(const char* text);
std::u16string uiExpandTextW(const char16_t* text);

// Test seams: entries put straight into the tables.
void uiLocSetForTest(const char* key, const char16_t* text);
void uiLocClearForTest();
// Parses entity file text into (name -> UTF-8 content) pairs through the libxml2 DTD reader;
// false when it does not parse. For the fuzz target.
bool uiLocParseDtdText(const char* data, size_t size, size_t* entities);
