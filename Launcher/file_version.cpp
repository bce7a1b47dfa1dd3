// A program's file version, read from the version note the build puts in each executable
// (section type note, owner "VY7", type 1): language u16, code page u16, then the FileVersion
// text, NUL-terminated. Every offset read from the file is checked against the file's size.
#include "survey.h"

#include <elf.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t MaxNoteSection = 64 * 1024;

bool readAt(int fd, uint64_t offset, void* out, size_t size, uint64_t fileSize)
{
    if (offset > fileSize || size > fileSize - offset)
        return false;
    return pread(fd, out, size, off_t(offset)) == ssize_t(size);
}

} // namespace

bool ReadVersionNote(const uint8_t* notes, size_t size, uint16_t* language, uint16_t* codePage, std::string* text)
{
    size_t at = 0;
    while (size - at >= 12) {
        uint32_t nameSize, descSize, type;
        std::memcpy(&nameSize, notes + at, 4);
        std::memcpy(&descSize, notes + at + 4, 4);
        std::memcpy(&type, notes + at + 8, 4);
        at += 12;
        const size_t namePadded = (size_t(nameSize) + 3) & ~size_t(3);
        const size_t descPadded = (size_t(descSize) + 3) & ~size_t(3);
        if (namePadded > size - at || descPadded > size - at - namePadded)
            return false;
        const uint8_t* name = notes + at;
        const uint8_t* desc = notes + at + namePadded;
        at += namePadded + descPadded;
        if (type != 1 || nameSize != 4 || std::memcmp(name, "VY7", 4) != 0)
            continue;
        if (descSize < 5)
            return false; // no translation entry, or no text
        std::memcpy(language, desc, 2);
        std::memcpy(codePage, desc + 2, 2);
        const char* start = reinterpret_cast<const char*>(desc + 4);
        const void* end = std::memchr(start, 0, descSize - 4);
        if (!end)
            return false;
        text->assign(start, static_cast<const char*>(end));
        return true;
    }
    return false;
}

bool GetFileVersionString(char out[257], const char* path)
{
    out[0] = 0;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool found = false;
    struct stat st {};
    Elf64_Ehdr header{};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        readAt(fd, 0, &header, sizeof header, uint64_t(st.st_size)) &&
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 && header.e_ident[EI_CLASS] == ELFCLASS64 &&
        header.e_ident[EI_DATA] == ELFDATA2LSB && header.e_shentsize == sizeof(Elf64_Shdr)) {
        const uint64_t fileSize = uint64_t(st.st_size);
        for (unsigned i = 0; i < header.e_shnum && !found; ++i) {
            Elf64_Shdr section{};
            if (!readAt(fd, header.e_shoff + uint64_t(i) * sizeof section, &section, sizeof section, fileSize))
                break;
            if (section.sh_type != SHT_NOTE || section.sh_size > MaxNoteSection)
                continue;
            std::vector<uint8_t> notes(section.sh_size);
            if (!readAt(fd, section.sh_offset, notes.data(), notes.size(), fileSize))
                continue;
            uint16_t language = 0, codePage = 0;
            std::string text;
            if (!ReadVersionNote(notes.data(), notes.size(), &language, &codePage, &text))
                continue;
            // The text up to its last ':' when it has one, at most 256 characters.
            size_t colon = text.rfind(':');
            if (colon != std::string::npos)
                text.resize(colon);
            text.resize(std::min<size_t>(text.size(), 256));
            std::memcpy(out, text.c_str(), text.size() + 1);
            found = true;
        }
    }
    close(fd);
    return found;
}
