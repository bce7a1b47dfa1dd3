#pragma once
// Control-set file access shared by the key-map loader and the key mapper.
#include <cstdint>
#include <string>
#include <vector>

struct keymap;
struct VehicleType;

// Per-vehicle key maps are indexed by vehicle type and hold at most this many types.
constexpr int IMAP_MAX_VEHICLE_TYPES = 512;

// A file name taken from data goes into a path only when it is a plain base name.
bool imapPlainName(const std::string& name);
// "cfml/<base>.cfml".
std::string imapUserMapPath(const std::string& base);
// The vehicle's default control set in the data, empty when its file name is not plain.
std::string imapVehicleDefaultPath(const VehicleType& v);
// Empties map, then reads the data file at path (nothing when empty or missing).
void imapReadDefaultMap(keymap* map, const std::string& path, const std::vector<int32_t>& filter);
// Empties map, then reads "cfml/<base>.cfml" of the user folder; true when that file existed.
bool imapReadUserMap(keymap* map, const std::string& base, const std::vector<int32_t>& filter);
// The key mapper's calibration set, when it holds one, is written to "cfml/global.calib" and
// dropped (the game then applies the vehicle's own calibration).
void imapKeymapEditReleaseCalibration();
