// What an error needs of a socket that it owns: to tell the socket so, and to
// delete it with the error's last copy. The socket class implements this, so
// the errors reach a socket without knowing the socket layer.
#pragma once

class CZunOwnedSocket {
public:
    virtual ~CZunOwnedSocket() = default;

    // Called by an error that takes ownership of this socket.
    virtual int OnErrorAttached() = 0;
};
