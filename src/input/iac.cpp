/*
 * Expands one list macro into the name-value table and its count.
 */
#include "input/iac.h"

const IacName iacNames[] = {
#define IAC_TABLE_ROW(name, value) {#name, value},
    IAC_NAME_LIST(IAC_TABLE_ROW)
#undef IAC_TABLE_ROW
};
const int iacNameCount = int(sizeof iacNames / sizeof iacNames[0]);
