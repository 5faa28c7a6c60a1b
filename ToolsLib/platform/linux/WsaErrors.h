// Windows Sockets error codes, as WSAGetLastError reports them.
#pragma once
#include "platform/LayerHeader.h"
#include "platform/WsaErrorList.h"

#define ZUN_DEFINE(name, value, space) \
    namespace space {                  \
    constexpr int name = value;        \
    }
ZUN_WSA_ERRORS(ZUN_DEFINE)
#undef ZUN_DEFINE
