// The scenario definition text: one line makes one scenario object (or extends an area or a
// boundary). Lines come from rules scripts and scenario files, so every field is bounded and a
// line that does not fit is refused.
#include "script/scenario.h"

#include "ml/vehspec.h"
#include "world/obpool.h"

#include <clocale>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <locale.h>
#include <strings.h>

namespace {

// Multiplying degrees by this gives radians: 90 becomes about 1.5708.
constexpr double kDegrees = 3.14159265358979323846 / 180.0;

// Numbers in definition text always use a point, whatever the program's locale.
class CLocale {
public:
    // uselocale changes the calling thread only, so other threads keep their number format. The
    // "C" locale is created once and shared by all instances. If it cannot be created, saved_
    // stays null and the destructor restores nothing.
    CLocale()
    {
        static locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
        saved_ = c ? uselocale(c) : nullptr;
    }
    ~CLocale()
    {
        if (saved_)
            uselocale(saved_);
    }
    // A copy would restore the saved locale a second time, possibly after someone else had changed
    // it.
    CLocale(const CLocale&) = delete;
    CLocale& operator=(const CLocale&) = delete;

private:
    locale_t saved_;
};

// sscanf's count, with "nothing read" as 0.
template <typename... Args> int scan(const char* text, const char* format, Args... args)
{
    int n = std::sscanf(text, format, args...);
    return n < 0 ? 0 : n;
}

// Sized for "%255s", which writes up to 255 characters and a terminator. It starts zeroed, so a
// field that was not read is an empty string.
struct Text {
    char s[256] = {};
};

// Codes count from 1 and ignore case: "UK" gives 1 and "de" gives 4. 0 means the text is none of
// the four.
int strcodeOf(const char* country)
{
    static const char* const codes[] = {"uk", "us", "fr", "de"};
    for (int i = 0; i < 4; ++i)
        if (strcasecmp(country, codes[i]) == 0)
            return i + 1;
    return 0;
}

} // namespace

// Turns the segment into an upright box whose centre height is the lower end's z. The length
// includes the height difference but is laid along the flat direction. From (0,0,0) to (3,4,0) the
// length is 5, the centre (1.5,2,0) and the direction (0.6,0.8,0). On a false return the box may
// already be partly written, so callers must not use it.
bool ScenarioBlock::WallBox(ScenarioWallBox& box) const
{
    double dx = end[0] - start[0], dy = end[1] - start[1], dz = end[2] - start[2];
    double flat = std::sqrt(dx * dx + dy * dy);
    // Written as a negated comparison so that not-a-number fails too. A purely vertical segment
    // has no flat direction and would divide by zero below.
    if (!(flat > 0.0))
        return false;
    double length = std::sqrt(dx * dx + dy * dy + dz * dz);
    box.centre[0] = start[0] + dx / flat * length * 0.5;
    box.centre[1] = start[1] + dy / flat * length * 0.5;
    box.centre[2] = std::min(start[2], end[2]);
    box.size[0] = thickness;
    box.size[1] = length;
    box.size[2] = halfHeight * 2.0;
    box.direction[0] = dx / flat;
    box.direction[1] = dy / flat;
    box.direction[2] = 0.0;
    // Ends beyond the float range give infinite or not-a-number boxes: no wall.
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(box.centre[i]) || !std::isfinite(box.size[i]) || !std::isfinite(box.direction[i]))
            return false;
    return true;
}

// Converting a double outside the int32_t range is undefined, so the value is clamped first: 3e9
// gives INT32_MAX. Not-a-number gives 0, and fractions are cut towards zero, so -2.7 gives -2.
int32_t scenWaypointCoordinate(double v)
{
    if (!(v == v))
        return 0;
    return v <= double(INT32_MIN) ? INT32_MIN : v >= double(INT32_MAX) ? INT32_MAX : int32_t(v);
}

