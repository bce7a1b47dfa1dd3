#pragma once
// The kit's own error types. They are not of the std::exception family, so the error boundary
// of the tree object reports them as an unknown system exception.

#include <string>

// "<message> [<detail>]", the form of every kit error text.
std::string MakeErrorText(const char* message, const char* detail = "");

// Malformed ATF data.
struct ArbFileError : std::string {
    explicit ArbFileError(const char* message) : std::string(MakeErrorText(message)) {}
};

// An engine cannot go on (for instance fronds needing more than 65535 vertices).
struct ArbRuntimeError : std::string {
    explicit ArbRuntimeError(const char* message) : std::string(MakeErrorText(message)) {}
};
