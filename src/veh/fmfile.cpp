/*
 * Joins and checks companion-file paths, handles section headers and names for the definition
 * readers, and starts and stops component sounds. A reader counts sections to size its array, then
 * parses the rewound file in a second pass. Sounds are tracked through a caller-owned int32_t
 * holder, which the end callback and the stop function both reset.
 */
#include "veh/fmfile.h"

#include <cstdio>
#include <cstring>

bool fmJoinPath(char (&out)[256], const char* folder, const char* file)
{
    out[0] = '\0';
    if (!folder || !file || !*file)
        return false;
    // A data file names its companions: never a path of its own choosing.
    if (file[0] == '/' || file[0] == '\\' || std::strchr(file, ':'))
        return false;
    // Walks the parts between separators of either kind. Only a part that is exactly ".." is
    // refused: "a\..\b" fails at its second part, while "a..b" passes as one part of length 4.
    for (const char* p = file; *p;) {
        const size_t n = std::strcspn(p, "/\\");
        if (n == 2 && p[0] == '.' && p[1] == '.')
            return false;
        p += n;
        if (*p)
            ++p;
    }
    const int n = std::snprintf(out, sizeof out, "%s\\%s", folder, file);
    // snprintf returns the untruncated length, so 255 still fits with its terminator and 256 means
    // the path was cut.
    if (n < 0 || n >= int(sizeof out)) {
        out[0] = '\0';
        return false;
    }
    return true;
}

int fmCountSections(FmTextFile& f)
{
    char line[256];
    int n = 0;
    while (f.next(line))
        if (line[0] == '[')
            ++n;
    f.rewind();
    return n;
}

char* fmSectionName(char* line)
{
    char* name = line + 1;
    if (char* end = std::strchr(name, ']'))
        *end = '\0';
    return name;
}

void fmCopyName(char* dst, int width, const char* src)
{
    std::snprintf(dst, size_t(width), "%s", src ? src : "");
}

#include "core/rand.h"
#include "sound/sndslot.h"

double fmRandUnit() { return randNext() / 32767.0; }
double fmRandSigned() { return randNext() / 32767.0 * 2 - 1; }

int fmStartSound(const FmSound& s)
{
    if (!s.name || !*s.name)
        return -1;
    const int id = sndSlotAlloc();
    if (id < 0)
        return -1;
    sndSlotSetName(id, s.name);
    sndSlotSetPriority(id, s.priority);
    sndSlotSetKind(id, s.kind);
    sndSlotInitVolume(id, s.volume);
    sndSlotInitPitch(id, s.pitch);
    if (s.position)
        sndSlotSetOffset(id, s.position[0], s.position[1], s.position[2]);
    if (s.object)
        sndSlotAttachObject(id, s.object);
    sndSlotSetMode(id, s.mode);
    if (s.maxDistance > 0)
        sndSlotInitMaxDistance(id, s.maxDistance);
    if (s.minDistance > 0)
        sndSlotInitMinDistance(id, s.minDistance);
    // The callback writes through user, so that memory must outlive the slot.
    if (s.onEnd) {
        sndSlotSetCallbackData(id, s.user);
        sndSlotSetEndCallback(id, s.onEnd);
    }
    if (s.flags)
        sndSlotSetFlags(id, s.flags);
    return sndSlotStart(id) ? id : -1;
}

void fmSoundEnded(int id, void* user)
{
    auto* holder = static_cast<int32_t*>(user);
    // The id check keeps a late end of an old slot from clearing a holder that already has a newer
    // one.
    if (holder && *holder == id)
        *holder = -1;
}

void fmStopSound(int32_t* holder)
{
    if (holder && *holder > 0) {
        // The holder is cleared before the stop, so an end callback arriving for this id finds no
        // match.
        const int id = *holder;
        *holder = -1;
        sndSlotStop(id);
    }
}
