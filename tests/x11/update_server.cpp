// The product web service as a hostile server for the updater's end-to-end
// cases: it offers a newer release and then streams, without a length, a
// signature of 1.5 GB ("signature") or an archive of 700 MB ("archive"),
// generated as the client reads, so neither side keeps it anywhere; or an
// archive that trickles in and never ends ("interrupted"), for a program
// ended in the middle of its download; an archive whose head never ends
// ("endless_head") or that stops after its first bytes and sends nothing more
// ("stalled"); or only the offer ("offer"), for the check a person starts.
// Prints its port, then serves until it is ended.
//
//   update_server signature|archive|interrupted|endless_head|stalled|offer
#include "support/LocalHttpServer.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    const QList<QByteArray> modes{"signature",    "archive", "interrupted",
                                  "endless_head", "stalled", "offer"};
    if (!modes.contains(mode)) {
        std::fprintf(stderr,
                     "usage: update_server signature|archive|interrupted|endless_head|stalled|"
                     "offer\n");
        return 2;
    }
    testsupport::LocalHttpServer server;
    const QByteArray base = server.base().toEncoded();
    server.respond("/api/v1/updates/linux", {200,
                                             R"({"version":"99.0","build":999999,"download":")" +
                                                 base + R"(/release.tar.gz"})",
                                             {}});
    const qint64 mib = 1024 * 1024;
    testsupport::LocalHttpServer::Response huge;
    if (mode == "signature") {
        server.respond("/release.tar.gz", {200, "a small archive", {}});
        huge.generated = 1536 * mib;
        server.respond("/release.tar.gz.sig", huge);
    } else if (mode == "archive") {
        huge.generated = 700 * mib;
        server.respond("/release.tar.gz", huge);
    } else if (mode == "interrupted") {
        huge.generated = 1024 * mib;
        huge.trickleMs = 10;
        server.respond("/release.tar.gz", huge);
    } else if (mode == "endless_head") {
        huge.endless = testsupport::LocalHttpServer::Response::Endless::headerValue;
        server.respond("/release.tar.gz", huge);
    } else if (mode == "stalled") {
        huge.body = QByteArray(64 * 1024, 'A');
        huge.headers = {{"Content-Length", QByteArray::number(100 * mib)}};
        huge.stall = true;
        server.respond("/release.tar.gz", huge);
    }
    std::printf("%d\n", int(server.port()));
    std::fflush(stdout);
    return QCoreApplication::exec();
}
