#pragma once
// The three generic message envelopes. A body or element type T provides
//   int32_t T::pack(int mode, ACTION_OBJECT* a)   // advances a->bitOffset, returns it or < 0
// and is default-constructible. Receivers run inside the transport's bit region of the
// payload, so no field reads past it; a failed field gives -22.
//
//   object:  type 8 | body (type == 1)
//   array:   type 8 | key 64 | value 32 | [count 16: low 15 bits elements, 0x8000 last] elements
//   message: action 8 | key 64 | value 32 | body (action == 1)
#include "nurl/nurl.h"

#include <cstdint>
#include <vector>

constexpr int NURL_ARRAY_HEAD_BITS = 8 + 64 + 32 + 16;
static_assert(NURL_ARRAY_HEAD_BITS == 120, "array head");
constexpr uint16_t NURL_ARRAY_LAST = 0x8000;

template <typename T>
struct nurl_network_object {
    uint32_t type = 0;
    T body{};

    int32_t pack(int mode, ACTION_OBJECT* a)
    {
        if (mode == 0)
            type = 1;
        a->bitOffset = nurlPackUInt32(mode, a->buffer, a->bitOffset, &type, 8);
        if (a->bitOffset >= 0 && type == 1)
            body.pack(mode, a);
        return a->bitOffset < 0 ? (a->bitOffset = -NURL_EINVAL) : a->bitOffset;
    }
};

template <typename T>
struct nurl_network_msg {
    uint64_t key = 0;
    uint32_t value = 0;
    uint32_t action = 0;
    T body{};

    int32_t pack(int mode, ACTION_OBJECT* a)
    {
        if (mode == 0)
            action = 2;
        int32_t at = nurlPackUInt32(mode, a->buffer, a->bitOffset, &action, 8);
        at = nurlPackUInt64(mode, a->buffer, at, &key, 0);
        at = nurlPackUInt32(mode, a->buffer, at, &value, 0);
        a->bitOffset = at;
        if (at >= 0 && action == 1)
            body.pack(mode, a);
        return a->bitOffset < 0 ? (a->bitOffset = -NURL_EINVAL) : a->bitOffset;
    }
};

template <typename T>
struct nurl_network_array {
    uint64_t key = 0;
    uint32_t value = 0;
    std::vector<T> elements;
    uint32_t type = 0;
    uint64_t next = 0;
    uint32_t maxBytes = 522;

    bool carriesElements() const { return type == 1 || type == 2; }

    // Mode 1 sends from `next` on, whole elements only, ending before maxBytes * 8 bits;
    // mode 0 replaces the elements with the packet's.
    int32_t pack(int mode, ACTION_OBJECT* a)
    {
        if (mode == 0) {
            elements.clear();
            next = 0;
        }
        int32_t at = nurlPackUInt32(mode, a->buffer, a->bitOffset, &type, 8);
        at = nurlPackUInt64(mode, a->buffer, at, &key, 0);
        at = nurlPackUInt32(mode, a->buffer, at, &value, 0);
        a->bitOffset = at;
        if (at < 0)
            return a->bitOffset = -NURL_EINVAL;
        if (!carriesElements())
            return at;
        return mode == 1 ? packElements(a) : unpackElements(a);
    }

private:
    int32_t packElements(ACTION_OBJECT* a)
    {
        const int32_t countAt = a->bitOffset;
        uint16_t count = 0;
        a->bitOffset = nurlPackUInt16(1, a->buffer, countAt, &count, 16);
        const int64_t limit = int64_t(maxBytes) * 8;
        while (a->bitOffset >= 0 && a->bitOffset < limit && next < elements.size()) {
            const int32_t start = a->bitOffset;
            elements[size_t(next)].pack(1, a);
            if (a->bitOffset < 0 || a->bitOffset >= limit) {
                a->bitOffset = start;
                break;
            }
            ++count;
            ++next;
        }
        if (next >= elements.size())
            count |= NURL_ARRAY_LAST;
        int32_t end = a->bitOffset;
        if (nurlPackUInt16(1, a->buffer, countAt, &count, 16) < 0)
            return a->bitOffset = -NURL_EINVAL;
        return a->bitOffset = end;
    }

    int32_t unpackElements(ACTION_OBJECT* a)
    {
        uint16_t count = 0;
        a->bitOffset = nurlPackUInt16(0, a->buffer, a->bitOffset, &count, 16);
        if (a->bitOffset < 0)
            return a->bitOffset = -NURL_EINVAL;
        const bool last = count & NURL_ARRAY_LAST;
        count &= uint16_t(~NURL_ARRAY_LAST);
        // Every element takes at least one bit: a count past the payload's bits is a lie.
        const int64_t payloadBits = a->size >= 0 ? int64_t(a->size) * 8 : INT64_MAX;
        if (int64_t(count) > payloadBits - a->bitOffset)
            return a->bitOffset = -NURL_EINVAL;
        elements.reserve(count);
        for (uint16_t i = 0; i < count && a->bitOffset > 0; ++i) {
            T element{};
            element.pack(0, a);
            if (a->bitOffset < 0)
                return a->bitOffset = -NURL_EINVAL;
            elements.push_back(std::move(element));
        }
        if (last)
            next = elements.size();
        return a->bitOffset;
    }
};
