#include "survey.h"

// stand-in: the system information and survey replaces it; nothing is registered
bool RegisterSurveyCallbacks() { return true; }
