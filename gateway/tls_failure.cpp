/*
 * Reduces the log lines of a failed TLS connection to one readable cause. Lines must come in the
 * order they were logged, because a host name failure is remembered to silence the general OpenSSL
 * line after it. Known wordings are tried first, with the handle's verify result filling in the
 * reason, and a loose keyword search comes last.
 */
#include "tls_failure.h"

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

namespace {

// "OpenSSL Error[0]: error:0A000086:SSL routines::certificate verify failed" gives the reason
// after the last colon.
QString OpenSslReason(const QString& line) {
    // Without a colon lastIndexOf gives -1, so the cut starts at 0 and the whole line is the
    // reason.
    return line.mid(line.lastIndexOf(QLatin1Char(':')) + 1).trimmed();
}

long VerifyResult(void* ssl) {
    // A null handle reads as X509_V_OK, which Describe takes as "no reason known", not as success.
    return ssl == nullptr ? X509_V_OK : SSL_get_verify_result(static_cast<const SSL*>(ssl));
}

}  // namespace

TlsFailureText::TlsFailureText(QString host) : host_(std::move(host)) {}

QString TlsFailureText::Describe(const QString& line, void* ssl) {
    const QString mismatch =
        QStringLiteral("TLS: the broker's certificate is not issued for %1 (name mismatch)")
            .arg(host_);
    if (line.contains(QLatin1String("host name verification failed"))) {
        nameMismatch_ = true;
        return mismatch;
    }
    if (line.startsWith(QLatin1String("OpenSSL Error"))) {
        const QString reason = OpenSslReason(line);
        if (reason != QLatin1String("certificate verify failed")) {
            QString text = QStringLiteral("TLS: the handshake failed: %1").arg(reason);
            if (reason == QLatin1String("unexpected eof while reading") ||
                reason == QLatin1String("wrong version number")) {
                text += QStringLiteral(" (is the port a TLS listener?)");
            }
            return text;
        }
        const long verify = VerifyResult(ssl);
        // Silent only when the verify result adds nothing; a specific reason is still told after a
        // name mismatch.
        const bool saidAlready =
            nameMismatch_ && (verify == X509_V_OK || verify == X509_V_ERR_UNSPECIFIED);
        // Cleared before the return, so the same failure on the next attempt is reported again.
        nameMismatch_ = false;
        if (saidAlready) {
            return {};
        }
        if (verify == X509_V_ERR_HOSTNAME_MISMATCH || verify == X509_V_ERR_IP_ADDRESS_MISMATCH) {
            return mismatch;
        }
        if (verify == X509_V_OK || verify == X509_V_ERR_UNSPECIFIED) {
            return QStringLiteral("TLS: the broker's certificate cannot be verified");
        }
        return QStringLiteral("TLS: the broker's certificate cannot be verified: %1")
            .arg(QString::fromUtf8(X509_verify_cert_error_string(verify)));
    }
    // The library's own TLS messages, e.g. a CA file it cannot load.
    for (const char* word : {"TLS", "SSL", "certificate", "cafile", "capath"}) {
        if (line.contains(QLatin1String(word), Qt::CaseInsensitive)) {
            QString text = line;
            if (text.startsWith(QLatin1String("Error: "))) {
                text = text.mid(7);
            }
            return QStringLiteral("TLS: ") + text;
        }
    }
    return {};
}
