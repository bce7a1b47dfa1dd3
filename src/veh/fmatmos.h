#pragma once
// Two-layer standard atmosphere: a troposphere falling linearly in temperature up to 11000 m, an
// isothermal layer above, the density constant from 20000 m. Metres, kelvin, kg/m^3, m/s.
// The density table is filled by the first density query, which must come before a second thread
// asks (the client asks once at start-up).

// Density at the altitude (NaN counts as 0; clamped to 0 .. 20000), interpolated in the 100 m
// table. Always 0.
int fmAirDensity(double altitude, double* density);
// Density at the altitude over the sea-level density.
double fmDensityRatio(double altitude);
// sqrt(|density ratio|) x the true airspeed.
double fmEquivalentAirspeed(double altitude, double trueAirspeed);
// Temperature at the altitude (not clamped below 0). Always 0.
int fmAirTemperature(double altitude, double* temperature);
// sqrt(temperature x 401.884). Always 0.
int fmSpeedOfSound(double altitude, double* speed);
