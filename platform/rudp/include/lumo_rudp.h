// The reliable-UDP kit: message streams to the media server, with the calls and callbacks the
// transport relies on. Built on SRT in file mode with its message API, so that one send is one
// message at the other end, whatever its size.
//
// Threads: every sink callback comes from the kit's one event thread. Kit and stream calls may
// come from any thread, including from inside a callback.
#pragma once

#include <cstdint>

class IUdxTcp;

// What the kit reports to its user.
class IUdxTcpSink {
public:
    virtual ~IUdxTcpSink() = default;
    // A connect finished: error 0 and the new stream, or a nonzero error and no stream. On a
    // listening kit every accepted stream is reported here with error 0.
    virtual void OnStreamConnect(IUdxTcp* stream, int error) = 0;
    // The stream broke (peer gone, network error). The stream still has to be closed.
    virtual void OnStreamBroken(IUdxTcp* stream) = 0;
    // One whole message arrived; data is valid only during the call.
    virtual void OnStreamRead(IUdxTcp* stream, const uint8_t* data, int length) = 0;
};

// One connected message stream.
class IUdxTcp {
public:
    // Closes the stream; the caller must not use it afterwards (the kit frees it later).
    virtual void Close() = 0;
    // Stream buffer size in bytes. The sockets are created with buffers at least this large, so
    // the value is kept for the stream's figures.
    virtual void SetBuffer(int bytes) = 0;
    // The second set-up call after connecting: switches the stream to non-blocking sends.
    virtual void SetupStream() = 0;
    // Sends one message; nonzero when the stream accepted it (0 when broken, closed or full).
    virtual int SendMsg(const uint8_t* data, int length) = 0;
    // Identity of the stream inside its kit, for logs.
    virtual int Id() const = 0;
    // The peer's address as "a.b.c.d:port".
    virtual const char* PeerAddress() const = 0;

protected:
    virtual ~IUdxTcp() = default;
};

// One kit instance: its streams, its event thread and its sink.
class IUdxKit {
public:
    virtual ~IUdxKit() = default;
    // Starts the event thread; call once after creation. 0, or -1.
    virtual int Init(int reserved0, int reserved1) = 0;
    virtual void SetSink(IUdxTcpSink* sink) = 0;
    // Starts connecting to ip:port; the result arrives as OnStreamConnect. The remaining
    // arguments are accepted for compatibility: connect_timeout_index (the eighth argument, 50)
    // is ignored; the connect time limit is the kit's. 0 when the attempt started, else -1.
    virtual int Connect(const char* ip, int port, int a0 = 0, int a1 = 0, int a2 = 0, int a3 = 0,
                        int a4 = 0, int connect_timeout_index = 50, int a6 = 0, int a7 = 0,
                        int a8 = 0) = 0;
    // Listens on ip:port (port 0 picks one); accepted streams come through OnStreamConnect.
    // Returns the port, or -1.
    virtual int Listen(const char* ip, int port) = 0;
    // Stops the event thread and closes every stream; the sink is not called afterwards.
    virtual void Release() = 0;
};

// Creates a kit instance (owned by the caller; Release, then delete).
IUdxKit* lumorudp_create();
