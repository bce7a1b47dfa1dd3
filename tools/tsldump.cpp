// tsldump: prints what a tsl file holds, read through the kit's entries the way the game reads it.
//   tsldump FILE [PPM-FOLDER]   summary lines; each texture's level 0 also as FOLDER/NAME.ppm
//   tsldump --check MANIFEST FILE...   the mesh and texture lines must equal the manifest's
// Lines: "model", "skeleton", "bone", "mesh NAME VERTICES INDICES i0 i1 ...",
// "texture NAME W H BGR-HEX", "animation".
#include "skeletal/tsn.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The signature is fixed by LogCallback, so unused parameters stay, without names. Types numbered
// from Warning upward are printed, to stderr, which keeps stdout for the result lines. File and
// message may be null and then print as empty text.
void printMessage(int32_t type, int32_t, const char* file, int32_t line, const char* message, void*)
{
    if (type >= int32_t(tsnLogMessageType::Warning))
        std::fprintf(stderr, "%s(%d): %s\n", file ? file : "", line, message ? message : "");
}

// Accepts both kinds of slash, because the stored path may come from another system, and cuts at
// the first dot: "C:\art\rock.v2.tga" gives "rock". A null path gives "texture".
std::string baseName(const char* path)
{
    std::string name = path ? path : "texture";
    size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos)
        name = name.substr(slash + 1);
    return name.substr(0, name.find('.'));
}

