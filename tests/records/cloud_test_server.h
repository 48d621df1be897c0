#pragma once
// The local HTTPS server of the cloud tests (support/HttpsTestServer.h), its certificate
// authority trusted while it runs, with the cloud's API base URL. The server logs every request
// and answers each API name with the reply the test set.
#include "support/HttpsTestServer.h"

namespace cloudtest {

using Request = testsupport::HttpsRequest;

class HttpsServer : public testsupport::HttpsTestServer
{
public:
    QString baseUrl() const { return url(QStringLiteral("/api/VantrellFileIn/")); }
};

} // namespace cloudtest
