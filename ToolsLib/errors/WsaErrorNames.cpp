/*
 * Expands the ZUN_WSA_ERRORS list into a table of codes and names and searches it linearly.
 */
#include "errors/WsaErrorNames.h"

#include "platform/Platform.h"

const WsaErrorName WsaErrorNames[] = {
#define ZUN_NAME(name, value, space) {value, #name},
    ZUN_WSA_ERRORS(ZUN_NAME)
#undef ZUN_NAME
    {kWsaClosedByPeer, "__CONNECTION_IS_CLOSED__"},
    {0, nullptr},
};

const char* FindWsaErrorName(int code) {
    // The null name ends the scan, so code 0 never matches the closing entry.
    for (const WsaErrorName* entry = WsaErrorNames; entry->m_Name; ++entry)
        if (entry->m_Code == code) return entry->m_Name;
    return nullptr;
}
