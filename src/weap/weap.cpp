#include "weap/weap.h"

#include "core/dbg.h"
#include "core/fs.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>


