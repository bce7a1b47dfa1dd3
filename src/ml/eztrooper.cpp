/*
 * Reaches the current simplified-control manager through a checked downcast, so with a manager of
 * another kind, or none, these calls change nothing and the query returns false.
 */
#include "ml/eztrooper.h"

#include "ml/ezkinds.h"
#include "ml/ezmanager.h"

namespace {
EZTrooper *trooper() {
  return dynamic_cast<EZTrooper *>(ezGetCurrentManager());
}
} // namespace

bool ezTrooperSimplified(float *dispersion) {
  EZTrooper *t = trooper();
  if (!t)
    return false;
  if (dispersion)
    *dispersion = t->dispersion();
  return true;
}

void ezTrooperNoteShot(float) {
  if (EZTrooper *t = trooper())
    t->bumpSpread();
}

void ezTrooperSetSpreadTarget(float value) {
  if (EZTrooper *t = trooper())
    t->setSpreadTarget(value);
}
