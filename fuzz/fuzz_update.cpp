// The update document, the version rule and the installer's file name.
#include "fuzz_common.h"

#include "updater/updater.h"

#include <QDir>

using namespace tessory;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray body(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const UpdateCheckResult r = parse_update_document(body, QStringLiteral("1.2.3"));
    FUZZ_CHECK(!(r.document && !r.error.isEmpty()));
    if (r.document) FUZZ_CHECK(is_newer_version(r.document->version, QStringLiteral("1.2.3")));

    const QString text = QString::fromUtf8(body);
    const std::vector<long long> v = _parse_version(text);
    FUZZ_CHECK(!v.empty());
    FUZZ_CHECK(!is_newer_version(text, text));

    // Whatever the address, the installer and its temporary file stay in the folder.
    const QString name = installer_file_name(text);
    FUZZ_CHECK(!name.isEmpty() && name != "." && name != "..");
    FUZZ_CHECK(!name.contains('/') && !name.contains('\\') && !name.contains(':'));
    const QString folder = QStringLiteral("/tmp/TessoryV2Update");
    for (const QString& n : {name, "." + name + ".part-0123456789ab"}) {
        const QString full = QDir::cleanPath(QDir(folder).filePath(n));
        FUZZ_CHECK(full.startsWith(folder + "/") && full.mid(folder.size() + 1) == n);
    }
    return 0;
}
