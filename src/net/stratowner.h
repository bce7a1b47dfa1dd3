#pragma once
// The owner test of a strategic object: its state flag word (bit 0 open), with
// flags set only what the player's side may see of it; 0 without an object.
namespace StratDB {
class StratObject;
}
int stratGetOwner(const StratDB::StratObject* object, int flags);
