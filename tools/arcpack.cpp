// Resource archive packer.
//
//   arcpack [--key HEX] pack ARCHIVE FOLDER   every file under FOLDER, named by its path there
//   arcpack [--key HEX] list ARCHIVE          entry names and lengths, and the digest check
//
// The key is the archive key setting (64 hexadecimal digits); without --key, VY7_ARCHIVE_KEY or
// the built-in default, as in the client.
#include "core/arc.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {
int usage()
{
    fprintf(stderr, "usage: arcpack [--key HEX] pack ARCHIVE FOLDER\n       arcpack [--key HEX] list ARCHIVE\n");
    return 2;
}

// Builds the archive in a .tmp file beside the target and renames it into place only after every
// entry is added, so a run that fails earlier leaves an existing archive as it was. Returns the
// exit status for main.
int pack(const std::string& archive, const std::string& folder)
{
    std::vector<fs::path> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file())
            files.push_back(it->path());
    if (ec) {
        fprintf(stderr, "arcpack: cannot read %s: %s\n", folder.c_str(), ec.message().c_str());
        return 1;
    }
    // Directory iteration has no specified order; sorting gives an unchanged tree the same entry
    // order on each run.
    std::sort(files.begin(), files.end());

    fs::path out = fs::absolute(archive);
    fs::create_directories(out.parent_path(), ec);
    fs::path tmp = out;
    tmp += ".tmp";
    ArchiveSet* set = arcNewSet();
    int place = set ? arcOpenArchive(set, tmp.c_str(), "w+b") : -1;
    if (place < 0) {
        fprintf(stderr, "arcpack: cannot create %s\n", tmp.c_str());
        arcCloseSet(set);
        return 1;
    }
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Names are relative to FOLDER with forward slashes: for FOLDER data, the file
        // data/Fonts/a.fnt becomes Fonts/a.fnt.
        std::string name = fs::relative(file, folder).generic_string();
        // The buffer iterators above bypass the stream's state flags, so reading to the end leaves
        // them alone. What this catches is a failed open, which sets failbit without eofbit.
        if (!in.good() && !in.eof()) {
            fprintf(stderr, "arcpack: cannot read %s\n", file.c_str());
            arcCloseSet(set);
            return 1;
        }
        // The length test comes first, so a name of 127 bytes or more is refused before
        // arcAddEntry is called.
        if (name.size() > 126 || arcAddEntry(arcGetArchive(set, place), name.c_str(), data.data(), uint32_t(data.size())) != 0) {
            fprintf(stderr, "arcpack: cannot add %s\n", name.c_str());
            arcCloseSet(set);
            return 1;
        }
    }
    arcCloseSet(set);
    fs::rename(tmp, out, ec);
    if (ec) {
        fprintf(stderr, "arcpack: cannot write %s: %s\n", out.c_str(), ec.message().c_str());
        return 1;
    }
    printf("arcpack: %s: %zu entries\n", out.c_str(), files.size());
    return 0;
}

// The exit status follows the digest alone: an entry whose lookup fails is printed as damaged and
// the listing goes on.
int list(const std::string& archive)
{
    ArchiveSet* set = arcNewSet();
    fs::path path = fs::absolute(archive);
    if (!set || arcOpenArchive(set, path.c_str(), "rb") < 0) {
        arcCloseSet(set);
        return 1;
    }
    for (const std::string& name : arcListEntries(set)) {
        uint32_t length = 0;
        if (arcFindEntry(set, name.c_str(), nullptr, &length) != 0)
            printf("   damaged  %s\n", name.c_str());
        else
            printf("%10u  %s\n", length, name.c_str());
    }
    arcCloseSet(set);
    int digest = arcVerifyDigest(path.c_str());
    printf("digest: %s\n", digest == 1 ? "ok" : "MISMATCH");
    return digest == 1 ? 0 : 1;
}
} // namespace

int main(int argc, char** argv)
{
    int i = 1;
    // The key has to be set before either command opens an archive. With "--key HEX list A", argc
    // is 5 and i moves to 3, leaving the two arguments that list expects.
    if (i + 1 < argc && strcmp(argv[i], "--key") == 0) {
        if (!arcSetKeyHex(argv[i + 1])) {
            fprintf(stderr, "arcpack: the key must be 64 hexadecimal digits\n");
            return 2;
        }
        i += 2;
    }
    if (argc - i == 3 && strcmp(argv[i], "pack") == 0)
        return pack(argv[i + 1], argv[i + 2]);
    if (argc - i == 2 && strcmp(argv[i], "list") == 0)
        return list(argv[i + 1]);
    return usage();
}
