#pragma once
// The RNNoise entry points the capture engine calls. No RNNoise library exists here: these are
// ours, and creation gives no state, so the engine falls back to speexdsp's denoiser.
struct DenoiseState;

extern "C" {
DenoiseState* rnnoise_create(void* model);
void rnnoise_destroy(DenoiseState* state);
float rnnoise_process_frame(DenoiseState* state, float* out, const float* in);
}
