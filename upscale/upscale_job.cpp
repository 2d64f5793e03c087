#include "upscale/upscale_job.h"

#include "base/atomic_file.h"
#include "base/paths.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <vips/vips8>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

namespace tessory {

std::vector<std::string> available_engines(bool photo_ai_known, bool gigapixel_known) {
    std::vector<std::string> engines{ENGINE_REALESRGAN};
    if (photo_ai_known) engines.emplace_back(ENGINE_TOPAZ_PHOTO_AI);
    if (gigapixel_known) engines.emplace_back(ENGINE_TOPAZ_GIGAPIXEL);
    return engines;
}

std::string topaz_status_text(bool photo_ai_known, bool gigapixel_known) {
    if (!photo_ai_known && !gigapixel_known) return "ℹ Using bundled Real-ESRGAN (Topaz not detected)";
    if (!photo_ai_known) return "ℹ Topaz Photo AI not detected";
    return "ℹ Topaz Gigapixel AI not detected";
}

std::string upscale_progress_text(int n, int total) {
    return "Processing " + std::to_string(n) + "/" + std::to_string(total) + "…";
}

std::string upscale_tile_progress_text(int n, int total, int done, int tiles) {
    return upscale_progress_text(n, total) + " tile " + std::to_string(done) + "/" +
           std::to_string(tiles);
}

std::string upscale_complete_text(int upscaled, int count) {
    return "✓ " + std::to_string(upscaled) + "/" + std::to_string(count) + " upscaled";
}

ScaleRecommendation scale_recommendation(const std::vector<std::pair<int, int>>& image_sizes,
                                         const std::vector<CellRect>& cells) {
    using Action = ScaleRecommendation::Action;
    ScaleRecommendation r;
    if (image_sizes.empty()) {
        r.action = Action::Clear;
        return r;
    }
    if (cells.empty()) return r;
    double worst = 1.0;
    for (const auto& [w, h] : image_sizes) {
        double coverage = std::numeric_limits<double>::infinity();
        for (const CellRect& c : cells)
            coverage = std::min(coverage, std::min(double(w) / c.w(), double(h) / c.h()));
        worst = std::min(worst, coverage);
    }
    if (worst >= 1.0) {
        r.action = Action::HighEnough;
        r.label_text = "✓ Images are high enough res";
        r.label_color = UPSCALE_GREEN;
        return r;
    }
    const double needed = 1.0 / worst;
    const int factor = needed > 2.0 ? 4 : 2;
    r.action = Action::Recommend;
    r.recommended = factor == 4 ? "4×" : "2×";
    r.reach = static_cast<int>(std::floor(300.0 * worst * factor));
    r.label_text = "Recommended: " + r.recommended + " → ~" + std::to_string(r.reach) + " DPI";
    r.label_color = UPSCALE_AMBER;
    return r;
}

std::string file_extension(const std::string& file_name) {
    const size_t dot = file_name.rfind('.');
    if (dot == std::string::npos) return "";
    // Leading dots belong to the name, as in ".profile".
    if (file_name.find_first_not_of('.') >= dot) return "";
    return file_name.substr(dot);
}

std::string file_stem(const std::string& path) {
    const std::string name = QFileInfo(QString::fromStdString(path)).fileName().toStdString();
    return name.substr(0, name.size() - file_extension(name).size());
}

namespace {

std::string base_name(const std::string& path) {
    return QFileInfo(QString::fromStdString(path)).fileName().toStdString();
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The first 200 characters (code points), bad bytes replaced.
std::string first_chars(const QByteArray& bytes, qsizetype count) {
    const QList<uint> ucs4 = QString::fromUtf8(bytes).toUcs4();
    const QList<uint> head = ucs4.mid(0, count);
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(head.constData()), head.size())
        .toStdString();
}

std::string quoted_command(const QString& program, const QStringList& args) {
    std::string s = "['" + program.toStdString() + "'";
    for (const QString& a : args) s += ", '" + a.toStdString() + "'";
    return s + "]";
}

// TIFF with lossless deflate and the 300 dpi tag, or lossless WebP (which has no place
// for a resolution), written whole under a temporary name.
void save_tiff_or_webp(const std::string& path, const RgbImage& img, bool tiff) {
    const vips::VImage view = vips::VImage::new_from_memory(const_cast<std::uint8_t*>(img.pixels.data()),
                                                            img.pixels.size(), img.width, img.height, 3,
                                                            VIPS_FORMAT_UCHAR);
    void* buf = nullptr;
    size_t size = 0;
    if (tiff) {
        constexpr double kPixelsPerMm = 300.0 / 25.4;
        view.copy(vips::VImage::option()->set("xres", kPixelsPerMm)->set("yres", kPixelsPerMm))
            .write_to_buffer(".tif", &buf, &size,
                             vips::VImage::option()->set("compression", "deflate")->set("resunit", "inch"));
    } else {
        view.write_to_buffer(".webp", &buf, &size, vips::VImage::option()->set("lossless", true)->set("strip", true));
    }
    const std::string bytes(static_cast<const char*>(buf), size);
    g_free(buf);
    std::string error;
    if (!write_file_atomic(path, bytes, &error)) throw UpscaleFailure(error + ": '" + path + "'");
}

struct WorkFolder {
    QString path;
    ~WorkFolder() { QDir(path).removeRecursively(); }
};

}  // namespace

std::string upscale_with_topaz(const std::string& engine, const std::string& program,
                               const std::string& input_path, const std::string& stem,
                               const std::string& scale, const std::string& upscale_dir,
                               const std::vector<std::string>& in_use) {
    const bool photo_ai = engine == ENGINE_TOPAZ_PHOTO_AI;
    const std::string folder =
        join_path(upscale_dir, (photo_ai ? "_tpai_tmp_" : "_gpx_tmp_") + stem);
    const QString qfolder = QString::fromStdString(folder);
    if (!QDir().mkpath(qfolder)) throw UpscaleFailure("Cannot create the folder " + folder);
    WorkFolder cleanup{qfolder};

    QStringList args;
    const QString input = QString::fromStdString(input_path);
    if (photo_ai)
        args << input << "--output" << qfolder;
    else
        args << "-i" << input << "-o" << qfolder << "--scale" << QString::fromStdString(scale);
    const QString qprogram = QString::fromStdString(program);

    QProcess proc;
    proc.setProgram(qprogram);
    proc.setArguments(args);
    proc.setProcessChannelMode(QProcess::SeparateChannels);
    proc.start(QIODevice::ReadOnly);
    if (!proc.waitForStarted(-1))
        throw UpscaleFailure(proc.errorString().toStdString() + ": '" + program + "'");
    proc.closeWriteChannel();
    // Without a time limit; the output is read as it comes so a chatty program
    // cannot fill a pipe and stall.
    QByteArray err;
    while (!proc.waitForFinished(200)) {
        if (proc.state() == QProcess::NotRunning) break;
        proc.readAllStandardOutput();
        err += proc.readAllStandardError();
    }
    proc.readAllStandardOutput();
    err += proc.readAllStandardError();
    if (proc.exitStatus() != QProcess::NormalExit || proc.exitCode() != 0) {
        std::string text = first_chars(err, 200);
        if (text.empty()) {
            text = "Command " + quoted_command(qprogram, args) +
                   (proc.exitStatus() == QProcess::NormalExit
                        ? " returned non-zero exit status " + std::to_string(proc.exitCode()) + "."
                        : " ended abnormally.");
        }
        throw TopazRunFailure(text);
    }

    const QStringList files = QDir(qfolder).entryList(
        QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    if (files.isEmpty())
        throw UpscaleFailure(std::string(photo_ai ? "Topaz Photo AI" : "Topaz Gigapixel AI") +
                             " produced no output file");
    const std::string produced = join_path(folder, files.first().toStdString());
    const std::string out_path =
        upscaled_output_path(upscale_dir, stem, scale, file_extension(files.first().toStdString()),
                             in_use);
    std::error_code ec;
    std::filesystem::rename(std::filesystem::u8path(produced), std::filesystem::u8path(out_path), ec);
    if (ec) throw UpscaleFailure(ec.message() + ": '" + out_path + "'");
    return out_path;
}

bool resave_upscaled(const std::string& path) {
    try {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(std::filesystem::u8path(path), ec)) return false;
        const std::string ext = lower(file_extension(base_name(path)));
        const bool tiff = ext == ".tif" || ext == ".tiff";
        // Any other format keeps the engine's file: its data must match its name.
        if (ext != ".jpg" && ext != ".jpeg" && ext != ".png" && !tiff && ext != ".webp") return false;
        const RgbImage img = decode_rgb(path);
        if (ext == ".jpg" || ext == ".jpeg")
            save_jpeg(path, img, 95, 300);
        else if (ext == ".png")
            save_png(path, img, 300);
        else
            save_tiff_or_webp(path, img, tiff);
        return true;
    } catch (...) {
        return false;
    }
}

void _run_upscale(const UpscaleJob& job, std::shared_ptr<TileRunner>& onnx_session,
                  UpscaleObserver& ui) {
    try {
        TileRunner* session = nullptr;
        const bool realesrgan = job.engine == ENGINE_REALESRGAN;
        if (realesrgan) {
            try {
                session = &_get_realesrgan_session(onnx_session, job.model_path);
            } catch (const std::exception& e) {
                ui.error_box("Real-ESRGAN unavailable", e.what());
                ui.completed();
                return;
            }
        }
        std::vector<std::string> in_use = job.paths_in_use;
        const int total = static_cast<int>(job.items.size());
        int n = 0;
        for (const auto& [position, input_path] : job.items) {
            ++n;
            ui.progress(upscale_progress_text(n, total));
            const std::string stem = file_stem(input_path);
            const std::string name = base_name(input_path);
            try {
                std::string out_path;
                if (realesrgan) {
                    out_path = _upscale_image_realesrgan(
                        *session, input_path, stem, job.scale, job.upscale_dir,
                        [&, n = n](int done, int tiles) {
                            ui.progress(upscale_tile_progress_text(n, total, done, tiles));
                        },
                        in_use);
                    // Already a 300 dpi PNG of these pixels: a re-save would write the same file.
                } else if (job.engine == ENGINE_TOPAZ_PHOTO_AI || job.engine == ENGINE_TOPAZ_GIGAPIXEL) {
                    const auto& program = job.engine == ENGINE_TOPAZ_PHOTO_AI
                                              ? job.topaz_photo_ai_path
                                              : job.topaz_gigapixel_path;
                    if (!program || program->empty())
                        throw UpscaleFailure(job.engine + " program not found");
                    out_path = upscale_with_topaz(job.engine, *program, input_path, stem, job.scale,
                                                  job.upscale_dir, in_use);
                    resave_upscaled(out_path);
                } else {
                    throw UpscaleFailure("Unknown upscale engine: '" + job.engine + "'");
                }
                in_use.push_back(out_path);
                ui.image_upscaled(position, out_path);
            } catch (const TopazRunFailure& e) {
                ui.error_box("Upscale failed", name + ":\n" + e.what());
            } catch (const std::exception& e) {
                ui.error_box("Upscale error", name + ":\n" + e.what());
            }
        }
    } catch (...) {
        // Whatever went wrong, the panel must get its button back.
    }
    ui.completed();
}

}  // namespace tessory
