// Comment-tag finders of the world objects over arbitrary bytes: the first byte gives the tag
// length, the next bytes the tag, the rest the comment. Both texts sit in exact-size buffers so
// a read past them is caught; every match must be a line start inside the comment that holds
// what the finder promised.
// fuzz-libs: vy7_client
#include "world/ob.h"
#include "world/obpool.h"
#include "fuzz_common.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

std::unique_ptr<char[]> text(const uint8_t* data, size_t size)
{
    auto out = std::make_unique<char[]>(size + 1);
    std::memcpy(out.get(), data, size);
    out[size] = '\0';
    return out;
}

bool inside(const char* p, const char* comment) { return p >= comment && p <= comment + std::strlen(comment); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    size_t tagLength = std::min<size_t>(data[0] % 24, size - 1);
    auto tag = text(data + 1, tagLength);
    auto comment = text(data + 1 + tagLength, size - 1 - tagLength);
    const size_t n = std::strlen(tag.get());

    const char* out = nullptr;
    if (obFindTagLine(&out, comment.get(), tag.get()))
        fuzzCheck(n > 0 && inside(out, comment.get()));
    if (obFindTagStart(&out, comment.get(), tag.get()))
        fuzzCheck(n > 0 && inside(out, comment.get()) && std::strncmp(out, tag.get(), n) == 0);
    if (obFindTagText(&out, comment.get(), tag.get())) {
        fuzzCheck(n > 0 && inside(out, comment.get()) && std::strncmp(out, tag.get(), n) == 0);
        fuzzCheck(out == comment.get() || static_cast<unsigned char>(out[-1]) < 0x20);
    }

    // The node forms over a parent with two children, comments on every node.
    OBJECT* root = obNewWorldObject();
    OBJECT* a = obNewWorldObject();
    OBJECT* b = obNewWorldObject();
    root->child = a;
    a->parent = b->parent = root;
    a->sibling = b;
    root->comment = comment.get();
    a->comment = comment.get() + std::strlen(comment.get()) / 2;
    b->comment = tag.get();
    OBJECT* found = obFindTaggedNode(nullptr, root, tag.get());
    int tagged = obForEachTagged(root, tag.get(), nullptr, nullptr);
    fuzzCheck((found != nullptr) == (tagged > 0) && tagged <= 3);
    bool plainTag = n > 0;
    for (size_t i = 0; i < n; ++i)
        plainTag &= static_cast<unsigned char>(tag[i]) >= 0x20;
    if (plainTag)
        fuzzCheck(found != nullptr); // b's comment is the tag itself
    int simple = obForEachTaggedSimple(root, tag.get(), nullptr, [](OBJECT* node, const char* line, void*) {
        fuzzCheck(inside(line, node->comment) && *line != '\0');
    });
    fuzzCheck(simple >= 0 && simple <= 3);
    root->comment = a->comment = b->comment = nullptr;
    obDeleteTree(root);
    obpoolRunReleases();
    obpoolRunReleases();
    return 0;
}