bool dump(const std::string& path, const std::string& ppmFolder, std::vector<std::string>* lines)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An existing empty file leaves the stream good and goes on to the parser, which judges it;
    // this branch is for a file that could not be opened.
    if (!in.good() && bytes.empty()) {
        std::fprintf(stderr, "tsldump: cannot read %s\n", path.c_str());
        return false;
    }
    tsnFile* file = tsnReadFileFromMemory(int32_t(bytes.size()), bytes.data());
    tsnFileRoot* root = file ? tsnGetFileRoot(file) : nullptr;
    if (!root) {
        std::fprintf(stderr, "tsldump: %s is not a readable tsl file\n", path.c_str());
        tsnFreeFile(file);
        return false;
    }
    // Shared buffer for the short lines; snprintf cuts them at 511 characters. Mesh and texture
    // lines can be far longer and are built as strings, which matters because --check compares
    // them in full.
    char text[512];
    for (int32_t i = 0; root->Models && i < root->ModelCount; ++i) {
        model* m = root->Models[i];
        if (!m)
            continue;
        std::snprintf(text, sizeof text, "model %s bindings %d", m->Name ? m->Name : "", int32_t(m->MeshBindingCount));
        lines->push_back(text);
        skeleton* s = m->Skeleton;
        if (!s)
            continue;
        std::snprintf(text, sizeof text, "skeleton %s bones %d lod1 %d", s->Name ? s->Name : "", int32_t(s->BoneCount),
                      tsnGetBoneCountForLOD(s, 1.0f));
        lines->push_back(text);
        // Each bone is also looked up by its own name, so "bone 3 hand parent 2 found 3" shows
        // that the lookup agrees with the array. found stays -1 if the lookup stores nothing.
        for (int32_t b = 0; s->Bones && b < s->BoneCount; ++b) {
            int32_t index = -1;
            const char* name = s->Bones[b].Name;
            tsnFindBoneByName(s, name, &index);
            std::snprintf(text, sizeof text, "bone %d %s parent %d found %d", b, name ? name : "",
                          int32_t(s->Bones[b].ParentIndex), index);
            lines->push_back(text);
        }
    }
    for (int32_t i = 0; root->Meshes && i < root->MeshCount; ++i) {
        const mesh* m = root->Meshes[i];
        if (!m)
            continue;
        int32_t count = tsnGetMeshIndexCount(m);
        // A negative count is treated as zero for the buffer. The elements are 16-bit, and the 2
        // in the copy call has to go with that type.
        std::vector<uint16_t> indices(size_t(count > 0 ? count : 0));
        if (count > 0)
            tsnCopyMeshIndices(m, 2, indices.data());
        std::ostringstream line;
        line << "mesh " << (m->Name ? m->Name : "") << ' ' << tsnGetMeshVertexCount(m) << ' ' << count;
        for (uint16_t v : indices)
            line << ' ' << v;
        lines->push_back(line.str());
    }
    for (int32_t i = 0; root->Textures && i < root->TextureCount; ++i) {
        const texture* t = root->Textures[i];
        // The product is taken in 64 bits, since 65536 * 65536 does not fit in 32. The limit is
        // 67108864 pixels, so 8192 x 8192 still passes. A texture skipped here gets no line at
        // all.
        if (!t || t->Width <= 0 || t->Height <= 0 || int64_t(t->Width) * t->Height > (1 << 26))
            continue;
        // Three bytes per pixel with rows packed tightly, which is why the row stride passed below
        // is 3 * Width.
        std::vector<uint8_t> pixels(size_t(t->Width) * size_t(t->Height) * 3);
        if (!tsnCopyTextureImage(t, 0, 0, &tsnPixelBGR8, t->Width, t->Height, 3 * t->Width, pixels.data()))
            continue;
        const std::string name = baseName(t->FromFileName);
        std::string hex;
        static const char* digits = "0123456789abcdef";
        // High half first, so byte 0xA5 becomes "a5", two characters per byte.
        for (uint8_t byte : pixels) {
            hex += digits[byte >> 4];
            hex += digits[byte & 15];
        }
        lines->push_back("texture " + name + " " + std::to_string(t->Width) + " " + std::to_string(t->Height) + " " + hex);
        // PPM wants red first and the pixels are stored blue first, so each triple is written
        // backwards: 10 20 30 goes out as 30 20 10. Binary mode stops a byte of value 10 from
        // being expanded as a newline. The folder must already exist.
        if (!ppmFolder.empty()) {
            std::ofstream out(ppmFolder + "/" + name + ".ppm", std::ios::binary);
            out << "P6\n" << t->Width << ' ' << t->Height << "\n255\n";
            for (size_t p = 0; p < pixels.size(); p += 3)
                out << char(pixels[p + 2]) << char(pixels[p + 1]) << char(pixels[p]);
        }
    }
    for (int32_t i = 0; root->Animations && i < root->AnimationCount; ++i) {
        animation* a = root->Animations[i];
        if (!a)
            continue;
        std::snprintf(text, sizeof text, "animation %s duration %g groups %d", a->Name ? a->Name : "",
                      double(a->Duration), int32_t(a->TrackGroupCount));
        lines->push_back(text);
    }
    // Section 6 is released before 5, and both before the file itself. The count test skips
    // sections the file does not have: with six sections only 5 is released. All lines hold copied
    // text by now, so nothing in them refers to the freed data.
    for (int32_t i = 6; i >= 5; --i)
        if (i < file->SectionCount)
            tsnFreeFileSection(file, i);
    tsnFreeFile(file);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // Installed before the first file is read, so messages from loading are seen. The object lives
    // in main and stays valid for every dump call.
    LogCallback log{printMessage, nullptr};
    tsnSetLogCallback(&log);
    if (argc >= 4 && std::string(argv[1]) == "--check") {
        std::ifstream manifest(argv[2]);
        std::set<std::string> wanted;
        // A set makes line order and repeated lines irrelevant. Blank lines are dropped.
        for (std::string line; std::getline(manifest, line);)
            if (!line.empty())
                wanted.insert(line);
        int failures = 0;
        for (int k = 3; k < argc; ++k) {
            std::vector<std::string> lines;
            if (!dump(argv[k], "", &lines)) {
                ++failures;
                continue;
            }
            std::set<std::string> got;
            // rfind with position 0 tests only the start of the line. Model, skeleton, bone and
            // animation lines are left out of the comparison.
            for (const std::string& line : lines)
                if (line.rfind("mesh ", 0) == 0 || line.rfind("texture ", 0) == 0)
                    got.insert(line);
            // Sets must match exactly, so extra lines count as well as absent ones. Every file is
            // held against the same manifest, and a failure does not stop the remaining files from
            // being tested.
            if (got != wanted) {
                std::fprintf(stderr, "tsldump: %s differs from %s\n", argv[k], argv[2]);
                for (const std::string& line : got)
                    if (!wanted.count(line))
                        std::fprintf(stderr, "  got:  %s\n", line.c_str());
                for (const std::string& line : wanted)
                    if (!got.count(line))
                        std::fprintf(stderr, "  want: %s\n", line.c_str());
                ++failures;
            }
        }
        return failures ? 1 : 0;
    }
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: tsldump FILE [PPM-FOLDER] | tsldump --check MANIFEST FILE...\n");
        return 2;
    }
    std::vector<std::string> lines;
    // Lines are printed only after the whole file has been read, so a failed read leaves stdout
    // empty and the exit status is 1.
    if (!dump(argv[1], argc == 3 ? argv[2] : "", &lines))
        return 1;
    for (const std::string& line : lines)
        std::printf("%s\n", line.c_str());
    return 0;
}
