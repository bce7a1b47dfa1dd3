#pragma once
// The system survey the authentication server may ask for.

// Registers the survey messages with the transport; false when one fails.
bool RegisterSurveyCallbacks();
