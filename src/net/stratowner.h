#pragma once
// The strategic map's owner test of a strategic object (bit 0: owned by the asking side).
namespace StratDB {
class StratObject;
}
int stratGetOwner(const StratDB::StratObject* object, int flags);
