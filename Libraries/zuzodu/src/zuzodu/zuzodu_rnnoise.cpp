/*
 * Stubs that create no state, write no output and return zero.
 */
#include "zuzodu/src/zuzodu/zuzodu_rnnoise.h"

extern "C" {
DenoiseState* rnnoise_create(void*) { return nullptr; }
void rnnoise_destroy(DenoiseState*) {}
float rnnoise_process_frame(DenoiseState*, float*, const float*) { return 0.0f; }
}
