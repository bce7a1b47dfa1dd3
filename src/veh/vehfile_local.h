#pragma once
// Helpers shared by the vehicle definition readers.
#include "core/fs.h"
#include "veh/vehtype.h"

#include <cstddef>

// Copies src into a field of width bytes; a longer text is cut to width - 1 and logged.
void vehCopyText(char* dst, size_t width, const char* src, const char* file);
// Next word of *p (ended by a blank or "="), terminated in place; *p moves past the separators
// that follow. Null when nothing is left.
char* vehTakeWord(char** p);
// Key-value split of the turret files: name up to "=" or a blank; value the rest of the line, or
// after "=" the first word. Either may be null.
void vehSplitKeyValue(char* line, char** name, char** value);

// A per-vehicle text file ("vehicles\<folder>\<file>") read line by line, 255 characters a line.
class VehLineFile {
public:
    VehLineFile(const char* folder, const char* file) { m_ok = vehJoinDataPath(m_path, folder, file); }
    ~VehLineFile()
    {
        if (m_handle >= 0)
            fsClose(m_handle);
    }
    VehLineFile(const VehLineFile&) = delete;
    VehLineFile& operator=(const VehLineFile&) = delete;
    bool open()
    {
        if (m_ok)
            m_handle = fsOpen(m_path);
        return m_handle >= 0;
    }
    bool next(char (&line)[256]) { return fsReadLine(m_handle, line, 255) > 0; }
    const char* path() const { return m_path[0] ? m_path : "(refused path)"; }

private:
    char m_path[128] = {};
    bool m_ok = false;
    int64_t m_handle = -1;
};
