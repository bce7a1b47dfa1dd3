#pragma once
// The small file helpers the flight-model readers share. Main thread only.
#include "core/fs.h"
#include "veh/fmline.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

// "<folder>\<file>" into out; false (out empty) for a missing or empty name, a name that is
// absolute or climbs out of the folder, or a path too long.
bool fmJoinPath(char (&out)[256], const char* folder, const char* file);

// A definition text file read a line (255 characters) at a time.
class FmTextFile {
public:
    FmTextFile() = default;
    ~FmTextFile()
    {
        if (m_handle >= 0)
            fsClose(m_handle);
    }
    FmTextFile(const FmTextFile&) = delete;
    FmTextFile& operator=(const FmTextFile&) = delete;
    bool open(const char* path)
    {
        m_handle = fsOpen(path, true);
        return m_handle >= 0;
    }
    bool next(char (&line)[256]) { return fsReadLine(m_handle, line, 255) > 0; }
    void rewind() { fsSeek(m_handle, 0, 0); }

private:
    int64_t m_handle = -1;
};

// Counts the lines that begin with "[" in an open file, then rewinds it.
int fmCountSections(FmTextFile& file);
// The section name of a "[name]" line (in place): the text after "[" up to "]".
char* fmSectionName(char* line);
// Copies at most width - 1 characters of src, always terminated.
void fmCopyName(char* dst, int width, const char* src);
// Reads a file of "[name]" sections of "name = value" lines into a calloc'd list of one Type
// record a section (name cut to nameWidth; "#" lines are comments; lines before the first
// section are skipped), calling onKey(record, name, value) for each pair of the current
// section. The list, or null when memory runs out.
template <typename List, typename Type, typename OnKey>
List* fmReadSectionList(FmTextFile& f, int nameWidth, OnKey onKey)
{
    auto* list = static_cast<List*>(std::calloc(1, sizeof(List)));
    if (!list)
        return nullptr;
    const int n = fmCountSections(f);
    if (n > 0) {
        list->types = static_cast<Type*>(std::calloc(size_t(n), sizeof(Type)));
        if (!list->types) {
            std::free(list);
            return nullptr;
        }
        list->count = n;
    }
    char line[256];
    int current = -1;
    while (f.next(line)) {
        if (line[0] == '#')
            continue;
        if (line[0] == '[') {
            if (current + 1 >= list->count)
                break;
            fmCopyName(list->types[++current].name, nameWidth, fmSectionName(line));
            continue;
        }
        if (current < 0)
            continue;
        char *name, *value;
        fmSplitNameValue(line, &name, &value);
        if (name && value)
            onKey(list->types[current], name, value);
    }
    return list;
}

// The first of count records whose name field begins with value (over value's length); an
// empty value matches nothing.
template <typename T> T* fmFindByPrefix(T* records, int count, const char* value)
{
    const size_t n = std::strlen(value);
    for (int i = 0; n && records && i < count; ++i)
        if (std::strncmp(records[i].name, value, n) == 0)
            return &records[i];
    return nullptr;
}

struct OBJECT;

// A draw of the process generator: 0 to 1, and -1 to 1.
double fmRandUnit();
double fmRandSigned();

// A sound slot started for a component: name, priority, kind, volume, pitch, position, attached
// to the model object (mode -103 when there is one), distances, end callback with its data and
// flags. The id, or -1 when it did not start.
struct FmSound {
    const char* name;
    int priority;
    int kind;
    float volume, pitch;
    const double* position; // may be null
    OBJECT* object;
    int mode;
    float minDistance, maxDistance;
    void (*onEnd)(int id, void* user);
    void* user;
    int flags;
};
int fmStartSound(const FmSound& s);
// The shared end callback: user is the int32_t holder; set to -1 when its slot ends.
void fmSoundEnded(int id, void* user);
// Stops a held slot (above 0) and sets the holder to -1.
void fmStopSound(int32_t* holder);
