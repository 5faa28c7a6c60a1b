// What a shaper node needs of the connection its limiters belong to: its
// once-a-second hook. The stream socket implements this, so the shaper
// reaches the connection without knowing the socket layer.
#pragma once

class CZunTcpShaper;

class CZunShapedConnection {
public:
    virtual ~CZunShapedConnection() = default;

    // Shaper pass `pass` has ended a second for `node`. Both limiters of a
    // connection report it; the hook runs once per pass.
    virtual void OnShaperPass(CZunTcpShaper* node, int pass) = 0;
};
