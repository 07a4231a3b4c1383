// SPDX-License-Identifier: GPL-3.0-or-later
// file_job_child PATH: runs one FileJob (MD5, SHA1, CRC32) on PATH and prints
// "MD SHA CRC SIZE". It says "ready" first and waits for a line on its input, so that the
// test can count its threads and put it under a pids limit before the job starts.
#include "file_job.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) return 2;
    std::puts("ready");
    std::fflush(stdout);
    char line[16];
    if (!std::fgets(line, sizeof line, stdin)) return 3;

    FileJobRequest request;
    request.path = QByteArray(argv[1]);
    FileJob job(request);
    int status = 4;
    QObject::connect(&job, &FileJob::finished, &app, [&](const FileJobResult& r) {
        std::printf("%s %s %s %lld\n", qPrintable(r.digests[onepass::MD]), qPrintable(r.digests[onepass::SHA]),
                    qPrintable(r.digests[onepass::CRC]), static_cast<long long>(r.size));
        status = std::fflush(stdout) == 0 ? 0 : 5;
        app.quit();
    });
    job.start();
    app.exec();
    return status;
}
