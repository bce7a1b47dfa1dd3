#pragma once
// The message document: a Message saved as, and loaded from, an XML file.
//
// Root element "message" with attribute "what"; one child per value, fields in name order:
// <value name= type= value=/> for Bool, Char, Shrt, Long, Flot, Doub, Ptr and Str fields,
// <scalar .../> for Sclr fields of kinds 1 to 8, nested <message name= what=> for Msg
// fields. WStr fields are not written. Main thread only.
#include "trel/filecallbacks.h"
#include "trel/message.h"

namespace Trel {

enum : int {
    MSGFILE_OK = 0,
    MSGFILE_MISSING = 1, // the file could not be opened
    MSGFILE_BROKEN = 2,  // opened, but not a message document
    MSGFILE_WRITE_FAILED = 3,
};

class MessageFile {
public:
    // Empties `message` and fills it from the document at `path`, read through `table`
    // (null: the installed table). A missing or broken file leaves it empty; the answer says
    // which, so a host can keep a broken file aside instead of overwriting it.
    static int Load(Message& message, const char* path, const FileCallbacks* table = nullptr);
    // Writes the document (UTF-8, two-space indentation). MSGFILE_WRITE_FAILED when the file
    // could not be opened, written or closed: then the file's content is not to be trusted.
    static int Save(const Message& message, const char* path, const FileCallbacks* table = nullptr);
};

} // namespace Trel
