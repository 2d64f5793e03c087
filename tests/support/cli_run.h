// Runs the built tessory-cli and keeps what it said.
#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include "support/test_paths.h"

namespace tessory::test {

struct CliRun {
    int exit_code = -1;  // -1: crashed, or still running after five minutes
    QString out, err;
};

inline CliRun run_cli(const QStringList& args,
                      const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(cli_path(), args);
    CliRun r;
    if (!p.waitForFinished(300000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exit_code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

}  // namespace tessory::test
