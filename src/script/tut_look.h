#pragma once
// Older name of the tutorial manager's header, kept for the chat's include.
#include "script/tutorial.h"
