#pragma once
// Position adjustments ("vehicles\ground\groundman\zadjust.xml"): per (posture, movement) the
// first-person eye height and the third-person model offset, read on first use. Main thread only.
#include "core/xmlloader.h"

#include <map>
#include <utility>

using fpAdjustMap = std::map<std::pair<int32_t, int32_t>, float>;

// Index of a "pose" (0 to 4) or "move" (0 to 13) enumeration name ("TPS_POSETYPE_PRONE" ...),
// compared without regard to case; -1 when not found and for any other enumeration word.
int fpTPSLookupEnumName(const char* enumeration, const char* name);

class fpAdjustLoader : public XMLLoader2<fpAdjustLoader> {
public:
    static constexpr const char* kPath = "vehicles\\ground\\groundman\\zadjust.xml";
    fpAdjustLoader(const char* path, fpAdjustMap* firstPerson, fpAdjustMap* thirdPerson);
    bool read();

private:
    bool onFps(XMLLoader2* loader, xmlNodePtr node, bool entering, void* user);
    bool onTps(XMLLoader2* loader, xmlNodePtr node, bool entering, void* user);
    fpAdjustMap* firstPerson_;
    fpAdjustMap* thirdPerson_;
};

// One "fps" or "tps" element into the map: nothing for an adjust of 0 or none.
void fpAdjustAddEntry(fpAdjustLoader* loader, fpAdjustMap* map, xmlNodePtr element);
// The key value of a "pose" or "move" attribute: -2 dead, -3 emote, -1 unknown.
int fpAdjustParsePoseMove(fpAdjustLoader* loader, const char* attribute, const char* text);
// The adjustment of the pair in the third-person set (set 1) or the first-person set (any
// other): exact, then the pose's fallback, then the general one, then 0 or 1.602. While the
// first-person set is empty the file is read again, at most once a second of game clock.
float fpLoadAdjustments(int pose, int move, int set);
// The two sets, for tests and tools.
fpAdjustMap& fpAdjustFirstPerson();
fpAdjustMap& fpAdjustThirdPerson();
// Forgets both sets and the last attempt.
void fpAdjustReset();
// Reads of the file so far (since the last reset).
int fpAdjustFileReads();
