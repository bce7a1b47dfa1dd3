#include "app/appcheck.h"

void appArchiveCheck() {}
int appVersionReport() { return 1; }
