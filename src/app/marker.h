#pragma once
// Client marker file: detects a shutdown that didn't complete.

// Removes this run's marker file; true when one was removed.
bool appMarkerFileRemove();