// Joins the vertices into a closed ring in the order they were added: wall i runs from vertex i to
// the next, and the last returns to the first. Three vertices give three walls; fewer than two
// give none.
std::vector<ScenarioBlock> ScenarioBoundary::Walls() const
{
    std::vector<ScenarioBlock> walls;
    size_t n = vertices.size();
    if (n < 2)
        return walls;
    for (size_t i = 0; i < n; ++i) {
        // The copy carries the vertex's own name, thickness and halfHeight into the wall; only the
        // end point is replaced.
        ScenarioBlock wall = vertices[i];
        const ScenarioBlock& next = vertices[(i + 1) % n];
        std::memcpy(wall.end, next.start, sizeof wall.end);
        walls.push_back(wall);
    }
    return walls;
}

// match[0] is compared with the lowest byte of the id, and a zero entry accepts whatever byte is
// there. With match {0, 0, 5, 0}, the id 0x00050102 matches and 0x00060102 does not. A mask of
// four zeros matches every id.
bool ScenarioVehicleMask::Matches(uint32_t specId) const
{
    for (int i = 0; i < 4; ++i) {
        uint8_t byte = uint8_t(specId >> (8 * i));
        if (match[i] && match[i] != byte)
            return false;
    }
    return true;
}

// Takes ownership and returns the object's index. The plain pointers kept in namedObjects and the
// other lists stay good when the vector grows, because only the unique_ptrs move, not the objects.
// Unnamed objects are left out of namedObjects.
int ScenarioManager::addObject(std::unique_ptr<ScenarioObject> object)
{
    ScenarioObject* o = object.get();
    objects.push_back(std::move(object));
    ++generation_;
    if (!o->name.empty())
        namedObjects.push_back(o);
    return int(objects.size()) - 1;
}

