// A loaded model's nodes carry their own boxes from their vertices, whichever reader made them,
// and a vehicle's drawn bounds built from those boxes enclose every vertex as it is placed.
#include "core/fs.h"
#include "veh/vehmodel.h"
#include "world/dof.h"
#include "world/ldflt.h"
#include "world/ob.h"
#include "world/obpool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <string>
#include <vector>

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

void meshes(OBJECT* o, std::vector<OBJECT*>& out)
{
    for (; o; o = o->sibling) {
        for (OBJECT* m = o; m; m = m->chain)
            if (m->flags < OBJECT_GROUPING && m->vertexCount)
                out.push_back(m);
        meshes(o->child, out);
    }
}

class ModelBounds : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(obmainInit());
        fsSetMode(0);
    }
    void TearDown() override
    {
        for (OBJECT* o : made_)
            obDeleteTree(o);
        for (OBJECT* o : instances_)
            obpoolQueueRelease(o);
        fsSetLooseDataDir("");
        obmainKill();
    }
    // The model as the game has it: an instance of the pool's model read from its MDL file, or
    // the tree the OpenFlight reader gives.
    OBJECT* load(const std::string& how)
    {
        OBJECT* root = nullptr;
        if (how == "mdl") {
            fsSetLooseDataDir(MDL_FIXTURE_DIR);
            POOL_OBJECT* model = obpoolLoadModel("lit_box");
            root = model ? obpoolCreateInstanceAt(model, nullptr) : nullptr;
            if (root)
                instances_.push_back(root);
        } else {
            fsSetLooseDataDir(FLT_FIXTURE_DIR);
            CaptureStderr();
            root = ldfltLoad("quad.flt", 1.0f, 0);
            GetCapturedStderr();
            made_.push_back(root);
        }
        return root;
    }
    std::vector<OBJECT*> made_, instances_;
};

TEST_F(ModelBounds, APlacedModelsBoundsAreItsVerticesExtent)
{
    const float at[3] = {40.0f, -12.0f, 7.0f};
    const float turned[3] = {0.3f, -0.2f, 1.1f};
    for (const char* how : {"mdl", "flt"}) {
        SCOPED_TRACE(how);
        OBJECT* root = load(how);
        ASSERT_NE(root, nullptr);
        std::vector<OBJECT*> nodes;
        meshes(root, nodes);
        ASSERT_FALSE(nodes.empty());
        dofSetTransform(root, at, turned);
        VehicleObjectData d;
        vehComputeModelBounds(&d, root, 1);
        // Every vertex where it is drawn, and the extent of them all.
        float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
        for (const OBJECT* o : nodes) {
            for (int i = 0; i < o->vertexCount; ++i) {
                const float* p = o->baseVertices[i].pos;
                const float* m = o->matrix;
                for (int k = 0; k < 3; ++k) {
                    const float w = p[0] * m[k] + p[1] * m[4 + k] + p[2] * m[8 + k] + m[12 + k];
                    lo[k] = std::min(lo[k], w);
                    hi[k] = std::max(hi[k], w);
                }
            }
        }
        // Box and quad: each corner of their boxes is a vertex, so the bounds are the extent.
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(d.boundsMin[k], lo[k], 1e-4) << "axis " << k;
            EXPECT_NEAR(d.boundsMax[k], hi[k], 1e-4) << "axis " << k;
        }
        EXPECT_GT(hi[0] - lo[0], 0.5f) << "a model of some size";
    }
}

} // namespace
