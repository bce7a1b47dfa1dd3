#include "app/serveraddr.h"

uint32_t cmdServerAddress = 0;
uint16_t cmdServerPort = 0;
uint32_t cmdServerOneTimePassword = 0;

void cmdResolveServerAddress() {}

void cmdSetServerAddress(uint32_t address, uint16_t port, uint32_t oneTimePassword)
{
    cmdServerAddress = address;
    cmdServerPort = port;
    cmdServerOneTimePassword = oneTimePassword;
}
