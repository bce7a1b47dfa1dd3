#pragma once
// Numbers with a unit written right after their last digit ("200kph", "12ft"). Any thread.

// The number converted to metres or metres per second: "mph" x 0.44694445, "kph" x 0.2777778,
// "ft" x 0.3048; "m", no unit or any other suffix leave it.
float unitsParseValue(const char* text);
