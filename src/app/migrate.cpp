#include "app/migrate.h"

int appMigrateSettingsFlag;

int appMigrateOldSettings() { return 0; }
