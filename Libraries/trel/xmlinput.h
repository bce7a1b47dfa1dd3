#pragma once
// The toolkit's one way into libxml2 for documents it reads (markup, localisation entity
// files, content pages, message documents).
#include "trel/filecallbacks.h"

struct _xmlDoc;
struct _xmlDtd;

namespace Trel {

// Parses `path`, read through `table` (null: the toolkit's table), with the libxml2 parser
// `options`. External DTDs and entities load only for "loc://" names, and only through the same
// table; every other name (files, the network) is refused. While it parses, the toolkit's
// input callbacks sit on top of libxml2's table; afterwards exactly those are popped, so
// callbacks the host registered before (the game's file layer) stay. Main thread.
// Null when the file can't be opened (then *missing, when given, is set) or parsed; the caller
// frees the document (xmlFreeDoc).
_xmlDoc* XmlReadFile(const char* path, const FileCallbacks* table, int options, bool* missing = nullptr);

// Reads the DTD file `path` whole through `table` (null: the toolkit's table) and parses it
// from memory; every external reference inside it is refused. Null when the file can't be
// read or parsed; the caller frees the DTD (xmlFreeDtd).
_xmlDtd* XmlReadDtd(const char* path, const FileCallbacks* table);

} // namespace Trel
