#pragma once
// The GL tests' window check: on a screen too shallow for any GL visual (an 8-bit X screen)
// the test is skipped and says so; any other failure to make the window fails the test with
// the reason (a broken GL set-up on a deep screen must not pass as skipped).
#include "platform/plat_window.h"

#include <gtest/gtest.h>

#define VY7_ASSERT_GL_WINDOW(window)                                                                    \
    do {                                                                                                \
        if (!(window)) {                                                                                \
            if (platWindowCreateFailedForDepth())                                                      \
                GTEST_SKIP() << "no GL visual on this X screen (" << platWindowCreateError()            \
                             << "): GL tests need a screen of 16 or 24 bits";                           \
            FAIL() << "no GL window: " << platWindowCreateError();                                      \
        }                                                                                               \
    } while (0)
