// Loaded cloud objects.
#include "ml/clouds.h"

#include <algorithm>
#include <vector>

namespace {
std::vector<OBJECT*> g_clouds;
}

bool trnAddCloudObject(OBJECT* object)
{
    // Refusing a pointer that is already listed lets trnRemoveCloudObject erase a single match and
    // leave no second entry, and keeps trnCloudObjectCount a count of distinct objects.
    if (!object || std::find(g_clouds.begin(), g_clouds.end(), object) != g_clouds.end())
        return false;
    g_clouds.push_back(object);
    return true;
}

bool trnRemoveCloudObject(OBJECT* object)
{
    auto it = std::find(g_clouds.begin(), g_clouds.end(), object);
    if (it == g_clouds.end())
        return false;
    g_clouds.erase(it);
    return true;
}

int trnCloudObjectCount() { return int(g_clouds.size()); }
