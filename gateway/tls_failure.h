#pragma once

#include <QString>

// Turns libmosquitto's error lines of a TLS connection that failed into its cause, as far as the
// library and OpenSSL tell it: the broker's certificate cannot be verified (with OpenSSL's
// reason), it is not issued for the host the gateway connects to, or the handshake failed
// (with the protocol error). Lines that are not about TLS give nothing.
class TlsFailureText {
  public:
    explicit TlsFailureText(QString host);

    // `line` as libmosquitto logs it; `ssl` the connection's OpenSSL handle, or null. Empty when
    // the line is not about TLS or repeats a cause already given.
    QString Describe(const QString& line, void* ssl);

  private:
    QString host_;
    bool nameMismatch_ = false;  // OpenSSL's "certificate verify failed" follows; it says no more
};