// The text before the first space holds the keyword and up to three numbers split by dots:
// "spawn.1.2.3 ..." means team 1, round 2, stage 3. Everything after that space is the arguments.
// Returns the index in objects, or -1 for a refused line. A line that extends an area or a
// boundary returns the index in areas or boundaries instead.
int ScenarioManager::AddContent(const char* line)
{
    if (!line)
        return -1;
    // With at most 255 characters in a line, no single field can be longer than a Text holds.
    size_t length = std::strlen(line);
    if (length > 255)
        return -1;
    const char* space = std::strchr(line, ' ');
    size_t keyLength = space ? size_t(space - line) : length;
    if (keyLength > 128)
        return -1;
    char keyPart[129];
    std::memcpy(keyPart, line, keyLength);
    keyPart[keyLength] = 0;
    // Dots become blanks so that strtoul can step from number to number. This touches only the
    // copy of the key; decimal points and file names in the arguments keep their dots.
    for (char* c = keyPart; *c; ++c)
        if (*c == '.')
            *c = ' ';
    char keyword[33] = {};
    unsigned filters[3] = {0, 0, 0};
    // Lives until the function returns, so it covers every number read below. A nested AddContent
    // call is fine: its own instance saves and restores the "C" locale.
    CLocale cLocale;
    // As "%32s %u %u %u", by hand: this runs for every line.
    const char* k = keyPart;
    while (std::isspace(static_cast<unsigned char>(*k)))
        ++k;
    size_t n = 0;
    while (*k && !std::isspace(static_cast<unsigned char>(*k)) && n < 32)
        keyword[n++] = *k++;
    if (n == 0)
        return -1;
    // Stops at the first thing that is not a number and leaves the remaining filters at 0.
    // "spawn.2" therefore sets team 2 with round and stage 0.
    for (unsigned& filter : filters) {
        char* after = nullptr;
        unsigned long v = std::strtoul(k, &after, 10);
        if (after == k)
            break;
        filter = unsigned(v);
        k = after;
    }
    const unsigned team = filters[0], round = filters[1], stage = filters[2];
    const char* args = space ? space + 1 : "";
    auto is = [&](const char* k) { return strcasecmp(keyword, k) == 0; };

    std::unique_ptr<ScenarioObject> made;
    // Shared by all branches. A failed scan may leave some fields filled, so a branch that tries a
    // second form must clear them first.
    Text a, b;

    if (is("river") || is("coast") || is("ocean")) {
        std::unique_ptr<ScenarioWater> w;
        if (is("river"))
            w = std::make_unique<ScenarioRiver>();
        else if (is("coast"))
            w = std::make_unique<ScenarioCoast>();
        else
            w = std::make_unique<ScenarioOcean>();
        float x = 0, y = 0, z = 0, h = 0;
        // The count is not checked: missing fields stay empty or zero and the line is still
        // accepted.
        scan(args, "%255s %255s %f %f %f %f", a.s, b.s, &x, &y, &z, &h);
        w->name = a.s;
        w->text = b.s;
        w->x = x, w->y = y, w->z = z;
        w->heading = float(h * kDegrees);
        made = std::move(w);
    } else if (is("strat")) {
        if (scan(args, "%255s %255s", a.s, b.s) != 2)
            return -1;
        auto s = std::make_unique<ScenarioStrat>();
        s->name = a.s;
        s->text = b.s;
        // An unknown country gives 0 but does not refuse the line; the text is kept as well.
        s->value = strcodeOf(b.s);
        made = std::move(s);
    } else if (is("wave")) {
        float v[10] = {};
        if (scan(args, "%255s %f %f %f %f %f %f %f %f %f %f", a.s, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6],
                 &v[7], &v[8], &v[9]) != 11)
            return -1;
        // The direction points from the second point to the first: (10,0) and (0,0) give (1,0).
        // Subtracting in double keeps large float coordinates from overflowing.
        double dx = double(v[0]) - v[2], dy = double(v[1]) - v[3];
        double d = std::sqrt(dx * dx + dy * dy);
        if (!(d > 0.0) || !std::isfinite(d))
            return -1; // coinciding points give no direction
        auto w = std::make_unique<ScenarioWaveObject>();
        w->name = a.s;
        w->direction[0] = dx / d;
        w->direction[1] = dy / d;
        // Roll and pitch amplitudes are given in degrees and kept in radians; the heave amplitude
        // and the three rates are stored as they are.
        w->rollAmplitude = v[4] * kDegrees;
        w->pitchAmplitude = v[5] * kDegrees;
        w->heaveAmplitude = v[6];
        w->rollRate = v[7];
        w->pitchRate = v[8];
        w->heaveRate = v[9];
        // The list borrows the pointer, so it must be taken before the move empties w. No refusal
        // may follow this point in the branch, or the list would keep a pointer to a destroyed
        // object. The other lists filled below follow the same rule.
        waves.push_back(w.get());
        made = std::move(w);
    } else if (is("place") || is("clutter")) {
        bool place = is("place");
        float p[9] = {};
        unsigned flags = 0;
        int n = 0;
        // A named place line needs all twelve fields. Clutter has no named form, so n stays 0 and
        // it goes straight to the short form.
        if (place)
            n = scan(args, "%255s %255s %f %f %f %f %f %f %f %f %f %u", a.s, b.s, &p[0], &p[1], &p[2], &p[3], &p[4],
                     &p[5], &p[6], &p[7], &p[8], &flags);
        // An unnamed line also gets through part of the first scan: in "place tree 1 2 3 ..." the
        // name would be "tree" and the text "1". Everything is cleared before the line is read
        // again with the model as its only word.
        if (n < 12) {
            a = Text();
            b = Text();
            std::memset(p, 0, sizeof p);
            flags = 0;
            n = scan(args, "%255s %f %f %f %f %f %f %f %f %f %u", b.s, &p[0], &p[1], &p[2], &p[3], &p[4], &p[5], &p[6],
                     &p[7], &p[8], &flags);
            // Place must give all eleven fields here, while clutter may leave some out and gets
            // zeros for them.
            if (place && n < 11)
                return -1;
        }
        auto o = std::make_unique<ScenarioWorldObject>(place ? ScenarioObject::TYPE_PLACE : ScenarioObject::TYPE_CLUTTER, SCENARIO_ON_TERRAIN_DONE);
        o->name = a.s;
        o->text = b.s;
        o->x = p[0], o->y = p[1], o->z = p[2];
        o->tilt1 = p[3] * kDegrees;
        o->tilt2 = p[4] * kDegrees;
        o->heading = p[5] * kDegrees;
        o->value = int32_t(flags);
        made = std::move(o);
    } else if (is("terrain")) {
        float x = 0, y = 0, z = 0, h = 0;
        scan(args, "%255s %255s %f %f %f %f", a.s, b.s, &x, &y, &z, &h);
        auto o = std::make_unique<ScenarioWorldObject>(ScenarioObject::TYPE_TERRAIN, SCENARIO_ON_TERRAIN);
        o->name = a.s;
        o->text = b.s;
        o->x = x, o->y = y, o->z = z;
        o->heading = h * kDegrees;
        made = std::move(o);
    } else if (is("block")) {
        // The last two values are the default thickness and halfHeight.
        float v[8] = {0, 0, 0, 0, 0, 0, 0.5f, 10.0f};
        // A named block must give all eight numbers. An unnamed one needs only the six
        // coordinates: "block 0 0 0 10 0 0" fails here with "0" taken as the name, then passes
        // below with thickness 0.5 and halfHeight 10.
        if (scan(args, "%255s %f %f %f %f %f %f %f %f", a.s, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]) <
            9) {
            a = Text();
            // A fresh array, because the first scan may have overwritten the defaults in v.
            float u[8] = {0, 0, 0, 0, 0, 0, 0.5f, 10.0f};
            if (scan(args, "%f %f %f %f %f %f %f %f", &u[0], &u[1], &u[2], &u[3], &u[4], &u[5], &u[6], &u[7]) < 6)
                return -1;
            std::memcpy(v, u, sizeof v);
        }
        auto o = std::make_unique<ScenarioBlock>();
        o->name = a.s;
        for (int i = 0; i < 3; ++i) {
            o->start[i] = v[i];
            o->end[i] = v[3 + i];
        }
        o->thickness = v[6];
        o->halfHeight = v[7];
        made = std::move(o);
    } else if (is("volume")) {
        int shape = 0;
        float v[7] = {};
        // Seven fields reach as far as size1, so only size2 and size3 may be left out; they are
        // then 0.
        if (scan(args, "%255s %d %f %f %f %f %f %f %f", a.s, &shape, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]) <
            7)
            return -1;
        auto o = std::make_unique<ScenarioVolume>();
        o->name = a.s;
        o->shape = shape;
        o->x = v[0], o->y = v[1], o->z = v[2];
        o->heading = scenHeadingToRadians(v[3]);
        o->size1 = v[4], o->size2 = v[5], o->size3 = v[6];
        made = std::move(o);
    } else if (is("emitter")) {
        float x = 0, y = 0, z = 0;
        // Five fields mean a named emitter, four an unnamed one whose single word is the text.
        if (scan(args, "%255s %255s %f %f %f", a.s, b.s, &x, &y, &z) < 5) {
            a = Text();
            b = Text();
            x = y = z = 0;
            if (scan(args, "%255s %f %f %f", b.s, &x, &y, &z) < 4)
                return -1;
        }
        // The name decides the stage: unnamed emitters belong to the content stage, named ones to
        // the run stage.
        auto o = std::make_unique<ScenarioWorldObject>(ScenarioObject::TYPE_EMITTER,
                                                       a.s[0] ? SCENARIO_ON_RUN : SCENARIO_ON_CONTENT);
        o->name = a.s;
        o->text = b.s;
        // The z from the line is stored with its sign changed: 5 becomes -5.
        o->x = x, o->y = y, o->z = -z;
        made = std::move(o);
    } else if (is("fpsfx")) {
        int mode = 0;
        if (scan(args, "%255s %255s %d", a.s, b.s, &mode) < 1)
            return -1;
        auto o = std::make_unique<ScenarioFPSFX>();
        o->name = a.s;
        o->text = b.s;
        o->value = mode;
        made = std::move(o);
    } else if (is("bombingrun")) {
        float v[6] = {};
        if (scan(args, "%255s %255s %f %f %f %f %f %f", a.s, b.s, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) != 8)
            return -1;
        auto o = std::make_unique<ScenarioBombRun>();
        o->name = a.s;
        o->text = b.s;
        for (int i = 0; i < 3; ++i) {
            o->start[i] = v[i];
            o->end[i] = v[3 + i];
        }
        made = std::move(o);
    } else if (is("barrage")) {
        float v[4] = {};
        if (scan(args, "%255s %255s %f %f %f %f", a.s, b.s, &v[0], &v[1], &v[2], &v[3]) != 6)
            return -1;
        auto o = std::make_unique<ScenarioBombBarrage>();
        o->name = a.s;
        o->text = b.s;
        for (int i = 0; i < 3; ++i)
            o->centre[i] = v[i];
        o->spread = v[3];
        made = std::move(o);
    } else if (is("event")) {
        auto o = std::make_unique<ScenarioEvent>();
        // These defaults apply when only the name is given: probability 1, count 1, and no
        // interval or delay.
        float probability = 1.0f;
        int interval = 0, delay = 0, count = 1;
        if (scan(args, "%255s %f %d %d %d", a.s, &probability, &interval, &delay, &count) < 1)
            return -1;
        o->name = a.s;
        o->probability = probability;
        o->interval = interval;
        o->stepDelay = delay;
        o->count = count;
        events.push_back(o.get());
        made = std::move(o);
    } else if (is("sound")) {
        float volume = 0, p[5] = {};
        unsigned loop = 0;
        auto reset = [&] {
            a = Text();
            b = Text();
            volume = 0;
            loop = 0;
            std::memset(p, 0, sizeof p);
        };
        // Four forms are tried, longest first: named with position, unnamed with position, named
        // without, unnamed without. "sound bang.wav 1 0" fails the first three and ends as an
        // unnamed sound with volume 1 and loop 0. Trying a short form first would accept a longer
        // line and lose its position.
        if (scan(args, "%255s %255s %f %u %f %f %f %f %f", a.s, b.s, &volume, &loop, &p[0], &p[1], &p[2], &p[3],
                 &p[4]) < 9) {
            reset();
            if (scan(args, "%255s %f %u %f %f %f %f %f", b.s, &volume, &loop, &p[0], &p[1], &p[2], &p[3], &p[4]) < 8) {
                reset();
                if (scan(args, "%255s %255s %f %u", a.s, b.s, &volume, &loop) < 4) {
                    reset();
                    // The last form has no count check, so missing values simply stay empty or
                    // zero.
                    scan(args, "%255s %f %u", b.s, &volume, &loop);
                }
            }
        }
        auto o = std::make_unique<ScenarioSound>();
        o->name = a.s;
        o->text = b.s;
        o->volume = volume;
        o->value = int32_t(loop);
        o->x = p[0], o->y = p[1], o->z = p[2];
        o->nearDistance = p[3];
        o->farDistance = p[4];
        // Only unnamed sounds with a position enter this set. A position of 0 0 0 counts as none.
        if (o->name.empty() && (o->x != 0 || o->y != 0 || o->z != 0))
            proximitySounds.insert(o.get());
        made = std::move(o);
    } else if (is("area")) {
        float x = 0, y = 0, z = 0;
        int height = 0;
        if (scan(args, "%255s %255s %f %f %f %d", a.s, b.s, &x, &y, &z, &height) < 5)
            return -1;
        // A further line with a known name only adds its point. Its text, height and team, round
        // and stage are dropped, so the first line of an area decides them.
        for (size_t i = 0; i < areas.size(); ++i)
            if (areas[i]->name == a.s) {
                areas[i]->points.push_back({x, y, z});
                return int(i);
            }
        auto o = std::make_unique<ScenarioArea>();
        o->name = a.s;
        o->text = b.s;
        o->points.push_back({x, y, z});
        o->height = height;
        areas.push_back(o.get());
        made = std::move(o);
    } else if (is("location")) {
        float x = 0, y = 0, z = 0, radius = 0;
        if (scan(args, "%255s %255s %f %f %f %f", a.s, b.s, &x, &y, &z, &radius) != 6)
            return -1;
        auto o = std::make_unique<ScenarioWorldObject>(ScenarioObject::TYPE_LOCATION, SCENARIO_ON_CONTENT);
        o->name = a.s;
        o->text = b.s;
        o->x = x, o->y = y, o->z = z;
        // For a location, heading holds the radius, unconverted; it is not an angle.
        o->heading = radius;
        made = std::move(o);
    } else if (is("boundary")) {
        float x = 0, y = 0, z = 0;
        if (scan(args, "%255s %f %f %f", a.s, &x, &y, &z) != 4)
            return -1;
        // A vertex is a block with only its start set. Walls supplies the end from the following
        // vertex.
        ScenarioBlock vertex;
        vertex.name = a.s;
        vertex.start[0] = x, vertex.start[1] = y, vertex.start[2] = z;
        // WallBox doubles this, so boundary walls are 200 high.
        vertex.halfHeight = 100;
        // Lines of the same name extend the ring in the order they arrive, so changing their order
        // changes the walls.
        for (size_t i = 0; i < boundaries.size(); ++i)
            if (boundaries[i]->name == a.s) {
                boundaries[i]->vertices.push_back(vertex);
                return int(i);
            }
        auto o = std::make_unique<ScenarioBoundary>();
        o->name = a.s;
        o->vertices.push_back(vertex);
        boundaries.push_back(o.get());
        made = std::move(o);
    } else if (is("spawn")) {
        float x = 0, y = 0, z = 0, h = 0;
        // Six fields give a name and a text; the five-field form has a name only. "spawn x 1 2 3
        // 90" first reads "1" as the text, comes up one short and is read again.
        if (scan(args, "%255s %255s %f %f %f %f", a.s, b.s, &x, &y, &z, &h) < 6) {
            a = Text();
            b = Text();
            x = y = z = h = 0;
            if (scan(args, "%255s %f %f %f %f", a.s, &x, &y, &z, &h) < 5)
                return -1;
        }
        auto o = std::make_unique<ScenarioWorldObject>(ScenarioObject::TYPE_SPAWN, SCENARIO_ON_RUN);
        o->name = a.s;
        o->text = b.s;
        o->x = x, o->y = y, o->z = z;
        o->heading = scenHeadingToRadians(h);
        spawnPoints.push_back(o.get());
        made = std::move(o);
    } else if (is("waypoint")) {
        float x = 0, y = 0, z = 0;
        char colour[11] = {};
        if (scan(args, "%255s %255s %f %f %f %10s", a.s, b.s, &x, &y, &z, colour) < 5)
            return -1;
        auto o = std::make_unique<ScenarioWaypoint>();
        o->name = a.s;
        o->text = b.s;
        o->x = x, o->y = y, o->z = z;
        // Without a colour in the line, the waypoint keeps the one it was constructed with.
        if (colour[0])
            o->colour = colour;
        made = std::move(o);
    } else if (is("clone")) {
        float v[6] = {};
        // In the shorter form the single word is the text, not the name, so the clone is unnamed.
        if (scan(args, "%255s %255s %f %f %f %f %f %f", a.s, b.s, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) < 8) {
            a = Text();
            b = Text();
            std::memset(v, 0, sizeof v);
            if (scan(args, "%255s %f %f %f %f %f %f", b.s, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) < 7)
                return -1;
        }
        auto o = std::make_unique<ScenarioWorldObject>(ScenarioObject::TYPE_CLONE, SCENARIO_ON_TERRAIN_DONE);
        o->name = a.s;
        o->text = b.s;
        o->x = v[0], o->y = v[1], o->z = v[2];
        o->tilt1 = v[3] * kDegrees;
        o->tilt2 = v[4] * kDegrees;
        o->heading = v[5] * kDegrees;
        made = std::move(o);
    } else if (is("vehicle") || is("mask")) {
        unsigned m[4] = {};
        auto o = std::make_unique<ScenarioVehicleMask>();
        // Three forms: two words and four numbers, one word and four numbers, or a name followed
        // by a vehicle name and an optional limit. If the last one finds no vehicle name either,
        // the mask stays all zero and matches every vehicle.
        if (scan(args, "%255s %255s %u %u %u %u", a.s, b.s, &m[0], &m[1], &m[2], &m[3]) < 6) {
            a = Text();
            b = Text();
            std::memset(m, 0, sizeof m);
            if (scan(args, "%255s %u %u %u %u", a.s, &m[0], &m[1], &m[2], &m[3]) < 5) {
                a = Text();
                std::memset(m, 0, sizeof m);
                char vehicle[32] = {};
                int limit = -1;
                if (scan(args, "%255s %31s %d", a.s, vehicle, &limit) >= 2) {
                    uint32_t spec = vehSpecIdByName(vehicle);
                    if (!spec)
                        return -1;
                    // Splits the id with the highest byte first, the order in which the other
                    // forms list their numbers: 0x01020304 gives 1, 2, 3, 4.
                    for (int i = 0; i < 4; ++i)
                        m[i] = (spec >> (24 - 8 * i)) & 0xFF;
                    // The limit becomes an object of its own, added before the mask and without
                    // the mask's team, round and stage. This function still returns the mask's
                    // index. The buffer is ample: "limit ", 31 characters of name, a space and ten
                    // digits come to 48.
                    if (limit >= 1) {
                        char limitLine[64];
                        std::snprintf(limitLine, sizeof limitLine, "limit %s %d", vehicle, limit);
                        AddContent(limitLine);
                    }
                }
            }
        }
        o->name = a.s;
        o->text = b.s;
        // Reverses the order so that match[0] holds the lowest byte, as Matches expects: 1, 2, 3,
        // 4 is stored as 4, 3, 2, 1.
        for (int i = 0; i < 4; ++i)
            o->match[3 - i] = uint8_t(m[i]);
        vehicleMasks.push_back(o.get());
        made = std::move(o);
    } else if (is("ammo")) {
        int repeat = 0;
        if (scan(args, "%255s %255s %d", a.s, b.s, &repeat) < 2)
            return -1;
        made = std::make_unique<ScenarioObject>(ScenarioObject::TYPE_AMMO, SCENARIO_ON_RUN);
        made->name = a.s;
        made->text = b.s;
        made->repeat = repeat;
    } else if (is("firepoint")) {
        auto o = std::make_unique<ScenarioFirepoint>();
        int group = -1, trigger = -1, both = 0;
        float v[4] = {};
        // Name, clone, group and trigger are required; aim, spread and the last number default to
        // 0.
        if (scan(args, "%255s %255s %d %d %f %f %f %f %d", a.s, b.s, &group, &trigger, &v[0], &v[1], &v[2], &v[3],
                 &both) < 4)
            return -1;
        o->name = a.s;
        // The second word is kept twice, as clone and as text.
        o->clone = b.s;
        o->text = b.s;
        o->group = group;
        o->trigger = trigger;
        o->aim[0] = v[0], o->aim[1] = v[1];
        o->spread[0] = v[2], o->spread[1] = v[3];
        o->value = both;
        made = std::move(o);
    } else if (is("handler")) {
        if (scan(args, "%255s %255s", a.s, b.s) != 2)
            return -1;
        made = std::make_unique<ScenarioObject>(ScenarioObject::TYPE_HANDLER, SCENARIO_ON_CONTENT);
        made->name = a.s;
        made->text = b.s;
    } else if (is("limit")) {
        int limit = 0;
        if (scan(args, "%255s %d", a.s, &limit) != 2)
            return -1;
        made = std::make_unique<ScenarioObject>(ScenarioObject::TYPE_LIMIT, SCENARIO_ON_RUN);
        made->name = a.s;
        made->value = limit;
    } else if (is("chat") || is("alert")) {
        bool alert = is("alert");
        int repeat = -1, kind = 11;
        if (scan(args, "%255s %255s %d %d", a.s, b.s, &repeat, &kind) < 2)
            return -1;
        made = std::make_unique<ScenarioObject>(alert ? ScenarioObject::TYPE_ALERT : ScenarioObject::TYPE_CHAT,
                                                SCENARIO_ON_RUN);
        made->name = a.s;
        made->text = b.s;
        made->repeat = repeat;
        // Only alerts use the kind. Values outside 1 to 33 fall back to 11, so 40 becomes 11.
        if (alert)
            made->value = kind >= 1 && kind <= 33 ? kind : 11;
    } else if (is("message")) {
        char colour[33] = {};
        int repeat = -1;
        // The colour is required; only the repeat may be left out, and it is then -1.
        if (scan(args, "%255s %255s %32s %d", a.s, b.s, colour, &repeat) < 3)
            return -1;
        made = std::make_unique<ScenarioObject>(ScenarioObject::TYPE_MESSAGE, SCENARIO_ON_RUN);
        made->name = a.s;
        made->text = b.s;
        made->value = int32_t(scenParseSideColor(colour));
        made->repeat = repeat;
    } else if (is("call")) {
        // Split by hand because the code may contain spaces, where a scan would stop. "call a b
        // say hello there" gives the name "a", the text "b" and the code "say hello there". Each
        // field ends at exactly one space, so a doubled space makes an empty field.
        const char* first = std::strchr(args, ' ');
        const char* second = first ? std::strchr(first + 1, ' ') : nullptr;
        if (!second || size_t(second - first - 1) > 255)
            return -1;
        auto o = std::make_unique<ScenarioCall>();
        o->name.assign(args, first);
        o->text.assign(first + 1, second);
        o->code = second + 1;
        made = std::move(o);
    } else if (is("command")) {
        int phase = 0;
        // With fewer than three fields the first word is the command text: "command foo 2" becomes
        // an unnamed object with text "foo" and value 2.
        if (scan(args, "%255s %255s %d", a.s, b.s, &phase) < 3) {
            a = Text();
            b = Text();
            phase = 0;
            scan(args, "%255s %d", b.s, &phase);
        }
        made = std::make_unique<ScenarioObject>(ScenarioObject::TYPE_COMMAND, SCENARIO_ON_RUN);
        made->name = a.s;
        made->text = b.s;
        made->value = phase;
    } else if (is("include") || is("clientstate")) {
        // A single word is the text and leaves the object unnamed. The include lines that
        // LoadContent builds from the index normally take this path.
        if (scan(args, "%255s %255s", a.s, b.s) < 2) {
            b = a;
            a = Text();
        }
        // Both keywords make the same type; only the stage tells them apart.
        made = std::make_unique<ScenarioObject>(ScenarioObject::TYPE_INCLUDE,
                                                is("include") ? SCENARIO_ON_CONTENT : SCENARIO_ON_START);
        made->name = a.s;
        made->text = b.s;
    } else if (is("permission")) {
        if (scan(args, "%255s %255s", a.s, b.s) < 2)
            return -1;
        made = std::make_unique<ScenarioPermission>();
        made->name = a.s;
        made->text = b.s;
    } else {
        return -1;
    }
    // Set in one place for every new object; filters missing from the key are 0.
    made->team = int32_t(team);
    made->round = int32_t(round);
    made->stage = int32_t(stage);
    return addObject(std::move(made));
}

// Builds the object directly instead of through a text line, so the model name is not cut at
// blanks. The rotation is in degrees. The object has no name and therefore never appears in
// namedObjects.
int ScenarioManager::AddClutter(const char* model, const float position[3], float rotation)
{
    // A name that names no model would only fail later, at placement: it is skipped here.
    if (!model || !*model || !position || !obpoolGetModel(model))
        return -1;
    auto o = std::make_unique<ScenarioWorldObject>(ScenarioObject::TYPE_CLUTTER, SCENARIO_ON_TERRAIN_DONE);
    o->text = model;
    o->x = position[0], o->y = position[1], o->z = position[2];
    o->heading = rotation * kDegrees;
    return addObject(std::move(o));
}
