#pragma once
// The private MariaDB server that scripts/run sets up for a user who has no database of their
// own: data under $XDG_DATA_HOME/Vantrell/mariadb, listening on 127.0.0.1 on the port kept in
// that folder's "port" file. After a restart of the machine nothing starts it again; when the
// database settings name it and it does not answer, start-up starts it (detached, so that it
// keeps running like the one scripts/run started) and waits until it accepts connections.

#include <QString>

namespace PrivateDatabaseServer {

// The server's folder: $XDG_DATA_HOME/Vantrell/mariadb.
QString folder();
// True when host and port name the private server of `dir` (a loopback host and the port kept
// in the folder), and the folder holds an initialised server.
bool isPrivateServer(const QString& host, unsigned port, const QString& dir = folder());
// Starts mariadbd on the folder's data with the options scripts/db-server gives it; true when
// the program was started. `why` receives the reason when it was not.
bool start(const QString& dir, unsigned port, QString* why);
// Waits until a TCP connection to 127.0.0.1:port is accepted, at most timeoutMs.
bool waitUntilListening(unsigned port, int timeoutMs);

} // namespace PrivateDatabaseServer
