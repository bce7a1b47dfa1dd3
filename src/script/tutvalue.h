#pragma once
// A value handed with a tutorial event (the kinds and their lists are in script/tutevent.h).
#include <cstdint>

// One value handed with an event. Numbers keep their 32 bits and are shown to Lua as the kind
// says (signed, unsigned or a boolean); texts and objects are read only during the dispatch.
struct TutValue {
    enum Shape : uint8_t { Number, Double, Text, Object };
    Shape shape;
    union {
        uint32_t bits;
        double real;
        const char* text;
        const void* object;
    };
    const char* type = nullptr; // the object's usertype name

    TutValue(int32_t v) : shape(Number), bits(uint32_t(v)) {}
    TutValue(uint32_t v) : shape(Number), bits(v) {}
    TutValue(double v) : shape(Double), real(v) {}
    TutValue(const char* v) : shape(Text), text(v) {}
    TutValue(const void* v, const char* usertype) : shape(Object), object(v), type(usertype) {}
};
