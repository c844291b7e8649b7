#pragma once

#include <QAbstractSocket>
#include <QString>

namespace plat::net {

// Numbers of the errors that FtpControl and UdpPort raise (as plat::Error) and report.
// Socket failures carry the classic socket library's code plus 15001, which is what the
// programs' error tables expect (25062 "Connection refused.", 26002 "Host not found.").
enum ErrorNumber : int {
  ErrNetworkDown = 25051,
  ErrNetworkUnreachable = 25052,
  ErrConnectionReset = 25055,
  ErrAddressInUse = 25049,
  ErrTimedOut = 25061,
  ErrConnectionRefused = 25062,
  ErrHostDown = 25065,
  ErrHostNotFound = 26002,

  // Failures of the controls themselves.
  ErrBusy = 20101,            // an action or command was started while another one runs
  ErrNotConnected = 20102,    // no logged-on connection (or the UDP socket is not active)
  ErrInvalidArgument = 20103, // a value that cannot be sent (CR, LF or NUL in a line, a character
                              // outside the code page, bad port)
  ErrProtocol = 20104,        // the server sent something that is not an FTP reply
  ErrServerReply = 20105,     // the server answered with an error reply; the text is the reply
  ErrLocalFile = 20106,       // the local file cannot be read or written
  ErrUnsupported = 20107,     // a mode this control does not offer
  ErrSocket = 20108,          // any other socket failure
  ErrOutOfStep = 20109,       // the server sent a line nobody asked for at the goodbye: the
                              // answer taken for the last exchange may not have been its own
  ErrReplyTimeout = 20301,    // the server did not complete its reply within the time-out
  ErrInterrupted = 20302,     // the action was interrupted (Action 0, or the control released)
  ErrNotSent = 20303,         // a change was not sent: the window it waits for is closing
  ErrStoreUnknown = 20304,    // an upload given up after its whole file had left the program:
                              // the server may have stored it (it may still store it later)
};

// The number and the description of a socket's failure.
int socketErrorNumber(QAbstractSocket::SocketError error);
QString socketErrorText(int number, const QString &detail);

} // namespace plat::net
