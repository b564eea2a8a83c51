// tq-room-directory: the room directory server the room plug-in registers rooms with and lists
// them from. Usage: tq-room-directory [--listen ADDRESS] [--port N] [--room-ports FIRST]
// [--keep-alive-ms N]. Port 0: one the system hands out (room ports 0: each room's); the ports
// listened on are printed on the first line.
#include "room_directory_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption listen("listen", "Address to listen on.", "address", "127.0.0.1");
    const QCommandLineOption port("port", "Port to listen on.", "port", "20101");
    const QCommandLineOption roomPorts("room-ports", "First port handed to rooms.", "port", "20110");
    const QCommandLineOption keepAlive("keep-alive-ms", "Keep-alive period.", "ms", "30000");
    parser.addOptions({listen, port, roomPorts, keepAlive});
    parser.process(app);

    RoomDirectoryServer server;
    if (server.Start(parser.value(listen).toStdString(), parser.value(port).toUShort(),
                     parser.value(roomPorts).toUShort(), parser.value(keepAlive).toInt()) != 0) {
        std::fprintf(stderr, "tq-room-directory: cannot listen: %s\n", server.GetLastError());
        return 1;
    }
    std::printf("tq-room-directory: listening on %s port %u\n", parser.value(listen).toLocal8Bit().constData(),
                unsigned(server.GetLocalPort()));
    std::fflush(stdout);
    return app.exec();
}
