#pragma once
// The PulseAudio endpoint back end: sinks are render endpoints (each one's monitor source its
// loopback), sources that monitor nothing are capture endpoints, the server's one default
// serves every role, other clients' sink inputs are a sink's sessions. Exclusive streams are
// refused. It runs PulseAudio's threaded main loop from start to destruction.
#include <memory>

#include "platform/plat_endpoint.h"

// Connects to the server (PULSE_SERVER and the usual look-up apply); null when none answers.
std::unique_ptr<PlatEndpointBackend> platPulseBackendStart();
