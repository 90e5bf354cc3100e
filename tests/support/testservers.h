#pragma once

#include <QByteArray>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

// A certificate of 127.0.0.1 for the test's own https server (valid for a
// hundred years), and its key.
inline const QByteArray TestCertificate = R"(-----BEGIN CERTIFICATE-----
MIIBjzCCATagAwIBAgIUNXe5ZKLOAd0glS9N+xcrBl+PAbUwCgYIKoZIzj0EAwIw
FDESMBAGA1UEAwwJMTI3LjAuMC4xMCAXDTI2MTIwOTAzMzIyMVoYDzIxMjYxMTE1
MDMzMjIxWjAUMRIwEAYDVQQDDAkxMjcuMC4wLjEwWTATBgcqhkjOPQIBBggqhkjO
PQMBBwNCAAQzWo3JTkF+oKqgHC0ekYzFzcnAQ/5t2DV2FuLeq0Db8RWGaB0YvTXR
MGUfrCK1YGpEhhug0o+85/HzW9dfbanGo2QwYjAdBgNVHQ4EFgQUUqIaHFdk7Q21
HmNeXUqlCXK1ng4wHwYDVR0jBBgwFoAUUqIaHFdk7Q21HmNeXUqlCXK1ng4wDwYD
VR0TAQH/BAUwAwEB/zAPBgNVHREECDAGhwR/AAABMAoGCCqGSM49BAMCA0cAMEQC
IQCEdAtXwzdmKCwujg0f9d2qdQ6TEI6UPM7Tjzs1Q/VPJgIfNylZqCi0gqGGfgVT
5WhfjZeNPQDGtBxTvisXTSjapg==
-----END CERTIFICATE-----)";
inline const QByteArray TestKey = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgE4mthNVQEc2EURRp
jIRkG80uCIt827OzY0O6ACG5k12hRANCAAQzWo3JTkF+oKqgHC0ekYzFzcnAQ/5t
2DV2FuLeq0Db8RWGaB0YvTXRMGUfrCK1YGpEhhug0o+85/HzW9dfbanG
-----END PRIVATE KEY-----)";

// The first request a server of the test's own receives, once its head is
// in; none when it does not come within 10 s, or does not start with
// `requestLine` (when one is given).
inline QTcpSocket *acceptRequest(QTcpServer &server, const QByteArray &requestLine = {})
{
    if (!QTest::qWaitFor([&] { return server.hasPendingConnections(); }, 10000))
        return nullptr;
    QTcpSocket *socket = server.nextPendingConnection();
    QByteArray head;
    if (!QTest::qWaitFor([&] { return (head += socket->readAll()).contains("\r\n\r\n"); }, 10000))
        return nullptr;
    return head.startsWith(requestLine) ? socket : nullptr;
}
