// The simplified-control file: any bytes read through the loader into a manager, which includes
// itself (a cycle) and a second file; every stored position keeps a view and the chosen level's
// values stay finite.
// fuzz-libs: vy7_client
#include "fuzz_datafile.h"
#include "hud/ezstation.h"
#include "ml/ez.h"
#include "ml/ezkinds.h"
#include "ml/ezmanager.h"
#include "veh/veh.h"
#include "fuzz_common.h"

#include <cmath>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!fuzzWriteDataFile("fuzz_ezfile", "vehicles/v/v.ez", data, size) ||
        !fuzzWriteDataFile("fuzz_ezfile", "vehicles/ez/inc.ez", data, size))
        return 0;
    ezModeLevel = int(size % 5);
    Vehicle v;
    auto* m = new EZTank(&v);
    ezSetCurrentManager(m);
    m->load("vehicles/v/v.ez");
    for (EZPosition& p : m->positions) {
        fuzzCheck(!p.views.empty());
        for (EZView& view : p.views) {
            fuzzCheck(std::isfinite(view.camera.focus) && std::isfinite(view.camera.offset[0]) &&
                      std::isfinite(view.camera.offset[1]) && std::isfinite(view.camera.offset[2]));
            view.camera.traverse.angle = view.camera.traverse.rate * 1e12;
            ezClampAngle(&view.camera.traverse);
            fuzzCheck(std::isfinite(view.camera.traverse.angle));
        }
    }
    ezSetCurrentManager(nullptr);
    delete m;
    return 0;
}
