#pragma once
// Registry values over a small file-backed key store of ours.
//
// The store is one text file, "registry.txt", in $VY7_REGISTRY_DIR, else
// $XDG_CONFIG_HOME/vy7, else ~/.config/vy7. Lines are "ROOT\sub\key|name=value" in UTF-8.
// The machine identifier (HKLM "SOFTWARE\Microsoft\Cryptography" "MachineGuid") is read
// from /etc/machine-id ($VY7_MACHINE_ID_FILE overrides it) in the usual GUID form.
#include <string>

enum class PlatRegRoot { LocalMachine, CurrentUser };

// Reads a text value; false when the key or the value doesn't exist.
bool platRegReadString(PlatRegRoot root, const std::string& subKey, const std::string& name, std::u16string& out);
// Writes a text value, creating the key; false when the store can't be written.
bool platRegWriteString(PlatRegRoot root, const std::string& subKey, const std::string& name, const std::u16string& value);
