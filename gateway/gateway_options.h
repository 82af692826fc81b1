#pragma once

#include <QString>
#include <QStringList>

// The command line of zr_gateway.
struct GatewayOptions {
    bool help = false;
    bool demo = false;
    bool check = false;  // --check: load the file, report and exit
    QString configPath;
    QString brokerHost;  // --broker HOST[:PORT], demo only
    int brokerPort = 0;
    QString error;  // non-empty: the command line is wrong
};

GatewayOptions ParseGatewayOptions(const QStringList& arguments);
QString GatewayHelpText();
