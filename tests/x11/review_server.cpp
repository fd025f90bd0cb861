// The product web service for the review's end-to-end cases: it takes every
// review (201) and appends its body, one a line, to the file it is given.
// Prints its port, then serves until it is ended.
//
//   review_server FILE
#include "support/LocalHttpServer.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: review_server FILE\n");
        return 2;
    }
    const QString received = QString::fromLocal8Bit(argv[1]);
    testsupport::LocalHttpServer server;
    server.respondWith("/api/v1/reviews",
                       [received](const testsupport::LocalHttpServer::Request& r) {
                           QFile file(received);
                           if (file.open(QIODevice::Append)) {
                               file.write(r.body + '\n');
                           }
                           return testsupport::LocalHttpServer::Response{201, "{}", {}};
                       });
    std::printf("%d\n", int(server.port()));
    std::fflush(stdout);
    return QCoreApplication::exec();
}
