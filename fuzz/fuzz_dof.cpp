// DOF node preparation and posing over arbitrary bytes: the first 180 bytes are the parameter
// block (45 floats, NaN and infinities included), the next 16 bytes the input x, mode and wrap,
// the rest the node's comment. The comment text is also split by parseKeyValue. Nothing may read
// past the comment, and the prepared node must be posable and walkable.
// fuzz-libs: vy7_client
#include "world/dof.h"
#include "world/ob.h"
#include "world/scnutil.h"
#include "fuzz_common.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr size_t kParams = sizeof(DOF_PARAMS);
constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < kParams + 16)
        return 0;
    DOF_PARAMS params;
    std::memcpy(&params, data, kParams);
    float x;
    std::memcpy(&x, data + kParams, 4);
    const int mode = data[kParams + 4] & 1;
    const int wrap = data[kParams + 5] & 1;
    const size_t textSize = size - kParams - 16;
    auto comment = std::make_unique<char[]>(textSize + 1);
    std::memcpy(comment.get(), data + kParams + 16, textSize);
    comment[textSize] = '\0';

    auto node = std::make_unique<OBJECT>();
    auto child = std::make_unique<OBJECT>();
    std::memset(node.get(), 0, sizeof(OBJECT));
    std::memset(child.get(), 0, sizeof(OBJECT));
    DOF_NODE dof = {};
    dof.params = &params;
    node->flags = OBJECT_DOF;
    node->dof = &dof;
    node->comment = comment.get();
    node->child = child.get();
    child->parent = node.get();
    child->flags = OBJECT_VISIBLE;
    std::memcpy(node->name, "fuzz", 5);

    fuzzCheck(!dofApplyAll(node.get(), dofKindTable(), DOF_KIND_COUNT, DOF_KIND_STRIDE));
    fuzzCheck(dof.kindId < DOF_KIND_COUNT);
    // The frames are finite or the identity: never NaN in toLocal.
    for (float v : dof.toLocal)
        fuzzCheck(!std::isnan(v));
    dofSetPosition(node.get(), x, wrap, mode);
    obtreeUpdateMatrices(node.get(), kIdentity, kIdentity, kIdentity, 1);
    float X[16];
    dofLocalTransform(node.get(), X);

    std::memcpy(comment.get(), data + kParams + 16, textSize);
    char* key = nullptr;
    char* value = nullptr;
    parseKeyValue(&key, &value, comment.get());
    if (key) {
        fuzzCheck(key >= comment.get() && key <= comment.get() + textSize);
        fuzzCheck(value >= comment.get() && value <= comment.get() + textSize);
        fuzzCheck(std::strchr(value, '\n') == nullptr);
    }
    node->dof = nullptr;
    return 0;
}
