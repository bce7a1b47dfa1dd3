#pragma once
// Input-method client of the game window. Main thread only.
#include <cstdint>

class IMEClient {
public:
    // Associates the client with the game window; marks it unusable when there is no input method.
    void attachWindow();
    // Handles input-language and composition messages; true when it consumed the message.
    bool handleWindowMessage(uint32_t* message, uint64_t* wParam, int64_t* lParam);
    bool usable() const { return usable_; }

private:
    bool usable_ = false;
};

// Destroys an existing client, then creates a new one (not yet attached).
void imeCreateClient();
void imeDestroyClient();
// The client or null.
IMEClient* imeGetClient();
