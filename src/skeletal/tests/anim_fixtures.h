/*
 * Builds transforms and small skeletons in the library's own structs and mirrors them into the
 * oracle's types, so both sides can start from the same input. A test makes transforms by hand or
 * from its own generator, gives them with a parent list to the skeleton class, and compares
 * matrices element by element. The class owns the storage its raw structs point into, so it must
 * outlive the pointers it hands out.
 */
#pragma once
// Shared helpers of the animation tests: in-memory skeletons, conversion to the FK oracle's
// transforms, random transforms and matrix comparison.
#include "../../../tests/fakes/fk_oracle.h"
#include "skeletal/tsn.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace anim {

// Starts from the identity and copies each list whole: p may hold up to three values, q four and s
// nine, and a shorter list leaves the identity's values in the rest.
inline tsnTransform makeTransform(uint32_t flags, std::initializer_list<float> p, std::initializer_list<float> q,
                                  std::initializer_list<float> s = {1, 0, 0, 0, 1, 0, 0, 0, 1})
{
    tsnTransform t = tsnIdentityTransform;
    t.Flags = flags;
    std::copy(p.begin(), p.end(), t.Position);
    std::copy(q.begin(), q.end(), t.Orientation);
    std::copy(s.begin(), s.end(), &t.ScaleShear[0][0]);
    return t;
}

inline fk::Transform toOracle(const tsnTransform& t)
{
    fk::Transform o;
    o.flags = t.Flags;
    for (int i = 0; i < 3; ++i)
        o.p[i] = t.Position[i];
    for (int i = 0; i < 4; ++i)
        o.q[i] = t.Orientation[i];
    for (int i = 0; i < 9; ++i)
        o.s[i] = (&t.ScaleShear[0][0])[i];
    return o;
}

// A unit quaternion, a position within ±2 and, with scale, a scale-shear near the identity.
inline tsnTransform randomTransform(std::mt19937& rng, bool scale)
{
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    tsnTransform t = tsnIdentityTransform;
    t.Flags = TSN_HAS_POSITION | TSN_HAS_ORIENTATION | (scale ? TSN_HAS_SCALE_SHEAR : 0u);
    for (float& v : t.Position)
        v = 2.0f * u(rng);
    double n = 0;
    for (float& v : t.Orientation) {
        v = u(rng);
        n += double(v) * v;
    }
    for (float& v : t.Orientation)
        v = float(v / std::sqrt(n));
    // Indices 0, 4 and 8 are the diagonal and fall within 0.7 to 1.3, the others within ±0.3.
    // Without scale nothing is drawn here, so the generator's later values differ.
    if (scale)
        for (int i = 0; i < 9; ++i)
            (&t.ScaleShear[0][0])[i] = (i % 4 == 0 ? 1.0f : 0.0f) + 0.3f * u(rng);
    return t;
}

inline void expectMatrixNear(const float* got, const fk::Mat4& want, double tolerance, const std::string& what)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(got[i], want[size_t(i)], tolerance) << what << " element " << i;
}

// A skeleton built in memory: bones named b0, b1, ... with the given parents and rest transforms.
class TestSkeleton {
public:
    // rest needs an entry for each parent, while lodErrors may be shorter: with two errors for
    // three bones, b2 gets 0.
    TestSkeleton(const std::vector<int>& parents, const std::vector<tsnTransform>& rest, int32_t lodType = 0,
                 const std::vector<float>& lodErrors = {})
    {
        bones_.resize(parents.size());
        // Sized once before the loop: the bones keep c_str() pointers, which a later reallocation
        // could leave dangling.
        names_.resize(parents.size());
        std::vector<fk::Transform> locals;
        for (size_t i = 0; i < parents.size(); ++i)
            locals.push_back(toOracle(rest[i]));
        const std::vector<fk::Mat4> worlds = fk::worlds(locals, parents);
        for (size_t i = 0; i < parents.size(); ++i) {
            names_[i] = "b" + std::to_string(i);
            bone& b = bones_[i];
            std::memset(static_cast<void*>(&b), 0, sizeof b);
            b.Name = names_[i].c_str();
            b.ParentIndex = parents[i];
            b.Transform = rest[i];
            // Inverts the bone's rest-pose world matrix, computed by the oracle in the call above.
            const fk::Mat4 inverse = fk::inverse(worlds[i]);
            float m[16];
            for (int k = 0; k < 16; ++k)
                m[k] = float(inverse[size_t(k)]);
            std::memcpy(b.InverseWorldTransform, m, sizeof m);
            b.LODError = i < lodErrors.size() ? lodErrors[i] : 0.0f;
        }
        std::memset(static_cast<void*>(&skeleton_), 0, sizeof skeleton_);
        skeleton_.Name = "test";
        skeleton_.BoneCount = int32_t(bones_.size());
        skeleton_.Bones = bones_.data();
        skeleton_.LODType = lodType;
        std::memset(static_cast<void*>(&model_), 0, sizeof model_);
        model_.Name = "test";
        model_.Skeleton = &skeleton_;
    }
    // A copy's skeleton and model would still point into the source object's bones and skeleton.
    TestSkeleton(const TestSkeleton&) = delete;
    TestSkeleton& operator=(const TestSkeleton&) = delete;

    skeleton* get() { return &skeleton_; }
    model* getModel() { return &model_; }
    tsnTransform rest(int i) const { return bones_[size_t(i)].Transform; }
    void setLODType(int32_t type) { skeleton_.LODType = type; }

private:
    std::vector<bone> bones_;
    std::vector<std::string> names_;
    skeleton skeleton_;
    model model_;
};

} // namespace anim
