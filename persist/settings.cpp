/*
 * Reads and writes the settings file and reads the version text, falling back to an empty object
 * or "0.0.0" when reading fails.
 */
#include "persist/settings.h"

#include <QStringDecoder>

namespace tessory {

ordered_json _load_settings(const std::string& path) {
    auto data = read_json_file(path, nullptr);
    if (!data || !data->is_object()) return ordered_json::object();
    return std::move(*data);
}

bool _save_settings(const std::string& path, const ordered_json& data, std::string* error) {
    return write_text_file_safely(path, json_file_text(data), error);
}

std::string _read_app_version(const std::string& version_txt_path) {
    std::string bytes;
    if (!read_text_file(version_txt_path, bytes, nullptr)) return "0.0.0";
    QStringDecoder utf8(QStringDecoder::Utf8);
    // Converting to QString is what runs the decoder, so hasError() has to be asked after this
    // line.
    const QString text = utf8.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (utf8.hasError()) return "0.0.0";
    return text.trimmed().toStdString();
}

}  // namespace tessory
