#include "app/serveraddr.h"

uint32_t cmdGameServerAddress = 0;
uint16_t cmdGameServerPort = 0;
uint32_t cmdGameServerOneTimePassword = 0;

void cmdResolveServerAddress() {}

void cmdSetServerAddress(uint32_t address, uint16_t port, uint32_t oneTimePassword)
{
    cmdGameServerAddress = address;
    cmdGameServerPort = port;
    cmdGameServerOneTimePassword = oneTimePassword;
}
